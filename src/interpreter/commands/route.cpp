// The move-route commands.
// Each handler returns true when its command is done.
#include "interpreter/event_interpreter.h"

bool Event_Interpreter::Command_Move_Route() { return true; }

bool Event_Interpreter::Command_Wait_Move_Routes() { return true; }
