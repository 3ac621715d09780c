#include "platform/mixer.h"
#include "platform/thread_start.h"

#include <SDL.h>
#include <dlfcn.h>
#include <speex/speex_resampler.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>

namespace {

// ALSA writes a line to standard error for every step of its configuration
// that fails when the machine has no sound card. While SDL looks for a
// device, its messages go to a handler that drops them; the player says in
// one line that it plays without sound instead. The library is the one SDL
// loads (the same soname), kept loaded so that the handler stays in place.
using Alsa_Error_Handler = void (*)(const char* file, int line, const char* function, int err,
                                    const char* format, ...);
using Alsa_Set_Error_Handler = int (*)(Alsa_Error_Handler handler);

void Drop_Alsa_Message(const char*, int, const char*, int, const char*, ...) {}

Alsa_Set_Error_Handler Alsa_Handler_Setter() {
  static Alsa_Set_Error_Handler setter = [] {
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_NOLOAD);
    if (!alsa) alsa = dlopen("libasound.so.2", RTLD_NOW);
    return alsa ? reinterpret_cast<Alsa_Set_Error_Handler>(dlsym(alsa, "snd_lib_error_set_handler"))
                : nullptr;
  }();
  return setter;
}

// Silences ALSA's messages while a device is looked for (true), or gives
// them back their default output (false).
void Silence_Alsa(bool on) {
  if (Alsa_Set_Error_Handler set = Alsa_Handler_Setter()) set(on ? Drop_Alsa_Message : nullptr);
}

constexpr int MESSAGE_RING = 8192; // messages in flight to the callback
constexpr int GRAVE_RING = 8192;   // voices in flight back to the game thread
constexpr int MAX_PLAYING = 1024;  // voices sounding at once
// Music and pushed streams (a few voices, heard closely) resample with
// speexdsp at quality 4; sound effects (many at once, short) with our own
// cubic interpolation, about a tenth of the cost per voice.
constexpr int MUSIC_QUALITY = 4;
constexpr int MAX_SOURCE_RATE_FACTOR = 4;              // fastest playback: 4 × the mixer rate
constexpr float LIMIT_CEILING = 0.98f;                 // bus peak the limiter holds
constexpr float LIMIT_RELEASE_S = 0.150f;              // seconds to recover from a peak
constexpr int64_t MAX_SOUND_FRAMES = int64_t(1) << 27; // about 46 minutes at 48 kHz
constexpr int64_t MAX_FRAMES_PER_BYTE = 1024;
constexpr int STREAM_BLOCK_SHIFT = 16;                 // music is kept in blocks of 65,536 frames
constexpr float CLIP_KNEE = 0.80f;                     // the soft clipper is linear below this
constexpr float CLIP_CEILING = 1.0f - 1.0f / 32768.0f; // and never reaches full scale
constexpr int MIN_DEVICE_RATE = 22050;                 // device rates the mixer takes as they are
constexpr int MAX_DEVICE_RATE = 96000;

struct Mixer_State {
  int rate = 44100;
  int device_frames = 512; // the device's buffer as granted (asked for without a device)
  int block = 512;         // frames mixed at a time: the device buffer, at most MIXER_MAX_BLOCK
  bool on_device = false;  // an audio device was opened
  bool running = false;
  bool offline = false;
  SDL_AudioDeviceID device = 0;
  bool sdl_audio = false;
  std::thread puller;
  std::atomic<bool> stop_puller{false};
  bool no_puller = false; // none could be made: the game plays without sound

  // Game thread → callback.
  Mixer_Message ring[MESSAGE_RING];
  std::atomic<uint32_t> ring_head{0}; // written by the game thread
  std::atomic<uint32_t> ring_tail{0}; // written by the callback
  std::deque<Mixer_Message> overflow; // game thread only, while the ring is full

  // Callback → game thread.
  Voice* grave[GRAVE_RING];
  std::atomic<uint32_t> grave_head{0};
  std::atomic<uint32_t> grave_tail{0};

