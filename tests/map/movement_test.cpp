// Movement on the live map: tile passability, scroll, shake and zoom, steps,
// jumps and pixel moves, move routes, and the player walking under scripted
// keypad input with its followers.
#include <climits>
#include <string>
#include <vector>

#include "../interpreter/interpreter_harness.h"
#include "data/game_settings.h"
#include "map/current_map.h"
#include "map/game_character.h"
#include "pictures/screen_state.h"
#include "shell/game_random.h"
#include "shell/globals.h"
#include "shell/input_state.h"
#include "support/game_version.h"
#include "variables/variable_store.h"

namespace {

constexpr int32_t V = 2000000; // normal variable 0

Move_Command Cmd(int code, std::vector<int32_t> args = {}) {
  Move_Command c;
  c.code = uint8_t(code);
  c.args = std::move(args);
  return c;
}

Move_Route Route_Of(std::vector<Move_Command> commands, bool repeat, bool skip) {
  Move_Route r;
  r.route_flags = uint8_t((repeat ? 1 : 0) | (skip ? 2 : 0));
  r.commands = std::move(commands);
  return r;
}

// A map held in memory (no file): every cell empty and passable until a
// test puts tiles on it. Steps are whole tiles unless a test says otherwise.
struct Movement_Test : Interpreter_Test {
  void SetUp() override {
    Interpreter_Test::SetUp();
    Whole_Tile_Steps(true);
    Make_Map(20, 15);
    Game_Random(2, 12345);
  }

  static void Whole_Tile_Steps(bool whole) {
    The_Game_Settings.byte_settings[Byte_Whole_Tile_Steps] = int8_t(whole ? 1 : 0);
    The_Game_Player = Game_Player();
    The_Game_Player.Set_Graphic_File("Hero.png");
  }

  static void Make_Map(int w, int h, bool loop_x = false, bool loop_y = false) {
    Current_Map& m = The_Current_Map;
    m.map_id = 1;
    m.map_data.info.width = w;
    m.map_data.info.height = h;
    m.map_data.Init_Layers();
    m.map_data.events.clear();
    m.events.clear();
    m.events.reserve(16); // the tests hold references to the events they add
    m.tile_flags.assign(64, 0);
    m.tile_tags.assign(64, 0);
    m.loop_x = uint8_t(loop_x);
    m.loop_y = uint8_t(loop_y);
    m.display_x = m.display_y = 0;
  }

  // Base tile `tile` (index tile + 32) on tile (tx, ty) of a layer, with its flags.
  static void Put(int layer, int tx, int ty, int tile, int32_t flags) {
    The_Current_Map.map_data.layers[size_t(layer)][size_t(tx)][size_t(ty)] = tile;
    The_Current_Map.tile_flags[size_t(tile + 32)] = flags;
  }

  // A one-page event on tile (tx, ty); its page adds 1 to variable 1. Its
  // route options may place it half a tile higher (0x40) or further left
  // (0x80), or give it a two-row body (0x20).
  static Game_Event& Add_Event(int id, int tx, int ty, const char* graphic, int trigger = 0,
                               uint8_t options = 2) {
    Map_Event_Data e;
    e.head.id = id;
    e.head.x = tx;
    e.head.y = ty;
    e.head.page_count = 1;
    Event_Page page;
    page.graphic.file = graphic;
    page.conditions.trigger = uint8_t(trigger);
    page.route.options = options; // 2: walking animation
    page.commands = Script().Add_To(V + 1, 1).End().commands;
    e.pages = {page};
    Current_Map& m = The_Current_Map;
    m.map_data.events.push_back(e);
    m.events.emplace_back(1, e);
    return *m.Find_Event(id);
  }

  // One game step's movement part, with the keypad held on `keypad`.
  static void Frame(int keypad = 0, bool confirm = false) {
    Input_State& in = The_Input_State;
    in.dir8 = keypad;
    in.dir4 = (keypad == 2 || keypad == 4 || keypad == 6 || keypad == 8) ? keypad : 0;
    in.decision_new = uint8_t(confirm);
    The_Current_Map.Update();
    The_Game_Player.Update_Input(0, 1);
    The_Game_Player.Update_Input(1, 0);
  }

  static void Frames(int n, int keypad = 0) {
    for (int i = 0; i < n; ++i) Frame(keypad);
  }

  // Holds the key for `steps` steps of 16 frames (speed 3), then lets go
  // until the last step has arrived. A step asked for at the end of a frame
  // moves in the next 16.
  static void Walk(int steps, int keypad) {
    Frames(16 * (steps - 1) + 1, keypad);
    Frames(16);
  }

