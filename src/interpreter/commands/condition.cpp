// The condition commands over numbers and over strings.
// Each handler returns true when its command is done.
#include "interpreter/event_interpreter.h"

bool Event_Interpreter::Command_Condition_Numbers() { return true; }

bool Event_Interpreter::Command_Condition_Strings() { return true; }
