// The per-frame run of an interpreter: its waits, the runaway guard, the
// abort of the main script, the child, the text entry, and the dispatcher
// that executes commands one after another.
#include <algorithm>
#include <string>

#include "catalog/message_catalog.h"
#include "data/data_messages.h"
#include "data/database.h"
#include "data/event_command.h"
#include "data/game_settings.h"
#include "interpreter/command_table.h"
#include "interpreter/compiled_forms.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/text_entry.h"
#include "map/current_map.h"
#include "map/game_character.h"
#include "pictures/screen_state.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "shell/error_display.h"
#include "shell/globals.h"
#include "shell/input_state.h"
#include "shell/runtime_state.h"
#include "shell/screen_metrics.h"
#include "text/message_window.h"
#include "variables/variable_store.h"

namespace {

// What a line past the end of a list reads as: the end of the list.
const Event_Command& End_Command() {
  static const Event_Command end = [] {
    Event_Command c;
    c.args = {Event_Command_End_Code};
    return c;
  }();
  return end;
}

bool Anyone_On_Forced_Route() {
  if (The_Game_Player.forced_route) return true;
  for (int k = 0; k < The_Game_Player.Follower_Count(); ++k)
    if (const Game_Character* f = The_Game_Player.Follower(k); f && f->forced_route) return true;
  for (const Game_Event& event : The_Current_Map.events)
    if (event.forced_route) return true;
  return false;
}

void Clear_Forced_Routes() {
  The_Game_Player.forced_route = 0;
  for (int k = 0; k < The_Game_Player.Follower_Count(); ++k)
    if (Game_Character* f = The_Game_Player.Follower(k)) f->forced_route = 0;
  for (Game_Event& event : The_Current_Map.events) event.forced_route = 0;
}

// Microseconds this frame's scripts have run: the time since they began,
// less the time the player was waited for (a report, a message box, a
// question).
int64_t Scripts_Run_Us(int64_t now) {
  const Runtime_State& rs = The_Runtime_State;
  if (rs.scripts_start_us < 0) return 0;
  return now - rs.scripts_start_us - (Time_Get_Player_Wait_Us() - rs.scripts_wait_start_us);
}

// The frame's scripts begin to run: their clock starts.
void Start_Scripts_Clock() {
  Runtime_State& rs = The_Runtime_State;
  if (rs.scripts_start_us >= 0) return;
  rs.scripts_start_us = Time_Get_Now_Us();
  rs.scripts_wait_start_us = Time_Get_Player_Wait_Us();
}

void Report_Runaway() {
  Runtime_State& rs = The_Runtime_State;
  if (rs.scripts_out_of_time) {
    // Stopped by the clock: the frame took too long, whatever its count.
    const int64_t run_ms = Scripts_Run_Us(Time_Get_Now_Us()) / 1000;
    Show_Error_Box(
        true,
        Fill_Message(Message_Text(u"1フレームの処理時間が %d "
                                  u"msになっています、1フレームの処理はなるべく%dms以下にしてください"),
                     {Number_Text(run_ms), Number_Text(16LL * The_Screen_Metrics.frame_interval)}),
        "", Get_Error_Location_Text());
    return;
  }
  int64_t elapsed_ms = (Time_Get_Now_Us() - rs.step_stamps_us[0]) / 1000;
  std::string timing;
  if (elapsed_ms >= 17LL * The_Screen_Metrics.frame_interval)
    timing = Fill_Message(
        Message_Text(
            u"1フレームの処理時間が %d msになっています、1フレームの処理はなるべく%dms以下にしてください"),
        {Number_Text(elapsed_ms), Number_Text(16LL * The_Screen_Metrics.frame_interval)});
  Show_Error_Box(
      true, Message_Text(u"1フレームあたりの処理が500万回を越えました！ 無限ループに入った疑いがあります"),
      timing, Get_Error_Location_Text());
}

bool Scene_Stopped() { return The_Runtime_State.scene_index <= 0; }

int64_t Frame_Time_Limit_Us = Interpreter_Frame_Time_Limit_Us;

// The guard looks at the clock and at a termination request whenever the
// frame's count passes a multiple of this (of the long one in runs of
// compiled variable commands, which cost a few nanoseconds each).
constexpr int32_t Guard_Look_Interval = 64;
constexpr int32_t Guard_Look_Interval_Compiled = 1024;

// True when the frame's scripts must stop now: the program was asked to end
// (the scene stops), or they have used up the frame's time (the counter goes
// to the limit, so the runaway guard reports that the frame took too long).
bool Guard_Stops_Scripts() {
  Runtime_State& rs = The_Runtime_State;
  if (Process_Termination_Requested()) {
    rs.scene_index = -1;
    rs.Command_Counter = Interpreter_Command_Limit;
    return true;
  }
  Start_Scripts_Clock();
  if (Scripts_Run_Us(Time_Get_Now_Us()) <= Frame_Time_Limit_Us) return false;
  rs.Command_Counter = Interpreter_Command_Limit;
  rs.scripts_out_of_time = 1;
  return true;
}

} // namespace

