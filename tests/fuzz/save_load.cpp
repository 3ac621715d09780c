// Fuzzes the full load of a save into the running game: the input is the
// save file. A load that is refused must leave the running game exactly as
// it was; one that is taken is undone before the next input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "data/common_event.h"
#include "data/database_files.h"
#include "data/event_command.h"
#include "data/file_layer.h"
#include "data/game_settings.h"
#include "data/game_state_record.h"
#include "data/save_file.h"
#include "data/save_manager.h"
#include "driver/full_load.h"
#include "fuzz/fuzz_seeds.h"
#include "fuzz/fuzz_work_folder.h"
#include "map/current_map.h"
#include "map/game_character.h"
#include "pictures/picture_list.h"
#include "pictures/screen_state.h"
#include "platform/message_box.h"
#include "shell/game_paths.h"
#include "shell/globals.h"
#include "shell/replay_record.h"
#include "shell/runtime_state.h"
#include "sound/sound_manager.h"
#include "support/data_file_writer.h"
#include "support/database_writer.h"
#include "variables/variable_store.h"

namespace {

Database Sample() {
  Database db;
  Add_Db_Type(db, "A", {{"n", 1, 3}, {"s", 2, 0}}, {"r0", "r1"}, {{1}, {2}}, {{"x"}, {"y"}});
  return db;
}

void Fixed_Seeds(uint8_t seeds[3]) { seeds[0] = 7, seeds[1] = 8, seeds[2] = 9; }

// Everything of the running game that a full load replaces or touches.
struct Live_Game {
  Current_Map map = The_Current_Map;
  Screen_State screen = The_Screen_State;
  Variable_Store variables = The_Variable_Store;
  Game_Player player = The_Game_Player;
  Picture_List pictures = The_Picture_List;
  Database system = The_System_Database, user = The_User_Database, changeable = The_Changeable_Database;
  Replay_Record replay = The_Replay_Record;
  Common_Event_List events = Common_Events;
  Runtime_State runtime = The_Runtime_State;
  Sound_Manager sound = The_Sound_Manager;

  bool operator==(const Live_Game&) const = default;
  void Restore() const {
    The_Current_Map = map;
    The_Screen_State = screen;
    The_Variable_Store = variables;
    The_Variable_Store.screen_state = &The_Screen_State;
    The_Game_Player = player;
    The_Picture_List = pictures;
    The_System_Database = system, The_User_Database = user, The_Changeable_Database = changeable;
    The_Replay_Record = replay;
    Common_Events = events;
    The_Runtime_State = runtime;
    The_Sound_Manager = sound;
  }
};

const Live_Game& Running_Game() {
  static const Live_Game game = [] {
    const std::string& f = Fuzz_Work_Folder("fuzz_save_load");
    std::filesystem::create_directories(f + "/Data/BasicData");
    std::filesystem::create_directories(f + "/Save");
    for (const char* name : {"BasicData/DataBase", "BasicData/SysDataBase", "BasicData/CDataBase"})
      Write_Database_Pair(f, name, Sample());
    The_Game_Paths.exe_folder = f + "/";
    The_Game_Paths.data_folder = "Data/";
    File_Set_Game_Folder(The_Game_Paths.exe_folder);
    Message_Box_Record(true);
    Install_Full_Load();
    Load_Databases(false);
    The_Game_Settings.text_settings[0] = "Fuzz";
    Save_Seed_Source = Fixed_Seeds;
    // One load taken first, so that the fonts' one-time allocations are not
    // counted against the first input.
    Game_State_Record record;
    record.changeable_database = Sample();
    auto bytes = Build_Save_Bytes(record, (const uint8_t*)"\x07\x08\x09");
    Write_Fixture_File(f + "/Save/SaveData01.sav", std::string(bytes.begin(), bytes.end()));
    Load_Save_Slot(The_Save_Manager, 1, true, false, "Save/SaveData");
    The_Save_Manager = Save_Manager();
    // A game under way: a map with events, variables set, the changeable
    // database changed.
    The_Current_Map.map_id = 3;
    The_Current_Map.events.resize(2);
    The_Variable_Store.screen_state = &The_Screen_State;
    The_Variable_Store.Set_Number(2000000, 42);
    The_Changeable_Database.types[0].rows[0].numbers[0] = 11;
    The_Runtime_State.dispatched_interpreter = nullptr;
    return Live_Game();
  }();
  return game;
}

} // namespace

std::vector<std::string> Fuzz_Seeds() {
  Running_Game();
  std::vector<std::string> seeds;
  Game_State_Record record;
  record.changeable_database = Sample();
  record.current_map.map_id = 1;
  for (const uint8_t* seed : {(const uint8_t*)"\x07\x08\x09", (const uint8_t*)"\0\0\0"}) {
    auto bytes = Build_Save_Bytes(record, seed);
    seeds.emplace_back(bytes.begin(), bytes.end());
  }
  // A record with something in every part, plain (no check byte), so that
  // mutations reach every part reader: map events with routes and values,
  // layers, tile flags, followers and trails, pictures with texts and
  // filters, strings, self variables and a replay.
  Game_State_Record full;
  full.changeable_database = Sample();
  full.current_map.map_id = -1;
  full.current_map.map_data.info.width = 3, full.current_map.map_data.info.height = 2;
  full.current_map.map_data.Init_Layers();
  full.current_map.tile_flags = {1, 2, 3};
  full.current_map.kept_values = {4};
  full.current_map.events.resize(2);
  full.current_map.events[0].route.commands = {Move_Command{2, {1}, "x"}};
  full.current_map.events[1].values = {5, 6};
  full.current_map.events[1].overlays = {"o.png"};
  full.player.trail = {1, 2};
  full.player.pixel_steps_x = {1};
  full.player.pixel_steps_y = {2};
  full.screen_state.saved_party_graphics = {"p.png"};
  full.screen_state.status_text = "s";
  full.variable_store.String_Variables = {"a", "bc"};
  full.variable_store.Map_Self_Variables = {{{1, 2}}};
  full.pictures.pictures.resize(2);
  full.pictures.pictures[0].id = 1;
  full.pictures.pictures[0].file_name = "Picture/a.png";
  full.pictures.pictures[0].filters = {{1, 2, 3}};
  full.pictures.pictures[1].id = 2;
  full.pictures.pictures[1].is_text = true;
  full.pictures.pictures[1].text_box.source = "text";
  full.replay_record.Record_Input(true, false, false, false, false, false, false, false);
  auto bytes = Build_Save_Bytes(full, (const uint8_t*)"\0\0\0");
  seeds.emplace_back(bytes.begin(), bytes.end());
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Live_Game& before = Running_Game();
  const std::string& folder = Fuzz_Work_Folder("fuzz_save_load");
  for (const auto& entry : std::filesystem::directory_iterator(folder + "/Save"))
    std::filesystem::remove(entry.path());
  Write_Fixture_File(folder + "/Save/SaveData01.sav", std::string(reinterpret_cast<const char*>(data), size));
  Message_Box_Clear_Recorded();
  The_Save_Manager = Save_Manager();
  if (!Load_Save_Slot(The_Save_Manager, 1, true, false, "Save/SaveData")) {
    if (!(Live_Game() == before)) std::abort(); // a refused load changed the running game
  } else {
    before.Restore();
  }
  std::filesystem::remove(folder + "/Game_ErrorLog.txt");
  return 0;
}
