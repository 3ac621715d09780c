// The live state of the player, one instance of each, constructed before
// main in the order of globals.cpp and destroyed after exit in reverse. The
// reset block copy-assigns fresh objects over them; Reset_World does the same
// for every one of them at once (tests).
#pragma once

#include <map>
#include <string>

#include "interpreter/variable_store.h"
#include "map/current_map.h"
#include "map/game_character.h"
#include "pictures/mask_layer.h"
#include "pictures/picture_list.h"
#include "pictures/screen_state.h"
#include "shell/runtime_state.h"
#include "sound/sound_manager.h"
#include "text/font_tables.h"
#include "text/message_window.h"

extern std::map<std::string, int> Common_Event_Name_Index; // name -> index; the last of a name wins
extern std::string Debug_Log;                              // the debug window's text, in the game's code page
extern Variable_Store The_Variable_Store;
extern Current_Map The_Current_Map;
extern Game_Player The_Game_Player;
extern Screen_State The_Screen_State;
extern Runtime_State The_Runtime_State;
extern std::map<std::string, int> Sound_File_Maps[3]; // Data_Folder + file name -> handle, per kind
extern Sound_Manager The_Sound_Manager;
extern Font_Tables The_Font_Tables;
extern Picture_Image_Cache The_Picture_Image_Cache;
extern Mask_Layer The_Mask_Layer;
extern Picture_List The_Picture_List;

// A fresh world: every start-up global, Game.ini setting and live object back
// to its value before the start-up, and the seed of Game_Random forgotten.
void Reset_World();
