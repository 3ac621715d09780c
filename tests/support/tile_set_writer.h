// Fixture writer for "BasicData/TileSetData.dat" in its four data versions.
#pragma once

#include <string>

#include "data/tile_set.h"
#include "support/event_file_sealing.h"
#include "support/event_writer.h"

struct Tile_Set_Write_Options {
  int version = 4; // 1 to 4: the format byte is 0xCE + version
  Fixture_File_Form form = Fixture_Plain;
  uint8_t seeds[3] = {0, 0, 0};
  bool utf8 = true;
  int trailer = 0xCF;
  int marker = 0xFF;
};

// One record in the form of the data version: the files the version stores,
// the tags and flags as held (flags as bytes in version 1).
void Write_Tile_Set(Script_Byte_Writer& out, const Tile_Set& set, const Tile_Set_Write_Options& options);
std::string Tile_Set_Data_Bytes(const Tile_Set_List& list, const Tile_Set_Write_Options& options = {});
bool Write_Tile_Set_Data(const std::string& path, const Tile_Set_List& list,
                         const Tile_Set_Write_Options& options = {});
