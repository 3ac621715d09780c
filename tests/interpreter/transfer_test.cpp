// The transfer command: who moves (literal and read targets), the player's
// transfer request and its wait, registered positions and the transition;
// character operands, of the transfer and of the move route, read once.
#include "interpreter_harness.h"
#include "parallel_message.h"

#include <climits>

#include "data/database.h"
#include "map/current_map.h"
#include "map/game_character.h"
#include "shell/game_random.h"
#include "shell/globals.h"
#include "shell/runtime_state.h"
#include "support/database_writer.h"
#include "support/event_writer.h"
#include "support/game_version.h"
#include "variables/variable_store.h"

namespace {

constexpr int32_t Target = 2000001; // a variable that names the target
constexpr int32_t After = 2000002;  // set by the command after the transfer

struct Transfer_Test : Interpreter_Test {
  void SetUp() override {
    Interpreter_Test::SetUp();
    Current_Map& m = The_Current_Map;
    m.map_id = 1;
    m.map_data.info.width = 20;
    m.map_data.info.height = 15;
    m.map_data.Init_Layers();
    m.events.clear();
    m.events.reserve(4);
    for (int id : {3, 5}) {
      Map_Event_Data e;
      e.head.id = id;
      e.head.x = 1;
      e.head.y = 1;
      e.head.page_count = 1;
      e.pages = {Event_Page()};
      m.map_data.events.push_back(e);
      m.events.emplace_back(1, e);
    }
    // Registered positions: row 1 is map 3, tile (7, 8).
    Database db;
    db.kind = Db_Kind_System;
    for (int type = 0; type < 7; ++type) Add_Db_Type(db, "Type", {Db_Item_Spec{"Value", 1, 0}}, {}, {}, {});
    auto number = [](const char* name) { return Db_Item_Spec{name, 1, 0}; };
    Add_Db_Type(db, "Positions", {number("Map"), number("X"), number("Y")}, {"Start", "Inn"},
                {{1, 2, 2}, {3, 7, 8}}, {});
    The_System_Database = db;
  }
  static Game_Character& Event(int id) { return *The_Current_Map.Find_Event(id); }
};

struct Target_Case {
  const char* name;
  int32_t argument1;
  int32_t variable;           // held by Target when argument1 names it
  std::vector<int32_t> extra; // argument 5 and on
  // Expected: a player request to (map, x, y) in half tiles, or event `moved` at (x, y).
  bool request;
  int32_t map, x, y;
  int moved;
};

TEST_F(Transfer_Test, LiteralAndReadTargetsMoveTheirCharacter) {
  const Target_Case cases[] = {
      {"literal -1 is the player", -1, 0, {}, true, 2, 8, 12, 0},
      {"literal -1 in half tiles", -1, 0, {1}, true, 2, 4, 6, 0},
      {"literal -2 is this map event", -2, 0, {}, false, 0, 8, 12, 3},
      {"read -1 is this map event", Target, -1, {}, false, 0, 8, 12, 3},
      {"read -2 is the player, on the current map", Target, -2, {}, true, 1, 8, 12, 0},
      {"read 5 is map event 5", Target, 5, {}, false, 0, 8, 12, 5},
      {"read 5 in half tiles", Target, 5, {1}, false, 0, 4, 6, 5},
      {"a literal event number", 5, 0, {}, false, 0, 8, 12, 5},
      {"read -1000 is nobody", Target, -1000, {}, false, 0, 0, 0, 0},
      {"no such event", 9, 0, {}, false, 0, 0, 0, 0},
  };
  for (const Target_Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    The_Variable_Store.Set_Number(Target, c.variable);
    std::vector<int32_t> args = {c.argument1, 4, 6, 2};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    Start_Main(Script().Add(130, 0, args).Set(After, 1).End(), 3);
    Run_Frames(3);
    const Runtime_State& rs = The_Runtime_State;
    EXPECT_EQ(rs.map_change_request, c.request ? 1 : 0);
    if (c.request) {
      EXPECT_EQ(rs.target_map, c.map);
      EXPECT_EQ(rs.target_x, c.x);
      EXPECT_EQ(rs.target_y, c.y);
    }
    for (int id : {3, 5}) {
      bool moved = id == c.moved;
      EXPECT_EQ(Event(id).x, moved ? c.x : 2) << "event " << id;
      EXPECT_EQ(Event(id).y, moved ? c.y : 2) << "event " << id;
    }
    if (!c.request || c.map == 1) {
      EXPECT_EQ(Var(2), 1) << "the script went on";
    }
  }
  EXPECT_TRUE(errors.reports.empty());
}

TEST_F(Transfer_Test, ASecondPlayerTransferWaitsForTheFirst) {
  Start_Main(Script().Add(130, 0, {-1, 4, 6, -1}).Add(130, 0, {-1, 9, 9, -1}).Set(After, 1).End());
  Run_Frames(5);
  Runtime_State& rs = The_Runtime_State;
  EXPECT_EQ(rs.map_change_request, 1);
  EXPECT_EQ(rs.target_x, 8) << "the first request stands";
  EXPECT_EQ(Var(2), 0);
  rs.map_change_request = 0; // the game step applied it
  Run_Frames(3);
  EXPECT_EQ(rs.map_change_request, 1);
  EXPECT_EQ(rs.target_x, 18);
  EXPECT_EQ(Var(2), 1);
}

// A target position beyond what half tiles hold in 32 bits, from a variable
// or a registered position, is held to the 32-bit range.
TEST_F(Transfer_Test, HugeTargetPositionsAreHeldTo32Bits) {
  The_Variable_Store.Set_Number(Target, INT_MAX);
  The_Variable_Store.Set_Number(After, INT_MIN);
  Start_Main(Script().Add(130, 0, {-1, Target, After, -1}).End());
  Run_Frames(1);
  const Runtime_State& rs = The_Runtime_State;
  EXPECT_EQ(rs.target_x, INT_MAX);
  EXPECT_EQ(rs.target_y, INT_MIN);
  The_Runtime_State.map_change_request = 0;
  The_System_Database.Write_Number(7, 1, 1, INT_MIN);
  The_System_Database.Write_Number(7, 1, 2, 2000005); // the row names a variable that holds the tile
  The_Variable_Store.Set_Number(2000005, INT_MAX);
  The_Variable_Store.Set_Number(Target, 1);
  Start_Main(Script().Add(130, 0, {-10001, Target, 0, 0}).End());
  Run_Frames(1);
  EXPECT_EQ(rs.target_x, INT_MIN);
  EXPECT_EQ(rs.target_y, INT_MAX);
}

TEST_F(Transfer_Test, ARegisteredPositionComesFromTheSystemDatabase) {
  The_Variable_Store.Set_Number(Target, 1);
  Start_Main(Script().Add(130, 0, {-10001, Target, 0, 0, 1}).End());
  Run_Frames(1);
  const Runtime_State& rs = The_Runtime_State;
  EXPECT_EQ(rs.map_change_request, 1);
  EXPECT_EQ(rs.target_map, 3);
  EXPECT_EQ(rs.target_x, 14) << "in tiles: the half-tile bit is not used";
  EXPECT_EQ(rs.target_y, 16);
}

struct Transition_Case {
  const char* name;
  int32_t option;
  bool message, running; // a parallel event's message waits for its key; a transition runs
  bool starts;
  uint8_t no_draw;
};

TEST_F(Transfer_Test, ThePreparedTransitionStartsUnlessAWindowOrATransitionHoldsIt) {
  const Transition_Case cases[] = {
      {"no transition", 0x00, 0, 0, false, 0},
      {"transition", 0x10, 0, 0, true, 0},
      {"transition without drawing", 0x20, 0, 0, true, 1},
      {"another value", 0x30, 0, 0, false, 0},
      {"a window holds its closing key", 0x10, 1, 0, false, 0},
      {"a transition runs", 0x10, 0, 1, false, 0},
      // The undrawn frame waits for the running transition to end it...
      {"without drawing while a transition runs", 0x20, 0, 1, false, 1},
      // ...but with no transition at all it would stay blank.
      {"without drawing while a window holds its closing key", 0x20, 1, 0, false, 0},
  };
  for (const Transition_Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Runtime_State& rs = The_Runtime_State;
    rs.prepared_frames = 30;
    rs.rule_image_cleared = 1;
    Parallel_Message message;
    if (c.message) {
      ASSERT_TRUE(message.Open("Hello"));
    }
    rs.transition_active = c.running;
    // A character placement: the transfer is made whatever the transition does.
    Start_Main(Script().Add(130, 0, {5, 4, 6, 0, c.option}).End());
    Run_Frames(1);
    EXPECT_EQ(Event(5).x, 8);
    EXPECT_EQ(rs.transition_active, c.starts || c.running ? 1 : 0);
    EXPECT_EQ(rs.no_draw, c.no_draw);
    if (c.starts) {
      EXPECT_EQ(rs.transition_wait_count, 30);
      EXPECT_EQ(rs.transition_total, 30);
      EXPECT_EQ(rs.transition_remaining, 30);
      EXPECT_EQ(rs.transition_kind, 1);
      EXPECT_EQ(rs.screen_frozen, 0);
    }
  }
}

TEST_F(Transfer_Test, APlayerTransferWaitsWhileATransitionRuns) {
  Runtime_State& rs = The_Runtime_State;
  rs.transition_active = 1;
  Start_Main(Script().Add(130, 0, {-1, 4, 6, -1}).Set(After, 1).End());
  Run_Frames(3);
  EXPECT_EQ(rs.map_change_request, 0);
  EXPECT_EQ(Var(2), 0);
  rs.transition_active = 0;
  Run_Frames(3);
  EXPECT_EQ(rs.map_change_request, 1);
  EXPECT_EQ(Var(2), 1);
}

TEST_F(Transfer_Test, APlaceOutsideTheMapIsReportedAndClamped) {
  Start_Main(Script().Add(130, 0, {5, 40, 6, 0}).End());
  Run_Frames(1);
  EXPECT_EQ(errors.reports.size(), 1u);
  EXPECT_EQ(Event(5).x, 38);
  // A negative place parks the event off the map, unreported.
  errors.reports.clear();
  Start_Main(Script().Add(130, 0, {5, -3, -1, 0}).End());
  Run_Frames(2);
  EXPECT_TRUE(errors.reports.empty()) << errors.reports.front().All();
  EXPECT_EQ(Event(5).x, -6);
  EXPECT_EQ(Event(5).y, -2);
}

// Every character operand is read once: a transfer looks up the character
// the variable it names holds, and a move route looks up its character once
// for the route and for the self variables of its arguments. A random number
// as the operand draws one number from the game's generator per read, as the
// number the script draws next shows.
TEST_F(Transfer_Test, EveryCharacterOperandIsReadOnce) {
  ASSERT_TRUE(Read_Game_Dat_Version(230)); // routes read their arguments through their character
  Current_Map& m = The_Current_Map;
  Map_Event_Data zero = m.map_data.events.front();
  zero.head.id = 0;
  m.map_data.events.push_back(zero);
  m.events.emplace_back(1, zero);
  constexpr int32_t Random = 8000099;     // a random number 0..99
  constexpr int32_t Event_Zero = 8000000; // a random number 0..0: event 0 at every draw
  Move_Command turn;
  turn.code = 26; // toward the player
  Move_Route route;
  route.commands = {turn};
  Event_Command move_route = Make_Event_Command(201, {Event_Zero});
  move_route.route = {route};
  const Event_Command draw = Make_Event_Command(121, {After, 8999999, 0, 0}); // random 0..999,999
  auto drawn_after = [&](const std::vector<Event_Command>& commands) {
    Script s;
    s.commands = commands;
    s.commands.push_back(draw);
    Game_Random(2, 20260101);
    The_Variable_Store.Set_Number(Target, Random);
    Start_Main(s.End());
    Run_Frames(3);
    EXPECT_FALSE(Main().Is_Running());
    return Var(2);
  };
  struct Case {
    const char* name;
    Event_Command command;
    int draws; // of the random operands
  } cases[] = {
      {"a transfer of the character a variable names", Make_Event_Command(130, {Target, 4, 6, -1}), 0},
      {"a move route of a random character", move_route, 1},
  };
  for (const Case& c : cases) {
    std::vector<Event_Command> earlier_draws;
    for (int k = 0; k < c.draws; ++k)
      earlier_draws.push_back(Make_Event_Command(121, {Target, Random, 0, 0}));
    const int32_t expected = drawn_after(earlier_draws);
    EXPECT_EQ(drawn_after({c.command}), expected) << c.name;
  }
  EXPECT_TRUE(errors.reports.empty()) << errors.reports.front().All();
}

TEST_F(Transfer_Test, TheRetiredSpeechCommandReports) {
  Start_Main(Script().Add(141, 0, {1, 2}).Set(After, 1).End());
  Run_Frames(1);
  ASSERT_EQ(errors.reports.size(), 1u);
  EXPECT_NE(errors.reports[0].line2.find("not carried out"), std::string::npos) << errors.reports[0].All();
  EXPECT_EQ(Var(2), 1);
}

} // namespace
