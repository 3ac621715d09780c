#include "shell/platform_calls.h"

#include <cstdio>
#include <filesystem>
#include <sys/sysinfo.h>

#include "catalog/message_catalog.h"
#include "platform/message_box.h"
#include "shell/startup_globals.h"

namespace {

bool library_started = false;
bool close_requested = false;

} // namespace

bool Shell_Library_Init() {
  library_started = true;
  close_requested = false;
  return true;
}

void Shell_Library_End() { library_started = false; }

bool Shell_Library_Started() { return library_started; }

int Shell_Message_Process() {
  if (!library_started) return 0;
  return close_requested ? -1 : 0;
}

void Shell_Screen_Set_Mode(int, int, int) {}
void Shell_Change_Window_Mode(bool) {}
void Shell_Set_Window_Text(const std::string&) {}
bool Shell_Window_Close_Requested() { return close_requested; }
bool Shell_Window_Active() { return library_started; }
int Shell_Desktop_Depth() { return 32; }
void Shell_Screen_Flip() {}
void Shell_Screen_Clear() {}
void Shell_Mouse_Set_Visible(bool) {}
void Shell_Clip_Cursor(int, int) {}
void Shell_Release_Cursor_Clip() {}
double Shell_Window_Size_Scale() { return 1.0; }
void Shell_Request_Window_Close() { close_requested = true; }

void Shell_Draw_Set_Screen_Back() {}
void Shell_Draw_Clear_Target() {}
void Shell_Draw_Set_Filter_Mode(int) {}
void Shell_Draw_Additive_Black_Pixel() {}
void Shell_Draw_Set_Bright(int, int, int) {}
void Shell_Graph_Delete_All() {}
void Shell_Graph_Delete(int) {}
int Shell_Graph_Make_Screen(int, int) { return -1; }
int Shell_Graph_Load(const std::string&, int* width, int* height) {
  if (width) *width = 0;
  if (height) *height = 0;
  return -1;
}
void Shell_Draw_Graph_Part(int, int, int, int, int, int, int, int, int, int, int) {}
void Shell_Draw_Box(int, int, int, int, uint32_t, int) {}
void Shell_Draw_Text(int, int, const std::string&, uint32_t, int) {}
void Shell_Release_All_Graphics() {}
void Shell_Font_Delete_All() {}
void Shell_Sound_Delete_All() {}
void Shell_Mask_Screen_Delete() {}

bool Shell_Midi_Load_Library() { return false; }
void Shell_Midi_Open_Device(int) {}
void Shell_Midi_Stop() {}
void Shell_Midi_Clear_List() {}

bool Shell_Locate_Game() {
  std::string folder = Exe_Folder + Data_Folder;
  std::string archive = Exe_Folder + Data_Folder.substr(0, Data_Folder.empty() ? 0 : Data_Folder.size() - 1) +
                        Archive_Extension;
  std::error_code error;
  if (std::filesystem::is_directory(folder, error) || std::filesystem::is_regular_file(archive, error))
    return true;
  std::string text =
      Message_Text(u"以下のゲームデータのフォルダが見つかりませんでした、起動を中止します。\r\n\r\n %s");
  size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, folder);
  Message_Box(text, "Error!");
  return false;
}

int64_t Shell_File_Size(const std::string& path) {
  std::error_code error;
  auto size = std::filesystem::file_size(path, error);
  return error ? -1 : int64_t(size);
}

bool Shell_Read_File(const std::string& path, std::string& out) {
  out.clear();
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
  std::fclose(f);
  return true;
}

bool Shell_Archive_Preload(const std::string&) { return false; }
void Shell_Archive_Release_Preloads() {}
void Shell_Merge_Staging_Folder() {}

bool Shell_Read_Game_Dat(const std::string& path, int) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}
bool Shell_Load_Databases(bool) { return true; }
void Shell_Build_Database_Name_Maps() {}
bool Shell_Read_Common_Events() { return true; }
bool Shell_Read_Tile_Sets() { return true; }
bool Shell_Load_Changeable_Database() { return true; }
void Shell_Link_Databases() {}
void Shell_Flush_Save_Slots() {}
void Shell_Fresh_Save_Manager() {}
void Shell_Fresh_Changeable_Database() {}
void Shell_Fresh_Common_Event_List() {}
int Shell_Common_Event_Count() { return 0; }
std::string Shell_Common_Event_Name(int) { return std::string(); }
int Shell_System_Db_Number(int, int, int) { return 0; }
void Shell_Write_System_Db_Text(int, int, int, const std::string&) {}
void Shell_Write_System_Db_Number(int, int, int, int) {}
int Shell_System_Db_Row_Count(int) { return 0; }

int Shell_Setting_Byte(int) { return 0; }
int Shell_Setting_16(int) { return 0; }
std::string Shell_Setting_Text(int) { return std::string(); }
bool Shell_Game_Texts_Utf8() { return false; }

void Shell_Update_Input() {}
void Shell_Reset_Input() {}
void Shell_Probe_Pad() {}
std::string Shell_Clipboard_Text() { return std::string(); }

void Shell_Poll_Download() {}
void Shell_Stop_Download() {}

void Shell_Debug_Window_Close() {}
bool Shell_Debug_Window_Wants_Refresh() { return false; }
void Shell_Debug_Window_Refresh() {}

bool Shell_Replay_Playing() { return false; }
bool Shell_Replay_Ended() { return false; }
void Shell_Replay_Stop() {}
int Shell_Replay_First_Seed() { return 0; }
void Shell_Fresh_Replay_Record() {}

void Shell_Register_Private_Font(const std::string&) {}
void Shell_Remove_Private_Font(const std::string&) {}

std::string Shell_System_Language_Name() {
  const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  for (const char* name : names) {
    const char* value = std::getenv(name);
    if (value && *value) return std::string(value).rfind("ja", 0) == 0 ? "Japanese" : "English";
  }
  return "English";
}

int64_t Shell_Available_Memory() {
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return 0;
  return int64_t(info.freeram + info.bufferram) * int64_t(info.mem_unit);
}

bool Shell_File_Exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

void Shell_Delete_File(const std::string& path) {
  std::error_code error;
  std::filesystem::remove(path, error);
}
