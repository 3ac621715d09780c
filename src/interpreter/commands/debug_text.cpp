// The debug text commands: write to and clear the debug window's log.
// Each handler returns true when its command is done.
#include "interpreter/event_interpreter.h"

bool Event_Interpreter::Command_Debug_Text() { return true; }

bool Event_Interpreter::Command_Clear_Debug_Text() { return true; }