void Interpreter_Set_Frame_Time_Limit_Us(int64_t limit_us) {
  Frame_Time_Limit_Us = limit_us > 0 ? limit_us : Interpreter_Frame_Time_Limit_Us;
}

bool Interpreter_Count_Steps(int64_t steps) {
  Runtime_State& rs = The_Runtime_State;
  if (Process_Termination_Requested()) return !Guard_Stops_Scripts();
  if (steps <= 0) return rs.Command_Counter < Interpreter_Command_Limit;
  const int32_t before = rs.Command_Counter;
  const int64_t after = std::min<int64_t>(int64_t(before) + steps, Interpreter_Command_Limit);
  rs.Command_Counter = int32_t(after);
  if (after >= Interpreter_Command_Limit) return false;
  // The guard looks at the frame's time between the steps as it does
  // between commands, so that one long range cannot hold the frame.
  return before / Guard_Look_Interval == after / Guard_Look_Interval || !Guard_Stops_Scripts();
}

void Event_Interpreter::Run() {
  if (Game_Loaded_Flag) return;
  Current_Map_Event_Id = Map_Event_Id;
  Current_Common_Event_Id = Common_Event_Id;
  Current_Line = Line;
  while (Run_Pass()) {
  }
}

// One pass of the run loop; false ends the frame for this interpreter.
bool Event_Interpreter::Run_Pass() {
  Runtime_State& rs = The_Runtime_State;
  // The runaway guard: report, restart the count and pause. Every so often
  // it looks at the frame's time and at a request to end the program first.
  // When the frame's time ran out the other interpreters wait for the next
  // frame.
  ++rs.Command_Counter;
  if (rs.Command_Counter <= Interpreter_Command_Limit && !rs.scripts_out_of_time &&
      (rs.Command_Counter % Guard_Look_Interval == 0 || Process_Termination_Requested()) &&
      Guard_Stops_Scripts())
    rs.Command_Counter = Interpreter_Command_Limit + 1;
  if (rs.Command_Counter > Interpreter_Command_Limit) {
    if (rs.scene_index < 0) return false; // the program ends
    Report_Runaway();
    Wait_Counter = 3;
    rs.Command_Counter = 0;
  } else if (rs.scripts_out_of_time) {
    return false;
  }
  // The abort command: the main script is abandoned with all its waits.
  if (Abort_Request == 1 && Is_Main) {
    Abort_Request = 0;
    Child.clear(); // the whole chain of children, the deepest first
    if (Text_Entry_Handle != 0) Close_Text_Entry(true);
    Download_Pending = 0;
    if (Waiting_Message) {
      if (Window_Links.message) Window_Links.message->Close();
      if (Window_Links.choice) Window_Links.choice->Close();
      Waiting_Message = 0;
    }
    Continue_Flag = 1;
    if (rs.Transition_Running()) rs.End_Transition();
    Awaited_Character = No_Awaited_Character;
    if (Waiting_Routes) {
      Clear_Forced_Routes();
      Waiting_Routes = 0;
    }
    Waiting_Scroll = 0;
    Waiting_Key_Input = 0;
    Wait_Counter = 0;
    End_Event();
  }
  // The child runs first; its caller waits until it has ended.
  if (!Child.empty()) Child[0].Run();
  if (Game_Loaded_Flag || Scene_Stopped()) return false;
  if (!Child.empty() && !Child[0].Is_Running()) {
    if (Pending_Store_Target != 0) {
      int slot = Pending_Store_Source % 100;
      if (slot >= 5 && slot <= 9)
        Trace_String_Store(Pending_Store_Target, Read_String(Pending_Store_Source));
      else
        Trace_Number_Store(Pending_Store_Target, Read_Number(Pending_Store_Source));
      Pending_Store_Target = 0;
      Pending_Store_Source = 0;
    }
    Child.clear();
  }
  if (!Child.empty()) return false;
  // An open text entry of the string command.
  if (Text_Entry_Handle != 0 && !Text_Entry_Step(*this)) return false;
  if (Download_Pending != 0 || Waiting_Message) return false;
  if (Continue_Flag == 0) {
    ++Line;
    Continue_Flag = 1;
    return false;
  }
  if (rs.Transition_Running()) return false;
  if (Awaited_Character != No_Awaited_Character) {
    const Game_Character* c = Target_Character(Argument(1));
    if (c && c->forced_route) return false;
    Awaited_Character = No_Awaited_Character;
  }
  if (Waiting_Routes) {
    if (Anyone_On_Forced_Route()) return false;
    Waiting_Routes = 0;
  }
  if (Waiting_Scroll) {
    if (The_Current_Map.Is_Scrolling()) return false;
    Waiting_Scroll = 0;
  }
  if (Waiting_Key_Input) {
    Key_Input_Step(*this);
    return false;
  }
  if (Wait_Counter > 0) {
    Wait_Counter -= The_Screen_Metrics.frame_interval;
    return false;
  }
  if (rs.map_change_request && rs.target_map != The_Current_Map.map_id) return false;
  if (rs.scene_index == 0) return false;
  if (!Commands) {
    if (Is_Main && Call_Depth == 0) Pick_Next_Event();
    if (!Commands) return false;
  }
  Current_Map_Event_Id = Map_Event_Id;
  Current_Common_Event_Id = Common_Event_Id;
  Current_Line = Line;
  The_Current_Map.page_refresh_request = 1;
  rs.dispatched_interpreter = this;
  bool go_on = Dispatch();
  if (rs.dispatched_interpreter == this) rs.dispatched_interpreter = nullptr;
  if (!go_on) return false;
  if (Scene_Stopped()) return false;
  if (Db_Read_Error_Flag) {
    Show_Error_Box(
        true,
        Fill_Message(Message_Text(u"Ev%d Common%d Line%d DBの存在しない部分を読みに行こうとしました"),
                     {Number_Text(Map_Event_Id), Number_Text(Common_Event_Id), Number_Text(Line)}),
        "", "");
    Db_Read_Error_Flag = 0;
  }
  if (Game_Loaded_Flag) return false;
  ++Line;
  return true;
}

