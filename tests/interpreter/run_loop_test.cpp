#include <algorithm>
#include <optional>

#include "catalog/message_catalog.h"
#include "data/common_event.h"
#include "data/file_layer.h"
#include "interpreter/command_table.h"
#include "interpreter/text_entry.h"
#include "interpreter_harness.h"
#include "map/current_map.h"
#include "map/game_character.h"
#include "pictures/screen_state.h"
#include "platform/back_buffer.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "shell/error_display.h"
#include "shell/game_ini.h"
#include "shell/globals.h"
#include "shell/run_settings.h"
#include "shell/runtime_state.h"
#include "shell/screen_metrics.h"
#include "support/termination_request.h"
#include "variables/variable_store.h"

namespace {

using Run_Loop_Test = Interpreter_Test;

// The frame (1-based) in which the command after a wait runs.
int Frame_After_Wait(Interpreter_Test& t, int interval, int wait) {
  The_Screen_Metrics.frame_interval = interval;
  The_Variable_Store.Set_Number(2000000, 0);
  t.Start_Main(Script().Wait(wait).Set(2000000, 1).End());
  for (int frame = 1; frame <= 200; ++frame) {
    t.Run_Frames(1);
    if (Interpreter_Test::Var(0) == 1) return frame;
  }
  return -1;
}

} // namespace

