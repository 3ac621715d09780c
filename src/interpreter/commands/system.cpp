// File operations, the restart of the game, the abort of the main script and
// the extended command.
#include "interpreter/event_interpreter.h"

bool Event_Interpreter::Command_File_Operation() { return true; }

bool Event_Interpreter::Command_Restart_Game() { return true; }

bool Event_Interpreter::Command_Abort_Main_Event() {
  Abort_Request = 1;
  return true;
}

bool Event_Interpreter::Command_Extended() { return true; }
