#include <filesystem>
#include <unistd.h>

#include "catalog/message_catalog.h"
#include "data/common_event.h"
#include "data/file_layer.h"
#include "interpreter/compiled_forms.h"
#include "interpreter_harness.h"
#include "map/current_map.h"
#include "map/game_character.h"
#include "pictures/screen_state.h"
#include "shell/globals.h"
#include "shell/run_settings.h"
#include "shell/runtime_state.h"
#include "support/common_event_writer.h"
#include "variables/variable_store.h"

namespace {

struct Call_Test : Interpreter_Test {
  void Common_Events_Of(int count) {
    Common_Events.Resize(count);
    The_Variable_Store.Reset();
    The_Variable_Store.Variable_Sets[0].assign(100, 0);
  }
  static int32_t Self(int common, int slot) {
    return The_Variable_Store.Get_Number(15000000 + common * 100 + slot);
  }
};

// 121: target := first + second (ids or literals).
Event_Command Sum(int32_t target, int32_t first, int32_t second, int indent = 0) {
  return Script().Add(121, indent, {target, first, second, 0}).commands[0];
}

} // namespace

TEST_F(Call_Test, ArgumentsGoInAndTheReturnValueComesOut) {
  Common_Events_Of(3);
  Common_Events[1].return_slot = 2;
  Common_Events[1].commands = {Sum(1600002, 1600000, 1600001), Script().End().commands[0]};
  The_Variable_Store.Set_String(3000000, 0, "text");
  // k = 2, m = 1, a return value: numbers from 3 and 4, the string from 5, the target at 6.
  int32_t word = 2 | (1 << 4) | (1 << 24);
  Start_Main(Script().Add(210, 0, {500001, word, 10, 20, 3000000, 2000005}).End());
  Run_Frames(2);
  EXPECT_EQ(Self(1, 0), 10);
  EXPECT_EQ(Self(1, 1), 20);
  EXPECT_EQ(The_Variable_Store.Get_String(15000105), "text");
  EXPECT_EQ(Var(5), 30);
  EXPECT_FALSE(Main().Is_Running());
  EXPECT_TRUE(errors.reports.empty());
}

TEST_F(Call_Test, StringArgumentsExpandFullyAndOnlyTheInsertedNameByValues) {
  Common_Events_Of(2);
  Common_Events[1].name = "n\\\\1";
  Common_Events[1].commands = {Script().End().commands[0]};
  Common_Event_Name_Index[Common_Events[1].name] = 1;
  The_Variable_Store.Set_Number(2000000, 7);
  // One string argument, typed in string 1: a value, a backslash, a line break.
  const std::string typed = "\\v[0]\\\\\r\nx";
  const std::string expanded = "7\x01\x02\x01\nx";
  const int32_t word = (1 << 4) | (1 << 12);
  Start_Main(Script().Add(210, 0, {500001, word}, {"", typed}).End());
  Run_Frames(2);
  EXPECT_EQ(The_Variable_Store.Get_String(15000105), expanded) << "call";
  // Code 300: the name keeps its typed backslashes, so it finds the event.
  The_Variable_Store.Set_String(15000105, 0, "");
  Start_Main(Script().Add(300, 0, {0, word | (1 << 8)}, {Common_Events[1].name, typed}).End());
  Run_Frames(2);
  EXPECT_EQ(The_Variable_Store.Get_String(15000105), expanded) << "insert by name";
  EXPECT_TRUE(errors.reports.empty());
}

TEST_F(Call_Test, RelativeCommonEventIdsStayWithinTheList) {
  Common_Events_Of(10);
  struct Case {
    int running, id, called;
  };
  const Case cases[] = {{7, 600100, 7}, {3, 600000, 0}, {3, 600101, 4}, {8, 600200, 9}, {0, 500004, 4}};
  Event_Interpreter e;
  for (const Case& c : cases) {
    e.Common_Event_Id = c.running;
    EXPECT_EQ(e.Resolve_Common_Number(c.id), c.called) << c.id;
  }
}

