// Every live object of the player, defined here and only here, so that they
// are constructed in this order whatever the link order, and destroyed in
// reverse. Each entry names the type, the object and its initial value once:
// the definition, Reset_World and the freshness check all come from the
// entry, so a new object cannot escape the reset.
#include "shell/globals.h"

#include "catalog/message_catalog.h"
#include "data/archive_keys.h"
#include "data/common_event.h"
#include "data/cursor.h"
#include "data/database.h"
#include "data/database_files.h"
#include "data/game_settings.h"
#include "data/graphic_cache.h"
#include "data/save_manager.h"
#include "data/text_convert.h"
#include "data/tile_set.h"
#include "driver/debug_viewers.h"
#include "driver/frame_meter.h"
#include "driver/layer_readers.h"
#include "driver/loading_screen.h"
#include "driver/system_keys.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/system_values.h"
#include "map/current_map.h"
#include "map/game_character.h"
#include "pictures/mask_layer.h"
#include "pictures/picture_list.h"
#include "pictures/screen_state.h"
#include "platform/debug_panel.h"
#include "platform/font.h"
#include "platform/process.h"
#include "platform/sound.h"
#include "platform/window.h"
#include "shell/debug_window.h"
#include "shell/download.h"
#include "shell/error_display.h"
#include "shell/game_ini.h"
#include "shell/game_paths.h"
#include "shell/game_random.h"
#include "shell/input_state.h"
#include "shell/replay_record.h"
#include "shell/run_settings.h"
#include "shell/runtime_state.h"
#include "shell/screen_metrics.h"
#include "sound/sound_manager.h"
#include "text/font_tables.h"
#include "text/message_window.h"
#include "variables/variable_store.h"

namespace {
using Text_List = std::vector<std::string>;
using Name_Maps = std::array<Name_Index, 3>;
using Name_Map_Lists = std::array<std::vector<Name_Index>, 3>;
using Item_Table = std::vector<std::vector<int32_t>>;
using Int_List = std::vector<int32_t>;
using Handle = void*;
using Interpreter_List = std::vector<Event_Interpreter>;
} // namespace

