// Boxes, lines, ovals, triangles and pixels in a solid colour.
#include "platform/graph.h"
#include "platform/graph_internal.h"

int Draw_Box(int, int, int, int, unsigned int, int) { return -1; }
int Draw_Line(int, int, int, int, unsigned int, int) { return -1; }
int Draw_Oval(int, int, int, int, unsigned int, int, int) { return -1; }
int Draw_Triangle(int, int, int, int, int, int, unsigned int, int) { return -1; }
int Draw_Pixel(int, int, unsigned int) { return -1; }