TEST_F(Call_Test, CallsNestToTheDepthLimitAndAreRefusedPastIt) {
  Common_Events_Of(2);
  Common_Events[1].commands = {Script().Add_To(2000000, 1).commands[0], Script().End().commands[0]};
  for (int depth : {500, 501}) {
    errors.reports.clear();
    The_Variable_Store.Set_Number(2000000, 0);
    Start_Main(Script().Add(210, 0, {500001, 0}).End());
    Main().Call_Depth = depth;
    Main().Run();
    EXPECT_EQ(Var(0), depth == 500 ? 1 : 0) << depth;
    EXPECT_EQ(errors.reports.size(), depth == 500 ? 0u : 1u) << depth;
  }
}

TEST_F(Call_Test, AMissingCommonEventIsReportedOnlyInTestPlay) {
  Common_Events_Of(2);
  for (int test_play : {0, 1}) {
    errors.reports.clear();
    The_Run_Settings.test_play = test_play;
    Start_Main(Script().Add(210, 0, {500009, 0}).End());
    Run_Frames(1);
    EXPECT_EQ(int(errors.reports.size()), test_play);
  }
}

TEST_F(Call_Test, AReservationBeyondTheCommonEventsIsRefused) {
  Common_Events_Of(3);
  Script script = Script().Add(211, 0, {500002, 0}).Add(211, 0, {500012, 0}).End();
  Event_Interpreter e;
  e.Start(&script.commands, -1, -1);
  e.Run();
  EXPECT_EQ(The_Runtime_State.reserved_event, 2);
}

TEST_F(Call_Test, LabelJumpsRebuildTheLoopStacks) {
  // Two labels "a": the one nearer the start wins, before or after the jump.
  Start_Main(Script()
                 .Add(212, 0, {}, {"a"})   // 0
                 .Add(213, 0, {}, {"a"})   // 1
                 .Add(212, 0, {}, {"a"})); // 2
  Main().Current_Command = &Main().Own_Commands[1];
  Main().Line = 1;
  Main().Command_Jump_To_Label();
  EXPECT_EQ(Main().Line, 0);
  // Backward out of a loop opened after the label pops it.
  Start_Main(Script()
                 .Add(212, 0, {}, {"b"}) // 0
                 .Loop(0)                // 1
                 .Add(213, 1, {}, {"b"}) // 2
                 .Loop_End(0));
  Main().Loop_Indents = {0};
  Main().Loop_Counts = {Endless_Loop_Count};
  Main().Current_Command = &Main().Own_Commands[2];
  Main().Line = 2;
  Main().Command_Jump_To_Label();
  EXPECT_EQ(Main().Line, 0);
  EXPECT_TRUE(Main().Loop_Indents.empty());
  // Forward into an endless loop pushes it; a missing name changes nothing.
  Start_Main(Script()
                 .Add(213, 0, {}, {"c"}) // 0
                 .Loop(0)                // 1
                 .Add(212, 1, {}, {"c"}) // 2
                 .Loop_End(0));
  Main().Current_Command = &Main().Own_Commands[0];
  Main().Line = 0;
  Main().Command_Jump_To_Label();
  EXPECT_EQ(Main().Line, 2);
  EXPECT_EQ(Main().Loop_Indents, std::vector<int32_t>{0});
  EXPECT_EQ(Main().Loop_Counts, std::vector<int32_t>{Endless_Loop_Count});
  Main().Own_Commands[0].strings = {"none"};
  Main().Line = 0;
  Main().Command_Jump_To_Label();
  EXPECT_EQ(Main().Line, 0);
  EXPECT_EQ(Main().Loop_Indents.size(), 1u);
}

TEST_F(Call_Test, AJumpIntoACountedLoopRunsItsBodyOnce) {
  Start_Main(Script()
                 .Add(213, 0, {}, {"in"})
                 .Loop_Count(5, 0)
                 .Add(212, 1, {}, {"in"})
                 .Add_To(2000000, 1, 1)
                 .Loop_End(0)
                 .End());
  Run_Frames(1);
  EXPECT_EQ(Var(0), 1);
  EXPECT_FALSE(Main().Is_Running());
}

