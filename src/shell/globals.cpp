// Every global of the shell and of the services it holds for subsystems 4-8,
// in construction order (one translation unit keeps the order).
#include "shell/globals.h"

#include <vector>

#include "catalog/message_catalog.h"
#include "data/common_event.h"
#include "data/database.h"
#include "data/game_settings.h"
#include "data/graphic_cache.h"
#include "data/save_manager.h"
#include "platform/debug_panel.h"
#include "driver/debug_viewers.h"
#include "shell/debug_window.h"
#include "shell/download.h"
#include "shell/frame_meter.h"
#include "shell/game_ini.h"
#include "shell/game_random.h"
#include "shell/input_state.h"
#include "shell/replay_record.h"
#include "shell/startup_globals.h"
#include "driver/system_keys.h"

std::string Exe_Folder;
std::string Data_Folder_Path;
std::vector<std::string> Private_Fonts;
std::string Command_Line;
std::string Startup_Clipboard_Text;
std::string Proxy, ProxyPort;
std::vector<std::string> Preloaded_Archives;
std::map<std::string, int> Common_Event_Name_Index;
std::map<std::string, int> Inserted_Common_Files;
std::string Debug_Log;
Variable_Store The_Variable_Store;
std::string Data_Folder = "Data/";
std::string Archive_Extension = ".marl";
Current_Map The_Current_Map;
Game_Player The_Game_Player;
Screen_State The_Screen_State;
Runtime_State The_Runtime_State;
std::map<std::string, int> Sound_File_Maps[3];
Sound_Manager The_Sound_Manager;
Font_Tables The_Font_Tables;
Picture_Image_Cache The_Picture_Image_Cache;
Mask_Layer The_Mask_Layer;
Picture_List The_Picture_List;
Window_Link_Pair Window_Links;

// Reset_World repeats the starting values of this block, Version_Code excepted, as well as those
// of Data_Folder and Archive_Extension above. A changed default has to be changed in both places.
int Test_Play_Mode = 0;
// The integer division drops the last digit of the minor number: major 3 with minor 295 would give
// 329.
int Version_Code = PLAYER_VERSION_MAJOR * 100 + PLAYER_VERSION_MINOR / 10;
int Debug_Options = 0;
int Midi_Enabled = 0;
int Screen_Width = 640, Screen_Height = 480;
int Window_Scale = 1;
int Chip_Size = 32;
int Frame_Interval = 1;
int Draw_Filter_Mode = 0;
int Run_In_Background = 0;
void* Main_Window_Handle = nullptr;
int Title_Gauge_Flag = 0;
int Title_Return_Reason = 0;
int Game_Loaded_Flag = 0;

// Puts the state back by hand, one global after another, so that a new game can start in the same
// process. A global added above needs its own line here, or its value carries over into the next
// game.
void Reset_World() {
  // Stopped before the published progress is cleared, so that the blank progress is set after the
  // stop and not before it.
  Stop_Download();
  Download_Published = Download_Progress();
  Exe_Folder.clear();
  Data_Folder_Path.clear();
  Private_Fonts.clear();
  Command_Line.clear();
  System_Language_Name.clear(); // the catalogue keeps it
  Startup_Clipboard_Text.clear();
  Preloaded_Archives.clear();
  Common_Event_Name_Index.clear();
  Inserted_Common_Files.clear();
  Debug_Log.clear();
  Data_Folder = "Data/";
  Archive_Extension = ".marl";
  Test_Play_Mode = 0;
  Debug_Options = 0;
  Midi_Enabled = 0;
  Screen_Width = 640;
  Screen_Height = 480;
  Window_Scale = 1;
  Chip_Size = 32;
  Frame_Interval = 1;
  Draw_Filter_Mode = 0;
  Run_In_Background = 0;
  Main_Window_Handle = nullptr;
  Title_Gauge_Flag = 0;
  Title_Return_Reason = 0;
  Game_Loaded_Flag = 0;
  Reset_Config_Settings();
  // Covers The_Game_Random only; the per-thread state behind Crt_Rand keeps its value.
  Game_Random_Forget_Seed();
  Reset_Frame_Meter();
  Debug_Panel_Close();
  Debug_Window_Visible = Debug_Window_Dirty = Window_Maximized = 0;
  Debug_View = Debug_Window_View();
  Value_Watch_Ids.clear();
  Fullscreen_Restore_Pending = 0;
  Picture_Viewer_Page = 0;
  Map_After_Reload_Mark = false;
  // -1 means no event. With 0 here, the error location texts would name an event 0 instead of
  // leaving that part out.
  Current_Map_Event_Id = Current_Common_Event_Id = -1;
  Current_Line = 0;
  Abort_Request = 0;
  The_Variable_Store = Variable_Store();
  The_Current_Map = Current_Map();
  The_Game_Player = Game_Player();
  The_Screen_State = Screen_State();
  // The counters with which Show_Error_Box limits repeated reports live in here, so they start
  // over as well.
  The_Runtime_State = Runtime_State();
  // Taken by reference, since a copy would leave the real maps filled.
  for (auto& m : Sound_File_Maps) m.clear();
  The_Sound_Manager = Sound_Manager();
  The_Font_Tables = Font_Tables();
  The_Picture_Image_Cache = Picture_Image_Cache();
  The_Mask_Layer = Mask_Layer();
  The_Picture_List = Picture_List();
  The_Input_State = Input_State();
  The_Replay_Record = Replay_Record();
  Replay_Playing = Replay_Ended = 0;
  The_Game_Settings = Game_Settings();
  The_User_Database = Database();
  The_Changeable_Database = Database();
  The_System_Database = Database();
  Db_Read_Error_Flag = 0;
  // The name maps go together with the databases replaced above; left filled, they would still
  // answer with entries of the previous game's data.
  for (int i = 0; i < 3; ++i) {
    Db_Type_Name_Maps[i].clear();
    Db_Data_Name_Maps[i].clear();
    Db_Item_Name_Maps[i].clear();
  }
  Common_Events = Common_Event_List();
  The_Graphic_Cache = Graphic_Cache();
  The_Save_Manager = Save_Manager();
}
