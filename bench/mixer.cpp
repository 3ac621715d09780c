// The mixer's cost: 2 music streams and 32 sound effects, most of them
// resampled with their pitch moving, rendered offline in device-sized
// blocks. "core_percent" is the CPU time of one second of audio as a share
// of one core; the goal is under 2. "latency_ms" is the output latency
// (device buffer plus mixer block) of the audio device this machine opens
// (SDL's driver from the environment), with its rate and buffer; without a
// device, that of the offline mixer benchmarked.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <ctime>
#include <vector>

#include "platform/sound.h"
#include "platform/sound_fixtures.h"

namespace {

double Process_Cpu_Seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

constexpr int RATE = 44100; // the mixer's own rate
constexpr int BLOCK = 512;

// A sine at a quarter of full scale as a WAV file image.
std::vector<uint8_t> Wav_Sine(int frames, int rate, int channels, double hz) {
  return sound_fixture::Wav(sound_fixture::Sine(frames, rate, hz, 0.25, channels), rate, channels);
}

// Opens the audio device as the player does and reads back what it granted.
Sound_Output_Info Device_Output() {
  Sound_Shutdown();
  Sound_Init();
  Sound_Output_Info o = Sound_Get_Output_Info();
  Sound_Shutdown();
  return o;
}

void Mix_Music_And_Effects(benchmark::State& state) {
  Sound_Output_Info device = Device_Output();
  Sound_Shutdown();
  Sound_Config config;
  config.offline = true;
  config.rate = RATE;
  config.device_frames = BLOCK;
  Sound_Init(config);
  Sound_Output_Info shown = device.on_device ? device : Sound_Get_Output_Info();
  std::vector<int> effects;
  // Music: two 44.1 kHz stereo songs, looping, one of them at speed 105 %.
  Sound_Set_Load_Type(SOUND_LOAD_STREAM);
  auto song_a = Wav_Sine(RATE * 10, RATE, 2, 220);
  auto song_b = Wav_Sine(RATE * 10, RATE, 2, 330);
  int music_a = Sound_Load_From_Memory(song_a.data(), song_a.size());
  int music_b = Sound_Load_From_Memory(song_b.data(), song_b.size());
  Sound_Wait_Decoded(music_a, 10000);
  Sound_Wait_Decoded(music_b, 10000);
  Sound_Set_Loop_Point_Samples(RATE, music_a);
  Sound_Set_Frequency(RATE * 105 / 100, music_a); // speed 105 %
  Sound_Play(music_a, SOUND_PLAY_LOOP, 1);
  Sound_Play(music_b, SOUND_PLAY_LOOP, 1);
  // Effects: 22.05 kHz mono, duplicated, each at its own pitch.
  Sound_Set_Load_Type(SOUND_LOAD_DECODE_ALL);
  auto effect = Wav_Sine(22050, 22050, 1, 880);
  int first = Sound_Load_From_Memory(effect.data(), effect.size());
  effects.push_back(first);
  for (int i = 1; i < 32; ++i) effects.push_back(Sound_Duplicate(first, 1));
  for (size_t i = 0; i < effects.size(); ++i) {
    Sound_Set_Volume(120, effects[i]);
    Sound_Set_Pan(int(i * 16) - 255, effects[i]);
    Sound_Set_Frequency(22050 * (50 + int(i) * 5) / 100, effects[i]);
    Sound_Play(effects[i], SOUND_PLAY_LOOP, 1);
  }
  std::vector<float> out(BLOCK * 2);
  int64_t step = 0;
  double cpu_s = 0;
  for (auto _ : state) {
    double t0 = Process_Cpu_Seconds();
    for (int done = 0; done < RATE; done += BLOCK) {
      // Pitch slides on a quarter of the effects every block.
      for (size_t i = step % 4; i < effects.size(); i += 4)
        Sound_Set_Frequency(22050 * (60 + int((step + int64_t(i)) % 90)) / 100, effects[i]);
      ++step;
      Sound_Render_Offline(out.data(), BLOCK);
      benchmark::DoNotOptimize(out.data());
    }
    cpu_s += Process_Cpu_Seconds() - t0;
  }
  // One iteration is one second of audio.
  state.counters["core_percent"] = 100.0 * cpu_s / double(state.iterations());
  state.counters["latency_ms"] = shown.latency_ms;
  state.counters["device_rate"] = shown.rate;
  state.counters["device_frames"] = shown.device_frames;
  state.counters["block_frames"] = shown.block_frames;
  state.counters["on_device"] = shown.on_device ? 1 : 0;
  Sound_Shutdown();
}

} // namespace

BENCHMARK(Mix_Music_And_Effects)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
