// Fixture writers for the data-file header (plain, protected and scrambled
// forms) and for Game.dat.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/data_file_header.h"

struct Dat_Write_Options {
  Data_File_Form form = Data_File_Plain;
  char kind_letter = 'M';       // 'M' databases, tile sets, Game.dat; 'C' CommonEvent.dat
  uint8_t seeds[3] = {0, 0, 0}; // nonzero seeds turn the damage test on, also when plain
  bool utf8 = true;             // 'U' in the flag byte
  std::string protection;       // protected form: the n bytes of the protection block
  // Stored body bytes (the protection block included) that the check byte
  // covers; -1: all of them.
  int32_t checked_bytes = -1;
};

// A .dat file: the 10-byte header, the protection block (protected form) and
// the body, scrambled with the seeds unless plain.
std::string Seal_Dat_File(const std::string& body, const Dat_Write_Options& options = {});

// Game.dat, every field as it is stored.
struct Game_Dat_Fixture {
  Dat_Write_Options header;           // kind letter 'M'; seeds at bytes 0, 8, 6, flag at 9
  std::vector<int8_t> bytes;          // byte settings as stored
  std::vector<std::string> texts;     // text settings in UTF-8 (converted when not utf8)
  std::vector<int16_t> words;         // 16-bit settings as stored
  std::string scattered;              // text setting 2, placed through the offset tables
  uint8_t format_byte = 0xC2;         // 0xC2 / 0xC3 accepted
  std::string locale = "jpn_jpn.932"; // code page of the texts when not utf8
};

// A Game_Dat_Fixture holding the defaults of a freshly built Game_Settings.
Game_Dat_Fixture Default_Game_Dat();
std::string Game_Dat_Bytes(const Game_Dat_Fixture& fixture);

// Writes bytes to a file, creating its folders; false on failure.
bool Write_Fixture_File(const std::string& path, const std::string& bytes);
bool Write_Fixture_File(const std::string& path, const std::vector<uint8_t>& bytes);
// The whole content of a file on disk ("" when it cannot be read).
std::string Read_Fixture_File(const std::string& path);
