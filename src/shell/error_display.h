// Run-time error reports of the running game: the error log, the band drawn
// over the game screen, the debug-log entry and the wait for the player; and
// the text that names where the running command stands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/message_box.h"

// Where the last command ran, for reports made while no interpreter is
// dispatched (the event interpreter keeps it up to date).
struct Error_Location {
  int map_event_id = -1;    // -1: none
  int common_event_id = -1; // -1: none
  int line = 0;             // command index within its event
};
Error_Location Error_Location_Fallback();

// Reports a run-time error: appended to "Game_ErrorLog.txt", drawn in a band
// over the screen and added to the debug log; waits until the player
// dismisses it. `flush` writes the dirty save slots first. While no scene
// runs (start-up, the reset block) or a reload is pending, the report goes to
// the log and to standard error only. Once the player is asked to end, or
// the game ended while the save slots were written, the report is logged
// and the game ends: no band is drawn and nobody is waited for. One
// command (an interpreter's line)
// gives at most Error_Reports_Per_Command_Frame reports in a frame; further
// ones are dropped.
constexpr int Error_Reports_Per_Command_Frame = 3;
// Each line of a report (and a fatal report's text) is at most this many
// bytes wherever it goes (the log, the band, the debug log, the console):
// a longer one is cut at the start of a character and ends with "…"
// (U+2026), the last of its bytes.
constexpr size_t Report_Line_Limit = 4096;
void Show_Error_Box(bool flush, std::string line1, std::string line2 = "", std::string line3 = "");

// While a listener is set, every report goes to it alone and nothing is
// shown or logged (tests record the reports this way).
using Error_Report_Listener = void (*)(const std::string& line1, const std::string& line2,
                                       const std::string& line3);
void Set_Error_Report_Listener(Error_Report_Listener listener);

// A report after which the player ends (a file the game needs that cannot be
// read or is damaged, no game data, a map that cannot be read): appended to
// the error log and shown in a message box with the caption and buttons
// given, which also writes it to standard error. The box's answer.
int Show_Fatal_Error_Box(std::string text, const std::string& caption, int buttons = Message_Box_Ok);

// "Process mark:[Map Ev 3 Line 12 ]" with the chain of calling events.
std::string Get_Error_Location_Text();

// The location of the interpreter whose command runs, as the error location
// prints it: its map event, common event and line, and the chain of its
// callers (empty at the top level). False when no interpreter runs. The
// driver installs the reader over the interpreters; without one no
// interpreter runs.
// `callers` may be null.
//
// The band reaches the screen above it through two more: the script's text
// size, which the default font gets back once the band is gone, and the
// switch that turns the mask drawing off under the band. Without them the
// font keeps the band's size and the mask drawing is left as it is.
struct Error_Band_Screen {
  int32_t (*text_size)() = nullptr;
  void (*mask_off)() = nullptr;
};
void Set_Error_Band_Screen(const Error_Band_Screen& screen);

using Running_Location_Reader = bool (*)(Error_Location& where, std::string* callers);
void Set_Running_Location_Reader(Running_Location_Reader reader);
// The location of the interpreter whose command runs; without one, the
// fallback.
Error_Location Running_Event_Location();

// Sets the default font for the band.
void Error_Box_Set_Font();

// What the band keeps from one report to the next, for the game that runs:
// the whole frame the player saw before the first report since the game
// last presented a frame, which stays behind every band until it presents
// one again, and the system keys pressed while a band waited.
struct Error_Band_State {
  std::vector<uint32_t> behind; // 0xAARRGGBB rows; empty when none could be read
  int behind_width = 0, behind_height = 0;
  int shown_at_flip = -1;           // the flip count of the band that showed it last
  bool pending_system_keys = false; // F11 or F12 pressed while a band waited
  bool operator==(const Error_Band_State&) const = default;
};

// F11 or F12 pressed while a report waited: the frame loop carries out the
// system keys after the game step; taking the flag clears it.
bool Error_Box_Take_Pending_System_Keys();

// Splits a line for two rows of the band at half its length in bytes, moved
// back to the start of a UTF-8 character.
size_t Error_Box_Split_Point(const std::string& line);

// Where the last command ran, as the debug log writes it after a text:
// " -->[MapEv3/ｺﾓﾝ5/12行]" (the parts of no event left out).
std::string Debug_Location_Tail();
