// The branch case commands: case start, case end and branch end.
// Each handler returns true when its command is done.
#include "interpreter/event_interpreter.h"

bool Event_Interpreter::Command_Case_Start() { return true; }

bool Event_Interpreter::Command_Case_End() { return true; }

bool Event_Interpreter::Command_Branch_End() { return true; }
