// Tile numbers of the event scripts and the cells of a map layer written from
// them: the two numberings of tile indexes, the corner shapes of autotiles
// and the fill of a rectangle with its autotile outline re-derived.
#pragma once

#include <cstdint>
#include <vector>

// A tile index between the numbering of older game data and the current one:
// direction 1 from the old to the current numbering, -1 back; unchanged for
// UTF-8 game data of version 230 or more and for any other direction.
int Map_Layer_From_Parameter(int value, int direction);

// Cells of one layer, [x][y].
using Map_Layer_Cells = std::vector<std::vector<int32_t>>;

// The four-digit shape code of the cell at (x, y) from its eight neighbours:
// per corner (top-left, top-right, bottom-left, bottom-right) 4 when the
// vertical, horizontal and diagonal neighbours all hold the same autotile,
// 3 without the diagonal, 1 the vertical alone, 2 the horizontal alone,
// 0 neither. A neighbour outside the map counts as the same autotile.
int Autotile_Neighbour_Code(const Map_Layer_Cells& cells, int width, int height, int x, int y);

// Writes tile index t into the rectangle (x, y, w, h) of a layer, clipped to
// the map: an autotile (t below 32) as autotile t + 1 with its full shape, a
// base tile as t - 32; then re-derives the shapes of the autotiles on the
// rectangle's edge and in the ring around it. Nothing is written unless
// 0 <= x < width, 0 <= y < height and t >= 0.
void Fill_Map_Tiles(Map_Layer_Cells& cells, int width, int height, int x, int y, int w, int h, int t);
