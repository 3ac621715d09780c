// Shared set-up of the database tests: a temporary game folder as the
// current folder (so run-time reports land in its error log), and a small
// database with one numeric and one string item per type.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "data/database.h"
#include "data/file_layer.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "shell/globals.h"
#include "support/data_file_writer.h"
#include "support/database_writer.h"
#include "shell/game_paths.h"

struct Db_Exit_Called {
  int code;
};

class Database_Folder_Test : public ::testing::Test {
protected:
  void SetUp() override {
    old_cwd = std::filesystem::current_path();
    folder = std::filesystem::temp_directory_path() /
             ("database_test_" + std::to_string(::getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "Data" / "BasicData");
    std::filesystem::current_path(folder);
    old_exe = The_Game_Paths.exe_folder, old_data = The_Game_Paths.data_folder;
    The_Game_Paths.exe_folder = folder.string() + "/";
    The_Game_Paths.data_folder = "Data/";
    Refresh_Files();
    Message_Box_Record(true);
    Message_Box_Clear_Recorded();
    Process_Set_Exit_Hook([](int code) { throw Db_Exit_Called{code}; });
    Db_Read_Error_Flag = 0;
  }
  void TearDown() override {
    Process_Set_Exit_Hook(nullptr);
    Message_Box_Record(false);
    File_Layer_Term();
    The_Game_Paths.exe_folder = old_exe, The_Game_Paths.data_folder = old_data;
    std::filesystem::current_path(old_cwd);
    std::filesystem::remove_all(folder);
    The_User_Database = Database();
    The_System_Database = Database();
    The_Changeable_Database = Database();
  }
  void Refresh_Files() {
    File_Layer_Term();
    File_Set_Game_Folder(The_Game_Paths.exe_folder);
  }
  std::string Error_Log() { return Read_Fixture_File((folder / "Game_ErrorLog.txt").string()); }
  void Clear_Error_Log() { std::filesystem::remove(folder / "Game_ErrorLog.txt"); }
  // Runs `action`; the exit code it ended with, or -1 when it returned.
  template <class F> int Exit_Code_Of(F action) {
    try {
      action();
    } catch (const Db_Exit_Called& e) {
      return e.code;
    }
    return -1;
  }
  std::filesystem::path folder, old_cwd;
  std::string old_exe, old_data;
};

// A database of two types: type 0 "Hero" (items HP number default 7, Name
// string, Level number default 1; rows 3), type 1 "Item" (one string item).
inline Database Sample_Database(int kind = Db_Kind_User) {
  Database db;
  db.kind = kind;
  Add_Db_Type(db, "Hero", {{"HP", 1, 7}, {"Name", 2, 0}, {"Level", 1, 1}}, {"first", "second", "third"},
              {{10, 1}, {20, 2}, {30, 3}}, {{"Ann"}, {"Bob"}, {"Cyd"}});
  Add_Db_Type(db, "Item", {{"Label", 2, 0}}, {"sword", "shield"}, {}, {{"S"}, {"T"}});
  return db;
}
