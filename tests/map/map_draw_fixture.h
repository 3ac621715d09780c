// A small map drawn into a 320 x 240 back buffer: a tile set of our own
// images (base tiles, a water autotile, a character sheet with its shadow, a
// panorama, a fog, two picture tiles) in a temporary game folder, a 12 x 9
// map with three layers, and characters placed directly on it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../interpreter/interpreter_harness.h"
#include "data/database.h"
#include "data/file_layer.h"
#include "data/game_settings.h"
#include "map/current_map.h"
#include "map/game_character.h"
#include "map/map_screen.h"
#include "pictures/screen_state.h"
#include "platform/back_buffer.h"
#include "platform/graph.h"
#include "platform/message_box.h"
#include "shell/game_paths.h"
#include "shell/globals.h"
#include "shell/runtime_state.h"
#include "shell/screen_metrics.h"
#include "support/database_writer.h"
#include "support/demo_png.h"
#include "support/test_folder.h"

// Base tiles (cell numbers of the base image).
enum Fixture_Tile {
  // A value here is what Build_Map writes into a layer cell and what Base_Tiles turns into a place
  // in the image. The flag list is indexed differently, by 32 plus the value.
  Fixture_Grass = 0,
  Fixture_Stone = 1,
  Fixture_Tree_Top = 2, // drawn over the characters
  Fixture_Fence = 3,    // drawn with the characters' row
  Fixture_Flower = 4,   // mostly clear, on layer 1
  Fixture_Shallows = 5, // translucent foot
  Fixture_Count = 6
};

// In pixels the map is 384 x 288, larger than the screen, so a view that does not loop can still
// scroll by 64 x 48.
constexpr int Fixture_Width = 12, Fixture_Height = 9, Fixture_Chip = 32;
constexpr int Fixture_Screen_W = 320, Fixture_Screen_H = 240;
// Relative to Data/. SetUp saves the sheet under this name and the characters load it by the same
// string.
constexpr const char* Fixture_Hero = "CharaChip/hero.png";

// SetUp writes the images and builds the world. A test then changes the map, calls Update on its
// own Map_Screen, draws with Draw_Map and reads the result with Picture.
struct Map_Draw_Test : ::testing::Test {
  // SetUp appends "Data/" directly to folder, so it has to end with a separator. old_folder is
  // filled on entering and handed back in TearDown.
  std::string folder, old_folder;
  Error_Sink errors;

