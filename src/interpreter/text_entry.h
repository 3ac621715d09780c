// The text entry that the string command opens, as the run loop finishes
// it, and the key-input step of the key-input commands.
#pragma once

#include <cstdint>
#include <string>

struct Event_Interpreter;

// What the string command asks of a new text entry.
struct Text_Entry_Request {
  int32_t target = 0;             // variable that receives the entered text
  int32_t max_length = 0;         // as the command reads it, before the game's length rule
  bool cancel_allowed = false;    // the Escape key cancels the entry
  bool start_with_target = false; // the entry starts with the target's current text
  std::string restore_text;       // stored back into the target when the entry is cancelled
};

// Opens the one text entry for `interpreter`: sets the runtime state's
// text-entry-active flag and Text_Entry_Result (1, open), the entry's font
// and the input method, creates and activates the platform line and fills
// the interpreter's text-entry fields. False, with nothing changed, while
// another entry is open: the command returns not finished and tries again.
bool Text_Entry_Open(Event_Interpreter& interpreter, const Text_Entry_Request& request);

// The maximum length of an entry: for game data of version 229 or below, or
// a game not in UTF-8, the asked length x 1.5 (truncated); then 4..5000.
int32_t Text_Entry_Length(int32_t asked);

// State of an open entry: 0 still typing, 2 cancelled, any other finished.
int Text_Entry_State(int handle);
// The typed text (UTF-8) of a finished entry.
std::string Text_Entry_Take_Text(int handle);
void Text_Entry_Delete(int handle);

// Finishes an open text entry when the player accepted or cancelled it;
// false while the entry stays open (the interpreter waits).
bool Text_Entry_Step(Event_Interpreter& interpreter);

// Draws the open entry of the innermost interpreter of the chain, in the
// key-input colours of the system database and the screen state's font
// type, at the screen state's input text position.
void Text_Entry_Draw(const Event_Interpreter& interpreter);

// The escape form of an entered text: escape marks removed, every backslash
// as the escape form of a literal backslash.
std::string Entered_Text_To_Escaped(const std::string& text);

// One frame of a running key-input command.
void Key_Input_Step(Event_Interpreter& interpreter);
