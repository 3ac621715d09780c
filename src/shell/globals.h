// The live state of the player: one instance of each object, constructed
// before main in the order below and destroyed after exit in reverse. All of
// them are defined in one file (driver/globals.cpp), so the order does not
// depend on the link order. The reset block copy-assigns fresh objects over
// some of them; Reset_World does it for every one at once.
//
// This header only declares: include the record's own header to use one.
#pragma once

#include "shell/screen_metrics.h"
#include "shell/game_paths.h"
#include "shell/run_settings.h"
#include "shell/game_ini.h"

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

struct Game_Paths;
struct Archive_Key_Settings;
struct Error_Band_State;
struct Config_Settings;
struct Replay_Record;
struct Variable_Store;
struct Graphic_Cache;
struct Game_Settings;
struct Input_State;
struct Database;
struct Common_Event_List;
struct Current_Map;
struct Game_Player;
struct Screen_State;
struct Runtime_State;
struct Sound_Manager;
struct Font_Tables;
struct Picture_Image_Cache;
struct Mask_Layer;
struct Picture_List;
struct Download_State;
struct Download_Progress;
struct Save_Manager;
struct Screen_Metrics;
struct Run_Settings;
struct Window_Link_Pair;
struct Debug_Window_View;
struct Byte_Cursor;
struct Frame_Meter_State;
struct Game_Random_State;
struct System_Value_State;
struct Loading_Images;
struct Event_Interpreter;

using Name_Index = std::map<std::string, int>; // name -> number