  static Demo_Canvas Base_Tiles() {
    const int c = Fixture_Chip;
    Demo_Canvas img(8 * c, 2 * c);
    // Eight cells to a row: tile 5 starts at (160, 0), and a tile 8 would start at (0, 32).
    auto at = [&](int t) { return std::pair<int, int>(t % 8 * c, t / 8 * c); };
    auto [gx, gy] = at(Fixture_Grass);
    img.Fill_Rect(gx, gy, c, c, 0xFF48A048);
    // The products are taken before the remainder, which keeps the specks inside the cell: i = 5
    // gives (15, 35 % 32) = (15, 3).
    for (int i = 0; i < 10; ++i) img.Set(gx + i * 3 % c, gy + i * 7 % c, 0xFF2E7A2E);
    auto [sx, sy] = at(Fixture_Stone);
    img.Fill_Rect(sx, sy, c, c, 0xFF9090A0);
    img.Frame_Rect(sx, sy, c, c, 0xFF606070);
    auto [tx, ty] = at(Fixture_Tree_Top);
    // Alpha 0xE0 leaves the crown slightly translucent, so a character under it still shows a
    // little.
    img.Fill_Circle(tx + c / 2, ty + c / 2, c / 2 - 1, 0xE0207020);
    auto [fx, fy] = at(Fixture_Fence);
    img.Fill_Rect(fx, fy + 10, c, 4, 0xFF8A5A20);
    img.Fill_Rect(fx, fy + 20, c, 4, 0xFF8A5A20);
    // Posts start at 2, 12 and 22 and are painted over the rails. The dark tone test samples a
    // post at (3, 15) and a rail at (8, 11) within the cell, so moving them changes what it reads.
    for (int i = 2; i < c; i += 10) img.Fill_Rect(fx + i, fy + 6, 4, 24, 0xFF6A4010);
    auto [lx, ly] = at(Fixture_Flower);
    img.Fill_Circle(lx + 10, ly + 12, 4, 0xFFF04080);
    img.Fill_Circle(lx + 22, ly + 20, 4, 0xFFFFE040);
    auto [wx, wy] = at(Fixture_Shallows);
    img.Fill_Rect(wx, wy, c, c, 0xFF60A0D0);
    for (int j = 4; j < c; j += 8) img.Fill_Rect(wx + 4, wy + j, c - 8, 1, 0xFFA0D0F0);
    return img;
  }
  // Three frames; each shape row its own colour, each quarter marked, the frame by a stripe.
  static Demo_Canvas Water() {
    const int c = Fixture_Chip, h = c / 2;
    const uint32_t rows[5] = {0xFF2040C0, 0xFF20A0C0, 0xFF6020C0, 0xFFC02080, 0xFF208040};
    Demo_Canvas img(3 * c, 5 * c);
    for (int f = 0; f < 3; ++f)
      for (int d = 0; d < 5; ++d) {
        img.Fill_Rect(f * c, d * c, c, c, rows[d]);
        // The marks are 3, 4, 5 and 6 pixels wide, so a quarter taken from the wrong corner shows
        // in the picture.
        for (int q = 0; q < 4; ++q)
          img.Fill_Rect(f * c + q % 2 * h + 2, d * c + q / 2 * h + 2, 3 + q, 3, 0xFFFFFFFF);
        // The stripe lies at y 6, 10 or 14, between the upper and lower marks, so it covers
        // neither. Only the upper quarters therefore tell the frames apart.
        img.Fill_Rect(f * c, d * c + 4 * f + 6, c, 2, 0xFFE0F0FF);
      }
    return img;
  }
  // Three patterns by four directions (down, left, right, up); 32 x 48 cells.
  static Demo_Canvas Hero() {
    Demo_Canvas img(3 * 32, 4 * 48);
    const uint32_t bodies[4] = {0xFF3050C0, 0xFFC05030, 0xFF30A050, 0xFFA0A030};
    for (int r = 0; r < 4; ++r)
      for (int p = 0; p < 3; ++p) {
        int x0 = p * 32, y0 = r * 48;
        img.Fill_Rect(x0 + 9, y0 + 18, 14, 22, bodies[r]);
        img.Fill_Circle(x0 + 16, y0 + 12, 7, 0xFFF0C8A0);
        // The feet swing with the pattern: they start at x 7 and 21, then 10 and 18, then 13 and
        // 15.
        img.Fill_Rect(x0 + 10 + (p - 1) * 3, y0 + 40, 4, 8, 0xFF402010);
        img.Fill_Rect(x0 + 18 - (p - 1) * 3, y0 + 40, 4, 8, 0xFF402010);
      }
    return img;
  }
  static Demo_Canvas Shadow() {
    Demo_Canvas img(3 * 32, 4 * 16);
    for (int r = 0; r < 4; ++r)
      for (int p = 0; p < 3; ++p)
        for (int y = 0; y < 16; ++y)
          for (int x = 0; x < 32; ++x) {
            // The centre lies between pixels, at the middle of 0..31 and 0..15, so the ellipse is
            // symmetrical and leaves a clear rim of one pixel.
            double dx = (x - 15.5) / 15, dy = (y - 7.5) / 7;
            if (dx * dx + dy * dy < 1) img.Set(p * 32 + x, r * 16 + y, 0x80000000);
          }
    return img;
  }
  static Demo_Canvas Panorama_Image() {
    Demo_Canvas img(Fixture_Screen_W, Fixture_Screen_H);
    // The mixing weight runs from 0 in the top row to 254 in the bottom one.
    for (int y = 0; y < Fixture_Screen_H; ++y)
      for (int x = 0; x < Fixture_Screen_W; ++x)
        img.Set(x, y, Demo_Mix(0xFF203060, 0xFFE0A060, y * 256 / Fixture_Screen_H));
    // The gradient is the same across each row, so these discs are what makes a sideways shift
    // visible.
    for (int i = 0; i < 6; ++i) img.Fill_Circle(30 + i * 50, 60 + i % 2 * 30, 12, 0xFFFFF0C0);
    return img;
  }
  static Demo_Canvas Fog_Image() {
    Demo_Canvas img(Fixture_Screen_W, Fixture_Screen_H);
    for (int i = 0; i < 9; ++i) img.Fill_Circle(20 + i * 37 % 300, 30 + i * 53 % 200, 28, 0xFFF0F0FF);
    return img;
  }
  // Picture tiles: a two-frame 32 x 32 lantern and a 48 x 40 rock.
  static Demo_Canvas Lantern() {
    Demo_Canvas img(32, 64);
    for (int f = 0; f < 2; ++f) {
      img.Fill_Rect(12, f * 32 + 4, 8, 24, 0xFF404040);
      // The flame's colour is the only difference between the two frames.
      img.Fill_Circle(16, f * 32 + 10, 6, f ? 0xFFFFE060 : 0xFFFF9020);
    }
    return img;
  }
  static Demo_Canvas Rock() {
    // Larger than a 32 pixel tile on purpose: with the test's offsets of -8 it overhangs 8 pixels
    // left, right and above, and ends level with the tile's bottom.
    Demo_Canvas img(48, 40);
    img.Fill_Circle(24, 22, 17, 0xFF707880);
    img.Fill_Circle(18, 16, 5, 0xFFA0A8B0);
    return img;
  }

