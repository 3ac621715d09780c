// The demo game's opening script (a greeting with a choice answered by
// Enter, a variable set and a counted wait loop) runs in the player,
// headless, without a report; its counting event runs alone too.
#include "interpreter_harness.h"
#include "platform/input.h"
#include "shell/globals.h"
#include "support/demo_game.h"
#include "support/demo_run.h"
#include "variables/variable_store.h"

TEST(Demo_Script_Test, TheOpeningScriptRunsWithoutAReport) {
  int32_t opening_loop = -1, opening_seen = -1, greeting_answer = -1;
  int32_t counted[4] = {-1, -1, -1, -1};
  Demo_Run run = Run_Demo_Game(
      [&](const Demo_Run& r) {
        // The greeting's message and choice wait for Enter: a tap every sixth frame.
        Input_Script_Set_Key(Key_Return, r.frames % 6 == 0);
        if (r.frames < 150) return true;
        opening_loop = The_Variable_Store.Get_Number(Demo_Opening_Loop_Variable);
        opening_seen = The_Variable_Store.Get_Number(2000000);
        greeting_answer = The_Variable_Store.Get_Number(Demo_Greeting_Answer_Variable);
        for (int i = 0; i < 4; ++i) counted[i] = The_Variable_Store.Get_Number(Demo_Counter_Variable + i);
        return false;
      },
      {.tag = "demo_script"});
  ASSERT_TRUE(run.made);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_GE(run.frames, 150);
  EXPECT_GT(greeting_answer, 0); // the choice was answered
  EXPECT_EQ(opening_seen, 1);
  EXPECT_EQ(opening_loop, 3);
  // The counting event ran after the opening: counter, evens, odds, done.
  EXPECT_EQ(counted[0], 5);
  EXPECT_EQ(counted[1], 2);
  EXPECT_EQ(counted[2], 3);
  EXPECT_EQ(counted[3], 1);
  for (const std::string& report : run.reports) ADD_FAILURE() << report;
  EXPECT_TRUE(run.boxes.empty());
}

// The counting event's own script, run alone: the loop breaks at 5 and the
// branch sorts the passes.
TEST_F(Interpreter_Test, TheDemoCountingScriptCountsBranchesAndBreaks) {
  Common_Event_List list = Demo_Common_Events();
  int index = Demo_Counting_Event();
  ASSERT_GE(index, 0);
  Script script;
  script.commands = list[index].commands;
  Start_Main(script, -1, index);
  Run_Frames(1);
  EXPECT_EQ(The_Variable_Store.Get_Number(Demo_Counter_Variable), 5);
  EXPECT_EQ(The_Variable_Store.Get_Number(Demo_Even_Count_Variable), 2);
  EXPECT_EQ(The_Variable_Store.Get_Number(Demo_Odd_Count_Variable), 3);
  EXPECT_EQ(The_Variable_Store.Get_Number(Demo_Counting_Done_Variable), 1);
  EXPECT_FALSE(Main().Is_Running());
  EXPECT_TRUE(errors.reports.empty());
}
