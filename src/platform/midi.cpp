// The MIDI player: songs registered from memory, one sequencer that plays
// the current song into one FluidSynth synthesiser inside the mixer's
// callback, and the game thread's calls, passed to it as commands.
#include "platform/midi.h"

#include <dlfcn.h>
#include <fluidsynth.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <thread>

#include "platform/midi_file.h"
#include "platform/mixer.h"
#include "platform/sound.h"
#include "platform/thread_start.h"

namespace {

constexpr int SEQUENCER_STEP = 64;     // frames between event dispatches (1.3 ms)
constexpr int COMMAND_RING = 1024;     // commands in flight to the callback
constexpr double SYNTH_GAIN = 0.5;     // FluidSynth's own output gain
constexpr int DRUM_CHANNEL = 9;        // not shifted by the key shift
constexpr float MAX_TEMPO_FACTOR = 20; // tempo factors are held in 0.05 .. 20

enum class Midi_Op : uint8_t { Play, Stop, Pause, Restart, Tempo, Volume };

struct Midi_Command {
  Midi_Op op = Midi_Op::Stop;
  const Midi_Song* song = nullptr;
  int song_number = 0;
  int64_t a = 0; // Play: the start position in microseconds of song time
  int b = 0;     // Play: the key shift
  float f = 0;   // Tempo: the factor; Volume: the gain
  uint32_t serial = 0;
};

// The sequencer: touched only where the synthesiser is rendered (the
// callback, or the game thread while no device is open).
struct Sequencer {
  fluid_synth_t* synth = nullptr;
  // The synthesiser once the loader has made it; the sequencer takes it up
  // at its next render and only then takes the commands waiting for it.
  std::atomic<fluid_synth_t*> ready_synth{nullptr};
  int rate = 44100;
  const Midi_Song* song = nullptr;
  int song_number = 0;
  size_t next = 0;   // next event to dispatch
  double now_us = 0; // song time
  bool playing = false, paused = false;
  int key = 0;
  float tempo = 1.0f;
  float gain = 0.0f, gain_now = 0.0f;
  int loops = 0;
  float left[SEQUENCER_STEP], right[SEQUENCER_STEP];

  Midi_Command ring[COMMAND_RING];
  std::atomic<uint32_t> head{0}, tail{0};
  std::atomic<uint32_t> done_serial{0};

