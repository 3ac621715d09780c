// The download and address command.
// Each handler returns true when its command is done.
#include "interpreter/event_interpreter.h"

bool Event_Interpreter::Command_Download_Or_Open_Url() { return true; }
