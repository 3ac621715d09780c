// A 640 x 480 frame of sprites in each blend mode, plain and rotated, and the
// same sprites composited by pixman's own OVER for comparison. The counter
// "per_px" is the time per destination pixel written (shown in ns as "n").
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include <pixman.h>

#include "platform/graph.h"
#include "platform/graph_internal.h"

namespace {

constexpr int Frame_W = 640, Frame_H = 480, Sprite = 48, Sprites = 300;

struct Scene {
  std::vector<int> sprites;
  std::vector<std::pair<int, int>> places;
  Scene() {
    Back_Buffer_Resize(Frame_W, Frame_H);
    // Four sprites: a disc with a soft edge, so that opaque, translucent and
    // clear pixels all occur, as in character sheets.
    for (int k = 0; k < 4; ++k) {
      int g = Graph_Make_Drawable(Sprite, Sprite, 1);
      Graph_Entry* e = Find_Graph(g);
      for (int y = 0; y < Sprite; ++y)
        for (int x = 0; x < Sprite; ++x) {
          double d = std::hypot(x - Sprite / 2 + 0.5, y - Sprite / 2 + 0.5) / (Sprite / 2);
          int a = d < 0.8 ? 255 : d < 1 ? int((1 - d) / 0.2 * 255) : 0;
          uint32_t colour =
              0xFF000000u | uint32_t(40 * k + 60) << 16 | uint32_t(x * 5) << 8 | uint32_t(y * 5);
          e->Row(y)[x] = Premultiply((colour & 0xFFFFFF) | uint32_t(a) << 24);
        }
      e->drawable = false;
      sprites.push_back(g);
    }
    for (int i = 0; i < Sprites; ++i)
      places.push_back({(i * 97) % (Frame_W - Sprite), (i * 61) % (Frame_H - Sprite)});
  }
};

Scene& The_Scene() {
  static Scene scene;
  return scene;
}

void Report(benchmark::State& state) {
  state.counters["per_px"] =
      benchmark::Counter(double(Sprites) * Sprite * Sprite,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Plain(benchmark::State& state) {
  Scene& scene = The_Scene();
  Draw_Reset_State();
  Draw_Set_Blend_Mode(int(state.range(0)), int(state.range(1)));
  for (auto _ : state) {
    for (int i = 0; i < Sprites; ++i)
      Draw_Graph(scene.places[i].first, scene.places[i].second, scene.sprites[i % 4], 1);
    benchmark::ClobberMemory();
  }
  Report(state);
}

void BM_Rotated(benchmark::State& state) {
  Scene& scene = The_Scene();
  Draw_Reset_State();
  Draw_Set_Blend_Mode(int(state.range(0)), int(state.range(1)));
  Draw_Set_Filter_Mode(int(state.range(2)));
  for (auto _ : state) {
    for (int i = 0; i < Sprites; ++i)
      Draw_Graph_Rotated_F(float(scene.places[i].first + Sprite / 2),
                           float(scene.places[i].second + Sprite / 2), 1.0, 0.3 + i * 0.01,
                           scene.sprites[i % 4], 1);
    benchmark::ClobberMemory();
  }
  Report(state);
}

// pixman's OVER of the same sprites onto the same frame.
void BM_Pixman_Over(benchmark::State& state) {
  Scene& scene = The_Scene();
  Pixel_View frame = Back_Buffer_View();
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, frame.width, frame.height,
                                                 const_cast<uint32_t*>(frame.pixels), frame.pitch * 4);
  std::vector<pixman_image_t*> srcs;
  for (int g : scene.sprites) {
    Graph_Entry* e = Find_Graph(g);
    srcs.push_back(pixman_image_create_bits(PIXMAN_a8r8g8b8, e->width, e->height, e->Row(0), e->Pitch() * 4));
  }
  for (auto _ : state) {
    for (int i = 0; i < Sprites; ++i)
      pixman_image_composite32(PIXMAN_OP_OVER, srcs[i % 4], nullptr, dst, 0, 0, 0, 0, scene.places[i].first,
                               scene.places[i].second, Sprite, Sprite);
    benchmark::ClobberMemory();
  }
  for (auto* s : srcs) pixman_image_unref(s);
  pixman_image_unref(dst);
  Report(state);
}

// A screen filter over the whole 640 x 480 frame, as the screen effects apply
// it every frame while filters are on. Arguments: filter type, a, b, c.
void BM_Screen_Filter(benchmark::State& state) {
  The_Scene();
  int screen = Graph_Make_Drawable(Frame_W, Frame_H, 0);
  Draw_Set_Screen(screen);
  Draw_Graph_Stretched(0, 0, Frame_W, Frame_H, The_Scene().sprites[0], 1);
  Draw_Set_Screen(-2);
  for (auto _ : state)
    Graph_Apply_Filter(screen, int(state.range(0)), int(state.range(1)), int(state.range(2)),
                       int(state.range(3)));
  state.counters["per_px"] = benchmark::Counter(
      double(Frame_W) * Frame_H, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  Graph_Delete(screen);
}

} // namespace

BENCHMARK(BM_Screen_Filter)
    ->ArgNames({"type", "a", "b", "c"})
    ->Args({Filter_Blur, 16, 800, 0})
    ->Args({Filter_Hsb, 0, 60, 0})
    ->Args({Filter_Hsb, 0, 30, -100})
    ->Args({Filter_Invert, 0, 0, 0})
    ->Args({Filter_Level, 16, 240, 100});

// Arguments: blend mode, parameter.
BENCHMARK(BM_Plain)
    ->ArgNames({"mode", "param"})
    ->Args({0, 255})
    ->Args({1, 255})
    ->Args({1, 128})
    ->Args({2, 255})
    ->Args({3, 255})
    ->Args({10, 255})
    ->Args({11, 255});
BENCHMARK(BM_Pixman_Over);
// Arguments: blend mode, parameter, sampling (0 nearest, 1 linear).
BENCHMARK(BM_Rotated)
    ->ArgNames({"mode", "param", "linear"})
    ->Args({1, 255, 0})
    ->Args({1, 255, 1})
    ->Args({2, 255, 0})
    ->Args({11, 255, 1});
