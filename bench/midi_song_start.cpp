// What starting a song costs the audio callback: the synth is reset and the
// last song's reverb and chorus tails are run out before the first block of
// the new song. Measured as the time of the first 1,024-frame block after
// Midi_Play, following a loud chord with full reverb and chorus sends that
// was stopped while sounding.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/midi.h"
#include "platform/sound.h"

namespace {

std::vector<uint8_t> Smf(std::vector<uint8_t> track) {
  std::vector<uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
  track.insert(track.end(), {0, 0xFF, 0x2F, 0});
  uint32_t n = uint32_t(track.size());
  out.insert(out.end(), {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
  out.insert(out.end(), track.begin(), track.end());
  return out;
}

void Start_A_Song_After_A_Loud_One(benchmark::State& state) {
  Sound_Shutdown();
  Sound_Config config;
  config.offline = true;
  config.rate = 48000;
  Sound_Init(config);
  Midi_Set_Default_Soundfont_Paths(
      {"/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/FluidR3_GS.sf2"});
  if (Midi_Load_Library() != 0 || !Midi_Wait_Ready(20000) || Midi_Open_Device(-1100) != 0) {
    state.SkipWithError("no soundfont");
    return;
  }
  // A held chord with full reverb and chorus, and a song silent for its first beat.
  auto loud = Smf({0,   0xC0, 48,   0,  0xB0, 91, 127,  0,  0xB0, 93,   127,  0,    0x90, 48,
                   127, 0,    0x90, 55, 127,  0,  0x90, 60, 127,  0x8F, 0x00, 0x80, 60,   0});
  auto quiet = Smf({0x83, 0x60, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0});
  Midi_Add_List_From_Memory(loud.data(), loud.size(), 1);
  Midi_Add_List_From_Memory(quiet.data(), quiet.size(), 2);
  std::vector<float> out(1024 * 2);
  for (auto _ : state) {
    state.PauseTiming();
    Midi_Play(1, 0, 0);
    for (int i = 0; i < 24; ++i) Sound_Render_Offline(out.data(), 1024); // half a second of the chord
    Midi_Stop();
    Sound_Render_Offline(out.data(), 1024);
    Midi_Play(2, 0, 0);
    state.ResumeTiming();
    Sound_Render_Offline(out.data(), 1024);
  }
  Midi_Unload_Library();
  Sound_Shutdown();
}
BENCHMARK(Start_A_Song_After_A_Loud_One)->Unit(benchmark::kMillisecond);

} // namespace
