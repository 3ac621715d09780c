// The system hot keys: the clipboard key, the debug window, window size and
// full screen, frame skip, the status-overlay mode, the viewers, the cursor
// lock, the test-play reload, the reset to the title, the recovery after the
// Windows key in full screen, and screenshots.
#pragma once

#include "shell/globals.h"

#include <ctime>
#include <string>

// Once per frame-loop pass after the game step. Mode 1 also takes a held F11
// or F12 as pressed: a report that waited for the player saw them, and the
// frame loop carries them out now. Returns -1.
int Handle_System_Keys(int mode);

// The screen mode a script sets (system value 138): 0 a window, 1 the
// maximised borderless window, 2 full screen; the graphics are reloaded.
void Switch_Screen_Mode(int mode);

// F2: the highlighted choice's text, or the text of the picture under the
// mouse, to the clipboard.
void Copy_Selection_To_Clipboard();

// "ScreenShot_2023_0816_09_05_07.png" for that local time.
std::string Screenshot_File_Name(const std::tm& time);
// The name not yet taken in the current folder: a second shot in the same
// second gets "_2" before the extension, and so on.
std::string Free_Screenshot_Name(const std::tm& time);
// Takes a screenshot of the back buffer into the current folder; the file
// name, or empty when it could not be written.
std::string Take_Screenshot();

// The next window scale of the window-size key, or 0 for "maximise".
int Next_Window_Scale(int current_scale, int screen_width, int screen_height, int max_client_width,
                      int max_client_height);

// Tests: the local time of screenshots, and a call made on each pass of the
// screenshot wait (null normally).
extern std::tm (*Screenshot_Time_Source)();
extern void (*System_Keys_Wait_Hook)();
// The window is still the one being held between calls (Windows key).
