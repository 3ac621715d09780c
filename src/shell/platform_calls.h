// The shell's calls into services whose headers land separately (input
// state, replay, databases, save slots, graphic cache, fonts, debug window,
// downloads, locating the game). Each is one small function here, so that
// wiring the real service is a one-line change in platform_calls.cpp.
#pragma once

#include <cstdint>
#include <string>

// Locating the game's archives and handing the key to the file layer; false
// after the failure was reported.
bool Shell_Locate_Game();
void Shell_Merge_Staging_Folder();

// Databases, common events, tile sets, save slots.
bool Shell_Load_Databases(bool reload);
void Shell_Build_Database_Name_Maps();
void Shell_Fresh_Changeable_Database();
bool Shell_Load_Changeable_Database();
void Shell_Link_Databases();
int Shell_System_Db_Number(int type, int data, int item);
void Shell_Write_System_Db_Text(int type, int data, int item, const std::string& text);
void Shell_Write_System_Db_Number(int type, int data, int item, int value);
int Shell_System_Db_Row_Count(int type);
void Shell_Flush_Save_Slots();
void Shell_Fresh_Save_Manager();

// Graphics and fonts.
void Shell_Release_All_Graphics(); // every image of the graphic cache
void Shell_Font_Delete_All();
void Shell_Register_Private_Font(const std::string& path);
void Shell_Remove_Private_Font(const std::string& path);
void Shell_Set_Restore_Callback();
void Shell_Install_Window_Hook();

// Input and replay.
void Shell_Update_Input();
void Shell_Reset_Input();
void Shell_Probe_Pad();
bool Shell_Replay_Playing();
bool Shell_Replay_Ended();
void Shell_Replay_Stop(); // playback := 0, ended := 0
void Shell_Replay_Mark_Ended();
int Shell_Replay_First_Seed();
void Shell_Fresh_Replay_Record();
bool Shell_Real_Decision_Held(); // the device's key, not the replayed one
bool Shell_Real_Sub_Held();
bool Shell_Real_Cancel_Pressed();

// Downloads and the debug window.
void Shell_Poll_Download();
void Shell_Stop_Download();
void Shell_Debug_Window_Open();
void Shell_Debug_Window_Close();
bool Shell_Debug_Window_Wants_Refresh();
void Shell_Debug_Window_Refresh();

// Text in the default font at a size (the loading-screen error text).
void Shell_Draw_Text(int x, int y, const std::string& text, unsigned int colour, int size);
std::string Shell_System_Db_Text(int type, int data, int item);