  void SetUp() override {
    folder = Enter_Test_Folder("map_draw", old_folder);
    ASSERT_FALSE(folder.empty());
    // Comes before the assignments below, so that they are made on a world already reset.
    Reset_World();
    The_Game_Settings = Game_Settings();
    The_Game_Settings.byte_settings[Byte_Character_Layout] = 4; // sheets of four directions
    The_Game_Player.eight_way_graphic = 0;
    Message_Box_Record(true);
    The_Game_Paths.exe_folder = folder;
    The_Game_Paths.data_folder = "Data/";
    The_Game_Paths.data_folder_path = folder + "Data/";
    File_Set_Game_Folder(folder);
    Screen_Metrics& m = The_Screen_Metrics;
    m.scale = 1, m.width = Fixture_Screen_W, m.height = Fixture_Screen_H, m.chip_size = Fixture_Chip;
    m.frame_interval = 1, m.filter_mode = 0;
    // These names are repeated in Build_Map, the database rows below and the tests; change them
    // together.
    const std::pair<const char*, Demo_Canvas> images[] = {{"MapChip/tiles.png", Base_Tiles()},
                                                          {"MapChip/water.png", Water()},
                                                          {Fixture_Hero, Hero()},
                                                          {"CharaChip/shadow.png", Shadow()},
                                                          {"Picture/pano.png", Panorama_Image()},
                                                          {"Picture/fog.png", Fog_Image()},
                                                          {"Picture/lantern.png", Lantern()},
                                                          {"Picture/rock.png", Rock()}};
    for (const auto& [name, canvas] : images) ASSERT_TRUE(canvas.Save_Png(folder + "Data/" + name)) << name;
    // System database: type 9 row 0 the shadow, type 13 row 0 the panorama.
    Database db;
    db.kind = Db_Kind_System;
    // A type's number is its position, so empty types fill 0 to 8 here and 10 to 12 below.
    for (int t = 0; t < 9; ++t) Add_Db_Type(db, "type" + std::to_string(t), {}, {}, {}, {});
    Add_Db_Type(db, "Shadows", {Db_Item_Spec{"File", 2, 0}}, {"Round"}, {}, {{"CharaChip/shadow.png"}});
    for (int t = 10; t < 13; ++t) Add_Db_Type(db, "type" + std::to_string(t), {}, {}, {}, {});
    Add_Db_Type(db, "Distant views",
                {Db_Item_Spec{"File", 2, 0}, Db_Item_Spec{"Speed x", 1, 0}, Db_Item_Spec{"Speed y", 1, 0},
                 Db_Item_Spec{"Parallax", 1, 0}},
                {"Sky"}, {{6, 2, 0}}, {{"Picture/pano.png"}});
    The_System_Database = db;
    Build_Map();
    Back_Buffer_Resize(Fixture_Screen_W, Fixture_Screen_H);
    Draw_Reset_State();
    Draw_Set_Screen(Back_Buffer_Screen);
    Screen_Clear();
  }

