// The message and choice commands: show a message, show choices, and their forced close.
// Each handler returns true when its command is done.
#include "interpreter/event_interpreter.h"

bool Event_Interpreter::Command_Show_Message() { return true; }

bool Event_Interpreter::Command_Show_Choices() { return true; }

bool Event_Interpreter::Command_Force_Close_Choices() { return true; }

bool Event_Interpreter::Command_Force_Close_Message() { return true; }