  // Callback side.
  Voice* playing[MAX_PLAYING];
  int playing_count = 0;
  Mixer_Source_Fn source = nullptr;
  void* source_user = nullptr;
  float limit_gain = 1.0f;
  float bus[MIXER_MAX_BLOCK * 2];
  float voice_out[MIXER_MAX_BLOCK * 2];
};

// Never destroyed: the audio thread may still run while static objects are
// torn down at exit, and a running puller thread must not be destroyed.
Mixer_State& mixer = *new Mixer_State;

void Bury(Voice* v) {
  uint32_t head = mixer.grave_head.load(std::memory_order_relaxed);
  if (head - mixer.grave_tail.load(std::memory_order_acquire) >= GRAVE_RING) return; // kept alive
  mixer.grave[head % GRAVE_RING] = v;
  mixer.grave_head.store(head + 1, std::memory_order_release);
}

void Unlist(Voice* v) {
  if (!v->in_list) return;
  for (int i = 0; i < mixer.playing_count; ++i) {
    if (mixer.playing[i] == v) {
      mixer.playing[i] = mixer.playing[--mixer.playing_count];
      break;
    }
  }
  v->in_list = false;
}

void Restart_Resampler(Voice* v) {
  v->chunk_count = v->chunk_used = 0;
  v->tail_left = 0;
  v->flush_resampler = false;
  if (v->cubic) {
    std::fill(v->frames, v->frames + VOICE_HISTORY * v->channels, 0.0f);
    v->cubic_at = uint64_t(VOICE_HISTORY) << 32;
  }
  if (v->resampler) {
    speex_resampler_reset_mem(v->resampler);
    speex_resampler_skip_zeros(v->resampler);
  }
}

// The chunk frame a cubic voice's position is in, within 0 .. chunk_count.
int Cubic_Chunk_Index(const Voice* v) {
  return int(std::clamp<int64_t>(int64_t(v->cubic_at >> 32) - VOICE_HISTORY, 0, v->chunk_count));
}

void Apply(const Mixer_Message& m) {
  Voice* v = m.voice;
  switch (m.op) {
  case Mixer_Op::Play:
    if (m.b) {
      v->pos = 0;
      Restart_Resampler(v);
    }
    v->looping = m.a != 0;
    v->serial = m.serial;
    if (!v->playing) {
      v->just_started = true; // settings arriving with the start apply at once
      v->gain_now = v->gain;
      v->pan_l_now = v->pan_l;
      v->pan_r_now = v->pan_r;
      if (!m.b) {
        v->pos = v->position.load(std::memory_order_relaxed); // where the listener stopped hearing it
        Restart_Resampler(v);
      }
    }
    v->stopping = false;
    v->tail_left = 0;
    v->flush_resampler = false;
    if (!v->in_list) {
      if (mixer.playing_count >= MAX_PLAYING) {
        v->playing = false;
        v->ended.store(v->serial, std::memory_order_release);
        break;
      }
      mixer.playing[mixer.playing_count++] = v;
      v->in_list = true;
    }
    v->playing = true;
    break;
  case Mixer_Op::Stop:
    if (v->playing) v->stopping = true;
    break;
  case Mixer_Op::Volume:
    v->gain = m.f;
    if (!v->playing || v->just_started) v->gain_now = m.f;
    break;
  case Mixer_Op::Pan:
    v->pan_l = m.f;
    v->pan_r = m.g;
    if (!v->playing || v->just_started) {
      v->pan_l_now = m.f;
      v->pan_r_now = m.g;
    }
    break;
  case Mixer_Op::Rate: {
    int hz = int(m.a);
    bool was_bypass = v->bypass;
    v->rate_hz = hz;
    if (v->cubic) {
      v->bypass = hz == mixer.rate;
      v->cubic_step = Cubic_Step(hz, mixer.rate);
      // The position carries over between copying and interpolating.
      if (was_bypass && !v->bypass) v->cubic_at = uint64_t(VOICE_HISTORY + v->chunk_used) << 32;
      if (!was_bypass && v->bypass) v->chunk_used = Cubic_Chunk_Index(v);
      break;
    }
    v->bypass = hz == mixer.rate || !v->resampler;
    if (!v->bypass) {
      speex_resampler_set_rate(v->resampler, spx_uint32_t(hz), spx_uint32_t(mixer.rate));
      if (was_bypass) {
        speex_resampler_reset_mem(v->resampler);
        speex_resampler_skip_zeros(v->resampler);
      }
    }
    break;
  }
  case Mixer_Op::Position:
    v->pos = std::max<int64_t>(0, m.a);
    Restart_Resampler(v);
    v->position.store(v->pos, std::memory_order_relaxed);
    break;
  case Mixer_Op::Loop:
    v->loop_back = m.a;
    v->loop_end = m.b;
    break;
  case Mixer_Op::Remove:
    Unlist(v);
    v->playing = false;
    Bury(v);
    break;
  case Mixer_Op::Source:
    mixer.source = m.fn;
    mixer.source_user = m.p;
    break;
  case Mixer_Op::Nothing: break;
  }
}

