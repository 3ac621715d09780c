// Sound handles over the mixer: the game thread's side of every sound call.
#include "platform/sound.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "platform/mixer.h"
#include "platform/thread_start.h"

namespace {

// The game thread's own record of one sound. Volume, pan, frequency and loop points are answered
// from here without asking the mixer; the play position and the end of a play are read from
// atomics in the voice.
struct Sound_Handle {
  Voice* voice = nullptr;
  std::shared_ptr<Sound_Data> data; // null for a pushed stream
  // Points into the ring whose ownership went to the voice; null for a decoded sound.
  Sound_Stream_Ring* stream = nullptr;
  int source_rate = 0; // the file's own frames a second
  int volume = 255;    // 0..255 scale, above 255 allowed
  int pan = 0;         // -255 .. 255
  int frequency = 0;   // Hz now set
  int64_t loop_back = 0, loop_end = 0;
  bool playing = false; // a play was asked for and no stop since
  // Compared with the voice's `ended` to tell which play has finished.
  uint32_t serial = 0;  // plays asked for
};

// Handle numbers start at 1 and are not used again after a delete, so a stale handle finds nothing
// rather than a newer sound.
struct Sound_Registry {
  std::unordered_map<int, Sound_Handle> handles;
  int next_handle = 1;
  int load_option = 0;
  int load_type = SOUND_LOAD_DECODE_ALL;
  int curve = 0;
  bool told_silent = false; // the line that no device opened was written
};

// Never destroyed: sound calls made by other objects' destructors at exit
// still find a live (if empty) table.
Sound_Registry& registry = *new Sound_Registry;

// Every lookup of a positive handle also gives Mixer_Collect a turn. The pointer stays good while
// other handles are added, but not once its own is erased.
Sound_Handle* Find(int handle) {
  if (handle <= 0) return nullptr;
  Mixer_Collect();
  auto it = registry.handles.find(handle);
  return it == registry.handles.end() ? nullptr : &it->second;
}

// Lets a load or a new stream start the mixer by itself, with the default configuration, when
// Sound_Init was not called before.
bool Ensure_Mixer() {
  if (!Mixer_Running()) Sound_Init();
  return Mixer_Running();
}

// What the numbers mean depends on the op: Volume takes the gain in f; Pan the left and right
// gains in f and g; Rate the Hz in a; Position the frame in a; Loop the two points in a and b;
// Play the loop flag in a, the from-the-top flag in b, and the serial.
void Post(Mixer_Op op, Voice* v, int64_t a = 0, int64_t b = 0, float f = 0, float g = 0,
          uint32_t serial = 0) {
  Mixer_Message m;
  m.op = op;
  m.voice = v;
  m.a = a;
  m.b = b;
  m.f = f;
  m.g = g;
  m.serial = serial;
  Mixer_Post(m);
}

// The mixer gets a finished gain, not the volume, so a change of the curve has to send this again
// for each handle.
void Send_Volume(Sound_Handle& h) { Post(Mixer_Op::Volume, h.voice, 0, 0, Sound_Volume_To_Gain(h.volume)); }

void Send_Pan(Sound_Handle& h) {
  // The far channel follows a quarter sine down to silence; the near one stays.
  float far = float(std::cos(1.5707963267948966 * std::abs(h.pan) / 255.0));
  // A positive pan lowers the left channel, a negative one the right. A pan of 85 is a third of
  // the way, 30 degrees, so left is about 0.87 and right stays 1.
  float left = h.pan > 0 ? far : 1.0f, right = h.pan < 0 ? far : 1.0f;
  Post(Mixer_Op::Pan, h.voice, 0, 0, left, right);
}

int Clamp_Frequency(int hz) {
  int top = std::max(1, Mixer_Rate()) * Mixer_Max_Rate_Factor() - 8;
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp
  // requires.
  return std::clamp(hz, 100, std::max(100, top));
}

// The volume is sent even at its default, as the gain of 255 depends on the curve: 1.0 on the
// squared one, 2.55 on the linear one. `frequency` keeps the source's own rate, while the rate
// posted is clamped.
int Register(Voice* voice, std::shared_ptr<Sound_Data> data, Sound_Stream_Ring* stream, int rate) {
  int id = registry.next_handle++;
  Sound_Handle h;
  h.voice = voice;
  h.data = std::move(data);
  h.stream = stream;
  h.source_rate = rate;
  h.frequency = rate;
  Sound_Handle& in = registry.handles[id] = std::move(h);
  Send_Volume(in);
  if (rate != Mixer_Rate()) Post(Mixer_Op::Rate, voice, Clamp_Frequency(rate));
  return id;
}

// Multiplied in 64 bits before the division, so long times do not overflow; rounded down. 1500 ms
// at 44100 is 66150 frames.
int64_t Ms_To_Frames(int ms, int rate) { return int64_t(ms) * rate / 1000; }
int Frames_To_Ms(int64_t frames, int rate) { return rate > 0 ? int(frames * 1000 / rate) : 0; }

// Both points travel in one message, so setting one sends the other again as it stands.
void Send_Loop(Sound_Handle& h) { Post(Mixer_Op::Loop, h.voice, h.loop_back, h.loop_end); }

} // namespace

