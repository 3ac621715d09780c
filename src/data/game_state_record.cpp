#include "data/game_state_record.h"

#include <algorithm>

#include "catalog/message_catalog.h"
#include "data/common_event.h"
#include "data/cursor.h"
#include "data/database_files.h"
#include "data/graphic_cache.h"
#include "data/save_file.h"
#include "data/save_manager.h"
#include "interpreter/variable_store.h"
#include "platform/graph.h"
#include "shell/error_display.h"
#include "shell/frame_meter.h"
#include "shell/globals.h"
#include "driver/main_scene.h"
#include "shell/startup_globals.h"
#include "sound/sound_manager.h"
#include "text/font_tables.h"

Game_State_Record::Game_State_Record() {
  changeable_database.kind = Db_Kind_Changeable;
  Link();
}

Game_State_Record::Game_State_Record(const Game_State_Record& other)
    : current_map(other.current_map), screen_state(other.screen_state), variable_store(other.variable_store),
      player(other.player), pictures(other.pictures), changeable_database(other.changeable_database),
      replay_record(other.replay_record) {
  Link();
}

Game_State_Record& Game_State_Record::operator=(const Game_State_Record& other) {
  if (this == &other) return *this;
  current_map = other.current_map;
  screen_state = other.screen_state;
  variable_store = other.variable_store;
  player = other.player;
  pictures = other.pictures;
  changeable_database = other.changeable_database;
  replay_record = other.replay_record;
  Link();
  return *this;
}

bool Game_State_Record::Write_Save() {
  current_map.Save_Write();
  screen_state.Write_Save();
  variable_store.Write_Save();
  player.Save_Write();
  pictures.Write_Save();
  changeable_database.Write_Save();
  replay_record.Write_Save();
  screen_state.load_result = 1;
  return true;
}

bool Game_State_Record::Read_Save_Into_Record() {
  current_map.Reset();
  pictures.Clear(0);
  current_map.Save_Read(false);
  screen_state.Read_Save();
  variable_store.Read_Save(false);
  player.Save_Read();
  pictures.Read_Save(false);
  changeable_database.Read_Save();
  replay_record.Read_Save();
  Link();
  return true;
}

std::vector<const char*>* Full_Load_Trace = nullptr;

namespace {

void Trace(const char* step) {
  if (Full_Load_Trace) Full_Load_Trace->push_back(step);
}

// Test play reads the common events again, as at start-up: inserted
// ".common" files are forgotten and the name map is rebuilt (the later of two
// events with one name wins).
void Reload_Common_Events_For_Test_Play() {
  Inserted_Common_Files.clear();
  Common_Event_Name_Index.clear();
  Common_Events.Ensure_One();
  Load_Common_Events("BasicData/CommonEvent.dat");
  Build_Common_Event_Name_Index();
  The_Variable_Store.Optimise_Common_Events();
}

} // namespace

void Empty_Live_Map_Events() {
  Trace("empty map events");
  The_Current_Map.events.clear();
  The_Current_Map.runners.clear();
}

void Read_Save_Into_Live_Game() {
  // The level in force before the load stays in force: the fresh screen
  // state below carries none of its own.
  const int frame_skip = std::clamp(int(The_Screen_State.frame_skip), 0, 2);
  Trace("stop music");
  The_Sound_Manager.Play(0, -1, 0, 0, -1);
  The_Sound_Manager.Play(1, -1, 0, 0, -1);
  Trace("release graphics");
  Release_All_Graphics();
  Graph_Delete_All(0);
  The_Runtime_State.first_work_graph = -1; // deleted with every other graph
  The_Runtime_State.second_work_graph = -1;
  The_Runtime_State.Create_Work_Graphs();
  Trace("reload flag");
  The_Runtime_State.reload_flag = 1;
  Trace("reset map");
  The_Current_Map.Reset();
  Trace("fonts and icons");
  The_Font_Tables.Setup_Fonts();
  Clear_Glyph_Caches();
  Load_Icon_Images();
  Trace("fresh live objects");
  The_Runtime_State.Clear_Interpreter_Links();
  The_Screen_State = Screen_State();
  The_Screen_State.frame_skip = frame_skip;
  The_Variable_Store = Variable_Store();
  The_Variable_Store.screen_state = &The_Screen_State;
  The_Game_Player = Game_Player();
  The_Picture_List.Clear(1);
  The_Changeable_Database = Database();
  The_Changeable_Database.kind = Db_Kind_Changeable;
  if (Test_Play_Mode) {
    Trace("common events");
    Reload_Common_Events_For_Test_Play();
  }
  Trace("frame skip");
  Set_Frame_Skip(The_Screen_State.frame_skip);
  Trace("sound queues");
  Clear_Sound_Queues();
  Trace("databases");
  Load_Databases(false);
  Build_Database_Name_Maps();
  Trace("parts");
  The_Current_Map.Save_Read(true);
  The_Screen_State.Read_Save();
  The_Variable_Store.Read_Save(true);
  The_Variable_Store.screen_state = &The_Screen_State;
  The_Game_Player.Save_Read();
  The_Picture_List.Read_Save(true);
  The_Changeable_Database.Read_Save();
  Trace("map refresh");
  The_Current_Map.page_refresh_request = 1;
  Trace("party attribute");
  if (The_Game_Player.attributes.empty()) The_Game_Player.attributes.resize(1);
  The_Game_Player.attributes[0] = uint8_t(The_Screen_State.party_attribute);
  Trace("transition image");
  The_Runtime_State.Load_Transition_Image(The_Screen_State.transition_number,
                                          The_Screen_State.transition_frames,
                                          The_Screen_State.transition_flag);
  Trace("font slots");
  for (size_t i = 0; i < The_Screen_State.font_names.size(); i++)
    The_Font_Tables.Set_Font_Slot(int(i), The_Screen_State.font_names[i]);
  if (!Test_Play_Mode) {
    Trace("window title");
    The_Runtime_State.status_overlay_mode = -10;
  }
  Trace("replay part");
  The_Replay_Record.Read_Save();
}

bool Save_Game(int slot, std::string prefix_or_name) {
  if (Replay_Playing) return true;
  if (slot == 0 &&
      (prefix_or_name.find(':') != std::string::npos || prefix_or_name.find("..") != std::string::npos)) {
    if (Test_Play_Mode)
      Show_Error_Box(
          true, Message_Text(u"[セーブ処理] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。"),
          Message_Text(u"ゲームフォルダ外部にはファイル出力できません。"), Get_Error_Location_Text());
    return false;
  }
  const std::string name = Save_File_Name(slot, prefix_or_name);
  if (name.empty()) return false;
  const std::string path = Save_Full_Path(name);
  Game_State_Record& entry = The_Save_Manager.Entry(Save_Key(path));
  entry.variable_store = The_Variable_Store;
  entry.screen_state = The_Screen_State;
  entry.current_map = The_Current_Map;
  entry.player = The_Game_Player;
  entry.pictures = The_Picture_List;
  entry.changeable_database = The_Changeable_Database;
  entry.Link();
  The_Screen_State.last_save_slot = slot;
  return Write_Save_File(The_Save_Manager, true, path);
}
