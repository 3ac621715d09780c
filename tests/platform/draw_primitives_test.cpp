// Boxes, lines, ovals and triangles by the pixels they cover.
#include "draw_fixture.h"

namespace {

// The 8 x 8 screen as rows of '#' (white) and '.' (black).
std::string Picture() {
  // Builds eight rows of eight characters, each ended by a newline, to match the pictures in the
  // cases below.
  std::string out;
  for (int y = 0; y < 8; ++y) {
    // Anything but exact opaque white counts as '.', so a softened edge pixel would show as
    // missing.
    for (int x = 0; x < 8; ++x) out += Screen_Pixel(x, y) == 0xFFFFFFFFu ? '#' : '.';
    out += '\n';
  }
  return out;
}

} // namespace

TEST(Draw_Primitives, ShapesCoverTheirPixels) {
  struct Case {
    const char* what;
    // The lambdas capture nothing and so convert to plain function pointers. Ends are exclusive
    // for boxes: (1, 1) to (4, 3) fills columns 1 to 3 and rows 1 and 2. Ovals reach their radius
    // on both sides: centre 4 and radius 3 cover columns 1 to 7.
    void (*draw)();
    const char* want;
  } cases[] = {
      {"filled box", [] { Draw_Box(1, 1, 4, 3, 0xFFFFFF, 1); },
       "........\n.###....\n.###....\n........\n........\n........\n........\n........\n"},
      {"outline box", [] { Draw_Box(1, 1, 5, 5, 0xFFFFFF, 0); },
       "........\n.####...\n.#..#...\n.#..#...\n.####...\n........\n........\n........\n"},
      {"box with swapped corners", [] { Draw_Box(3, 2, 1, 1, 0xFFFFFF, 1); },
       "........\n.##.....\n........\n........\n........\n........\n........\n........\n"},
      {"horizontal line, end exclusive", [] { Draw_Line(1, 2, 5, 2, 0xFFFFFF); },
       "........\n........\n.####...\n........\n........\n........\n........\n........\n"},
      {"diagonal line", [] { Draw_Line(0, 0, 4, 4, 0xFFFFFF); },
       "#.......\n.#......\n..#.....\n...#....\n........\n........\n........\n........\n"},
      {"thick line", [] { Draw_Line(0, 3, 8, 3, 0xFFFFFF, 3); },
       "........\n........\n########\n########\n########\n........\n........\n........\n"},
      {"filled oval", [] { Draw_Oval(4, 4, 3, 3, 0xFFFFFF, 1); },
       "........\n...###..\n..#####.\n.#######\n.#######\n.#######\n..#####.\n...###..\n"},
      {"outline oval", [] { Draw_Oval(4, 4, 3, 3, 0xFFFFFF, 0); },
       "........\n...###..\n..#...#.\n.#.....#\n.#.....#\n.#.....#\n..#...#.\n...###..\n"},
      {"filled triangle", [] { Draw_Triangle(0, 0, 8, 0, 0, 8, 0xFFFFFF, 1); },
       "#######.\n######..\n#####...\n####....\n###.....\n##......\n#.......\n........\n"},
      {"pixel", [] { Draw_Pixel(7, 7, 0xFFFFFF); },
       "........\n........\n........\n........\n........\n........\n........\n.......#\n"},
  };
  for (const auto& c : cases) {
    // A new screen for each shape, since the whole picture is compared and an earlier shape would
    // show in it.
    Fresh_Drawing(8, 8);
    c.draw();
    EXPECT_EQ(Picture(), c.want) << c.what;
  }
}

TEST(Draw_Primitives, HugeAndOffScreenShapesClip) {
  Fresh_Drawing(8, 8);
  // The line is 4000000000 pixels long, more than a 32-bit int can hold, so its length must not be
  // computed in one. Both ends of the visible row are probed.
  EXPECT_EQ(Draw_Line(-2000000000, 3, 2000000000, 3, 0xFFFFFF), 0);
  EXPECT_EQ(Screen_Pixel(0, 3), 0xFFFFFFFFu);
  EXPECT_EQ(Screen_Pixel(7, 3), 0xFFFFFFFFu);
  EXPECT_EQ(Draw_Box(-2000000000, -2000000000, 2000000000, 2000000000, 0x00FF00, 1), 0);
  EXPECT_EQ(Screen_Pixel(4, 4), 0xFF00FF00u);
  // A shape wholly off the screen, a zero radius and three equal corners have nothing to draw, yet
  // they count as success and return 0.
  EXPECT_EQ(Draw_Oval(100, 100, 5, 5, 0xFFFFFF, 1), 0);
  EXPECT_EQ(Draw_Oval(4, 4, 0, 5, 0xFFFFFF, 1), 0);
  EXPECT_EQ(Draw_Triangle(0, 0, 0, 0, 0, 0, 0xFFFFFF, 1), 0);
}
