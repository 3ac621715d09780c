// "Game.ini" in the game folder: the player's own settings and the start
// marker that lets the next start detect a start that did not finish.
#pragma once

#include <string>

extern int SoftModeFlag;   // 1: software drawing
extern int WindowModeFlag; // 1 windowed, 0 full screen
extern int SEandBGM;       // 0 none, 1 sound effects only, 2 music only, 3 both
extern int FrameSkip;      // frame-skip level 0..2
extern std::string Proxy, ProxyPort;
extern int ScreenShotFlag; // the screenshot key works
extern int F12_Reset;      // the reset key works
extern int Display_Number; // 1-based display; 0 the default one
extern int Old_DirectX_Use;
extern int ClipBoard_Use;
extern int MainText_to_ClipBoard;
extern int SelectedText_to_ClipBoard_F2;

// Reads Exe_Folder + "Game.ini"; a missing file gives every default. Returns 1.
int Read_Config_File(int& start, int& soft_mode, int& window_mode, int& sound_mode, int& frame_skip);
// Writes the file with "\r\n" line ends through a temporary file renamed over
// the old one. False after the failure message box.
bool Write_Config_File(int start, int frame_skip);

// Archive key strings set in Game.ini by lines "DefaultKey=...",
// "Kind10Key=...", "Kind11Key=..." and "Kind12Key=..." (the value runs to the
// line end): applied to the archive key settings before the game's archives
// are located, and kept when the player writes Game.ini again. Returns the
// number of settings applied.
int Apply_Config_Archive_Keys();
// The key lines as read, "\r\n" ended, appended to the written file.
std::string Config_Archive_Key_Lines();

// The settings as text and back (the file's content without file access).
std::string Format_Config_Text(int start, int frame_skip);
void Parse_Config_Text(std::string text, int& start, int& soft_mode, int& window_mode, int& sound_mode,
                       int& frame_skip);
// The settings before the first reading.
void Reset_Config_Settings();

// True once Read_Config_File ran in this process: the shutdown writes Game.ini
// only then, so a start that failed earlier keeps the user's settings.
extern bool Config_File_Was_Read;
