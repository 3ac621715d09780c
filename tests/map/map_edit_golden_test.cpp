// Golden pictures of the map after script commands: tiles written over the
// fixture's autotile row with the outline of the water reshaped, the screen
// shaken on both channels, and the map zoomed by the effect command. Every
// pixel must match.
#include "map_draw_fixture.h"
#include "support/screen_golden.h"

namespace {

struct Map_Edit_Golden_Test : Map_Draw_Test {
  void SetUp() override {
    Map_Draw_Test::SetUp();
    The_Runtime_State.scene_index = 1;
  }
  // Runs a script on the main interpreter until it waits or ends.
  static void Run_Script(const Script& script) {
    Event_Interpreter& in = The_Screen_State.main_interpreter;
    in.Own_Commands = script.commands;
    in.Start(&in.Own_Commands, -1, -1);
    in.Run();
  }
  void Expect_Golden(const char* name) {
    Map_Screen screen;
    screen.Update();
    Draw_Map(screen);
    EXPECT_TRUE(Matches_Shell_Golden(name, Picture(), Fixture_Screen_W, Fixture_Screen_H));
    for (const Error_Report& r : errors.reports) ADD_FAILURE() << r.All();
  }
  static void Place_Player(int tx, int ty) {
    Game_Player& player = The_Game_Player;
    player.Set_Graphic_File(Fixture_Hero);
    player.x = 2 * tx, player.y = 2 * ty;
    player.precise_x = player.Rest_Precise_X();
    player.precise_y = player.Rest_Precise_Y();
    player.direction = 2;
    player.page_bytes = {0};
  }
};

// Chip numbers of the tile command: 1 is the water autotile, 8 + t base tile t.
constexpr int32_t Water_Chip = 1, Stone_Chip = 8 + Fixture_Stone, Grass_Chip = 8 + Fixture_Grass;

TEST_F(Map_Edit_Golden_Test, SetTilesReshapeTheAutotilesAroundThem) {
  // A pond under the sample row: the row's cells join it; a stone in the
  // pond and a grass cut through the row open it again; a single cell in
  // the corner takes the outside as water.
  Run_Script(Script()
                 .Add(242, 0, {1, 2, 2, 6, 3, Water_Chip})
                 .Add(242, 0, {1, 4, 3, 1, 1, Stone_Chip})
                 .Add(242, 0, {1, 6, 1, 1, 1, Grass_Chip})
                 .Add(242, 0, {1, 11, 8, 1, 1, Water_Chip})
                 .Add(242, 0, {1, 9, 7, 1, 1, Water_Chip}));
  auto& L = The_Current_Map.map_data.layers;
  EXPECT_EQ(L[0][4][2], 200000 + 4422) << "the pond's cell above the stone";
  EXPECT_EQ(L[0][11][8], 200000 + 214) << "the corner cell";
  EXPECT_EQ(L[0][9][7], 200000) << "alone among grass";
  Expect_Golden("map_set_tile_outline");
}

TEST_F(Map_Edit_Golden_Test, ShakenOnBothChannels) {
  Place_Player(5, 4);
  Run_Script(Script()
                 .Add(280, 0, {3 | 2 << 4 | 1 << 8, 60})   // horizontal: strength 3, speed 2
                 .Add(280, 0, {2 | 3 << 4 | 0 << 8, 60})); // vertical: strength 2, speed 3
  for (int i = 0; i < 4; ++i) The_Current_Map.Update_Shake();
  EXPECT_EQ(The_Current_Map.shake_offset_x, 14);
  EXPECT_EQ(The_Current_Map.shake_offset_y, 7);
  Expect_Golden("map_shaken");
}

TEST_F(Map_Edit_Golden_Test, ZoomedByTheEffectCommand) {
  Place_Player(3, 5);
  // Map and screen, effect 0: 150 % about (80, 60) over 10 frames.
  Run_Script(Script().Add(290, 0, {2 | 0 << 4, 10, 0, 0, 80, 60, 150}));
  for (int i = 0; i < 10; ++i) The_Current_Map.Update_Zoom();
  EXPECT_EQ(The_Current_Map.Zoom_Percent(), 150);
  Expect_Golden("map_zoom_effect_150");
}

} // namespace
