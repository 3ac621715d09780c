// The message and choice commands: waiting for the windows, the message
// queued with its choices, lists that close at once, forced closes, and a
// headless game step in which a scripted key answers the choices.
#include "driver/game_step.h"
#include "interpreter_harness.h"
#include "map/current_map.h"
#include "map/map_screen.h"
#include "pictures/screen_state.h"
#include "shell/globals.h"
#include "shell/input_state.h"
#include "shell/runtime_state.h"

namespace {

struct Message_Command_Test : Interpreter_Test {
  Runtime_State& rs = The_Runtime_State;
  static int32_t Packed(int count, int cancel, int options = 0) { return count | cancel << 4 | options << 8; }
};

TEST_F(Message_Command_Test, AMessageWaitsForTheWindowAndASecondWaitsForTheFirst) {
  Start_Main(Script().Add(101, 0, {}, {"First"}).Add(101, 0, {}, {""}).Set(2000000, 7).End());
  Run_Frames(1);
  EXPECT_EQ(rs.pending_message_text, "First");
  EXPECT_EQ(rs.last_message_text, "First");
  EXPECT_EQ(Main().Waiting_Message, 1);
  EXPECT_EQ(rs.message_link, &Main());
  EXPECT_EQ(rs.message_link_kind, 1);
  // The window took the text and let the interpreter go, but has not emptied it yet.
  Main().Waiting_Message = 0;
  Run_Frames(3);
  EXPECT_EQ(Main().Line, 1); // the second message runs again each frame
  rs.pending_message_text.clear();
  Run_Frames(1);
  EXPECT_EQ(rs.pending_message_text, " "); // an empty message is one space
  EXPECT_EQ(rs.last_message_text, "");
  EXPECT_EQ(Var(0), 0);
}

TEST_F(Message_Command_Test, AMessageTakesTheChoicesThatFollowIt) {
  The_Screen_State.window_value = 6;
  Start_Main(Script()
                 .Add(101, 0, {}, {"Which?"})
                 .Add(102, 0, {Packed(2, 1, 4)}, {"Left", "Right"})
                 .Set(2000000, 5)
                 .End());
  Run_Frames(1);
  EXPECT_EQ(Main().Line, 2); // past the choices command, which will not run again
  EXPECT_EQ(rs.choices_with_message, 1);
  EXPECT_EQ(rs.pending_choice_text, "Left\nRight\n");
  EXPECT_EQ(rs.choice_text_slots[1], "Right");
  EXPECT_EQ(rs.choice_count, 2);
  EXPECT_EQ(rs.cancel_value, -1);
  EXPECT_EQ(rs.choice_options, 4);
  EXPECT_EQ(rs.choice_link, &Main());
  EXPECT_EQ(rs.choice_link_indent, 0);
  EXPECT_EQ(rs.captured_message_delay, 6);
  rs.Set_Choice_Value(3); // the window answers the second choice
  rs.pending_message_text.clear();
  rs.pending_choice_text.clear();
  Run_Frames(1);
  EXPECT_EQ(Main().Branch_States[0], 3);
  EXPECT_EQ(Var(0), 5);
}

TEST_F(Message_Command_Test, ChoicesThatAreAllEmptyCloseAtOnceWithTheCancelValue) {
  Start_Main(Script().Add(102, 1, {Packed(2, 5)}, {"", ""}).Set(2000000, 1).End());
  Run_Frames(1);
  EXPECT_EQ(Main().Branch_States[1], 5);
  EXPECT_EQ(Main().Waiting_Message, 0);
  EXPECT_TRUE(rs.pending_choice_text.empty());
  EXPECT_EQ(rs.choice_forced_close, 1);
  EXPECT_EQ(Var(0), 1); // no wait
}

TEST_F(Message_Command_Test, ForcedCloseFlagsAndTheChoicesThatClearThem) {
  Start_Main(Script().Add(104).Add(105).Add(102, 0, {Packed(1, 0)}, {"Go"}).End());
  Run_Frames(1);
  EXPECT_EQ(rs.message_forced_close, 1);
  EXPECT_EQ(rs.choice_forced_close, 0); // the choices command cleared the flag 104 left
  EXPECT_EQ(rs.choices_with_message, 0);
  EXPECT_EQ(Main().Waiting_Message, 1);
}

TEST_F(Message_Command_Test, OnlyTenChoicesHaveSlots) {
  std::vector<std::string> texts;
  for (int i = 0; i < 12; ++i) texts.push_back("c" + std::to_string(i));
  Start_Main(Script().Add(102, 0, {Packed(15, 0)}, texts).End());
  Run_Frames(1);
  EXPECT_EQ(rs.choice_count, 10);
  EXPECT_EQ(rs.choice_text_slots[9], "c9");
  EXPECT_EQ(rs.pending_choice_text, "c0\nc1\nc2\nc3\nc4\nc5\nc6\nc7\nc8\nc9\n");
}

// The whole exchange in the game step: the message shows, a key closes its
// wait and the choices that came with it take a scripted answer.
TEST_F(Message_Command_Test, AGameStepShowsTheMessageAndTheChoicesAndTakesTheAnswer) {
  The_Current_Map.map_id = 0;
  rs.target_map = 0;
  Map_Screen screen;
  screen.frame_loop.draw_flag = 0;
  Start_Main(Script()
                 .Add(101, 0, {}, {"Tea or coffee?"})
                 .Add(102, 0, {Packed(2, 0)}, {"Tea", "Coffee"})
                 .Set(2000001, 1)
                 .Add(101, 0, {}, {"Enjoy."})
                 .Set(2000002, 1)
                 .End());
  Input_State& in = The_Input_State;
  auto step = [&](uint8_t decision, int32_t direction) {
    in.decision_new = decision;
    in.dir4_repeat = direction;
    Game_Step(screen);
    in.decision_new = 0;
    in.dir4_repeat = 0;
  };
  step(0, 0);
  EXPECT_EQ(screen.message_window.open, 1);
  EXPECT_EQ(screen.choice_window.open, 0); // waits for the message to be shown
  int frames = 0;
  while (!screen.choice_window.open && frames++ < 60) step(0, 0);
  ASSERT_EQ(screen.choice_window.open, 1);
  for (int i = 0; i < 8; ++i) step(0, 0);
  EXPECT_EQ(Var(1), 0);
  step(0, 2);
  EXPECT_EQ(rs.choice_value, 1);
  step(1, 0);
  EXPECT_EQ(screen.choice_window.open, 0);
  EXPECT_EQ(screen.message_window.open, 0);
  EXPECT_EQ(Main().Branch_States[0], 3); // the second choice
  step(0, 0);
  EXPECT_EQ(Var(1), 1);
  EXPECT_EQ(rs.pending_message_text, "Enjoy.");
  for (int i = 0; i < 30; ++i) step(0, 0);
  EXPECT_EQ(Var(2), 0); // the second message waits for its key
  step(1, 0);
  step(0, 0);
  EXPECT_EQ(Var(2), 1);
  EXPECT_EQ(errors.Count("DB"), 0) << "the windows read only rows the game has";
}

} // namespace
