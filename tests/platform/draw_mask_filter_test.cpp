// The mask screen and the image filters.
#include "draw_fixture.h"

namespace {

// A mask image file: white (masking) left half, black right half.
std::string Write_Mask_File(const Temp_Folder& folder, int width, int height) {
  // Draws into an off-screen graph, saves it and returns the path of the PNG. The graph is deleted
  // afterwards, so the file is all that is left for Mask_Load.
  int g = Graph_Make_Drawable(width, height, 0);
  Draw_Set_Screen(g);
  // At width 4 the box covers columns 0 and 1, and columns 2 and 3 stay black.
  Draw_Box(0, 0, width / 2, height, 0xFFFFFF, 1);
  // Points drawing back at the screen. Without this the caller's next box would go to the graph
  // that is deleted below.
  Draw_Set_Screen(-2);
  std::string path = folder.File("mask.png");
  // An EXPECT_ rather than an ASSERT_, because googletest's ASSERT_ macros return without a value
  // and so cannot be used in a function that returns a string.
  EXPECT_EQ(Graph_Save_Png(g, 0, 0, width, height, path), 0);
  Graph_Delete(g);
  return path;
}

} // namespace

TEST(Draw_Mask, FillActiveAndImageDraws) {
  Temp_Folder folder;
  // The mask image covers columns 4 to 7, white on 4 and 5 and black on 6 and 7. Written with type
  // 0 over a full mask, its black half clears the mask, so 6 and 7 let the box through. Added with
  // type 1, the black half leaves the mask as it was and they stay masked.
  struct Case {
    const char* what;
    int fill;         // -1: no mask screen
    int active;       // Mask_Screen_Set_Active
    int image_type;   // -1: no image; else the combine type, drawn at (4, 0)
    uint32_t want[8]; // row 0 after a white box over the row
  } cases[] = {
      {"no mask screen", -1, 0, -1, {1, 1, 1, 1, 1, 1, 1, 1}},
      {"filled 0 lets through", 0, 1, -1, {1, 1, 1, 1, 1, 1, 1, 1}},
      {"filled 1 masks", 1, 1, -1, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"filled 1 but inactive", 1, 0, -1, {1, 1, 1, 1, 1, 1, 1, 1}},
      {"image written over a clear mask", 0, 1, 0, {1, 1, 1, 1, 0, 0, 1, 1}},
      {"image written over a full mask", 1, 1, 0, {0, 0, 0, 0, 0, 0, 1, 1}},
      {"image added to a full mask", 1, 1, 1, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"image added to a clear mask", 0, 1, 1, {1, 1, 1, 1, 0, 0, 1, 1}},
  };
  for (const auto& c : cases) {
    Fresh_Drawing(8, 2);
    std::string path = Write_Mask_File(folder, 4, 2);
    // A fill of -1 skips the creation, so the later Mask_Screen_Set_Active call runs with no mask
    // screen and the box has to be drawn in full.
    if (c.fill >= 0) {
      ASSERT_EQ(Mask_Screen_Create(), 0);
      Mask_Screen_Fill(c.fill);
    }
    if (c.image_type >= 0) {
      int mask = Mask_Load(path);
      ASSERT_GT(mask, 0);
      int w = 0, h = 0;
      EXPECT_EQ(Mask_Get_Size(mask, &w, &h), 0);
      EXPECT_EQ(w, 4);
      EXPECT_EQ(Mask_Draw(4, 0, mask, c.image_type), 0);
    }
    // Activated after the mask is complete and before the box, the one draw to the screen in this
    // test. The inactive case shows that a full mask has no effect until it is switched on.
    Mask_Screen_Set_Active(c.active);
    Draw_Box(0, 0, 8, 2, 0xFFFFFF, 1);
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(Screen_Pixel(x, 0), c.want[x] ? 0xFFFFFFFFu : 0xFF000000u) << c.what << " x " << x;
  }
}

