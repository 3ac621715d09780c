// Plain, region, stretched, rotated, four-corner and tiled draws in both
// sampling modes.
#include <cmath>

#include "draw_fixture.h"

namespace {

// Opaque colours with the alpha in the top byte, as Screen_Pixel and Graph_Get_Pixel return them.
constexpr uint32_t Red = 0xFFFF0000u, Green = 0xFF00FF00u, Blue = 0xFF0000FFu, White = 0xFFFFFFFFu;
constexpr uint32_t Black = 0xFF000000u;

// A 4 x 4 graph of four 2 x 2 quadrants: red top left, green top right, blue
// bottom left, white bottom right.
int Quadrants() {
  // Four different quadrants let a single probed pixel tell which part of the source landed there,
  // so turns, mirroring and wrapping can be told apart.
  int g = Graph_Make_Drawable(4, 4, 1);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) Put_Pixel(g, x, y, y < 2 ? (x < 2 ? Red : Green) : (x < 2 ? Blue : White));
  Find_Graph(g)->drawable = false;
  return g;
}

} // namespace

TEST(Draw_Transform, PlainAndRegionDrawsClip) {
  struct Case {
    const char* what;
    // x and y place the region on the screen; src_x, src_y, w and h select it in the graph and may
    // reach outside it.
    int x, y, src_x, src_y, w, h;
    int probe_x, probe_y;
    uint32_t want;
  } cases[] = {
      {"whole graph", 2, 2, 0, 0, 4, 4, 5, 5, White},
      {"region of the green quadrant", 0, 0, 2, 0, 2, 2, 0, 0, Green},
      {"region starting left of the graph", 4, 4, -1, 0, 3, 2, 5, 4, Red},
      {"region starting left: nothing at x - 1", 4, 4, -1, 0, 3, 2, 4, 4, Black},
      {"region past the graph's edge", 0, 0, 3, 3, 5, 5, 0, 0, White},
      {"region past the edge: no wrap", 0, 0, 3, 3, 5, 5, 1, 1, Black},
      {"off the target", -3, -3, 0, 0, 4, 4, 0, 0, White},
  };
  for (const auto& c : cases) {
    Fresh_Drawing(8, 8);
    int g = Quadrants();
    // Source columns outside the graph keep their place but draw nothing. With src_x = -1 drawn at
    // x = 4, screen column 4 stands for source column -1 and stays black, while column 5 shows
    // source column 0, red.
    ASSERT_EQ(Draw_Graph_Region(c.x, c.y, c.src_x, c.src_y, c.w, c.h, g, 1), 0) << c.what;
    EXPECT_EQ(Screen_Pixel(c.probe_x, c.probe_y), c.want) << c.what;
  }
  Fresh_Drawing(8, 8);
  int g = Quadrants();
  // A graph entirely off the screen is no error: the draw returns 0.
  EXPECT_EQ(Draw_Graph(100, 100, g, 1), 0);
  EXPECT_EQ(Draw_Graph(-100, 0, g, 1), 0);
}

TEST(Draw_Transform, StretchedAndMirrored) {
  Fresh_Drawing(16, 16);
  int g = Quadrants();
  // At twice the size, screen columns 0 to 3 show source columns 0 and 1, and 4 to 7 show 2 and 3.
  // The end is exclusive, so (8, 8) stays black.
  ASSERT_EQ(Draw_Graph_Stretched(0, 0, 8, 8, g, 1), 0);
  struct Probe {
    int x, y;
    uint32_t want;
  } probes[] = {{0, 0, Red},  {3, 3, Red},   {4, 0, Green}, {7, 3, Green},
                {0, 4, Blue}, {7, 7, White}, {8, 8, Black}};
  for (auto p : probes) EXPECT_EQ(Screen_Pixel(p.x, p.y), p.want) << p.x << "," << p.y;
  Fresh_Drawing(16, 16);
  g = Quadrants();
  Draw_Graph_Stretched(8, 0, 0, 8, g, 1); // x2 < x1 mirrors
  EXPECT_EQ(Screen_Pixel(0, 0), Green);
  EXPECT_EQ(Screen_Pixel(7, 0), Red);
}

