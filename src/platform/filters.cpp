// Image filters applied in place: mono, blur, HSB, invert, level.
#include "platform/graph.h"
#include "platform/graph_internal.h"

int Graph_Apply_Filter(int, int, int, int, int, int, int) { return -1; }
