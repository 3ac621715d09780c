// What the pictures read of the current map: its number, its scroll (map-
// linked pictures move with it) and, for the wrap on a looping map, its size
// and loop flags. The driver installs the reader over the map; without one
// no map is loaded.
#pragma once

#include <cstdint>

struct Picture_Map_View {
  int map_id = -1;                  // -1: no map loaded
  int display_x = 0, display_y = 0; // scroll position in quarter pixels
  int width = 0, height = 0;        // in tiles
  uint8_t loop_x = 0, loop_y = 0;
};

using Picture_Map_Reader = Picture_Map_View (*)();
void Set_Picture_Map_Reader(Picture_Map_Reader reader);
Picture_Map_View Current_Map_View();