void Take_Messages() {
  uint32_t tail = mixer.ring_tail.load(std::memory_order_relaxed);
  uint32_t head = mixer.ring_head.load(std::memory_order_acquire);
  while (tail != head) {
    Apply(mixer.ring[tail % MESSAGE_RING]);
    ++tail;
  }
  mixer.ring_tail.store(tail, std::memory_order_release);
}

// Fetches up to VOICE_CHUNK source frames into the voice's chunk, splicing
// loops sample-exactly. Gives false when the source has ended (a one-shot at
// its end); a voice waiting for the decoder gets an empty chunk and true.
bool Fetch(Voice* v) {
  v->chunk_count = v->chunk_used = 0;
  int ch = v->channels;
  if (v->stream) {
    Sound_Stream_Ring* s = v->stream;
    int64_t r = s->read.load(std::memory_order_relaxed);
    int64_t avail = s->written.load(std::memory_order_acquire) - r;
    int k = int(std::min<int64_t>(avail, VOICE_CHUNK));
    for (int i = 0; i < k; ++i) {
      int64_t at = ((r + i) % s->frames) * ch;
      for (int c = 0; c < ch; ++c) v->chunk[i * ch + c] = s->ring[at + c];
    }
    s->read.store(r + k, std::memory_order_release);
    v->chunk_count = k;
    v->pos += k;
    return true;
  }
  Sound_Data* d = v->data;
  int64_t end = d->End();
  int64_t ready = d->ready.load(std::memory_order_acquire);
  int64_t back = v->loop_back, stop = v->loop_end;
  if (back < 0 || back >= end) back = 0;
  if (stop <= back || stop > end) stop = end;
  int filled = 0;
  while (filled < VOICE_CHUNK) {
    int64_t limit = v->looping ? stop : end;
    if (v->pos >= limit) {
      if (!v->looping || stop <= 0) {
        v->chunk_count = filled;
        return filled > 0; // the end: the next fetch gives false
      }
      v->pos = back; // the splice: the next sample is the loop-back sample
      continue;
    }
    if (v->pos >= ready) break; // the decoder has not got here yet
    int64_t run = 0;
    const int16_t* src = d->Frames(v->pos, &run);
    int k = int(std::min<int64_t>({int64_t(VOICE_CHUNK - filled), limit - v->pos, ready - v->pos, run}));
    float* dst = v->chunk + filled * ch;
    for (int i = 0; i < k * ch; ++i) dst[i] = float(src[i]) * (1.0f / 32768.0f);
    filled += k;
    v->pos += k;
  }
  v->chunk_count = filled;
  return true;
}