TEST_F(Run_Loop_Test, WaitsCountDownByTheFrameInterval) {
  struct Case {
    int interval, wait, frame;
  };
  const Case cases[] = {
      {1, 0, 1}, {1, -10, 1}, {1, 1, 2}, {1, 3, 4}, {1, 60, 61}, {2, 1, 2}, {2, 2, 2}, {2, 3, 3}, {2, 4, 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Frame_After_Wait(*this, c.interval, c.wait), c.frame)
        << "interval " << c.interval << " wait " << c.wait;
  EXPECT_TRUE(errors.reports.empty());
}

TEST_F(Run_Loop_Test, UnknownCodesAreSkippedWithoutAReport) {
  Start_Main(Script().Add(0).Add(999).Add(212).Add(12345).Add(5000000).Add(-7).Set(2000000, 5).End());
  Run_Frames(1);
  EXPECT_EQ(Var(0), 5);
  EXPECT_FALSE(Main().Is_Running());
  EXPECT_TRUE(errors.reports.empty());
}

TEST_F(Run_Loop_Test, ALinePastTheEndReadsAsTheEndOfTheList) {
  Start_Main(Script().Set(2000000, 3)); // no end command
  Run_Frames(2);
  EXPECT_EQ(Var(0), 3);
  EXPECT_FALSE(Main().Is_Running());
  EXPECT_EQ(Main().Line, 0);
}

TEST_F(Run_Loop_Test, CommandsOfTheTableAndTheirKinds) {
  struct Case {
    int32_t code;
    bool handled;
    Command_Kind kind;
  };
  const Case cases[] = {
      {-1, true, Command_Kind::Returns},       {0, false, Command_Kind::Continues},
      {101, true, Command_Kind::Returns},      {121, true, Command_Kind::Continues},
      {150, true, Command_Kind::Continues},    {180, true, Command_Kind::Returns},
      {212, false, Command_Kind::Continues},   {401, true, Command_Kind::Continues},
      {420, true, Command_Kind::Continues},    {1002, true, Command_Kind::Returns},
      {10001, true, Command_Kind::Returns},    {210012, true, Command_Kind::Continues},
      {498001, true, Command_Kind::Continues}, {499999, false, Command_Kind::Continues},
      {-2, false, Command_Kind::Continues},    {2147483647, false, Command_Kind::Continues},
  };
  for (const Case& c : cases) {
    const Command_Slot& slot = Find_Command(c.code);
    EXPECT_EQ(slot.handler != nullptr, c.handled) << c.code;
    EXPECT_EQ(slot.kind, c.kind) << c.code;
  }
}

TEST_F(Run_Loop_Test, LoopsCountBreakAndContinue) {
  struct Case {
    const char* name;
    Script script;
    int32_t expected;
  };
  const Case cases[] = {
      {"counted 3", Script().Loop_Count(3).Add_To(2000000, 1, 1).Loop_End().End(), 3},
      {"counted 0", Script().Loop_Count(0).Add_To(2000000, 1, 1).Loop_End().End(), 0},
      {"counted -5", Script().Loop_Count(-5).Add_To(2000000, 1, 1).Loop_End().End(), 0},
      {"break leaves the innermost",
       Script()
           .Loop_Count(2)
           .Loop(1)
           .Add_To(2000000, 1, 2)
           .Break(2)
           .Loop_End(1)
           .Add_To(2000000, 10, 1)
           .Loop_End()
           .End(),
       22},
      {"continue on the last pass leaves",
       Script().Loop_Count(2).Add_To(2000000, 1, 1).Add(176, 1).Add_To(2000000, 100, 1).Loop_End().End(), 2},
      {"loop end without a loop", Script().Loop_End().Set(2000001, 1).End(), 0},
  };
  for (const Case& c : cases) {
    The_Variable_Store.Set_Number(2000000, 0);
    Start_Main(c.script);
    Run_Frames(1);
    EXPECT_EQ(Var(0), c.expected) << c.name;
    EXPECT_FALSE(Main().Is_Running()) << c.name;
  }
}

TEST_F(Run_Loop_Test, RunawayScriptIsReportedOncePerLimitAndPausesThreeFrames) {
  Start_Main(Script().Loop().Add_To(2000000, 1, 1).Loop_End().End());
  Run_Frames(1);
  ASSERT_EQ(errors.reports.size(), 1u);
  EXPECT_EQ(errors.reports[0].line1,
            Message_Text(u"1フレームあたりの処理が500万回を越えました！ 無限ループに入った疑いがあります"));
  EXPECT_EQ(errors.reports[0].line2, "") << "the virtual clock did not move: no frame-time warning";
  int32_t after_first = Var(0);
  EXPECT_GT(after_first, 1000000);
  EXPECT_EQ(Main().Wait_Counter, 2);
  Run_Frames(2); // paused
  EXPECT_EQ(Var(0), after_first);
  EXPECT_EQ(errors.reports.size(), 1u);
  Run_Frames(1); // resumes where it stopped
  EXPECT_GT(Var(0), after_first);
  EXPECT_EQ(errors.reports.size(), 2u);
  EXPECT_TRUE(Main().Is_Running());
}

TEST_F(Run_Loop_Test, AChildRunsFirstAndHandsItsResultToTheCaller) {
  struct Case {
    int32_t source, target;
    bool text;
  };
  const Case cases[] = {{15000103, 2000001, false}, {15000105, 3000000, true}};
  Common_Events.Resize(2);
  The_Variable_Store.Reset();
  The_Variable_Store.Variable_Sets[0].assign(100, 0);
  for (const Case& c : cases) {
    Script callee;
    if (c.text)
      callee.Add(0); // the string slot is set by the test below
    else
      callee.Set(1600003, 42);
    Common_Events[1].commands = callee.End().commands;
    The_Variable_Store.Set_String(15000105, 0, "from the child");
    Start_Main(Script().Set(2000002, 7).End());
    ASSERT_NE(Main().Start_Child(&Common_Events[1].commands, -1, 1, true), nullptr);
    Main().Pending_Store_Target = c.target;
    Main().Pending_Store_Source = c.source;
    Run_Frames(1);
    EXPECT_TRUE(Main().Child.empty());
    EXPECT_EQ(Main().Pending_Store_Target, 0);
    if (c.text)
      EXPECT_EQ(The_Variable_Store.Get_String(c.target), "from the child");
    else
      EXPECT_EQ(The_Variable_Store.Get_Number(c.target), 42);
    EXPECT_EQ(Var(2), 7) << "the caller went on in the same frame";
  }
  EXPECT_TRUE(errors.reports.empty());
}

TEST_F(Run_Loop_Test, ACallerWaitsWhileItsChildWaits) {
  Script callee = Script().Wait(2).End();
  Start_Main(Script().Set(2000000, 1).End());
  Main().Start_Child(&callee.commands, 5, -1, false);
  EXPECT_EQ(Main().Child[0].Call_Depth, 0) << "a map-event call keeps depth 0";
  Run_Frames(2);
  EXPECT_EQ(Var(0), 0);
  Run_Frames(1);
  EXPECT_EQ(Var(0), 1);
}

TEST_F(Run_Loop_Test, TheCallChainHasAHardLimit) {
  Script callee = Script().Wait(1).End();
  Event_Interpreter* e = &Main();
  Start_Main(Script().End());
  int made = 0;
  while (e && made < Interpreter_Max_Chain_Length + 5) {
    e = e->Start_Child(&callee.commands, 1, -1, false);
    if (e) ++made;
  }
  EXPECT_EQ(made, Interpreter_Max_Chain_Length - 1);
  EXPECT_EQ(errors.Count(Message_Text(u"【エラー】コモンイベント呼び出しが500階層を超えたため、以下のイベント"
                                      u"は呼び出されませんでした。")),
            1);
  // The deep chain runs and unwinds, one caller a frame, without exhausting the stack.
  for (int frame = 0; frame < 3 * Interpreter_Max_Chain_Length && !Main().Child.empty(); ++frame)
    Run_Frames(1);
  EXPECT_TRUE(Main().Child.empty());
}

TEST_F(Run_Loop_Test, AbortEndsTheMainScriptWithItsWaitsAndChildren) {
  Script callee = Script().Wait(100).End();
  Start_Main(Script().Set(2000000, 1).End());
  Main().Start_Child(&callee.commands, 2, -1, false);
  Main().Waiting_Message = 1;
  Main().Wait_Counter = 50;
  Main().Waiting_Routes = 1;
  The_Game_Player.forced_route = 1;
  Abort_Request = 1;
  Run_Frames(1);
  EXPECT_EQ(Abort_Request, 0);
  EXPECT_TRUE(Main().Child.empty());
  EXPECT_EQ(Main().Waiting_Message, 0);
  EXPECT_EQ(Main().Waiting_Routes, 0);
  EXPECT_EQ(The_Game_Player.forced_route, 0);
  EXPECT_FALSE(Main().Is_Running());
  EXPECT_EQ(Var(0), 0) << "the script was abandoned";
}

TEST_F(Run_Loop_Test, AbortIsLeftToTheMainInterpreter) {
  Start_Main(Script().Wait(100).End()); // the request needs a running main script
  Event_Interpreter runner;
  runner.Setup(0);
  Script script = Script().Add(1002).Set(2000000, 9).End();
  runner.Start(&script.commands, -1, 0);
  runner.Run();
  EXPECT_EQ(Abort_Request, 1) << "a runner asks; only the main interpreter abandons its script";
  EXPECT_EQ(Var(0), 9);
}

TEST_F(Run_Loop_Test, SavedGameLoadedStopsEveryInterpreter) {
  Start_Main(Script().Set(2000000, 1).End());
  Game_Loaded_Flag = 1;
  Run_Frames(1);
  EXPECT_EQ(Var(0), 0);
  Game_Loaded_Flag = 0;
}

TEST_F(Run_Loop_Test, SkipToIndentNeverLeavesTheList) {
  struct Case {
    std::vector<int> indents;
    int expected_line;
  };
  const Case cases[] = {{{0, 1, 1, 2, 0, 0}, 3}, {{0, 0}, 0}, {{1, 2, 2, 2}, 2}, {{0}, 0}};
  for (const Case& c : cases) {
    Script s;
    for (int indent : c.indents) s.Add(401, indent);
    Event_Interpreter e;
    e.Start(&s.commands, -1, -1);
    e.Current_Command = &s.commands[0];
    EXPECT_TRUE(e.Skip_To_Indent());
    EXPECT_EQ(e.Line, c.expected_line) << c.indents.size();
  }
}

TEST_F(Run_Loop_Test, ArgumentsAndBranchStatesStayInsideTheCommand) {
  Script s = Script().Add(121, 0, {5}, {"a"});
  Event_Interpreter e;
  e.Current_Command = &s.commands[0];
  EXPECT_EQ(e.Argument(0), 121);
  EXPECT_EQ(e.Argument(1), 5);
  EXPECT_EQ(e.Argument(7), 0);
  EXPECT_EQ(e.Argument(-1), 0);
  EXPECT_EQ(e.String_Argument(0), "a");
  EXPECT_EQ(e.String_Argument(3), "");
  e.Branch_State(499) = 4;
  EXPECT_EQ(e.Branch_States[499], 4);
  e.Branch_State(-1) = 9;
  e.Branch_State(500) = 9;
  EXPECT_EQ(e.Branch_State(600), 0);
  e.Current_Command = nullptr;
  EXPECT_EQ(e.Argument(0), 0);
}

TEST_F(Run_Loop_Test, EnteredTextBecomesEscapedText) {
  EXPECT_EQ(Entered_Text_To_Escaped("a\\b\x01"
                                    "c"),
            "a\x01\x02\x01"
            "bc");
}

TEST_F(Run_Loop_Test, TheMainInterpreterPicksAutoStartCommonEvents) {
  Common_Events.Resize(3);
  Common_Events[2].start = 0x21; // auto start while the variable equals 0
  Common_Events[2].condition_variable = 2000010;
  Common_Events[2].commands = Script().Set(2000010, 1).Add_To(2000011, 1).End().commands;
  Main().Setup(1);
  ASSERT_EQ(Main().Auto_Start_Events, std::vector<int32_t>{2});
  Run_Frames(3);
  EXPECT_EQ(Var(11), 1) << "started once, while the condition held";
  The_Runtime_State.reserved_event = 7; // no such common event
  Run_Frames(1);
  EXPECT_EQ(The_Runtime_State.reserved_event, -1);
  EXPECT_EQ(errors.reports.size(), 1u) << "the missing reserved common event is reported";
}

namespace {

// The frame's scripts as the guard reports them stopped by the clock: the
// report that the frame took too long, with the time the scripts ran.
bool Is_Frame_Time_Report(const std::string& line1) {
  std::string prefix = Message_Text(
      u"1フレームの処理時間が %d msになっています、1フレームの処理はなるべく%dms以下にしてください");
  prefix.resize(prefix.find("%d"));
  return line1.rfind(prefix, 0) == 0;
}

// A disk on which a look at the game's file "slow.txt" takes its time (a
// network share, a disk that has to spin up): a script's question whether
// the file is there (a 122 into string variable 9) costs `cost_us` on the
// clock. The question looks twice: the layer confines the name, then finds
// the file.
constexpr int Looks_Per_Question = 2;
struct Slow_Disk {
  explicit Slow_Disk(int64_t cost_us) {
    static int64_t look_cost;
    look_cost = cost_us / Looks_Per_Question;
    looks = 0;
    File_Layer_Reach_Hook = [](const std::string& path) {
      if (!path.ends_with("/slow.txt")) return;
      ++looks;
      Virtual_Clock_Advance_Us(look_cost);
    };
  }
  ~Slow_Disk() { File_Layer_Reach_Hook = nullptr; }
  static int Questions() { return looks / Looks_Per_Question; }
  static inline int looks = 0;
};

Script& Ask_The_Slow_Disk(Script& script, int indent = 1) {
  return script.Add(122, indent, {3000009, 5 << 8, 0}, {"<<GET_FILE_EXIST>>slow.txt"});
}

} // namespace

// A loop of costly commands ends its frame once the frame's scripts have run
// for the frame's limit (ten seconds, or what a headless host set; 0 puts
// the ten seconds back), within one such command (the guard looks at the
// clock after each one), and the report says that the frame took too long;
// the rest of the frame's scripts wait for the next frame.
TEST_F(Run_Loop_Test, CostlyCommandsInAnEndlessLoopEndTheFrameOnTime) {
  struct Case {
    const char* name;
    std::vector<int64_t> limits_us; // set in this order before the frame
    int questions;                  // to the slow disk, a quarter of a second each
  } cases[] = {
      {"ten seconds", {}, 41},
      {"a second set", {1000000}, 5},
      {"a second set, then 0", {1000000, 0}, 41},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    for (int64_t limit : c.limits_us) Interpreter_Set_Frame_Time_Limit_Us(limit);
    Slow_Disk disk(250000);
    const std::vector<Event_Command> later = Script().Set(2000001, 1).End().commands;
    Event_Interpreter other; // an interpreter that runs after the main one in the frame
    Script loop;
    loop.Loop();
    Ask_The_Slow_Disk(loop).Add_To(2000000, 1, 1).Loop_End();
    Start_Main(loop.End());
    other.Start(&later, -1, -1);
    Run_Frames(1);
    other.Run();
    Interpreter_Set_Frame_Time_Limit_Us(0);
    ASSERT_EQ(errors.reports.size(), 1u);
    EXPECT_TRUE(Is_Frame_Time_Report(errors.reports[0].line1)) << errors.reports[0].line1;
    EXPECT_EQ(Slow_Disk::Questions(), c.questions) << "stopped by the first look past the limit";
    EXPECT_EQ(Var(0), c.questions - 1);
    EXPECT_EQ(Main().Wait_Counter, 2);
    EXPECT_EQ(Var(1), 0) << "the other script waits for the next frame";
    Run_Frames(1);
    other.Run();
    EXPECT_EQ(Var(1), 1);
  }
}

// The frame's time runs out while a long command runs (a removal of 6,000
// line feeds, begun after the frame's other scripts took 9.9 s): the command
// finishes and stores its result; the guard then ends the frame, and the
// next command waits for the next frame.
TEST_F(Run_Loop_Test, ACommandBegunBeforeTheFramesTimeRanOutFinishesAndStores) {
  Slow_Disk disk(9900000);
  std::string lines, joined;
  for (int i = 0; i < 6000; ++i) lines += "line\n", joined += "line";
  The_Variable_Store.String_Variables.assign(4, std::string());
  The_Variable_Store.Set_String(3000000, 0, lines);
  Script first;
  Start_Main(Ask_The_Slow_Disk(first, 0).End());
  const std::vector<Event_Command> removal =
      Script().Add(122, 0, {3000000, 8 << 8, 0}, {"\n"}).Set(2000001, 1).End().commands;
  Event_Interpreter other; // runs after the main one in the frame
  other.Start(&removal, -1, -1);
  Run_Frames(1);
  Virtual_Clock_Advance_Us(200000); // the frame's other work before it
  other.Run();
  const std::string stored = The_Variable_Store.Get_String(3000000);
  EXPECT_TRUE(stored == joined) << "stored " << stored.size() << " bytes, not " << joined.size();
  ASSERT_EQ(errors.reports.size(), 1u);
  EXPECT_TRUE(Is_Frame_Time_Report(errors.reports[0].line1)) << errors.reports[0].line1;
  EXPECT_EQ(Var(1), 0) << "the next command waits for a later frame";
  for (int frame = 0; frame < 4; ++frame) {
    Run_Frames(1);
    other.Run();
  }
  EXPECT_EQ(Var(1), 1) << "after the guard's pause";
  EXPECT_EQ(errors.reports.size(), 1u);
}

// A range of a million variables stops between its writes when the frame's
// time runs out while it runs (begun 5 ms before the end of the frame's ten
// seconds, on a clock that moves with the real one: a million writes take far
// longer, in any build) and when the player is asked to end (here at the
// report of the 101st normal variable, which has no storage): the variables
// written so far are the first of the range, the others are untouched, and
// the next command waits.
TEST_F(Run_Loop_Test, AHugeRangeStopsBetweenItsWritesWhenTheFramesTimeRunsOutOrThePlayerIsAskedToEnd) {
  constexpr int32_t First = 2000000, Marker = 3000000;
  struct Case {
    const char* name;
    bool out_of_time; // else asked to end
  } cases[] = {{"the frame's time runs out", true}, {"the player is asked to end", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    std::optional<Termination_Requested_At_Report> request;
    std::optional<Slow_Disk> disk;
    Script script;
    if (c.out_of_time) {
      Virtual_Clock_Enable(true, 1000000, true);
      disk.emplace(Interpreter_Frame_Time_Limit_Us - 5000);
      for (auto& set : The_Variable_Store.Variable_Sets) set.assign(100000, 0);
      Ask_The_Slow_Disk(script, 0);
    } else {
      request.emplace();
    }
    The_Variable_Store.String_Variables.assign(1, std::string());
    Start_Main(
        script.Add(121, 0, {First, 1, 0, 0x10000, INT32_MAX}).Add(122, 0, {Marker, 0, 0}, {"after"}).End());
    Run_Frames(1);
    // The values in ID order: ones as far as the range came, zeros after.
    std::vector<int32_t> values;
    for (const auto& set : The_Variable_Store.Variable_Sets)
      values.insert(values.end(), set.begin(), set.end());
    const size_t written = size_t(std::find(values.begin(), values.end(), 0) - values.begin());
    EXPECT_TRUE(std::all_of(values.begin() + long(written), values.end(), [](int32_t v) { return v == 0; }));
    EXPECT_EQ(The_Variable_Store.Get_String(Marker), "") << "the next command waits";
    if (c.out_of_time) {
      EXPECT_LT(written, values.size()) << "stopped inside the range";
      ASSERT_EQ(errors.reports.size(), 1u);
      EXPECT_TRUE(Is_Frame_Time_Report(errors.reports[0].line1)) << errors.reports[0].line1;
    } else {
      EXPECT_EQ(written, 100u) << "the normal variables, up to the one without storage";
      EXPECT_LT(The_Runtime_State.scene_index, 0) << "the program ends";
    }
  }
}

// Runs of plain variable commands between the costly ones move the count by
// many at a time; the costly command still ends the frame on time.
TEST_F(Run_Loop_Test, RunsOfPlainVariableCommandsBetweenCostlyOnesStillEndTheFrameOnTime) {
  for (int additions : {124, 125}) {
    Slow_Disk disk(100000);
    Script script;
    for (int i = 0; i < 10; ++i) script.Add(0);
    script.Loop();
    for (int i = 0; i < additions; ++i) script.Add_To(2000000, 1, 1);
    Ask_The_Slow_Disk(script).Loop_End();
    The_Variable_Store.Set_Number(2000000, 0);
    errors.reports.clear();
    Start_Main(script.End());
    Run_Frames(1);
    ASSERT_EQ(errors.reports.size(), 1u) << additions;
    EXPECT_TRUE(Is_Frame_Time_Report(errors.reports[0].line1)) << additions;
    EXPECT_EQ(Slow_Disk::Questions(), 101) << additions;
  }
}

// The player's time at a report or a question is not the scripts' time:
// scripts that wait for the player for longer than the frame's whole budget
// go on in the same frame, with no report that the frame took too long.
TEST_F(Run_Loop_Test, WaitsForThePlayerDoNotCountTowardTheFramesTime) {
  struct Case {
    const char* what;
    int reports;             // reports in the frame, each waiting for the player (about 0.94 s)
    int64_t consent_wait_us; // the clipboard question answered after this (0: not asked)
  };
  const Case cases[] = {
      {"two reports answered after 1.9 s", 2, 0},
      {"twelve reports answered after 11 s", 12, 0},
      {"the clipboard question answered after 1.5 s", 0, 1500000},
      {"the clipboard question answered after 12 s", 0, 12000000},
  };
  const int saved_test_play = The_Run_Settings.test_play;
  Set_Error_Report_Listener(nullptr); // the reports wait at their band, as for a player
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset_World();
    The_Runtime_State.scene_index = 1;
    The_Variable_Store.Variable_Sets[0].assign(100, 0);
    The_Variable_Store.String_Variables.assign(4, std::string());
    The_Run_Settings.test_play = 0;
    The_Config_Settings.ClipBoard_Use = 1;
    Script script;
    auto filler = [&script] {
      // Enough commands for the guard to look at the clock.
      for (int i = 0; i < 70; ++i) script.Set(2000003, i);
    };
    for (int k = 0; k < c.reports; ++k) {
      script.Add(10001, 0, {20}, {"no arrow"}); // the map setting's report
      filler();
    }
    if (c.consent_wait_us) {
      script.Add(122, 0, {3000001, 1, 9900057}); // reads the clipboard: the player is asked
      filler();
    }
    script.Set(2000002, 1);
    // The band waits for scripted input that never presses a key; the
    // question is answered in its box.
    Input_Script_Enable(true);
    Message_Box_Record(true, Message_Box_Answer_Yes, c.consent_wait_us);
    const int64_t waited_before = Time_Get_Player_Wait_Us();
    Start_Main(script.End());
    Run_Frames(1);
    const int64_t waited = Time_Get_Player_Wait_Us() - waited_before;
    Message_Box_Record(false);
    Input_Script_Enable(false);
    EXPECT_GE(waited, c.reports * 900000 + c.consent_wait_us) << "the player was waited for";
    EXPECT_EQ(Var(2), 1) << "the script went on in the same frame";
    EXPECT_FALSE(Is_Frame_Time_Report(The_Runtime_State.Last_Error_Text));
    if (c.reports) EXPECT_EQ(The_Runtime_State.Last_Error_Text.rfind("[MapSetting Error]", 0), 0u);
  }
  The_Run_Settings.test_play = saved_test_play;
}

// One command that reports for each ID of a huge range gives a few reports a
// frame, not thousands; it goes on as before.
TEST_F(Run_Loop_Test, AReportStormOfOneCommandIsCutToAFewAFrame) {
  // The retired IDs 1,500,000.. each refuse with a report.
  Start_Main(Script().Add(121, 0, {1500000, 1, 0, 4 | 8 | 0x10000, 99998}).Set(2000002, 1).End());
  Run_Frames(1);
  EXPECT_LE(errors.reports.size(), size_t(Error_Reports_Per_Command_Frame));
  EXPECT_GE(errors.reports.size(), 1u);
  EXPECT_EQ(Var(2), 1);
}
