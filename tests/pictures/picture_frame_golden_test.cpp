// A golden frame of the running demo game with pictures in three layers
// around its opening message: a circle below the characters, a string
// picture and a backdrop below the message's text, shapes above both.
#include <gtest/gtest.h>

#include "pictures/picture.h"
#include "pictures/picture_list.h"
#include "platform/window.h"
#include "support/demo_run.h"
#include "support/screen_golden.h"

namespace {

// Shapes are drawn in their tint: colour words of percentages per channel.
constexpr int32_t Gold = 0xC8B432, Navy = 0x141E50, Rose = 0xC83264;

void Show_Shape(int32_t id, const char* tag, int x, int y, int w, int h, int32_t colour, int opacity = 255) {
  Show_Pictures(id, id, tag, w, h, x, y, 1, opacity, 0, 0, 100, 100, 0, 0, colour, 0, 0, 1);
}

TEST(Picture_Frame_Golden, PicturesStackAroundTheMapAndTheMessageWindow) {
  std::vector<uint32_t> frame;
  int width = 0, height = 0;
  Demo_Run run = Run_Demo_Game(
      [&](const Demo_Run& r) {
        if (r.frames == 1) {
          // Layer -1, under the player standing at the middle of the map.
          Show_Shape(-10, "<CIRCLE>", 300, 300, 80, 80, Gold);
          // Layer 0: a translucent backdrop that the message's text is drawn
          // over, and a string picture below it.
          Show_Shape(10, "<SQUARE>", 8, 298, 300, 34, Navy, 180);
          Show_Text_Pictures(11, 11, "Pictures", 40, 345, 1, 255, 0, 0, 200, 200, 0, 0,
                             Picture_Neutral_Colour, 0, 0);
          // Layer 1: over the message's text and the string picture.
          Show_Shape(100000, "<TRI-UP>", 120, 296, 48, 40, Rose);
          Show_Shape(100001, "<SQUARE>", 170, 350, 60, 40, Rose, 200);
        }
        if (r.frames == 8) {
          const Presented_Frame& shown = Screen_Get_Presented_Frame();
          frame = shown.pixels;
          width = shown.width;
          height = shown.height;
          return false;
        }
        return true;
      },
      {"picture_frame"});
  ASSERT_TRUE(run.made);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(run.reports.empty()) << run.reports.front();
  EXPECT_TRUE(Matches_Shell_Golden("pictures_map_message", frame, width, height));
}

} // namespace
