// The map editing commands.
// Each handler returns true when its command is done.
#include "interpreter/event_interpreter.h"

bool Event_Interpreter::Command_Move_During_Events_On() { return true; }

bool Event_Interpreter::Command_Move_During_Events_Off() { return true; }

bool Event_Interpreter::Command_Change_Tile_Setting() { return true; }

bool Event_Interpreter::Command_Change_Tile_Set() { return true; }

bool Event_Interpreter::Command_Set_Map_Tile() { return true; }
