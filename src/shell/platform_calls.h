// The shell's calls into services whose headers land separately (window,
// screen, drawing, fonts, sound, MIDI, archives, data readers). Each is one
// small function here, so that wiring the real service is a one-line change
// in platform_calls.cpp. Calls made before the library started or after it
// ended do nothing.
#pragma once

#include <cstdint>
#include <string>

// Library life, window and screen.
bool Shell_Library_Init(); // false when the library does not start
void Shell_Library_End();
bool Shell_Library_Started();
int Shell_Message_Process(); // not 0: the program must end
void Shell_Screen_Set_Mode(int width, int height, int depth);
void Shell_Change_Window_Mode(bool windowed);
void Shell_Set_Window_Text(const std::string& title);
bool Shell_Window_Close_Requested();
bool Shell_Window_Active();
int Shell_Desktop_Depth();
void Shell_Screen_Flip();
void Shell_Screen_Clear();
void Shell_Mouse_Set_Visible(bool visible);
// Clips the cursor to the client area (size in window pixels), or releases it.
void Shell_Clip_Cursor(int width, int height);
void Shell_Release_Cursor_Clip();
double Shell_Window_Size_Scale();
// Closes the window as if the user had asked (tests).
void Shell_Request_Window_Close();

// Drawing.
void Shell_Draw_Set_Screen_Back();
void Shell_Draw_Clear_Target();
void Shell_Draw_Set_Filter_Mode(int mode);
void Shell_Draw_Additive_Black_Pixel(); // the 1x1 additive black box of the draw order
void Shell_Draw_Set_Bright(int r, int g, int b);
void Shell_Graph_Delete_All();
void Shell_Graph_Delete(int handle);
int Shell_Graph_Make_Screen(int width, int height); // a drawable graph, -1 on failure
int Shell_Graph_Load(const std::string& path, int* width, int* height);
// Draws a graph (or a part of it) stretched into a rectangle, with alpha
// (blend 0) or additive (blend 1) blending at the given strength.
void Shell_Draw_Graph_Part(int handle, int src_x, int src_y, int src_w, int src_h, int x0, int y0, int x1,
                           int y1, int blend, int alpha);
void Shell_Draw_Box(int x0, int y0, int x1, int y1, uint32_t rgb, int alpha);
void Shell_Draw_Text(int x, int y, const std::string& text, uint32_t rgb, int size);
void Shell_Release_All_Graphics(); // every image of the graphic cache
void Shell_Font_Delete_All();
void Shell_Sound_Delete_All();
void Shell_Mask_Screen_Delete();

// Sound and MIDI.
bool Shell_Midi_Load_Library(); // false when it cannot be loaded
void Shell_Midi_Open_Device(int device);
void Shell_Midi_Stop();
void Shell_Midi_Clear_List();

// Archives and the key file.
// Locates the game's archives or data folder and hands the key to the file
// layer; false after it reported the failure.
bool Shell_Locate_Game();
int64_t Shell_File_Size(const std::string& path); // through the file layer, -1 none
bool Shell_Read_File(const std::string& path, std::string& out);
bool Shell_Archive_Preload(const std::string& name);
void Shell_Archive_Release_Preloads();
void Shell_Merge_Staging_Folder();

// Data readers.
bool Shell_Read_Game_Dat(const std::string& path, int mode);
bool Shell_Load_Databases(bool reload);
void Shell_Build_Database_Name_Maps();
bool Shell_Read_Common_Events();
bool Shell_Read_Tile_Sets();
bool Shell_Load_Changeable_Database();
void Shell_Link_Databases();
void Shell_Flush_Save_Slots();
void Shell_Fresh_Save_Manager();
void Shell_Fresh_Changeable_Database();
void Shell_Fresh_Common_Event_List();
int Shell_Common_Event_Count();
std::string Shell_Common_Event_Name(int index);
int Shell_System_Db_Number(int type, int data, int item);
void Shell_Write_System_Db_Text(int type, int data, int item, const std::string& text);
void Shell_Write_System_Db_Number(int type, int data, int item, int value);
int Shell_System_Db_Row_Count(int type);

// Game.dat settings the shell reads (0 when no Game.dat was read).
int Shell_Setting_Byte(int n);
int Shell_Setting_16(int n);
std::string Shell_Setting_Text(int n);
bool Shell_Game_Texts_Utf8();

// Input and the clipboard.
void Shell_Update_Input();
void Shell_Reset_Input();
void Shell_Probe_Pad();
std::string Shell_Clipboard_Text();

// Downloads.
void Shell_Poll_Download();
void Shell_Stop_Download();

// Debug window.
void Shell_Debug_Window_Close();
bool Shell_Debug_Window_Wants_Refresh();
void Shell_Debug_Window_Refresh();

// Replay.
bool Shell_Replay_Playing();
bool Shell_Replay_Ended();
void Shell_Replay_Stop();
int Shell_Replay_First_Seed();
void Shell_Fresh_Replay_Record();

// Fonts and folders.
void Shell_Register_Private_Font(const std::string& path);
void Shell_Remove_Private_Font(const std::string& path);
std::string Shell_System_Language_Name();
int64_t Shell_Available_Memory();
bool Shell_File_Exists(const std::string& path);
void Shell_Delete_File(const std::string& path);