TEST_F(Call_Test, InsertedFilesAppendOnceAndKeepRunningListsInPlace) {
  namespace fs = std::filesystem;
  fs::path folder = fs::temp_directory_path() / ("call_test_" + std::to_string(getpid()));
  fs::create_directories(folder);
  fs::path before = fs::current_path();
  fs::current_path(folder);
  The_Game_Paths.exe_folder = folder.string() + "/";
  Common_Event inserted;
  inserted.name = "inserted";
  inserted.commands = {Script().Add_To(2000001, 1).commands[0], Script().End().commands[0]};
  ASSERT_TRUE(Write_Common_Event_File((folder / "extra.common").string(), {inserted}));
  Common_Events_Of(2);
  // A runner-like interpreter in the middle of common event 0's list.
  Common_Events[0].commands = {Script().Add_To(2000002, 1).commands[0], Script().Wait(5).commands[0],
                               Script().Add_To(2000002, 1).commands[0], Script().End().commands[0]};
  Event_Interpreter runner;
  runner.Start(&Common_Events[0].commands, -1, 0);
  runner.Run();
  EXPECT_EQ(Var(2), 1);
  Start_Main(Script().Add(300, 0, {0, 0}, {"extra.common"}).Add(300, 0, {0, 0}, {"extra.common"}).End());
  Run_Frames(3);
  EXPECT_EQ(Common_Events.Count(), 3);
  EXPECT_EQ(Var(1), 2) << "called twice, appended once";
  EXPECT_EQ(Inserted_Common_Files.at(File_Read_Identity("extra.common")), 2);
  EXPECT_EQ(Common_Event_Name_Index.at("inserted"), 2);
  for (int k = 0; k < 6; ++k) runner.Run();
  EXPECT_EQ(Var(2), 2) << "the runner's list stayed where it was";
  // Names that leave the game folder read nothing.
  for (const char* name : {"../extra.common", "/etc/x.common"}) {
    Start_Main(Script().Add(300, 0, {0, 0}, {name}).End());
    Run_Frames(1);
    EXPECT_EQ(Common_Events.Count(), 3) << name;
  }
  fs::current_path(before);
  fs::remove_all(folder);
}

// A ".common" file that adds no event (it holds none, or it is cut off
// after its count of events) is inserted once and calls nothing, also when
// a script names it again after another file took the next index: the
// other file's first event runs once, for its own name.
TEST_F(Call_Test, AFileThatAddsNoEventCallsNothingWhenNamedAgain) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    bool cut_after_count; // else it holds no event
  };
  const Case cases[] = {{"a file of no events", false}, {"a file cut off after its count of events", true}};
  const fs::path before = fs::current_path();
  Common_Event inserted;
  inserted.name = "inserted";
  inserted.commands = {Script().Add_To(2000001, 1).commands[0], Script().End().commands[0]};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A game folder of each row's own: its files are inserted afresh.
    const fs::path folder = fs::temp_directory_path() /
                            ("call_test_none_" + std::to_string(getpid()) + "_" + std::to_string(&c - cases));
    fs::create_directories(folder);
    fs::current_path(folder);
    The_Game_Paths.exe_folder = folder.string() + "/";
    ASSERT_TRUE(Write_Common_Event_File((folder / "extra.common").string(), {inserted}));
    const std::string none = (folder / "none.common").string();
    ASSERT_TRUE(Write_Common_Event_File(none, c.cut_after_count ? std::vector<Common_Event>{inserted}
                                                                : std::vector<Common_Event>{}));
    if (c.cut_after_count) fs::resize_file(none, 8); // the magic and the count
    Common_Events_Of(2);
    Start_Main(Script()
                   .Add(300, 0, {0, 0}, {"none.common"})
                   .Add(300, 0, {0, 0}, {"extra.common"})
                   .Add(300, 0, {0, 0}, {"none.common"})
                   .End());
    Run_Frames(4);
    EXPECT_EQ(Common_Events.Count(), 3);
    EXPECT_EQ(Var(1), 1) << "extra.common's event, once";
    fs::current_path(before);
    fs::remove_all(folder);
  }
}

