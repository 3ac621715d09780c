// The smallest game the player starts: Game.dat, the given common events, no
// tile sets, empty user and changeable databases, and a system database
// whose maps 0 and 1 read one empty map, the start on map 1 at (2, 3).
#pragma once

#include <string>
#include <vector>

#include "data/common_event.h"
#include "data/database.h"
#include "support/data_file_writer.h"
#include "support/database_writer.h"

// Writes the game's Data folder below `folder` (which ends with "/"); false
// when a file cannot be written. The start map's file is `start_map` below
// the Data folder.
bool Write_Small_Game(const std::string& folder, const Common_Event_List& common_events = {},
                      const Game_Dat_Fixture& game = Default_Game_Dat(),
                      const std::string& start_map = "MapData/Start.mps");
// The same with `system` as the system database (the start-map one below
// names every field the map loading reads, so the start reports nothing).
bool Write_Small_Game(const std::string& folder, const Common_Event_List& common_events,
                      const Game_Dat_Fixture& game, const Database& system);

// Type 0 of a system database: map i, named names[i] ("map" when none is
// given), reads map_files[i], with no music, no sound, no looping and no
// panorama.
inline void Add_Maps_Type(Database& system, const std::vector<std::string>& map_files,
                          std::vector<std::string> names = {}) {
  names.resize(map_files.size(), "map");
  std::vector<std::vector<std::string>> files;
  for (const std::string& file : map_files) files.push_back({file, "", "", ""});
  Add_Db_Type(system, "maps",
              {{"file", 2, 0},
               {"music", 1, 0},
               {"sound", 1, 0},
               {"loop", 1, 0},
               {"panorama", 1, 0},
               {"music file", 2, 0},
               {"sound file", 2, 0},
               {"panorama file", 2, 0}},
              names, std::vector<std::vector<int32_t>>(map_files.size(), {-1, -1, 0, -1}), files);
}

// Types 8-23 of one value field, type 14 (the first group of normal
// variables) with `normal_variables` rows.
inline void Add_Plain_Types(Database& system, int normal_variables = 10) {
  for (int type = 8; type < 24; type++) {
    const size_t rows = type == 14 ? size_t(normal_variables) : 0;
    Add_Db_Type(system, "type" + std::to_string(type), {{"value", 1, 0}}, std::vector<std::string>(rows, "v"),
                std::vector<std::vector<int32_t>>(rows, {0}), {});
  }
}

// A system database's first eight types for a game that starts on map 1 at
// (2, 3): maps 0 and 1 both read "MapData/Start.mps" (no music, no sound, no
// looping, no panorama), types 1-6 empty. Callers add types 8 and on.
inline Database Start_Map_System_Database() {
  Database system;
  system.Set_Type_Count(0);
  Add_Maps_Type(system, {"MapData/Start.mps", "MapData/Start.mps"}, {"zero", "one"});
  for (int type = 1; type < 7; type++) Add_Db_Type(system, "type" + std::to_string(type), {}, {}, {}, {});
  Add_Db_Type(system, "start", {{"map", 1, 0}, {"x", 1, 0}, {"y", 1, 0}}, {"start"}, {{1, 2, 3}}, {{}});
  return system;
}

// The start-map system database completed with types 8-23 (Add_Plain_Types).
inline Database Plain_System_Database(int normal_variables = 10) {
  Database system = Start_Map_System_Database();
  Add_Plain_Types(system, normal_variables);
  return system;
}

// A system database for a game of several maps: type 0 row i reads
// map_files[i] (Add_Maps_Type), types 1-3 (music, background sound,
// effects) have their four items and no rows, so that sounds come by file
// name; the game starts on `start_map` at (x, y) in tiles; types 8-23 as in
// Plain_System_Database.
inline Database Maps_System_Database(const std::vector<std::string>& map_files, int start_map, int x, int y) {
  Database system;
  system.Set_Type_Count(0);
  Add_Maps_Type(system, map_files);
  for (const char* type : {"music", "sound", "effects"})
    Add_Db_Type(system, type, {{"file", 2, 0}, {"volume", 1, 100}, {"speed", 1, 100}, {"loop", 1, 0}}, {}, {},
                {});
  for (int type = 4; type < 7; type++) Add_Db_Type(system, "type" + std::to_string(type), {}, {}, {}, {});
  Add_Db_Type(system, "start", {{"map", 1, 0}, {"x", 1, 0}, {"y", 1, 0}}, {"start"}, {{start_map, x, y}},
              {{}});
  Add_Plain_Types(system);
  return system;
}
