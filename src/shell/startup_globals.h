// The globals the start-up sets: paths, the command line, the screen size and
// the frame interval. Defaults are the values before the start-up ran. The
// objects are defined with the other globals (shell/globals.cpp).
#pragma once

#include <string>
#include <vector>

extern std::string Command_Line;      // the arguments joined by blanks
extern int Test_Play_Mode;            // 1 when a token is "Test_Of_Main"
extern int Version_Code;              // major * 100 + minor / 10 of the player's version
extern std::string Exe_Folder;        // the game folder, absolute, with a trailing "/"
extern std::string Data_Folder;       // relative, "Data/" unless "-f" names another
extern std::string Data_Folder_Path;  // Exe_Folder + Data_Folder
extern std::string Archive_Extension; // ".marl"
extern int Debug_Options;             // bit 0: "Game_PosErrorStop.txt" was present in test play
extern int Midi_Enabled;              // 1 after Game.dat was read; 0 when MIDI cannot play
extern int Screen_Width;              // window size in pixels: base size times Window_Scale
extern int Screen_Height;
extern int Window_Scale;   // 1 or more
extern int Chip_Size;      // map chip size in pixels: 16, 32, 40 or 48
extern int Frame_Interval; // 60 / Game.dat frame rate, in sixtieths of a second
extern std::vector<std::string> Preloaded_Archives;
extern std::vector<std::string> Private_Fonts;
extern std::string Startup_Clipboard_Text; // the clipboard's text at start, UTF-8
extern int Draw_Filter_Mode;               // sampling mode for scaled draws (Game.dat byte 18)
extern int Run_In_Background;              // Game.dat byte 19
extern void* Main_Window_Handle;
extern int Title_Gauge_Flag;    // the window-title template shows the loading gauge
extern int Title_Return_Reason; // 1 reset key, 2 the return-to-title command
extern int Game_Loaded_Flag;    // a saved game was just loaded by an event command
