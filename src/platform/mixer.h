// The mixer behind the sound handles (sound.h): decoded sample buffers,
// voices, the message queue from the game thread and the audio callback.
// Only sound*.cpp and midi*.cpp include this.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "platform/decoder.h"
#include "platform/resampler.h"

struct SpeexResamplerState_;

// Decoded samples of one loaded sound, shared by its duplicates. Samples up
// to `ready` never change again; the callback reads only those.
struct Sound_Data {
  int rate = 0;
  int channels = 0;
  bool streamed = false; // loaded as music (load type 2)
  int64_t capacity = 0;  // frames the blocks may hold
  int64_t declared = 0;  // the length the file's header gives
  // The samples, interleaved, in blocks of 2^block_shift frames: one block
  // for a sound decoded at load; for music, blocks added as the decoder
  // goes, in a list sized once for `capacity`, so that no block moves while
  // the callback reads the ones before.
  int block_shift = 62;
  std::vector<std::vector<int16_t>> blocks;
  std::atomic<int64_t> ready{0};     // frames decoded
  std::atomic<bool> complete{false}; // the decoder has finished
  std::atomic<bool> cancel{false};
  std::thread worker;

  // Frames of the whole sound as far as known now: the header's length until
  // the decoder has finished, then what it decoded.
  int64_t End() const {
    return complete.load(std::memory_order_acquire) ? ready.load() : std::max(declared, ready.load());
  }
  // The samples of frame `at`, and in `run` the frames that follow it in
  // the same block (itself included).
  const int16_t* Frames(int64_t at, int64_t* run) const {
    int64_t block = int64_t(1) << block_shift, offset = at & (block - 1);
    *run = block - offset;
    return blocks[size_t(at >> block_shift)].data() + offset * channels;
  }
  ~Sound_Data();
};

// Decodes the image: all of it now, or (streaming) the first half second now
// and the rest on a worker, as far as the decoder goes (a header's length is
// only a first guess), within what the image's size can justify. Null when
// the image is no sound we read.
std::shared_ptr<Sound_Data> Sound_Data_Decode(std::shared_ptr<const std::vector<uint8_t>> bytes,
                                              bool streaming);

// Samples pushed by the game thread: a single-producer ring of floats.
struct Sound_Stream_Ring {
  std::vector<float> ring; // frames × channels
  int channels = 0;
  int64_t frames = 0;
  std::atomic<int64_t> written{0}; // frames pushed
  std::atomic<int64_t> read{0};    // frames played
};

constexpr int MIXER_MAX_BLOCK = 1024; // frames mixed in one step
constexpr int VOICE_CHUNK = 256;      // source frames fetched at a time
// Source frames kept before a chunk for the cubic resampler: the frame
// before the last position and the two after it.
constexpr int VOICE_HISTORY = CUBIC_BEFORE + CUBIC_AFTER;

// One playing state over a sound. Fields below "callback side" are touched
// only by the callback once the voice was sent; the atomics are read by the
// game thread.
struct Voice {
  // Game side: the references that keep the samples alive.
  std::shared_ptr<Sound_Data> data_ref;
  std::unique_ptr<Sound_Stream_Ring> stream_ref;
  std::atomic<int64_t> position{0}; // next source frame
  std::atomic<uint32_t> ended{0};   // serial of the last play that ended

  // Callback side.
  Sound_Data* data = nullptr;
  Sound_Stream_Ring* stream = nullptr;
  int channels = 1;
  int source_rate = 0;
  SpeexResamplerState_* resampler = nullptr; // music and pushed streams
  bool cubic = false;                        // sound effects: our own resampler
  uint64_t cubic_at = 0;                     // 32.32 position in `frames` (cubic)
  uint64_t cubic_step = CUBIC_ONE;
  bool in_list = false, playing = false, looping = false, stopping = false;
  bool just_started = false; // started in the block about to be mixed
  uint32_t serial = 0;
  int64_t pos = 0;
  int64_t loop_back = 0, loop_end = 0;
  int rate_hz = 0;    // frames a second the source is played at
  bool bypass = true; // rate_hz equals the mixer rate: no resampling
  bool flush_resampler = false;
  int tail_left = 0; // zero frames still to push through the resampler at the end
  float gain = 1.0f, gain_now = 1.0f;
  float pan_l = 1.0f, pan_r = 1.0f, pan_l_now = 1.0f, pan_r_now = 1.0f;
  // Source frames as floats: VOICE_HISTORY frames already passed, then the
  // chunk fetched (`chunk` points past the history).
  float frames[(VOICE_HISTORY + VOICE_CHUNK) * 2] = {};
  float* chunk = frames;
  int chunk_count = 0, chunk_used = 0;

  ~Voice();
};

// Creates a voice over samples or a stream (game thread).
Voice* Voice_Create(std::shared_ptr<Sound_Data> data, int mixer_rate);
Voice* Voice_Create_Stream(std::unique_ptr<Sound_Stream_Ring> stream, int rate, int mixer_rate);

// A second sound source summed into the bus (the MIDI synthesiser): adds
// `frames` stereo frames to `bus`.
using Mixer_Source_Fn = void (*)(void* user, float* bus, int frames);

enum class Mixer_Op : uint8_t { Play, Stop, Volume, Pan, Rate, Position, Loop, Remove, Source, Nothing };

struct Mixer_Message {
  Mixer_Op op = Mixer_Op::Nothing;
  Voice* voice = nullptr;
  int64_t a = 0, b = 0;
  float f = 0, g = 0;
  uint32_t serial = 0;
  void* p = nullptr;
  Mixer_Source_Fn fn = nullptr;
};

bool Mixer_Start(int rate, int device_frames, bool offline);
void Mixer_Stop();
bool Mixer_Running();
// The output as opened: rate, device buffer and mixer block.
struct Mixer_Output {
  bool running = false, on_device = false, offline = false;
  int rate = 0, device_frames = 0, block_frames = 0;
};
Mixer_Output Mixer_Get_Output();
bool Mixer_Offline();
int Mixer_Rate();
// Game thread: queue a message (never blocks; kept in order).
void Mixer_Post(const Mixer_Message& m);
// Game thread: delete voices the callback has let go of.
void Mixer_Collect();
// Game thread: returns once the callback has taken every message posted so
// far (at once in offline mode, where this thread processes them).
void Mixer_Sync();
// Runs the mixer (callback side): `frames` stereo frames into `out`.
void Mixer_Render(float* out, int frames);
// Game thread: attaches (or with null detaches) the second source; returns
// once the callback uses the new one.
void Mixer_Set_Source(Mixer_Source_Fn fn, void* user);
// The fastest playback rate a voice takes, as a multiple of the mixer rate.
int Mixer_Max_Rate_Factor();
