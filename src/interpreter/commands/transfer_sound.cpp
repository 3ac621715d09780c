// Transfer, sound and the retired speech command.
// Each handler returns true when its command is done.
#include "interpreter/event_interpreter.h"

bool Event_Interpreter::Command_Transfer() { return true; }

bool Event_Interpreter::Command_Sound() { return true; }

bool Event_Interpreter::Command_Speech_Retired() { return true; }