  // Read by the game thread.
  std::atomic<int> state{0}, shown_song{0}, position_ms{0}, loop_count{0}, tempo_percent{100};
};

// The soundfont loads on a worker thread of its own, off the start-up path.
enum Load_State : int { Load_None, Load_Running, Load_Ready, Load_Failed };

struct Midi_Loader {
  std::thread worker;
  std::atomic<int> state{Load_None};
  std::atomic<bool> hold{false};        // tests: the worker waits before it publishes
  fluid_settings_t* settings = nullptr; // written by the worker before Load_Ready
  fluid_synth_t* synth = nullptr;
};

// What the game asked for last, shown by Midi_Get_Status while the
// soundfont is still loading (the sequencer has not started it yet).
struct Midi_Asked {
  int state = 0, song = 0, tempo_percent = 100;
};

struct Midi_Player {
  bool loaded = false; // Midi_Load_Library succeeded (the soundfont may still be loading)
  bool attached = false;
  std::string setting;
  // The soundfont is the player's own file, outside any game: it is read
  // here by path, never through the game's file layer.
  std::vector<std::string> defaults = {
      "/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf3/default-GM.sf3",
      "/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2",
      "/usr/share/sounds/sf2/FluidR3_GS.sf2", "/usr/share/soundfonts/default.sf2",
      "/usr/share/soundfonts/FluidR3_GM.sf2",
  };
  std::string soundfont;
  std::map<int, std::shared_ptr<Midi_Song>> songs;
  std::shared_ptr<Midi_Song> current; // the song the sequencer was last told to play
  std::vector<std::pair<std::shared_ptr<Midi_Song>, uint32_t>> retired; // freed once the serial is done
  std::deque<Midi_Command> overflow;
  uint32_t serial = 0;
  Sequencer seq;
  Midi_Loader loader;
  Midi_Asked asked;
};

// Never destroyed: the audio thread may render the sequencer while static
// objects are torn down at exit.
Midi_Player& player = *new Midi_Player;

bool Exists(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int Shift_Note(int note, int channel, int key) {
  if (channel == DRUM_CHANNEL) return note;
  return std::clamp(note + key, 0, 127);
}

void Send(Sequencer& s, const Midi_Event& e, bool notes) {
  int ch = e.status & 0x0F;
  switch (e.status & 0xF0) {
  case 0x80:
    if (notes) fluid_synth_noteoff(s.synth, ch, Shift_Note(e.data1, ch, s.key));
    break;
  case 0x90:
    if (!notes) break;
    if (e.data2 == 0)
      fluid_synth_noteoff(s.synth, ch, Shift_Note(e.data1, ch, s.key));
    else
      fluid_synth_noteon(s.synth, ch, Shift_Note(e.data1, ch, s.key), e.data2);
    break;
  case 0xA0:
    if (notes) fluid_synth_key_pressure(s.synth, ch, Shift_Note(e.data1, ch, s.key), e.data2);
    break;
  case 0xB0:
    if (e.data1 != 111) fluid_synth_cc(s.synth, ch, e.data1, e.data2);
    break;
  case 0xC0: fluid_synth_program_change(s.synth, ch, e.data1); break;
  case 0xD0: fluid_synth_channel_pressure(s.synth, ch, e.data1); break;
  case 0xE0: fluid_synth_pitch_bend(s.synth, ch, e.data1 | (e.data2 << 7)); break;
  default: break;
  }
}

void Publish(Sequencer& s) {
  s.state.store(!s.playing ? 0 : s.paused ? 2 : 1, std::memory_order_relaxed);
  s.shown_song.store(s.playing ? s.song_number : 0, std::memory_order_relaxed);
  s.position_ms.store(s.playing ? int(s.now_us / 1000) : 0, std::memory_order_relaxed);
  s.loop_count.store(s.loops, std::memory_order_relaxed);
  s.tempo_percent.store(int(std::lround(s.tempo * 100)), std::memory_order_relaxed);
}

// The reverb and chorus keep the last song's tails in their delay lines, and
// the synth's reset leaves them there (they come out when rendering starts
// again, however long the player was stopped). With every voice cut, run the
// effects on silence, the reverb at its shortest, until their output has
// stayed below -120 dB for a quarter second (two seconds at most), then
// restore the reverb's settings.
void Clear_Effects(Sequencer& s) {
  fluid_settings_t* settings = fluid_synth_get_settings(s.synth);
  double room = 0.2, damp = 0.0;
  if (settings) {
    fluid_settings_getnum(settings, "synth.reverb.room-size", &room);
    fluid_settings_getnum(settings, "synth.reverb.damp", &damp);
  }
  fluid_synth_all_sounds_off(s.synth, -1);
  fluid_synth_set_reverb_group_roomsize(s.synth, -1, 0.0);
  fluid_synth_set_reverb_group_damp(s.synth, -1, 0.0);
  int quiet_needed = s.rate / 4, quiet = 0;
  for (int64_t done = 0; done < int64_t(s.rate) * 2 && quiet < quiet_needed; done += SEQUENCER_STEP) {
    fluid_synth_write_float(s.synth, SEQUENCER_STEP, s.left, 0, 1, s.right, 0, 1);
    float peak = 0;
    for (int i = 0; i < SEQUENCER_STEP; ++i)
      peak = std::max({peak, std::fabs(s.left[i]), std::fabs(s.right[i])});
    quiet = peak < 1e-6f ? quiet + SEQUENCER_STEP : 0;
  }
  fluid_synth_set_reverb_group_roomsize(s.synth, -1, room);
  fluid_synth_set_reverb_group_damp(s.synth, -1, damp);
}

void Apply(Sequencer& s, const Midi_Command& c) {
  switch (c.op) {
  case Midi_Op::Play: {
    fluid_synth_system_reset(s.synth);
    Clear_Effects(s);
    s.song = c.song;
    s.song_number = c.song_number;
    s.key = c.b;
    s.playing = s.song != nullptr;
    s.paused = false;
    s.loops = 0;
    s.gain_now = s.gain; // a new song starts at the volume set, with no ramp
    s.next = 0;
    s.now_us = 0;
    if (s.song) {
      // Seek: controllers, programs and bends up to the position, no notes.
      int64_t to = std::clamp<int64_t>(c.a, 0, std::max<int64_t>(0, s.song->length_us - 1));
      const auto& ev = s.song->events;
      while (s.next < ev.size() && ev[s.next].time_us < to) Send(s, ev[s.next++], false);
      s.now_us = double(to);
    }
    break;
  }
  case Midi_Op::Stop:
    fluid_synth_all_sounds_off(s.synth, -1);
    s.playing = false;
    s.paused = false;
    s.song = nullptr;
    s.song_number = 0;
    break;
  case Midi_Op::Pause:
    if (s.playing && !s.paused) {
      s.paused = true;
      fluid_synth_all_sounds_off(s.synth, -1);
    }
    break;
  case Midi_Op::Restart: s.paused = false; break;
  case Midi_Op::Tempo: s.tempo = c.f; break;
  case Midi_Op::Volume:
    s.gain = c.f;
    if (!s.playing || s.paused) s.gain_now = c.f;
    break;
  }
  s.done_serial.store(c.serial, std::memory_order_release);
  Publish(s);
}

void Take_Commands(Sequencer& s) {
  uint32_t tail = s.tail.load(std::memory_order_relaxed);
  uint32_t head = s.head.load(std::memory_order_acquire);
  while (tail != head) Apply(s, s.ring[tail++ % COMMAND_RING]);
  s.tail.store(tail, std::memory_order_release);
}

// Dispatches the events due by now, returning to the loop point at the end.
void Dispatch(Sequencer& s) {
  const auto& ev = s.song->events;
  for (;;) {
    while (s.next < ev.size() && double(ev[s.next].time_us) <= s.now_us) Send(s, ev[s.next++], true);
    if (s.next < ev.size() || s.now_us < double(s.song->length_us)) return;
    // The end of the song: back to controller 111, or the top without one.
    int64_t back = s.song->loop_index >= 0 ? s.song->loop_us : 0;
    double over = s.now_us - double(s.song->length_us);
    if (s.song->length_us - back <= 0) {
      s.playing = false;
      fluid_synth_all_sounds_off(s.synth, -1);
      return;
    }
    fluid_synth_all_notes_off(s.synth, -1);
    s.next = s.song->loop_index >= 0 ? size_t(s.song->loop_index) : 0;
    s.now_us = double(back) + std::fmod(over, double(s.song->length_us - back));
    s.loops += 1;
  }
}

// Takes up the loaded synthesiser; false while the soundfont is loading.
bool Have_Synth(Sequencer& s) {
  if (!s.synth) s.synth = s.ready_synth.load(std::memory_order_acquire);
  return s.synth != nullptr;
}

void Render(void* user, float* bus, int frames) {
  auto& s = *static_cast<Sequencer*>(user);
  if (!Have_Synth(s)) return; // commands wait in the ring until it is there
  Take_Commands(s);
  if (!s.playing || s.paused) {
    s.gain_now = s.gain;
    Publish(s);
    return;
  }
  float g0 = s.gain_now, g1 = s.gain;
  for (int at = 0; at < frames; at += SEQUENCER_STEP) {
    int n = std::min(SEQUENCER_STEP, frames - at);
    if (s.playing) Dispatch(s);
    fluid_synth_write_float(s.synth, n, s.left, 0, 1, s.right, 0, 1);
    for (int i = 0; i < n; ++i) {
      float g = g0 + (g1 - g0) * float(at + i + 1) / float(frames);
      bus[(at + i) * 2] += s.left[i] * g;
      bus[(at + i) * 2 + 1] += s.right[i] * g;
    }
    s.now_us += double(n) * 1e6 / s.rate * s.tempo;
  }
  s.gain_now = g1;
  Publish(s);
}

void Free_Retired() {
  uint32_t done = player.seq.done_serial.load(std::memory_order_acquire);
  auto& r = player.retired;
  r.erase(std::remove_if(r.begin(), r.end(), [&](auto& e) { return int32_t(done - e.second) >= 0; }),
          r.end());
}

bool Ring_Push(const Midi_Command& c) {
  Sequencer& s = player.seq;
  uint32_t head = s.head.load(std::memory_order_relaxed);
  if (head - s.tail.load(std::memory_order_acquire) >= COMMAND_RING) return false;
  s.ring[head % COMMAND_RING] = c;
  s.head.store(head + 1, std::memory_order_release);
  return true;
}

void Remember_Asked(const Midi_Command& c) {
  Midi_Asked& a = player.asked;
  switch (c.op) {
  case Midi_Op::Play:
    a.state = c.song ? 1 : 0;
    a.song = c.song ? c.song_number : 0;
    break;
  case Midi_Op::Stop: a = Midi_Asked{0, 0, a.tempo_percent}; break;
  case Midi_Op::Pause:
    if (a.state == 1) a.state = 2;
    break;
  case Midi_Op::Restart:
    if (a.state == 2) a.state = 1;
    break;
  case Midi_Op::Tempo: a.tempo_percent = int(std::lround(c.f * 100)); break;
  case Midi_Op::Volume: break;
  }
}

void Command(Midi_Command c) {
  c.serial = ++player.serial;
  Remember_Asked(c);
  if (!player.attached || !Mixer_Running()) {
    player.attached = false;
    if (!Have_Synth(player.seq)) { // still loading: kept in order until it is there
      player.overflow.push_back(c);
      Free_Retired();
      return;
    }
    Take_Commands(player.seq); // commands sent while attached, in order
    while (!player.overflow.empty()) {
      Apply(player.seq, player.overflow.front());
      player.overflow.pop_front();
    }
    Apply(player.seq, c);
  } else {
    while (!player.overflow.empty() && Ring_Push(player.overflow.front())) player.overflow.pop_front();
    if (!player.overflow.empty() || !Ring_Push(c)) player.overflow.push_back(c);
  }
  Free_Retired();
}

void Retire_Current() {
  if (player.current) player.retired.emplace_back(std::move(player.current), player.serial + 1);
  player.current.reset();
}

void Quiet_Log(int, const char*, void*) {}

// A soundfont file begins "RIFF", a length, "sfbk" (SF2 and SF3 alike).
bool Looks_Like_Soundfont(const std::string& path) {
  char head[12] = {};
  std::ifstream in(path, std::ios::binary);
  return in.read(head, sizeof head) && std::memcmp(head, "RIFF", 4) == 0 &&
         std::memcmp(head + 8, "sfbk", 4) == 0;
}

// The worker (`apart`), or the caller when no worker could be made: makes
// the synthesiser and loads the soundfont into it.
// FluidSynth loads the samples in an OpenMP parallel region; the worker
// asks for a team of one (the library is loaded with FluidSynth, so the
// call is found at run time), so no OpenMP thread is left spinning after the
// load, taking cores from the game thread for a fifth of a second.
void Load_Synth(std::string path, int rate, bool apart) {
  using Set_Threads = void (*)(int);
  if (auto set_threads = reinterpret_cast<Set_Threads>(dlsym(RTLD_DEFAULT, "omp_set_num_threads")))
    set_threads(1);
  Midi_Loader& l = player.loader;
  fluid_settings_t* settings = new_fluid_settings();
  fluid_synth_t* synth = nullptr;
  if (settings) {
    fluid_settings_setnum(settings, "synth.sample-rate", rate);
    fluid_settings_setnum(settings, "synth.gain", SYNTH_GAIN);
    fluid_settings_setint(settings, "synth.cpu-cores", 1);
    synth = new_fluid_synth(settings);
    if (synth && fluid_synth_sfload(synth, path.c_str(), 1) == FLUID_FAILED) {
      delete_fluid_synth(synth);
      synth = nullptr;
    }
  }
  while (apart && l.hold.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (!synth) {
    if (settings) delete_fluid_settings(settings);
    l.state.store(Load_Failed, std::memory_order_release);
    return;
  }
  l.settings = settings;
  l.synth = synth;
  l.state.store(Load_Ready, std::memory_order_release);
  player.seq.ready_synth.store(synth, std::memory_order_release);
}

// A soundfont that failed to load ends the library: the game goes on
// without MIDI, as when none was found.
void Check_Load() {
  if (player.loaded && player.loader.state.load(std::memory_order_acquire) == Load_Failed)
    Midi_Unload_Library();
}

} // namespace

void Midi_Set_Soundfont_Setting(const std::string& path) { player.setting = path; }
std::vector<std::string> Midi_Default_Soundfont_Paths() { return player.defaults; }
void Midi_Set_Default_Soundfont_Paths(const std::vector<std::string>& paths) { player.defaults = paths; }
std::string Midi_Soundfont_Path() { return player.soundfont; }

const char16_t* Midi_Missing_Soundfont_Message() {
  return u"MIDIの音色ファイル（サウンドフォント .sf2 / "
         u".sf3）が見つかりませんでした。\r\nMIDI再生なしで起動します。";
}

int Midi_Load_Library() {
  Check_Load();
  if (player.loaded) return 0;
  std::string path;
  const char* env = std::getenv("PLAYER_SOUNDFONT");
  for (const std::string& p : {player.setting, std::string(env ? env : "")})
    if (path.empty() && Exists(p)) path = p;
  for (const std::string& p : player.defaults)
    if (path.empty() && Exists(p)) path = p;
  if (path.empty() || !Looks_Like_Soundfont(path)) return 1;
  if (!Sound_Is_Initialised()) Sound_Init();
  for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
    fluid_set_log_function(level, Quiet_Log, nullptr);
  int rate = Sound_Mixer_Rate() > 0 ? Sound_Mixer_Rate() : 44100;
  Sequencer& s = player.seq;
  s.synth = nullptr;
  s.ready_synth.store(nullptr);
  s.rate = rate;
  s.playing = s.paused = false;
  s.song = nullptr;
  s.tempo = 1.0f;
  s.gain = s.gain_now = 1.21f; // 0 on the callers' scale: 110 %
  player.asked = Midi_Asked();
  player.soundfont = path;
  player.loaded = true;
  player.loader.state.store(Load_Running);
  // Without a thread of its own, the soundfont is loaded here.
  if (!Start_Thread(player.loader.worker, [path, rate] { Load_Synth(path, rate, true); }))
    Load_Synth(path, rate, false);
  return 0;
}

bool Midi_Ready() {
  Check_Load();
  return player.loaded && player.loader.state.load(std::memory_order_acquire) == Load_Ready;
}

bool Midi_Wait_Ready(int timeout_ms) {
  auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (player.loaded && player.loader.state.load() == Load_Running &&
         std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return Midi_Ready();
}

void Midi_Test_Hold_Loading(bool hold) { player.loader.hold.store(hold); }

bool Midi_Library_Loaded() {
  Check_Load();
  return player.loaded;
}

int Midi_Open_Device(int) {
  Check_Load();
  if (!player.loaded) return 15;
  if (!Sound_Is_Initialised()) Sound_Init();
  if (!Mixer_Running()) return 1;
  // Commands given so far were applied here, or wait for the soundfont;
  // the callback takes over now, those waiting first.
  // No wait for the callback to take it up: from here on the game thread
  // only queues commands, which the callback takes once it renders.
  Mixer_Message attach;
  attach.op = Mixer_Op::Source;
  attach.fn = Render;
  attach.p = &player.seq;
  Mixer_Post(attach);
  player.attached = true;
  while (!player.overflow.empty() && Ring_Push(player.overflow.front())) player.overflow.pop_front();
  return 0;
}

int Midi_Play(int song, int position_ms, int key) {
  Check_Load();
  if (!player.loaded) return 15;
  auto it = player.songs.find(song);
  Retire_Current();
  if (it == player.songs.end()) {
    Command({Midi_Op::Stop});
    return 1;
  }
  player.current = it->second;
  Midi_Command c{Midi_Op::Play, it->second.get(), song};
  c.a = int64_t(std::max(0, position_ms)) * 1000;
  c.b = std::clamp(key, -24, 24);
  Command(c);
  return 0;
}

void Midi_Stop() {
  Check_Load();
  if (!player.loaded) return;
  Retire_Current();
  Command({Midi_Op::Stop});
}

void Midi_Pause() {
  Check_Load();
  if (player.loaded) Command({Midi_Op::Pause});
}

void Midi_Restart() {
  Check_Load();
  if (player.loaded) Command({Midi_Op::Restart});
}

void Midi_Set_Tempo(float factor) {
  Check_Load();
  if (!player.loaded) return;
  Midi_Command c{Midi_Op::Tempo};
  c.f = std::isfinite(factor) ? std::clamp(factor, 0.05f, MAX_TEMPO_FACTOR) : 1.0f;
  Command(c);
}

void Midi_Set_Volume(int volume) {
  Check_Load();
  if (!player.loaded) return;
  double level = (110.0 + volume / 1.27) / 100.0; // 1.0 = the song's own level
  Midi_Command c{Midi_Op::Volume};
  c.f = level <= 0 ? 0.0f : float(std::min(level * level, 4.0));
  Command(c);
}

void Midi_Get_Status(Midi_Status* status) {
  if (!status) return;
  Check_Load();
  Midi_Status st;
  if (player.loaded && player.loader.state.load(std::memory_order_acquire) == Load_Running) {
    st.state = player.asked.state; // asked for, starting once the soundfont is there
    st.song = player.asked.song;
    st.tempo_percent = player.asked.tempo_percent;
  } else if (player.loaded) {
    Sequencer& s = player.seq;
    st.state = s.state.load();
    st.song = s.shown_song.load();
    st.position_ms = s.position_ms.load();
    st.tempo_percent = s.tempo_percent.load();
    st.loop_count = s.loop_count.load();
  }
  *status = st;
}

int Midi_Add_List_From_Memory(const void* image, size_t size, int song) {
  Check_Load();
  if (!player.loaded) return 15;
  auto parsed = std::make_shared<Midi_Song>();
  bool ok = Midi_Song_Read(static_cast<const uint8_t*>(image), size, *parsed);
  player.songs.erase(song); // a song playing under this number plays on to its stop
  if (!ok) return 1;
  player.songs[song] = std::move(parsed);
  return 0;
}

void Midi_Delete_List_Item(int song) {
  Check_Load();
  if (player.loaded) player.songs.erase(song);
}

void Midi_Clear_List() {
  Check_Load();
  if (player.loaded) player.songs.clear();
}

int Midi_Get_Smf_Information(Midi_Smf_Information* info, int song) {
  Check_Load();
  if (!player.loaded) return 15;
  auto it = player.songs.find(song);
  if (!info || it == player.songs.end()) return 1;
  const Midi_Song& s = *it->second;
  Midi_Smf_Information out;
  out.format = s.format;
  out.length_ms = int(s.length_us / 1000);
  out.track_count = s.track_count;
  out.time_base = s.time_base;
  out.total_ticks = int32_t(s.total_ticks);
  out.loop_tick = s.loop_index >= 0 ? int32_t(s.loop_tick) : -1;
  out.loop_ms = s.loop_index >= 0 ? int32_t(s.loop_us / 1000) : -1;
  out.note_count = s.note_count;
  out.event_count = int32_t(s.events.size());
  *info = out;
  return 0;
}

void Midi_Unload_Library() {
  if (!player.loaded) return;
  Midi_Loader& l = player.loader;
  l.hold.store(false);
  if (l.worker.joinable()) l.worker.join();
  if (player.attached && Mixer_Running()) Mixer_Set_Source(nullptr, nullptr);
  player.attached = false;
  Sequencer& s = player.seq;
  Have_Synth(s);
  if (s.synth)
    Take_Commands(s);
  else
    s.tail.store(s.head.load()); // the soundfont never came: drop what waited for it
  player.overflow.clear();
  player.songs.clear();
  player.current.reset();
  player.retired.clear();
  if (s.synth) delete_fluid_synth(s.synth);
  s.synth = nullptr;
  s.ready_synth.store(nullptr);
  s.song = nullptr;
  s.playing = false;
  Publish(s);
  if (l.settings) delete_fluid_settings(l.settings);
  l.settings = nullptr;
  l.synth = nullptr;
  l.state.store(Load_None);
  player.asked = Midi_Asked();
  player.soundfont.clear();
  player.loaded = false;
}
