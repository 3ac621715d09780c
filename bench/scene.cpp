// A full 640 x 480 frame through the platform API, on one core: three
// full-screen layers of 32 x 32 tiles, 100 characters of 32 x 48, 200 pictures
// of 64 x 64 (half of them rotated and zoomed 1-1.9x with linear sampling; a
// quarter additive, a quarter subtractive or multiplied), one 640 x 128
// window, and optionally a screen tone and one whole-screen filter. BM_Scene_Pixman makes the same draws
// with pixman_image_composite32 (OVER, ADD, MULTIPLY, transformed sources);
// pixman has no colour filters, so its frame is the draws alone.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include <pixman.h>

#include "data/database.h"
#include "data/file_layer.h"
#include "data/game_settings.h"
#include "map/current_map.h"
#include "map/game_character.h"
#include "map/map_screen.h"
#include "pictures/screen_state.h"
#include "platform/graph.h"
#include "platform/graph_internal.h"
#include "shell/game_paths.h"
#include "shell/globals.h"
#include "shell/runtime_state.h"
#include "shell/screen_metrics.h"
#include "support/demo_png.h"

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
      // A quarter additive, a quarter subtractive or multiplied (by turns).
      int kind = (i / 2) % 4;
      p.mode = kind == 1 ? 2 : kind == 3 ? (i / 8 % 2 ? 3 : 11) : 0;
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

// The 200 pictures over the map and the message window at the bottom.
void Draw_Pictures_And_Window(const Scene_Data& d) {
  Draw_Set_Filter_Mode(1);
  for (const Picture& p : d.pictures) {
    Draw_Set_Blend_Mode(p.mode, 255);
    if (p.rotated)
      Draw_Graph_Rotated_F(float(p.x + 32), float(p.y + 32), p.zoom, p.angle, d.picture, 1);
    else
      Draw_Graph(p.x, p.y, d.picture, 1);
  }
  Draw_Set_Blend_Mode(0, 255);
  Draw_Set_Filter_Mode(0);
  Draw_Graph(0, Frame_H - 128, d.window, 1);
}

// The screen tone of the scene: a darkening of the map (drawn with this
// brightness) and a full-screen additive box after it, as the tone passes of
// the frame do for a tone with negative and positive channels.
constexpr int Tone_Bright_R = 200, Tone_Bright_G = 180, Tone_Bright_B = 230;
constexpr unsigned Tone_Add = 0x301000;

void Draw_Frame(const Scene_Data& d, bool tone) {
  Draw_Reset_State();
  if (tone) Draw_Set_Bright(Tone_Bright_R, Tone_Bright_G, Tone_Bright_B);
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
  if (tone) {
    Draw_Set_Bright(255, 255, 255);
    Draw_Set_Blend_Mode(2, 255);
    Draw_Box(0, 0, Frame_W, Frame_H, Tone_Add, 1);
  }
  Draw_Pictures_And_Window(d);
}

