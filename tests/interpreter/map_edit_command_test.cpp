// The map editing commands on a 20 x 15 fixture map: movement during events,
// tile flags with their restore, the tile-set switch, and tiles written into a
// layer with the autotile shapes around them re-derived.
#include "interpreter_harness.h"

#include "data/game_settings.h"
#include "map/current_map.h"
#include "map/map_tiles.h"
#include "pictures/screen_state.h"
#include "shell/globals.h"
#include "shell/run_settings.h"
#include "shell/runtime_state.h"
#include "support/game_version.h"
#include "variables/variable_store.h"

namespace {

// The sides differ, so swapped x and y do not go unnoticed at the edges.
constexpr int Map_W = 20, Map_H = 15;
constexpr int32_t Var1 = 2000001; // a normal variable that holds an operand

// A cell of autotile number n with shape code s.
constexpr int32_t Auto(int n, int s) { return n * 100000 + s; }

// The fixture offers two tile sets whose flag tables differ in length and content, 48 zeros
// against 40 sevens, so a table left over from the wrong set is noticed. Layers are indexed by
// column first, then row.
struct Map_Edit_Test : Interpreter_Test {
  void SetUp() override {
    Interpreter_Test::SetUp();
    Use_Blank_Map(1, Map_W, Map_H);
    Current_Map& m = The_Current_Map;
    for (auto& column : m.map_data.layers[0]) std::fill(column.begin(), column.end(), 0); // plain grass
    Tile_Set a, b;
    a.files[0] = "MapChip/a.png";
    a.flags.assign(48, 0);
    b.name = "second";
    b.files[0] = "MapChip/b.png";
    b.files[1] = "MapChip/b_water.png";
    b.flags.assign(40, 7);
    b.tags.assign(40, 3);
    m.tile_sets.sets = {a, b};
    m.Use_Tile_Set(a);
    // Cleared at the end of the setup, so a 1 found later was set by the command under test.
    The_Runtime_State.tile_refresh_request = 0;
    The_Runtime_State.graphic_reload_request = 0;
    The_Runtime_State.span_table_dirty = 0;
  }
  void TearDown() override {
    Interpreter_Test::TearDown();
    // Tests here switch the data version; the default settings come back so that the next test
    // does not inherit it.
    The_Game_Settings = Game_Settings();
  }

