// The variable operation plus command on a small map with two events, the
// player and pictures: character, position, system and picture values, the
// assignment kinds, the indirect target and the once-only position report.
#include <climits>

#include "catalog/message_catalog.h"
#include "data/game_settings.h"
#include "interpreter_harness.h"
#include "map/current_map.h"
#include "map/game_character.h"
#include "pictures/picture_list.h"
#include "shell/globals.h"
#include "shell/input_state.h"
#include "shell/run_settings.h"
#include "shell/runtime_state.h"
#include "support/game_version.h"
#include "variables/variable_store.h"

namespace {

constexpr int32_t V0 = 2000000;

// Flag word: assignment kind, source, position property and extra bits.
int32_t Flags(int assignment, int source, int property = 0, int32_t extra = 0) {
  return (assignment << 8) | (source << 12) | (property << 16) | extra;
}
constexpr int32_t Limit = 1, Indirect = 0x10, Half_Tiles = 0x20;

struct Variable_Plus_Test : Interpreter_Test {
  void SetUp() override {
    Interpreter_Test::SetUp();
    Game_Settings& g = The_Game_Settings;
    ASSERT_TRUE(Read_Game_Dat_Version(250));
    g.byte_settings.resize(size_t(Byte_Setting_Count));
    Current_Map& m = The_Current_Map;
    m.map_id = 4;
    m.map_data.info.width = 20;
    m.map_data.info.height = 15;
    m.map_data.info.tileset = 2;
    m.map_data.Init_Layers();
    m.map_data.layers[0][2][3] = 5; // tileset index 37 (empty cells hold index 0)
    m.tile_tags.assign(64, 0);
    m.tile_tags[37] = 9;
    m.tile_flags.assign(64, 0);
    m.tile_flags[37] = 0x40 | 0x100 | 0x10;
    m.events.clear();
    m.events.reserve(2);
    for (int id : {3, 5}) {
      Map_Event_Data e;
      e.head.id = id;
      e.head.x = id == 3 ? 1 : 6;
      e.head.y = 1;
      e.pages = {Event_Page()};
      e.pages[0].attributes = {0, 3, 4};
      e.pages[0].conditions.trigger = 2;
      // Event 5's only page never holds (0 > 1): it has no active page.
      if (id == 5) e.pages[0].conditions.ops[0] = 0x01, e.pages[0].conditions.right[0] = 1;
      m.map_data.events.push_back(e);
      m.events.emplace_back(4, e);
    }
    // The map's refresh chooses each event's page, as entering the map does.
    m.Refresh_Events();
    ASSERT_EQ(m.events[0].active_page, 0);
    ASSERT_EQ(m.events[1].active_page, -1);
    The_Game_Player.x = 5;
    The_Game_Player.y = 4;
    // Pictures 1 and 7.
    The_Picture_List.pictures.clear();
    for (int id : {1, 7}) {
      Picture p;
      p.id = id;
      p.x = p.x_start = 30 * id;
      p.y = p.y_start = 40;
      p.opacity = p.opacity_start = 200;
      The_Picture_List.pictures.push_back(p);
    }
    The_Picture_List.Rebuild_Picture_Index();
  }
  void TearDown() override {
    The_Picture_List.pictures.clear();
    Interpreter_Test::TearDown();
  }
  // Runs one command on variable 0 holding `current`; its new value.
  int32_t Run_124(int32_t flags, int32_t a3, int32_t a4, int32_t current = 0, int map_event = -1) {
    The_Variable_Store.Set_Number(V0, current);
    Start_Main(Script().Add(124, 0, {V0, flags, a3, a4}).End(), map_event);
    Run_Frames(1);
    return Var(0);
  }
};

struct Case {
  const char* name;
  int32_t flags, a3, a4, expected;
};

} // namespace