// Renders `n` frames of the voice into voice_out (in the voice's own
// channels). Gives false when
// the voice has finished.
bool Render_Voice(Voice* v, int n) {
  int ch = v->channels;
  float* out = mixer.voice_out;
  int produced = 0;
  bool finished = false;
  while (produced < n) {
    bool cubic = v->cubic && !v->bypass;
    bool empty = cubic ? (v->cubic_at >> 32) > uint64_t(v->chunk_count) : v->chunk_used >= v->chunk_count;
    if (empty) {
      if (v->cubic) {
        // The chunk's last frames become the history of the next one.
        std::memmove(v->frames, v->frames + v->chunk_count * ch, sizeof(float) * size_t(VOICE_HISTORY * ch));
        if (cubic) v->cubic_at -= uint64_t(v->chunk_count) << 32;
      }
      if (v->flush_resampler) {
        if (v->tail_left <= 0) {
          finished = true;
          break;
        }
        int k = std::min(v->tail_left, VOICE_CHUNK);
        std::memset(v->chunk, 0, sizeof(float) * size_t(k * ch));
        v->chunk_count = k;
        v->chunk_used = 0;
        v->tail_left -= k;
      } else {
        bool more = Fetch(v);
        if (v->chunk_count == 0) {
          if (!more) {
            if (v->bypass) {
              finished = true;
              break;
            }
            v->flush_resampler = true;
            v->tail_left = v->cubic ? CUBIC_AFTER + 1 : speex_resampler_get_input_latency(v->resampler);
            continue;
          }
          break; // waiting for the decoder or the stream: silence
        }
      }
      continue;
    }
    int avail = v->chunk_count - v->chunk_used;
    if (v->bypass) {
      int k = std::min(avail, n - produced);
      std::memcpy(out + produced * ch, v->chunk + v->chunk_used * ch, sizeof(float) * size_t(k * ch));
      v->chunk_used += k;
      produced += k;
    } else if (cubic) {
      produced += Cubic_Resample(v->frames, VOICE_HISTORY + v->chunk_count, ch, v->cubic_at, v->cubic_step,
                                 out + produced * ch, n - produced);
    } else {
      spx_uint32_t in_len = spx_uint32_t(avail), out_len = spx_uint32_t(n - produced);
      speex_resampler_process_interleaved_float(v->resampler, v->chunk + v->chunk_used * ch, &in_len,
                                                out + produced * ch, &out_len);
      v->chunk_used += int(in_len);
      produced += int(out_len);
      if (in_len == 0 && out_len == 0) break;
    }
  }
  if (produced < n) std::memset(out + produced * ch, 0, sizeof(float) * size_t((n - produced) * ch));
  int64_t unplayed = v->flush_resampler       ? 0
                     : v->cubic && !v->bypass ? v->chunk_count - Cubic_Chunk_Index(v)
                                              : v->chunk_count - v->chunk_used;
  v->position.store(std::max<int64_t>(0, v->pos - unplayed), std::memory_order_relaxed);
  return !finished;
}

void Mix_Voices(int n) {
  float* bus = mixer.bus;
  for (int i = 0; i < mixer.playing_count;) {
    Voice* v = mixer.playing[i];
    if (!v->playing) {
      mixer.playing[i] = mixer.playing[--mixer.playing_count];
      v->in_list = false;
      continue;
    }
    bool alive = Render_Voice(v, n);
    float target = v->stopping ? 0.0f : v->gain;
    float l0 = v->gain_now * v->pan_l_now, r0 = v->gain_now * v->pan_r_now;
    float l1 = target * v->pan_l, r1 = target * v->pan_r;
    const float* src = mixer.voice_out;
    bool steady = l0 == l1 && r0 == r1;
    if (steady && l1 == 0.0f && r1 == 0.0f) {
      // silent: nothing to add
    } else if (v->channels == 1 && steady) {
      for (int k = 0; k < n; ++k) {
        bus[k * 2] += src[k] * l1;
        bus[k * 2 + 1] += src[k] * r1;
      }
    } else if (steady) {
      for (int k = 0; k < n; ++k) {
        bus[k * 2] += src[k * 2] * l1;
        bus[k * 2 + 1] += src[k * 2 + 1] * r1;
      }
    } else {
      int ch = v->channels;
      float step = 1.0f / float(n);
      for (int k = 0; k < n; ++k) {
        float t = float(k + 1) * step;
        bus[k * 2] += src[k * ch] * (l0 + (l1 - l0) * t);
        bus[k * 2 + 1] += src[k * ch + ch - 1] * (r0 + (r1 - r0) * t);
      }
    }
    v->just_started = false;
    v->gain_now = target;
    v->pan_l_now = v->pan_l;
    v->pan_r_now = v->pan_r;
    if (v->stopping) {
      v->stopping = false;
      v->playing = false;
      v->gain_now = v->gain;
    }
    if (!alive || !v->playing) {
      if (!alive) v->ended.store(v->serial, std::memory_order_release);
      v->playing = false;
      v->stopping = false;
      mixer.playing[i] = mixer.playing[--mixer.playing_count];
      v->in_list = false;
      continue;
    }
    ++i;
  }
}

