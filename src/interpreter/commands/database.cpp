// The database commands.
// Each handler returns true when its command is done.
#include "interpreter/event_interpreter.h"

bool Event_Interpreter::Command_Database() { return true; }

bool Event_Interpreter::Command_Database_Csv() { return true; }

bool Event_Interpreter::Command_Database_Insert_Remove() { return true; }
