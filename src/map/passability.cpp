// Tile queries of the live map: which tile lies under a half tile, whether a
// step may leave or enter it, counters, translucent feet and tile tags.
#include <algorithm>

#include "data/game_settings.h"
#include "map/current_map.h"
#include "map/game_character.h"

namespace {

// One bit per edge: 0x1 lower, 0x2 left, 0x4 right, 0x8 upper. A tile with the full set blocks
// whatever the direction.
constexpr int32_t Flag_Edges = 0xF;
constexpr int32_t Flag_Above_2 = 0x10;
// With this bit set, the four low bits stand for quarters of the tile instead of edges, as
// Quarter_Bit maps them.
constexpr int32_t Flag_Quarters = 0x20;
constexpr int32_t Flag_Translucent = 0x40;
constexpr int32_t Flag_Counter = 0x80;
constexpr int32_t Flag_Look_Through = 0x200;

// The edge bit a direction tests.
int32_t Edge_Bit(int direction) {
  switch (direction) {
  case 2: return 0x1;
  case 4: return 0x2;
  case 6: return 0x4;
  case 8: return 0x8;
  case 1: return 0x1;
  case 3: return 0x1;
  case 7: return 0x4;
  case 9: return 0x8;
  default: return 0;
  }
}

// The quarter bit of half tile (c, r) inside its tile.
int32_t Quarter_Bit(int c, int r) {
  bool right = (c & 1) != 0, lower = (r & 1) != 0;
  if (!lower) return right ? 0x4 : 0x8;
  return right ? 0x1 : 0x2;
}

// v in low..high; on a looping axis of n half tiles also v moved by whole
// map sizes.
bool In_Range_Round(int v, int low, int high, bool loops, int n) {
  if (!loops || n <= 0) return v >= low && v <= high;
  if (high < low) return false;
  // Distance from low going forward round the map: with n = 40, low = 39 and high = 40, v = 0
  // gives 1, which is within the span of 1.
  const int64_t from_low = ((int64_t(v) - low) % n + n) % n;
  return from_low <= int64_t(high) - low;
}

} // namespace

int Wrap_Index(int value, int n) {
  if (n <= 0) return 0;
  // The remainder keeps the sign of value, so -1 with n = 40 gives -1 and is moved up to 39.
  int m = value % n;
  return m < 0 ? m + n : m;
}

int Current_Map::Tile_Index_At(int x, int y, int layer) const {
  int w2 = 2 * Width(), h2 = 2 * Height();
  if (w2 <= 0 || h2 <= 0 || layer < 0 || size_t(layer) >= map_data.layers.size()) return -1;
  int tx = Wrap_Index(x, w2) / 2, ty = Wrap_Index(y, h2) / 2;
  const auto& columns = map_data.layers[size_t(layer)];
  if (size_t(tx) >= columns.size() || size_t(ty) >= columns[size_t(tx)].size()) return -1;
  int32_t v = columns[size_t(tx)][size_t(ty)];
  // Map_Empty_Cell itself gives index 0, the empty cell, and twice that gives 1; base value 0
  // gives 32.
  int index = v < Map_Empty_Cell ? v + 32 : v / Map_Empty_Cell - 1;
  return index < 0 ? -1 : index; // a negative base value names no tile
}

int32_t Current_Map::Flags_Of(int index) const {
  // A bad index yields no flags here, while the passability tests treat it as blocked.
  return index >= 0 && size_t(index) < tile_flags.size() ? tile_flags[size_t(index)] : 0;
}

bool Current_Map::Is_Inside(int x, int y, bool two_row) const {
  // The body is two half tiles wide, so x + 1 must fit as well: a map 20 tiles wide allows x up to
  // 38.
  bool inside_x = loop_x || (x >= 0 && x < 2 * Width() - 1);
  bool inside_y = loop_y || (y >= (two_row ? -1 : 0) && y < 2 * Height() - 1);
  return inside_x && inside_y;
}

bool Current_Map::Column_In(int x, int low, int high) const {
  return In_Range_Round(x, low, high, loop_x, 2 * Width());
}

bool Current_Map::Row_In(int y, int low, int high) const {
  return In_Range_Round(y, low, high, loop_y, 2 * Height());
}