  // One frame carries out the whole script, even with several commands. The scripts need no end
  // command; the list just runs out.
  void Run(const Script& script) {
    Start_Main(script);
    Run_Frames(1);
  }
  static int32_t Cell(int layer, int x, int y) { return The_Current_Map.map_data.layers[layer][x][y]; }
  static void Put(int layer, int x, int y, int32_t value) {
    The_Current_Map.map_data.layers[layer][x][y] = value;
  }
  // Cells of a layer that differ from `plain`.
  static int Changed(int layer, int32_t plain) {
    int n = 0;
    for (const auto& column : The_Current_Map.map_data.layers[layer])
      for (int32_t v : column) n += v != plain;
    return n;
  }
};

TEST_F(Map_Edit_Test, MoveDuringEventsSwitchesOnAndOff) {
  Run(Script().Add(230));
  EXPECT_EQ(The_Screen_State.move_during_events, 1);
  // Runs on the state left by the first script, so the 0 shows a real switch from on to off.
  Run(Script().Add(231));
  EXPECT_EQ(The_Screen_State.move_during_events, 0);
}

// Data counts as old when its version is below 230 or it is not UTF-8. Direction 1 turns its
// numbers into current ones by adding 16 from 16 upwards, so 16 becomes 32. Direction -1 goes
// back, 32 to 16, and gives -1 for 16 to 31, which old data has no number for. Direction 0 changes
// nothing.
TEST_F(Map_Edit_Test, TileNumberingBetweenOldAndCurrentData) {
  struct Case {
    int version, utf8, value, direction, expected;
  };
  const Case cases[] = {
      {230, 1, 40, 1, 40},
      {230, 1, 40, -1, 40}, // current data keeps its numbers
      {229, 1, 15, 1, 15},
      {229, 1, 16, 1, 32},
      {230, 0, 20, 1, 36},
      {229, 1, 20, -1, -1},
      {229, 1, 31, -1, -1},
      {229, 1, 32, -1, 16},
      {229, 1, 5, -1, 5},
      {229, 1, 20, 0, 20},
      {229, 1, INT32_MAX, 1, INT32_MAX}, // saturates: beyond every list
  };
  for (const Case& c : cases) {
    // The conversion reads the global data version, so this must succeed before each call.
    ASSERT_TRUE(Read_Game_Dat_Version(c.version, c.utf8 == 1));
    EXPECT_EQ(Map_Layer_From_Parameter(c.value, c.direction), c.expected)
        << c.version << " " << c.utf8 << " " << c.value << " " << c.direction;
  }
}

// A shape code has one digit per corner: top-left, top-right, bottom-left, bottom-right. A digit
// is 0 when neither side neighbour is the same autotile, 1 when only the vertical one is, 2 when
// only the horizontal one is, 3 when both are but the diagonal is not, and 4 when all three are.
// Leading zeros vanish, so 214 is 0214.
TEST_F(Map_Edit_Test, CornerShapesFromTheNeighbourhood) {
  Map_Layer_Cells cells(5, std::vector<int32_t>(5, 0));
  auto code_at = [&](int x, int y) { return Autotile_Neighbour_Code(cells, 5, 5, x, y); };
  cells[2][2] = Auto(3, 4444);
  EXPECT_EQ(code_at(2, 2), 0) << "alone among plain tiles";
  cells[0][0] = Auto(3, 4444);
  // At the map's corner the top-left digit is 4, as everything there lies outside. Top-right has
  // only its upper side, so 1; bottom-left only its left side, so 2; bottom-right neither, so 0.
  EXPECT_EQ(code_at(0, 0), 4120) << "outside the map counts as the same autotile";
  for (int x = 1; x <= 3; ++x)
    for (int y = 1; y <= 3; ++y) cells[x][y] = Auto(3, 0);
  EXPECT_EQ(code_at(2, 2), 4444);
  // Only the diagonal of (2, 2) changes, so its first digit drops from 4 to 3. For (2, 1) this
  // same cell is the left neighbour.
  cells[1][1] = Auto(4, 0); // another autotile on the top-left diagonal
  EXPECT_EQ(code_at(2, 2), 3444);
  EXPECT_EQ(code_at(2, 1), 214) << "top edge of the block, its left neighbour another autotile";
}

// Layers count from 1 in the arguments and from 0 in the map. Literal chip numbers 0 to 7 are
// autotiles, stored one higher, so chip 2 gives Auto(3, ...); from 8 on they are base tiles, chip
// 9 giving tile 1.
TEST_F(Map_Edit_Test, SetMapTileCases) {
  struct Case {
    const char* name;
    std::vector<int32_t> args;                                   // layer, x, y, w, h, tile
    std::vector<std::pair<std::pair<int, int>, int32_t>> expect; // (x, y) on layer 0 -> value
    int changed;                                                 // cells of layer 0 no longer plain
    int reports;
  };
  // The changed count catches stray writes that the listed cells would miss. Base tile 0 equals
  // the plain cell, so its case expects 0 changes although four cells are written. The right-edge
  // case asks for 100 columns from x 15 and gets 15 to 19. INT32_MIN is among the values because
  // taking 1 off it would overflow.
  const Case cases[] = {
      {"single autotile among plain tiles gets shape 0", {1, 5, 5, 1, 1, 2}, {{{5, 5}, Auto(3, 0)}}, 1, 0},
      {"single autotile in the map corner", {1, 0, 0, 1, 1, 2}, {{{0, 0}, Auto(3, 4120)}}, 1, 0},
      {"a block keeps full shapes inside, outlines its edge",
       {1, 4, 4, 4, 4, 2},
       {{{4, 4}, Auto(3, 214)},
        {{5, 4}, Auto(3, 2244)},
        {{5, 5}, Auto(3, 4444)},
        {{6, 6}, Auto(3, 4444)},
        {{7, 7}, Auto(3, 4120)}},
       16,
       0},
      {"clipped at the right edge: 5 columns", {1, 15, 2, 100, 1, 9}, {{{15, 2}, 1}, {{19, 2}, 1}}, 5, 0},
      {"base tile from chip number 8", {1, 3, 3, 2, 2, 8}, {{{3, 3}, 0}}, 0, 0},
      {"empty autotile keeps its full shape", {1, 3, 3, 1, 1, 0}, {{{3, 3}, Auto(1, 4444)}}, 1, 0},
      {"layer argument 4 does nothing", {4, 3, 3, 1, 1, 2}, {}, 0, 0},
      {"layer argument 0 does nothing", {0, 3, 3, 1, 1, 2}, {}, 0, 0},
      {"x outside the map does nothing", {1, 20, 3, 1, 1, 2}, {}, 0, 0},
      {"negative y does nothing", {1, 3, -1, 1, 1, 2}, {}, 0, 0},
      {"tile index beyond the tile list is reported (in test play)", {1, 3, 3, 1, 1, 100}, {}, 0, 1},
      {"chip number that does not convert is reported", {1, 3, 3, 1, 1, -5}, {}, 0, 1},
      {"the lowest chip number is reported", {1, 3, 3, 1, 1, INT32_MIN}, {}, 0, 1},
      {"the lowest layer argument does nothing", {INT32_MIN, 3, 3, 1, 1, 2}, {}, 0, 0},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh world. The test framework has already run SetUp once and runs
    // TearDown once more after the loop, so both must bear being repeated.
    SetUp();
    // Must follow SetUp, which builds the world anew.
    The_Run_Settings.test_play = 1; // the out-of-list index is reported to the game's author
    Run(Script().Add(242, 0, c.args));
    for (const auto& [at, value] : c.expect) EXPECT_EQ(Cell(0, at.first, at.second), value) << c.name;
    EXPECT_EQ(Changed(0, 0), c.changed) << c.name;
    EXPECT_EQ(int(errors.reports.size()), c.reports) << c.name;
    TearDown();
  }
}

TEST_F(Map_Edit_Test, EmptyAutotileReshapesTheAutotilesAroundIt) {
  for (int x = 2; x <= 4; ++x)
    for (int y = 2; y <= 4; ++y) Put(1, x, y, Auto(2, 4444));
  // The rest of the blank layer becomes plain tiles, so the outer sides of the 3 x 3 block face
  // plain ground.
  for (auto& column : The_Current_Map.map_data.layers[1])
    for (int32_t& v : column)
      if (v == Map_Empty_Cell) v = 0;
  // Layer argument 2 is layer index 1. Only the middle cell is written, yet the cells around it
  // change shape, since the empty autotile no longer matches them.
  Run(Script().Add(242, 0, {2, 3, 3, 1, 1, 0}));
  EXPECT_EQ(Cell(1, 3, 3), Auto(1, 4444));
  EXPECT_EQ(Cell(1, 2, 2), Auto(2, 213)) << "its bottom-right corner now faces the hole";
  // Up is plain ground and down is the hole, so each of the four corners keeps only its horizontal
  // neighbour: 2222.
  EXPECT_EQ(Cell(1, 3, 2), Auto(2, 2222));
  // Its top-left corner has both sides but the hole on the diagonal, hence the 3; the other digits
  // are those of an outer corner.
  EXPECT_EQ(Cell(1, 4, 4), Auto(2, 3120));
}

// A number read from a variable is a tile-set index in the data's own numbering, unlike a literal,
// which is a chip number. With version 229, 17 becomes 17 + 16 = 33, and 33 - 32 is base tile 1.
TEST_F(Map_Edit_Test, SetMapTileFromVariablesUsesTheDataNumbering) {
  // Base tile 1 is tile-set index 33; older games number it 16 lower.
  for (auto [version, value] : {std::pair{229, 17}, std::pair{230, 33}}) {
    ASSERT_TRUE(Read_Game_Dat_Version(version));
    The_Variable_Store.Set_Number(Var1, value);
    Run(Script().Add(242, 0, {1, 6, 6, 1, 1, Var1}));
    EXPECT_EQ(Cell(0, 6, 6), 1) << version;
    // Overwrites the cell with the empty autotile, so the second pass cannot pass on the tile left
    // by the first.
    Run(Script().Add(242, 0, {1, 6, 6, 1, 1, 0}));
  }
  // Version 229 again, because only old data has 16 added, and INT32_MAX must survive that
  // addition.
  ASSERT_TRUE(Read_Game_Dat_Version(229));
  The_Variable_Store.Set_Number(Var1, INT32_MAX);
  Run(Script().Add(242, 0, {1, 7, 7, 1, 1, Var1}));
  EXPECT_EQ(Cell(0, 7, 7), 0);
  EXPECT_TRUE(errors.reports.empty()) << "an index beyond the tiles writes nothing, silently";
  The_Run_Settings.test_play = 1;
  Run(Script().Add(242, 0, {1, 7, 7, 1, 1, Var1}));
  EXPECT_EQ(Cell(0, 7, 7), 0);
  EXPECT_EQ(errors.reports.size(), 1u) << "test play tells the game's author";
}

TEST_F(Map_Edit_Test, SetMapTileStaysInsideTheLayersWhateverTheHeaderSays) {
  The_Current_Map.map_data.info.width = 40; // the layers hold 20 columns
  The_Current_Map.map_data.info.height = 30;
  // The first write, at x 30, fits the header but not the layers and does nothing. The second
  // starts at (15, 14) and is cut to columns 15 to 19 of the last row, which makes 5 cells.
  Run(Script().Add(242, 0, {1, 30, 3, 1, 1, 9}).Add(242, 0, {1, 15, 14, 100, 100, 9}));
  EXPECT_EQ(Changed(0, 0), 5);
  EXPECT_EQ(Cell(0, 19, 14), 1);
}

TEST_F(Map_Edit_Test, SetMapTileMarksThePictureTileSpansInPictureTileMode) {
  The_Screen_State.tile_mode = 1;
  Run(Script().Add(242, 0, {1, 1, 1, 1, 1, 9}));
  EXPECT_EQ(The_Runtime_State.span_table_dirty, 1);
}

// The command addresses the flag table by chip number: autotile chips are their own entry, while
// base tiles start at 32, so chip 9 is entry 33. The value is not looked up as a variable; Var1 is
// stored as the number 2000001.
TEST_F(Map_Edit_Test, ChangeTileSettingCases) {
  struct Case {
    const char* name;
    int tile_mode;
    std::vector<int32_t> args;
    int index; // entry expected to hold `value`, -1 none changed
    int32_t value;
    int reports; // in test play; none outside it
  };
  const Case cases[] = {
      {"chip 9 is base tile 1 at entry 33", 0, {9, 77}, 33, 77, 0},
      {"autotile chip 3", 0, {3, 5}, 3, 5, 0},
      {"picture-tile mode adds one", 1, {9, 77}, 34, 77, 0},
      {"the value is taken as written", 0, {9, Var1}, 33, Var1, 0},
      {"beyond the table: nothing, reported in test play", 0, {999, 5}, -1, 0, 1},
  };
  for (const Case& c : cases)
    for (int test_play : {0, 1}) {
      SetUp();
      The_Run_Settings.test_play = test_play;
      The_Screen_State.tile_mode = c.tile_mode;
      Run(Script().Add(240, 0, c.args));
      // The expected table is the untouched initial one with at most one entry replaced. Comparing
      // whole tables also catches a write to a wrong entry.
      std::vector<int32_t> want = The_Current_Map.initial_tile_flags;
      if (c.index >= 0) want[size_t(c.index)] = c.value;
      EXPECT_EQ(The_Current_Map.tile_flags, want) << c.name;
      EXPECT_EQ(The_Runtime_State.tile_refresh_request, 1)
          << c.name << ": the tiles are refreshed in every case";
      EXPECT_EQ(int(errors.reports.size()), test_play ? c.reports : 0) << c.name;
      TearDown();
    }
}

TEST_F(Map_Edit_Test, ChangeTileSettingRestoreUndoesEveryChange) {
  // The argument -1000000, given without a value, copies the initial flags back, so both earlier
  // changes disappear in the same frame.
  Run(Script().Add(240, 0, {9, 77}).Add(240, 0, {3, 1}).Add(240, 0, {-1000000}));
  EXPECT_EQ(The_Current_Map.tile_flags, The_Current_Map.initial_tile_flags);
  EXPECT_EQ(The_Runtime_State.tile_refresh_request, 1);
}

TEST_F(Map_Edit_Test, ChangeTileSetTakesEveryTableOfTheNewSet) {
  The_Screen_State.tile_mode = 1;
  // Set numbers count from 0, so 1 read from the variable selects the second set.
  The_Variable_Store.Set_Number(Var1, 1);
  Run(Script().Add(241, 0, {Var1}));
  const Current_Map& m = The_Current_Map;
  EXPECT_EQ(m.tile_set.name, "second");
  EXPECT_EQ(m.base_tile_file, "MapChip/b.png");
  // The set's file list begins with the base tile file, so its entry 1 becomes autotile file 0.
  EXPECT_EQ(m.autotile_files[0], "MapChip/b_water.png");
  EXPECT_EQ(m.tile_flags, std::vector<int32_t>(40, 7));
  // The initial flags are replaced as well; otherwise a later restore would bring back the flags
  // of the old set.
  EXPECT_EQ(m.initial_tile_flags, m.tile_flags);
  EXPECT_EQ(m.tile_tags, std::vector<uint8_t>(40, 3));
  const Runtime_State& rs = The_Runtime_State;
  EXPECT_EQ(rs.graphic_reload_request, 1);
  EXPECT_EQ(rs.tile_refresh_request, 1);
  EXPECT_EQ(rs.span_table_dirty, 1);
  EXPECT_TRUE(errors.reports.empty());
}

TEST_F(Map_Edit_Test, ChangeTileSetOutsideTheListChangesNothingAndIsReportedInTestPlay) {
  // With two sets the valid numbers are 0 and 1, so these are the nearest ones outside on either
  // side.
  for (int32_t n : {2, -1})
    for (int test_play : {0, 1}) {
      SetUp();
      The_Run_Settings.test_play = test_play;
      // A full copy taken before the command, since the map is global and would otherwise be
      // compared with itself.
      const Current_Map before = The_Current_Map;
      Run(Script().Add(241, 0, {n}));
      EXPECT_EQ(The_Current_Map.tile_set, before.tile_set) << n;
      EXPECT_EQ(The_Current_Map.tile_flags, before.tile_flags) << n;
      // A refused tile set asks for no refresh, whereas the tile setting command requests one even
      // when it changes nothing.
      EXPECT_EQ(The_Runtime_State.tile_refresh_request, 0) << n;
      EXPECT_EQ(int(errors.reports.size()), test_play) << n;
      TearDown();
    }
}

} // namespace
