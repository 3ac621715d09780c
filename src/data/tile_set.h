// Tile sets: the images a map is drawn from and each tile's terrain tag and
// passability flags, from "BasicData/TileSetData.dat".
#pragma once

#include "shell/globals.h"

#include <cstdint>
#include <string>
#include <vector>

struct Tile_Set {
  std::string name;
  std::vector<std::string> files = std::vector<std::string>(32); // 0 base image, 1-31 autotiles
  std::vector<uint8_t> tags = Default_Tags();                    // autotile n: n-1; base tile t: 32+t
  std::vector<int32_t> flags = std::vector<int32_t>(32, 0);      // passability and drawing bits

  // Reads one record at the data-file cursor in the data version of the file
  // being read (1 to 4). False when it runs past the file or a count is negative.
  bool Read();
  static std::vector<uint8_t> Default_Tags();

  bool operator==(const Tile_Set&) const = default;
};

struct Tile_Set_List {
  std::vector<Tile_Set> sets = std::vector<Tile_Set>(1);

  int Count() const { return int(sets.size()); }
  Tile_Set& operator[](int i) { return sets[i]; }
  const Tile_Set& operator[](int i) const { return sets[i]; }
  // The tile set a map names: a copy of entry `index`, or, when the index is
  // outside the list, a report and an empty tile set.
  Tile_Set Take_For_Map(int index) const;

  bool operator==(const Tile_Set_List&) const = default;
};

// Data version of the last TileSetData.dat being read (1 to 4).

// Reads "BasicData/TileSetData.dat" from the data folder into `list`: 1 when
// read, 0 after a failure.
int Load_Tile_Sets(Tile_Set_List& list);
// The same from a given path (as the file layer takes it).
int Load_Tile_Sets_From(Tile_Set_List& list, const std::string& path);