// With the mixer already running this succeeds and `config` is ignored. Running without a device
// is a success too; only a mixer that does not start gives -1.
int Sound_Init(const Sound_Config& config) {
  if (Mixer_Running()) return 0;
  int frames = std::clamp(config.device_frames, 64, 1024);
  if (!Mixer_Start(config.rate, frames, config.offline)) return -1;
  // Said once: a mixer started again without a device says nothing more.
  if (!config.offline && !Mixer_Get_Output().on_device && !registry.told_silent) {
    std::fputs("No sound device could be opened: the game plays without sound.\n", stderr);
    registry.told_silent = true;
  }
  return 0;
}

// The removals are posted while the mixer still runs; what is left is collected after it has
// stopped.
void Sound_Shutdown() {
  if (!Mixer_Running()) return;
  Sound_Delete_All(0);
  Mixer_Stop();
  Mixer_Collect();
}

// The handles are dropped here on the calling thread, so the closing thread works on the mixer
// alone and never touches the registry. True when the mixer is closed or was not running, false
// when the close could not be started or took longer than `wait_ms`.
bool Sound_Shutdown_Before_The_End(int64_t wait_ms) {
  if (!Mixer_Running()) return true;
  Sound_Delete_All(0);
  // The close on a thread of its own, which the end waits for a while; with
  // none, the end goes on without it, as after the wait.
  const auto closed = std::make_shared<std::atomic<bool>>(false);
  std::thread closing;
  if (!Start_Thread(closing, [closed] {
        Mixer_Stop();
        Mixer_Collect();
        closed->store(true);
      }))
    return false;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  while (!closed->load() && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (!closed->load()) {
    closing.detach(); // the process ends with it
    return false;
  }
  // The flag is the thread's last act, so this join hardly waits.
  closing.join();
  return true;
}

bool Sound_Is_Initialised() { return Mixer_Running(); }

// The defaults come from a fresh registry, so they are written in one place only. Handles and
// their numbering stay; the curve goes through its setter so that living sounds get their new
// gain.
void Sound_Reset_Settings() {
  const Sound_Registry fresh;
  registry.load_option = fresh.load_option;
  registry.load_type = fresh.load_type;
  registry.told_silent = fresh.told_silent;
  Sound_Set_Volume_Curve(fresh.curve);
}
int Sound_Mixer_Rate() { return Mixer_Rate(); }

Sound_Output_Info Sound_Get_Output_Info() {
  Mixer_Output o = Mixer_Get_Output();
  Sound_Output_Info info;
  info.running = o.running;
  info.on_device = o.on_device;
  info.rate = o.rate;
  info.device_frames = o.device_frames;
  info.block_frames = o.block_frames;
  // One device buffer plus one mixer block: 512 and 256 frames at 48000 make 16 ms.
  if (o.rate > 0) info.latency_ms = 1000.0 * (o.device_frames + o.block_frames) / o.rate;
  return info;
}

// Renders on the caller's thread, and only for a mixer started offline; otherwise 0 and `out` is
// untouched.
int Sound_Render_Offline(float* out, int frames) {
  if (!Mixer_Offline() || !out || frames <= 0) return 0;
  Mixer_Render(out, frames);
  Mixer_Collect();
  return frames;
}

void Sound_Set_Load_Option(int option) { registry.load_option = option; }
void Sound_Set_Load_Type(int type) { registry.load_type = type; }

int Sound_Load_From_Memory(const void* data, size_t size, int, int) {
  if (!data || size == 0 || !Ensure_Mixer()) return -1;
  Mixer_Collect();
  // A copy, so the caller may free its buffer on return, as Sound_Open_Streamed does.
  auto bytes = std::make_shared<const std::vector<uint8_t>>(static_cast<const uint8_t*>(data),
                                                            static_cast<const uint8_t*>(data) + size);
  auto decoded = Sound_Data_Decode(std::move(bytes), registry.load_type == SOUND_LOAD_STREAM);
  if (!decoded) return -1;
  int rate = decoded->rate;
  Voice* v = Voice_Create(decoded, Mixer_Rate());
  return Register(v, std::move(decoded), nullptr, rate);
}

// The file is read whole; streaming concerns only how it is decoded. An empty file gives -1, as a
// missing one does.
int Sound_Open_Streamed(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return -1;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return Sound_Open_Streamed_From_Memory(bytes.data(), bytes.size());
}

// The load type is switched for this one load and then put back, so the game's own setting is
// unchanged.
int Sound_Open_Streamed_From_Memory(const void* data, size_t size) {
  int saved = registry.load_type;
  registry.load_type = SOUND_LOAD_STREAM;
  int h = Sound_Load_From_Memory(data, size);
  registry.load_type = saved;
  return h;
}

// The copy shares the decoded data and takes over the loop points only: volume, pan and frequency
// start at their defaults. A pushed stream has no data to share and gives -1.
int Sound_Duplicate(int handle, int) {
  Sound_Handle* h = Find(handle);
  if (!h || !h->data) return -1;
  std::shared_ptr<Sound_Data> data = h->data;
  int64_t back = h->loop_back, end = h->loop_end;
  int rate = h->source_rate;
  Voice* v = Voice_Create(data, Mixer_Rate());
  int id = Register(v, std::move(data), nullptr, rate);
  Sound_Handle& d = registry.handles[id];
  d.loop_back = back;
  d.loop_end = end;
  Send_Loop(d);
  return id;
}

int Sound_Delete(int handle) {
  Sound_Handle* h = Find(handle);
  if (!h) return -1;
  // Posted before the erase, which destroys the entry `h` points to.
  Post(Mixer_Op::Remove, h->voice);
  registry.handles.erase(handle);
  return 0;
}

int Sound_Delete_All(int) {
  for (auto& [id, h] : registry.handles) Post(Mixer_Op::Remove, h.voice);
  registry.handles.clear();
  Mixer_Collect();
  return 0;
}

int Sound_Count() { return int(registry.handles.size()); }

// Each play gets a new serial, so the end of an earlier play is not taken for the end of this one.
int Sound_Play(int handle, int play_type, int from_top) {
  Sound_Handle* h = Find(handle);
  if (!h) return -1;
  h->serial += 1;
  h->playing = true;
  // Set at once, so that a position asked for before the mixer takes the message is already 0.
  if (from_top) h->voice->position.store(0);
  Post(Mixer_Op::Play, h->voice, play_type == SOUND_PLAY_LOOP ? 1 : 0, from_top ? 1 : 0, 0, 0, h->serial);
  return 0;
}

int Sound_Stop(int handle) {
  Sound_Handle* h = Find(handle);
  if (!h) return -1;
  h->playing = false;
  Post(Mixer_Op::Stop, h->voice);
  return 0;
}

int Sound_Is_Playing(int handle) {
  Sound_Handle* h = Find(handle);
  if (!h) return -1;
  // After two plays the serial is 2: an `ended` of 1 belongs to the first, and the sound still
  // counts as playing until `ended` is 2. A play just posted counts as playing before the mixer
  // has begun it.
  return h->playing && h->voice->ended.load(std::memory_order_acquire) != h->serial ? 1 : 0;
}

int Sound_Set_Volume(int volume, int handle) {
  Sound_Handle* h = Find(handle);
  if (!h) return -1;
  // Values above 255 are kept as given; only the gain made from them is limited.
  h->volume = std::max(0, volume);
  Send_Volume(*h);
  return 0;
}

int Sound_Get_Volume(int handle) {
  Sound_Handle* h = Find(handle);
  return h ? h->volume : -1;
}

// Any value but 1 chooses the squared curve.
void Sound_Set_Volume_Curve(int curve) {
  int c = curve == 1 ? 1 : 0;
  if (c == registry.curve) return;
  registry.curve = c;
  for (auto& [id, h] : registry.handles) Send_Volume(h);
}

int Sound_Get_Volume_Curve() { return registry.curve; }

// On the squared curve 128 gives about 0.25 and 510 reaches the limit of 4; on the linear one 100
// gives 1 and 400 reaches it.
float Sound_Volume_To_Gain(int volume) {
  if (volume <= 0) return 0.0f;
  float g;
  if (registry.curve == 1) {
    g = float(volume) / 100.0f;
  } else {
    float x = float(volume) / 255.0f;
    g = x * x;
  }
  return std::min(g, 4.0f); // +12 dB at most
}

int Sound_Set_Pan(int pan, int handle) {
  Sound_Handle* h = Find(handle);
  if (!h) return -1;
  h->pan = std::clamp(pan, -255, 255);
  Send_Pan(*h);
  return 0;
}

int Sound_Get_Pan(int handle) {
  Sound_Handle* h = Find(handle);
  return h ? h->pan : -1;
}

int Sound_Set_Frequency(int hz, int handle) {
  Sound_Handle* h = Find(handle);
  if (!h) return -1;
  // -1 goes back to the source's own rate, kept unclamped here as Register does; the message is
  // clamped in either case.
  h->frequency = hz == -1 ? h->source_rate : Clamp_Frequency(hz);
  Post(Mixer_Op::Rate, h->voice, Clamp_Frequency(h->frequency));
  return 0;
}

int Sound_Get_Frequency(int handle) {
  Sound_Handle* h = Find(handle);
  return h ? h->frequency : -1;
}

int Sound_Set_Position_Samples(int64_t sample, int handle) {
  Sound_Handle* h = Find(handle);
  if (!h || !h->data) return -1;
  sample = std::clamp<int64_t>(sample, 0, h->data->End());
  // Stored here as well as posted, so the getters answer with the new position before the mixer
  // has acted on it.
  h->voice->position.store(sample);
  Post(Mixer_Op::Position, h->voice, sample);
  return 0;
}

int Sound_Set_Position_Time(int ms, int handle) {
  Sound_Handle* h = Find(handle);
  if (!h) return -1;
  // Times are counted at the source's own rate, whatever frequency is set now. A pushed stream is
  // refused by the call below.
  return Sound_Set_Position_Samples(Ms_To_Frames(std::max(0, ms), h->source_rate), handle);
}

int64_t Sound_Get_Position_Samples(int handle) {
  Sound_Handle* h = Find(handle);
  return h ? h->voice->position.load(std::memory_order_relaxed) : -1;
}

int Sound_Get_Position_Time(int handle) {
  Sound_Handle* h = Find(handle);
  return h ? Frames_To_Ms(h->voice->position.load(std::memory_order_relaxed), h->source_rate) : -1;
}

int64_t Sound_Get_Total_Samples(int handle) {
  Sound_Handle* h = Find(handle);
  if (!h || !h->data) return -1;
  return h->data->End();
}

// 1 once all is decoded, 0 when the time runs out first. A timeout of 0 or less looks once without
// sleeping; a pushed stream has nothing to decode and is ready at once.
int Sound_Wait_Decoded(int handle, int timeout_ms) {
  Sound_Handle* h = Find(handle);
  if (!h) return -1;
  if (!h->data) return 1;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, timeout_ms));
  while (!h->data->complete.load(std::memory_order_acquire)) {
    if (std::chrono::steady_clock::now() >= until) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return 1;
}