// Arguments: filter (0 none, 1 HSB, 2 level, 3 mono, 4 tone, 5 tone and HSB),
// kernels (0 best, 1 former pixman resampling, 2 SSE2 only).
void BM_Scene(benchmark::State& state) {
  const Scene_Data& d = Data();
  if (!Find_Graph(d.tiles) || !Find_Graph(d.picture)) {
    state.SkipWithError("the scene's graphs are gone");
    return;
  }
  Kernel_Path_Now = state.range(1) == 1   ? Kernel_Path::Pixman
                    : state.range(1) == 2 ? Kernel_Path::Sse2
                                          : Kernel_Path::Best;
  for (auto _ : state) {
    Draw_Frame(d, state.range(0) >= 4);
    switch (state.range(0)) {
    case 5:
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

// Argument: tone (0 none, 1 the tone of Draw_Frame: a component-alpha mask of
// the brightness on the map's draws and an ADD of a solid colour after it).
// Subtraction has no pixman operator: those pictures are drawn with
// DIFFERENCE, the nearest separable mode.
void BM_Scene_Pixman(benchmark::State& state) {
  const Scene_Data& d = Data();
  const bool tone = state.range(0) != 0;
  pixman_color_t bright = {uint16_t(Tone_Bright_R * 257), uint16_t(Tone_Bright_G * 257),
                           uint16_t(Tone_Bright_B * 257), 0xFFFF};
  pixman_image_t* tone_mask = pixman_image_create_solid_fill(&bright);
  pixman_image_set_component_alpha(tone_mask, 1);
  pixman_color_t add = {uint16_t((Tone_Add >> 16 & 255) * 257), uint16_t((Tone_Add >> 8 & 255) * 257),
                        uint16_t((Tone_Add & 255) * 257), 0xFFFF};
  pixman_image_t* tone_add = pixman_image_create_solid_fill(&add);
  pixman_image_t* map_mask = tone ? tone_mask : nullptr;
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
                                   map_mask, dst, k % 8 * Tile, k / 8 * Tile, 0, 0, tx * Tile, ty * Tile,
                                   Tile, Tile);
        }
    for (int i = 0; i < Characters; ++i)
      pixman_image_composite32(PIXMAN_OP_OVER, sheet, map_mask, dst, i % 12 * 32, i / 12 % 4 * 48, 0, 0,
                               (i * 53) % (Frame_W - 32), (i * 29) % (Frame_H - 48), 32, 48);
    if (tone)
      pixman_image_composite32(PIXMAN_OP_ADD, tone_add, nullptr, dst, 0, 0, 0, 0, 0, 0, Frame_W, Frame_H);
    for (const Picture& p : d.pictures) {
      pixman_op_t op = p.mode == 2    ? PIXMAN_OP_ADD
                       : p.mode == 11 ? PIXMAN_OP_MULTIPLY
                       : p.mode == 3  ? PIXMAN_OP_DIFFERENCE
                                      : PIXMAN_OP_OVER;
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
  for (auto* p : {lower, tiles, sheet, picture, rotated, window, dst, tone_mask, tone_add})
    pixman_image_unref(p);
}

// The map screen's own frame: a 640 x 480 view of a 40 x 30 map with three
// full layers of 32 x 32 tiles (the upper ones partly clear), 100 characters
// of 32 x 48, a panorama behind and a fog over everything, through
// Map_Screen::Draw with its row lists and tile passes. Argument: with the 200
// pictures and the message window of BM_Scene drawn over it (1), the whole
// frame of a map scene.
void BM_Map_Screen_Frame(benchmark::State& state) {
  const Scene_Data& d = Data();
  const bool pictures = state.range(0) != 0;
  std::string folder =
      (std::filesystem::temp_directory_path() / ("bench_map_" + std::to_string(getpid()))).string() + "/";
  std::filesystem::create_directories(folder);
  Demo_Canvas tiles(256, 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      int cell = x / 32 + y / 32 * 8;
      uint32_t a = cell < 8 ? 255 : cell % 3 == 0 ? 0 : cell % 3 == 1 ? 255 : uint32_t((x * 7 + y * 3) & 255);
      tiles.Set(x, y, a << 24 | uint32_t(x) << 16 | uint32_t(y) << 8 | 0x40u);
    }
  Demo_Canvas sheet(96, 192);
  for (int y = 0; y < 192; ++y)
    for (int x = 0; x < 96; ++x) {
      double dx = (x % 32 - 15.5) / 12, dy = (y % 48 - 23.5) / 22;
      if (dx * dx + dy * dy < 1) sheet.Set(x, y, 0xFF000000u | uint32_t(x * 2) << 16 | 0x8000u | uint32_t(y));
    }
  Demo_Canvas view(640, 480), mist(640, 480);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      view.Set(x, y, 0xFF000000u | uint32_t(y / 2) << 8 | uint32_t(x / 3));
      mist.Set(x, y, uint32_t((x ^ y) & 127) << 24 | 0xE0E0F0u);
    }
  tiles.Save_Png(folder + "Data/MapChip/tiles.png");
  sheet.Save_Png(folder + "Data/CharaChip/hero.png");
  view.Save_Png(folder + "Data/Picture/view.png");
  mist.Save_Png(folder + "Data/Picture/mist.png");
  Reset_World();
  The_Game_Settings = Game_Settings();
  The_Game_Settings.byte_settings[Byte_Character_Layout] = 4;
  The_Game_Paths.exe_folder = folder;
  The_Game_Paths.data_folder = "Data/";
  The_Game_Paths.data_folder_path = folder + "Data/";
  File_Set_Game_Folder(folder);
  Screen_Metrics& m = The_Screen_Metrics;
  m.scale = 1, m.width = Frame_W, m.height = Frame_H, m.chip_size = Tile, m.frame_interval = 1;
  Back_Buffer_Resize(Frame_W, Frame_H);
  Current_Map& map = The_Current_Map;
  map.map_id = 0;
  map.map_data.info.width = 40, map.map_data.info.height = 30;
  map.map_data.Init_Layers();
  for (int x = 0; x < 40; ++x)
    for (int y = 0; y < 30; ++y) {
      map.map_data.layers[0][x][y] = (x + y) % 8;
      map.map_data.layers[1][x][y] = 8 + (x * 7 + y * 13) % 56;
      map.map_data.layers[2][x][y] = 8 + (x * 5 + y * 11) % 56;
    }
  map.base_tile_file = "MapChip/tiles.png";
  map.tile_flags.assign(32 + 64, 0);
  for (int i = 0; i < 64; i += 5) map.tile_flags[size_t(32 + i)] = 0x10;
  for (int i = 2; i < 64; i += 7) map.tile_flags[size_t(32 + i)] = 0x100;
  map.events.clear();
  for (int i = 0; i < Characters; ++i) {
    Game_Event e;
    e.id = i;
    e.eight_way_graphic = 0;
    e.Set_Graphic_File("CharaChip/hero.png");
    e.x = 2 * (i * 7 % 20), e.y = 2 * (i * 3 % 15);
    e.precise_x = e.Rest_Precise_X(), e.precise_y = e.Rest_Precise_Y();
    e.direction = 2 + 2 * (i % 4);
    e.page_bytes = {255};
    map.events.push_back(e);
  }
  Screen_State& ss = The_Screen_State;
  ss.map_image_names[0] = "Picture/view.png\n4\n2\n2";
  ss.map_image_names[1] = "Picture/mist.png\n-6\n3\n1";
  The_Runtime_State.panorama_byte = The_Runtime_State.fog_byte = 1;
  ss.fog_draw_values[0] = 0, ss.fog_draw_values[1] = 128;
  {
    Map_Screen screen;
    screen.Update();
    for (auto _ : state) {
      screen.Update_Members();
      screen.tiles.scroll_x = map.display_x / 4;
      screen.tiles.scroll_y = map.display_y / 4;
      Screen_Clear();
      screen.Draw();
      if (pictures) Draw_Pictures_And_Window(d);
      The_Runtime_State.graphic_reload_request = 0;
      benchmark::ClobberMemory();
    }
  }
  Reset_World();
  std::filesystem::remove_all(folder);
}

} // namespace

BENCHMARK(BM_Map_Screen_Frame)->ArgName("pictures")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scene)
    ->ArgNames({"filter", "kernels"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({3, 0})
    ->Args({4, 0})
    ->Args({5, 0})
    ->Args({0, 1})
    ->Args({0, 2})
    ->Args({1, 2})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scene_Pixman)->ArgName("tone")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
