// Loops, the end of a script, the return to the title, the end of the game,
// the freeze of the map display and the wait.
#include "data/event_command.h"
#include "interpreter/event_interpreter.h"
#include "shell/globals.h"
#include "shell/startup_globals.h"

namespace {

bool Is_Loop_End_Code(int32_t code) { return code == 498 || (code >= 498000 && code <= 498999); }

} // namespace

void Event_Interpreter::Loop_Jump_Out() {
  if (Loop_Indents.empty() || !Commands) return;
  int indent = Loop_Indents.back();
  long last = long(Commands->size()) - 1;
  for (long at = long(Line) + 1; at < last; ++at) {
    const Event_Command& c = (*Commands)[size_t(at)];
    if (Is_Loop_End_Code(c.Code()) && int(c.indent) == indent) {
      Line = int32_t(at);
      Loop_Indents.pop_back();
      Loop_Counts.pop_back();
      return;
    }
  }
}

void Event_Interpreter::Loop_Jump_Back() {
  if (Loop_Indents.empty() || !Commands) return;
  --Loop_Counts.back();
  int indent = Loop_Indents.back();
  // Back to the loop's start command; never before the first command.
  while (Line > 0) {
    --Line;
    if (size_t(Line) < Commands->size() && int((*Commands)[size_t(Line)].indent) == indent) return;
  }
}

bool Event_Interpreter::Command_Loop_Start() {
  Loop_Indents.push_back(Indent());
  Loop_Counts.push_back(Endless_Loop_Count);
  return true;
}

bool Event_Interpreter::Command_Loop_Count() {
  int32_t n = Read_Number(Argument(1));
  Loop_Indents.push_back(Indent());
  Loop_Counts.push_back(int32_t(int64_t(n) - 1 < INT32_MIN ? INT32_MIN : n - 1));
  if (n <= 0) Loop_Jump_Out();
  return true;
}

bool Event_Interpreter::Command_Loop_End() {
  // A loop end without an open loop ends nothing and goes on.
  if (Loop_Counts.empty()) return true;
  if (Loop_Counts.back() <= 0) {
    Loop_Indents.pop_back();
    Loop_Counts.pop_back();
    return true;
  }
  --Loop_Counts.back();
  int indent = Indent();
  while (Line > 0) {
    --Line;
    if (Commands && size_t(Line) < Commands->size() && int((*Commands)[size_t(Line)].indent) == indent) break;
  }
  return true;
}

bool Event_Interpreter::Command_Loop_Break() {
  Loop_Jump_Out();
  return true;
}

bool Event_Interpreter::Command_Loop_Continue() {
  if (!Loop_Counts.empty() && Loop_Counts.back() <= 0)
    Loop_Jump_Out();
  else
    Loop_Jump_Back();
  return true;
}

bool Event_Interpreter::Command_Stop_Event() { return End_Event(); }

bool Event_Interpreter::Command_Erase_Event() { return true; }

bool Event_Interpreter::Command_Return_To_Title() {
  The_Runtime_State.scene_index = 0;
  Title_Return_Reason = 2;
  End_Event();
  return true;
}

// The frame loop ends the program once the scene index is -1.
bool Event_Interpreter::Command_End_Game() {
  The_Runtime_State.scene_index = -1;
  End_Event();
  return true;
}

bool Event_Interpreter::Command_Freeze_Map_Display() {
  The_Screen_State.map_display_on = 0;
  return true;
}

bool Event_Interpreter::Command_Resume_Map_Display() {
  The_Screen_State.map_display_on = 1;
  return true;
}

bool Event_Interpreter::Command_Wait() {
  int32_t n = Read_Number(Argument(1));
  Wait_Counter = n < 0 ? 0 : n;
  return true;
}
