// Fuzzes the save reader: header, title block, the seven parts, markers and
// check byte, over a game folder that holds the three databases.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "data/database_files.h"
#include "data/file_layer.h"
#include "data/game_settings.h"
#include "data/save_file.h"
#include "data/save_manager.h"
#include "fuzz/fuzz_seeds.h"
#include "fuzz/fuzz_work_folder.h"
#include "platform/message_box.h"
#include "shell/globals.h"
#include "support/data_file_writer.h"
#include "support/database_writer.h"
#include "shell/game_paths.h"

namespace {

// Builds a game folder once, then writes each input there as the save of slot 1 and loads that
// slot. The three database pairs come from one sample and are loaded before a save is read; the
// seeds are saves built around the same sample. Paths, settings and databases are globals that
// stay set between inputs, while the Save folder, file layer and recorded boxes are reset before
// each load.
Database Sample() {
  Database db;
  // Row r0 holds n = 1 and s = "x"; row r1 holds n = 2 and s = "y".
  Add_Db_Type(db, "A", {{"n", 1, 3}, {"s", 2, 0}}, {"r0", "r1"}, {{1}, {2}}, {{"x"}, {"y"}});
  return db;
}

void Fixed_Seeds(uint8_t seeds[3]) { seeds[0] = 7, seeds[1] = 8, seeds[2] = 9; }

const std::string& Game_Folder() {
  static const std::string folder = [] {
    std::string f = Fuzz_Work_Folder("fuzz_save_reader");
    std::filesystem::create_directories(f + "/Data/BasicData");
    std::filesystem::create_directories(f + "/Save");
    for (const char* name : {"BasicData/DataBase", "BasicData/SysDataBase", "BasicData/CDataBase"})
      Write_Database_Pair(f, name, Sample());
    The_Game_Paths.exe_folder = f + "/";
    The_Game_Paths.data_folder = "Data/";
    File_Set_Game_Folder(The_Game_Paths.exe_folder);
    Message_Box_Record(true);
    Load_Databases(false);
    The_Game_Settings.text_settings[0] = "Fuzz";
    Save_Seed_Source = Fixed_Seeds;
    return f;
  }();
  return folder;
}

} // namespace

std::vector<std::string> Fuzz_Seeds() {
  // Called for its set-up alone, so that the databases are loaded before a save is built.
  Game_Folder();
  Game_State_Record record;
  record.changeable_database = Sample();
  const uint8_t seeds[3] = {7, 8, 9};
  auto bytes = Build_Save_Bytes(record, seeds);
  const uint8_t plain_seeds[3] = {0, 0, 0};
  auto plain = Build_Save_Bytes(record, plain_seeds);
  return {std::string(bytes.begin(), bytes.end()), std::string(plain.begin(), plain.end())};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& folder = Game_Folder();
  // The name must match the load below: prefix "Save/SaveData" and slot 1 give SaveData01.sav.
  const std::string path = folder + "/Save/SaveData01.sav";
  for (const auto& entry : std::filesystem::directory_iterator(folder + "/Save"))
    std::filesystem::remove(entry.path());
  Write_Fixture_File(path, std::string(reinterpret_cast<const char*>(data), size));
  // The folder is set again after the layer is taken down, so each load starts from a newly set up
  // layer.
  File_Layer_Term();
  File_Set_Game_Folder(The_Game_Paths.exe_folder);
  Message_Box_Clear_Recorded();
  Save_Manager manager;
  Load_Save_Slot(manager, 1, false, false, "Save/SaveData");
  std::filesystem::remove(folder + "/Game_ErrorLog.txt");
  return 0;
}
