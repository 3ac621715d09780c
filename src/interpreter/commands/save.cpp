// The save and load commands.
// Each handler returns true when its command is done.
#include "interpreter/event_interpreter.h"

bool Event_Interpreter::Command_Save_Load() { return true; }

bool Event_Interpreter::Command_Read_Save_Data() { return true; }

bool Event_Interpreter::Command_Write_Save_Data() { return true; }
