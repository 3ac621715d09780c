// Conditions, case branches, loops, stops, erase and the map display.
#include <cstdint>
#include <string>

#include "catalog/message_catalog.h"
#include "interpreter_harness.h"
#include "map/current_map.h"
#include "map/game_character.h"
#include "pictures/screen_state.h"
#include "platform/back_buffer.h"
#include "platform/graph.h"
#include "shell/globals.h"
#include "shell/input_state.h"
#include "shell/runtime_state.h"
#include "shell/screen_metrics.h"
#include "variables/variable_store.h"

namespace {

using Flow_Command_Test = Interpreter_Test;

// One number condition over normal variable 0 and a literal right operand.
int32_t Condition_Result(Interpreter_Test& t, int32_t left, int32_t right, int kind) {
  The_Variable_Store.Set_Number(2000000, left);
  t.Start_Main(Script().Add(111, 0, {1, 2000000, right, kind | 16}).End());
  t.Run_Frames(1);
  return t.Main().Branch_States[0];
}

} // namespace

TEST_F(Flow_Command_Test, NumberConditionKinds) {
  struct Case {
    int32_t left, right;
    int kind;
    bool holds;
  };
  const Case cases[] = {
      {5, 3, 0, true},  {3, 3, 0, false},  {3, 3, 1, true},  {2, 3, 1, false}, {3, 3, 2, true},
      {4, 3, 2, false}, {3, 3, 3, true},   {4, 3, 3, false}, {2, 3, 4, true},  {3, 3, 4, false},
      {4, 3, 5, true},  {3, 3, 5, false},  {7, 5, 6, true},  {4, 5, 6, false}, {-1, -1, 6, true},
      {3, 3, 7, false}, {3, 3, 15, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Condition_Result(*this, c.left, c.right, c.kind), c.holds ? 1 : 0)
        << c.left << " kind " << c.kind << " " << c.right;
}

TEST_F(Flow_Command_Test, NumberConditionsPickTheFirstThatHolds) {
  Main().Branch_States[0] = 9;
  Start_Main(Script().Add(111, 0, {0}).End());
  Run_Frames(1);
  EXPECT_EQ(Main().Branch_States[0], 0) << "no condition";
  // Two that hold: the first wins.
  Start_Main(Script().Add(111, 0, {2, 1, 1, 2, 2, 2, 2}).End());
  Run_Frames(1);
  EXPECT_EQ(Main().Branch_States[0], 1);
  // Fifteen conditions, only the last holds.
  std::vector<int32_t> args{15};
  for (int j = 1; j <= 15; ++j) args.insert(args.end(), {j, 15, 2 | 16});
  Start_Main(Script().Add(111, 0, args).End());
  Run_Frames(1);
  EXPECT_EQ(Main().Branch_States[0], 15);
  // A right operand of 2,500,000 is a number with bit 4 and a variable without it.
  The_Variable_Store.Set_Number(2000001, 2500000);
  Start_Main(Script().Add(111, 1, {1, 2000001, 2500000, 2 | 16}).End());
  Run_Frames(1);
  EXPECT_EQ(Main().Branch_States[1], 1);
  Start_Main(Script().Add(111, 1, {1, 2000001, 2500000, 2}).End());
  Run_Frames(1);
  EXPECT_EQ(Main().Branch_States[1], 0);
  // A count beyond the arguments held reads the missing ones as 0.
  Start_Main(Script().Add(111, 0, {15, 5, 3, 0}).End());
  Run_Frames(1);
  EXPECT_EQ(Main().Branch_States[0], 1);
  EXPECT_TRUE(errors.reports.empty());
}

TEST_F(Flow_Command_Test, StringConditionKindsExpandOnlyTheRightString) {
  Variable_Store& store = The_Variable_Store;
  store.Set_String(3000000, 0, "hello world");
  store.Set_String(3000001, 0, "hello");
  store.Set_String(3000002, 0, "\\v[5]");
  store.Set_Number(2000005, 42);
  struct Case {
    const char* name;
    int32_t word;
    std::string right;
    int32_t right_variable;
    int expected;
  };
  const Case cases[] = {
      {"equal", 3000000 | (0 << 28), "hello world", 0, 1},
      {"equal fails", 3000000 | (0 << 28), "hello", 0, 0},
      {"differ", 3000000 | (1 << 28), "hello", 0, 1},
      {"contains", 3000000 | (2 << 28), "world", 0, 1},
      {"contains fails", 3000000 | (2 << 28), "xyz", 0, 0},
      {"begins with", 3000000 | (3 << 28), "hello", 0, 1},
      {"begins with fails", 3000000 | (3 << 28), "world", 0, 0},
      {"kind 4 never", 3000000 | (4 << 28), "hello world", 0, 0},
      {"kind 15 never", 3000000 | int32_t(15u << 28), "hello world", 0, 0},
      {"right from a variable", 3000000 | (1 << 24) | (3 << 28), "", 3000001, 1},
      {"right string expanded", 3000002 | (1 << 24) | (0 << 28), "", 3000002, 0},
      {"right code expanded", 3000003, "\\v[5]", 0, 1},
  };
  store.Set_String(3000003, 0, "42");
  for (const Case& c : cases) {
    Start_Main(Script().Add(112, 0, {1, c.word, c.right_variable}, {c.right}).End());
    Run_Frames(1);
    EXPECT_EQ(Main().Branch_States[0], c.expected) << c.name;
  }
  // The second of two conditions holds.
  Start_Main(Script().Add(112, 0, {2, 3000001 | (1 << 28), 3000001 | (0 << 28)}, {"hello", "hello"}).End());
  Run_Frames(1);
  EXPECT_EQ(Main().Branch_States[0], 2);
  EXPECT_TRUE(errors.reports.empty());
}

TEST_F(Flow_Command_Test, CasesEnterOnceAndSkipToTheirIndent) {
  // 111 -> state; case 1 / case 1 again / else (0) / branch end.
  auto branch = [](int32_t left) {
    return Script()
        .Add(111, 0, {1, left, 1, 2 | 16})
        .Add(401, 0, {1})
        .Add_To(2000001, 1, 1)
        .Add(111, 1, {1, 0, 0, 7 | 16}) // a nested branch whose state stays 0
        .Add(401, 1, {0})
        .Add_To(2000001, 10, 2)
        .Add(499, 1)
        .Add(401, 0, {1})
        .Add_To(2000001, 100, 1)
        .Add(420, 0, {0})
        .Add_To(2000001, 1000, 1)
        .Add(401, 1, {0}) // deeper than the skipped case: never entered by the skip
        .Add_To(2000001, 10000, 2)
        .Add(499, 0)
        .End();
  };
  Start_Main(branch(1));
  Run_Frames(1);
  EXPECT_EQ(Var(1), 11) << "case 1 once, the else case skipped";
  EXPECT_EQ(Main().Branch_States[0], Branch_Taken);
  The_Variable_Store.Set_Number(2000001, 0);
  Start_Main(branch(0));
  Run_Frames(1);
  EXPECT_EQ(Var(1), 1000 + 10000) << "only the else case";
  // Case end and its twin match like a case start; the branch end always takes.
  for (int32_t code : {402, 421}) {
    The_Variable_Store.Set_Number(2000001, 0);
    Script s;
    s.Add(111, 0, {1, 2, 2, 2 | 16}).Add(code, 0, {2}).Add_To(2000001, 1, 1).Add(code, 0, {1});
    s.Add_To(2000001, 5, 1).Add(499, 0).End();
    Start_Main(s);
    Run_Frames(1);
    EXPECT_EQ(Var(1), 5) << code << ": condition 1 holds, so the second case is entered";
  }
  Main().Branch_States[3] = 7;
  Start_Main(Script().Add(499, 3).End());
  Run_Frames(1);
  EXPECT_EQ(Main().Branch_States[3], Branch_Taken);
}

TEST_F(Flow_Command_Test, CachedConditionsAndCasesJumpByTheirCache) {
  // 0 condition (two), 1 case 1, 3 case 2, 5 else, 7 branch end.
  auto script = [] {
    Script s;
    s.Add(111, 0, {2, 2000000, 1, 2 | 16, 2000000, 2, 2 | 16})
        .Add(401, 0, {1})
        .Set(2000001, 1, 1)
        .Add(401, 0, {2})
        .Set(2000001, 2, 1)
        .Add(420, 0, {0})
        .Set(2000001, 3, 1)
        .Add(499, 0)
        .End();
    s.commands[0].jump_cache = {1, 2, 2, 2, 0, 0, 1, 3, 0, 0, 5, 0};
    for (int line : {1, 3, 5}) s.commands[size_t(line)].jump_cache = {2, 7};
    return s;
  };
  for (int32_t value : {1, 2, 9}) {
    The_Variable_Store.Set_Number(2000000, value);
    The_Variable_Store.Set_Number(2000001, 0);
    Start_Main(script());
    Run_Frames(1);
    EXPECT_EQ(Var(1), value == 9 ? 3 : value) << value;
    EXPECT_EQ(Main().Branch_States[0], Branch_Taken);
  }
  // A case start with a skip cache jumps to its next case when not taken.
  Script s;
  s.Add(111, 0, {1, 0, 1, 2 | 16}).Add(401, 0, {1}).Set(2000001, 1, 1).Add(401, 0, {0}).Set(2000002, 1, 1);
  s.Add(499, 0).End();
  s.commands[1].jump_cache = {1, 3};
  The_Variable_Store.Set_Number(2000001, 0);
  Start_Main(s);
  Run_Frames(1);
  EXPECT_EQ(Var(1), 0);
  EXPECT_EQ(Var(2), 1);
}

TEST_F(Flow_Command_Test, LoopsBreakAndContinue) {
  struct Case {
    const char* name;
    Script script;
    int32_t expected;
  };
  const Case cases[] = {
      {"endless loop left by a condition",
       Script()
           .Loop()
           .Add_To(2000000, 1, 1)
           .Add(111, 1, {1, 2000000, 5, 1 | 16})
           .Add(401, 1, {1})
           .Break(2)
           .Add(499, 1)
           .Loop_End()
           .End(),
       5},
      {"continue skips the rest of the body",
       Script().Loop_Count(3).Add_To(2000000, 1, 1).Add(176, 1).Add_To(2000000, 100, 1).Loop_End().End(), 3},
      {"break outside a loop goes on", Script().Break().Add_To(2000000, 4).End(), 4},
      {"continue outside a loop goes on", Script().Add(176).Add_To(2000000, 4).End(), 4},
      {"break without a loop end goes on", Script().Loop().Break(1).Add_To(2000000, 6, 1).End(), 6},
      {"a loop end with no start at its indent ends the loop",
       Script().Loop().Add_To(2000000, 1, 1).Loop_End(3).Add_To(2000000, 10).End(), 11},
      {"a loop end at the first line", Script().Loop_End().Add_To(2000000, 2).End(), 2},
  };
  for (const Case& c : cases) {
    The_Variable_Store.Set_Number(2000000, 0);
    Start_Main(c.script);
    Run_Frames(1);
    EXPECT_EQ(Var(0), c.expected) << c.name;
    EXPECT_FALSE(Main().Is_Running()) << c.name;
    EXPECT_TRUE(Main().Loop_Indents.empty()) << c.name;
  }
  EXPECT_TRUE(errors.reports.empty());
}

TEST_F(Flow_Command_Test, MalformedFlowRunsWithoutReadingOutsideTheList) {
  // Flow commands in arbitrary order and indents (255 is a negative indent
  // of the file), with stray caches; every script ends within two frames or
  // is held by the runaway guard (reported, and waiting), and nothing reads
  // outside its list.
  const std::string runaway =
      Message_Text(u"1フレームあたりの処理が500万回を越えました！ 無限ループに入った疑いがあります");
  const int32_t codes[] = {170, 171, 176, 179, 498, 401, 402, 420, 421, 499, 111, 112, 121};
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  for (int round = 0; round < 40; ++round) {
    Script s;
    int length = 1 + int(next() % 12);
    for (int i = 0; i < length; ++i) {
      int32_t code = codes[next() % std::size(codes)];
      if (code == 170) code = 179; // an endless loop would only meet the runaway guard
      int indent = int(next() % 4);
      if (next() % 5 == 0) indent = 255;
      s.Add(code, indent, {int32_t(next() % 4), 2000000 + int32_t(next() % 3), int32_t(next() % 3), 0});
      if (next() % 6 == 0) s.commands.back().jump_cache = {int32_t(next() % 3), int32_t(next() % 20) - 5};
    }
    if (next() % 2) s.End();
    const int reports = errors.Count(runaway);
    Start_Main(s);
    Run_Frames(2);
    if (!Main().Is_Running()) continue; // ended
    EXPECT_GT(errors.Count(runaway), reports) << "round " << round << ": runs on, not held by the guard";
    EXPECT_GT(Main().Wait_Counter, 0) << "round " << round << ": the guard's pause";
  }
}

TEST_F(Flow_Command_Test, StopTitleAndEndGame) {
  Start_Main(Script().Set(2000000, 1).Add(172).Set(2000000, 2).End());
  Run_Frames(1);
  EXPECT_EQ(Var(0), 1);
  EXPECT_FALSE(Main().Is_Running());
  Start_Main(Script().Add(174).Set(2000000, 3).End());
  Run_Frames(1);
  EXPECT_EQ(The_Runtime_State.scene_index, 0);
  EXPECT_EQ(Title_Return_Reason, 2);
  EXPECT_FALSE(Main().Is_Running());
  EXPECT_EQ(Var(0), 1);
  The_Runtime_State.scene_index = 1;
  Start_Main(Script().Add(175).Set(2000000, 4).End());
  Run_Frames(1);
  EXPECT_EQ(The_Runtime_State.scene_index, -1);
  EXPECT_FALSE(Main().Is_Running());
  EXPECT_EQ(Var(0), 1);
}

TEST_F(Flow_Command_Test, MapDisplayFreezesAndResumes) {
  Start_Main(Script().Add(177).End());
  Run_Frames(1);
  EXPECT_EQ(The_Screen_State.map_display_on, 0);
  Start_Main(Script().Add(178).End());
  Run_Frames(1);
  EXPECT_EQ(The_Screen_State.map_display_on, 1);
}

// The frozen map is the screen as the first freeze found it: a freeze of a
// display already frozen copies nothing (the pictures drawn over the frozen
// map since stay out of it); a resumed display is copied again.
TEST_F(Flow_Command_Test, AFreezeOfAFrozenDisplayKeepsItsCopy) {
  The_Screen_Metrics.width = The_Screen_Metrics.height = 16;
  ASSERT_TRUE(Back_Buffer_Resize(16, 16));
  The_Runtime_State.Create_Work_Graphs();
  const unsigned red = Color_From_Rgb(255, 0, 0), blue = Color_From_Rgb(0, 0, 255);
  auto frozen = [] { return Graph_Get_Pixel(The_Runtime_State.frozen_map, 5, 5) & 0xFFFFFF; };
  Draw_Box(0, 0, 16, 16, red, 1);
  Start_Main(Script().Add(177).End());
  Run_Frames(1);
  ASSERT_EQ(frozen(), red);
  Draw_Box(0, 0, 16, 16, blue, 1); // what the next frame drew over the frozen map
  Start_Main(Script().Add(177).End());
  Run_Frames(1);
  EXPECT_EQ(frozen(), red);
  Start_Main(Script().Add(178).Add(177).End());
  Run_Frames(1);
  EXPECT_EQ(frozen(), blue);
}

TEST_F(Flow_Command_Test, EraseEvent) {
  Current_Map& map = The_Current_Map;
  auto fresh_events = [&] {
    map.events.assign(2, Game_Event());
    map.events[0].id = 3;
    map.events[1].id = 4;
    map.map_id = 1;
  };
  auto erasing = [](const Game_Event& e) { return e.erase_total != -1 || e.erased; };
  // Another event, on the map or not: the script moves on in the next frame.
  // Whether the event is the running one is decided by the argument as
  // written, so a variable holding -1 names no event at all.
  struct Case {
    int32_t argument, held;
    bool erases_3;
  };
  const Case cases[] = {{3, 0, true}, {99, 0, false}, {2000001, 3, true}, {2000001, -1, false}};
  for (const Case& c : cases) {
    fresh_events();
    The_Variable_Store.Set_Number(2000000, 0);
    The_Variable_Store.Set_Number(2000001, c.held);
    Start_Main(Script().Add(173, 0, {c.argument, 10}).Set(2000000, 1).End(), 4);
    Run_Frames(1);
    EXPECT_EQ(Var(0), 0) << c.argument << " " << c.held;
    EXPECT_EQ(map.events[0].erase_total, c.erases_3 ? 10 : -1) << c.argument << " " << c.held;
    Run_Frames(1);
    EXPECT_EQ(Var(0), 1) << c.argument << " " << c.held;
    EXPECT_FALSE(erasing(map.events[1])) << c.argument << " " << c.held;
  }
  // The running event itself: erased, its script ended. (At call depth 0 the
  // main interpreter would pick its next script at once, and the map's
  // refresh of these page-less events would forget the erase.)
  fresh_events();
  Start_Main(Script().Add(173, 0, {-1, -5}).Set(2000000, 2).End(), 4);
  Main().Call_Depth = 1;
  Run_Frames(1);
  EXPECT_TRUE(erasing(map.events[1]));
  EXPECT_FALSE(erasing(map.events[0]));
  EXPECT_EQ(Var(0), 1);
  // Not on the map it started on: the script ends, nothing is erased.
  fresh_events();
  Start_Main(Script().Add(173, 0, {-1, 7}).Set(2000000, 3).End(), 3);
  map.map_id = 2;
  Run_Frames(2);
  EXPECT_FALSE(erasing(map.events[0]));
  EXPECT_EQ(Var(0), 1);
  EXPECT_FALSE(Main().Is_Running());
  EXPECT_TRUE(errors.reports.empty());
  // From a common event without a map event: one report, then the next command.
  Start_Main(Script().Add(173, 0, {-1, 0}).Set(2000000, 5).End(), -1, 0);
  Run_Frames(3);
  EXPECT_EQ(errors.Count(Message_Text(
                u"【エラー】イベントの一時消去：コモンイベントを一時消去することはできません。")),
            1);
  EXPECT_EQ(Var(0), 5);
  // Neither a map event nor a common event: no report, the script goes on.
  errors.reports.clear();
  Start_Main(Script().Add(173, 0, {-1, 0}).Set(2000000, 6).End());
  Run_Frames(1);
  EXPECT_EQ(Var(0), 6);
  EXPECT_TRUE(errors.reports.empty());
}

// The common "erase this event": an action page started by the decision key
// erases its own event at call depth 0. Its script ends there, the event
// fades out, and its page no longer starts.
TEST_F(Flow_Command_Test, AnActionPageErasesItsOwnEvent) {
  Use_Blank_Map(1, 10, 10);
  Current_Map& map = The_Current_Map;
  Map_Event_Data record;
  record.head.id = 2;
  record.head.x = 3;
  record.head.y = 3;
  record.pages = {Event_Page()};
  record.pages[0].conditions.trigger = 0;
  record.pages[0].commands =
      Script().Add_To(2000000, 1).Add(173, 0, {-1, 2}).Add_To(2000001, 1).End().commands;
  map.map_data.events.push_back(record);
  map.events.emplace_back(1, record);
  map.Refresh_Events();
  Game_Event& event = map.events[0];
  ASSERT_EQ(event.active_page, 0);
  auto press_decision = [&] {
    The_Game_Player.Move_To_Centered(event.x, event.y);
    The_Input_State.player_allow_decision = 1;
    The_Input_State.decision_new = 1;
    The_Game_Player.Update_Input(1, 0);
    The_Input_State.decision_new = 0;
  };
  press_decision();
  ASSERT_TRUE(event.start_requested);
  Run_Frames(1);
  EXPECT_EQ(Main().Call_Depth, 0);
  EXPECT_EQ(Var(0), 1) << "the page ran";
  EXPECT_EQ(Var(1), 0) << "its script ended at the erase";
  EXPECT_FALSE(Main().Is_Running());
  EXPECT_EQ(event.erase_total, 2);
  Run_Frames(4);
  EXPECT_TRUE(event.erased);
  EXPECT_EQ(event.active_page, -1);
  press_decision();
  Run_Frames(2);
  EXPECT_EQ(Var(0), 1) << "an erased event does not start again";
  EXPECT_EQ(Var(1), 0);
  EXPECT_TRUE(errors.reports.empty());
}