int Sound_Get_Total_Time(int handle) {
  Sound_Handle* h = Find(handle);
  if (!h || !h->data) return -1;
  return Frames_To_Ms(h->data->End(), h->source_rate);
}

int Sound_Set_Loop_Back_Samples(int64_t sample, int handle) {
  Sound_Handle* h = Find(handle);
  if (!h) return -1;
  // Only negatives are corrected here; the point is not checked against the sound's length or the
  // other point.
  h->loop_back = std::max<int64_t>(0, sample);
  Send_Loop(*h);
  return 0;
}

int Sound_Set_Loop_Back_Time(int ms, int handle) {
  Sound_Handle* h = Find(handle);
  if (!h) return -1;
  return Sound_Set_Loop_Back_Samples(Ms_To_Frames(std::max(0, ms), h->source_rate), handle);
}

int Sound_Set_Loop_End_Samples(int64_t sample, int handle) {
  Sound_Handle* h = Find(handle);
  if (!h) return -1;
  h->loop_end = std::max<int64_t>(0, sample);
  Send_Loop(*h);
  return 0;
}

int Sound_Set_Loop_End_Time(int ms, int handle) {
  Sound_Handle* h = Find(handle);
  if (!h) return -1;
  return Sound_Set_Loop_End_Samples(Ms_To_Frames(std::max(0, ms), h->source_rate), handle);
}

