// A game folder for the tests of saves: three databases of one type (the
// system database has the types of variables after it: a fresh game has the
// running game's 100 normal variables), the game's title, fixed seeds, the
// full load installed and an empty save cache; scripts run one frame of the
// main interpreter at a time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>

#include "../platform/sound_fixtures.h"
#include "data/database.h"
#include "data/database_files.h"
#include "data/file_layer.h"
#include "data/game_settings.h"
#include "data/save_file.h"
#include "data/save_manager.h"
#include "driver/full_load.h"
#include "interpreter_harness.h"
#include "pictures/screen_state.h"
#include "shell/game_paths.h"
#include "shell/globals.h"
#include "support/database_writer.h"
#include "support/small_game.h"
#include "variables/variable_store.h"

inline void Fixed_Save_Seeds(uint8_t seeds[3]) { seeds[0] = 1, seeds[1] = 2, seeds[2] = 3; }

struct Save_Game_Test : Interpreter_Test {
  sound_fixture::Temp_Folder folder;
  void (*old_seeds)(uint8_t[3]) = Save_Seed_Source;
  std::string old_exe, old_data;

  void SetUp() override {
    Interpreter_Test::SetUp();
    old_exe = The_Game_Paths.exe_folder, old_data = The_Game_Paths.data_folder;
    std::filesystem::create_directories(folder / "Data/BasicData");
    Database db;
    Add_Db_Type(db, "A", {{"n", 1, 3}, {"s", 2, 0}}, {"r0"}, {{1}}, {{"x"}});
    for (const char* name : {"BasicData/DataBase", "BasicData/CDataBase"})
      ASSERT_TRUE(Write_Database_Pair(folder.path, name, db));
    // A fresh game has the running game's 100 normal variables.
    Database system = db;
    for (int type = 1; type < 8; type++) Add_Db_Type(system, "type" + std::to_string(type), {}, {}, {}, {});
    Add_Plain_Types(system, 100);
    ASSERT_TRUE(Write_Database_Pair(folder.path, "BasicData/SysDataBase", system));
    The_Game_Paths.exe_folder = folder.path + "/";
    The_Game_Paths.data_folder = "Data/";
    File_Set_Game_Folder(The_Game_Paths.exe_folder);
    Load_Databases(false);
    The_Variable_Store = Variable_Store();
    The_Variable_Store.screen_state = &The_Screen_State;
    The_Variable_Store.Variable_Sets[0].assign(100, 0);
    The_Variable_Store.String_Variables.assign(10, std::string());
    The_Game_Settings.text_settings.resize(std::max<size_t>(The_Game_Settings.text_settings.size(), 1));
    The_Game_Settings.text_settings[0] = "Save Command Test";
    Save_Seed_Source = Fixed_Save_Seeds;
    Install_Full_Load();
    The_Save_Manager = Save_Manager();
  }
  void TearDown() override {
    Save_Seed_Source = old_seeds;
    Full_Load_Into_Live_Game = nullptr;
    The_Save_Manager = Save_Manager();
    File_Layer_Term();
    The_Game_Paths.exe_folder = old_exe, The_Game_Paths.data_folder = old_data;
    Interpreter_Test::TearDown();
  }
  bool Exists(const std::string& name) { return std::filesystem::exists(folder / name); }
  void Run(const Script& script) {
    Start_Main(script);
    Run_Frames(1);
  }
};
