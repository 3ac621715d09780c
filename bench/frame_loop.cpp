// The frame loop's own cost: an empty game step paced at 60 frames per
// second for 600 frames on the real clock. Reports the CPU time per frame and
// the share of one core (the target is under 2 % at 60 fps).
#include <benchmark/benchmark.h>

#include <ctime>

#include "driver/frame_meter.h"
#include "driver/main_scene.h"
#include "map/current_map.h"
#include "map/map_screen.h"
#include "pictures/screen_state.h"
#include "shell/globals.h"
#include "shell/runtime_state.h"

namespace {

int frames_left = 0;

double Cpu_Seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double Wall_Seconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void Frame_Loop_600_Frames(benchmark::State& state) {
  for (auto _ : state) {
    Reset_World();
    Reset_Frame_Meter();
    Map_Screen screen;
    The_Runtime_State.scene_index = 1;
    The_Current_Map.map_id = The_Runtime_State.target_map = 1;
    frames_left = 600;
    Frame_Loop_Test_Hook = [] {
      if (--frames_left <= 0) The_Runtime_State.scene_index = 0;
    };
    double cpu = Cpu_Seconds(), wall = Wall_Seconds();
    screen.Run_Frame_Loop();
    cpu = Cpu_Seconds() - cpu;
    wall = Wall_Seconds() - wall;
    state.counters["cpu_us_per_frame"] = cpu * 1e6 / 600;
    state.counters["core_percent"] = 100.0 * cpu / wall;
    state.counters["wall_ms_per_frame"] = wall * 1e3 / 600;
    state.counters["measured_fps"] = The_Screen_State.measured_fps;
    Frame_Loop_Test_Hook = nullptr;
  }
}

} // namespace

BENCHMARK(Frame_Loop_600_Frames)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