// Holds the bus under the ceiling: instant attack (a ramp across the block
// down to the gain the block's peak needs), exponential release, then a
// tanh knee so that what the ramp lets through bends instead of clipping.
void Limit(float* out, int n) {
  float* bus = mixer.bus;
  float peak = 0.0f;
  for (int k = 0; k < n * 2; ++k) peak = std::max(peak, std::fabs(bus[k]));
  float g0 = mixer.limit_gain;
  float need = peak > LIMIT_CEILING ? LIMIT_CEILING / peak : 1.0f;
  float g1;
  if (need < g0) {
    g1 = need;
  } else {
    float release = 1.0f - std::exp(-float(n) / (LIMIT_RELEASE_S * float(mixer.rate)));
    g1 = std::min(need, g0 + (1.0f - g0) * release);
  }
  float step = (g1 - g0) / float(n);
  for (int k = 0; k < n; ++k) {
    float g = g0 + step * float(k + 1);
    for (int c = 0; c < 2; ++c) {
      float x = bus[k * 2 + c] * g;
      float a = std::fabs(x);
      if (a > CLIP_KNEE) {
        float t = (a - CLIP_KNEE) / (1.0f - CLIP_KNEE);
        float y = std::min(CLIP_KNEE + (1.0f - CLIP_KNEE) * (t / (1.0f + t)), CLIP_CEILING);
        x = x < 0 ? -y : y;
      }
      out[k * 2 + c] = x;
    }
  }
  mixer.limit_gain = g1;
}

void Sdl_Callback(void*, Uint8* stream, int len) {
  Mixer_Render(reinterpret_cast<float*>(stream), len / int(sizeof(float) * 2));
}

// With no audio device: pull the mixer at the real rate and drop the sound.
void Pull_Loop() {
  std::vector<float> sink(size_t(mixer.device_frames) * 2);
  auto period = std::chrono::microseconds(int64_t(mixer.device_frames) * 1000000 / mixer.rate);
  auto next = std::chrono::steady_clock::now();
  while (!mixer.stop_puller.load()) {
    Mixer_Render(sink.data(), mixer.device_frames);
    next += period;
    auto now = std::chrono::steady_clock::now();
    if (next < now - period * 8) next = now; // fell far behind: do not race to catch up
    std::this_thread::sleep_until(next);
  }
}

bool Ring_Push(const Mixer_Message& m) {
  uint32_t head = mixer.ring_head.load(std::memory_order_relaxed);
  if (head - mixer.ring_tail.load(std::memory_order_acquire) >= MESSAGE_RING) return false;
  mixer.ring[head % MESSAGE_RING] = m;
  mixer.ring_head.store(head + 1, std::memory_order_release);
  return true;
}

void Flush_Overflow() {
  while (!mixer.overflow.empty() && Ring_Push(mixer.overflow.front())) mixer.overflow.pop_front();
}

