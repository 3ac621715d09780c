// Drawing graphs onto the draw target: plain, region, stretched, rotated,
// four-corner, tiled and through a rule graph.
#include "platform/graph.h"
#include "platform/graph_internal.h"

int Blend_Pixels_At(int, int, const uint32_t*, int, int, int, bool) { return -1; }
int Draw_Graph(int, int, int, int) { return -1; }
int Draw_Graph_F(float, float, int, int) { return -1; }
int Draw_Graph_Region(int, int, int, int, int, int, int, int) { return -1; }
int Draw_Graph_Stretched(int, int, int, int, int, int) { return -1; }
int Draw_Graph_Stretched_F(float, float, float, float, int, int) { return -1; }
int Draw_Graph_Rotated_F(float, float, double, double, int, int, int) { return -1; }
int Draw_Graph_Rotated_Pivot_Fast(float, float, float, float, float, float, float, int, int, int) {
  return -1;
}
int Draw_Graph_Rotated_Pivot(float, float, float, float, double, double, double, int, int, int) { return -1; }
int Draw_Graph_Quad_F(float, float, float, float, float, float, float, float, int, int) { return -1; }
int Draw_Graph_Tiled(int, int, int, int, int, int, double, double, int, int) { return -1; }
int Draw_Graph_With_Blend_Graph(int, int, int, int, int, int, int) { return -1; }
