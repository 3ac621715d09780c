// The end of the program, whatever ends it: what runs is stopped, the
// values waiting for their save files and Game.ini are written, everything
// the start-up took is given back in order, and the process ends: with exit
// code 0, or 1 after a start-up or a game that could not go on (a damaged
// data file, a restart that cannot be made, its display lost).
#include "data/file_layer.h"
#include "data/save_manager.h"
#include "driver/game_main.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/font.h"
#include "platform/graph.h"
#include "platform/midi.h"
#include "platform/process.h"
#include "platform/sound.h"
#include "platform/window.h"
#include "shell/debug_window.h"
#include "shell/download.h"
#include "shell/game_ini.h"
#include "shell/game_paths.h"
#include "shell/globals.h"
#include "shell/run_settings.h"
#include "shell/runtime_state.h"

#include <cstdio>

namespace {

// What the player leaves written: the values waiting for their save files
// and Game.ini. Made first, and made again by an end that begins while they
// are under way (the display lost as a save is written), which never
// returns to the one it cut short.
bool writes_made = false;
// The display went away: the window library, and the sound it runs, are not
// touched again.
bool display_lost = false;

void Make_The_Last_Writes() {
  if (writes_made) return;
  Process_Begin_Ending();
  Flush_Save_Slots_Before_Leaving();
  // A start that ended before Game.ini was read leaves the user's file alone.
  // The frame-skip level is the one read from the file until the reset block
  // applies it; from then on every change of the level (F5, a script, a
  // loaded save) is kept there too.
  if (Config_File_Was_Read) Write_Config_File(0, The_Config_Settings.FrameSkip);
  writes_made = true;
}

// The display went away (its server ended, or the desktop cut the player
// off its connection): nothing of the window library may be touched again
// (the window service has let go of it), and this is called from within it,
// never to return there. A write it cut short is abandoned, the last writes
// are made, and the player ends with status 1, as a game that could not go
// on: no request ended it.
[[noreturn]] void Game_End_Without_Display() {
  display_lost = true;
  The_Runtime_State.scene_index = -1; // a report from here on reaches only the log
  // As at every end, what runs on threads of its own stops first.
  Stop_Download();
  File_Abandon_Unfinished_Writes();
  Make_The_Last_Writes();
  std::fputs("The display went away: the player wrote its saves and Game.ini, and ends.\n", stderr);
  Process_Exit(1);
}

} // namespace

void Game_Shutdown() {
  // What runs on threads of its own stops first (a download's temporary
  // file goes with it), so that nothing changes while the writes are made.
  Stop_Download();
  Make_The_Last_Writes();
  const bool library = Library_Is_Initialised(); // not when the display went
  if (library) Debug_Window_Close();
  for (const std::string& name : Preloaded_Archives) Archive_Release_Preload(name);
  Preloaded_Archives.clear();
  if (library) {
    Mask_Screen_Delete();
    Graph_Delete_All(0);
    Soft_Image_Delete_All();
    Font_Delete_All();
    Sound_Delete_All(0);
  }
  if (!display_lost) {
    if (The_Run_Settings.midi_enabled == 1) Midi_Clear_List();
    // The synthesiser and the mixer go before the library that owns the audio
    // device; a device that stopped taking its sound holds the end half a
    // second at most.
    Midi_Unload_Library();
    Sound_Shutdown_Before_The_End(500);
    Time_Wait_Ms(100);
  }
  if (!The_Game_Paths.exe_folder.empty()) Folder_Set_Current(The_Game_Paths.exe_folder);
  for (const std::string& font : Private_Fonts) Font_Remove_Private_File(font);
  Private_Fonts.clear();
  if (library) Library_End();
}

void Game_Exit(int code) { Process_Exit(code); }

void Game_Play(int argc, char** argv) {
  // A termination request from here on ends the game between its commands
  // and frames, through the shutdown below; so does a lost display, through
  // the shutdown's writes.
  Process_Catch_Termination();
  Window_Set_Display_Lost_Handler(Game_End_Without_Display);
  // A start-up or a game that could not go on has reported why; the process says it failed.
  int result = Game_Main(argc, argv);
  Game_Exit(result == -1 ? 1 : 0);
}

void Set_Game_Ending() {
  writes_made = display_lost = false;
  Process_Set_Ending(Game_Shutdown);
}
