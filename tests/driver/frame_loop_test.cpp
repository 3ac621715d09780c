#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <vector>

#include "driver/frame_loop.h"
#include "driver/frame_meter.h"
#include "driver/main_scene.h"
#include "interpreter/event_interpreter.h"
#include "map/current_map.h"
#include "map/map_screen.h"
#include "pictures/screen_state.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/process.h"
#include "platform/window.h"
#include "shell/globals.h"
#include "shell/replay_record.h"
#include "shell/runtime_state.h"
#include "shell/screen_metrics.h"
#include "support/event_writer.h"
#include "variables/variable_store.h"

namespace {

struct Pass {
  int start_ms;
  bool drew;
  bool frozen; // the frozen copy stood on the screen in this pass
};

// Runs the frame loop for a number of passes on the virtual clock; each pass
// may take extra time after its game step.
struct Frame_Loop_Run : ::testing::Test {
  static Frame_Loop_Run* current;
  Map_Screen* screen = nullptr;
  std::vector<Pass> passes;
  int stop_after = 0;
  std::vector<int> step_ms; // extra time of pass i's step, by index (missing: 0)
  int stop_at_ms = 0;       // when not 0: the last pass is the first that starts at or after this time
  std::vector<Event_Command> script; // run by the main interpreter from the first pass

  void SetUp() override {
    Reset_World();
    Reset_Frame_Meter();
    Replay_Playing = Replay_Ended = 0;
    Input_Script_Enable(true);
    Input_Script_Clear_Keys();
    Window_Test_Set_Active(true);
    Virtual_Clock_Enable(true, 5000000);
    current = this;
  }
  void TearDown() override {
    Frame_Loop_Test_Hook = nullptr;
    Replay_Playing = Replay_Ended = 0;
    Input_Script_Clear_Keys();
    Input_Script_Enable(false);
    Virtual_Clock_Enable(false);
    Reset_World();
  }

  void Run(int count) {
    stop_after = count;
    passes.clear();
    Map_Screen map_screen;
    screen = &map_screen;
    The_Runtime_State.scene_index = 1;
    The_Current_Map.map_id = 1;
    The_Runtime_State.target_map = 1;
    Frame_Loop_Test_Hook = [] {
      Frame_Loop_Run& t = *current;
      size_t i = t.passes.size();
      t.passes.push_back({t.screen->frame_loop.frame_start_ms, t.screen->frame_loop.draw_flag == 1,
                          The_Runtime_State.screen_frozen != 0});
      if (i < t.step_ms.size()) Virtual_Clock_Advance_Us(int64_t(t.step_ms[i]) * 1000);
      if (int(t.passes.size()) >= t.stop_after) The_Runtime_State.scene_index = 0;
      if (t.stop_at_ms != 0 && t.passes.back().start_ms >= t.stop_at_ms) The_Runtime_State.scene_index = 0;
    };
    if (!script.empty()) {
      Event_Interpreter& main = The_Screen_State.main_interpreter;
      main.Own_Commands = script;
      main.Start(&main.Own_Commands, -1, -1);
    }
    map_screen.Run_Frame_Loop();
    screen = nullptr;
  }

  int Passes_In_Window(int from_ms, int to_ms) const {
    int n = 0;
    for (auto& p : passes) n += p.start_ms >= from_ms && p.start_ms < to_ms;
    return n;
  }
};
Frame_Loop_Run* Frame_Loop_Run::current = nullptr;

} // namespace

TEST(Frame_Loop_Lengths, FrameLengthAndBudgetByFrameInterval) {
  struct Case {
    int interval, length, budget;
  } cases[] = {{1, 17, 50}, {2, 33, 100}, {3, 50, 149}};
  for (auto& c : cases) {
    EXPECT_EQ(Frame_Length_Ms(c.interval), c.length) << c.interval;
    EXPECT_EQ(Three_Frame_Budget_Ms(c.interval), c.budget) << c.interval;
  }
}

TEST_F(Frame_Loop_Run, SixtyFramesASecondOnTheMicrosecondPath) {
  Run(300);
  // After the meter has measured a second, frames last 16,651 us and every one draws.
  ASSERT_GE(passes.size(), 300u);
  int start = passes[120].start_ms;
  EXPECT_GE(The_Screen_State.measured_fps, 58);
  int n = Passes_In_Window(start, start + 1000);
  EXPECT_GE(n, 59);
  EXPECT_LE(n, 61);
  for (size_t i = 120; i < passes.size(); i++) EXPECT_TRUE(passes[i].drew) << i;
}