TEST(Draw_Transform, RotationAndZoomInBothSamplingModes) {
  const double pi = std::acos(-1.0);
  struct Case {
    const char* what;
    // Degrees are for reading; the draw gets radians. The 4 x 4 graph is centred on (8, 8), so it
    // covers 6 to 9 at zoom 1 and 4 to 11 at zoom 2. Positive angles turn clockwise on the screen:
    // at 90 degrees red moves from the top left to the top right.
    double degrees, zoom;
    int filter;
    int x, y;
    // For the linear probe at (8, 5), the pixel centre 8.5 maps to source x = (8.5 - 8) / 2 + 2 =
    // 2.25. That lies a quarter of the way back from the centre of column 2 to that of column 1,
    // so the result is 3/4 green and 1/4 red: 0xFF40BF00.
    uint32_t want;
    int tolerance;
  } cases[] = {
      {"0 degrees nearest", 0, 1, 0, 6, 6, Red, 0},
      {"0 degrees nearest, bottom right", 0, 1, 0, 9, 9, White, 0},
      {"0 degrees nearest, outside", 0, 1, 0, 5, 5, Black, 0},
      {"0 degrees zoom 2 nearest", 0, 2, 0, 4, 4, Red, 0},
      {"0 degrees zoom 2 nearest, block edge", 0, 2, 0, 7, 7, Red, 0},
      {"0 degrees zoom 2 nearest, next block", 0, 2, 0, 8, 7, Green, 0},
      {"90 degrees nearest: red to the top right", 90, 1, 0, 9, 6, Red, 0},
      {"90 degrees nearest: green to the bottom right", 90, 1, 0, 9, 9, Green, 0},
      {"90 degrees nearest: blue to the top left", 90, 1, 0, 6, 6, Blue, 0},
      {"90 degrees linear, inside a quadrant", 90, 2, 1, 5, 9, White, 0},
      {"0 degrees linear, between quadrants", 0, 2, 1, 8, 5, 0xFF40BF00u, 1},
      {"45 degrees nearest: the top corner is red", 45, 2, 0, 8, 4, Red, 0},
      {"45 degrees nearest: the corner region stays clear", 45, 2, 0, 4, 4, Black, 0},
      {"45 degrees nearest: centre-right is green", 45, 2, 0, 11, 8, Green, 0},
  };
  for (const auto& c : cases) {
    Fresh_Drawing(16, 16);
    int g = Quadrants();
    Draw_Set_Filter_Mode(c.filter);
    // At 45 degrees and zoom 2 the corners lie about 5.66 from the centre along the axes. Pixel
    // (8, 4) is at 0.5 + 3.5 = 4 and is covered, while (4, 4) is at 3.5 + 3.5 = 7 and stays clear.
    ASSERT_EQ(Draw_Graph_Rotated_F(8, 8, c.zoom, c.degrees * pi / 180, g, 1), 0) << c.what;
    EXPECT_TRUE(Near_Pixel(Screen_Pixel(c.x, c.y), c.want, c.tolerance)) << c.what;
  }
}

TEST(Draw_Transform, PivotRotationPlacesThePivot) {
  Fresh_Drawing(16, 16);
  int g = Quadrants();
  const double pi = std::acos(-1.0);
  // The white quadrant's corner (2, 2) lands on (10, 10); rotated 180 degrees
  // the white quadrant lies up-left of it, red down-right.
  ASSERT_EQ(Draw_Graph_Rotated_Pivot_Fast(10, 10, 2, 2, 1, 1, float(pi), g, 1), 0);
  // The half turn maps a screen position p to the source position 12 - p. Pixel centre 9.5 reads
  // 2.5, white; 10.5 and 11.5 read 1.5 and 0.5, red; 12.5 reads -0.5, outside the graph.
  EXPECT_EQ(Screen_Pixel(9, 9), White);
  EXPECT_EQ(Screen_Pixel(10, 10), Red);
  EXPECT_EQ(Screen_Pixel(11, 11), Red);
  EXPECT_EQ(Screen_Pixel(12, 12), Black);
  // Separate scales per axis, no rotation.
  Fresh_Drawing(16, 16);
  g = Quadrants();
  // With the pivot at the origin and a horizontal scale of 3, source columns 0 and 1 fill screen
  // columns 0 to 5 and green starts at 6. The vertical scale of 1 leaves blue starting at row 2.
  Draw_Graph_Rotated_Pivot(0, 0, 0, 0, 3, 1, 0, g, 1);
  EXPECT_EQ(Screen_Pixel(5, 0), Red);
  EXPECT_EQ(Screen_Pixel(6, 0), Green);
  EXPECT_EQ(Screen_Pixel(0, 2), Blue);
  // A zero scale draws nothing and does not fail.
  EXPECT_EQ(Draw_Graph_Rotated_F(8, 8, 0, 0, g, 1), 0);
}

