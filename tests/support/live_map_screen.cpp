/*
 * Gives a test a throwaway game folder, points the program-wide path globals at it and drives one
 * map screen by hand. The folder must exist before anything reads game files, and a screen must be
 * opened before the first step. Closing drops the screen, clears the paths and deletes the folder.
 */
#include "support/live_map_screen.h"

#include <unistd.h>

#include <filesystem>

#include "data/file_layer.h"
#include "driver/game_step.h"
#include "map/current_map.h"
#include "shell/game_paths.h"
#include "shell/globals.h"
#include "shell/input_state.h"
#include "support/database_writer.h"

void Live_Map_Screen::Make_Game_Folder(const std::string& tag) {
  folder = (std::filesystem::temp_directory_path() / (tag + "_" + std::to_string(getpid()))).string() + "/";
  // A folder left by an earlier process with the same id would bring its old maps into this test,
  // so it goes first.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder + "Data/MapData");
  The_Game_Paths.exe_folder = folder;
  The_Game_Paths.data_folder = "Data/";
  The_Game_Paths.data_folder_path = folder + "Data/";
  File_Set_Game_Folder(folder);
}

Database Live_Map_Screen::Map_Files_Database(const std::vector<std::string>& names,
                                             const std::vector<std::string>& files) {
  Database db;
  db.kind = Db_Kind_System;
  std::vector<std::vector<std::string>> strings;
  for (const std::string& file : files) strings.push_back({file});
  // The integer row fills Music, Sound and Loop; File takes the single string of its row.
  Add_Db_Type(db, "Maps", {{"File", 2, 0}, {"Music", 1, -2}, {"Sound", 1, -2}, {"Loop", 1, 0}}, names,
              std::vector<std::vector<int32_t>>(files.size(), {-2, -2, 0}), strings);
  return db;
}

void Live_Map_Screen::Open_Screen(int draw_flag) {
  The_Current_Map.tile_sets.sets = {Tile_Set()};
  The_Current_Map.map_id = -1;
  screen = std::make_unique<Map_Screen>();
  screen->frame_loop.draw_flag = draw_flag;
}

void Live_Map_Screen::Step() {
  The_Input_State.Update_Input();
  Game_Step(*screen);
}

void Live_Map_Screen::Steps(int n) {
  for (int i = 0; i < n; ++i) Step();
}

void Live_Map_Screen::Close() {
  screen.reset();
  The_Game_Paths.exe_folder.clear();
  The_Game_Paths.data_folder_path.clear();
  File_Layer_Term();
  if (!folder.empty()) std::filesystem::remove_all(folder);
}