extern Game_Random_State The_Game_Random;       // the game's generator (the replay record reads its seed)
extern Game_Paths The_Game_Paths;                 // executable and data folders, command line
extern std::vector<std::string> Private_Fonts;    // the game's own font files, loaded at start
extern std::string System_Language_Name;          // the desktop's language as the catalogue chose it
extern std::string Startup_Clipboard_Text;        // the clipboard's text at start, UTF-8
extern Config_Settings The_Config_Settings;       // Game.ini
extern bool Config_File_Was_Read;                 // Game.ini was read in this run; shutdown writes it only then
extern std::vector<std::string> Preloaded_Archives;
extern Archive_Key_Settings The_Archive_Keys;     // the key strings of the data archives
extern Name_Index Common_Event_Name_Index;        // common event name -> index; the last of a name wins
extern Name_Index Inserted_Common_Files;          // appended files, as File_Read_Identity names them -> first index
// Per database (user, changeable, system): type names; per type, data names and item names.
extern std::array<Name_Index, 3> Db_Type_Name_Maps;
extern std::array<std::vector<Name_Index>, 3> Db_Data_Name_Maps;
extern std::array<std::vector<Name_Index>, 3> Db_Item_Name_Maps;
// What the changeable database's .project said, for building rows a save lacks.
extern std::vector<std::vector<int32_t>> Changeable_Db_Item_Kinds;    // per type: item code / 1000 per item
extern std::vector<std::vector<int32_t>> Changeable_Db_Item_Defaults; // per type: item default per item
extern std::vector<int32_t> Changeable_Db_Initial_Counts;             // per type: row count
extern bool Changeable_Db_Project_Protected;
extern int8_t Changeable_Db_Project_Key;
extern int32_t Changeable_Db_File_Version;
extern bool Changeable_Db_Project_Utf8; // its strings are UTF-8 (the .dat's text flag)
extern int32_t Db_File_Version;         // format byte of the database file being read
extern int8_t Project_Key_Byte;         // key byte of the user database's .project
extern int32_t Db_Read_Error_Flag;      // a cell read failed since the flag was cleared
extern uint8_t Use_Save_Cursor;         // 1: the database readers read Save_Cursor
extern std::string Debug_Log;           // the debug window's text, in the game's code page
extern Replay_Record The_Replay_Record;
extern uint8_t Replay_Playing; // the replay record drives the input
extern uint8_t Replay_Ended;   // the replay reached its end
extern Variable_Store The_Variable_Store;
extern std::string Archive_Extension; // with its dot; locating the game may choose another
extern int Game_Code_Page_Index;      // index into the code-page table (1 Japanese)
extern int Ansi_Code_Page;            // the code page of the game's texts
extern int Message_Language;          // catalogue language: 0 Japanese, 1 English
extern int Game_Dat_Code_Page_Byte;   // as Game.dat stores them
extern int Game_Dat_Language_Byte;
extern Graphic_Cache The_Graphic_Cache;
extern int Game_Settings_Player_Version;
extern Game_Settings The_Game_Settings; // Game.dat
extern Input_State The_Input_State;
extern bool Pad_Dead_Zone_Set; // the first input update of the run set the pad's dead zone
extern Database The_System_Database;
extern Database The_User_Database;
extern Database The_Changeable_Database;
extern Common_Event_List Common_Events;
extern int Tile_Set_Data_Version; // version of the tile-set file read last
extern Current_Map The_Current_Map;
extern Game_Player The_Game_Player;
extern Screen_State The_Screen_State;
extern Runtime_State The_Runtime_State;
// Sounds loaded by file name: data folder path + file name -> handle.
extern Name_Index named_music;   // BGM and BGS
extern Name_Index named_effects; // SE
extern Sound_Manager The_Sound_Manager;
extern Font_Tables The_Font_Tables;
extern Picture_Image_Cache The_Picture_Image_Cache;
extern Mask_Layer The_Mask_Layer;
extern Picture_List The_Picture_List;
extern Download_State The_Download_State; // the one download; its worker owns it while it runs
extern Download_Progress Download_Published; // the download values of the system variables
extern Save_Manager The_Save_Manager;
// The live values of the runtime shell that the table above does not hold.
extern Screen_Metrics The_Screen_Metrics;
extern Run_Settings The_Run_Settings;
extern Window_Link_Pair Window_Links; // the scene's message and choice windows
extern Byte_Cursor Data_File_Cursor;  // the data file being read
extern Byte_Cursor Save_Cursor;       // the save part being read
extern int Current_Map_Event_Id;      // where the last command ran, when no interpreter is dispatched
extern int Current_Common_Event_Id;
extern int Current_Line;
extern Error_Band_State The_Error_Band; // the frame behind the error band, the keys pressed under it
extern bool Map_After_Reload_Mark;     // the map update after a test-play reload keeps graphics
// Variable IDs whose every store by a script is written to the log (the
// value watch), in ascending order; never saved.
extern std::set<int32_t> Value_Watch_Ids;
// Picture numbers whose show, move and erase operations are traced (the
// picture watch of test play), in ascending order; never saved.
extern std::set<int32_t> Picture_Watch_Ids;
// 1 asks the main interpreter to abandon its script (the abort command).
extern int32_t Abort_Request;
extern int Debug_Window_Visible;       // the debug window exists; writers append only then
extern int Debug_Window_Dirty;         // the shown text must be refreshed
extern int Window_Maximized;           // the main window is maximised
extern Debug_Window_View Debug_View;   // what the debug window shows
extern Frame_Meter_State The_Frame_Meter;    // frame counts of the rate meter and the status overlay
extern int Draw_Fps;                   // frames drawn in the last second
extern int Fullscreen_Restore_Pending; // the window must go back to full screen when it is active again
extern int Picture_Viewer_Page;        // page of the picture viewer
extern void* Main_Window_Handle;
extern int Title_Gauge_Flag;    // the window-title template shows the loading gauge
extern Loading_Images The_Loading_Images; // the loading screen's images and its random number
extern int Title_Return_Reason; // the reset cause: 1 reset key, 2 the return-to-title command
extern int Game_Loaded_Flag;    // a saved game was just loaded by an event command
// The callees of the main interpreter that the last load by an event command
// replaced: the command that loaded may be one of them and returns through
// them; kept until the next load.
extern std::vector<Event_Interpreter> Interpreters_Kept_Through_Load;
extern System_Value_State The_System_Value_State; // clock, clipboard and map values no saved record holds
// No program could be started for a page or a file handed to the desktop,
// and that was reported: it is said once in the run.
extern bool Desktop_Opener_Failure_Reported;

// A fresh world: every live object back to its value before the start-up.
// A running download is stopped and the debug panel closed first.
void Reset_World();
// The names of the live objects that differ from a freshly constructed one
// (empty after Reset_World), and the names of all of them, in order.
std::vector<std::string> Live_Objects_Not_Fresh();
std::vector<std::string> Live_Object_Names();
