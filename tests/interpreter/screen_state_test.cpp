/*
 * Checks the screen's state by direct calls, with no script run. Tone and flash changes are
 * started by free functions and filters by a method, and Update_Effects then advances them. The
 * state and the metrics are globals, so a test sets the frame interval before it steps. The last
 * two tests build states of their own, to see what the constructor derives and what a copy leaves
 * behind.
 */
#include "data/game_settings.h"
#include "interpreter_harness.h"
#include "pictures/screen_state.h"
#include "shell/globals.h"
#include "shell/screen_metrics.h"
#include "support/game_version.h"

namespace {

using Screen_State_Test = Interpreter_Test;

} // namespace

// Each update shows the tone for the count left, then lowers that count by the frame interval.
// Three frames at interval 2 make a total of 4: the first update shows 0 and leaves 2, the second
// shows 50 and leaves 0, the third shows the target and leaves -1. A negative length reaches the
// target in the first update.
TEST_F(Screen_State_Test, ToneChangesStepToTheTarget) {
  struct Step {
    int16_t red;
    int16_t remaining;
  };
  // Tone of 0 frames: total and remaining 1; first update shows the start, the next the target.
  struct Run {
    int frames, interval;
    std::vector<Step> steps;
  };
  const Run runs[] = {
      {0, 1, {{0, 0}, {100, -1}, {100, -1}}},
      {1, 1, {{0, 1}, {50, 0}, {100, -1}}},
      {3, 2, {{0, 2}, {50, 0}, {100, -1}}},
      {-1, 1, {{100, -1}}},
      {-9, 1, {{100, -1}}},
  };
  for (const Run& r : runs) {
    The_Screen_State = Screen_State();
    The_Screen_Metrics.frame_interval = r.interval;
    Set_Tone_Target(100, -100, 0, r.frames);
    for (size_t i = 0; i < r.steps.size(); ++i) {
      The_Screen_State.Update_Effects();
      EXPECT_EQ(The_Screen_State.tone_current[0], r.steps[i].red) << r.frames << " step " << i;
      EXPECT_EQ(The_Screen_State.tone_remaining, r.steps[i].remaining) << r.frames << " step " << i;
    }
    EXPECT_EQ(The_Screen_State.tone_current[1], -100) << r.frames;
  }
}

TEST_F(Screen_State_Test, FlashOfNoFramesNeverShows) {
  Start_Flash(10, 20, -255, 0);
  // Stored as the value plus 255 with no upper clamp: 10 gives 265, -255 gives 0.
  EXPECT_EQ(The_Screen_State.flash_colour[0], 265);
  EXPECT_EQ(The_Screen_State.flash_colour[2], 0);
  EXPECT_EQ(The_Screen_State.flash_remaining, 1);
  The_Screen_State.Update_Effects();
  EXPECT_LE(The_Screen_State.flash_remaining, 0);
  The_Screen_Metrics.frame_interval = 2;
  // A length of 4 counts from 5 and falls by the interval: 5, 3, 1, -1.
  Start_Flash(0, 0, 0, 4);
  The_Screen_State.Update_Effects();
  EXPECT_EQ(The_Screen_State.flash_remaining, 3);
  The_Screen_State.Update_Effects();
  The_Screen_State.Update_Effects();
  EXPECT_EQ(The_Screen_State.flash_remaining, -1);
}

