// Party, shake and scroll commands.
// Each handler returns true when its command is done.
#include "interpreter/event_interpreter.h"

bool Event_Interpreter::Command_Party() { return true; }

bool Event_Interpreter::Command_Shake_Screen() { return true; }

bool Event_Interpreter::Command_Scroll_Screen() { return true; }