// Decodes up to 4,096 frames at frame `at` of a streamed sound, within the
// block that holds it (allocated on first use) and within the capacity.
int Decode_Into_Blocks(Sound_Decoder& dec, Sound_Data& data, int64_t at) {
  int64_t block = int64_t(1) << data.block_shift, offset = at & (block - 1);
  std::vector<int16_t>& samples = data.blocks[size_t(at >> data.block_shift)];
  if (samples.empty()) samples.assign(size_t(block) * data.channels, 0);
  int n = int(std::min<int64_t>({4096, block - offset, data.capacity - at}));
  return dec.Read(samples.data() + offset * data.channels, n);
}

} // namespace

Sound_Data::~Sound_Data() {
  cancel.store(true);
  if (worker.joinable()) worker.join();
}

// Decodes a streamed sound from what is ready to its end or its capacity,
// unless it is cancelled meanwhile.
void Decode_Rest(Sound_Decoder& dec, Sound_Data& data) {
  int64_t at = data.ready.load();
  while (!data.cancel.load(std::memory_order_relaxed) && at < data.capacity) {
    int got = Decode_Into_Blocks(dec, data, at);
    if (got <= 0) break;
    at += got;
    data.ready.store(at, std::memory_order_release);
  }
  data.complete.store(true, std::memory_order_release);
}

std::shared_ptr<Sound_Data> Sound_Data_Decode(std::shared_ptr<const std::vector<uint8_t>> bytes,
                                              bool streaming) {
  int64_t image_size = bytes ? int64_t(bytes->size()) : 0;
  std::unique_ptr<Sound_Decoder> dec = Sound_Decoder_Open(std::move(bytes));
  if (!dec || dec->rate <= 0 || dec->channels < 1 || dec->channels > 2) return nullptr;
  auto data = std::make_shared<Sound_Data>();
  data->rate = dec->rate;
  data->channels = dec->channels;
  data->streamed = streaming;
  int ch = dec->channels;
  constexpr int step = 4096;
  // What one image may decode to: MAX_FRAMES_PER_BYTE frames for each of its
  // bytes (compressed silence reaches a few hundred), and MAX_SOUND_FRAMES in
  // all. A header claiming more is damaged; the samples beyond are dropped.
  int64_t bound = std::min<int64_t>(MAX_SOUND_FRAMES, image_size * MAX_FRAMES_PER_BYTE);
  bool known = dec->total_frames > 0;
  int64_t length = known ? std::min(dec->total_frames, bound) : bound;
  if (!known || !streaming) {
    std::vector<int16_t> all;
    if (known) all.reserve(size_t(length) * ch);
    std::vector<int16_t> buf(size_t(step) * ch);
    while (int64_t(all.size()) / ch < bound) {
      int got = dec->Read(buf.data(), int(std::min<int64_t>(step, bound - int64_t(all.size()) / ch)));
      if (got <= 0) break;
      all.insert(all.end(), buf.begin(), buf.begin() + got * ch);
    }
    if (all.empty()) return nullptr;
    data->capacity = data->declared = int64_t(all.size()) / ch;
    data->blocks.push_back(std::move(all));
    data->ready.store(data->capacity);
    data->complete.store(true);
    return data;
  }
  // Music grows block by block to what the decoder gives, within the bound:
  // a header can understate the length, and End() follows the decoder.
  data->declared = length;
  data->capacity = bound;
  data->block_shift = STREAM_BLOCK_SHIFT;
  data->blocks.resize(size_t((bound + (int64_t(1) << STREAM_BLOCK_SHIFT) - 1) >> STREAM_BLOCK_SHIFT));
  // The first half second now, so that the sound can start at once.
  int64_t first = std::min<int64_t>(data->declared, dec->rate / 2);
  int64_t done = 0;
  bool ended = false;
  while (done < first) {
    int got = Decode_Into_Blocks(*dec, *data, done);
    if (got <= 0) {
      ended = true;
      break;
    }
    done += got;
  }
  if (done == 0) return nullptr;
  data->ready.store(done, std::memory_order_release);
  if (ended || done >= data->capacity) {
    data->complete.store(true, std::memory_order_release);
    return data;
  }
  // The rest on a thread of its own, which then owns the decoder; without
  // one, here.
  Sound_Data* raw = data.get();
  Sound_Decoder* decoder = dec.get();
  if (Start_Thread(data->worker, [raw, decoder] {
        const std::unique_ptr<Sound_Decoder> owned(decoder);
        Decode_Rest(*owned, *raw);
      })) {
    (void)dec.release();
    return data;
  }
  Decode_Rest(*dec, *data);
  return data;
}

