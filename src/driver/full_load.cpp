#include "driver/full_load.h"

#include <algorithm>

#include "data/common_event.h"
#include "data/cursor.h"
#include "data/database.h"
#include "data/database_files.h"
#include "data/graphic_cache.h"
#include "data/save_file.h"
#include "map/current_map.h"
#include "map/game_character.h"
#include "pictures/frame_skip.h"
#include "pictures/picture_list.h"
#include "pictures/screen_state.h"
#include "platform/graph.h"
#include "shell/globals.h"
#include "shell/replay_record.h"
#include "shell/run_settings.h"
#include "shell/runtime_state.h"
#include "sound/sound_manager.h"
#include "text/font_tables.h"
#include "variables/variable_store.h"

std::vector<const char*>* Full_Load_Trace = nullptr;

namespace {

void Trace(const char* step) {
  if (Full_Load_Trace) Full_Load_Trace->push_back(step);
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
  The_Runtime_State.frozen_screen = -1; // deleted with every other graph
  The_Runtime_State.frozen_map = -1;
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
  // Test play reads the common events again; a game keeps those it
  // inserted from ".common" files, with their record and their names.
  if (The_Run_Settings.test_play) {
    Trace("common events");
    Load_Common_Events("BasicData/CommonEvent.dat");
    The_Variable_Store.Optimise_Common_Events();
  }
  Trace("frame skip");
  Set_Frame_Skip(The_Screen_State.frame_skip);
  Trace("sound queues");
  Clear_Sound_Queues();
  Trace("databases");
  Load_Databases(false);
  Build_Database_Name_Maps();
  Trace("parts");
  // The file was read whole into a scratch record before (the save reader
  // refuses it otherwise), so these reads run over bytes known good.
  const Byte_Cursor& in = Save_Cursor;
  if (!in.Overrun()) The_Current_Map.Save_Read(true);
  if (!in.Overrun()) The_Screen_State.Read_Save(true);
  if (!in.Overrun()) The_Variable_Store.Read_Save(true);
  The_Variable_Store.screen_state = &The_Screen_State;
  if (!in.Overrun()) The_Game_Player.Save_Read();
  // The saved faces are in force before the picture part lays out its
  // string pictures: a picture is measured with the face it is drawn with,
  // so it stands, and answers the mouse, where it stood when it was saved.
  Trace("font slots");
  for (size_t i = 0; i < The_Screen_State.font_names.size(); i++)
    The_Font_Tables.Set_Font_Slot(int(i), The_Screen_State.font_names[i]);
  Trace("picture and database parts");
  if (!in.Overrun()) The_Picture_List.Read_Save(true);
  if (!in.Overrun()) The_Changeable_Database.Read_Save();
  Trace("map refresh");
  The_Current_Map.page_refresh_request = 1;
  Trace("party attribute");
  if (The_Game_Player.attributes.empty()) The_Game_Player.attributes.resize(1);
  The_Game_Player.attributes[0] = uint8_t(The_Screen_State.party_attribute);
  Trace("transition image");
  The_Runtime_State.Load_Transition_Image(The_Screen_State.transition_number,
                                          The_Screen_State.transition_frames,
                                          The_Screen_State.transition_flag);
  if (!The_Run_Settings.test_play) {
    Trace("window title");
    The_Runtime_State.status_overlay_mode = -10;
  }
  Trace("replay part");
  The_Replay_Record.Read_Save();
}

void Install_Full_Load() {
  Full_Load_Into_Live_Game = [] {
    Empty_Live_Map_Events();
    Read_Save_Into_Live_Game();
  };
}