TEST_F(Frame_Loop_Run, ThirtyFramesASecondUseTheMillisecondPath) {
  The_Screen_Metrics.frame_interval = 2;
  Run(150);
  int start = passes[60].start_ms;
  int n = Passes_In_Window(start, start + 1000);
  EXPECT_GE(n, 29);
  EXPECT_LE(n, 31);
  EXPECT_LT(The_Screen_State.measured_fps, 54);
  // The three-frame budget holds every three consecutive frames to 100 ms.
  for (size_t i = 63; i < 150; i++) EXPECT_NEAR(passes[i].start_ms - passes[i - 3].start_ms, 100, 1) << i;
}

TEST_F(Frame_Loop_Run, LateFramesSkipTheirDrawAndDoNotDrift) {
  // Within the first second the meter reads below 54: millisecond pacing.
  step_ms.assign(40, 0);
  step_ms[10] = 40; // one long step: the next frame is late and not drawn
  step_ms[20] = 40;
  step_ms[21] = 40; // two late frames in a row: the second draws
  Run(40);
  EXPECT_TRUE(passes[10].drew);
  EXPECT_FALSE(passes[11].drew);
  EXPECT_TRUE(passes[12].drew);
  EXPECT_FALSE(passes[21].drew);
  EXPECT_TRUE(passes[22].drew);
  // No drift: after the late frames the loop keeps 17 ms frames.
  EXPECT_NEAR(passes[39].start_ms - passes[30].start_ms, 9 * 17, 9);
}

TEST_F(Frame_Loop_Run, FramesAreEvenAgainWithinThreeFramesOfALateStep) {
  // Millisecond pacing: 60 frames a second within the first second, and 30.
  struct Case {
    int interval, late_pass, passes;
  } cases[] = {{1, 10, 50}, {1, 20, 50}, {2, 10, 40}, {2, 25, 40}, {3, 10, 30}};
  for (auto& c : cases) {
    Reset_World();
    Reset_Frame_Meter();
    The_Screen_Metrics.frame_interval = c.interval;
    step_ms.assign(size_t(c.passes), 0);
    step_ms[size_t(c.late_pass)] = 45;
    Run(c.passes);
    ASSERT_EQ(passes.size(), size_t(c.passes));
    int length = Frame_Length_Ms(c.interval);
    // The gap after pass i is the time from its start to the next one's.
    for (int i = 1; i + 1 < c.passes; i++) {
      if (i >= c.late_pass && i <= c.late_pass + 3) continue;
      EXPECT_NEAR(passes[size_t(i + 1)].start_ms - passes[size_t(i)].start_ms, length, 2)
          << "interval " << c.interval << " late pass " << c.late_pass << " gap after pass " << i;
    }
  }
}

TEST_F(Frame_Loop_Run, FrameSkipLevelsDrawEverySecondOrFourthFrame) {
  struct Case {
    int level;
    int drawn_of_40;
  } cases[] = {{0, 40}, {1, 20}, {2, 10}};
  for (auto& c : cases) {
    Reset_World();
    Reset_Frame_Meter();
    Set_Frame_Skip(c.level);
    Run(41);
    int drawn = 0;
    for (size_t i = 1; i < passes.size(); i++) drawn += passes[i].drew;
    EXPECT_EQ(drawn, c.drawn_of_40) << c.level;
  }
}

TEST_F(Frame_Loop_Run, EveryPassKeepsTheGamesFrameRateWhateverItDraws) {
  // A script holds the screen frozen for a second, then runs the transition;
  // its waits count sixtieths of a second at every frame rate. Passes that
  // draw nothing (frame skip, the frozen screen) are paced like the others.
  struct Case {
    int interval, skip;
  } cases[] = {{1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}, {2, 2}};
  for (auto& c : cases) {
    Reset_World();
    Reset_Frame_Meter();
    The_Screen_Metrics.frame_interval = c.interval;
    Set_Frame_Skip(c.skip);
    script = {Make_Event_Command(180, {120}), Make_Event_Command(161),
              Make_Event_Command(180, {60}),  Make_Event_Command(162),
              Make_Event_Command(180, {600}), Make_Event_Command(Event_Command_End_Code)};
    const int start_ms = Time_Get_Now_Ms();
    stop_at_ms = start_ms + 6000;
    Run(100000);
    const std::string name = "interval " + std::to_string(c.interval) + " skip " + std::to_string(c.skip);
    ASSERT_GE(passes.size(), 2u) << name;
    size_t first_frozen = 0, thawed = 0;
    for (size_t i = 0; i < passes.size() && thawed == 0; i++) {
      if (passes[i].frozen && first_frozen == 0) first_frozen = i;
      if (!passes[i].frozen && first_frozen != 0) thawed = i;
    }
    ASSERT_NE(thawed, 0u) << name << ": the script froze the screen and ran the transition";
    const int rate = 60 / c.interval;
    // The first second, the frozen second, and the second that begins a
    // second after the thaw (when the meter has long seen the new pace).
    int t0 = passes.front().start_ms;
    EXPECT_NEAR(Passes_In_Window(t0, t0 + 1000), rate, 1) << name << ": after the start";
    EXPECT_NEAR(passes[thawed].start_ms - passes[first_frozen].start_ms, 1000, 40) << name << ": frozen";
    EXPECT_NEAR(int(thawed - first_frozen), rate, 2) << name << ": frozen passes";
    int t1 = passes[thawed].start_ms + 1000;
    EXPECT_NEAR(Passes_In_Window(t1, t1 + 1000), rate, 1) << name << ": after the freeze";
    if (c.interval == 2) {
      EXPECT_LT(The_Screen_State.measured_fps, 54) << name;
    }
  }
  script.clear();
  stop_at_ms = 0;
}

