// Entry point of the player: start-up, the reset block, the scene dispatch
// and shutdown.
#pragma once

#include "shell/game_paths.h"
#include "shell/run_settings.h"
#include "shell/screen_metrics.h"

#include <string>
#include <vector>

// Runs the start-up, the reset block and the main loop with the program's
// arguments. -1 after a start-up failure it reported, or when the game
// ended because it could not go on (a map that cannot be read); otherwise
// it returns when the main loop ends without a close request.
int Game_Main(int argc, char** argv);

// The shutdown, then the end of the process with the exit code (0 for a
// game that ended normally). Never returns. Every other way the process
// ends (Process_Exit: a damaged data file, a restart that cannot be made,
// the display lost) runs the shutdown as well, once.
[[noreturn]] void Game_Exit(int code = 0);
// The start of a game: from here on, the shutdown is the process's end.
void Set_Game_Ending();

// The program: Game_Main, then Game_Exit with 0, or 1 after a failure.
// Never returns.
[[noreturn]] void Game_Play(int argc, char** argv);

// The shutdown steps of Game_Exit without ending the process (tests): what
// runs is stopped, the values waiting for their saves and Game.ini are
// written, and what the start-up took is given back.
void Game_Shutdown();

// The command line split into the tokens the start-up examines: blanks
// separate them, at most 50 are kept.
std::vector<std::string> Split_Command_Line(const std::string& command_line);

// Applies the tokens to The_Run_Settings.test_play and The_Game_Paths.data_folder; true when
// "Use_Debug_Window" is among the examined tokens.
bool Apply_Command_Line(const std::vector<std::string>& tokens);

// Applies each "-key NAME=VALUE" pair of the tokens to the archive key
// settings (NAME: DefaultKey, Kind10Key, Kind11Key, Kind12Key); a pair that
// names no setting is reported on standard error. The number applied.
int Apply_Archive_Key_Options(const std::vector<std::string>& tokens);

// Screen mode from the Game.dat settings: The_Screen_Metrics.chip_size, The_Screen_Metrics.scale,
// The_Screen_Metrics.width, The_Screen_Metrics.height and The_Screen_Metrics.frame_interval.
void Apply_Screen_Settings();

// The window title for a loading stage (-1 before the library starts, 0 to 4
// while loading), as Set_Window_Title sets it.
std::string Window_Title_Text(int stage);
void Set_Window_Title(int stage);

// The loading screen: -1000 loads its images, -999 reseeds and releases
// them, -100..199 draws the background and gauge with the fades. Drawn
// between the steps of the start and of every reset block, it first looks
// for a request to end, as End_If_Asked_While_Loading does.
void Draw_Loading_Screen(int stage);
// Asked to end (a signal, the window's close) while the start or a return
// to the title loads the game: the player goes straight to its shutdown,
// whatever is left of the loading.
void End_If_Asked_While_Loading();
// The 16 ms wait after each step of a loading-screen fade. The window is
// served meanwhile; once the program must end it takes no time.
void Wait_Loading_Step();
// The background file name with its "<RANDn>" tags replaced for the number r.
std::string Replace_Rand_Tags(std::string name, int r);
// Gauge width drawn at a stage (0..100 % of the image width).
int Loading_Gauge_Width(int stage, int gauge_width);