TEST_F(Screen_State_Test, ScreenFiltersCountByFramesAndClearKeepsModesAndScreen) {
  Screen_State& s = The_Screen_State;
  The_Screen_Metrics.frame_interval = 2;
  s.Set_Screen_Filter(2, 10, 20, 30, 4);
  s.Set_Screen_Filter(8, 5, 0, 0, 3);
  EXPECT_EQ(s.filters_on, 1);
  EXPECT_EQ(s.hsb_mode[0], 1);
  s.Update_Effects();
  EXPECT_EQ(s.filter_stages[0].hsb_remaining, 3) << "by 1, not by the frame interval";
  EXPECT_EQ(s.filter_stages[1].gauss_remaining, 2);
  // A new change starts from what is shown now: 0 + (0 - 10) * 3 / 4 + ... = the shown value.
  s.Set_Screen_Filter(1, 0, 0, 0, 2);
  // The division truncates toward zero: -30 / 4 is -7, so the new change starts from 3.
  EXPECT_EQ(s.filter_stages[0].hsb_from[0], 10 + (0 - 10) * 3 / 4);
  EXPECT_EQ(s.hsb_mode[0], 0);
  // Puts the mode back to 1, so that the check after the clear can tell a kept mode from a zeroed
  // one.
  s.Set_Screen_Filter(2, 1, 1, 1, 1);
  int32_t screen = s.filter_screen;
  s.Set_Screen_Filter(-1, 0, 0, 0, 0);
  EXPECT_EQ(s.filters_on, 0);
  EXPECT_EQ(s.filter_stages[0].hsb_target[0], 0);
  EXPECT_EQ(s.filter_stages[1].gauss_total, 0);
  EXPECT_EQ(s.hsb_mode[0], 1);
  EXPECT_EQ(s.filter_screen, screen);
}

TEST_F(Screen_State_Test, InitTakesTheScreenSizeChipSizeAndVersion) {
  struct Case {
    int width, scale, chip, version;
    int text_size, ruby, spacing;
    int16_t cursor_x, entry_y;
  };
  // Text sizes follow the width divided by the scale, so 1280 at scale 2 matches 640, while the
  // spacing is halved to 7. The positions are 10 and 12.5 chips: a chip of 32 gives 320 and 400.
  const Case cases[] = {
      {640, 1, 32, 300, 22, 10, 14, 320, 400},  {800, 1, 16, 300, 28, 10, 14, 160, 200},
      {1280, 2, 32, 300, 22, 10, 7, 320, 400},  {320, 1, 40, 229, 12, 5, -999, 400, 500},
      {1600, 1, 48, 230, 28, 10, 14, 480, 600},
  };
  int saved_width = The_Screen_Metrics.width, saved_scale = The_Screen_Metrics.scale,
      saved_chip = The_Screen_Metrics.chip_size;
  for (const Case& c : cases) {
    The_Screen_Metrics.width = c.width;
    The_Screen_Metrics.scale = c.scale;
    The_Screen_Metrics.chip_size = c.chip;
    ASSERT_TRUE(Read_Game_Dat_Version(c.version));
    // The constructor reads the metrics and the version, so both must be set before this line.
    Screen_State s;
    EXPECT_EQ(s.text_size, c.text_size) << c.width;
    EXPECT_EQ(s.text_box_value, c.ruby) << c.width;
    EXPECT_EQ(s.choice_spacing[0], c.spacing) << c.width;
    EXPECT_EQ(s.message_sizes[0], c.cursor_x) << c.chip;
    EXPECT_EQ(s.input_text_position[1], c.entry_y) << c.chip;
    EXPECT_EQ(s.main_interpreter.Is_Main, 1);
  }
  The_Screen_Metrics.width = saved_width, The_Screen_Metrics.scale = saved_scale,
  The_Screen_Metrics.chip_size = saved_chip;
}

TEST_F(Screen_State_Test, CopiesDoNotTakeTheScreenshotImages) {
  Screen_State a;
  a.map_shot_image = 77777;
  a.full_shot_image = 77778;
  a.tone_current[0] = 9;
  Screen_State b(a);
  EXPECT_EQ(b.map_shot_image, -1);
  EXPECT_EQ(b.tone_current[0], 9);
  Screen_State c;
  c.full_shot_image = 77779;
  c = a;
  EXPECT_EQ(c.full_shot_image, 77779) << "the target keeps its own";
  // These numbers name no image made here, so they are taken out before the states are destroyed.
  a.map_shot_image = a.full_shot_image = -1;
  c.full_shot_image = -1;
}
