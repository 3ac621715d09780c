// The text box: reveal counter and speed, colours, font size limits.
#include <string>

#include "platform/graph.h"
#include "support/game_version.h"
#include "text/message_window.h"
#include "text/text_box.h"
#include "text/text_codes.h"
#include "text/text_draw.h"
#include "text_fixture.h"

namespace {

// One frame to an update at scale 1, so that the speeds and sizes below come out as whole, known
// numbers.
struct Text_Box_Test : Text_Test {
  void SetUp() override {
    Text_Test::SetUp();
    The_Screen_Metrics.frame_interval = 1;
    The_Screen_Metrics.scale = 1;
  }
  // Frames of Advance until the measured text is fully shown.
  static int Frames_To_Show(const std::string& text) {
    Text_Box box;
    box.source = text;
    // The draw must come before the loop: without its count of free bytes, an escape's bytes would
    // be charged as text.
    Draw_Text(box, false, 1.0, 1.0, 0.0); // counts the bytes that cost nothing
    int frames = 0;
    // The cap turns a text that never completes into a failed comparison instead of an endless
    // loop.
    while (!box.Is_Fully_Shown() && frames < 10000) {
      box.Advance();
      ++frames;
    }
    return frames;
  }
};

TEST_F(Text_Box_Test, WideCharactersCostTwoUnits) {
  // 8 units a frame at speed 240.
  EXPECT_EQ(Frames_To_Show(std::string(100, 'a')), 13);
  std::string japanese;
  for (int i = 0; i < 100; ++i) japanese += "あ";
  // 100 characters of three bytes each cost 200 units, and 200 / 8 = 25; charged by the byte, they
  // would need 38 frames.
  EXPECT_EQ(Frames_To_Show(japanese), 25);
  // Escape bytes cost nothing.
  EXPECT_EQ(Frames_To_Show(std::string(8, 'a') + Make_Escape(Escape_Colour, 3)), 1);
}

TEST_F(Text_Box_Test, FirstSpeedChangeLimitsTheFirstFrame) {
  Text_Box box;
  box.source = "ab" + Make_Escape(Escape_Speed, 5) + "c";
  box.Set_Text();
  EXPECT_DOUBLE_EQ(box.speed, 90.0);
  The_Screen_Metrics.frame_interval = 2;
  // Set_Text lowered the speed in the box itself, so it is put back before each further case.
  box.speed = 240;
  box.Set_Text();
  EXPECT_DOUBLE_EQ(box.speed, 45.0);
  box.source = "plain";
  box.speed = 240;
  box.Set_Text();
  EXPECT_DOUBLE_EQ(box.speed, 240.0);
}

TEST_F(Text_Box_Test, RevealCounterIsBounded) {
  Text_Box box;
  box.source = "x";
  box.Set_Text();
  // About 33 million units a frame, so the second Advance already reaches the limit and the other
  // 98 must stay there.
  box.speed = 1e9;
  for (int i = 0; i < 100; ++i) box.Advance();
  EXPECT_DOUBLE_EQ(box.shown, 50000000.0);
  // Waits and pauses hold it.
  box.shown = 0;
  box.wait_timer = 2;
  box.Advance();
  EXPECT_EQ(box.shown, 0.0);
  EXPECT_EQ(box.wait_timer, 1);
  box.paused = 1;
  // The wait is cleared so that the pause alone holds the counter.
  box.wait_timer = 0;
  box.Advance();
  EXPECT_EQ(box.shown, 0.0);
}

TEST_F(Text_Box_Test, ShownAtOnceAndShownBeforeThisFrame) {
  Text_Box box;
  box.show_at_once = true;
  box.source = std::string(20, 'a');
  box.Set_Text();
  EXPECT_TRUE(box.Is_Fully_Shown());
  box.show_at_once = false;
  box.Set_Text();
  EXPECT_FALSE(box.Is_Fully_Shown());
  box.shown = 20; // reached in this frame's step of 8
  EXPECT_TRUE(box.Is_Fully_Shown());
  EXPECT_FALSE(box.Is_Shown_Up_To());
  // 27 less the step of 8 is 19, the index of the last of the 20 bytes; 20 less 8 was only 12.
  box.shown = 27;
  EXPECT_TRUE(box.Is_Shown_Up_To());
}

TEST_F(Text_Box_Test, ColourIndexOutsideTheListIsBlack) {
  Text_Box box;
  // Neither colour is black, so a black result can only come from the fallback.
  box.colours = {Color_From_Rgb(255, 0, 0), Color_From_Rgb(0, 255, 0)};
  EXPECT_EQ(box.Color_At(1), Color_From_Rgb(0, 255, 0));
  EXPECT_EQ(box.Color_At(-1), Color_From_Rgb(0, 0, 0));
  EXPECT_EQ(box.Color_At(2), Color_From_Rgb(0, 0, 0));
}

TEST_F(Text_Box_Test, FontSizeLimits) {
  struct Case {
    int scale, version, size, clamped;
  };
  // The upper limit is 128 divided by the scale in whole numbers: 128 / 3 = 42. The lower one also
  // depends on the version: at scale 1, size 1 becomes 7 for version 200 but 4 for 300.
  const Case cases[] = {
      {3, 300, 200, 42}, {1, 300, 200, 128}, {1, 300, 1, 4},   {1, 200, 1, 7},   {1, 200, 200, 128},
      {2, 200, 100, 64}, {2, 300, 1, 2},     {2, 200, 90, 64}, {4, 200, 90, 32}, {1, 300, -50, 4},
  };
  for (const Case& c : cases) {
    The_Screen_Metrics.scale = c.scale;
    ASSERT_TRUE(Read_Game_Dat_Version(c.version));
    EXPECT_EQ(Clamp_Font_Size(c.size), c.clamped) << "scale " << c.scale << " version " << c.version;
  }
}

TEST_F(Text_Box_Test, RecordLineKeepsTheWidestPoint) {
  Text_Box box;
  box.unit = 2;
  box.line = 1;
  box.pen_x = 40;
  box.pen_y = 30;
  box.Record_Line(16);
  box.pen_x = 20;
  // The pen is further left but the text taller: the width stays 40 while the height grows to 18.
  box.Record_Line(18);
  ASSERT_EQ(box.line_widths.size(), 2u);
  EXPECT_EQ(box.line_widths[1], 40);
  EXPECT_EQ(box.line_ends[1], 40);
  EXPECT_EQ(box.line_tops[1], 30);
  EXPECT_EQ(box.line_heights[1], 18);
  EXPECT_EQ(box.widest_end, 40);
  EXPECT_EQ(box.line_widths[0], 0);
}

} // namespace

namespace {

TEST_F(Text_Box_Test, DefaultMessagePositionScalesWithTheWindow) {
  struct Case {
    int scale, width, height, set_x, set_y;
    float x, y;
  };
  // A coordinate of -1 takes the default, width / 40 or height x 9.5 / 15; others are multiplied
  // by the scale. Each axis is decided alone: the last case gives 960 / 40 = 24 and 7 x 3 = 21.
  const Case cases[] = {
      {1, 640, 480, -1, -1, 16, 304},
      {2, 1280, 960, -1, -1, 32, 608},
      {2, 1280, 960, 10, 20, 20, 40},
      {3, 960, 720, -1, 7, 24, 21},
  };
  for (const Case& c : cases) {
    The_Screen_Metrics.scale = c.scale;
    The_Screen_Metrics.width = c.width;
    The_Screen_Metrics.height = c.height;
    const int32_t position[2] = {c.set_x, c.set_y};
    float x = 0, y = 0;
    Message_Text_Position(position, &x, &y);
    EXPECT_EQ(x, c.x) << "scale " << c.scale;
    EXPECT_EQ(y, c.y) << "scale " << c.scale;
  }
}

} // namespace