TEST_F(Frame_Loop_Run, ReplayFastForwardRunsFasterThanSixtyFrames) {
  struct Case {
    bool sub;
    int min_passes, max_passes;
  } cases[] = {{false, 190, 201}, {true, 900, 1001}};
  ASSERT_EQ(Library_Init(), 0); // the keys are read while the window is active
  Window_Test_Set_Active(true);
  for (auto& c : cases) {
    Reset_World();
    Reset_Frame_Meter();
    Replay_Playing = 1;
    The_Replay_Record = Replay_Record();
    for (int i = 0; i < 4000; i++)
      The_Replay_Record.Record_Input(false, false, false, false, true, false, c.sub, false);
    The_Replay_Record.Flush_Run();
    Input_Script_Clear_Keys();
    Input_Script_Set_Key(144 - 100, true); // the decision key, held on the device
    Input_Script_Set_Key(146 - 100, c.sub);
    Run(c.sub ? 3000 : 700);
    // Measured over the third second, when the meter long reads above 54.
    int start = passes.front().start_ms + 2000;
    int n = Passes_In_Window(start, start + 1000);
    EXPECT_GE(n, c.min_passes) << c.sub;
    EXPECT_LE(n, c.max_passes) << c.sub;
  }
  Library_End();
}

TEST_F(Frame_Loop_Run, AnEventsExtraWaitIsWaitedOnceAtEveryFrameRate) {
  // A script waits, then asks for more (1000 kind 5): 100 ms, or 3 s, which
  // the loop sleeps in slices. The pass after it comes that much later, once:
  // the millisecond path counts its own pacing wait toward it (a 100 ms gap),
  // the microsecond path adds it to the coarse wait (116 ms). Early passes and
  // passes after a long run (when a credit carried from pass to pass would
  // have swallowed the wait) alike. A negative pause asked for after it in the
  // same frame adds nothing and takes nothing off it.
  struct Case {
    int interval;
    int wait_sixtieths; // before the command
    int extra_ms;
    int gap_ms;
    int then_ms = 0; // a second 1000 kind 5 right after the first, when not 0
  } cases[] = {{1, 20, 100, 100},         {1, 1000, 100, 116},       {2, 20, 100, 100},
               {2, 2000, 100, 100},       {1, 20, 3000, 3000},       {1, 1000, 3000, 3016},
               {1, 20, 100, 100, -60},    {1, 1000, 100, 116, -100}, {2, 20, 100, 100, -2000000000},
               {1, 20, 3000, 3000, -2999}};
  for (auto& c : cases) {
    Reset_World();
    Reset_Frame_Meter();
    The_Screen_Metrics.frame_interval = c.interval;
    script = {Make_Event_Command(180, {c.wait_sixtieths}), Make_Event_Command(1000, {5, c.extra_ms}, {""})};
    if (c.then_ms != 0) script.push_back(Make_Event_Command(1000, {5, c.then_ms}, {""}));
    script.insert(script.end(),
                  {Make_Event_Command(180, {6000}), Make_Event_Command(Event_Command_End_Code)});
    const int passes_before = c.wait_sixtieths / c.interval;
    Run(passes_before + 40);
    const std::string name = "interval " + std::to_string(c.interval) + " after " +
                             std::to_string(passes_before) + " wait " + std::to_string(c.extra_ms) +
                             " then " + std::to_string(c.then_ms);
    ASSERT_EQ(passes.size(), size_t(passes_before + 40)) << name;
    const int length = Frame_Length_Ms(c.interval);
    int long_gaps = 0;
    for (size_t i = size_t(passes_before) / 2; i + 1 < passes.size(); i++) {
      const int gap = passes[i + 1].start_ms - passes[i].start_ms;
      if (gap <= length + 1) continue;
      long_gaps++;
      EXPECT_NEAR(gap, c.gap_ms, 2) << name << ": gap after pass " << i;
      EXPECT_NEAR(int(i), passes_before, 2) << name;
    }
    EXPECT_EQ(long_gaps, 1) << name;
    EXPECT_EQ(The_Runtime_State.extra_wait_ms, 0) << name;
    if (c.interval == 1 && c.gap_ms == 116) EXPECT_GE(The_Screen_State.measured_fps, 54) << name;
    if (c.interval == 2) EXPECT_LT(The_Screen_State.measured_fps, 54) << name;
  }
  script.clear();
}