TEST(Draw_Mask, GraphDrawsAndBadHandles) {
  Fresh_Drawing(4, 1);
  Mask_Screen_Create();
  Mask_Screen_Fill(1);
  Mask_Screen_Set_Active(1);
  int white = Solid_Graph(4, 1, 0xFFFFFFFFu);
  // Both the plain and the stretched draw have to be held back: the check after them finds a white
  // pixel if either gets past the mask.
  Draw_Graph(0, 0, white, 1);
  Draw_Graph_Stretched(0, 0, 4, 1, white, 1);
  EXPECT_EQ(Screen_Pixel(0, 0), 0xFF000000u);
  EXPECT_EQ(Mask_Draw(0, 0, 9999, 0), -1);
  EXPECT_EQ(Mask_Load("/nonexistent.png"), -1);
  // Deleting the mask screen also ends its active state, and a later fill reports -1 instead of
  // bringing it back.
  Mask_Screen_Delete();
  EXPECT_EQ(Mask_Screen_Is_Active(), 0);
  EXPECT_EQ(Mask_Screen_Fill(0), -1);
  Draw_Graph(0, 0, white, 1); // without a mask screen everything draws
  EXPECT_EQ(Screen_Pixel(0, 0), 0xFFFFFFFFu);
}

TEST(Draw_Filter, ColourFiltersOnKnownPixels) {
  struct Case {
    const char* what;
    // The numbers depend on the filter. Level takes input low and high, gamma in hundredths, then
    // output low and high. HSB takes 0 for a relative or 1 for an absolute hue, then hue,
    // saturation and brightness. Mono takes a blue and a red tint.
    int type, a, b, c, d, e;
    // Level 64..192 maps 64 to 0, 192 to 255 and 128 to 127.5, seen as 0x80. Output 100..200 maps
    // 128 to about 150, 0x96. Gamma 2 gives 255 * sqrt(128 / 255), about 180, 0xB4. Mono weighs
    // red by 0.299, so pure red becomes 76, 0x4C.
    uint32_t source, want;
    // Zero demands the exact pixel. The luma of 0x006876 is 0.587 * 104 + 0.114 * 118 = 74.5 and
    // must give 75, so rounding down would fail there.
    int tolerance;
  } cases[] = {
      {"invert", Filter_Invert, 0, 0, 0, 0, 0, 0xFF102030u, 0xFFEFDFCFu, 0},
      {"invert keeps alpha", Filter_Invert, 0, 0, 0, 0, 0, 0x80FF0000u, 0x8000FFFFu, 2},
      {"level identity", Filter_Level, 0, 255, 100, 0, 255, 0xFF102030u, 0xFF102030u, 0},
      {"level stretches 64..192", Filter_Level, 64, 192, 100, 0, 255, 0xFF4080C0u, 0xFF0080FFu, 1},
      {"level output range", Filter_Level, 0, 255, 100, 100, 200, 0xFF00FF80u, 0xFF64C896u, 1},
      {"level gamma 2 lifts the middle", Filter_Level, 0, 255, 200, 0, 255, 0xFF808080u, 0xFFB4B4B4u, 1},
      {"mono without tint is grey", Filter_Mono, 0, 0, 0, 0, 0, 0xFFFF0000u, 0xFF4C4C4Cu, 1},
      {"mono rounds a luma of 74.5 up", Filter_Mono, 0, 0, 0, 0, 0, 0xFF006876u, 0xFF4B4B4Bu, 0},
      {"mono tinted blue and green", Filter_Mono, 20, -30, 0, 0, 0, 0xFF808080u, 0xFF568FA3u, 0},
      {"HSB relative hue +120: red to green", Filter_Hsb, 0, 120, 0, 0, 0, 0xFFFF0000u, 0xFF00FF00u, 1},
      {"HSB relative hue -120: red to blue", Filter_Hsb, 0, -120, 0, 0, 0, 0xFFFF0000u, 0xFF0000FFu, 1},
      {"HSB absolute hue 240", Filter_Hsb, 1, 240, 0, 0, 0, 0xFFFF0000u, 0xFF0000FFu, 1},
      {"HSB saturation -255 is grey", Filter_Hsb, 0, 0, -255, 0, 0, 0xFFFF0000u, 0xFF808080u, 1},
      {"HSB brightness -255 is black", Filter_Hsb, 0, 0, 0, -255, 0, 0xFF4080C0u, 0xFF000000u, 0},
      {"HSB brightness 255 is white", Filter_Hsb, 0, 0, 0, 255, 0, 0xFF4080C0u, 0xFFFFFFFFu, 0},
  };
  for (const auto& c : cases) {
    Fresh_Drawing();
    int g = Solid_Graph(3, 3, c.source);
    ASSERT_EQ(Graph_Apply_Filter(g, c.type, c.a, c.b, c.c, c.d, c.e), 0) << c.what;
    EXPECT_TRUE(Near_Pixel(Graph_Get_Pixel(g, 1, 1), c.want, c.tolerance)) << c.what;
  }
  Fresh_Drawing();
  EXPECT_EQ(Graph_Apply_Filter(Solid_Graph(1, 1, 0), 99), -1);
}

