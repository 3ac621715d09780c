// The real game step on a small empty map, headless: the demo game with its
// start map replaced by 20 x 15 tiles of opaque grass (the whole 640 x 480
// screen), no panorama behind it and no events or common events to run,
// played in-process by the player's own Game_Main on the dummy video and
// audio drivers.
//
// Empty_Map_Paced runs the frame loop on the real clock for 300 frames after
// 60 warm-up frames: "main_us_per_frame" is the main thread's CPU time per
// frame (pacing waits included, so a spin shows), "wall_ms_per_frame" the
// frame length. Empty_Map_Unpaced runs the same frames on the virtual clock,
// so no wait costs anything: the step, the drawing and the flip alone.
//
// The anchor, Anchor_Blit_And_Copy, does the frame's least work directly:
// one opaque 640 x 480 image copied onto the back buffer, then the back
// buffer copied once, as a window upload does.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "data/common_event.h"
#include "data/database.h"
#include "data/database_files.h"
#include "data/event_command.h"
#include "data/map_data.h"
#include "driver/frame_meter.h"
#include "driver/game_main.h"
#include "driver/main_scene.h"
#include "platform/back_buffer.h"
#include "platform/clock.h"
#include "platform/graph.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/window.h"
#include "shell/globals.h"
#include "support/common_event_writer.h"
#include "support/database_writer.h"
#include "support/demo_game.h"
#include "support/map_writer.h"

namespace {

constexpr int Warm_Up_Frames = 60, Measured_Frames = 300;

struct Ended {
  int code;
};

double Thread_Cpu_Seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double Wall_Seconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The demo game with an empty start map: grass everywhere, nothing to run.
bool Make_Empty_Map_Game(const std::string& folder) {
  if (!Make_Demo_Game(folder)) return false;
  Map_Data map;
  map.info.name = "Field";
  map.info.width = 20, map.info.height = 15;
  map.Init_Layers(); // every cell empty
  for (auto& column : map.layers[0])
    for (int32_t& cell : column) cell = 0; // the demo's first base tile: opaque grass
  if (!Write_Map_File(folder + "Data/" + Demo_Map_Files()[0], map)) return false;
  Database system = Demo_Database(Db_Kind_System);
  system.types[0].rows[0].numbers[3] = -1; // no panorama
  if (!Write_Database_Pair(folder, System_Database_Name, system)) return false;
  Common_Event_List events;
  events.Resize(1);
  Event_Command end;
  end.args = {Event_Command_End_Code};
  events[0].commands = {end};
  return Write_Common_Event_Dat(folder + "Data/BasicData/CommonEvent.dat", events);
}

int frames = 0;
double cpu_start = 0, wall_start = 0, cpu_used = 0, wall_used = 0;

void Count_Frame() {
  ++frames;
  if (frames == Warm_Up_Frames) {
    cpu_start = Thread_Cpu_Seconds();
    wall_start = Wall_Seconds();
  } else if (frames == Warm_Up_Frames + Measured_Frames) {
    cpu_used = Thread_Cpu_Seconds() - cpu_start;
    wall_used = Wall_Seconds() - wall_start;
    Window_Test_Request_Close();
  }
}

void Run_Empty_Map(benchmark::State& state, bool paced) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  const std::string folder =
      (std::filesystem::temp_directory_path() / ("bench_game_step_" + std::to_string(getpid()))).string() +
      "/";
  std::filesystem::remove_all(folder);
  if (!Make_Empty_Map_Game(folder)) {
    state.SkipWithError("cannot write the game");
    return;
  }
  char buffer[4096];
  const std::string old_folder = getcwd(buffer, sizeof buffer) ? buffer : "/tmp";
  for (auto _ : state) {
    if (chdir(folder.c_str()) != 0) break;
    Reset_World();
    Reset_Frame_Meter();
    if (!paced) Virtual_Clock_Enable(true, 1000000);
    Message_Box_Record(true);
    Process_Set_Exit_Hook([](int code) { throw Ended{code}; });
    frames = 0;
    cpu_used = wall_used = 0;
    Frame_Loop_Test_Hook = Count_Frame;
    std::string arg0 = "Game";
    char* argv[] = {arg0.data(), nullptr};
    try {
      Game_Main(1, argv);
      Game_Exit();
    } catch (const Ended&) {
    }
    Frame_Loop_Test_Hook = nullptr;
    if (Library_Is_Initialised()) Library_End();
    Process_Set_Exit_Hook(nullptr);
    Message_Box_Record(false);
    if (!paced) Virtual_Clock_Enable(false);
    Reset_World();
    if (frames < Warm_Up_Frames + Measured_Frames) {
      state.SkipWithError("the game ended before its frames were counted");
      break;
    }
    state.counters["main_us_per_frame"] = cpu_used * 1e6 / Measured_Frames;
    state.counters["wall_ms_per_frame"] = wall_used * 1e3 / Measured_Frames;
  }
  if (chdir(old_folder.c_str()) != 0) return;
  std::filesystem::remove_all(folder);
}

void Empty_Map_Paced(benchmark::State& state) { Run_Empty_Map(state, true); }
void Empty_Map_Unpaced(benchmark::State& state) { Run_Empty_Map(state, false); }

void Anchor_Blit_And_Copy(benchmark::State& state) {
  Back_Buffer_Resize(640, 480);
  int image = Graph_Make_Drawable(640, 480, 0);
  Draw_Set_Screen(image);
  Draw_Box(0, 0, 640, 480, Color_From_Rgb(60, 160, 70), 1);
  Draw_Set_Screen(Back_Buffer_Screen);
  std::vector<uint32_t> upload(size_t(640) * 480);
  for (auto _ : state) {
    Draw_Graph(0, 0, image, 0);
    Pixel_View view = Back_Buffer_View();
    for (int y = 0; y < view.height; ++y)
      std::memcpy(&upload[size_t(y) * view.width], view.pixels + size_t(y) * view.pitch,
                  size_t(view.width) * 4);
    benchmark::ClobberMemory();
  }
  Graph_Delete(image);
}

} // namespace

BENCHMARK(Empty_Map_Paced)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Empty_Map_Unpaced)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Anchor_Blit_And_Copy)->Unit(benchmark::kMicrosecond);