int64_t Sound_Get_Loop_Back_Samples(int handle) {
  Sound_Handle* h = Find(handle);
  return h ? h->loop_back : -1;
}

int64_t Sound_Get_Loop_End_Samples(int handle) {
  Sound_Handle* h = Find(handle);
  return h ? h->loop_end : -1;
}

int Sound_Set_Loop_Point_Time(int ms, int h) { return Sound_Set_Loop_Back_Time(ms, h); }
int Sound_Set_Loop_Point_Samples(int64_t s, int h) { return Sound_Set_Loop_Back_Samples(s, h); }
// Writes `loop_end`, the same field as Sound_Set_Loop_End_Samples, so the later of the two calls
// holds.
int Sound_Set_Loop_Start_Samples(int64_t s, int h) { return Sound_Set_Loop_End_Samples(s, h); }

int Sound_Stream_Create(int rate, int channels) {
  if (rate < 1000 || rate > 384000 || channels < 1 || channels > 2 || !Ensure_Mixer()) return -1;
  auto ring = std::make_unique<Sound_Stream_Ring>();
  ring->channels = channels;
  // Two seconds of sound: at 48000 stereo, 96000 frames or 192000 floats.
  ring->frames = int64_t(rate) * 2;
  ring->ring.assign(size_t(ring->frames) * channels, 0.0f);
  // Taken before the move below empties `ring`.
  Sound_Stream_Ring* raw = ring.get();
  Voice* v = Voice_Create_Stream(std::move(ring), rate, Mixer_Rate());
  return Register(v, nullptr, raw, rate);
}