bool Event_Interpreter::Dispatch() {
  Runtime_State& rs = The_Runtime_State;
  Start_Scripts_Clock();
  --Line;
  while (rs.Command_Counter < Interpreter_Command_Limit && !rs.reload_flag) {
    ++Line;
    Current_Line = Line;
    // A line outside the list reads as the end of the list, so no list has
    // to end with its end command.
    if (!Commands) return true;
    const bool inside = Line >= 0 && size_t(Line) < Commands->size();
    Current_Command = inside ? &(*Commands)[size_t(Line)] : &End_Command();
    // The compiled variable command, the most frequent one, runs right here,
    // a run of them at a time.
    if (inside && Is_Compiled_Variable_Code(Current_Command->Code()) && Run_Compiled_Variables()) {
      if (rs.Command_Counter >= Interpreter_Command_Limit) return true;
      continue;
    }
    // So do the plain ones the fast path takes; the guard looks at the time
    // when the run's count passed a multiple of its interval.
    const int32_t before = rs.Command_Counter;
    if (inside && Current_Command->Code() == 121 && Run_Plain_Variables()) {
      if (rs.Command_Counter >= Interpreter_Command_Limit) return true;
      if ((before / Guard_Look_Interval != rs.Command_Counter / Guard_Look_Interval ||
           Process_Termination_Requested()) &&
          Guard_Stops_Scripts())
        return true;
      continue;
    }
    // After a command that reached a file, a picture, the screen or the
    // network the guard looks at the clock at once: the frame's time holds
    // to within one such command.
    const Command_Slot& slot = Find_Command(Current_Command->Code());
    rs.report_interpreter = nullptr; // the command's own reports are counted from here
    if (slot.kind == Command_Kind::Returns) {
      const bool go_on = (this->*slot.handler)();
      if (slot.costly && !rs.scripts_out_of_time && rs.Command_Counter < Interpreter_Command_Limit)
        Guard_Stops_Scripts();
      return go_on;
    }
    if (slot.handler) (this->*slot.handler)();
    if (++rs.Command_Counter >= Interpreter_Command_Limit) return true;
    // A command that counted steps of its own (a range) may pass several
    // multiples of the interval at once.
    if ((slot.costly || before / Guard_Look_Interval != rs.Command_Counter / Guard_Look_Interval ||
         Process_Termination_Requested()) &&
        Guard_Stops_Scripts())
      return true;
  }
  return true;
}

// The run of compiled variable commands from Line: the list, the line and
// the count are held in locals, so the stores through the operand addresses
// make the compiler reload none of them. Stops before the first command that
// is not one of them (or not from the current compilation) and at the frame's
// limit, with Line on the last command run. False when none ran.
bool Event_Interpreter::Run_Compiled_Variables() {
  if (The_Compiled_Stamp.storage_generation != Operand_Storage_Generation()) return false;
  const uint32_t stamp = The_Compiled_Stamp.stamp;
  const Event_Command* const list = Commands->data();
  const long size = long(Commands->size());
  const long first = Line;
  long line = first;
  int32_t counter = The_Runtime_State.Command_Counter;
  while (line < size && Run_Compiled_Variable_Of(list[line], stamp)) {
    ++line;
    if (++counter >= Interpreter_Command_Limit) break;
    if (counter % Guard_Look_Interval_Compiled == 0 || Process_Termination_Requested()) {
      The_Runtime_State.Command_Counter = counter;
      if (Guard_Stops_Scripts()) {
        counter = The_Runtime_State.Command_Counter;
        break;
      }
    }
  }
  if (line == first) return false;
  Line = line - 1;
  Current_Line = Line;
  Current_Command = &list[Line];
  The_Runtime_State.Command_Counter = counter;
  return true;
}

bool Event_Interpreter::Skip_To_Indent() {
  if (!Commands) return true;
  int indent = Indent();
  long size = long(Commands->size());
  // Stops on the last command at the latest, never past the list.
  while (Line + 1 < size - 1 && Line + 1 >= 0 && int((*Commands)[size_t(Line + 1)].indent) != indent) ++Line;
  return true;
}