  // Frames until the character is at rest (at most `limit`); the count.
  template <typename Step> static int Until_Rest(const Game_Character& c, Step step, int limit = 200) {
    int n = 0;
    do {
      step();
      ++n;
    } while (n < limit &&
             (c.precise_x != c.Rest_Precise_X() || c.precise_y != c.Rest_Precise_Y() || c.Is_Jumping()));
    return n;
  }
};

// --- passability -----------------------------------------------------------

TEST_F(Movement_Test, PassabilityFollowsEdgesQuartersWallsAndLookThrough) {
  // Each case puts one tile on tile (5, 5) (half tiles 10..11, 10..11) and asks one side of a step.
  struct Pass_Case {
    const char* what;
    int32_t flags;
    int x, y, dir, step;
    bool passable;
  };
  const Pass_Case cases[] = {
      {"floor", 0, 10, 9, 2, 2, true},
      {"wall from any side", 0xF, 10, 9, 0, 2, false},
      {"lower edge blocks leaving down from the lower half", 0x1, 10, 10, 2, 1, false},
      {"lower edge lets the upper half step down inside", 0x1, 10, 9, 2, 1, true},
      {"lower edge blocks a whole-tile step down", 0x1, 10, 9, 2, 2, false},
      {"upper edge blocks leaving up from the upper half", 0x8, 10, 9, 8, 1, false},
      {"upper edge lets the lower half step up inside", 0x8, 10, 10, 8, 1, true},
      {"right edge blocks a half step right from the even column", 0x4, 10, 9, 6, 1, false},
      {"right edge blocks a step right from the odd column", 0x4, 11, 9, 6, 2, false},
      {"right edge, odd column, half steps", 0x4, 11, 9, 6, 1, false},
      {"left edge blocks a half step left from the even column", 0x2, 10, 9, 4, 1, false},
      {"left edge: the right column of an odd foot", 0x2, 9, 9, 4, 1, false},
      {"quarter: upper-left quarter blocks a half step into it", 0x20 | 0x8, 10, 9, 2, 1, false},
      {"quarter: the lower half of the same tile passes", 0x20 | 0x8, 10, 10, 2, 1, true},
      {"quarter: any quarter blocks a whole-tile step", 0x20 | 0x1, 10, 9, 0, 2, false},
      {"a wall in quarter mode", 0x20 | 0xF, 10, 10, 0, 1, false},
  };
  for (const Pass_Case& c : cases) {
    Make_Map(20, 15);
    Put(0, 5, 5, 1, c.flags);
    EXPECT_EQ(The_Current_Map.Is_Passable(c.x, c.y, c.dir, c.step, false), c.passable) << c.what;
  }
}

TEST_F(Movement_Test, LookThroughTilesHandTheTestToTheLayerBelow) {
  Put(2, 5, 5, 1, 0x200);
  Put(1, 5, 5, 2, 0xF);
  EXPECT_FALSE(The_Current_Map.Is_Passable(10, 9, 0, 2, false)) << "a wall under a look-through tile";
  The_Current_Map.map_data.layers[1][5][5] = Map_Empty_Cell;
  Put(0, 5, 5, 3, 0);
  EXPECT_TRUE(The_Current_Map.Is_Passable(10, 9, 0, 2, false)) << "empty layer 1, floor on layer 0";
  // A drawing flag above the characters hands the single-cell test down too.
  Put(2, 5, 5, 1, 0x10);
  Put(1, 5, 5, 3, 0xF);
  EXPECT_FALSE(The_Current_Map.Is_Cell_Passable(10, 10));
  Put(2, 5, 5, 1, 0);
  EXPECT_TRUE(The_Current_Map.Is_Cell_Passable(10, 10)) << "the top tile decides";
}

TEST_F(Movement_Test, InsideTheMapAndUnknownTilesAreRefused) {
  const Current_Map& m = The_Current_Map;
  EXPECT_TRUE(m.Is_Inside(38, 0, false));
  EXPECT_FALSE(m.Is_Inside(39, 0, false)) << "the footprint's right column would leave the map";
  EXPECT_FALSE(m.Is_Inside(0, -1, false));
  EXPECT_TRUE(m.Is_Inside(0, -1, true)) << "a two-row body may stand with y = -1";
  EXPECT_FALSE(m.Is_Inside(0, 29, false));
  The_Current_Map.loop_x = 1;
  EXPECT_TRUE(m.Is_Inside(39, 0, false));
  EXPECT_EQ(m.Tile_Index_At(-2, 0, 0), m.Tile_Index_At(38, 0, 0)) << "a true modulo on a looping axis";
  // A negative base value and an index beyond the flag list name no passable tile.
  The_Current_Map.map_data.layers[0][3][3] = -40;
  EXPECT_EQ(m.Tile_Index_At(6, 6, 0), -1);
  EXPECT_FALSE(m.Is_Passable(6, 5, 0, 2, false));
  The_Current_Map.map_data.layers[0][3][3] = 500;
  EXPECT_FALSE(m.Is_Passable(6, 5, 0, 2, false));
  EXPECT_EQ(m.Tile_Tag_At(6, 5), 0) << "a tag list shorter than the index";
  EXPECT_FALSE(m.Is_Foot_Translucent(6, 5));
}

TEST_F(Movement_Test, TagsCountersAndTranslucentFeet) {
  Current_Map& m = The_Current_Map;
  Put(0, 2, 2, 1, 0x40);
  Put(1, 2, 2, 2, 0x40);
  m.tile_tags[33] = 3;
  m.tile_tags[34] = 5;
  EXPECT_EQ(m.Tile_Tag_At(4, 3), 5) << "the first layer with a tag, from the top";
  m.map_data.layers[1][2][2] = Map_Empty_Cell;
  EXPECT_EQ(m.Tile_Tag_At(4, 3), 3);
  EXPECT_TRUE(m.Is_Foot_Translucent(4, 3));
  EXPECT_FALSE(m.Is_Foot_Translucent(3, 3)) << "only one foot on the translucent tile";
  Put(0, 8, 8, 4, 0x80);
  EXPECT_TRUE(m.Is_Counter(16, 16));
  EXPECT_FALSE(m.Is_Counter(14, 16));
  Whole_Tile_Steps(false);
  EXPECT_TRUE(m.Is_Counter(15, 15)) << "half-tile steps look at a window of six cells";
  m.map_id = -1;
  EXPECT_FALSE(m.Is_Counter(16, 16));
  EXPECT_EQ(m.Tile_Tag_At(4, 3), 0);
}

TEST_F(Movement_Test, CellsCoveredBySolidEventsWithAGraphic) {
  Add_Event(1, 4, 4, "Rock.png");
  Add_Event(2, 6, 6, "");
  EXPECT_FALSE(Is_Cell_Free_Of_Events(8, 8));
  EXPECT_FALSE(Is_Cell_Free_Of_Events(9, 8));
  EXPECT_TRUE(Is_Cell_Free_Of_Events(10, 8));
  EXPECT_TRUE(Is_Cell_Free_Of_Events(12, 12)) << "an event without a graphic";
}

// A solid event put half off the map's first column (or, with a two-row
// body, half above its first row) covers nothing at the far edge of a map
// that does not loop: the player walks onto the last tile and its cell reads
// free. On a looping map the event stands across the edge and blocks there.
TEST_F(Movement_Test, AnEventHalfOffTheEdgeCoversTheFarEdgeOnlyOnALoopingMap) {
  struct Edge_Case {
    const char* what;
    bool loop;
    int event_tx, event_ty;
    uint8_t options;
    int from_tx, from_ty, keypad;
    int want_x, want_y; // where two steps take the player
    int cell_x, cell_y; // a cell at the far edge
    bool cell_free;
  };
  const Edge_Case cases[] = {
      {"half left of the first tile, not looping", false, 0, 5, 2 | 0x80, 17, 5, 6, 38, 10, 39, 10, true},
      {"half left of the first tile, looping", true, 0, 5, 2 | 0x80, 17, 5, 6, 36, 10, 39, 10, false},
      {"two rows, half above the first row, not looping", false, 5, 0, 2 | 0x20 | 0x40, 5, 12, 2, 10, 28, 10,
       29, true},
      {"two rows, half above the first row, looping", true, 5, 0, 2 | 0x20 | 0x40, 5, 12, 2, 10, 26, 10, 29,
       false},
  };
  for (const Edge_Case& c : cases) {
    SCOPED_TRACE(c.what);
    Make_Map(20, 15, c.loop, c.loop);
    Whole_Tile_Steps(true);
    Add_Event(1, c.event_tx, c.event_ty, "Rock.png", 0, c.options);
    The_Game_Player.Set_Position(c.from_tx, c.from_ty);
    Walk(2, c.keypad);
    EXPECT_EQ(The_Game_Player.x, c.want_x);
    EXPECT_EQ(The_Game_Player.y, c.want_y);
    EXPECT_EQ(Is_Cell_Free_Of_Events(c.cell_x, c.cell_y), c.cell_free);
  }
}

// --- scroll, shake and zoom ---------------------------------------------------

TEST_F(Movement_Test, ScrollSpeedsShareTheDistanceAndEndTogether) {
  Make_Map(60, 60);
  struct Scroll_Case {
    int dx, dy, level;
    int speed_x, speed_y, frames;
  };
  const Scroll_Case cases[] = {
      {80, 0, 0, 2, 1, 40}, {300, 400, 3, 9, 12, 34}, {1000, 0, 8, 64000, 1, 1}, {-64, 0, 5, 64, 1, 1},
      {0, 0, 3, 1, 1, 0},   {100, 0, -9, 1, 1, 100},  {100, 100, 99, 70, 70, 2},
  };
  for (const Scroll_Case& c : cases) {
    Current_Map& m = The_Current_Map;
    m.display_x = m.display_y = 2000;
    m.Start_Scroll(c.dx, c.dy, c.level);
    if (c.level != 99) {
      EXPECT_EQ(m.scroll_speed_x, c.speed_x) << c.dx << "," << c.dy << " level " << c.level;
      EXPECT_EQ(m.scroll_speed_y, c.speed_y) << c.dx << "," << c.dy << " level " << c.level;
    }
    int frames = 0;
    while (m.Is_Scrolling() && frames < 1000) {
      m.Update_Scroll();
      ++frames;
    }
    if (c.level != 99) {
      EXPECT_EQ(frames, c.frames) << c.dx << "," << c.dy << " level " << c.level;
    }
    EXPECT_EQ(m.display_x, 2000 + c.dx);
    EXPECT_EQ(m.display_y, 2000 + c.dy);
  }
}

TEST_F(Movement_Test, ScrollStaysOnTheMapUnlessItLoops) {
  Current_Map& m = The_Current_Map;
  Make_Map(10, 10); // smaller than the 20 x 15 tile screen
  m.Scroll_Right(400);
  m.Scroll_Down(400);
  EXPECT_EQ(m.display_x, 0);
  EXPECT_EQ(m.display_y, 0);
  Make_Map(30, 20);
  m.Scroll_Right(100000);
  EXPECT_EQ(m.display_x, 4 * (30 * 32 - 640));
  m.Scroll_Left(100000);
  EXPECT_EQ(m.display_x, 0);
  Make_Map(30, 20, true, true);
  m.Scroll_Left(4);
  EXPECT_EQ(m.display_x, 4 * 30 * 32 - 4) << "a looping axis wraps below 0";
  Center_Scroll_On(0, 0);
  EXPECT_EQ(m.display_x, 2 * 32 - 2 * 640);
  Make_Map(30, 20);
  Center_Scroll_On(20, 36);
  EXPECT_EQ(m.display_x, (2 * 20 + 2) * 32 - 2 * 640);
  EXPECT_EQ(m.display_y, 4 * (20 * 32 - 480)) << "clamped to the bottom";
}

TEST_F(Movement_Test, ShakeStopsAtItsZeroCrossingAndLargeValuesDoNotOverflow) {
  Current_Map& m = The_Current_Map;
  m.Start_Shake(3, 3, 1, 100000);
  bool moved = false;
  for (int i = 0; i < 5000; ++i) {
    m.Update_Shake();
    moved = moved || m.shake_offset_x != 0;
  }
  EXPECT_TRUE(moved);
  EXPECT_GT(m.shake[4], 0) << "an endless shake keeps its duration";
  m.Stop_Shake();
  int frames = 0;
  while ((m.shake[7] != 0 || m.shake[4] != 0) && frames < 5000) {
    m.Update_Shake();
    ++frames;
  }
  EXPECT_EQ(m.shake[7], 0);
  EXPECT_EQ(m.shake_offset_x, 0);
  EXPECT_LT(frames, 200);

  m.Start_Shake(5, 2, 0, 10);
  for (int i = 0; i < 200; ++i) m.Update_Shake();
  EXPECT_EQ(m.shake[8], 0) << "a timed vertical shake ends by itself";
  EXPECT_EQ(m.shake[5], 0);

  m.Start_Shake(60000, 60000, 1, 3); // squared products past 64 bits in the plain formula
  for (int i = 0; i < 10; ++i) m.Update_Shake();
  SUCCEED();
}

TEST_F(Movement_Test, ZoomReachesItsTargetOnTheLastFrameAndStartsFromTheShownValue) {
  Current_Map& m = The_Current_Map;
  m.Start_Zoom(320, 240, 200, 30);
  for (int i = 0; i < 29; ++i) m.Update_Zoom();
  EXPECT_LT(m.zoom[10], 200);
  m.Update_Zoom();
  EXPECT_EQ(m.zoom[10], 200);
  EXPECT_EQ(m.zoom[8], 320);
  m.Start_Zoom(0, 0, 100, 10);
  m.Update_Zoom();
  EXPECT_EQ(m.zoom[10], 190) << "from 200 toward 100";
  m.Start_Zoom(100, 100, 150, 0);
  m.Update_Zoom();
  EXPECT_EQ(m.zoom[10], 150) << "a zoom of 0 frames is there at once";
}

// --- steps, jumps and pixel moves ----------------------------------------------

TEST_F(Movement_Test, AJumpLastsByItsDistanceAndSpeed) {
  Game_Character c;
  c.Set_Position(5, 5);
  ASSERT_TRUE(c.Jump(2, 0));
  EXPECT_EQ(c.x, 14);
  EXPECT_EQ(c.direction, 6);
  int frames = Until_Rest(c, [&] { c.Update(); });
  EXPECT_EQ(frames, 16);
  Put(0, 9, 5, 1, 0xF);
  EXPECT_FALSE(c.Jump(2, 0)) << "the landing cell is a wall";
  EXPECT_EQ(c.x, 14);
}

TEST_F(Movement_Test, TheWalkingCycleOfFivePatterns) {
  The_Game_Settings.byte_settings[Byte_Walk_Patterns] = 5;
  Game_Character c;
  ASSERT_EQ(c.rest_pattern, 2);
  c.step_anim = 1; // animate while standing, so the cycle runs on
  c.anim_speed = 0;
  std::vector<int> shown;
  for (int i = 0; i < 8; ++i) {
    c.anim_clock = 1;
    c.Update_Animation();
    shown.push_back(c.pattern);
  }
  EXPECT_EQ(shown, (std::vector<int>{3, 4, 3, 2, 1, 0, 1, 2}));
  EXPECT_EQ(Game_Character::Anim_Interval(5), 40) << "the interval table follows the pattern count";
  The_Game_Settings.byte_settings[Byte_Walk_Patterns] = 3;
  EXPECT_EQ(Game_Character::Anim_Interval(5), 60);
  EXPECT_EQ(Game_Character::Anim_Interval(99), 84) << "levels are clamped";
  c.move_speed = 99;
  EXPECT_EQ(c.Speed(), 64);
  c.move_speed = -5;
  EXPECT_EQ(c.Speed(), 1);
}

TEST_F(Movement_Test, ChipSizesAndPatternCountsOutsideTheirListedValuesAreNotUsed) {
  The_Game_Settings.byte_settings[Byte_Chip_Size] = int8_t(200 - 256); // would divide by zero in the jump arc
  The_Game_Settings.byte_settings[Byte_Walk_Patterns] = 0;
  EXPECT_EQ(Game_Character::Tile_Size(), 32);
  EXPECT_EQ(Game_Character::Walk_Pattern_Count(), 3);
  Game_Character c;
  c.Set_Position(3, 3);
  ASSERT_TRUE(c.Jump(1, 0));
  c.Update();
  EXPECT_LT(c.Screen_Y(true), c.Screen_Y_Base()) << "the sprite rises";
  The_Game_Settings.byte_settings[Byte_Chip_Size] = 48;
  EXPECT_EQ(Game_Character::Tile_Size(), 48);
}

TEST_F(Movement_Test, PlacingOutsideTheMapReportsAndClamps) {
  struct Place_Case {
    int x, y;
    bool half;
    int want_x, want_y;
    bool reported;
  };
  // Only a place at or beyond the far edges is reported and brought to the
  // edge; a negative one stays where it is asked for (its remainder keeps the
  // sign), off the map.
  const Place_Case cases[] = {
      {25, 3, false, 38, 6, true},  {3, 3, false, 6, 6, false},     {45, 3, true, 38, 3, true},
      {39, 3, true, 39, 3, false},  {-4, -1, false, -8, -2, false}, {-3, 2, true, -3, 2, false},
      {-45, 3, true, -5, 3, false}, {-4, 20, false, -8, 28, true},  {INT_MIN, INT_MIN, true, -8, -8, false},
  };
  for (const Place_Case& c : cases) {
    errors.reports.clear();
    Game_Character ch;
    ch.Set_Position(c.x, c.y, c.half);
    EXPECT_EQ(ch.x, c.want_x) << c.x << "," << c.y;
    EXPECT_EQ(ch.y, c.want_y) << c.x << "," << c.y;
    EXPECT_EQ(ch.precise_x, ch.Rest_Precise_X());
    EXPECT_EQ(!errors.reports.empty(), c.reported) << c.x << "," << c.y;
  }
}

// A character parked off the map at a negative position: the frames go on
// (steps, touches, the confirm key, the autonomous moves, the tile queries of
// its update) without reading outside the map and without a report.
TEST_F(Movement_Test, ACharacterParkedAtANegativePositionIsSafeToUpdate) {
  for (bool loop : {false, true}) {
    SCOPED_TRACE(loop ? "looping map" : "bounded map");
    Make_Map(20, 15, loop, loop);
    errors.reports.clear();
    Game_Event& parked = Add_Event(4, 2, 2, "Walker.png", 3);
    parked.move_type = 2; // random moves
    parked.Set_Position(-6, -9);
    Game_Event& far = Add_Event(5, 2, 2, "", 4);
    far.Set_Position(-1000001, -3, true);
    The_Game_Player.Set_Position(-1, -1);
    for (int i = 0; i < 40; ++i) Frame(i % 2 ? 4 : 8, i % 5 == 0);
    EXPECT_TRUE(errors.reports.empty()) << errors.reports.front().All();
    if (!loop) {
      EXPECT_EQ(far.x, -1) << "parked where it was put";
    }
  }
}

// An event's record is placed like any character: one outside the map (a map
// made smaller after the events were put on it) is reported and brought to the
// map's edge; the half-tile options move it from there.
TEST_F(Movement_Test, AnEventRecordOutsideTheMapIsReportedAndBroughtInside) {
  struct Record_Case {
    int tx, ty;
    uint8_t options;
    int want_x, want_y;
    bool reported;
  };
  const Record_Case cases[] = {
      {4, 6, 2, 8, 12, false},
      {25, 6, 2, 38, 12, true},
      {4, 15, 2, 8, 28, true},
      {4, 6, 2 | 0x40 | 0x80, 7, 11, false},
      {30, 20, 2 | 0x40 | 0x80, 37, 27, true},
  };
  for (const Record_Case& c : cases) {
    Game_Event& e = Add_Event(7, c.tx, c.ty, "Walker.png");
    errors.reports.clear();
    The_Current_Map.map_data.events.back().pages[0].route.options = c.options;
    e = Game_Event(1, The_Current_Map.map_data.events.back());
    SCOPED_TRACE(testing::Message() << "record at " << c.tx << "," << c.ty << " options " << int(c.options));
    EXPECT_EQ(e.x, c.want_x);
    EXPECT_EQ(e.y, c.want_y);
    EXPECT_EQ(e.precise_x, e.Rest_Precise_X());
    EXPECT_EQ(e.precise_y, e.Rest_Precise_Y());
    EXPECT_EQ(errors.reports.size(), c.reported ? 1u : 0u);
    The_Current_Map.events.clear();
    The_Current_Map.map_data.events.clear();
  }
}

TEST_F(Movement_Test, PixelMovesCrossHalfTilesAndStopAtWalls) {
  Game_Character c;
  c.Set_Position(2, 2);
  c.Move_Pixels(40, 0);
  EXPECT_EQ(c.x, 6);
  EXPECT_EQ(c.sub_x, 8);
  EXPECT_EQ(c.precise_x, c.Rest_Precise_X());
  EXPECT_EQ(c.frame_dx, 40);
  EXPECT_TRUE(c.pixel_crossed);
  c.Move_Pixels(-10, 0);
  EXPECT_EQ(c.x, 5);
  EXPECT_EQ(c.sub_x, 14);
  Put(0, 4, 2, 1, 0xF);
  c.Move_Pixels(100, 0);
  EXPECT_EQ(c.x, 6);
  EXPECT_EQ(c.sub_x, 0) << "a wall ahead takes the offset back";
  EXPECT_EQ(c.step, 2) << "the step size comes back";
}

TEST_F(Movement_Test, EventsWithoutAGraphicBlockOnlyOtherEvents) {
  Add_Event(1, 5, 5, "");
  Game_Event& walker = Add_Event(2, 4, 5, "Walker.png");
  The_Game_Player.Set_Position(5, 4);
  EXPECT_TRUE(The_Game_Player.Can_Move(10, 8, 2)) << "the player walks over it";
  EXPECT_FALSE(walker.Can_Move(8, 10, 6)) << "another event does not";
  Add_Event(3, 5, 7, "Rock.png");
  EXPECT_FALSE(The_Game_Player.Can_Move(10, 12, 2)) << "an event with a graphic blocks the player";
  The_Game_Player.Set_Position(4, 6);
  EXPECT_FALSE(walker.Can_Move(8, 10, 2)) << "the player blocks events";
  The_Game_Player.pass_through = 1;
  EXPECT_TRUE(walker.Can_Move(8, 10, 2));
}

TEST_F(Movement_Test, ABlockedDiagonalIsRefusedOrSlidesAlternatingAxes) {
  Game_Character c;
  c.Set_Position(5, 5);
  Put(0, 6, 6, 1, 0xF); // the corner cell down-right
  EXPECT_EQ(c.Move_Down_Right(true), 0);
  EXPECT_EQ(c.x, 10);
  c.slide = 1;
  EXPECT_EQ(c.Move_Down_Right(true), 1);
  EXPECT_EQ(c.y, 12) << "the vertical step first";
  EXPECT_EQ(c.x, 10);
  c.Set_Position(5, 5);
  c.last_step_direction = 2;
  EXPECT_EQ(c.Move_Down_Right(true), 1);
  EXPECT_EQ(c.x, 12) << "after a vertical step, the horizontal one";
  EXPECT_EQ(c.y, 10);
}

// --- turns and routes ------------------------------------------------------------

TEST_F(Movement_Test, TurnsClockwiseReturnAfterAFullCircle) {
  for (bool diagonal : {false, true}) {
    Game_Character c;
    c.eight_way_graphic = uint8_t(diagonal);
    c.direction = 2;
    std::vector<int> seen;
    for (int i = 0; i < (diagonal ? 8 : 4); ++i) {
      c.Turn_Clockwise();
      seen.push_back(c.direction);
    }
    EXPECT_EQ(seen, diagonal ? (std::vector<int>{1, 4, 7, 8, 9, 6, 3, 2}) : (std::vector<int>{4, 8, 6, 2}));
    c.Turn_Counterclockwise();
    EXPECT_EQ(c.direction, diagonal ? 3 : 6);
    c.direction_fix = 1;
    c.Turn_Clockwise();
    EXPECT_EQ(c.direction, diagonal ? 3 : 6) << "a fixed direction";
  }
  Game_Character c;
  c.eight_way_graphic = 0;
  c.direction = 6;
  c.Turn_Down_Left();
  EXPECT_EQ(c.direction, 4) << "four facings: a diagonal falls back";
  c.eight_way_graphic = 1;
  c.Turn_Toward_Offset(5, 5);
  EXPECT_EQ(c.direction, 3);
  c.Turn_Toward_Offset(0, 0);
  EXPECT_EQ(c.direction, 3) << "no offset keeps the facing";
}

TEST_F(Movement_Test, RoutesRepeatSkipWaitAndGiveTheOwnRouteBack) {
  // Each case runs one forced route on an event at (5, 5) with a wall right of it.
  struct Route_Case {
    const char* what;
    Move_Route route;
    int frames;
    int want_x, want_y; // half tiles after the frames
    bool still_forced;
  };
  const Route_Case cases[] = {
      {"settings only: one call", Route_Of({Cmd(29, {4}), Cmd(45, {100}), Cmd(47, {0})}, false, false), 1, 10,
       10, false},
      {"four steps take their frames", Route_Of({Cmd(0), Cmd(0), Cmd(3), Cmd(3)}, false, false), 200, 10, 10,
       false},
      {"a blocked step without skip stalls", Route_Of({Cmd(2), Cmd(0)}, false, false), 100, 10, 10, true},
      {"a blocked step with skip is dropped", Route_Of({Cmd(2), Cmd(0)}, false, true), 100, 10, 12, false},
      {"a repeating route never ends", Route_Of({Cmd(0), Cmd(3)}, true, false), 150, 10, 10, true},
      {"a repeating route of settings only", Route_Of({Cmd(29, {3}), Cmd(28, {V + 2, 1})}, true, false), 5,
       10, 10, true},
      {"an empty repeating route", Route_Of({}, true, false), 5, 10, 10, true},
      {"a wait holds the route", Route_Of({Cmd(47, {30}), Cmd(0)}, false, false), 20, 10, 10, true},
  };
  for (const Route_Case& c : cases) {
    Make_Map(20, 15);
    Put(0, 6, 5, 1, 0xF);
    Game_Event& e = Add_Event(1, 5, 5, "Walker.png");
    e.route = Route_Of({Cmd(0)}, true, true);
    e.route_index = 0;
    e.Start_Move_Route(c.route);
    for (int i = 1; i < c.frames; ++i) e.Update();
    EXPECT_EQ(e.x, c.want_x) << c.what;
    EXPECT_EQ(e.y, c.want_y) << c.what;
    EXPECT_EQ(bool(e.forced_route), c.still_forced) << c.what;
    if (!c.still_forced) {
      EXPECT_EQ(e.route.commands.size(), 1u) << c.what << ": the own route is back";
      EXPECT_TRUE(e.saved_route.commands.empty()) << c.what;
    }
  }
}

// The end of a route ends the call: a repeating route starts again only at
// the next call, and the character's idle time starts again from 0, so an own
// looping route pauses by its frequency at every round.
TEST_F(Movement_Test, TheEndOfARouteEndsTheCallAndResetsTheIdleTime) {
  struct End_Case {
    const char* what;
    Move_Route route;
    bool forced;
    int want_index, want_y, want_speed;
    bool want_forced;
  };
  const End_Case cases[] = {
      {"a repeating route of a step", Route_Of({Cmd(0)}, true, false), false, 0, 10, 3, false},
      {"a repeating route of settings", Route_Of({Cmd(29, {5})}, true, false), false, 0, 10, 3, false},
      {"a forced repeating route", Route_Of({Cmd(29, {5}), Cmd(0)}, true, false), true, 0, 10, 3, true},
      {"a forced route gives the own route back", Route_Of({Cmd(0)}, false, false), true, 1, 10, 3, false},
      {"an own route that does not repeat", Route_Of({Cmd(0)}, false, false), false, 1, 10, 3, false},
  };
  for (const End_Case& c : cases) {
    Make_Map(20, 15);
    Game_Event& e = Add_Event(1, 5, 5, "Walker.png");
    e.move_speed = 3;
    e.route = Route_Of({Cmd(3), Cmd(3)}, false, false); // the own route, at its second command
    e.route_index = 1;
    // A forced route as the route command hands it over (an empty repeating
    // one, which runs nothing): the own route waits beside it.
    if (c.forced) e.Start_Move_Route(Route_Of({}, true, false));
    ASSERT_EQ(bool(e.forced_route), c.forced) << c.what;
    e.route = c.route;
    e.route_index = int(c.route.commands.size());
    e.idle_time = 77;
    e.Execute_Move_Route();
    EXPECT_EQ(e.route_index, c.want_index) << c.what;
    EXPECT_EQ(e.idle_time, 0) << c.what;
    EXPECT_EQ(e.y, c.want_y) << c.what << ": no step in the call that reached the end";
    EXPECT_EQ(e.move_speed, c.want_speed) << c.what;
    EXPECT_EQ(bool(e.forced_route), c.want_forced) << c.what;
  }
}

TEST_F(Movement_Test, RouteStepsTowardAndAwayFromThePlayer) {
  The_Game_Player.Set_Position(10, 5);
  struct Toward_Case {
    const char* what;
    int code;
    int directions;
    int want_x, want_y;
  };
  const Toward_Case cases[] = {
      {"toward, eight directions", 17, 8, 12, 10}, {"away, eight directions", 18, 8, 8, 10},
      {"toward, four directions", 17, 4, 12, 10},  {"away, four directions", 18, 4, 8, 10},
      {"toward a map position", 54, 8, 8, 8},
  };
  for (const Toward_Case& c : cases) {
    The_Game_Settings.byte_settings[Byte_Input_Directions] = int8_t(c.directions);
    Make_Map(20, 15);
    Game_Event& e = Add_Event(1, 5, 5, "Walker.png");
    std::vector<int32_t> args = c.code == 54 ? std::vector<int32_t>{4, 4} : std::vector<int32_t>{};
    e.Start_Move_Route(Route_Of({Cmd(c.code, args)}, false, false));
    EXPECT_EQ(e.x, c.want_x) << c.what;
    EXPECT_EQ(e.y, c.want_y) << c.what;
  }
  The_Game_Settings.byte_settings[Byte_Input_Directions] = 8;
  Make_Map(20, 15);
  Game_Event& e = Add_Event(1, 5, 8, "Walker.png");
  e.eight_way_graphic = 0;
  e.Start_Move_Route(Route_Of({Cmd(26)}, false, false));
  EXPECT_EQ(e.direction, 8) << "turned toward the player above";
  e.Start_Move_Route(Route_Of({Cmd(27)}, false, false));
  EXPECT_EQ(e.direction, 2);
}

// From version 230 the command reads a route's arguments when it hands the
// route over, for the target event (its self variables), and the variable
// commands 28 and 55 read their value twice; older games hand the numbers
// over as they are stored and the route reads only its "value" arguments.
TEST_F(Movement_Test, TheMoveRouteCommandReadsTheArgumentsFromVersion230) {
  struct Case {
    int version;
    int16_t anim_speed; // code 31 given normal variable 5
    int32_t stored;     // code 28 given event 1's self variable 3
  };
  const Case cases[] = {{229, int16_t(V + 5), V + 11}, {230, 4, 99}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    ASSERT_TRUE(Read_Game_Dat_Version(c.version));
    Make_Map(20, 15);
    Game_Event& e = Add_Event(1, 5, 5, "Walker.png");
    The_Variable_Store.Set_Number(V + 5, 4);
    The_Variable_Store.Set_Number(1000013, V + 11); // self variable 3 of event 1
    The_Variable_Store.Set_Number(V + 11, 99);
    The_Variable_Store.Set_Number(V + 10, 0);
    Script s;
    s.Add(201, 0, {1});
    s.commands.back().route = {Route_Of({Cmd(31, {V + 5}), Cmd(28, {V + 10, 1100003})}, false, false)};
    Start_Main(s.End()); // from the main interpreter: no event of its own
    Run_Frames(1);
    EXPECT_EQ(e.anim_speed, c.anim_speed);
    EXPECT_EQ(Var(10), c.stored);
  }
}

// Older games: below 220 stepping and turning away take the four-direction
// rule also where eight directions are allowed; below 306 the rest-pattern
// commands leave the pattern shown as it is.
TEST_F(Movement_Test, RouteRulesOfOlderGames) {
  The_Game_Settings.byte_settings[Byte_Input_Directions] = 8;
  struct Case {
    int version;
    int away_x, away_y; // after a step away from the player, 6 half tiles right and 4 below it
    int turned;         // after a turn away from there
    int pattern;        // after command 50 on pattern 1
  };
  const Case cases[] = {{219, 12, 6, 4, 1}, {220, 12, 4, 7, 1}, {305, 12, 4, 7, 1}, {306, 12, 4, 7, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    ASSERT_TRUE(Read_Game_Dat_Version(c.version));
    Make_Map(20, 15);
    The_Game_Player.Set_Position(10, 5);              // half tiles (20, 10)
    Game_Event& e = Add_Event(1, 7, 3, "Walker.png"); // half tiles (14, 6)
    e.Start_Move_Route(Route_Of({Cmd(18)}, false, false));
    EXPECT_EQ(e.x, c.away_x);
    EXPECT_EQ(e.y, c.away_y);
    Game_Event& turner = Add_Event(2, 7, 3, "Walker.png");
    turner.eight_way_graphic = 1;
    turner.Start_Move_Route(Route_Of({Cmd(27)}, false, false));
    EXPECT_EQ(turner.direction, c.turned);
    turner.pattern = 1;
    turner.Start_Move_Route(Route_Of({Cmd(50)}, false, false));
    EXPECT_EQ(turner.rest_pattern, 0);
    EXPECT_EQ(turner.pattern, c.pattern);
  }
}

TEST_F(Movement_Test, APlayerRouteNamingASelfVariableReportsAndUsesZero) {
  The_Variable_Store.Set_Number(V + 0, 7);
  The_Game_Player.Start_Move_Route(Route_Of({Cmd(28, {1100003, 5})}, false, false));
  EXPECT_EQ(errors.reports.size(), 1u);
  EXPECT_EQ(The_Variable_Store.Get_Number(V + 0), 7) << "variable 0 gets what the ID 0 gives";
  Game_Event& e = Add_Event(4, 1, 1, "");
  e.Start_Move_Route(Route_Of({Cmd(28, {1100003, 9})}, false, false));
  EXPECT_EQ(The_Variable_Store.Get_Number(1000000 + 4 * 10 + 3), 9) << "the event's own self variable";
}

// --- the player under the keypad -------------------------------------------------

TEST_F(Movement_Test, ThePlayerWalksBumpsIntoWallsAndFollowersWalkTheTrail) {
  Make_Map(40, 15);
  for (int ty = 0; ty < 15; ++ty) Put(0, 30, ty, 1, 0xF);
  Game_Player& p = The_Game_Player;
  p.Set_Position(5, 7);
  p.Gather_Followers();
  The_Screen_State.follower_spacing = 2;
  Walk(3, 6);
  EXPECT_EQ(p.x, 16);
  EXPECT_EQ(p.precise_x, p.Rest_Precise_X());
  EXPECT_EQ(p.followers[0].x, 12) << "the first follower stays 2 steps behind";
  Walk(7, 6);
  EXPECT_EQ(p.x, 30);
  EXPECT_EQ(p.followers[0].x, 26);
  EXPECT_EQ(p.Screen_X(true), 640 / 2) << "the camera keeps the player at the screen centre";
  EXPECT_EQ(p.followers[4].x, 10) << "the fifth is 10 steps behind; it has not left yet";
  EXPECT_EQ(p.trail.size(), 100u);
  Walk(20, 6);
  EXPECT_EQ(p.x, 58) << "stopped by the wall on tile 30";
  EXPECT_EQ(p.followers[4].x, 38);
  EXPECT_EQ(p.direction, 6);
}

TEST_F(Movement_Test, ADiagonalKeyAlongAWallSlidesAndASwitchedOffDirectionIsDropped) {
  Game_Player& p = The_Game_Player;
  p.Set_Position(5, 5);
  for (int tx = 0; tx < 20; ++tx) Put(0, tx, 6, 1, 0xF); // a wall below
  Walk(1, 3);
  EXPECT_EQ(p.x, 12) << "down-right against the wall slides right";
  EXPECT_EQ(p.y, 10);
  The_Input_State.player_allow_right = 0;
  Walk(1, 9);
  EXPECT_EQ(p.x, 12) << "up-right with right switched off steps up";
  EXPECT_EQ(p.y, 8);
  The_Input_State.player_allow_right = 1;
}

TEST_F(Movement_Test, ALoopingMapWrapsThePlayerWithoutAJumpOfTheView) {
  Make_Map(20, 15, true, false);
  Game_Player& p = The_Game_Player;
  p.Set_Position(19, 7);
  Center_Scroll_On(p.x, p.y);
  int before = p.Screen_X(true);
  Walk(1, 6);
  EXPECT_EQ(p.x, 0) << "brought back to the left edge";
  EXPECT_EQ(p.Screen_X(true), before) << "the view moved with the player";
  Walk(1, 4);
  EXPECT_EQ(p.x, 38);
  EXPECT_EQ(p.Screen_X(true), before);
}

TEST_F(Movement_Test, TheConfirmKeyStartsAnEventAheadAndAcrossACounter) {
  Game_Player& p = The_Game_Player;
  p.Set_Position(5, 5);
  p.direction = 6;
  Game_Event& shop = Add_Event(1, 7, 5, "Clerk.png");
  Put(0, 6, 5, 1, 0x80 | 0xF); // a counter between them
  Frame(0, true);
  EXPECT_TRUE(shop.start_requested) << "two half tiles beyond the counter";
  shop.start_requested = 0;
  The_Current_Map.tile_flags[33] = 0xF;
  Frame(0, true);
  EXPECT_FALSE(shop.start_requested) << "without the counter flag";
  Game_Event& sign = Add_Event(2, 5, 4, "Sign.png");
  p.direction = 8;
  Frame(0, true);
  EXPECT_TRUE(sign.start_requested) << "right ahead";
  // Touch: walking onto an event without a graphic starts it.
  Game_Event& plate = Add_Event(3, 4, 5, "", 3);
  Walk(1, 4);
  EXPECT_EQ(p.x, 8);
  EXPECT_TRUE(plate.start_requested);
}

// On a looping map the confirm key looks round the edge: the cell ahead past
// either edge comes back by the full width (40 half tiles here).
TEST_F(Movement_Test, TheCellAheadOnALoopingMapComesRoundTheEdge) {
  struct Ahead_Case {
    const char* what;
    int player_x, direction, event_tile_x;
    bool started;
  };
  const Ahead_Case cases[] = {
      {"right from the last tile: 40 is the first tile", 38, 6, 0, true},
      {"right from the last tile: 40 is not the second tile", 38, 6, 1, false},
      {"right from the half tile before it: 39 reaches the first tile", 37, 6, 0, true},
      {"right from the half tile before it: 39 is on the last tile", 37, 6, 19, true},
      {"left from the first tile: -2 is the last tile", 0, 4, 19, true},
  };
  for (const Ahead_Case& c : cases) {
    Make_Map(20, 15, true, false);
    Game_Player& p = The_Game_Player;
    p.Set_Position(c.player_x, 10, true);
    p.direction = c.direction;
    Game_Event& e = Add_Event(1, c.event_tile_x, 5, "Clerk.png");
    Frame(0, true);
    EXPECT_EQ(bool(e.start_requested), c.started) << c.what;
  }
}

TEST_F(Movement_Test, EventsMoveByThemselvesWithASeededGenerator) {
  Game_Event& e = Add_Event(1, 10, 7, "Walker.png");
  e.move_type = 2;
  e.move_frequency = 1;
  Game_Random(2, 777);
  for (int i = 0; i < 600; ++i) The_Current_Map.Update();
  int x1 = e.x, y1 = e.y;
  EXPECT_TRUE(x1 != 20 || y1 != 14) << "it walked";
  Make_Map(20, 15);
  Game_Event& again = Add_Event(1, 10, 7, "Walker.png");
  again.move_type = 2;
  again.move_frequency = 1;
  Game_Random(2, 777);
  for (int i = 0; i < 600; ++i) The_Current_Map.Update();
  EXPECT_EQ(again.x, x1) << "the same seed, the same walk";
  EXPECT_EQ(again.y, y1);
}

// --- commands 201 and 202 --------------------------------------------------------

TEST_F(Movement_Test, TheMoveRouteCommandGivesARouteAndWaitsForIt) {
  Game_Event& e = Add_Event(1, 5, 5, "Walker.png");
  auto route_command = [](int32_t target, Move_Route route) {
    Script s;
    s.Add(201, 0, {target});
    s.commands.back().route = {std::move(route)};
    return s;
  };
  // Missing target: nothing happens, nothing waits.
  Script missing = route_command(99, Route_Of({Cmd(0)}, false, false));
  missing.Set(V + 3, 1).End();
  Start_Main(missing);
  Run_Frames(1);
  EXPECT_EQ(Var(3), 1);

  Move_Route walk = Route_Of({Cmd(0), Cmd(0)}, false, false);
  walk.route_flags |= 4; // wait for it
  Script waiting = route_command(1, walk);
  waiting.Set(V + 4, 1).End();
  Start_Main(waiting);
  Run_Frames(2);
  EXPECT_TRUE(e.forced_route);
  EXPECT_EQ(Var(4), 0) << "still walking";
  Run_Frames(40);
  EXPECT_FALSE(e.forced_route);
  EXPECT_EQ(e.y, 14);
  EXPECT_EQ(Var(4), 1);

  Script all = route_command(1, Route_Of({Cmd(3)}, false, false));
  all.Add(202).Set(V + 5, 1).End();
  Start_Main(all);
  Run_Frames(2);
  EXPECT_EQ(Var(5), 0);
  Run_Frames(20);
  EXPECT_EQ(Var(5), 1);
  EXPECT_EQ(e.y, 12);
}

// The route goes to the character as a copy whose arguments are read in the
// target event's context from game data version 230 on (a self variable is
// the target's own), and as stored before; with the route option on, the
// route runs its second command in the same frame.
TEST_F(Movement_Test, TheMoveRouteCommandReadsArgumentsFromVersion230AndTheRouteOptionRunsItAgain) {
  Game_Event& e = Add_Event(1, 5, 5, "Walker.png");
  The_Game_Settings.word_settings.resize(size_t(Word_Setting_Count));
  The_Variable_Store.Set_Number(V + 6, 4);
  The_Variable_Store.Set_Number(1000013, 5); // self variable 3 of event 1
  auto run_route = [&](Move_Route route) {
    Script s;
    s.Add(201, 0, {1});
    s.commands.back().route = {std::move(route)};
    s.End();
    Start_Main(s);
    Main().Run(); // the command alone, without a map update
  };
  struct Version_Case {
    int version;
    int32_t argument;
    int16_t speed;
  };
  for (const Version_Case& c : {Version_Case{229, V + 6, int16_t(V + 6)}, Version_Case{230, V + 6, 4},
                                Version_Case{230, 1100003, 5}}) {
    The_Game_Settings.word_settings[size_t(Word_Data_Version)] = c.version;
    run_route(Route_Of({Cmd(29, {c.argument})}, false, false));
    EXPECT_EQ(e.move_speed, c.speed) << "version " << c.version << ", argument " << c.argument;
  }
  // Two turns: left (code 9), then up (code 11).
  for (int option : {0, 1}) {
    The_Screen_State.route_option = option;
    e.direction = 2;
    run_route(Route_Of({Cmd(9), Cmd(11)}, false, false));
    EXPECT_EQ(e.direction, option ? 8 : 4) << "route option " << option;
  }
  The_Screen_State.route_option = 0;
}

} // namespace
