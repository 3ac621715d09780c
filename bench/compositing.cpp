// Sprites composited onto a 640 x 480 frame by each of our kernels, each next
// to pixman doing the same work on the same pictures in the same run. The
// counter "per_px" is the time per destination pixel (shown in ns as "n"):
// the sprite's area for plain draws, the bounding box of the transformed
// sprite for rotated and zoomed ones.
//
// Names: Ours/... through the player's draws with the best kernels of this
// processor (Kernels/... with the plain, SSE2 or AVX2 path forced), Pixman/...
// through pixman_image_composite32 with the nearest pixman operator: OVER (a
// solid mask for a parameter below 255, a component-alpha mask for a
// brightness), ADD, MULTIPLY; subtraction and the inverted source have no
// pixman operator and are not paired. Boxes/... fill solid boxes the same way.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>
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

// A draw's settings: mode, parameter, brightness (one grey level), sampling,
// zoom (percent) and whether it is rotated.
struct Setting {
  int mode, param, bright, linear, zoom, rotated;
};

Setting Read(const benchmark::State& state) {
  return {int(state.range(0)), int(state.range(1)), int(state.range(2)),
          int(state.range(3)), int(state.range(4)), int(state.range(5))};
}

double Angle(int i, const Setting& s) { return s.rotated ? 0.3 + i * 0.01 : 0; }

// The pixels counted per frame: sprite areas, or the transformed bounding boxes.
double Pixels_Per_Frame(const Setting& s) {
  double total = 0;
  for (int i = 0; i < Sprites; ++i) {
    if (!s.rotated && s.zoom == 100) {
      total += double(Sprite) * Sprite;
      continue;
    }
    double z = s.zoom / 100.0, a = Angle(i, s);
    double side = std::ceil(z * Sprite * (std::fabs(std::cos(a)) + std::fabs(std::sin(a))));
    total += side * side;
  }
  return total;
}

