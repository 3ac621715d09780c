#include "data/tile_set.h"

int Tile_Set_Data_Version = 4;

std::vector<uint8_t> Tile_Set::Default_Tags() {
  std::vector<uint8_t> tags(32);
  for (int i = 0; i < 32; ++i) tags[i] = uint8_t(i);
  return tags;
}

bool Tile_Set::Read() { return false; }

Tile_Set Tile_Set_List::Take_For_Map(int index) const {
  if (index >= 0 && index < Count()) return sets[index];
  return Tile_Set();
}

int Load_Tile_Sets(Tile_Set_List& list) { return Load_Tile_Sets_From(list, "BasicData/TileSetData.dat"); }
int Load_Tile_Sets_From(Tile_Set_List&, const std::string&) { return 0; }