Voice::~Voice() {
  if (resampler) speex_resampler_destroy(resampler);
}

namespace {
// A voice resampled by speexdsp at `quality`, or (quality < 0) by our own
// cubic interpolation.
Voice* New_Voice(int channels, int source_rate, int mixer_rate, int quality) {
  auto* v = new Voice;
  v->channels = channels;
  v->source_rate = source_rate;
  v->rate_hz = source_rate;
  v->chunk = v->frames + VOICE_HISTORY * channels;
  if (quality < 0) {
    v->cubic = true;
    v->cubic_at = uint64_t(VOICE_HISTORY) << 32;
    v->cubic_step = Cubic_Step(source_rate, mixer_rate);
    v->bypass = source_rate == mixer_rate;
    return v;
  }
  int err = 0;
  // Warm the resampler at its fastest ratio so that later rate changes in
  // the callback never need to grow its filter memory.
  v->resampler =
      speex_resampler_init(spx_uint32_t(channels), spx_uint32_t(mixer_rate * MAX_SOURCE_RATE_FACTOR - 7),
                           spx_uint32_t(mixer_rate), quality, &err);
  if (v->resampler) {
    speex_resampler_set_rate(v->resampler, spx_uint32_t(std::max(source_rate, 1)), spx_uint32_t(mixer_rate));
    speex_resampler_skip_zeros(v->resampler);
  }
  v->bypass = source_rate == mixer_rate || !v->resampler;
  return v;
}
} // namespace

Voice* Voice_Create(std::shared_ptr<Sound_Data> data, int mixer_rate) {
  Voice* v = New_Voice(data->channels, data->rate, mixer_rate, data->streamed ? MUSIC_QUALITY : -1);
  v->data = data.get();
  v->data_ref = std::move(data);
  return v;
}

Voice* Voice_Create_Stream(std::unique_ptr<Sound_Stream_Ring> stream, int rate, int mixer_rate) {
  Voice* v = New_Voice(stream->channels, rate, mixer_rate, MUSIC_QUALITY);
  v->stream = stream.get();
  v->stream_ref = std::move(stream);
  return v;
}

int Mixer_Max_Rate_Factor() { return MAX_SOURCE_RATE_FACTOR; }

void Mixer_Render(float* out, int frames) {
  while (frames > 0) {
    int n = std::min(frames, mixer.block);
    Take_Messages();
    std::memset(mixer.bus, 0, sizeof(float) * size_t(n * 2));
    Mix_Voices(n);
    if (mixer.source) mixer.source(mixer.source_user, mixer.bus, n);
    Limit(out, n);
    out += n * 2;
    frames -= n;
  }
}