// A page call runs a copy of the page's list (page 0 the first, a negative
// page the event's current list); a page past the last and a missing event
// call nothing (reported in test play), and an empty current list ends at
// once, so the caller goes on in the same frame.
TEST_F(Call_Test, AMapEventPageCallRunsACopyAndAnEmptyListEndsAtOnce) {
  Common_Events_Of(1);
  Use_Blank_Map(1, 20, 15);
  Current_Map& map = The_Current_Map;
  map.events.reserve(2);
  for (int id : {4, 6}) {
    Map_Event_Data e;
    e.head.id = id;
    e.head.x = e.head.y = 2;
    e.head.page_count = 2;
    e.pages = {Event_Page(), Event_Page()};
    if (id == 4) {
      e.pages[0].commands = Script().Wait(1).Set(2000001, 10).End().commands;
      e.pages[1].commands = Script().Set(2000001, 20).End().commands;
    }
    // Event 6's pages hold no commands at all.
    map.map_data.events.push_back(e);
    map.events.emplace_back(1, e);
  }
  ASSERT_EQ(map.Find_Event(4)->active_page, 1) << "the last page whose conditions hold";
  The_Run_Settings.test_play = 1;
  struct Case {
    const char* name;
    int32_t event, page;
    int32_t value; // variable 1 afterwards
    size_t reports;
  };
  const Case cases[] = {
      {"page 0", 4, 0, 10, 0},
      {"page 1", 4, 1, 20, 0},
      {"page -1: the current list", 4, -1, 20, 0},
      {"past the last page", 4, 2, 0, 1},
      {"a missing event", 7, 0, 0, 1},
  };
  for (const Case& c : cases) {
    errors.reports.clear();
    The_Variable_Store.Set_Number(2000001, 0);
    Start_Main(Script().Add(210, 0, {c.event, c.page}).Set(2000000, 4).End());
    Run_Frames(3);
    EXPECT_EQ(Var(1), c.value) << c.name;
    EXPECT_EQ(Var(0), 4) << c.name << ": the caller goes on";
    EXPECT_EQ(errors.reports.size(), c.reports) << c.name;
  }
  // The child holds its own copy of the list (page 0 waits a frame first).
  Start_Main(Script().Add(210, 0, {4, 0}).End());
  Main().Run();
  ASSERT_EQ(Main().Child.size(), 1u);
  EXPECT_EQ(Main().Child.front().Commands, &Main().Child.front().Own_Commands);
  EXPECT_EQ(Main().Child.front().Map_Event_Id, 4);
  // An empty current list runs one end command: the caller goes on at once.
  The_Variable_Store.Set_Number(2000000, 0);
  Start_Main(Script().Add(210, 0, {6, -1}).Set(2000000, 5).End());
  Run_Frames(1);
  EXPECT_EQ(Var(0), 5);
  EXPECT_FALSE(Main().Is_Running());
  The_Run_Settings.test_play = 0;
}

// Code 211 asks a map event to start when the page value is below its page
// count, with its current page; a missing event, a page past the last and
// -1 (not this event) ask nothing.
TEST_F(Call_Test, AStartRequestNeedsTheEventAndAPageBelowItsCount) {
  Common_Events_Of(1);
  Use_Blank_Map(1, 20, 15);
  Map_Event_Data e;
  e.head.id = 3;
  e.head.page_count = 2;
  e.pages = {Event_Page(), Event_Page()};
  for (Event_Page& page : e.pages) page.commands = Script().Add_To(2000002, 1).End().commands;
  The_Current_Map.map_data.events.push_back(e);
  The_Current_Map.events.emplace_back(1, e);
  Game_Event& event = The_Current_Map.events[0];
  struct Case {
    int32_t id, page;
    bool requested;
  };
  for (const Case& c : {Case{3, 1, true}, Case{3, 0, true}, Case{3, -5, true}, Case{3, 2, false},
                        Case{9, 0, false}, Case{-1, 0, false}}) {
    event.start_requested = 0;
    Event_Interpreter e;
    e.Map_Event_Id = 3;
    Script script = Script().Add(211, 0, {c.id, c.page}).End();
    e.Start(&script.commands, 3, -1);
    e.Run();
    EXPECT_EQ(event.start_requested != 0, c.requested) << c.id << " page " << c.page;
  }
  // A request starts the event's script on the main interpreter.
  event.start_requested = 0;
  Start_Main(Script().Add(211, 0, {3, 0}).End());
  Run_Frames(4);
  EXPECT_EQ(Var(2), 1);
}