TEST(Draw_Transform, FourCornerDraws) {
  Fresh_Drawing(16, 16);
  int g = Quadrants();
  // An axis-aligned quadrilateral equals the stretched draw.
  ASSERT_EQ(Draw_Graph_Quad_F(0, 0, 8, 0, 8, 8, 0, 8, g, 1), 0);
  // The reference is drawn into a graph as large as the screen. The comparison also covers the
  // pixels outside the 8 x 8 draw, so both targets must start out alike.
  int stretched = Graph_Make_Drawable(16, 16);
  Draw_Set_Screen(stretched);
  Draw_Graph_Stretched(0, 0, 8, 8, g, 1);
  Draw_Set_Screen(-2);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      ASSERT_EQ(Screen_Pixel(x, y), Graph_Get_Pixel(stretched, x, y)) << x << "," << y;
  // A trapezoid narrowing downwards: the top row is full width, the bottom narrower.
  Fresh_Drawing(16, 16);
  g = Quadrants();
  // The corners go clockwise from the top left. At the centre of row 7 the left side has moved in
  // to 4 * 7.5 / 8 = 3.75 and the right side to 12.25, so x = 1 is outside while 5 and 11 lie on
  // either side of the middle.
  Draw_Graph_Quad_F(0, 0, 16, 0, 12, 8, 4, 8, g, 1);
  EXPECT_EQ(Screen_Pixel(0, 0), Red);
  EXPECT_EQ(Screen_Pixel(15, 0), Green);
  EXPECT_EQ(Screen_Pixel(1, 7), Black);
  EXPECT_EQ(Screen_Pixel(5, 7), Blue);
  EXPECT_EQ(Screen_Pixel(11, 7), White);
  // Degenerate corners draw nothing.
  EXPECT_EQ(Draw_Graph_Quad_F(1, 1, 1, 1, 1, 1, 1, 1, g, 1), 0);
}

TEST(Draw_Transform, TiledFillsTheRectangle) {
  struct Case {
    // The offset shifts the pattern to the left: with an offset of 2, screen column 0 shows source
    // column 2, green, and column 2 wraps round to source column 0, red.
    int offset_x, offset_y;
    // At scale 2 a tile is 8 pixels wide, so x = 4 is in the green half of the first tile and (8,
    // 8) starts the next one. At scale 1, the 14-pixel rectangle ends in the middle of a tile.
    double scale;
    int x, y;
    uint32_t want;
  } cases[] = {
      {0, 0, 1, 0, 0, Red},     {0, 0, 1, 4, 0, Red},   {0, 0, 1, 6, 6, White},
      {0, 0, 1, 11, 11, White}, {2, 0, 1, 0, 0, Green}, {2, 0, 1, 2, 0, Red},
      {0, 0, 2, 4, 0, Green},   {0, 0, 2, 8, 8, Red},   {0, 0, 1, 14, 0, Black}, // right of the rectangle
  };
  for (auto c : cases) {
    Fresh_Drawing(16, 16);
    int g = Quadrants();
    ASSERT_EQ(Draw_Graph_Tiled(0, 0, 14, 14, c.offset_x, c.offset_y, c.scale, 0, g, 1), 0);
    EXPECT_EQ(Screen_Pixel(c.x, c.y), c.want) << c.offset_x << " " << c.scale << " at " << c.x << "," << c.y;
  }
}

TEST(Draw_Transform, TransformedDrawsBlendAndHonourTransparency) {
  Fresh_Drawing(8, 8);
  Draw_Box(0, 0, 8, 8, 0x406080, 1);
  int half = Solid_Graph(2, 2, 0x80C08040u);
  Draw_Set_Blend_Mode(2, 255);
  Draw_Graph_Stretched(0, 0, 4, 4, half, 1);
  // The half-transparent colour counts as 0x604020 once multiplied by its alpha. Added to the
  // background 0x406080, each channel gives 0xA0.
  EXPECT_TRUE(Near_Pixel(Screen_Pixel(1, 1), 0xFFA0A0A0u));
  // Back to alpha blending, so that the opaque draw below is not added as well.
  Draw_Set_Blend_Mode(0, 255);
  Draw_Graph_Stretched(4, 4, 8, 8, half, 0); // trans off: opaque, stored colour
  EXPECT_TRUE(Near_Pixel(Screen_Pixel(5, 5), 0xFF604020u));
  // This pixel lies below the first draw and left of the second, and must still show the
  // background.
  EXPECT_TRUE(Near_Pixel(Screen_Pixel(3, 5), 0xFF406080u));
}

TEST(Draw_Transform, RuleGraphTransition) {
  struct Case {
    // At 0 the picture shows everywhere and at 255 nowhere. At 128 it shows over the white half of
    // the rule and not yet over the black half, so the dark parts of a rule disappear first as the
    // border rises.
    int border;
    uint32_t want_dark, want_light; // over the rule's black and white halves
  } cases[] = {{0, White, White}, {255, Black, Black}, {128, Black, White}};
  for (auto c : cases) {
    Fresh_Drawing(4, 1);
    int picture = Solid_Graph(4, 1, White);
    // Columns 0 and 1 stay black and 2 and 3 turn white; the probes at columns 0 and 3 read one of
    // each.
    int rule = Solid_Graph(4, 1, 0xFF000000u);
    Put_Pixel(rule, 2, 0, White);
    Put_Pixel(rule, 3, 0, White);
    ASSERT_EQ(Draw_Graph_With_Blend_Graph(0, 0, picture, 0, rule, c.border, 64), 0);
    EXPECT_EQ(Screen_Pixel(0, 0), c.want_dark) << c.border;
    EXPECT_EQ(Screen_Pixel(3, 0), c.want_light) << c.border;
  }
}
