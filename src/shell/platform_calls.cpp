/*
 * Forwards the shell's calls to the databases, save slots, graphics, fonts, input, replay,
 * downloads and debug window. The functions keep no state of their own: they act on global objects
 * such as The_System_Database, The_Input_State and The_Replay_Record, so the effect of a call is
 * visible to other users of those globals. A few do more than forward, limiting a count, searching
 * the replay entries or switching the font size around a draw.
 */
#include "shell/platform_calls.h"

#include <algorithm>

#include "catalog/message_catalog.h"
#include "data/database.h"
#include "data/database_files.h"
#include "data/graphic_cache.h"
#include "data/locate_game.h"
#include "data/save_manager.h"
#include "platform/files.h"
#include "platform/font.h"
#include "platform/message_box.h"
#include "platform/window.h"
#include "shell/debug_window.h"
#include "shell/download.h"
#include "driver/graphics_restore.h"
#include "shell/input_state.h"
#include "shell/replay_record.h"
#include "shell/globals.h"
#include "shell/zip_unpack.h"
#include "shell/game_paths.h"

// The folders come from The_Game_Paths, which must be filled in before this call.
bool Shell_Locate_Game() { return Locate_Game(The_Game_Paths.exe_folder, The_Game_Paths.data_folder, Archive_Extension); }

void Shell_Merge_Staging_Folder() { Apply_Downloaded_Files(); }

bool Shell_Load_Databases(bool) {
  Load_Databases(false);
  return true;
}
void Shell_Build_Database_Name_Maps() { Build_Database_Name_Maps(); }
void Shell_Fresh_Changeable_Database() {}
bool Shell_Load_Changeable_Database() { return Reload_Changeable_Database(); }
void Shell_Link_Databases() { Link_Databases(); }
int Shell_System_Db_Number(int type, int data, int item) {
  return The_System_Database.Read_Number(type, data, item);
}
void Shell_Write_System_Db_Text(int type, int data, int item, const std::string& text) {
  The_System_Database.Write_String(type, data, item, text);
}
void Shell_Write_System_Db_Number(int type, int data, int item, int value) {
  The_System_Database.Write_Number(type, data, item, value);
}
// A negative count becomes 0, so callers can use the result directly as a loop limit.
int Shell_System_Db_Row_Count(int type) { return std::max(0, The_System_Database.Data_Count(type)); }
void Shell_Flush_Save_Slots() { Flush_Save_Slots(); }
// Replaces the whole global manager with a default-constructed one.
void Shell_Fresh_Save_Manager() { The_Save_Manager = Save_Manager(); }

void Shell_Release_All_Graphics() { Release_All_Graphics(); }
void Shell_Font_Delete_All() { Font_Delete_All(); }
void Shell_Register_Private_Font(const std::string& path) { Font_Add_Private_File(path); }
void Shell_Remove_Private_Font(const std::string& path) { Font_Remove_Private_File(path); }
// Hands over the function itself; nothing is restored during this call.
void Shell_Set_Restore_Callback() { Screen_Set_Restore_Callback(Set_Mode_Restore_Graphics); }
void Shell_Install_Window_Hook() { Window_Set_Message_Hook(Main_Window_Hook); }

void Shell_Update_Input() { The_Input_State.Update_Input(); }
void Shell_Reset_Input() { The_Input_State.Reset_Input(); }
void Shell_Probe_Pad() { The_Input_State.Probe_Pad(); }
// The first seed stored in the record (its first seed marker), 0 when none.
int Shell_Replay_First_Seed() {
  const Replay_Record& r = The_Replay_Record;
  // Both sizes bound the loop, so a record with vectors of unequal length is not read past the
  // shorter one. The marker need not be the first entry.
  for (size_t i = 0; i < r.runs.size() && i < r.values.size(); i++)
    if (r.runs[i] == 250) return r.values[i];
  return 0;
}
bool Shell_Replay_Playing() { return Replay_Playing != 0; }
bool Shell_Replay_Ended() { return Replay_Ended != 0; }
// Clears both flags together, so no ended mark is left over for a later playback.
void Shell_Replay_Stop() { Replay_Playing = Replay_Ended = 0; }
void Shell_Replay_Mark_Ended() { Replay_Ended = 1; }
// The constructor stores the generator's current seed as the first entry, so seed the generator
// before calling this. The playing and ended flags are not changed.
void Shell_Fresh_Replay_Record() { The_Replay_Record = Replay_Record(); }
bool Shell_Real_Decision_Held() { return The_Input_State.decision_key != 0; }
bool Shell_Real_Sub_Held() { return The_Input_State.sub_key != 0; }
// Reads cancel_key_new, unlike the two held tests above, which read the key's own state.
bool Shell_Real_Cancel_Pressed() { return The_Input_State.cancel_key_new != 0; }

void Shell_Poll_Download() { Poll_Download(); }
void Shell_Stop_Download() { Stop_Download(); }
void Shell_Debug_Window_Open() { Debug_Window_Open(); }
void Shell_Debug_Window_Close() { Debug_Window_Close(); }
bool Shell_Debug_Window_Wants_Refresh() { return Debug_Window_Dirty != 0; }
void Shell_Debug_Window_Refresh() { Debug_Window_Refresh(); }

// The size is a global default of the font layer, so it is set just for this one draw.
void Shell_Draw_Text(int x, int y, const std::string& text, unsigned int colour, int size) {
  int old = Font_Get_Default_Size();
  Font_Set_Default_Size(size);
  Draw_String(x, y, text, colour);
  // Without this, later text drawn at the default size would come out in the size used here.
  Font_Set_Default_Size(old);
}
std::string Shell_System_Db_Text(int type, int data, int item) {
  return The_System_Database.Read_String(type, data, item);
}
