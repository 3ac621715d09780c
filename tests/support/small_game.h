// The smallest game the player starts: Game.dat, the given common events, no
// tile sets, empty user and changeable databases, and a system database
// whose maps 0 and 1 read one empty map, the start on map 1 at (2, 3).
#pragma once

#include <string>

#include "data/common_event.h"
#include "data/database.h"
#include "support/data_file_writer.h"
#include "support/database_writer.h"

// Writes the game's Data folder below `folder` (which ends with "/"); false
// when a file cannot be written.
bool Write_Small_Game(const std::string& folder, const Common_Event_List& common_events = {},
                      const Game_Dat_Fixture& game = Default_Game_Dat());
// The same with `system` as the system database (the start-map one below
// names every field the map loading reads, so the start reports nothing).
bool Write_Small_Game(const std::string& folder, const Common_Event_List& common_events,
                      const Game_Dat_Fixture& game, const Database& system);

// A system database's first eight types for a game that starts on map 1 at
// (2, 3): maps 0 and 1 both read "MapData/Start.mps" (no music, no sound, no
// looping, no panorama), types 1-6 empty. Callers add types 8 and on.
inline Database Start_Map_System_Database() {
  Database system;
  system.Set_Type_Count(0);
  // Maps 0 and 1 (the start map): file, no music, no sound, no looping, no panorama.
  Add_Db_Type(system, "maps",
              {{"file", 2, 0},
               {"music", 1, 0},
               {"sound", 1, 0},
               {"loop", 1, 0},
               {"panorama", 1, 0},
               {"music file", 2, 0},
               {"sound file", 2, 0},
               {"panorama file", 2, 0}},
              {"zero", "one"}, {{-1, -1, 0, -1}, {-1, -1, 0, -1}},
              {{"MapData/Start.mps", "", "", ""}, {"MapData/Start.mps", "", "", ""}});
  for (int type = 1; type < 7; type++) Add_Db_Type(system, "type" + std::to_string(type), {}, {}, {}, {});
  Add_Db_Type(system, "start", {{"map", 1, 0}, {"x", 1, 0}, {"y", 1, 0}}, {"start"}, {{1, 2, 3}}, {{}});
  return system;
}

// The start-map system database completed with types 8-23 of one value
// field, type 14 (the first group of normal variables) with ten rows.
inline Database Plain_System_Database() {
  Database system = Start_Map_System_Database();
  for (int type = 8; type < 24; type++)
    Add_Db_Type(system, "type" + std::to_string(type), {{"value", 1, 0}},
                std::vector<std::string>(type == 14 ? 10 : 0, "v"),
                std::vector<std::vector<int32_t>>(type == 14 ? 10 : 0, {0}), {});
  return system;
}