// A compiled jump takes its target and its loop operations from its cache:
// out of a loop pops it, into an endless loop pushes it.
TEST_F(Call_Test, ACompiledLabelJumpUsesItsCache) {
  Common_Events_Of(1);
  Common_Events[0].commands = Script()
                                  .Loop(0)                  // 0
                                  .Add(213, 1, {}, {"in"})  // 1: out of this loop...
                                  .Loop_End(0)              // 2
                                  .Loop(0)                  // 3
                                  .Add(212, 1, {}, {"in"})  // 4: ...into this one
                                  .Add_To(2000003, 1, 1)    // 5
                                  .Add(213, 1, {}, {"out"}) // 6
                                  .Loop_End(0)              // 7
                                  .Add(212, 0, {}, {"out"}) // 8
                                  .Set(2000004, 1)          // 9
                                  .End()
                                  .commands;
  ASSERT_TRUE(Compile_Common_Events());
  const Event_Command& in = Common_Events[0].commands[1];
  ASSERT_EQ(in.jump_cache, (std::vector<int32_t>{1, 4, 2, -1, -1, 0, 2000000000}));
  ASSERT_EQ(Common_Events[0].commands[6].jump_cache, (std::vector<int32_t>{1, 8, 1, -1, -1}));
  Main().Start(&Common_Events[0].commands, -1, 0);
  Run_Frames(1);
  EXPECT_EQ(Var(3), 1);
  EXPECT_EQ(Var(4), 1);
  EXPECT_TRUE(Main().Loop_Indents.empty());
  EXPECT_TRUE(Main().Loop_Counts.empty());
  EXPECT_FALSE(Main().Is_Running());
}

// Code 300: a ".common" file cannot be read from a parallel event; a call by
// name past depth 500 is reported and made all the same.
TEST_F(Call_Test, InsertingInAParallelEventAndPastTheDepthLimit) {
  Common_Events_Of(2);
  Common_Events[1].name = "count";
  Common_Events[1].commands = Script().Add_To(2000005, 1).End().commands;
  Common_Event_Name_Index["count"] = 1;
  Script script = Script().Add(300, 0, {0, 0}, {"extra.common"}).Add(300, 0, {0, 0}, {"count"}).End();
  Event_Interpreter parallel;
  parallel.Is_Parallel = 1;
  parallel.Start(&script.commands, -1, -1);
  for (int k = 0; k < 3; ++k) parallel.Run();
  EXPECT_EQ(
      errors.Count(Message_Text(u"【エラー】並列イベント中では.commonファイルの読み込みはできません。")), 1);
  EXPECT_EQ(Common_Events.Count(), 2) << "nothing appended";
  EXPECT_EQ(Var(5), 1) << "a call by name runs in a parallel event";
  errors.reports.clear();
  Start_Main(Script().Add(300, 0, {0, 0}, {"count"}).End());
  Main().Call_Depth = 501;
  Main().Run();
  Main().Run();
  EXPECT_EQ(
      errors.Count(Message_Text(u"コモン挿入：500階層以上呼び出そうとしています！処理を見直してください。")),
      1);
  EXPECT_EQ(Var(5), 2) << "called all the same";
}

// The receiving variable of a return value is rewritten for the caller:
// its own common-event slot, its map event's self variable or attribute;
// without a map event a self variable is refused with a report.
TEST_F(Call_Test, TheReturnTargetIsRewrittenForTheCaller) {
  Common_Events_Of(3);
  Common_Events[1].return_slot = 0;
  Common_Events[1].commands = Script().Set(1600000, 42).End().commands;
  Use_Blank_Map(1, 20, 15);
  Map_Event_Data e;
  e.head.id = 4;
  e.pages = {Event_Page()};
  The_Current_Map.map_data.events.push_back(e);
  The_Current_Map.events.emplace_back(1, e);
  const int32_t word = 1 << 24; // no arguments, a return value
  struct Case {
    const char* name;
    int32_t target;
    int map_event, common_event;
    int32_t stored_at; // 0: nowhere
    size_t reports;
  };
  const Case cases[] = {
      {"a slot of the calling common event", 1600003, -1, 2, 15000203, 0},
      {"a self variable of the calling map event", 1100003, 4, -1, 1000043, 0},
      {"an attribute of the calling map event", 9190003, 4, -1, 9100043, 0},
      {"a self variable without a map event", 1100003, -1, -1, 0, 1},
      {"a plain variable", 2000009, -1, -1, 2000009, 0},
  };
  for (const Case& c : cases) {
    errors.reports.clear();
    Event_Interpreter caller;
    Script script = Script().Add(210, 0, {500001, word, c.target}).End();
    caller.Start(&script.commands, c.map_event, c.common_event);
    for (int k = 0; k < 3; ++k) caller.Run();
    EXPECT_EQ(errors.reports.size(), c.reports) << c.name;
    if (c.stored_at) {
      EXPECT_EQ(The_Variable_Store.Get_Number(c.stored_at), 42) << c.name;
    }
  }
}