// The records of the runtime shell that constructors below read come first;
// then the objects in the order of their owners' start-up, the databases
// system, user, changeable. Values that a later constructor sets as well
// (a database sets the file version and the cursor choice) come before it.
#define LIVE_OBJECTS_BEFORE_DOWNLOAD(X)                                                                        \
  X(Game_Paths, The_Game_Paths, {})                                                                            \
  X(Screen_Metrics, The_Screen_Metrics, {})                                                                    \
  X(Run_Settings, The_Run_Settings, {})                                                                        \
  X(Text_List, Private_Fonts, {})                                                                              \
  X(std::string, System_Language_Name, {})                                                                     \
  X(std::string, Startup_Clipboard_Text, {})                                                                   \
  X(Config_Settings, The_Config_Settings, {})                                                                  \
  X(bool, Config_File_Was_Read, {false})                                                                       \
  X(Text_List, Preloaded_Archives, {})                                                                         \
  X(Archive_Key_Settings, The_Archive_Keys, {})                                                                \
  X(Name_Index, Common_Event_Name_Index, {})                                                                   \
  X(Name_Index, Inserted_Common_Files, {})                                                                     \
  X(Name_Maps, Db_Type_Name_Maps, {})                                                                          \
  X(Name_Map_Lists, Db_Data_Name_Maps, {})                                                                     \
  X(Name_Map_Lists, Db_Item_Name_Maps, {})                                                                     \
  X(Item_Table, Changeable_Db_Item_Kinds, {})                                                                  \
  X(Item_Table, Changeable_Db_Item_Defaults, {})                                                               \
  X(Int_List, Changeable_Db_Initial_Counts, {})                                                                \
  X(bool, Changeable_Db_Project_Protected, {false})                                                            \
  X(int8_t, Changeable_Db_Project_Key, {0})                                                                    \
  X(int32_t, Changeable_Db_File_Version, {0xC1})                                                               \
  X(bool, Changeable_Db_Project_Utf8, {false})                                                                 \
  X(int32_t, Db_File_Version, {0xC1})                                                                          \
  X(int8_t, Project_Key_Byte, {0})                                                                             \
  X(int32_t, Db_Read_Error_Flag, {0})                                                                          \
  X(uint8_t, Use_Save_Cursor, {0})                                                                             \
  X(std::string, Debug_Log, {})                                                                                \
  X(Replay_Record, The_Replay_Record, {})                                                                      \
  X(uint8_t, Replay_Playing, {0})                                                                              \
  X(uint8_t, Replay_Ended, {0})                                                                                \
  X(std::string, Archive_Extension, {".marl"})                                                                 \
  X(int, Game_Code_Page_Index, {1})                                                                            \
  X(int, Ansi_Code_Page, {932})                                                                                \
  X(int, Message_Language, {1})                                                                                \
  X(int, Game_Dat_Code_Page_Byte, {1})                                                                         \
  X(int, Game_Dat_Language_Byte, {0})                                                                          \
  X(Graphic_Cache, The_Graphic_Cache, {})                                                                      \
  X(int, Game_Settings_Player_Version, {0})                                                                    \
  X(Game_Settings, The_Game_Settings, {})                                                                      \
  X(Input_State, The_Input_State, {})                                                                          \
  X(bool, Pad_Dead_Zone_Set, {false})                                                                          \
  X(Database, The_System_Database, {})                                                                         \
  X(Database, The_User_Database, {})                                                                           \
  X(Database, The_Changeable_Database, {})                                                                     \
  X(Common_Event_List, Common_Events, {})                                                                      \
  X(Variable_Store, The_Variable_Store, {})                                                                    \
  X(int, Tile_Set_Data_Version, {4})                                                                           \
  X(Current_Map, The_Current_Map, {})                                                                          \
  X(Game_Player, The_Game_Player, {})                                                                          \
  X(Screen_State, The_Screen_State, {})                                                                        \
  X(Runtime_State, The_Runtime_State, {})                                                                      \
  X(Name_Index, named_music, {})                                                                               \
  X(Name_Index, named_effects, {})                                                                             \
  X(Sound_Manager, The_Sound_Manager, {})                                                                      \
  X(Font_Tables, The_Font_Tables, {})                                                                          \
  X(Picture_Image_Cache, The_Picture_Image_Cache, {})                                                          \
  X(Mask_Layer, The_Mask_Layer, {})                                                                            \
  X(Picture_List, The_Picture_List, {})

// The download state sits between these: it owns a worker thread and is
// neither copied nor compared; Stop_Download ends its worker.
#define LIVE_OBJECTS_AFTER_DOWNLOAD(X)                                                                         \
  X(Download_Progress, Download_Published, {})                                                                 \
  X(Save_Manager, The_Save_Manager, {})                                                                        \
  X(Window_Link_Pair, Window_Links, {})                                                                        \
  X(Byte_Cursor, Data_File_Cursor, {})                                                                         \
  X(Byte_Cursor, Save_Cursor, {})                                                                              \
  X(int, Current_Map_Event_Id, {-1})                                                                           \
  X(int, Current_Common_Event_Id, {-1})                                                                        \
  X(int, Current_Line, {0})                                                                                    \
  X(Error_Band_State, The_Error_Band, {})                                                                      \
  X(int32_t, Abort_Request, {0})                                                                               \
  X(std::set<int32_t>, Value_Watch_Ids, {})                                                                    \
  X(std::set<int32_t>, Picture_Watch_Ids, {})                                                                  \
  X(bool, Map_After_Reload_Mark, {false})                                                                      \
  X(int, Debug_Window_Visible, {0})                                                                            \
  X(int, Debug_Window_Dirty, {0})                                                                              \
  X(int, Window_Maximized, {0})                                                                                \
  X(Debug_Window_View, Debug_View, {})                                                                         \
  X(Frame_Meter_State, The_Frame_Meter, {})                                                                          \
  X(int, Draw_Fps, {0})                                                                                        \
  X(int, Fullscreen_Restore_Pending, {0})                                                                      \
  X(int, Picture_Viewer_Page, {0})                                                                             \
  X(Handle, Main_Window_Handle, {})                                                                            \
  X(int, Title_Gauge_Flag, {0})                                                                                \
  X(Loading_Images, The_Loading_Images, {})                                                                    \
  X(int, Title_Return_Reason, {0})                                                                             \
  X(int, Game_Loaded_Flag, {0})                                                                               \
  X(Interpreter_List, Interpreters_Kept_Through_Load, {})                                                      \
  X(System_Value_State, The_System_Value_State, {})                                                            \
  X(bool, Desktop_Opener_Failure_Reported, {false})

