// A full 640 x 480 frame through the platform API, on one core: three
// full-screen layers of 32 x 32 tiles, 100 characters of 32 x 48, 200 pictures
// of 64 x 64 (half of them rotated and zoomed 1-1.9x with linear sampling; a
// quarter additive, a quarter multiplied), one 640 x 128 window, and
// optionally one whole-screen filter. BM_Scene_Pixman makes the same draws
// with pixman_image_composite32 (OVER, ADD, MULTIPLY, transformed sources);
// pixman has no colour filters, so its frame is the draws alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include <pixman.h>

#include "platform/graph.h"
#include "platform/graph_internal.h"

namespace {

constexpr int Frame_W = 640, Frame_H = 480, Tile = 32, Pictures = 200, Characters = 100;

int Make_Graph(int w, int h, uint32_t (*straight)(int x, int y, int w, int h)) {
  int g = Graph_Make_Drawable(w, h, 1);
  Graph_Entry* e = Find_Graph(g);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) e->Row(y)[x] = Premultiply(straight(x, y, w, h));
  e->drawable = false;
  return g;
}

struct Picture {
  int x, y, mode;
  bool rotated;
  double zoom, angle;
};

struct Scene_Data {
  int tiles = 0, lower_tiles = 0, sheet = 0, picture = 0, window = 0;
  std::vector<Picture> pictures;
  Scene_Data() {
    Back_Buffer_Resize(Frame_W, Frame_H);
    // Ground tiles, opaque; upper tiles, a third clear, a third opaque, a third soft.
    lower_tiles = Make_Graph(256, 256, [](int x, int y, int, int) {
      return 0xFF000000u | uint32_t(x) << 16 | uint32_t(y) << 8 | uint32_t((x ^ y) & 255);
    });
    tiles = Make_Graph(256, 256, [](int x, int y, int, int) {
      int kind = (x / 32 + y / 32 * 8) % 3;
      uint32_t a = kind == 0 ? 0 : kind == 1 ? 255 : uint32_t((x * 7 + y * 3) & 255);
      return a << 24 | uint32_t(255 - x) << 16 | uint32_t(y) << 8 | 0x40u;
    });
    // Characters: soft-edged figures on clear ground.
    sheet = Make_Graph(384, 256, [](int x, int y, int, int) {
      double dx = (x % 32 - 15.5) / 12, dy = (y % 48 - 23.5) / 22;
      double d = dx * dx + dy * dy;
      uint32_t a = d < 0.8 ? 255 : d < 1 ? uint32_t((1 - d) / 0.2 * 255) : 0;
      return a << 24 | uint32_t(x & 255) << 16 | 0x8000u | uint32_t(y & 255);
    });
    picture = Make_Graph(64, 64, [](int x, int y, int, int) {
      double d = std::hypot(x - 31.5, y - 31.5) / 32;
      uint32_t a = d < 0.85 ? 255 : d < 1 ? uint32_t((1 - d) / 0.15 * 255) : 0;
      return a << 24 | uint32_t(x * 4) << 16 | uint32_t(y * 4) << 8 | 0xA0u;
    });
    window = Make_Graph(640, 128, [](int x, int y, int w, int h) {
      bool frame = x < 4 || y < 4 || x >= w - 4 || y >= h - 4;
      return frame ? 0xFFE0E0F0u : 0xC0203070u + uint32_t(y / 2);
    });
    for (int i = 0; i < Pictures; ++i) {
      Picture p;
      p.x = (i * 137) % (Frame_W - 64);
      p.y = (i * 71) % (Frame_H - 64);
      p.rotated = i % 2 == 0;
      int kind = (i / 2) % 4;
      p.mode = kind == 1 ? 2 : kind == 3 ? 11 : 0;
      p.zoom = 1 + 0.9 * ((i * 37) % 100) / 100.0;
      p.angle = 0.1 + i * 0.05;
      pictures.push_back(p);
    }
  }
};

Scene_Data& Data() {
  static Scene_Data data;
  return data;
}

void Draw_Frame(const Scene_Data& d) {
  Draw_Reset_State();
  for (int layer = 0; layer < 3; ++layer) {
    int graph = layer == 0 ? d.lower_tiles : d.tiles;
    for (int ty = 0; ty < Frame_H / Tile; ++ty)
      for (int tx = 0; tx < Frame_W / Tile; ++tx) {
        int k = (tx * 7 + ty * 13 + layer * 5) % 64;
        Draw_Graph_Region(tx * Tile, ty * Tile, k % 8 * Tile, k / 8 * Tile, Tile, Tile, graph, layer != 0);
      }
  }
  for (int i = 0; i < Characters; ++i)
    Draw_Graph_Region((i * 53) % (Frame_W - 32), (i * 29) % (Frame_H - 48), i % 12 * 32, i / 12 % 4 * 48, 32,
                      48, d.sheet, 1);
  Draw_Set_Filter_Mode(1);
  for (const Picture& p : d.pictures) {
    Draw_Set_Blend_Mode(p.mode, 255);
    if (p.rotated)
      Draw_Graph_Rotated_F(float(p.x + 32), float(p.y + 32), p.zoom, p.angle, d.picture, 1);
    else
      Draw_Graph(p.x, p.y, d.picture, 1);
  }
  Draw_Set_Blend_Mode(0, 255);
  Draw_Graph(0, Frame_H - 128, d.window, 1);
}

