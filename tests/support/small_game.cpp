/*
 * Builds a minimal game folder on disk for tests. Both public overloads end in one shared writer
 * and differ in the system database: one builds it around the given start map, the other takes the
 * caller's. Writing stops at the first file that fails, and the files written before it stay.
 */
#include "support/small_game.h"

#include <filesystem>

#include "data/map_data.h"
#include "data/tile_set.h"
#include "support/common_event_writer.h"
#include "support/map_writer.h"
#include "support/tile_set_writer.h"

namespace {

bool Write_Small_Game_With(const std::string& folder, const Common_Event_List& common_events,
                           const Game_Dat_Fixture& game, const Database& system,
                           const std::string& start_map) {
  const std::string basic = folder + "Data/BasicData/";
  if (!Write_Fixture_File(basic + "Game.dat", Game_Dat_Bytes(game))) return false;
  if (!Write_Common_Event_Dat(basic + "CommonEvent.dat", common_events)) return false;
  if (!Write_Tile_Set_Data(basic + "TileSetData.dat", Tile_Set_List())) return false;
  for (const char* name : {"BasicData/DataBase", "BasicData/CDataBase"})
    if (!Write_Database_Pair(folder, name, Database())) return false;
  Map_Data map;
  map.Init_Layers();
  const std::string map_path = folder + "Data/" + start_map;
  // The error code keeps directory creation from throwing; a folder that could not be made shows
  // when the map file is written into it.
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(map_path).parent_path(), error);
  if (!Write_Map_File(map_path, map)) return false;
  return Write_Database_Pair(folder, "BasicData/SysDataBase", system);
}

} // namespace

bool Write_Small_Game(const std::string& folder, const Common_Event_List& common_events,
                      const Game_Dat_Fixture& game, const std::string& start_map) {
  // The system database with the start position (type 7, data 0: map, x, y).
  Database system;
  // From a count of 0 each added type takes the next number, so the order of the calls below
  // matters: maps become type 0, the empty ones 1 to 6, the start position 7.
  system.Set_Type_Count(0);
  // Type 0: maps 0 and 1 (the start map) share one small map file.
  Add_Db_Type(system, "maps", {{"file", 2, 0}}, {"zero", "one"}, {{}, {}}, {{start_map}, {start_map}});
  for (int type = 1; type < 7; type++) Add_Db_Type(system, "type" + std::to_string(type), {}, {}, {}, {});
  Add_Db_Type(system, "start", {{"map", 1, 0}, {"x", 1, 0}, {"y", 1, 0}}, {"start"}, {{1, 2, 3}}, {{}});
  return Write_Small_Game_With(folder, common_events, game, system, start_map);
}

// The map file is written at this fixed path, so the maps in `system` must name
// "MapData/Start.mps", as Start_Map_System_Database does.
bool Write_Small_Game(const std::string& folder, const Common_Event_List& common_events,
                      const Game_Dat_Fixture& game, const Database& system) {
  return Write_Small_Game_With(folder, common_events, game, system, "MapData/Start.mps");
}