TEST_F(Variable_Plus_Test, CharacterProperties) {
  const Case cases[] = {
      {"tile x of the player at half tile 5", Flags(0, 1), -2, 0, 2},
      {"tile y", Flags(0, 1), -2, 1, 2},
      {"half-tile x", Flags(0, 1), -2, 2, 5},
      {"event id", Flags(0, 1), 3, 10, 3},
      {"active page + 1", Flags(0, 1), 3, 12, 1},
      {"trigger", Flags(0, 1), 3, 13, 2},
      {"trigger without an active page", Flags(0, 1), 5, 13, -1},
      {"contact range x", Flags(0, 1), 3, 14, 3},
      {"contact range y", Flags(0, 1), 3, 15, 4},
      {"contact range without a page", Flags(0, 1), 5, 14, 0},
      {"the player has no page", Flags(0, 1), -2, 12, 0},
      {"property 23 and above", Flags(0, 1), 3, 23, 0},
      {"no sprite, no cells", Flags(0, 1), 3, 21, 0},
      {"a character that names nobody", Flags(0, 1), 9, 0, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(Run_124(c.flags, c.a3, c.a4, 77), c.expected) << c.name;
  // The halving truncates toward zero, then the position wraps onto the map.
  for (auto [x, tile, half] : {std::tuple{5, 2, 5}, {-1, 0, 39}, {-3, 19, 37}, {40, 0, 0}}) {
    The_Game_Player.x = x;
    EXPECT_EQ(Run_124(Flags(0, 1), -2, 0), tile) << x;
    EXPECT_EQ(Run_124(Flags(0, 1), -2, 2), half) << x;
  }
  // An erased event of a recent game: -1 for all but its id.
  ASSERT_TRUE(Read_Game_Dat_Version(321));
  The_Current_Map.events[0].erased = 1;
  EXPECT_EQ(Run_124(Flags(0, 1), 3, 5), -1);
  EXPECT_EQ(Run_124(Flags(0, 1), 3, 10), 3);
  // A damaged map of width and height 0 divides by nothing.
  The_Current_Map.map_data.info.width = 0;
  The_Current_Map.map_data.info.height = 0;
  EXPECT_EQ(Run_124(Flags(0, 1), -2, 0), 0);
  EXPECT_EQ(Run_124(Flags(0, 1), -2, 3), 0);
  EXPECT_EQ(Run_124(Flags(0, 1), -2, 11, 5), 1) << "every place of a map one tile wide is near the screen";
  EXPECT_EQ(Run_124(Flags(0, 2, 2), 1, 1, 5), 1) << "every cell of such a map blocks";
}

// Look, animation and movement of a character.
TEST_F(Variable_Plus_Test, AnimationAndMovementProperties) {
  Game_Player& player = The_Game_Player;
  player.height_offset = 6;
  player.direction = 8;
  player.pattern = 2;
  player.page_bytes = {1, 0, 0};
  EXPECT_EQ(Run_124(Flags(0, 1), -2, 4), 6);
  EXPECT_EQ(Run_124(Flags(0, 1), -2, 5), 8);
  EXPECT_EQ(Run_124(Flags(0, 1), -2, 8), 1);
  player.page_bytes.clear();
  EXPECT_EQ(Run_124(Flags(0, 1), -2, 8), -1) << "no page bytes";
  struct Cell_Case {
    int chip_kind;
    bool busy;
    int32_t expected;
  };
  const Cell_Case cells[] = {{0, false, 2}, {-1, true, 0}, {1, false, 0},
                             {1, true, 3},  {2, false, 2}, {2, true, 5}};
  for (const Cell_Case& c : cells) {
    player.chip_kind = int16_t(c.chip_kind);
    player.moving = player.moving_before = player.moving_two_ago = c.busy ? 1 : 0;
    player.pattern = 2;
    EXPECT_EQ(Run_124(Flags(0, 1), -2, 16), c.expected) << c.chip_kind << " busy " << c.busy;
  }
  // Moving: the player while busy or moved by pixels; an event while away from its rest position.
  player.moving = player.moving_before = player.moving_two_ago = 0;
  EXPECT_EQ(Run_124(Flags(0, 1), -2, 17), 0);
  player.pixel_move_x = 3;
  EXPECT_EQ(Run_124(Flags(0, 1), -2, 17), 1);
  // The handler alone: a frame's map update would bring the event to rest first.
  Game_Event& three = The_Current_Map.events[0];
  three.precise_x = three.Rest_Precise_X() + 8;
  const Script moving = Script().Add(124, 0, {V0, Flags(0, 1), 3, 17});
  Main().Current_Command = &moving.commands[0];
  Main().Command_Set_Variable_Plus();
  Main().Current_Command = nullptr;
  EXPECT_EQ(Var(0), 1);
  EXPECT_EQ(Run_124(Flags(0, 1), 5, 16), 0) << "no active page";
  EXPECT_EQ(Run_124(Flags(0, 1), 5, 17), 0) << "no active page";
}

TEST_F(Variable_Plus_Test, PositionProperties) {
  const Case cases[] = {
      {"tag in tiles", Flags(0, 2, 0), 2, 3, 9},
      {"tag in half tiles (the row below the foot)", Flags(0, 2, 0, Half_Tiles), 4, 5, 9},
      {"tag of layer 0 in half tiles: the cell itself", Flags(0, 2, 8, Half_Tiles), 5, 7, 9},
      {"event at a tile", Flags(0, 2, 1), 1, 1, 3},
      {"event at a half tile", Flags(0, 2, 1, Half_Tiles), 2, 2, 3},
      {"no event there", Flags(0, 2, 1), 2, 2, -1},
      {"topmost tile number", Flags(0, 2, 4), 2, 3, 37},
      {"tile number of layer 0", Flags(0, 2, 5), 2, 3, 37},
      {"tile number of an empty layer", Flags(0, 2, 6), 2, 3, 0},
      {"tag of layer 0", Flags(0, 2, 8), 2, 3, 9},
      {"tag of layer 1", Flags(0, 2, 9), 2, 3, 0},
      {"passability digest", Flags(0, 2, 17), 2, 3, 11},
      {"no tile renderer", Flags(0, 2, 11), 2, 3, -1},
      {"property 20", Flags(0, 2, 20), 2, 3, 0},
      {"outside: tile number", Flags(0, 2, 5), 20, 3, -1},
      {"outside: tag", Flags(0, 2, 0), -1, 3, 0},
      {"outside: flags", Flags(0, 2, 17), 2, 15, -1},
      {"outside in half tiles", Flags(0, 2, 5, Half_Tiles), 40, 0, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(Run_124(c.flags, c.a3, c.a4, 77), c.expected) << c.name;
  // The tag in half tiles: a game of version 203 to 317 reads the row below
  // the foot, a recent one (318 and later) the cell itself.
  struct Version_Case {
    int version;
    int32_t x, y, expected;
  };
  for (const Version_Case& c : {Version_Case{250, 4, 5, 9}, Version_Case{250, 5, 7, 0},
                                Version_Case{318, 5, 7, 9}, Version_Case{318, 4, 5, 0}}) {
    The_Game_Settings.word_settings[size_t(Word_Data_Version)] = c.version;
    EXPECT_EQ(Run_124(Flags(0, 2, 0, Half_Tiles), c.x, c.y), c.expected)
        << c.version << " at " << c.x << "," << c.y;
  }
  The_Game_Settings.word_settings[size_t(Word_Data_Version)] = 250;
  // Positions at the edge of the 32-bit range read nothing, without overflowing.
  for (int property : {2, 3, 8, 9, 10})
    for (int32_t edge : {INT_MAX, INT_MIN}) {
      The_Variable_Store.Set_Number(V0 + 8, edge); // a script computed it
      EXPECT_EQ(Run_124(Flags(0, 2, property), V0 + 8, V0 + 8), property <= 3 ? 1 : 0)
          << property << " at " << edge;
      EXPECT_EQ(Run_124(Flags(0, 2, property, Half_Tiles), V0 + 8, V0 + 8), property <= 3 ? 1 : 0)
          << property;
    }
  // Older games number the tiles of 32 and above 16 lower.
  The_Current_Map.map_data.layers[1][2][3] = 40; // tileset index 72
  EXPECT_EQ(Run_124(Flags(0, 2, 4), 2, 3), 72);
  ASSERT_TRUE(Read_Game_Dat_Version(220));
  EXPECT_EQ(Run_124(Flags(0, 2, 4), 2, 3), 56);
  The_Current_Map.map_data.layers[1][2][3] = 1800000; // autotile 17
  EXPECT_EQ(Run_124(Flags(0, 2, 4), 2, 3), -1) << "no such autotile in the old numbering";
}

// The rules that older games keep: the trigger of an event without an
// active page (below 230 the one it kept, 0 once it became empty), what an
// erased event reports (from 321 only its id), the tag at a half tile (from
// 203 to 317 the tag the character standing there would stand on) and the
// report of an off-map position in test play (none below 230).
TEST_F(Variable_Plus_Test, RulesOfOlderGames) {
  struct Version_Case {
    int version;
    int32_t trigger;  // event 5, without an active page
    int32_t erased_x; // tile x of event 3 once erased
    int32_t half_tag; // at half tile (4, 5), the tile above the tagged one
    size_t reports;
  };
  const Version_Case cases[] = {{202, 0, 1, 0, 0},  {203, 0, 1, 9, 0},  {229, 0, 1, 9, 0},
                                {230, -1, 1, 9, 1}, {317, -1, 1, 9, 1}, {318, -1, 1, 0, 1},
                                {320, -1, 1, 0, 1}, {321, -1, -1, 0, 1}};
  for (const Version_Case& c : cases) {
    SCOPED_TRACE(c.version);
    ASSERT_TRUE(Read_Game_Dat_Version(c.version));
    errors.reports.clear();
    The_Current_Map.events[0].erased = 0;
    The_Current_Map.events[0].erase_total = -1;
    EXPECT_EQ(Run_124(Flags(0, 1), 5, 13, 77), c.trigger);
    EXPECT_EQ(Run_124(Flags(0, 2, 0, Half_Tiles), 4, 5, 77), c.half_tag);
    The_Run_Settings.test_play = 1;
    The_Run_Settings.position_error_reported = 0;
    Run_124(Flags(0, 2, 0), 20, 3);
    Run_124(Flags(0, 2, 0), -1, 3);
    EXPECT_EQ(errors.reports.size(), c.reports);
    The_Run_Settings.test_play = 0;
    // Event 3 erased at once by the erase command; the next frame's map update ends it.
    Start_Main(Script().Add(173, 0, {3, 0}).End());
    Run_Frames(2);
    ASSERT_EQ(The_Current_Map.events[0].erased, 1);
    EXPECT_EQ(Run_124(Flags(0, 1), 3, 0, 77), c.erased_x);
    EXPECT_EQ(Run_124(Flags(0, 1), 3, 10, 77), 3);
  }
}

TEST_F(Variable_Plus_Test, AnOffMapPositionIsReportedOnceInTestPlay) {
  The_Run_Settings.test_play = 1;
  The_Run_Settings.position_error_reported = 0;
  Run_124(Flags(0, 2, 0), 2, 3);
  EXPECT_TRUE(errors.reports.empty());
  Run_124(Flags(0, 2, 0), 20, 3);
  Run_124(Flags(0, 2, 0), -1, -1);
  Run_124(Flags(0, 2, 0, Half_Tiles), 40, 0);
  EXPECT_EQ(errors.reports.size(), 1u);
  EXPECT_NE(errors.reports[0].line2.find("20"), std::string::npos);
  The_Run_Settings.test_play = 0;
  The_Run_Settings.position_error_reported = 0;
}

TEST_F(Variable_Plus_Test, SystemValues) {
  The_Input_State.mouse_left = 1;
  The_Input_State.mouse_left_new = 1;
  The_Input_State.mouse_right = 1;
  The_Input_State.wheel = -2;
  const Case cases[] = {
      {"map id", Flags(0, 3), 0, 0, 4},
      {"no music", Flags(0, 3), 1, 0, -1},
      {"music position without music", Flags(0, 3), 3, 0, 0},
      {"left button pressed now", Flags(0, 3), 7, 0, 2},
      {"right button held", Flags(0, 3), 8, 0, 1},
      {"middle button up", Flags(0, 3), 9, 0, 0},
      {"wheel", Flags(0, 3), 10, 0, -2},
      {"map width", Flags(0, 3), 15, 0, 20},
      {"map height", Flags(0, 3), 16, 0, 15},
      {"common event of this interpreter", Flags(0, 3), 17, 0, -1},
      {"tile set", Flags(0, 3), 25, 0, 2},
      {"live events", Flags(0, 3), 26, 0, 2},
      {"value 27", Flags(0, 3), 27, 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Run_124(c.flags, c.a3, c.a4, 77), c.expected) << c.name;
  EXPECT_EQ(Run_124(Flags(0, 3), 14, 0, 0, 5), 5) << "map event of this interpreter";
  EXPECT_EQ(Run_124(Flags(0, 3), 18, 0, 0, 5), 5) << "the deepest interpreter runs map event 5";
  // A pending transfer reads the map to enter.
  const Script read_map = Script().Add(124, 0, {V0, Flags(0, 3), 0, 0});
  Main().Current_Command = &read_map.commands[0];
  The_Runtime_State.map_change_request = 1;
  The_Runtime_State.target_map = 9;
  Main().Command_Set_Variable_Plus();
  EXPECT_EQ(Var(0), 9);
  The_Runtime_State.map_change_request = 0;
  Main().Current_Command = nullptr;
  // Memory figures come from the platform.
  EXPECT_GT(Run_124(Flags(0, 3), 22, 0), 0);
  EXPECT_GT(Run_124(Flags(0, 3), 23, 0), 0);
  // The language table, bounds-checked.
  for (auto [byte, code] :
       {std::pair{0, 1}, {2, 6}, {10, 5}, {102, 6}, {11, 0}, {99, 0}, {-3, 0}, {-128, 0}}) {
    The_Game_Settings.byte_settings[size_t(Byte_Language)] = int8_t(byte);
    EXPECT_EQ(Run_124(Flags(0, 3), 24, 0, 77), code) << byte;
  }
}

// The count of map events agrees with the lookups by id: an erased event
// is still found, so it is still counted.
TEST_F(Variable_Plus_Test, ErasedEventsStayCounted) {
  ASSERT_TRUE(Read_Game_Dat_Version(321));
  Start_Main(Script().Add(173, 0, {3, 0}).End());
  Run_Frames(2);
  ASSERT_EQ(The_Current_Map.events[0].erased, 1);
  EXPECT_EQ(Run_124(Flags(0, 1), 3, 10, 77), 3) << "the erased event is found by its id";
  EXPECT_EQ(Run_124(Flags(0, 3), 26, 0, 77), 2);
  EXPECT_EQ(Run_124(Flags(0, 1), 5, 10, 77), 5) << "and so is the last one";
}

TEST_F(Variable_Plus_Test, PicturesAndAssignmentKinds) {
  EXPECT_EQ(Run_124(Flags(0, 4), 1, 0), 30);
  EXPECT_EQ(Run_124(Flags(0, 4), 7, 0), 210);
  EXPECT_EQ(Run_124(Flags(0, 4), 1, 5), 200);
  EXPECT_EQ(Run_124(Flags(0, 4), 99, 0), -1) << "no picture 99";
  // R is picture 1's x.
  auto with_r = [&](int32_t r, int32_t flags, int32_t current) {
    The_Picture_List.Find(1)->x = The_Picture_List.Find(1)->x_start = r;
    return Run_124(flags, 1, 0, current);
  };
  struct Kind_Case {
    const char* name;
    int kind;
    int32_t r, current, expected;
    int32_t extra = 0;
  };
  const Kind_Case cases[] = {
      {"=", 0, 6, 9, 6},
      {"+=", 1, 6, 9, 15},
      {"+= clamps", 1, 2000000000, 9, 2000000000},
      {"-=", 2, 6, 9, 3},
      {"-= clamps", 2, 2000000000, -9, -2000000000},
      {"x=", 3, 6, 9, 54},
      {"x= clamps", 3, 100000, 100000, 2000000000},
      {"/= 0 keeps C", 4, 0, 9, 9},
      {"/=", 4, 2, 9, 4},
      {"INT_MIN /= -1 does not trap", 4, -1, INT_MIN, 2000000000},
      {"mod 0 counts as mod 1", 5, 0, 9, 0},
      {"mod", 5, 4, 9, 1},
      {"INT_MIN mod -1", 5, -1, INT_MIN, 0},
      {"at least", 6, 6, 9, 9},
      {"at most", 7, 6, 9, 6},
      {"absolute", 8, -6, 9, 6},
      {"absolute of INT_MIN", 8, INT_MIN, 9, 2000000000},
      {"kind 9 stores nothing", 9, 6, 9, 9},
      {"bit 0 limits", 0, 2000000, 0, 999999, Limit},
      {"bit 0 limits below", 2, 2000000, 0, -999999, Limit},
  };
  for (const Kind_Case& c : cases)
    EXPECT_EQ(with_r(c.r, Flags(c.kind, 4, 0, c.extra), c.current), c.expected) << c.name;
  // Bit 4: the held value 12 addresses normal variable 12.
  The_Picture_List.Find(1)->x = The_Picture_List.Find(1)->x_start = 44;
  The_Variable_Store.Set_Number(V0 + 1, 12);
  Start_Main(Script().Add(124, 0, {V0 + 1, Flags(0, 4, 0, Indirect), 1, 0}).End());
  Run_Frames(1);
  EXPECT_EQ(Var(12), 44);
  EXPECT_EQ(Var(1), 12);
  // Sources 0 and 5 store nothing.
  EXPECT_EQ(Run_124(Flags(0, 0), 1, 0, 13), 13);
  EXPECT_EQ(Run_124(Flags(0, 5), 1, 0, 13), 13);
}
