#include "shell/platform_calls.h"

#include "catalog/message_catalog.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "shell/startup_globals.h"

bool Shell_Locate_Game() {
  std::string folder = Exe_Folder + Data_Folder;
  std::string name = Data_Folder;
  if (!name.empty()) name.pop_back();
  if (Path_Is_Folder(folder) || Path_Is_File(Exe_Folder + name + Archive_Extension)) return true;
  std::string text =
      Message_Text(u"以下のゲームデータのフォルダが見つかりませんでした、起動を中止します。\r\n\r\n %s");
  size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, folder);
  Message_Box(text, "Error!");
  return false;
}

void Shell_Merge_Staging_Folder() {}

bool Shell_Load_Databases(bool) { return true; }
void Shell_Build_Database_Name_Maps() {}
void Shell_Fresh_Changeable_Database() {}
bool Shell_Load_Changeable_Database() { return true; }
void Shell_Link_Databases() {}
int Shell_System_Db_Number(int, int, int) { return 0; }
void Shell_Write_System_Db_Text(int, int, int, const std::string&) {}
void Shell_Write_System_Db_Number(int, int, int, int) {}
int Shell_System_Db_Row_Count(int) { return 0; }
void Shell_Flush_Save_Slots() {}
void Shell_Fresh_Save_Manager() {}

void Shell_Release_All_Graphics() {}
void Shell_Font_Delete_All() {}
void Shell_Register_Private_Font(const std::string&) {}
void Shell_Remove_Private_Font(const std::string&) {}
void Shell_Set_Restore_Callback() {}
void Shell_Install_Window_Hook() {}

void Shell_Update_Input() {}
void Shell_Reset_Input() {}
void Shell_Probe_Pad() {}
Replay_Stand_In Shell_Replay_Stand_In;
bool Shell_Replay_Playing() { return Shell_Replay_Stand_In.playing; }
bool Shell_Replay_Ended() { return Shell_Replay_Stand_In.ended; }
void Shell_Replay_Stop() { Shell_Replay_Stand_In.playing = Shell_Replay_Stand_In.ended = false; }
int Shell_Replay_First_Seed() { return Shell_Replay_Stand_In.first_seed; }
void Shell_Fresh_Replay_Record() {}
bool Shell_Real_Decision_Held() { return Shell_Replay_Stand_In.decision_held; }
bool Shell_Real_Sub_Held() { return Shell_Replay_Stand_In.sub_held; }
bool Shell_Real_Cancel_Pressed() { return Shell_Replay_Stand_In.cancel_pressed; }

void Shell_Poll_Download() {}
void Shell_Stop_Download() {}
void Shell_Debug_Window_Open() {}
void Shell_Debug_Window_Close() {}
bool Shell_Debug_Window_Wants_Refresh() { return false; }
void Shell_Debug_Window_Refresh() {}

void Shell_Draw_Text(int, int, const std::string&, unsigned int, int) {}
void Shell_Replay_Mark_Ended() { Shell_Replay_Stand_In.ended = true; }
