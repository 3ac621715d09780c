// A frame whose opaque ground covers the screen is drawn without clearing
// the screen first; every other frame clears it. Either way the frame the
// game step draws over the last frame's leftovers is the frame drawn after a
// clear.
#include <functional>

#include "driver/game_step.h"
#include "driver/graphics_restore.h"
#include "map_draw_fixture.h"
#include "pictures/mask_layer.h"

namespace {

struct Ground_Cover_Test : Map_Draw_Test {};

constexpr uint32_t Leftover = 0xFFFF00FF; // what the last frame left on the screen

void Narrow_Map() {
  Current_Map& map = The_Current_Map;
  map.map_data.info.width = 8; // 256 of the screen's 320 pixels
  map.map_data.Init_Layers();
  for (auto& column : map.map_data.layers[0])
    for (int32_t& cell : column) cell = Fixture_Grass;
}

} // namespace

TEST_F(Ground_Cover_Test, TheFrameIsTheSameWithOrWithoutAClear) {
  struct Case {
    const char* name;
    std::function<void()> set_up;
  };
  const Case cases[] = {
      {"grass, shallows and water autotiles of every shape", [] {}},
      {"a mostly clear flower on the ground",
       [] { The_Current_Map.map_data.layers[0][3][3] = Fixture_Flower; }},
      {"a tile number beyond the tile set", [] { The_Current_Map.map_data.layers[0][4][2] = 40; }},
      {"a map narrower than the screen", Narrow_Map},
      {"a narrow map that loops",
       [] {
         Narrow_Map();
         The_Current_Map.loop_x = 1;
       }},
      {"the map zoomed out", [] { The_Current_Map.Start_Zoom(160, 120, 50, 0); }},
      {"the map shaking sideways", [] { The_Current_Map.Start_Shake(9, 9, 1, 60); }},
      {"the mask screen over the map",
       [] {
         The_Mask_Layer.Create();
         Mask_Screen_Fill(1);
         The_Screen_State.map_mask_on = 1;
       }},
  };
  for (const Case& c : cases) {
    The_Current_Map = Current_Map();
    Build_Map();
    The_Screen_State.map_mask_on = 0;
    c.set_up();
    Map_Screen screen;
    screen.Update();
    Draw_Set_Screen(Back_Buffer_Screen);
    Mask_Screen_Set_Active(0);
    Draw_Box(0, 0, Fixture_Screen_W, Fixture_Screen_H, Color_From_Rgb(255, 0, 255), 1);
    screen.frame_loop.draw_flag = 1;
    Game_Step(screen);
    ASSERT_EQ(screen.frame_loop.drew_last_frame, 1) << c.name;
    const std::vector<uint32_t> stepped = Picture();
    Draw_Map(screen); // the same frame after a clear
    const std::vector<uint32_t> cleared = Picture();
    int leftovers = 0;
    for (uint32_t p : stepped) leftovers += p == Leftover;
    EXPECT_EQ(leftovers, 0) << c.name;
    EXPECT_TRUE(stepped == cleared) << c.name;
    Mask_Screen_Fill(0);
    The_Mask_Layer = Mask_Layer();
  }
}

// Tile images loaded again into their graphs (the graphics restored after the
// device was reset) are looked at anew: grass that became clear on disk lets
// the clear show, not the last frame.
TEST_F(Ground_Cover_Test, ReloadedTileImagesAreLookedAtAgain) {
  Map_Screen screen;
  screen.Update();
  auto step = [&] {
    Draw_Set_Screen(Back_Buffer_Screen);
    Mask_Screen_Set_Active(0);
    Draw_Box(0, 0, Fixture_Screen_W, Fixture_Screen_H, Color_From_Rgb(255, 0, 255), 1);
    screen.frame_loop.draw_flag = 1;
    Game_Step(screen);
    int leftovers = 0;
    for (uint32_t p : Picture()) leftovers += p == Leftover;
    return leftovers;
  };
  EXPECT_EQ(step(), 0);
  Demo_Canvas tiles = Base_Tiles();
  tiles.Fill_Rect(0, 0, Fixture_Chip, Fixture_Chip, 0x00000000); // the grass cell, clear
  ASSERT_TRUE(tiles.Save_Png(folder + "Data/MapChip/tiles.png"));
  Set_Mode_Restore_Graphics();
  EXPECT_EQ(step(), 0);
  std::vector<uint32_t> stepped = Picture();
  Draw_Map(screen);
  EXPECT_TRUE(stepped == Picture());
}
