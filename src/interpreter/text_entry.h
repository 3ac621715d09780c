// The text entry that the string command opens, as the run loop finishes
// it, and the key-input step of the key-input commands.
#pragma once

#include <string>

struct Event_Interpreter;

// State of an open entry: 0 still typing, 2 cancelled, any other finished.
int Text_Entry_State(int handle);
// The typed text (UTF-8) of a finished entry.
std::string Text_Entry_Take_Text(int handle);
void Text_Entry_Delete(int handle);

// Finishes an open text entry when the player accepted or cancelled it;
// false while the entry stays open (the interpreter waits).
bool Text_Entry_Step(Event_Interpreter& interpreter);

// The escape form of an entered text: escape marks removed, every backslash
// as the escape form of a literal backslash.
std::string Entered_Text_To_Escaped(const std::string& text);

// One frame of a running key-input command.
void Key_Input_Step(Event_Interpreter& interpreter);
