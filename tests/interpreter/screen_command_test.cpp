// The tone and flash command, and the transition setting, freeze and run
// commands against the runtime record.
#include "interpreter_harness.h"
#include "parallel_message.h"
#include "pictures/screen_state.h"
#include "platform/back_buffer.h"
#include "platform/graph.h"
#include "shell/globals.h"
#include "shell/runtime_state.h"
#include "shell/screen_metrics.h"
#include "variables/variable_store.h"

namespace {

constexpr int32_t Flash = 1 << 24;
constexpr int32_t Short_Colour(int r, int g, int b) { return r | g << 8 | b << 16; }
// Normal variables 1..3, set by the commands after the one tested.
constexpr int32_t First = 2000001, Second = 2000002, Third = 2000003;

using Screen_Command_Test = Interpreter_Test;

struct Tone_Case {
  const char* name;
  std::vector<int32_t> args;
  bool flash;
  int16_t red, green, blue; // the tone target, or the flash colour as stored
  int16_t length;           // tone_total or flash_total
};

TEST_F(Screen_Command_Test, ToneAndFlashTakeTheirPercentagesFromEitherForm) {
  The_Variable_Store.Set_Number(2000000 + 7, 150);
  const Tone_Case cases[] = {
      {"short form, neutral", {Short_Colour(100, 100, 100), 10}, false, 0, 0, 0, 11},
      {"short form, truncated toward zero", {Short_Colour(0, 50, 200), 0}, false, -255, -127, 255, 1},
      {"long form, read through variables", {0, 5, 2000007, 100, 0}, false, 127, 0, -255, 6},
      {"long form lacking blue stays neutral there", {0, 5, 0, 200}, false, -255, 255, 0, 6},
      {"white flash", {Flash | Short_Colour(100, 100, 100), 20}, true, 255, 255, 255, 21},
      {"dark red flash", {Flash | Short_Colour(100, 0, 0), 3}, true, 255, 0, 0, 4},
  };
  for (const Tone_Case& c : cases) {
    SCOPED_TRACE(c.name);
    The_Screen_State = Screen_State();
    The_Variable_Store.Set_Number(First, 0);
    Start_Main(Script().Add(151, 0, c.args).Set(First, 1).End());
    Run_Frames(1);
    EXPECT_EQ(Var(1), 1) << "the command never waits";
    const Screen_State& s = The_Screen_State;
    if (c.flash) {
      EXPECT_EQ(s.flash_colour[0], c.red);
      EXPECT_EQ(s.flash_colour[1], c.green);
      EXPECT_EQ(s.flash_colour[2], c.blue);
      EXPECT_EQ(s.flash_total, c.length);
      EXPECT_EQ(s.tone_remaining, -1) << "a flash leaves the tone";
    } else {
      EXPECT_EQ(s.tone_target[0], c.red);
      EXPECT_EQ(s.tone_target[1], c.green);
      EXPECT_EQ(s.tone_target[2], c.blue);
      EXPECT_EQ(s.tone_total, c.length);
      EXPECT_EQ(s.flash_remaining, -1);
    }
  }
}

TEST_F(Screen_Command_Test, TransitionSettingsPrepareAFadeOrTheLongFormLength) {
  Runtime_State& rs = The_Runtime_State;
  Start_Main(Script().Add(160, 0, {-1, 65566}).End());
  Run_Frames(1);
  EXPECT_EQ(The_Screen_State.transition_number, -1);
  EXPECT_EQ(The_Screen_State.transition_frames, 30);
  EXPECT_EQ(The_Screen_State.transition_flag, 1);
  EXPECT_EQ(rs.prepared_frames, 30);
  EXPECT_EQ(rs.transition_option, 1);
  EXPECT_EQ(rs.rule_image_cleared, 1);
  The_Variable_Store.Set_Number(Third, 45);
  Start_Main(Script().Add(160, 0, {-5, 7, Third}).End());
  Run_Frames(1);
  EXPECT_EQ(rs.prepared_frames, 45) << "the long form reads argument 3";
  EXPECT_EQ(rs.transition_option, 0);
}

TEST_F(Screen_Command_Test, FreezeWaitsForAClosingKeyAndRunFreezesFirst) {
  Runtime_State& rs = The_Runtime_State;
  // The game's screen, as the window makes it: black at the screen's size.
  ASSERT_TRUE(Back_Buffer_Resize(The_Screen_Metrics.width, The_Screen_Metrics.height));
  rs.Create_Work_Graphs();
  rs.prepared_frames = 12;
  rs.rule_image_cleared = 1;
  // A parallel event's message waits for its closing key.
  Parallel_Message message;
  ASSERT_TRUE(message.Open("Hello"));
  Start_Main(Script().Add(161).Set(First, 1).End());
  Run_Frames(3);
  EXPECT_EQ(rs.screen_frozen, 0);
  EXPECT_EQ(Var(1), 0) << "tried again each frame";
  message.Close();
  Run_Frames(1);
  EXPECT_EQ(rs.screen_frozen, 1);
  EXPECT_EQ(Var(1), 1);

  // Run without a freeze before it: freezes and starts in the same command.
  rs.screen_frozen = 0;
  Start_Main(Script().Add(162).Set(Second, 1).End());
  Run_Frames(1);
  EXPECT_EQ(rs.transition_active, 1);
  EXPECT_EQ(rs.screen_frozen, 0);
  EXPECT_EQ(rs.transition_kind, 1);
  EXPECT_EQ(rs.transition_total, 12);
  EXPECT_EQ(rs.transition_remaining, 12);
  EXPECT_EQ(rs.transition_wait_count, 12);
  EXPECT_EQ(Var(2), 1);

  // A second run while the first one is drawn waits until it has ended.
  Start_Main(Script().Add(162).Set(Third, 1).End());
  Run_Frames(3);
  EXPECT_EQ(Var(3), 0);
  rs.End_Transition();
  Run_Frames(1);
  EXPECT_EQ(Var(3), 1);
  EXPECT_EQ(rs.transition_active, 1);

  // A run whose freeze a closing key refuses still starts, from the copy held before.
  rs.End_Transition();
  Draw_Box(0, 0, 8, 8, Color_From_Rgb(0, 255, 0), 1);
  ASSERT_TRUE(message.Open("Again"));
  const uint32_t held = Graph_Get_Pixel(rs.frozen_screen, 1, 1);
  Start_Main(Script().Add(162).End());
  Run_Frames(1);
  EXPECT_EQ(rs.transition_active, 1);
  EXPECT_EQ(Graph_Get_Pixel(rs.frozen_screen, 1, 1), held);
  EXPECT_NE(held, Graph_Get_Pixel(Back_Buffer_Screen, 1, 1));
}

TEST_F(Screen_Command_Test, TheInterpreterHoldsOnlyForATransitionWithTheOptionOrWithoutDrawing) {
  Runtime_State& rs = The_Runtime_State;
  rs.Create_Work_Graphs();
  struct Case {
    uint8_t option, no_draw;
    bool holds;
  };
  for (const Case& c : {Case{0, 0, false}, Case{1, 0, true}, Case{0, 1, true}}) {
    The_Variable_Store.Set_Number(First, 0);
    rs.transition_active = 1;
    rs.transition_option = c.option;
    rs.no_draw = c.no_draw;
    Start_Main(Script().Set(First, 1).End());
    Run_Frames(1);
    EXPECT_EQ(Var(1), c.holds ? 0 : 1) << int(c.option) << int(c.no_draw);
    rs.End_Transition();
    Run_Frames(1);
    EXPECT_EQ(Var(1), 1);
  }
}

} // namespace
