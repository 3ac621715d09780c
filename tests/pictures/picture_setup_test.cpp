// Setups and moves that interrupt a running change or switch a picture
// between plain, string and free-transform drawing: where the new change
// starts, where it goes, and what a refused or delayed call leaves.
#include "picture_fixture.h"

namespace {

using Picture_Setup = Picture_Test;

constexpr int Unchanged = Picture_Unchanged;

void Show_Text(int32_t id, int x, int y, int frames, int relative) {
  Show_Text_Pictures(id, id, "A", x, y, 1, 255, 0, frames, 100, 100, 0, 0, Picture_Neutral_Colour, 0,
                     relative);
}

void Move_Corners(int32_t id, const int corners[8], int pattern, int frames, int zoom, int delay,
                  int relative) {
  Move_Pictures_Free_Transform(id, id, corners, pattern, Unchanged, Picture_Blend_Unchanged, frames, zoom,
                               zoom, Unchanged, Picture_Neutral_Colour, delay, relative);
}

TEST_F(Picture_Setup, ARelativeStringSetupGoesFromTheOffsetToTheOldPositionPlusTheOffset) {
  struct Case {
    int relative;
    double x, y;
  };
  for (const Case& c : {Case{0, 10, 5}, Case{1, 110, 55}}) {
    Show_Text(1, 100, 50, 0, 0);
    Show_Text(1, 10, 5, 10, c.relative);
    const Picture& p = *The_Picture_List.Find(1);
    EXPECT_EQ(p.x, c.x) << c.relative;
    EXPECT_EQ(p.y, c.y) << c.relative;
    EXPECT_EQ(p.x_start, 10) << c.relative;
    EXPECT_EQ(p.y_start, 5) << c.relative;
    EXPECT_EQ(p.opacity_start, 0) << c.relative;
  }
}

// A plain picture at (50, 30), 40 x 20, in the middle of a move when a
// free-transform setup takes it over: its corners start from the drawn
// rectangle, whatever corners it had before.
TEST_F(Picture_Setup, AFreeTransformSetupStartsTheCornersFromTheDrawnRectangle) {
  Image("a.png", 40, 20, 0xFF00FF00);
  const double left = 50, right = 90, top = 30, bottom = 50;
  const double rect_x[4] = {left, right, left, right}, rect_y[4] = {top, top, bottom, bottom};
  const int given[8] = {0, 0, 10, 0, 0, 10, 10, 10};
  for (int relative : {0, 1}) {
    The_Picture_List.Clear(true);
    Picture& p = Show(1, "a.png", 50, 30);
    for (int k = 0; k < 4; k++) p.corner_x_start[k] = p.corner_y_start[k] = -500; // left over
    p.Draw(0);
    ASSERT_EQ(p.drawn_left, left);
    ASSERT_EQ(p.drawn_bottom, bottom);
    Move_Pictures(1, 1, 150, 30, Unchanged, Unchanged, Picture_Blend_Unchanged, 10, Unchanged, Unchanged,
                  Unchanged, Picture_Neutral_Colour, 0, 0);
    Show_Pictures_Free_Transform(1, 1, "a.png", 1, 1, given, 1, 255, 0, 10, 100, 100, 0, 0,
                                 Picture_Neutral_Colour, 0, relative);
    const Picture& q = *The_Picture_List.Find(1);
    EXPECT_TRUE(q.free_transform);
    for (int k = 0; k < 4; k++) {
      EXPECT_EQ(q.corner_x_start[k], rect_x[k]) << relative << " corner " << k;
      EXPECT_EQ(q.corner_y_start[k], rect_y[k]) << relative << " corner " << k;
      EXPECT_EQ(q.corner_x[k], given[2 * k] + (relative ? rect_x[k] : 0)) << relative << " corner " << k;
      EXPECT_EQ(q.corner_y[k], given[2 * k + 1] + (relative ? rect_y[k] : 0)) << relative << " corner " << k;
    }
  }
}

// A free-transform picture half-way through a move of its corners by 100 to
// the right and of its zoom to 200 %, set up again with another image: it
// becomes a plain picture at the centre of its corners in force, and the
// other values go on from where the change stands after one more interval.
TEST_F(Picture_Setup, ANewImageEndsFreeTransformWithOneStepOfTheRunningChange) {
  Image("a.png", 40, 40, 0xFF00FF00);
  Image("b.png", 40, 40, 0xFF0000FF);
  const int square[8] = {0, 0, 40, 0, 0, 40, 40, 40};
  const int moved[8] = {100, 0, 140, 0, 100, 40, 140, 40};
  Show_Pictures_Free_Transform(1, 1, "a.png", 1, 1, square, 1, 255, 0, 0, 100, 100, 0, 0,
                               Picture_Neutral_Colour, 0, 0);
  Move_Corners(1, moved, Unchanged, 10, 200, 0, 0);
  for (int i = 0; i < 5; i++) Update_Pictures();
  ASSERT_EQ(The_Picture_List.Find(1)->countdown, 5);
  Picture& p = Show(1, "b.png", 0, 0, 10);
  EXPECT_FALSE(p.free_transform);
  EXPECT_EQ(p.x_start, 70); // corners at 50, 90, 50, 90
  EXPECT_EQ(p.y_start, 20);
  EXPECT_EQ(p.zoom_x_start, 160.0); // 200 - 100 x 4 / 10
  EXPECT_EQ(p.zoom_y_start, 160.0);
  EXPECT_EQ(p.countdown, 10);
}

TEST_F(Picture_Setup, AFreeTransformMoveThatIsRefusedOrDelayed) {
  Image("a.png", 40, 40, 0xFF00FF00);
  const int corners[8] = {0, 0, 40, 0, 0, 40, 40, 40};
  // A pattern the image does not have: reported, and the picture stays plain.
  Show(1, "a.png");
  Picture_Reports().clear();
  Move_Corners(1, corners, 3, 10, 100, 0, 0);
  EXPECT_EQ(Picture_Reports().size(), 1u);
  EXPECT_FALSE(The_Picture_List.Find(1)->free_transform);
  // A string picture queues the call as a free-transform move; an image
  // setup before it is due makes it move the corners when it runs.
  Show_Text(2, 0, 0, 0, 0);
  Move_Corners(2, corners, Unchanged, 0, 100, 3, 0);
  const Picture& queued = *The_Picture_List.Find(2);
  ASSERT_EQ(queued.delay_queue.size(), 1u);
  EXPECT_EQ(queued.delay_queue[0][1], 6);
  EXPECT_EQ(queued.delay_queue[0][0], 3);
  Show(2, "a.png");
  for (int i = 0; i < 5; i++) Update_Pictures();
  const Picture& moved = *The_Picture_List.Find(2);
  EXPECT_TRUE(moved.delay_queue.empty());
  EXPECT_TRUE(moved.free_transform);
  EXPECT_EQ(moved.corner_x[3], 40);
}

} // namespace
