// The cost of a movie picture: ten seconds of a 640 x 480 movie at 30 frames
// a second played into its graph (each frame decoded and converted to the
// graph's pixels), without sound and with its sound track. "core_percent"
// is the CPU time of one second of movie as a share of one core, the figure
// for a movie playing at 30 frames a second; "worst_ms" the longest single
// advance of the movie (one game frame's decoding, in the thread's CPU time).
// Anchors from the same run: the same scene as Theora in Ogg (at the writer's
// fine quality, so a larger file), and a plain copy of every frame's pixels
// into a graph (the floor under any decoder).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/graph.h"
#include "platform/graph_internal.h"
#include "platform/movie.h"
#include "platform/sound.h"
#include "support/movie_writer.h"

namespace {

constexpr int W = 640, H = 480, Fps = 30, Seconds = 10;
constexpr int64_t Frame_Us = 33333;

double Process_Cpu_Seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The calling thread's CPU time: the longest advance is measured by it, so
// that other programs on the machine do not lengthen it.
double Thread_Cpu_Seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// A scene with texture and motion everywhere: a drifting sky gradient, a
// field of ripples that moves across it and a bright disc that circles.
uint32_t Scene_Pixel(int frame, int x, int y) {
  const double t = frame / double(Fps);
  const double ripple = std::sin(x * 0.07 + t * 3.1) * std::cos(y * 0.05 - t * 2.3);
  const double cx = W / 2 + 180 * std::cos(t), cy = H / 2 + 120 * std::sin(t * 1.3);
  const double d = std::hypot(x - cx, y - cy);
  int r = int(40 + 60 * ripple + y / 6), g = int(60 + 40 * ripple + x / 8), b = int(120 + 50 * ripple);
  if (d < 60) r = g = b = int(255 - d);
  // A fine grain, as film and scaled footage have.
  const int grain =
      int((uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(frame) * 83492791u) >> 27) - 16;
  auto clamp = [&](int v) { return uint32_t(std::clamp(v + grain / 2, 0, 255)); };
  return clamp(r) << 16 | clamp(g) << 8 | clamp(b);
}

const std::vector<uint8_t>& Movie_Bytes(Movie_Format format, bool sound) {
  static std::vector<uint8_t> made[2][2];
  std::vector<uint8_t>& bytes = made[format == Movie_Format::Mp4_H264 ? 0 : 1][sound ? 1 : 0];
  if (bytes.empty()) {
    Movie_Fixture f;
    f.format = format;
    f.width = W, f.height = H;
    f.frame_count = Fps * Seconds;
    f.keyframe_every = 2 * Fps;
    f.pixel = Scene_Pixel;
    f.sound_channels = sound ? 2 : 0;
    bytes = Make_Movie_Bytes(f);
  }
  return bytes;
}

void Play_Movie(benchmark::State& state, Movie_Format format, bool sound) {
  Sound_Shutdown();
  Sound_Config config;
  config.offline = true;
  Sound_Init(config);
  const std::vector<uint8_t>& bytes = Movie_Bytes(format, sound);
  const int movie = Movie_Graph_Open(bytes.data(), bytes.size());
  if (movie == -1) {
    state.SkipWithError("the movie did not open");
    return;
  }
  std::vector<float> mixed(2 * 1470);
  double cpu = 0, worst = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    Movie_Graph_Seek(movie, 0);
    Movie_Graph_Play(movie, 1, 0);
    const double start = Process_Cpu_Seconds();
    for (int i = 0; i < Fps * Seconds - 1; ++i) {
      const double before = Thread_Cpu_Seconds();
      Movie_Advance_All(Frame_Us);
      const double took = Thread_Cpu_Seconds() - before;
      worst = std::max(worst, took);
      // The mixer takes the sound as the device would (not counted: it is
      // the mixer's cost, not the movie's).
      const double mixing = Process_Cpu_Seconds();
      if (sound) Sound_Render_Offline(mixed.data(), 1470);
      cpu -= Process_Cpu_Seconds() - mixing;
    }
    cpu += Process_Cpu_Seconds() - start;
    frames += Fps * Seconds - 1;
    benchmark::DoNotOptimize(Graph_Get_Pixel(movie, W / 2, H / 2));
  }
  const double per_frame = cpu / double(std::max<int64_t>(frames, 1));
  state.counters["cpu_ms_per_frame"] = per_frame * 1e3;
  state.counters["core_percent"] = 100.0 * per_frame * Fps;
  state.counters["worst_ms"] = worst * 1e3;
  state.counters["file_kB"] = double(bytes.size()) / 1024.0;
  Graph_Delete(movie);
  Movie_Advance_All(0);
  Sound_Shutdown();
}

void H264_In_Mp4(benchmark::State& state) { Play_Movie(state, Movie_Format::Mp4_H264, false); }
void H264_With_Aac(benchmark::State& state) { Play_Movie(state, Movie_Format::Mp4_H264, true); }
void Anchor_Theora_In_Ogg(benchmark::State& state) { Play_Movie(state, Movie_Format::Ogg_Theora, false); }

// The anchor under every decoder: one frame's pixels copied into a graph.
void Anchor_Copy_Frames(benchmark::State& state) {
  const int graph = Graph_Make(W, H, 1);
  std::vector<uint32_t> frame(size_t(W) * H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) frame[size_t(y) * W + x] = 0xFF000000u | Scene_Pixel(0, x, y);
  Graph_Entry* g = Find_Graph(graph);
  const double start = Process_Cpu_Seconds();
  int64_t frames = 0;
  for (auto _ : state) {
    for (int y = 0; y < H; ++y) std::memcpy(g->Row(y), &frame[size_t(y) * W], size_t(W) * 4);
    benchmark::ClobberMemory();
    ++frames;
  }
  const double per_frame = (Process_Cpu_Seconds() - start) / double(std::max<int64_t>(frames, 1));
  state.counters["cpu_ms_per_frame"] = per_frame * 1e3;
  state.counters["core_percent"] = 100.0 * per_frame * Fps;
  Graph_Delete(graph);
}

} // namespace

BENCHMARK(H264_In_Mp4)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(H264_With_Aac)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Anchor_Theora_In_Ogg)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Anchor_Copy_Frames);
