// Whole pictures where values say less: a scene of every transformed draw in
// both sampling modes, and the shapes, compared with golden PNGs.
#include <cmath>

#include "draw_golden.h"

namespace {

// A 16 x 16 sprite: a soft-edged disc with a dark arrow pointing right, so
// that rotations and mirrors show.
int Arrow_Sprite() {
  int g = Graph_Make_Drawable(16, 16, 1);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      double d = std::hypot(x - 7.5, y - 7.5);
      int a = d < 6.5 ? 255 : d < 8 ? int((8 - d) / 1.5 * 255) : 0;
      bool arrow =
          (y >= 6 && y <= 9 && x >= 3 && x <= 9) || (x >= 10 && x <= 13 && std::abs(y - 7.5) < 14 - x);
      uint32_t colour = arrow ? 0x202060u : (0xE06040u + uint32_t(y) * 0x000600u);
      Put_Pixel(g, x, y, uint32_t(a) << 24 | colour);
    }
  Find_Graph(g)->drawable = false;
  return g;
}

} // namespace

TEST(Draw_Golden, TransformedDrawsInBothSamplingModes) {
  Fresh_Drawing(192, 96);
  Draw_Box(0, 0, 192, 96, 0x305030, 1);
  int sprite = Arrow_Sprite();
  const double pi = std::acos(-1.0);
  struct Case {
    double degrees, zoom;
  } cases[] = {{0, 1}, {90, 1}, {45, 1.5}, {0, 2}, {30, 2.5}, {180, 1}};
  for (int filter = 0; filter < 2; ++filter) {
    Draw_Set_Filter_Mode(filter);
    int column = 0;
    for (auto c : cases)
      Draw_Graph_Rotated_F(float(16 + 32 * column++), float(16 + 48 * filter), c.zoom, c.degrees * pi / 180,
                           sprite, 1);
    Draw_Graph_Quad_F(2, 34 + 48.0f * filter, 40, 30 + 48.0f * filter, 36, 46 + 48.0f * filter, 6,
                      44 + 48.0f * filter, sprite, 1);
    Draw_Graph_Tiled(48, 32 + 48 * filter, 120, 46 + 48 * filter, 5, 3, 0.75, 0, sprite, 1);
    Draw_Graph_Stretched(184, 32 + 48 * filter, 124, 46 + 48 * filter, sprite, 1); // mirrored
  }
  EXPECT_TRUE(Matches_Golden("draw_transforms"));
}

TEST(Draw_Golden, ShapesInBlendModesThroughTheMask) {
  Fresh_Drawing(160, 64);
  Draw_Box(0, 0, 160, 64, 0x404080, 1);
  Mask_Screen_Create();
  Mask_Screen_Fill(0);
  struct Case {
    int mode, param;
    unsigned int colour;
  } cases[] = {{0, 255, 0xE04040}, {1, 128, 0xE04040},  {2, 160, 0x40E040},
               {3, 160, 0x40E040}, {10, 255, 0x4040E0}, {11, 255, 0xE0E040}};
  int column = 0;
  for (auto c : cases) {
    int x = 4 + 26 * column++;
    Draw_Set_Blend_Mode(c.mode, c.param);
    Draw_Oval(x + 10, 12, 10, 8, c.colour, 1);
    Draw_Triangle(x, 44, x + 22, 44, x + 11, 24, c.colour, 1);
    Draw_Line(x, 48, x + 22, 60, c.colour, 2);
    Draw_Box(x, 52, x + 10, 62, c.colour, 0);
  }
  // The right half masked: a box over everything shows only on the left.
  Draw_Reset_State();
  int mask_image = Graph_Make_Drawable(80, 64, 0);
  Draw_Set_Screen(mask_image);
  Draw_Box(0, 0, 80, 64, 0xFFFFFF, 1);
  Draw_Set_Screen(-2);
  Temp_Folder folder;
  Graph_Save_Png(mask_image, 0, 0, 80, 64, folder.File("mask.png"));
  Mask_Draw(80, 0, Mask_Load(folder.File("mask.png")), 0);
  Mask_Screen_Set_Active(1);
  Draw_Set_Blend_Mode(1, 64);
  Draw_Box(0, 28, 160, 36, 0xFFFFFF, 1);
  EXPECT_TRUE(Matches_Golden("draw_shapes_mask"));
}