void Report(benchmark::State& state, const Setting& s) {
  state.counters["per_px"] = benchmark::Counter(
      Pixels_Per_Frame(s), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Run_Ours(benchmark::State& state, Kernel_Path path) {
  Scene& scene = The_Scene();
  Setting s = Read(state);
  if (!Kernel_Path_Available(path)) {
    state.SkipWithError("this processor lacks the path");
    return;
  }
  Kernel_Path_Now = path;
  Draw_Reset_State();
  Draw_Set_Blend_Mode(s.mode, s.param);
  Draw_Set_Bright(s.bright, s.bright, s.bright);
  Draw_Set_Filter_Mode(s.linear);
  for (auto _ : state) {
    for (int i = 0; i < Sprites; ++i) {
      int g = scene.sprites[i % 4];
      auto [x, y] = scene.places[i];
      if (!s.rotated && s.zoom == 100)
        Draw_Graph(x, y, g, 1);
      else
        Draw_Graph_Rotated_F(float(x + Sprite / 2), float(y + Sprite / 2), s.zoom / 100.0, Angle(i, s), g, 1);
    }
    benchmark::ClobberMemory();
  }
  Kernel_Path_Now = Kernel_Path::Best;
  Draw_Reset_State();
  Report(state, s);
}

void BM_Ours(benchmark::State& state) { Run_Ours(state, Kernel_Path::Best); }
void BM_Kernels_Plain(benchmark::State& state) { Run_Ours(state, Kernel_Path::Plain); }
void BM_Kernels_Sse2(benchmark::State& state) { Run_Ours(state, Kernel_Path::Sse2); }
void BM_Kernels_Avx2(benchmark::State& state) { Run_Ours(state, Kernel_Path::Avx2); }
// The player's former transformed draws: pixman resamples the bounding box
// into a scratch picture, a second pass blends it.
void BM_Kernels_Pixman_Resample(benchmark::State& state) { Run_Ours(state, Kernel_Path::Pixman); }

pixman_op_t Pixman_Op(int mode) {
  switch (mode) {
  case 2: return PIXMAN_OP_ADD;
  case 11: return PIXMAN_OP_MULTIPLY;
  default: return PIXMAN_OP_OVER;
  }
}

void BM_Pixman(benchmark::State& state) {
  Scene& scene = The_Scene();
  Setting s = Read(state);
  Pixel_View frame = Back_Buffer_View();
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, frame.width, frame.height,
                                                 const_cast<uint32_t*>(frame.pixels), frame.pitch * 4);
  std::vector<pixman_image_t*> srcs;
  for (int g : scene.sprites) {
    Graph_Entry* e = Find_Graph(g);
    srcs.push_back(pixman_image_create_bits(PIXMAN_a8r8g8b8, e->width, e->height, e->Row(0), e->Pitch() * 4));
  }
  // A parameter below 255 is a solid mask of that alpha; a brightness a
  // component-alpha mask of that grey.
  pixman_image_t* mask = nullptr;
  if (s.bright != 255) {
    uint16_t v = uint16_t(s.bright * 257);
    pixman_color_t c = {v, v, v, 0xFFFF};
    mask = pixman_image_create_solid_fill(&c);
    pixman_image_set_component_alpha(mask, 1);
  } else if (s.param != 255) {
    pixman_color_t c = {0, 0, 0, uint16_t(s.param * 257)};
    mask = pixman_image_create_solid_fill(&c);
  }
  pixman_op_t op = Pixman_Op(s.mode);
  bool transformed = s.rotated || s.zoom != 100;
  for (auto _ : state) {
    for (int i = 0; i < Sprites; ++i) {
      pixman_image_t* src = srcs[i % 4];
      auto [x, y] = scene.places[i];
      if (!transformed) {
        pixman_image_composite32(op, src, mask, dst, 0, 0, 0, 0, x, y, Sprite, Sprite);
        continue;
      }
      // Target -> sprite: about the centre, unzoomed and turned back.
      double z = s.zoom / 100.0, a = Angle(i, s), c = std::cos(a), sn = std::sin(a);
      double cx = x + Sprite / 2.0, cy = y + Sprite / 2.0;
      double half = std::ceil(z * Sprite * (std::fabs(c) + std::fabs(sn))) / 2;
      int bx = int(std::floor(cx - half)), by = int(std::floor(cy - half)), side = int(2 * half);
      pixman_f_transform f;
      f.m[0][0] = c / z, f.m[0][1] = sn / z, f.m[0][2] = -(c * cx + sn * cy) / z + Sprite / 2.0;
      f.m[1][0] = -sn / z, f.m[1][1] = c / z, f.m[1][2] = (sn * cx - c * cy) / z + Sprite / 2.0;
      f.m[2][0] = 0, f.m[2][1] = 0, f.m[2][2] = 1;
      pixman_transform t;
      pixman_transform_from_pixman_f_transform(&t, &f);
      pixman_image_set_transform(src, &t);
      pixman_image_set_filter(src, s.linear ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST, nullptr, 0);
      pixman_image_composite32(op, src, mask, dst, bx, by, 0, 0, bx, by, side, side);
    }
    benchmark::ClobberMemory();
  }
  for (auto* p : srcs) pixman_image_unref(p);
  if (mask) pixman_image_unref(mask);
  pixman_image_unref(dst);
  Report(state, s);
}

// Solid boxes of the sprites' size at the same places, in one mode: the
// screen tone's additive box and the like. Arguments: mode, parameter,
// brightness (one grey level).
void Run_Boxes(benchmark::State& state, Kernel_Path path) {
  Scene& scene = The_Scene();
  if (!Kernel_Path_Available(path)) {
    state.SkipWithError("this processor lacks the path");
    return;
  }
  Kernel_Path_Now = path;
  Draw_Reset_State();
  Draw_Set_Blend_Mode(int(state.range(0)), int(state.range(1)));
  int bright = int(state.range(2));
  Draw_Set_Bright(bright, bright, bright);
  for (auto _ : state) {
    for (int i = 0; i < Sprites; ++i) {
      auto [x, y] = scene.places[i];
      Draw_Box(x, y, x + Sprite, y + Sprite, 0x603020, 1);
    }
    benchmark::ClobberMemory();
  }
  Kernel_Path_Now = Kernel_Path::Best;
  Draw_Reset_State();
  state.counters["per_px"] =
      benchmark::Counter(double(Sprites) * Sprite * Sprite,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Boxes_Ours(benchmark::State& state) { Run_Boxes(state, Kernel_Path::Best); }
void BM_Boxes_Plain(benchmark::State& state) { Run_Boxes(state, Kernel_Path::Plain); }

// The same boxes as a solid pixman source (its colour times the brightness,
// a solid mask for a parameter below 255).
void BM_Boxes_Pixman(benchmark::State& state) {
  Scene& scene = The_Scene();
  int mode = int(state.range(0)), param = int(state.range(1)), bright = int(state.range(2));
  Pixel_View frame = Back_Buffer_View();
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, frame.width, frame.height,
                                                 const_cast<uint32_t*>(frame.pixels), frame.pitch * 4);
  auto channel = [&](int v) { return uint16_t(Mul_255(uint32_t(v), uint32_t(bright)) * 257); };
  pixman_color_t colour = {channel(0x60), channel(0x30), channel(0x20), 0xFFFF};
  pixman_image_t* src = pixman_image_create_solid_fill(&colour);
  pixman_image_t* mask = nullptr;
  if (param != 255) {
    pixman_color_t c = {0, 0, 0, uint16_t(param * 257)};
    mask = pixman_image_create_solid_fill(&c);
  }
  pixman_op_t op = Pixman_Op(mode);
  for (auto _ : state) {
    for (int i = 0; i < Sprites; ++i) {
      auto [x, y] = scene.places[i];
      pixman_image_composite32(op, src, mask, dst, 0, 0, 0, 0, x, y, Sprite, Sprite);
    }
    benchmark::ClobberMemory();
  }
  if (mask) pixman_image_unref(mask);
  pixman_image_unref(src);
  pixman_image_unref(dst);
  state.counters["per_px"] =
      benchmark::Counter(double(Sprites) * Sprite * Sprite,
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Box_Settings(benchmark::internal::Benchmark* b, bool paired_only) {
  b->ArgNames({"mode", "param", "bright"});
  const int settings[][3] = {{0, 255, 255}, {1, 128, 255},  {2, 255, 255}, {2, 128, 255}, {3, 255, 255},
                             {3, 128, 255}, {11, 255, 255}, {2, 255, 128}, {0, 255, 128}};
  for (auto& s : settings)
    if (!paired_only || s[0] != 3) b->Args({s[0], s[1], s[2]});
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

// The screen blur (strength 8, three box passes of radii 7, 7 and 8, each
// a row pass and a column pass) by the best kernels and by the plain path,
// and its anchor: six passes that read the frame and write it back, the
// memory traffic of the blur's passes without their sums.
void BM_Screen_Blur(benchmark::State& state) {
  The_Scene();
  int screen = Graph_Make_Drawable(Frame_W, Frame_H, 0);
  Draw_Set_Screen(screen);
  Draw_Graph_Stretched(0, 0, Frame_W, Frame_H, The_Scene().sprites[0], 1);
  Draw_Set_Screen(-2);
  Kernel_Path_Now = state.range(0) == 1 ? Kernel_Path::Plain : Kernel_Path::Best;
  for (auto _ : state) Graph_Apply_Filter(screen, Filter_Blur, 16, 800);
  Kernel_Path_Now = Kernel_Path::Best;
  state.counters["per_px"] = benchmark::Counter(
      double(Frame_W) * Frame_H, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  Graph_Delete(screen);
}

void BM_Anchor_Six_Frame_Passes(benchmark::State& state) {
  std::vector<uint32_t> frame(size_t(Frame_W) * Frame_H, 0xFF336699u), copy(frame.size());
  for (auto _ : state) {
    for (int pass = 0; pass < 3; ++pass) {
      std::memcpy(copy.data(), frame.data(), frame.size() * 4);
      std::memcpy(frame.data(), copy.data(), frame.size() * 4);
    }
    benchmark::ClobberMemory();
  }
  state.counters["per_px"] = benchmark::Counter(
      double(Frame_W) * Frame_H, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// One picture of the screen's size drawn turned by 0.05 and zoomed 1.1 with
// linear sampling, as a full-screen picture effect does; by our draws and by
// pixman (OVER from a transformed source). Per pixel of its bounding box.
constexpr double Large_Angle = 0.05, Large_Zoom = 1.1;

int Large_Picture() {
  static int picture = [] {
    int g = Graph_Make_Drawable(Frame_W, Frame_H, 1);
    Graph_Entry* e = Find_Graph(g);
    for (int y = 0; y < Frame_H; ++y)
      for (int x = 0; x < Frame_W; ++x)
        e->Row(y)[x] = Premultiply(uint32_t(128 + (x * 7 + y) % 128) << 24 | uint32_t(x % 256) << 16 |
                                   uint32_t(y % 256) << 8 | 0x60u);
    e->drawable = false;
    return g;
  }();
  return picture;
}

double Large_Box_Pixels() {
  double c = std::cos(Large_Angle), s = std::sin(Large_Angle);
  double bw = std::min<double>(Frame_W, Large_Zoom * (Frame_W * c + Frame_H * s));
  double bh = std::min<double>(Frame_H, Large_Zoom * (Frame_W * s + Frame_H * c));
  return bw * bh;
}

void BM_Large_Rotated_Ours(benchmark::State& state) {
  The_Scene();
  const int picture = Large_Picture();
  Draw_Reset_State();
  Draw_Set_Filter_Mode(1);
  for (auto _ : state) {
    Draw_Graph_Rotated_F(Frame_W / 2.0f, Frame_H / 2.0f, Large_Zoom, Large_Angle, picture, 1);
    benchmark::ClobberMemory();
  }
  Draw_Reset_State();
  state.counters["per_px"] = benchmark::Counter(
      Large_Box_Pixels(), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Large_Rotated_Pixman(benchmark::State& state) {
  The_Scene();
  Graph_Entry* e = Find_Graph(Large_Picture());
  pixman_image_t* src =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, e->width, e->height, e->Row(0), e->Pitch() * 4);
  pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  Pixel_View frame = Back_Buffer_View();
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, frame.width, frame.height,
                                                 const_cast<uint32_t*>(frame.pixels), frame.pitch * 4);
  const double c = std::cos(Large_Angle), s = std::sin(Large_Angle), z = Large_Zoom;
  const double cx = Frame_W / 2.0, cy = Frame_H / 2.0;
  pixman_f_transform f;
  f.m[0][0] = c / z, f.m[0][1] = s / z, f.m[0][2] = -(c * cx + s * cy) / z + Frame_W / 2.0;
  f.m[1][0] = -s / z, f.m[1][1] = c / z, f.m[1][2] = (s * cx - c * cy) / z + Frame_H / 2.0;
  f.m[2][0] = 0, f.m[2][1] = 0, f.m[2][2] = 1;
  pixman_transform t;
  pixman_transform_from_pixman_f_transform(&t, &f);
  pixman_image_set_transform(src, &t);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, Frame_W, Frame_H);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(src);
  pixman_image_unref(dst);
  state.counters["per_px"] = benchmark::Counter(
      Large_Box_Pixels(), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Each setting for our draws, the forced paths and pixman alike.
void Settings(benchmark::internal::Benchmark* b, bool paired_only) {
  b->ArgNames({"mode", "param", "bright", "linear", "zoom", "rot"});
  const Setting plain[] = {{0, 255, 255, 0, 100, 0}, {1, 128, 255, 0, 100, 0},  {2, 255, 255, 0, 100, 0},
                           {3, 255, 255, 0, 100, 0}, {10, 255, 255, 0, 100, 0}, {11, 255, 255, 0, 100, 0},
                           {0, 255, 128, 0, 100, 0}};
  const Setting transformed[] = {
      {0, 255, 255, 0, 100, 1}, {0, 255, 255, 1, 100, 1},  {0, 255, 255, 1, 150, 0},
      {0, 255, 255, 0, 150, 1}, {0, 255, 255, 1, 150, 1},  {1, 128, 255, 1, 150, 1},
      {2, 255, 255, 1, 150, 1}, {11, 255, 255, 1, 150, 1}, {0, 255, 128, 1, 150, 1}};
  for (const Setting& s : plain)
    if (!paired_only || (s.mode != 3 && s.mode != 10))
      b->Args({s.mode, s.param, s.bright, s.linear, s.zoom, s.rotated});
  for (const Setting& s : transformed) b->Args({s.mode, s.param, s.bright, s.linear, s.zoom, s.rotated});
}

} // namespace

BENCHMARK(BM_Screen_Filter)
    ->ArgNames({"type", "a", "b", "c"})
    ->Args({Filter_Blur, 16, 800, 0})
    ->Args({Filter_Hsb, 0, 60, 0})
    ->Args({Filter_Hsb, 0, 30, -100})
    ->Args({Filter_Invert, 0, 0, 0})
    ->Args({Filter_Level, 16, 240, 100})
    ->Args({Filter_Mono, 20, -30, 0});

BENCHMARK(BM_Large_Rotated_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Large_Rotated_Pixman)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Screen_Blur)->ArgName("kernels")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Anchor_Six_Frame_Passes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Boxes_Ours)->Apply([](benchmark::internal::Benchmark* b) { Box_Settings(b, false); });
BENCHMARK(BM_Boxes_Pixman)->Apply([](benchmark::internal::Benchmark* b) { Box_Settings(b, true); });
BENCHMARK(BM_Boxes_Plain)->Apply([](benchmark::internal::Benchmark* b) { Box_Settings(b, false); });
BENCHMARK(BM_Ours)->Apply([](benchmark::internal::Benchmark* b) { Settings(b, false); });
BENCHMARK(BM_Pixman)->Apply([](benchmark::internal::Benchmark* b) { Settings(b, true); });
BENCHMARK(BM_Kernels_Pixman_Resample)->Apply([](benchmark::internal::Benchmark* b) { Settings(b, false); });
BENCHMARK(BM_Kernels_Plain)->Apply([](benchmark::internal::Benchmark* b) { Settings(b, false); });
BENCHMARK(BM_Kernels_Sse2)->Apply([](benchmark::internal::Benchmark* b) { Settings(b, false); });
BENCHMARK(BM_Kernels_Avx2)->Apply([](benchmark::internal::Benchmark* b) { Settings(b, false); });
