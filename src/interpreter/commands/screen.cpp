// Screen tone and transition commands.
// Each handler returns true when its command is done.
#include "interpreter/event_interpreter.h"

bool Event_Interpreter::Command_Screen_Tone() { return true; }

bool Event_Interpreter::Command_Transition_Settings() { return true; }

bool Event_Interpreter::Command_Transition_Freeze() { return true; }

bool Event_Interpreter::Command_Transition_Run() { return true; }