TEST_F(Frame_Loop_Run, AHugeExtraWaitKeepsTheWindowAnsweringAndEndsOnARequest) {
  // A script asks for more than 24 days of extra wait (two 1000 kind 5 of
  // 2,000,000,000 ms each, summed and held to 2,147,483,647). Three seconds
  // into the wait the window's close button is pressed, or the desktop asks
  // the player to end (SIGTERM): the loop sees it within a slice of the wait
  // and returns, on both pacing paths, and no game step runs after it.
  struct Case {
    int interval;
    int wait_sixtieths; // before the commands: 1000 puts a 60-fps game on the microsecond path
    bool close_button;  // else a request to end
  } cases[] = {{1, 1000, true}, {1, 1000, false}, {1, 20, true},
               {1, 20, false},  {2, 20, true},    {2, 20, false}};
  static int64_t request_at_us;
  static bool close_button, requested;
  for (auto& c : cases) {
    const std::string name = "interval " + std::to_string(c.interval) + " after " +
                             std::to_string(c.wait_sixtieths) +
                             (c.close_button ? ", close button" : ", SIGTERM");
    Reset_World();
    Reset_Frame_Meter();
    ASSERT_EQ(Library_Init(), 0) << name;
    Window_Test_Set_Active(true);
    Process_Catch_Termination();
    The_Screen_Metrics.frame_interval = c.interval;
    The_Variable_Store.Variable_Sets[0].assign(10, 0); // the game's normal variables
    constexpr int32_t Wait_Variable = 2000000;
    script = {Make_Event_Command(121, {Wait_Variable, 2000000000, 0, 4 | 8}), // literal operands
              Make_Event_Command(180, {c.wait_sixtieths}),
              Make_Event_Command(1000, {5, Wait_Variable}, {""}),
              Make_Event_Command(1000, {5, Wait_Variable}, {""}),
              Make_Event_Command(180, {6000}),
              Make_Event_Command(Event_Command_End_Code)};
    // The wait begins within a frame of the script's own wait.
    request_at_us = Time_Get_Now_Us() + int64_t(c.wait_sixtieths + 2) * 16667 + 3000000;
    close_button = c.close_button;
    requested = false;
    Virtual_Clock_Set_Wait_Hook([] {
      if (requested || Time_Get_Now_Us() < request_at_us) return;
      requested = true;
      if (close_button)
        Window_Test_Request_Close();
      else
        std::raise(SIGTERM);
    });
    Run(1000000);
    Virtual_Clock_Set_Wait_Hook(nullptr);
    EXPECT_TRUE(requested) << name;
    EXPECT_GE(Time_Get_Now_Us(), request_at_us) << name;
    EXPECT_LE(Time_Get_Now_Us() - request_at_us, Frame_Wait_Slice_Us) << name << ": the wait went on";
    ASSERT_FALSE(passes.empty()) << name;
    EXPECT_LT(int64_t(passes.back().start_ms) * 1000, request_at_us - 2000000)
        << name << ": a step after the wait";
    EXPECT_NEAR(int(passes.size()), c.wait_sixtieths / c.interval, 3) << name;
    Library_End();
    Process_Release_Termination(); // the request is forgotten
  }
  script.clear();
}

TEST_F(Frame_Loop_Run, EndedReplayReturnsToTheTitle) {
  Replay_Playing = 1;
  Replay_Ended = 1;
  Map_Screen map_screen;
  map_screen.message_window.open = 1;
  map_screen.message_window.text_box.source = "shown";
  The_Runtime_State.scene_index = 1;
  The_Current_Map.map_id = 1;
  The_Runtime_State.target_map = 1;
  map_screen.Run_Frame_Loop();
  EXPECT_EQ(The_Runtime_State.scene_index, 0);
  EXPECT_EQ(Replay_Playing, 0);
  EXPECT_EQ(map_screen.message_window.open, 0);
  EXPECT_TRUE(map_screen.message_window.text_box.source.empty());
}
