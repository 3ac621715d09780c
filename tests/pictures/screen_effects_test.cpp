// The tone passes, the flash, the screen filters' countdowns and values, and
// the screenshots with their images' ownership.
#include "picture_fixture.h"

#include "pictures/screen_effects.h"

namespace {

using Screen_Effects_Test = Picture_Test;

// The top byte is masked off so that expected values are plain RGB. It reads the back buffer,
// whichever screen is being drawn to.
uint32_t Pixel(int x, int y) { return Graph_Get_Pixel(Back_Buffer_Screen, x, y) & 0xFFFFFF; }

// Blend mode and brightness are reset first, because the passes under test leave both changed and
// would tint the box. It fills the current draw screen, which in the filter tests is not the back
// buffer.
void Fill_Screen(int r, int g, int b) {
  Draw_Set_Blend_Mode(Blend_None, 255);
  Draw_Set_Bright(255, 255, 255);
  Draw_Box(0, 0, 320, 240, Color_From_Rgb(r, g, b), 1);
}

struct Tone_Case {
  const char* name;
  int16_t tone[3];
  int bright[3];  // after the multiply pass
  uint32_t added; // a grey 100 screen after the additive pass
};

// Each channel goes one way only. In the mixed case red -100 gives a brightness of 255 - 100 = 155
// and adds nothing, while green +50 keeps 255 and lifts the grey 100 to 150, which is 0x96.
TEST_F(Screen_Effects_Test, ToneMultipliesNegativeChannelsAndAddsPositiveOnes) {
  const Tone_Case cases[] = {
      {"black", {-255, -255, -255}, {0, 0, 0}, 0x646464},
      {"red added", {255, 0, 0}, {255, 255, 255}, 0xFF6464},
      {"mixed", {-100, 50, 0}, {155, 255, 255}, 0x649664},
      {"all above zero leaves the brightness", {10, 20, 30}, {1, 2, 3}, 0x6E7882},
  };
  for (const Tone_Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screen_State& s = The_Screen_State;
    std::copy(c.tone, c.tone + 3, s.tone_current);
    // An unusual brightness is set beforehand, so that the last case can show the multiply pass
    // did not touch it.
    Draw_Set_Bright(1, 2, 3);
    int out[3] = {-1, -1, -1};
    s.Draw_Tone(false, false, out);
    int r = 0, g = 0, b = 0;
    Draw_Get_Bright(&r, &g, &b);
    EXPECT_EQ(r, c.bright[0]);
    EXPECT_EQ(g, c.bright[1]);
    EXPECT_EQ(b, c.bright[2]);
    if (c.bright[0] != 1) {
      EXPECT_EQ(out[0], c.bright[0]) << "the map screen keeps the values";
    }
    // This also puts the brightness back to 255, so the additive result does not depend on the
    // multiply pass before it.
    Fill_Screen(100, 100, 100);
    s.Draw_Tone(true, false);
    EXPECT_EQ(Pixel(5, 5), c.added);
    int mode = 0, param = 0;
    Draw_Get_Blend_Mode(&mode, &param);
    EXPECT_EQ(mode, Blend_Add) << "the add mode stays for the caller to reset";
    // Starting from a dark value shows that this call really restores full brightness: 3 x 255 =
    // 765.
    Draw_Set_Bright(9, 9, 9);
    s.Draw_Tone(false, true);
    Draw_Get_Bright(&r, &g, &b);
    EXPECT_EQ(r + g + b, 765);
  }
}

TEST_F(Screen_Effects_Test, FlashFadesWithItsCountdownAndLimitsItsColour) {
  Screen_State& s = The_Screen_State;
  s.flash_colour[0] = 510; // a source channel above 0
  s.flash_colour[1] = 0;
  s.flash_colour[2] = 255;
  s.flash_total = 2;
  // A countdown at or below zero draws nothing, even with a colour and a total set.
  for (int16_t remaining : {0, -3}) {
    Fill_Screen(0, 0, 0);
    s.flash_remaining = remaining;
    s.Draw_Flash();
    EXPECT_EQ(Pixel(1, 1), 0u) << remaining;
  }
  // The screen is still black from the loop's last round. One of two frames left gives an alpha of
  // 255 x 1 / 2 = 127, so the full channels come out as 0x7F, and the 510 counts as 255.
  s.flash_remaining = 1;
  s.Draw_Flash();
  int mode = 0, param = 0;
  Draw_Get_Blend_Mode(&mode, &param);
  EXPECT_EQ(mode, Blend_Alpha);
  EXPECT_EQ(param, 127);
  EXPECT_EQ(Pixel(1, 1), 0x7F007Fu);
  // A saved total below the countdown shows the flash whole instead of dividing by it.
  Fill_Screen(0, 0, 0);
  s.flash_total = 0;
  s.Draw_Flash();
  EXPECT_EQ(Pixel(1, 1), 0xFF00FFu);
}

// Types 1 and 3 set the first stage's colour and blur countdowns, 7 and 8 those of the second. The
// same table holds for both intervals, so the interval must not scale the step.
TEST_F(Screen_Effects_Test, FilterCountdownsCountByOneAtEveryFrameInterval) {
  for (int interval : {1, 2}) {
    SCOPED_TRACE(interval);
    The_Screen_State = Screen_State();
    Screen_State& s = The_Screen_State;
    The_Screen_Metrics.frame_interval = interval;
    s.Set_Screen_Filter(1, 90, 0, 0, 3);
    s.Set_Screen_Filter(3, 4, 0, 0, 2);
    s.Set_Screen_Filter(7, 0, 10, 0, 5);
    s.Set_Screen_Filter(8, 2, 0, 0, 1);
    // One row for each update, starting one below the frames given. A countdown that has reached 0
    // stays there while the others run on.
    const int expected[][4] = {{2, 1, 4, 0}, {1, 0, 3, 0}, {0, 0, 2, 0}, {0, 0, 1, 0}, {0, 0, 0, 0}};
    for (const auto& step : expected) {
      s.Update_Effects();
      EXPECT_EQ(s.filter_stages[0].hsb_remaining, step[0]);
      EXPECT_EQ(s.filter_stages[0].gauss_remaining, step[1]);
      EXPECT_EQ(s.filter_stages[1].hsb_remaining, step[2]);
      EXPECT_EQ(s.filter_stages[1].gauss_remaining, step[3]);
    }
    // A switch saved as another nonzero value counts and draws as on.
    s.Set_Screen_Filter(1, 90, 0, 0, 3);
    s.filters_on = 2;
    s.Update_Effects();
    EXPECT_EQ(s.filter_stages[0].hsb_remaining, 2);
    s.Apply_Screen_Filter(0);
    EXPECT_EQ(Draw_Get_Screen(), s.filter_screen);
    s.Apply_Screen_Filter(2);
    EXPECT_EQ(Draw_Get_Screen(), Back_Buffer_Screen);
  }
}

// Type 1 is a relative change and type 2 an absolute one. The shown values are compared only when
// apply is true.
struct Hsb_Case {
  const char* name;
  int type, hue, saturation, brightness, frames, updates;
  bool apply;
  int shown_hue, shown_saturation;
};

// A running change is proportional: 90 x 15 / 30 = 45. Relative hues wrap around zero, so 270
// becomes -90 and 1000 becomes 1000 - 3 x 360 = -80, while an absolute -30 becomes 330.
TEST_F(Screen_Effects_Test, HsbValuesFollowTheChangeAndWrapTheHue) {
  const Hsb_Case cases[] = {
      {"halfway through 30 frames", 1, 90, 0, 0, 30, 15, true, 45, 0},
      {"relative 270 with no frames", 1, 270, 0, 0, 0, 0, true, -90, 0},
      {"absolute -30 with no frames", 2, -30, 0, 0, 0, 0, true, 330, 0},
      {"relative far out", 1, 1000, 0, 0, 0, 0, true, -80, 0},
      {"absolute 360 stays", 2, 360, 0, 0, 0, 0, true, 360, 0},
      {"relative, just set, not yet counted", 1, 40, 20, 0, 10, 0, false, 0, 0},
      {"absolute, just set: the target at once", 2, 40, 20, 0, 10, 0, true, 40, 20},
      {"relative with nothing to change", 1, 0, 0, 0, 0, 0, false, 0, 0},
      {"saturation alone", 1, 0, -200, 0, 0, 0, true, 0, -200},
      {"ended change", 1, 60, 30, 0, 4, 9, true, 60, 30},
  };
  for (const Hsb_Case& c : cases) {
    SCOPED_TRACE(c.name);
    The_Screen_State = Screen_State();
    Screen_State& s = The_Screen_State;
    s.Set_Screen_Filter(c.type, c.hue, c.saturation, c.brightness, c.frames);
    for (int i = 0; i < c.updates; i++) s.Update_Effects();
    Screen_Hsb_Call call = Screen_Hsb_Now(s.filter_stages[0], s.hsb_mode[0]);
    EXPECT_EQ(call.apply, c.apply);
    if (!c.apply) continue;
    EXPECT_EQ(call.mode, c.type == 2 ? 1 : 0);
    EXPECT_EQ(call.hue, c.shown_hue);
    EXPECT_EQ(call.saturation, c.shown_saturation);
  }
}

struct Blur_Case {
  const char* name;
  int target, frames, updates;
  bool apply;
  int width, strength;
};

// Strength is the value in force times 100: 20 halfway is 10, so 1000. Only a finished countdown
// cuts 20 to 16, giving 1600; with no frames it stays 2000. The width is 8 up to a value of 8 and
// 16 above it.
TEST_F(Screen_Effects_Test, BlurStrengthFollowsTheChangeAndIsLimitedOnlyAfterOne) {
  const Blur_Case cases[] = {
      {"20 with no frames: not limited", 20, 0, 0, true, 16, 2000},
      {"20 over 10 frames, halfway", 20, 10, 5, true, 16, 1000},
      {"20 over 10 frames, ended: limited", 20, 10, 12, true, 16, 1600},
      {"6 over 4 frames, ended", 6, 4, 4, true, 8, 600},
      {"8 with no frames: the small width", 8, 0, 0, true, 8, 800},
      {"9 with no frames", 9, 0, 0, true, 16, 900},
      {"just set, not yet counted", 5, 3, 0, false, 0, 0},
      {"none", 0, 0, 0, false, 0, 0},
  };
  for (const Blur_Case& c : cases) {
    SCOPED_TRACE(c.name);
    The_Screen_State = Screen_State();
    Screen_State& s = The_Screen_State;
    s.Set_Screen_Filter(3, c.target, 0, 0, c.frames);
    for (int i = 0; i < c.updates; i++) s.Update_Effects();
    Screen_Blur_Call call = Screen_Blur_Now(s.filter_stages[0]);
    EXPECT_EQ(call.apply, c.apply);
    if (!c.apply) continue;
    EXPECT_EQ(call.width, c.width);
    EXPECT_EQ(call.strength, c.strength);
  }
}

TEST_F(Screen_Effects_Test, FiltersDrawOnTheFilterScreenAndStageTwoPutsItOnTheBackBuffer) {
  Screen_State& s = The_Screen_State;
  s.Apply_Screen_Filter(0);
  EXPECT_EQ(Draw_Get_Screen(), Back_Buffer_Screen) << "filters off";
  s.Set_Screen_Filter(1, 120, 0, 0, 0);
  s.Apply_Screen_Filter(0);
  ASSERT_EQ(Draw_Get_Screen(), s.filter_screen);
  Fill_Screen(200, 40, 40);
  // The same filter applied by hand to a copy of the frame.
  int expected = Graph_Make_Drawable(320, 240);
  Draw_Set_Screen(expected);
  Fill_Screen(200, 40, 40);
  Graph_Apply_Filter(expected, Filter_Hsb, 0, 120, 0, 0);
  // Building the reference moved the draw screen, so it is set back before stage 1 runs.
  Draw_Set_Screen(s.filter_screen);
  s.Apply_Screen_Filter(1);
  EXPECT_EQ(Draw_Get_Screen(), s.filter_screen) << "stage 1 keeps drawing on the filter screen";
  EXPECT_EQ(Graph_Get_Pixel(s.filter_screen, 3, 3), Graph_Get_Pixel(expected, 3, 3));
  // 0xFFC82828 is the unfiltered fill. Without this check, a filter that did nothing would pass
  // the comparison above.
  EXPECT_NE(Graph_Get_Pixel(expected, 3, 3), 0xFFC82828u);
  s.Apply_Screen_Filter(2);
  EXPECT_EQ(Draw_Get_Screen(), Back_Buffer_Screen);
  EXPECT_EQ(Graph_Get_Pixel(Back_Buffer_Screen, 3, 3), Graph_Get_Pixel(expected, 3, 3) | 0xFF000000u);
  // A filter screen lost with the graphics: the frame goes to the back buffer.
  Graph_Delete(s.filter_screen);
  // Stage 2 left the back buffer selected, so another screen is chosen first; otherwise the check
  // below would pass even if stage 0 did nothing.
  Draw_Set_Screen(expected);
  s.Apply_Screen_Filter(0);
  EXPECT_EQ(Draw_Get_Screen(), Back_Buffer_Screen);
}

TEST_F(Screen_Effects_Test, ScreenshotsAreTakenWhenMissingOrAskedForAtMostOnceAFrame) {
  Screen_State& s = The_Screen_State;
  EXPECT_EQ(s.Capture_Screen(3), 0);
  EXPECT_EQ(s.Capture_Screen(1), 1) << "no graph yet";
  EXPECT_EQ(s.Capture_Screen(1), 0);
  s.map_shot_stale = 1;
  EXPECT_EQ(s.Capture_Screen(1), 0) << "already taken in this frame";
  // The update opens a new frame, and the stale mark still set from before now leads to a capture.
  s.Update_Effects();
  EXPECT_EQ(s.Capture_Screen(1), 1);
  // Two screenshot pictures set up in one frame share one capture.
  Fill_Screen(10, 200, 30);
  s.full_shot_stale = 1;
  EXPECT_EQ(s.Capture_Screen(2), 1);
  Fill_Screen(0, 0, 0);
  s.full_shot_stale = 1;
  // The black fill must not reach the picture: the graph keeps the first capture's 10, 200, 30, or
  // 0x0AC81E.
  EXPECT_EQ(s.Capture_Screen(2), 0);
  EXPECT_EQ(Graph_Get_Pixel(s.full_shot_graph, 7, 7), 0xFF0AC81Eu);
  // After a graphics reset only the lost graph is made again from its image.
  const int32_t map_graph = s.map_shot_graph, full_graph = s.full_shot_graph;
  Graph_Delete(full_graph);
  // A kind that captures nothing still restores lost graphs, so the return value is 0 although a
  // graph was made.
  EXPECT_EQ(s.Capture_Screen(99), 0);
  EXPECT_EQ(s.map_shot_graph, map_graph);
  EXPECT_NE(s.full_shot_graph, full_graph);
  EXPECT_EQ(Graph_Get_Pixel(s.full_shot_graph, 7, 7), 0xFF0AC81Eu);
  // Images deleted under the record (the return to the title) are made again.
  Soft_Image_Delete_All();
  // Both steps are needed here: the update lifts the once-a-frame limit, and the mark asks for a
  // new capture, since the map graph itself still exists.
  s.Update_Effects();
  s.map_shot_stale = 1;
  Fill_Screen(1, 2, 3);
  EXPECT_EQ(s.Capture_Screen(1), 1);
  EXPECT_EQ(Graph_Get_Pixel(s.map_shot_graph, 0, 0), 0xFF010203u);
}

// A soft image that exists takes a copy of the draw screen.
bool Image_Alive(int32_t image) { return Soft_Image_From_Draw_Screen(0, 0, 1, 1, image) == 0; }

TEST_F(Screen_Effects_Test, SnapshotsAndFreshRecordsLeaveTheLiveScreenshotImages) {
  Screen_State& live = The_Screen_State;
  live.Capture_Screen(1);
  live.full_shot_stale = 1;
  live.Capture_Screen(2);
  const int32_t map_image = live.map_shot_image, full_image = live.full_shot_image;
  ASSERT_TRUE(Image_Alive(map_image));
  {
    // The copy shares the graph handle but gets -1 for the image, so only the live record owns it.
    Screen_State snapshot(live); // a save's copy of the record
    EXPECT_EQ(snapshot.map_shot_image, -1);
    EXPECT_EQ(snapshot.map_shot_graph, live.map_shot_graph);
  }
  EXPECT_TRUE(Image_Alive(map_image)) << "the snapshot's end deletes nothing of the live record";
  // Assignment keeps the target's own images but resets its graphs to -1. The capture below
  // therefore succeeds without a stale mark or an update in between.
  live = Screen_State(); // the reset block and the load
  EXPECT_EQ(live.map_shot_image, map_image) << "kept, so nothing leaks";
  EXPECT_EQ(live.full_shot_image, full_image);
  EXPECT_TRUE(Image_Alive(full_image));
  EXPECT_EQ(live.map_shot_graph, -1);
  EXPECT_EQ(live.Capture_Screen(1), 1);
  EXPECT_EQ(live.map_shot_image, map_image) << "the next capture reuses the kept image";
  // A record that took its own screenshots deletes them when it ends.
  int32_t own = -1;
  {
    Screen_State other;
    other.Capture_Screen(1);
    // The handle is noted while the record lives, so it can be probed after the record has ended.
    own = other.map_shot_image;
    EXPECT_TRUE(Image_Alive(own));
  }
  EXPECT_FALSE(Image_Alive(own));
}

} // namespace
