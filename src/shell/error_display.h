// Run-time error reports of the running game: the error log, the band drawn
// over the game screen, the debug-log entry and the wait for the player; and
// the text that names where the running command stands.
#pragma once

#include <string>

// Where the last command ran, for reports made while no interpreter is
// dispatched (set by the event interpreter).
struct Error_Location {
  int map_event_id = -1;    // -1: none
  int common_event_id = -1; // -1: none
  int line = 0;             // command index within its event
};
extern Error_Location Error_Location_Fallback;

// One interpreter of the call chain, as the location text sees it.
struct Error_Location_Frame {
  int map_event_id = -1;
  int common_event_id = -1;
  int line_index = 0;
  bool has_running_child = false; // it stands on its call command
};

// Reports a run-time error: appended to "Game_ErrorLog.txt", drawn in a band
// over the screen and added to the debug log; waits until the player
// dismisses it. `flush` writes the dirty save slots first. While no scene
// runs the report still goes to the log and to standard error.
void Show_Error_Box(bool flush, std::string line1, std::string line2 = "", std::string line3 = "");

// A report after which the caller ends the program: while no scene runs it
// is also shown in a message box.
void Show_Fatal_Error_Box(bool flush, std::string line1, std::string line2 = "", std::string line3 = "");

// "Process mark:[Map Ev 3 Line 12 ]" with the chain of calling events.
std::string Get_Error_Location_Text();

// The chain text of frames ordered from the dispatched interpreter (first)
// up through its callers (last); upward lists them in that order joined by
// " <- \r\n", else from the outermost caller down, joined by " -> \r\n".
std::string Get_Call_Stack_Text(const Error_Location_Frame* frames, int count, bool upward);

// Sets the default font for the band.
void Error_Box_Set_Font();

// F11 or F12 pressed while a report waited: the frame loop carries out the
// system keys after the game step and clears the flag.
bool Error_Box_Take_Pending_System_Keys();