  // GoogleTest also calls this when an assertion in SetUp has failed. The folder is left last,
  // after the global state is reset.
  void TearDown() override {
    Message_Box_Record(false);
    Reset_World();
    The_Game_Settings = Game_Settings();
    Leave_Test_Folder(folder, old_folder);
  }

  // Layer 0 grass with shallows and one cell of every autotile shape; layer 1
  // stones and flowers; layer 2 tree tops and a fence.
  static void Build_Map() {
    Current_Map& map = The_Current_Map;
    map.map_id = 0;
    map.map_data.info.width = Fixture_Width;
    map.map_data.info.height = Fixture_Height;
    // Takes its size from the info fields, so width and height must be set first.
    map.map_data.Init_Layers();
    auto& L = map.map_data.layers;
    for (int x = 0; x < Fixture_Width; ++x)
      for (int y = 0; y < Fixture_Height; ++y) L[0][x][y] = Fixture_Grass;
    // Row 1: the five uniform shapes and two mixed ones.
    const int shapes[7] = {0, 1111, 2222, 3333, 4444, 1234, 4321};
    // Each of the four digits picks the shape of one quarter, a row of the water image. With i =
    // 5, cell (6, 1) gets 201234.
    for (int i = 0; i < 7; ++i) L[0][1 + i][1] = 200000 + shapes[i];
    for (int x = 8; x < 11; ++x) L[0][x][5] = Fixture_Shallows;
    L[1][2][3] = Fixture_Stone;
    L[1][9][2] = Fixture_Flower;
    L[1][3][6] = Fixture_Flower;
    L[2][5][3] = Fixture_Tree_Top;
    L[2][6][3] = Fixture_Tree_Top;
    for (int x = 1; x < 5; ++x) L[2][x][5] = Fixture_Fence;
    map.base_tile_file = "MapChip/tiles.png";
    map.autotile_files.assign(32, std::string());
    map.autotile_files[0] = "MapChip/water.png";
    // 32 entries come before the base tiles, then 16 for the 8 x 2 cells of the image.
    map.tile_flags.assign(32 + 16, 0);
    map.tile_flags[32 + Fixture_Tree_Top] = 0x10;
    map.tile_flags[32 + Fixture_Fence] = 0x100;
    map.tile_flags[32 + Fixture_Shallows] = 0x40;
    map.frame_counter = 25; // autotile frame 1
  }

  // An event with the hero's sheet at tile (tx, ty).
  static Game_Event Hero_At(int id, int tx, int ty, int direction, int pattern) {
    Game_Event e;
    e.id = id;
    e.Set_Graphic_File(Fixture_Hero);
    // Positions count half tiles: tile 5 is 10. The precise position is derived from x and y, so
    // it must be set after them, or the character would not count as at rest.
    e.x = 2 * tx, e.y = 2 * ty;
    e.precise_x = e.Rest_Precise_X();
    e.precise_y = e.Rest_Precise_Y();
    e.direction = direction;
    e.pattern = int16_t(pattern);
    e.page_bytes = {255};
    return e;
  }

  // What the game step does before a drawn frame, then the map.
  static void Draw_Map(Map_Screen& screen) {
    // The display position is in quarter pixels: 820 scrolls by 205.
    screen.tiles.scroll_x = The_Current_Map.display_x / 4;
    screen.tiles.scroll_y = The_Current_Map.display_y / 4;
    Draw_Set_Screen(Back_Buffer_Screen);
    // Several tests draw more than once, and this keeps the previous picture from showing through.
    Screen_Clear();
    screen.Draw();
    // Cleared after drawing, so the draw above still sees a pending request and the next one does
    // not.
    The_Runtime_State.graphic_reload_request = 0;
  }

  // Row by row from the top: pixel (x, y) is at y * 320 + x, so (300, 10) is entry 3500. The tone
  // test indexes it this way.
  static std::vector<uint32_t> Picture() {
    std::vector<uint32_t> pixels;
    pixels.reserve(size_t(Fixture_Screen_W) * Fixture_Screen_H);
    for (int y = 0; y < Fixture_Screen_H; ++y)
      for (int x = 0; x < Fixture_Screen_W; ++x) pixels.push_back(Graph_Get_Pixel(Back_Buffer_Screen, x, y));
    return pixels;
  }
};