// Tests the two half tiles of the foot row y + 1, and one that blocks is enough to refuse. Each
// walk starts at the topmost layer that is not empty and goes down while tiles are looked through.
bool Current_Map::Is_Passable(int x, int y, int direction, int step, bool two_row) const {
  if (!Is_Inside(x, y, two_row)) return false;
  int32_t e = Edge_Bit(direction);
  bool x_odd = (x & 1) != 0, y_odd = (y & 1) != 0;
  for (int i = 0; i < 2; ++i) {
    int c = x + i, r = y + 1;
    int layer = 0;
    for (int l = 2; l >= 0; --l)
      if (Tile_Index_At(c, r, l) != 0) {
        layer = l;
        break;
      }
    for (;;) {
      int index = Tile_Index_At(c, r, layer);
      if (index < 0 || size_t(index) >= tile_flags.size()) return false;
      int32_t f = tile_flags[size_t(index)];
      if (f & Flag_Quarters) {
        if (step == 2 && (f & Flag_Edges)) return false;
        if (f & Quarter_Bit(c, r)) return false;
      } else {
        // With x odd the body straddles two tiles: the right edge of the left tile stops a move
        // right, and the left edge of the right tile stops a move left, for either step size.
        if (i == 0 && direction == 6 && (f & 0x4) && x_odd) return false;
        if (i == 1 && direction == 4 && (f & 0x2) && x_odd) return false;
        // Half steps test an edge where the body lies against it. Diagonals pass the outer
        // condition but match none of the inner tests, so a single edge does not stop them.
        if ((f & e) && step == 1) {
          if (direction == 6 && i == 0 && (f & 0x4) && !x_odd) return false;
          if (direction == 4 && i == 0 && (f & 0x2) && !x_odd) return false;
          // With y even the foot row is the lower half of its tile, so a move down crosses the
          // lower edge; with y odd it is the upper half.
          if (direction == 2 && (f & 0x1) && !y_odd) return false;
          if (direction == 8 && (f & 0x8) && y_odd) return false;
        } else if (step == 2) {
          if ((direction == 2 && (f & 0x1)) || (direction == 8 && (f & 0x8)) ||
              (direction == 4 && (f & 0x2)) || (direction == 6 && (f & 0x4)))
            return false;
        }
      }
      if ((f & Flag_Edges) == Flag_Edges) return false;
      if ((f & Flag_Look_Through) && layer > 0) {
        --layer;
        continue;
      }
      break;
    }
  }
  return true;
}

bool Current_Map::Is_Cell_Passable(int x, int y) const {
  if (map_id < 0) return false;
  if (!loop_x && (x < 0 || x >= 2 * Width())) return false;
  if (!loop_y && (y < 0 || y >= 2 * Height())) return false;
  int layer = 0;
  for (int l = 2; l >= 0; --l)
    if (Tile_Index_At(x, y, l) != 0) {
      layer = l;
      break;
    }
  for (; layer >= 0; --layer) {
    int index = Tile_Index_At(x, y, layer);
    if (index < 0 || size_t(index) >= tile_flags.size()) return false;
    int32_t f = tile_flags[size_t(index)];
    if ((f & Flag_Edges) == Flag_Edges) return false;
    // A tile drawn above the characters leaves the decision to the layer below, unless its
    // quarters are marked. If layer 0 hands over too, the cell is passable.
    bool hands_over = (f & Flag_Look_Through) || ((f & Flag_Above_2) && !(f & Flag_Quarters));
    if (!hands_over) return (f & Flag_Quarters) ? !(f & Quarter_Bit(x, y)) : true;
  }
  return true;
}

bool Current_Map::Is_Foot_Translucent(int x, int y) const {
  if (map_id == -1 || tile_flags.empty()) return false;
  auto translucent = [&](int index) {
    if (index < 0) return false;
    // An index past the table takes the last entry's flags, unlike in the other queries; the
    // empty-table test above keeps size() - 1 from wrapping.
    size_t i = std::min(size_t(index), tile_flags.size() - 1);
    return (tile_flags[i] & Flag_Translucent) != 0;
  };
  for (int l = 2; l >= 0; --l)
    if (translucent(Tile_Index_At(x, y + 1, l)) && translucent(Tile_Index_At(x + 1, y + 1, l))) return true;
  return false;
}

bool Current_Map::Is_Counter(int x, int y) const {
  if (map_id == -1) return false;
  if (The_Game_Settings.Byte(Byte_Whole_Tile_Steps) != 0) {
    for (int l = 2; l >= 0; --l)
      if (Flags_Of(Tile_Index_At(x, y, l)) & Flag_Counter) return true;
    return false;
  }
  for (int l = 2; l >= 0; --l) {
    // The block is three half tiles wide and two high. A layer with an invalid cell anywhere in it
    // does not count, even if another cell is a counter.
    bool valid = true, counter = false;
    for (int cy = y; cy <= y + 1; ++cy)
      for (int cx = x - 1; cx <= x + 1; ++cx) {
        int index = Tile_Index_At(cx, cy, l);
        if (index < 0 || size_t(index) >= tile_flags.size())
          valid = false;
        else if (tile_flags[size_t(index)] & Flag_Counter)
          counter = true;
      }
    if (valid && counter) return true;
  }
  return false;
}

int Current_Map::Tile_Tag_At(int x, int y) const {
  if (map_id == -1) return 0;
  auto tag = [&](int index) {
    return index >= 0 && size_t(index) < tile_tags.size() ? int(tile_tags[size_t(index)]) : 0;
  };
  for (int l = 2; l >= 0; --l) {
    // The higher tag of the two foot halves wins, so 3 and 7 give 7; lower layers are consulted
    // only when both are 0.
    int found = std::max(tag(Tile_Index_At(x, y + 1, l)), tag(Tile_Index_At(x + 1, y + 1, l)));
    if (found > 0) return found;
  }
  return 0;
}

bool Is_Cell_Free_Of_Events(int x, int y) {
  const Current_Map& map = The_Current_Map;
  for (const Game_Event& e : map.events) {
    if (e.id == -2 || e.pass_through || !e.Has_Graphic()) continue;
    // It covers columns e.x and e.x + 1, rows e.y and, with a two-row body,
    // e.y + 1; round the map only on a looping axis.
    if (map.Column_In(x, e.x, e.x + 1) && map.Row_In(y, e.y, e.y + e.two_row_body)) return false;
  }
  return true;
}
