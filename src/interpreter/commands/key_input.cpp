// The key-input commands: wait for a key, simulate keys, key permissions.
// Each handler returns true when its command is done.
#include "interpreter/event_interpreter.h"
#include "interpreter/text_entry.h"

bool Event_Interpreter::Command_Key_Input() { return true; }

bool Event_Interpreter::Command_Simulate_Key_Input() { return true; }

bool Event_Interpreter::Command_Key_Input_Permission() { return true; }

void Key_Input_Step(Event_Interpreter&) {}
