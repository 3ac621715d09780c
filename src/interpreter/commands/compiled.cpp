// The compiled forms of the frequent commands, executed inside the dispatcher.
// Each handler returns true when its command is done.
#include "interpreter/event_interpreter.h"

bool Event_Interpreter::Command_Compiled() { return true; }
