#include "data/event_command.h"

bool Move_Command::Read(int) { return false; }
bool Move_Command::Write_Save() const { return true; }
bool Move_Route::Read(int) { return false; }
bool Move_Route::Write_Save() const { return true; }
bool Event_Command::Read() { return false; }

std::vector<Event_Command> Event_Command_End_List() {
  std::vector<Event_Command> list(1);
  list[0].args[0] = Event_Command_End_Code;
  return list;
}

void Event_Command_Mark_End(std::vector<Event_Command>& commands) {
  if (commands.empty()) commands.resize(1);
  Event_Command& last = commands.back();
  if (last.args.empty()) last.args.resize(1);
  last.args[0] = Event_Command_End_Code;
}
