// Loops, the end of a script, the return to the title, the end of the game,
// the freeze of the map display and the wait.
#include "catalog/message_catalog.h"
#include "data/event_command.h"
#include "interpreter/event_interpreter.h"
#include "map/current_map.h"
#include "map/game_character.h"
#include "pictures/screen_state.h"
#include "platform/graph.h"
#include "shell/error_display.h"
#include "shell/globals.h"
#include "shell/runtime_state.h"
#include "shell/screen_metrics.h"
#include "variables/variable_store.h"

namespace {

bool Is_Loop_End_Code(int32_t code) { return code == 498 || (code >= 498000 && code <= 498999); }

// The nearest command before Line with the indent, or -1 when there is none:
// the scan stops at the first command of the list.
int32_t Earlier_Line_With_Indent(const Event_Interpreter& e, int indent) {
  if (!e.Commands) return -1;
  int32_t at = e.Line;
  if (at > int32_t(e.Commands->size())) at = int32_t(e.Commands->size());
  while (--at >= 0)
    if (int((*e.Commands)[size_t(at)].indent) == indent) return at;
  return -1;
}

} // namespace

void Event_Interpreter::Loop_Jump_Out() {
  if (Loop_Indents.empty() || !Commands) return;
  int indent = Loop_Indents.back();
  long last = long(Commands->size()) - 1;
  for (long at = Line < 0 ? 0 : long(Line) + 1; at < last; ++at) {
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
  // Back to the loop's start command; without one before it nothing changes.
  int32_t start = Earlier_Line_With_Indent(*this, Loop_Indents.back());
  if (start < 0) return;
  --Loop_Counts.back();
  Line = start;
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
  // Back to the loop's start; a loop end with no earlier command of its
  // indent ends the loop instead.
  int32_t start = Earlier_Line_With_Indent(*this, Indent());
  if (start < 0) {
    Loop_Indents.pop_back();
    Loop_Counts.pop_back();
    return true;
  }
  --Loop_Counts.back();
  Line = start;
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

// Erasing the running map event ends its script; erasing another one moves
// the script on by one command in the next frame.
bool Event_Interpreter::Command_Erase_Event() {
  const int32_t event_id = Read_Number(Argument(1));
  int32_t fade = Read_Number(Argument(2));
  if (fade < 0) fade = 0;
  // The running event is meant by -1 or less as written; a negative value
  // read from a variable names no event.
  if (Argument(1) >= 0) {
    if (Game_Event* event = The_Current_Map.Find_Event(event_id)) event->Start_Erase(fade);
    ++Line;
    return false;
  }
  if (Map_Event_Id < 0) {
    // No map event to erase: reported once (for a common event), then the
    // script goes on with the next command.
    if (Common_Event_Id >= 0)
      Show_Error_Box(
          true, Message_Text(u"【エラー】イベントの一時消去：コモンイベントを一時消去することはできません。"),
          Get_Error_Location_Text(), "");
    return true;
  }
  if (The_Current_Map.map_id != Start_Map_Id) {
    End_Event();
    return false;
  }
  if (Game_Event* event = The_Current_Map.Find_Event(Map_Event_Id)) event->Start_Erase(fade);
  End_Event();
  if (Is_Main && Call_Depth == 0) Pick_Next_Event();
  return false;
}

bool Event_Interpreter::Command_Return_To_Title() {
  The_Runtime_State.scene_index = 0;
  Title_Return_Reason = 2;
  End_Event();
  return true;
}

// The frame loop ends the program (the shutdown and the exit of the process)
// once the scene index is -1; the interpreter cannot reach the driver.
bool Event_Interpreter::Command_End_Game() {
  The_Runtime_State.scene_index = -1;
  End_Event();
  return true;
}

// While the map display is off the frame shows the copy taken here; a
// display already frozen keeps its copy.
bool Event_Interpreter::Command_Freeze_Map_Display() {
  if (The_Screen_State.map_display_on == 0) return true;
  The_Screen_State.map_display_on = 0;
  Draw_Screen_Copy_To_Graph(0, 0, The_Screen_Metrics.width, The_Screen_Metrics.height,
                            The_Runtime_State.frozen_map);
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
