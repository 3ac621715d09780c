// Coordinates and sizes from scripts can be any integer: every draw call
// clips or refuses them without overflow.
#include <climits>
#include <cmath>

#include "draw_fixture.h"

// The results of the draw calls are not checked: the test passes when it reaches its end without
// crashing.
TEST(Draw_Extreme, EveryCallSurvivesExtremeArguments) {
  Fresh_Drawing(16, 16);
  int g = Solid_Graph(4, 4, 0x80FF8040u);
  int rule = Solid_Graph(4, 4, 0xFF808080u);
  Mask_Screen_Create();
  int mask = -1;
  // Each of the 144 ordered pairs is tried. INT_MIN has no positive counterpart in int, and a
  // width such as INT_MAX - INT_MIN does not fit either.
  const int values[] = {INT_MIN, INT_MIN + 1, -1000000000, -65536,     -1,          0,
                        1,       7,           65536,       1000000000, INT_MAX - 1, INT_MAX};
  // NAN compares false with every bound, and 1e30 lies outside the range of int, so neither may
  // reach a plain conversion to int.
  const float floats[] = {-1e30f, -1e9f, -0.5f, 0.0f, 3.5f, 1e9f, 1e30f, NAN, INFINITY};
  for (int a : values)
    for (int b : values) {
      Draw_Graph(a, b, g, 1);
      Draw_Graph_Region(a, b, b, a, a, b, g, 1);
      Draw_Graph_Region(1, 1, a, b, 3, 3, g, 0);
      Draw_Graph_Stretched(a, b, b, a, g, 1);
      Draw_Graph_Stretched(0, 0, a, b, g, 1);
      Draw_Graph_Tiled(a, b, 16, 16, a, b, 1, 0, g, 1);
      Draw_Graph_Tiled(0, 0, 16, 16, a, b, 0.001, 1, g, 1);
      Draw_Graph_With_Blend_Graph(a, b, g, 1, rule, a, b);
      Draw_Box(a, b, b, a, 0xFFFFFF, 1);
      Draw_Box(a, b, b, a, 0xFFFFFF, 0);
      Draw_Line(a, b, b, a, 0xFFFFFF, 1);
      Draw_Line(a, b, 0, 0, 0xFFFFFF, 3);
      Draw_Line(0, 0, 5, 5, 0xFFFFFF, a);
      Draw_Oval(a, b, a, b, 0xFFFFFF, 1);
      Draw_Oval(8, 8, a, b, 0xFFFFFF, 0, a);
      Draw_Triangle(a, b, b, a, 0, 0, 0xFFFFFF, 1);
      Draw_Triangle(a, b, b, a, 0, 0, 0xFFFFFF, 0);
      Draw_Pixel(a, b, 0xFFFFFF);
      // These settings stay in force for the next pair, so later draws also run under extreme
      // modes and brightness.
      Draw_Set_Blend_Mode(a, b);
      Draw_Set_Bright(a, b, a);
      Screen_Clear_Rect(a, b, b, a);
      Mask_Draw(a, b, mask, 0);
      int region = Graph_Derive_Region(a, b, a, b, g);
      Graph_Delete(region);
      int copy = Graph_Make_Drawable(4, 4);
      Draw_Screen_Copy_To_Graph(a, b, b, a, copy);
      Graph_Delete(copy);
      Graph_Apply_Filter(g, Filter_Blur, a, b);
      // a & 1 keeps this argument to 0 or 1, even for negative values.
      Graph_Apply_Filter(g, Filter_Hsb, a & 1, a, b, a);
      Graph_Apply_Filter(g, Filter_Level, a, b, a, b, a);
      Graph_Apply_Filter(g, Filter_Mono, a, b);
    }
  // Drops the last pair's blend mode and brightness before the float calls.
  Draw_Reset_State();
  for (float a : floats)
    for (float b : floats) {
      Draw_Graph_F(a, b, g, 1);
      Draw_Graph_Stretched_F(a, b, b, a, g, 1);
      Draw_Graph_Rotated_F(a, b, a, b, g, 1, 1);
      Draw_Graph_Rotated_Pivot_Fast(a, b, a, b, a, b, a, g, 1);
      // With a equal to b all four corners fall on one point, a quad without area.
      Draw_Graph_Quad_F(a, b, b, a, a, a, b, b, g, 1);
      Draw_Graph_Quad_F(0, 0, a, 0, a, b, 0, b, g, 1);
    }
  SUCCEED();
}
