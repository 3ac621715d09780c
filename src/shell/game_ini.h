// "Game.ini" in the game folder: the player's own settings and the start
// marker that lets the next start detect a start that did not finish.
#pragma once

#include "shell/game_paths.h"
#include "shell/globals.h"

#include <string>

// The settings of Game.ini, named as the file names them.
struct Config_Settings {
  int SoftModeFlag = 0;   // 1: software drawing
  int WindowModeFlag = 1; // 1 windowed, 0 full screen
  int SEandBGM = 3;       // 0 none, 1 sound effects only, 2 music and background sound only, 3 all
  int FrameSkip = 0;      // frame-skip level 0..2
  std::string Proxy, ProxyPort;
  int ScreenShotFlag = 1; // the screenshot key works
  int F12_Reset = 1;      // the reset key works
  int Display_Number = 0; // 1-based display; 0 the default one
  int Old_DirectX_Use = 0;
  int ClipBoard_Use = 1;
  int MainText_to_ClipBoard = 0; // with ClipBoard_Use, the shown message text goes to the clipboard
  int SelectedText_to_ClipBoard_F2 = 0;
  // Archive key lines ("DefaultKey=..."), kept as read so that a rewrite keeps them.
  std::string archive_key_lines;

  bool operator==(const Config_Settings&) const = default;
};

// Reads The_Game_Paths.exe_folder + "Game.ini"; a missing file gives every default. Returns 1.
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

// True once Read_Config_File ran in this process: the shutdown writes Game.ini
// only then, so a start that failed earlier keeps the user's settings.
