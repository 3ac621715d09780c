#include "map/map_tiles.h"

#include <algorithm>
#include <climits>

#include "data/game_settings.h"
#include "data/map_data.h"
#include "shell/globals.h"

int Map_Layer_From_Parameter(int value, int direction) {
  if (The_Game_Settings.Word(Word_Data_Version) >= 230 && The_Game_Settings.Is_Utf8() == 1) return value;
  // Saturated at the top: no list holds that many tiles.
  if (direction == 1) return value >= 16 ? int(std::min<int64_t>(int64_t(value) + 16, INT_MAX)) : value;
  if (direction == -1) {
    if (value >= 16 && value <= 31) return -1;
    if (value >= 32) return value - 16;
  }
  return value;
}

namespace {

// 4, 3, 1, 2 or 0 for one corner from its vertical, horizontal and diagonal neighbours.
int Corner_Digit(bool vertical, bool horizontal, bool diagonal) {
  if (vertical && horizontal) return diagonal ? 4 : 3;
  if (vertical) return 1;
  if (horizontal) return 2;
  return 0;
}

} // namespace

int Autotile_Neighbour_Code(const Map_Layer_Cells& cells, int width, int height, int x, int y) {
  const int autotile = cells[size_t(x)][size_t(y)] / 100000;
  // same[row][column] for the 3 x 3 neighbourhood, row 0 the one above.
  bool same[3][3];
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const int nx = x + dx, ny = y + dy;
      same[dy + 1][dx + 1] = nx < 0 || ny < 0 || nx >= width || ny >= height ||
                             cells[size_t(nx)][size_t(ny)] / 100000 == autotile;
    }
  const int top_left = Corner_Digit(same[0][1], same[1][0], same[0][0]);
  const int top_right = Corner_Digit(same[0][1], same[1][2], same[0][2]);
  const int bottom_left = Corner_Digit(same[2][1], same[1][0], same[2][0]);
  const int bottom_right = Corner_Digit(same[2][1], same[1][2], same[2][2]);
  return top_left * 1000 + top_right * 100 + bottom_left * 10 + bottom_right;
}

void Fill_Map_Tiles(Map_Layer_Cells& cells, int width, int height, int x, int y, int w, int h, int t) {
  // The layer's own size bounds every index, whatever the map's header says.
  width = int(std::min<int64_t>(width, int64_t(cells.size())));
  height = cells.empty() ? 0 : int(std::min<int64_t>(height, int64_t(cells[0].size())));
  if (t < 0 || x < 0 || y < 0 || x >= width || y >= height) return;
  w = std::min(w, width - x);
  h = std::min(h, height - y);
  if (w <= 0 || h <= 0) return;
  const int32_t value = t < 32 ? t * 100000 + 104444 : t - 32;
  for (int i = x; i < x + w; ++i)
    for (int j = y; j < y + h; ++j) cells[size_t(i)][size_t(j)] = value;
  // The outline: the rectangle's edge and the ring around it; the cells
  // strictly inside keep the full shape.
  for (int i = std::max(x - 1, 0); i <= std::min(x + w, width - 1); ++i)
    for (int j = std::max(y - 1, 0); j <= std::min(y + h, height - 1); ++j) {
      if (i > x && i < x + w - 1 && j > y && j < y + h - 1) continue;
      int32_t& cell = cells[size_t(i)][size_t(j)];
      if (cell / 100000 < 2) continue;
      cell = cell / 100000 * 100000 + Autotile_Neighbour_Code(cells, width, height, i, j);
    }
}
