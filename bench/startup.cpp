// Start-up of a 50-map game (the demo game's maps and databases, built by
// the fixture writers) in-process to its first game frame, on the virtual
// clock so that the loading screen's pauses cost nothing: what is measured
// is the player's own work, in wall time. With a soundfont (Game.dat binds
// the MIDI player) and without. "first_frame_ms" is the time to the first
// game frame; "soundfont_ready_ms" the time from the start until the
// soundfont, loading behind, is ready; both the median of the runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "data/database_files.h"
#include "data/game_settings.h"
#include "driver/game_main.h"
#include "driver/main_scene.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/midi.h"
#include "platform/process.h"
#include "platform/window.h"
#include "driver/frame_meter.h"
#include "shell/globals.h"
#include "support/data_file_writer.h"
#include "support/database_writer.h"
#include "support/demo_game.h"
#include "support/map_writer.h"

namespace {

constexpr int MAPS = 50;

struct Ended {
  int code;
};

using Clock = std::chrono::steady_clock;
Clock::time_point started, first_frame, soundfont_ready;
bool saw_first_frame = false, midi_wanted = false;
int frames = 0;

bool Make_Game(const std::string& folder, bool midi) {
  if (!Make_Demo_Game(folder)) return false;
  Game_Dat_Fixture game = Default_Game_Dat();
  game.bytes[Byte_Use_Midi] = midi ? 1 : 0;
  if (!Write_Fixture_File(folder + "Data/BasicData/Game.dat", Game_Dat_Bytes(game))) return false;
  // The system database's type 0 lists the maps.
  Database system = Demo_Database(Db_Kind_System);
  Db_Data_Row row = system.types[0].rows[0];
  system.types[0].rows.clear();
  system.definitions[0].data_names.clear();
  for (int i = 0; i < MAPS; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Map%03d", i);
    std::string file = std::string("MapData/") + name + ".mps";
    if (!Write_Map_File(folder + "Data/" + file, Demo_Map(i % 2))) return false;
    row.strings[0] = file;
    system.types[0].rows.push_back(row);
    system.definitions[0].data_names.push_back(name);
  }
  return Write_Database_Pair(folder, System_Database_Name, system);
}

// The median run: the machine's other work shows as outliers.
double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double Ms(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

void Start_To_First_Frame(benchmark::State& state) {
  bool midi = state.range(0) != 0;
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  std::string folder = (std::filesystem::temp_directory_path() /
                        ("bench_startup_" + std::to_string(getpid()) + (midi ? "_midi" : "")))
                           .string() +
                       "/";
  std::filesystem::remove_all(folder);
  if (!Make_Game(folder, midi)) {
    state.SkipWithError("cannot write the game");
    return;
  }
  if (midi && !std::filesystem::exists("/usr/share/sounds/sf2/default-GM.sf2") &&
      !std::filesystem::exists("/usr/share/sounds/sf2/TimGM6mb.sf2")) {
    state.SkipWithError("no Debian soundfont installed");
    return;
  }
  char buffer[4096];
  std::string old_folder = getcwd(buffer, sizeof buffer) ? buffer : "/tmp";
  std::vector<double> first_ms, ready_ms;
  for (auto _ : state) {
    if (chdir(folder.c_str()) != 0) break;
    Reset_World();
    Reset_Frame_Meter();
    The_Game_Settings = Game_Settings();
    Virtual_Clock_Enable(true, 1000000);
    Message_Box_Record(true);
    Process_Set_Exit_Hook([](int code) { throw Ended{code}; });
    saw_first_frame = false;
    midi_wanted = midi;
    frames = 0;
    soundfont_ready = {};
    // After the first game frame, frames run on (free on the virtual clock)
    // until the soundfont is there, so that its load time is seen too.
    Frame_Loop_Test_Hook = [] {
      if (!saw_first_frame) {
        first_frame = Clock::now();
        saw_first_frame = true;
      }
      bool ready = !midi_wanted || Midi_Ready() || !Midi_Library_Loaded();
      if (ready && soundfont_ready == Clock::time_point{}) soundfont_ready = Clock::now();
      if (ready || ++frames > 100000) Window_Test_Request_Close();
    };
    std::string arg0 = "Game";
    char* argv[] = {arg0.data(), nullptr};
    started = Clock::now();
    try {
      Game_Main(1, argv);
      Game_Exit();
    } catch (const Ended&) {
    }
    Frame_Loop_Test_Hook = nullptr;
    Process_Set_Exit_Hook(nullptr);
    Message_Box_Record(false);
    Virtual_Clock_Enable(false);
    if (!saw_first_frame) {
      state.SkipWithError("the game never reached its first frame");
      break;
    }
    first_ms.push_back(Ms(started, first_frame));
    if (midi && soundfont_ready != Clock::time_point{}) ready_ms.push_back(Ms(started, soundfont_ready));
  }
  if (chdir(old_folder.c_str()) != 0) return;
  std::filesystem::remove_all(folder);
  state.counters["first_frame_ms"] = Median(first_ms);
  if (midi) state.counters["soundfont_ready_ms"] = Median(ready_ms);
}

} // namespace

BENCHMARK(Start_To_First_Frame)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("soundfont")
    ->Iterations(21)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