// `written` and `read` count frames since the start and are wrapped only to index the ring. With
// 96000 frames, 100000 written and 10000 read, there is room for 6000, placed from frame 4000 on.
// Whatever does not fit is left out, and the caller must push it again from the count returned.
int Sound_Stream_Push(int handle, const float* samples, int frames) {
  Sound_Handle* h = Find(handle);
  if (!h || !h->stream || !samples || frames <= 0) return 0;
  Sound_Stream_Ring* s = h->stream;
  int64_t w = s->written.load(std::memory_order_relaxed);
  int64_t room = s->frames - (w - s->read.load(std::memory_order_acquire));
  int k = int(std::min<int64_t>(room, frames));
  for (int i = 0; i < k; ++i) {
    int64_t at = ((w + i) % s->frames) * s->channels;
    for (int c = 0; c < s->channels; ++c) s->ring[size_t(at + c)] = samples[i * s->channels + c];
  }
  // Released only after the samples are in place, so a reader that acquires the new count also
  // sees them.
  s->written.store(w + k, std::memory_order_release);
  return k;
}

int Sound_Stream_Queued_Frames(int handle) {
  Sound_Handle* h = Find(handle);
  if (!h || !h->stream) return -1;
  return int(h->stream->written.load() - h->stream->read.load());
}
