// A temporary game folder for starting the player in-process: headless, on
// the virtual clock, message boxes recorded, the process exit caught.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "data/common_event.h"
#include "data/file_layer.h"
#include "data/game_settings.h"
#include "data/tile_set.h"
#include "driver/frame_meter.h"
#include "driver/game_main.h"
#include "driver/main_scene.h"
#include "platform/clock.h"
#include "platform/graph.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/window.h"
#include "shell/globals.h"
#include "support/common_event_writer.h"
#include "support/data_file_writer.h"
#include "support/database_writer.h"
#include "support/map_writer.h"
#include "support/test_folder.h"
#include "support/tile_set_writer.h"

struct Process_Ended {
  int code;
};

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

// A system database for a game of several maps: type 0 row i reads
// map_files[i] (no music, no sound, no looping, no panorama), types 1-3
// (music, background sound, effects) have their four items and no rows, so
// that sounds come by file name; the game starts on `start_map` at (x, y)
// in tiles; types 8-23 as in Plain_System_Database.
inline Database Maps_System_Database(const std::vector<std::string>& map_files, int start_map, int x, int y) {
  Database system;
  system.Set_Type_Count(0);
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
              std::vector<std::string>(map_files.size(), "map"),
              std::vector<std::vector<int32_t>>(map_files.size(), {-1, -1, 0, -1}), files);
  for (const char* type : {"music", "sound", "effects"})
    Add_Db_Type(system, type, {{"file", 2, 0}, {"volume", 1, 100}, {"speed", 1, 100}, {"loop", 1, 0}}, {}, {},
                {});
  for (int type = 4; type < 7; type++) Add_Db_Type(system, "type" + std::to_string(type), {}, {}, {}, {});
  Add_Db_Type(system, "start", {{"map", 1, 0}, {"x", 1, 0}, {"y", 1, 0}}, {"start"}, {{start_map, x, y}},
              {{}});
  for (int type = 8; type < 24; type++)
    Add_Db_Type(system, "type" + std::to_string(type), {{"value", 1, 0}},
                std::vector<std::string>(type == 14 ? 10 : 0, "v"),
                std::vector<std::vector<int32_t>>(type == 14 ? 10 : 0, {0}), {});
  return system;
}

struct Game_Folder_Test : ::testing::Test {
  std::string folder, old_folder;

  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    folder = Enter_Test_Folder("shell_game", old_folder);
    ASSERT_FALSE(folder.empty());
    // The images an earlier game left go, as the return to the title deletes them.
    Graph_Delete_All(0);
    Soft_Image_Delete_All();
    Reset_World();
    File_Layer_Term(); // the game folder is the working folder until the player sets it
    Reset_Frame_Meter();
    The_Game_Settings = Game_Settings();
    Virtual_Clock_Enable(true, 1000000);
    Message_Box_Record(true);
    Message_Box_Clear_Recorded();
    Process_Set_Exit_Hook([](int code) { throw Process_Ended{code}; });
    Frame_Loop_Test_Hook = nullptr;
  }

  void TearDown() override {
    Frame_Loop_Test_Hook = nullptr;
    if (Library_Is_Initialised()) Library_End();
    Process_Set_Exit_Hook(nullptr);
    Message_Box_Record(false);
    Virtual_Clock_Enable(false);
    File_Layer_Term();
    Leave_Test_Folder(folder, old_folder);
  }

  // Data/BasicData with Game.dat, CommonEvent.dat, TileSetData.dat and the
  // three databases; the start map is an empty map at `start_map`.
  void Write_Minimal_Game(const Game_Dat_Fixture& game = Default_Game_Dat(),
                          const std::string& start_map = "MapData/Start.mps") {
    std::string basic = folder + "Data/BasicData/";
    ASSERT_TRUE(Write_Fixture_File(basic + "Game.dat", Game_Dat_Bytes(game)));
    Common_Event_List events;
    ASSERT_TRUE(Write_Common_Event_Dat(basic + "CommonEvent.dat", events));
    Tile_Set_List tiles;
    ASSERT_TRUE(Write_Tile_Set_Data(basic + "TileSetData.dat", tiles));
    for (const char* name : {"BasicData/DataBase", "BasicData/CDataBase"})
      ASSERT_TRUE(Write_Database_Pair(folder, name, Database()));
    // The system database with the start position (type 7, data 0: map, x, y).
    Database system;
    system.Set_Type_Count(0);
    // Type 0: maps 0 and 1 (the start map) share one small map file.
    Add_Db_Type(system, "maps", {{"file", 2, 0}}, {"zero", "one"}, {{}, {}}, {{start_map}, {start_map}});
    Map_Data map;
    map.Init_Layers();
    std::filesystem::create_directories(std::filesystem::path(folder + "Data/" + start_map).parent_path());
    ASSERT_TRUE(Write_Map_File(folder + "Data/" + start_map, map));
    for (int type = 1; type < 7; type++) Add_Db_Type(system, "type" + std::to_string(type), {}, {}, {}, {});
    Add_Db_Type(system, "start", {{"map", 1, 0}, {"x", 1, 0}, {"y", 1, 0}}, {"start"}, {{1, 2, 3}}, {{}});
    ASSERT_TRUE(Write_Database_Pair(folder, "BasicData/SysDataBase", system));
  }

  void Write_File(const std::string& name, const std::string& text) {
    ASSERT_TRUE(Write_Fixture_File(folder + name, text));
  }
  std::string Read_File(const std::string& name) { return Read_Fixture_File(folder + name); }

  // Runs the program (Game_Play) with the arguments; the exit code.
  int Run_Game(std::vector<std::string> args = {}) {
    args.insert(args.begin(), "Game");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    try {
      Game_Play(int(args.size()), argv.data());
    } catch (const Process_Ended& ended) {
      return ended.code;
    }
    return -100;
  }

  bool Box_Shown_With(const std::string& part) {
    for (auto& box : Message_Box_Recorded())
      if (box.text.find(part) != std::string::npos || box.caption.find(part) != std::string::npos)
        return true;
    return false;
  }
};