// Arguments: filter (0 none, 1 HSB, 2 level, 3 mono), kernels (0 best, 1 former pixman resampling).
void BM_Scene(benchmark::State& state) {
  const Scene_Data& d = Data();
  Kernel_Path_Now = state.range(1) ? Kernel_Path::Pixman : Kernel_Path::Best;
  for (auto _ : state) {
    Draw_Frame(d);
    switch (state.range(0)) {
    case 1: Graph_Apply_Filter(Back_Buffer_Screen, Filter_Hsb, 0, 40, -60, 20); break;
    case 2: Graph_Apply_Filter(Back_Buffer_Screen, Filter_Level, 16, 240, 120, 0, 255); break;
    case 3: Graph_Apply_Filter(Back_Buffer_Screen, Filter_Mono, 20, -30); break;
    default: break;
    }
    benchmark::ClobberMemory();
  }
  Kernel_Path_Now = Kernel_Path::Best;
}

pixman_image_t* Image_Of(int graph) {
  Graph_Entry* e = Find_Graph(graph);
  return pixman_image_create_bits(PIXMAN_a8r8g8b8, e->width, e->height, e->Row(0), e->Pitch() * 4);
}

void BM_Scene_Pixman(benchmark::State& state) {
  const Scene_Data& d = Data();
  Pixel_View frame = Back_Buffer_View();
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, frame.width, frame.height,
                                                 const_cast<uint32_t*>(frame.pixels), frame.pitch * 4);
  pixman_image_t *lower = Image_Of(d.lower_tiles), *tiles = Image_Of(d.tiles), *sheet = Image_Of(d.sheet),
                 *picture = Image_Of(d.picture), *rotated = Image_Of(d.picture), *window = Image_Of(d.window);
  pixman_image_set_filter(rotated, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  for (auto _ : state) {
    for (int layer = 0; layer < 3; ++layer)
      for (int ty = 0; ty < Frame_H / Tile; ++ty)
        for (int tx = 0; tx < Frame_W / Tile; ++tx) {
          int k = (tx * 7 + ty * 13 + layer * 5) % 64;
          pixman_image_composite32(layer == 0 ? PIXMAN_OP_SRC : PIXMAN_OP_OVER, layer == 0 ? lower : tiles,
                                   nullptr, dst, k % 8 * Tile, k / 8 * Tile, 0, 0, tx * Tile, ty * Tile, Tile,
                                   Tile);
        }
    for (int i = 0; i < Characters; ++i)
      pixman_image_composite32(PIXMAN_OP_OVER, sheet, nullptr, dst, i % 12 * 32, i / 12 % 4 * 48, 0, 0,
                               (i * 53) % (Frame_W - 32), (i * 29) % (Frame_H - 48), 32, 48);
    for (const Picture& p : d.pictures) {
      pixman_op_t op = p.mode == 2 ? PIXMAN_OP_ADD : p.mode == 11 ? PIXMAN_OP_MULTIPLY : PIXMAN_OP_OVER;
      if (!p.rotated) {
        pixman_image_composite32(op, picture, nullptr, dst, 0, 0, 0, 0, p.x, p.y, 64, 64);
        continue;
      }
      double c = std::cos(p.angle), s = std::sin(p.angle), z = p.zoom, cx = p.x + 32.0, cy = p.y + 32.0;
      double half = std::ceil(z * 64 * (std::fabs(c) + std::fabs(s))) / 2;
      int bx = int(std::floor(cx - half)), by = int(std::floor(cy - half)), side = int(2 * half);
      pixman_f_transform f;
      f.m[0][0] = c / z, f.m[0][1] = s / z, f.m[0][2] = -(c * cx + s * cy) / z + 32;
      f.m[1][0] = -s / z, f.m[1][1] = c / z, f.m[1][2] = (s * cx - c * cy) / z + 32;
      f.m[2][0] = 0, f.m[2][1] = 0, f.m[2][2] = 1;
      pixman_transform t;
      pixman_transform_from_pixman_f_transform(&t, &f);
      pixman_image_set_transform(rotated, &t);
      pixman_image_composite32(op, rotated, nullptr, dst, bx, by, 0, 0, bx, by, side, side);
    }
    pixman_image_composite32(PIXMAN_OP_OVER, window, nullptr, dst, 0, 0, 0, 0, 0, Frame_H - 128, 640, 128);
    benchmark::ClobberMemory();
  }
  for (auto* p : {lower, tiles, sheet, picture, rotated, window, dst}) pixman_image_unref(p);
}

} // namespace

BENCHMARK(BM_Scene)
    ->ArgNames({"filter", "former"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({3, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scene_Pixman)->Unit(benchmark::kMillisecond);
