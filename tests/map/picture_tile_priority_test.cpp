// Picture-tile mode: the priority a tile-setting command (240) gives a tile
// holds back that tile and not its neighbour, and cell values -33 to -1 draw
// the picture tiles 0 to 32.
#include "map_draw_fixture.h"

namespace {

struct Picture_Tile_Priority_Test : Map_Draw_Test {
  void SetUp() override {
    Map_Draw_Test::SetUp();
    The_Runtime_State.scene_index = 1;
    Screen_State& ss = The_Screen_State;
    ss.tile_mode = 1;
    ss.tile_files.assign(40, std::string());
    ss.tile_offsets_x.assign(40, 0);
    ss.tile_offsets_y.assign(40, 0);
    ss.tile_frame_counts.assign(40, 1);
    ss.tile_frame_intervals.assign(40, 1);
    // Picture-tile index v + 33 for a plain value v, v / 100000 for an autotile value.
    for (int i : {0, 32, 34, 35}) ss.tile_files[size_t(i)] = "Picture/rock.png";
    auto& L = The_Current_Map.map_data.layers;
    for (int layer = 0; layer < 3; ++layer)
      for (int x = 0; x < Fixture_Width; ++x)
        for (int y = 0; y < Fixture_Height; ++y) L[size_t(layer)][size_t(x)][size_t(y)] = 100000;
    L[0][1][1] = 1;   // index 34: base tile 1, chip 9 of the commands
    L[0][3][1] = 2;   // index 35: its neighbour, base tile 2
    L[0][5][1] = -1;  // index 32
    L[0][7][1] = -33; // index 0
    L[0][9][1] = -34; // index -1: outside the table, nothing
    The_Current_Map.tile_flags.assign(48, 0);
  }
  static void Run_Script(const Script& script) {
    Event_Interpreter& in = The_Screen_State.main_interpreter;
    in.Own_Commands = script.commands;
    in.Start(&in.Own_Commands, -1, -1);
    in.Run();
  }
  // Whether the rock shows in cell (x, 1) after drawing one pass.
  static bool Rock_In_Cell(int x) {
    return (Graph_Get_Pixel(Back_Buffer_Screen, x * Fixture_Chip + 24, Fixture_Chip + 22) & 0xFFFFFF) != 0;
  }
};

TEST_F(Picture_Tile_Priority_Test, TheCommandsPriorityHoldsBackItsOwnTile) {
  Run_Script(Script().Add(240, 0, {9, 0x10}).End()); // base tile 1 over the characters
  Map_Screen screen;
  screen.Update();
  for (int pass : {0, 2}) {
    Draw_Set_Screen(Back_Buffer_Screen);
    Screen_Clear();
    if (pass == 2) screen.tiles.Draw(0, -1); // the lower pass first, as every frame
    Screen_Clear();
    screen.tiles.Draw(pass, -1);
    EXPECT_EQ(Rock_In_Cell(1), pass == 2) << "the tile the command named, pass " << pass;
    EXPECT_EQ(Rock_In_Cell(3), pass == 0) << "its neighbour, pass " << pass;
  }
  for (const Error_Report& r : errors.reports) ADD_FAILURE() << r.All();
}

TEST_F(Picture_Tile_Priority_Test, NegativeCellsDrawTheFirstPictureTiles) {
  Map_Screen screen;
  screen.Update();
  Draw_Set_Screen(Back_Buffer_Screen);
  Screen_Clear();
  screen.tiles.Draw(0, -1);
  EXPECT_TRUE(Rock_In_Cell(5)) << "-1: index 32";
  EXPECT_TRUE(Rock_In_Cell(7)) << "-33: index 0";
  EXPECT_FALSE(Rock_In_Cell(9)) << "-34: outside the table";
  EXPECT_TRUE(errors.reports.empty()) << errors.reports.front().All();
}

} // namespace