bool Mixer_Start(int rate, int device_frames, bool offline) {
  if (mixer.running) return true;
  if (mixer.no_puller && !offline) return false;
  mixer.rate = rate > 0 ? rate : 44100;
  mixer.device_frames = std::clamp(device_frames, 64, MIXER_MAX_BLOCK);
  mixer.block = mixer.device_frames;
  mixer.on_device = false;
  mixer.offline = offline;
  mixer.limit_gain = 1.0f;
  mixer.playing_count = 0;
  mixer.source = nullptr;
  mixer.running = true;
  if (offline) return true;
  Silence_Alsa(true);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    mixer.sdl_audio = true;
    SDL_AudioSpec want{}, have{};
    want.freq = mixer.rate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = Uint16(mixer.device_frames);
    want.callback = Sdl_Callback;
    // The device's own rate and buffer, so that SDL converts nothing and the
    // latency is what the device really has; SDL converts the format and
    // the channels, and a rate outside what the mixer is made for.
    mixer.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                       SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (mixer.device != 0 && (have.freq < MIN_DEVICE_RATE || have.freq > MAX_DEVICE_RATE)) {
      SDL_CloseAudioDevice(mixer.device);
      mixer.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    }
    if (mixer.device != 0) {
      mixer.rate = have.freq;
      mixer.device_frames = std::max<int>(have.samples, 1);
      mixer.block = std::clamp(mixer.device_frames, 1, MIXER_MAX_BLOCK);
      mixer.on_device = true;
      SDL_PauseAudioDevice(mixer.device, 0);
      Silence_Alsa(false);
      return true;
    }
  }
  mixer.stop_puller.store(false);
  if (Start_Thread(mixer.puller, Pull_Loop)) return true;
  // Nothing would take the sound: none is played in this run.
  Mixer_Stop();
  mixer.no_puller = true;
  std::fputs("No thread could be made for the sound: the game plays without sound.\n", stderr);
  return false;
}

void Mixer_Stop() {
  if (!mixer.running) return;
  if (mixer.device) {
    SDL_CloseAudioDevice(mixer.device);
    mixer.device = 0;
  }
  if (mixer.puller.joinable()) {
    mixer.stop_puller.store(true);
    mixer.puller.join();
  }
  if (mixer.sdl_audio) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    mixer.sdl_audio = false;
  }
  // Nothing runs the callback now: take what is left here.
  Flush_Overflow();
  while (!mixer.overflow.empty() || mixer.ring_head.load() != mixer.ring_tail.load()) {
    Take_Messages();
    Flush_Overflow();
  }
  for (int i = 0; i < mixer.playing_count; ++i) mixer.playing[i]->in_list = false;
  mixer.playing_count = 0;
  mixer.source = nullptr;
  mixer.running = false;
}

bool Mixer_Running() { return mixer.running; }
bool Mixer_Offline() { return mixer.running && mixer.offline; }
int Mixer_Rate() { return mixer.running ? mixer.rate : 0; }

Mixer_Output Mixer_Get_Output() {
  Mixer_Output o;
  if (!mixer.running) return o;
  o.running = true;
  o.on_device = mixer.on_device;
  o.offline = mixer.offline;
  o.rate = mixer.rate;
  o.device_frames = mixer.device_frames;
  o.block_frames = mixer.block;
  return o;
}

void Mixer_Post(const Mixer_Message& m) {
  if (!mixer.running) {
    if (m.op == Mixer_Op::Remove) delete m.voice;
    return;
  }
  Flush_Overflow();
  if (!mixer.overflow.empty() || !Ring_Push(m)) mixer.overflow.push_back(m);
}

void Mixer_Collect() {
  uint32_t tail = mixer.grave_tail.load(std::memory_order_relaxed);
  uint32_t head = mixer.grave_head.load(std::memory_order_acquire);
  while (tail != head) {
    delete mixer.grave[tail % GRAVE_RING];
    ++tail;
  }
  mixer.grave_tail.store(tail, std::memory_order_release);
  if (!mixer.overflow.empty()) Flush_Overflow();
}

void Mixer_Sync() {
  if (!mixer.running) return;
  if (mixer.offline) {
    Flush_Overflow();
    while (!mixer.overflow.empty() || mixer.ring_head.load() != mixer.ring_tail.load()) {
      Take_Messages();
      Flush_Overflow();
    }
    return;
  }
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (std::chrono::steady_clock::now() < give_up) {
    Flush_Overflow();
    if (mixer.overflow.empty() && mixer.ring_head.load() == mixer.ring_tail.load(std::memory_order_acquire))
      return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void Mixer_Set_Source(Mixer_Source_Fn fn, void* user) {
  Mixer_Message m;
  m.op = Mixer_Op::Source;
  m.fn = fn;
  m.p = user;
  Mixer_Post(m);
  Mixer_Sync();
}