namespace {
// The lower subsystems get their readers of the upper ones before any live
// object is built, so that a constructor reads through them as later code
// does. The readers are plain pointers, set before their own files'
// dynamic initialisation could run.
struct Layer_Readers_Before_Main {
  Layer_Readers_Before_Main() { Install_Layer_Readers(); }
} layer_readers_before_main;
} // namespace

// The game generator is outside the lists: the replay record's construction
// reads its seed and so seeds it from the clock; it is forgotten first.
Game_Random_State The_Game_Random;

#define DEFINE_LIVE_OBJECT(type, name, initial) type name = type initial;
LIVE_OBJECTS_BEFORE_DOWNLOAD(DEFINE_LIVE_OBJECT)
Download_State The_Download_State;
LIVE_OBJECTS_AFTER_DOWNLOAD(DEFINE_LIVE_OBJECT)
#undef DEFINE_LIVE_OBJECT

namespace {
// The input state is reset once before main, once every live object exists.
struct Input_Reset_Before_Main {
  Input_Reset_Before_Main() { Input_Static_Init(); }
} input_reset_before_main;
} // namespace

void Reset_World() {
  Stop_Download();
  Debug_Panel_Close();
  The_Game_Random = Game_Random_State();
  // The C run-time generator starts where a fresh process starts it (the
  // loading screen's first number comes from it).
  Crt_Srand(1);
  // A record keeps its own screenshot images through an assignment; the
  // fresh world's screen record holds none.
  The_Screen_State.map_shot_image.Release();
  The_Screen_State.full_shot_image.Release();
  // The screen the last game drew on, and the sound settings and the face
  // language its start chose, go with it.
  Screen_Reset_Back_Buffer();
  Sound_Reset_Settings();
  Font_Reset_Language();
  // No request to end and no shutdown are left from the last game, and the
  // next game's start sets its own end.
  Process_Forget_Requests();
  Process_Set_Ending(nullptr);
#define RESET_LIVE_OBJECT(type, name, initial) name = type initial;
  LIVE_OBJECTS_BEFORE_DOWNLOAD(RESET_LIVE_OBJECT)
  LIVE_OBJECTS_AFTER_DOWNLOAD(RESET_LIVE_OBJECT)
#undef RESET_LIVE_OBJECT
}

std::vector<std::string> Live_Objects_Not_Fresh() {
  std::vector<std::string> names;
#define CHECK_LIVE_OBJECT(type, name, initial)                                                                 \
  if (!(name == type initial)) names.push_back(#name);
  LIVE_OBJECTS_BEFORE_DOWNLOAD(CHECK_LIVE_OBJECT)
  LIVE_OBJECTS_AFTER_DOWNLOAD(CHECK_LIVE_OBJECT)
#undef CHECK_LIVE_OBJECT
  return names;
}

std::vector<std::string> Live_Object_Names() {
  std::vector<std::string> names;
#define NAME_LIVE_OBJECT(type, name, initial) names.push_back(#name);
  LIVE_OBJECTS_BEFORE_DOWNLOAD(NAME_LIVE_OBJECT)
  LIVE_OBJECTS_AFTER_DOWNLOAD(NAME_LIVE_OBJECT)
#undef NAME_LIVE_OBJECT
  return names;
}
