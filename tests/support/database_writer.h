// Fixture writers for database .dat and .project pairs in the plain,
// scrambled and protected forms, and a small builder of database contents.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/data_file_header.h"
#include "data/database.h"

struct Db_Write_Options {
  Data_File_Form form = Data_File_Plain;
  uint8_t seeds[3] = {0, 0, 0};
  bool utf8 = true;                   // strings UTF-8 ('U'), else in the code page below
  std::string locale = "jpn_jpn.932"; // code page of the strings when not utf8
  int8_t key_byte = 0;                // protected form: the key byte (first byte of the block)
  std::string protection_rest = "xy"; // protected form: the bytes of the block after the key
  uint8_t version = 0xC1;             // version byte (0xC0 files have short definitions)
  uint8_t trailer = 0xC1;
  // Type-data record form: -2 full (marker, source, count), -1 marker and
  // count, 0 the bare item count.
  int record_form = -2;
};

// The bytes of the .dat and the .project of a database.
std::string Db_Dat_Bytes(const Database& database, const Db_Write_Options& options = {});
std::string Db_Project_Bytes(const Database& database, const Db_Write_Options& options = {});
// Writes both files as <game_folder>/Data/<name>.dat and .project.
bool Write_Database_Pair(const std::string& game_folder, const std::string& name, const Database& database,
                         const Db_Write_Options& options = {});

// One item of a type being built.
struct Db_Item_Spec {
  std::string name;
  int kind = 1; // 1 number, 2 string
  int32_t default_value = 0;
};

// Appends a type with the given items and rows; numbers and strings of row
// r are taken from `numbers[r]` and `strings[r]` in item order of their kind.
void Add_Db_Type(Database& database, const std::string& type_name, const std::vector<Db_Item_Spec>& items,
                 const std::vector<std::string>& data_names, const std::vector<std::vector<int32_t>>& numbers,
                 const std::vector<std::vector<std::string>>& strings, int32_t data_name_source = 0);