TEST(Draw_Filter, BlurSpreadsAPointAndKeepsFlatAreas) {
  Fresh_Drawing();
  int flat = Solid_Graph(16, 16, 0xFF336699u);
  ASSERT_EQ(Graph_Apply_Filter(flat, Filter_Blur, 16, 400), 0);
  // The corner matters as much as the middle: if the blur averaged in clear pixels from outside
  // the graph, the flat colour would fade there.
  EXPECT_EQ(Graph_Get_Pixel(flat, 0, 0), 0xFF336699u);
  EXPECT_EQ(Graph_Get_Pixel(flat, 8, 8), 0xFF336699u);

  // A white left half beside a black right half: the edge softens.
  struct Case {
    // Strength 0 has to leave the picture exactly as it was, and 999999 has to be accepted
    // although it is far wider than the 32-pixel graph.
    int width, strength;
    bool spreads;
  } cases[] = {{8, 0, false}, {8, 100, true}, {16, 800, true}, {32, 999999, true}};
  for (auto c : cases) {
    int edge = Solid_Graph(32, 4, 0xFF000000u);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 16; ++x) Put_Pixel(edge, x, y, 0xFFFFFFFFu);
    ASSERT_EQ(Graph_Apply_Filter(edge, Filter_Blur, c.width, c.strength), 0);
    // Columns 15 and 16 are the last white and the first black one. The lowest byte is enough,
    // since the picture is grey.
    uint32_t left = Graph_Get_Pixel(edge, 15, 2) & 255, right = Graph_Get_Pixel(edge, 16, 2) & 255;
    if (!c.spreads) {
      EXPECT_EQ(left, 255u);
      EXPECT_EQ(right, 0u);
      continue;
    }
    EXPECT_LT(left, 255u) << c.strength;
    EXPECT_GT(right, 0u) << c.strength;
    // Equality is allowed because a very strong blur may level both sides, but the order of light
    // and dark must not turn round.
    EXPECT_GE(left, right) << c.strength;
    EXPECT_EQ(Graph_Get_Pixel(edge, 0, 0) >> 24, 255u);
  }
  // Region filters stay inside the region.
  int big = Solid_Graph(8, 1, 0xFF000000u);
  // The region is columns 0 to 3 of `big` and shares its pixels, so the result is read through
  // `big`: column 3 is inverted to white and column 4 stays black.
  int region = Graph_Derive_Region(0, 0, 4, 1, big);
  Graph_Apply_Filter(region, Filter_Invert);
  EXPECT_EQ(Graph_Get_Pixel(big, 3, 0), 0xFFFFFFFFu);
  EXPECT_EQ(Graph_Get_Pixel(big, 4, 0), 0xFF000000u);
}
