/*
 * Keeps an interpreter's state consistent from one script to the next and whenever the object is
 * copied, moved or destroyed. An interpreter is idle while Commands is null: Pick_Next_Event then
 * copies the chosen script into Own_Commands and Start points Commands at it, until End_Event
 * makes it idle again. Commands, Current_Command, Parent and the global window and download links
 * are raw pointers, so a copy or move must re-aim them after the members are transferred, and the
 * destructor clears the global ones. The remaining functions resolve operands to characters and
 * describe the chain of callers for reports.
 */
#include "interpreter/event_interpreter.h"

#include <algorithm>
#include <utility>

#include "catalog/message_catalog.h"
#include "data/common_event.h"
#include "data/data_messages.h"
#include "data/event_command.h"
#include "data/file_utils.h"
#include "interpreter/text_entry.h"
#include "map/current_map.h"
#include "map/game_character.h"
#include "pictures/screen_state.h"
#include "shell/download.h"
#include "shell/error_display.h"
#include "shell/globals.h"
#include "shell/runtime_state.h"
#include "variables/variable_store.h"

namespace {

// String_Argument returns a reference, so its empty answer needs an object that outlives the call.
const std::string No_Text;

// Index of a command inside a list, or -1 when it is not one of its commands.
long Index_In(const std::vector<Event_Command>& list, const Event_Command* command) {
  if (!command || list.empty()) return -1;
  const Event_Command* first = list.data();
  // The range is half open: in a list of 5 commands a pointer to the last gives 4, and one just
  // past it gives -1.
  if (command < first || command >= first + list.size()) return -1;
  return long(command - first);
}

} // namespace

// Copy and move.

void Event_Interpreter::Copy_From(const Event_Interpreter& other) {
  // Child and Own_Commands are left to the assignment operators, because a copy duplicates them
  // and a move takes them over. Until Adopt_Links has run, Commands and Current_Command may still
  // point into the other interpreter's list.
  Is_Main = other.Is_Main;
  Call_Depth = other.Call_Depth;
  Line = other.Line;
  Waiting_Message = other.Waiting_Message;
  Waiting_Routes = other.Waiting_Routes;
  Waiting_Key_Input = other.Waiting_Key_Input;
  Start_Map_Id = other.Start_Map_Id;
  Map_Event_Id = other.Map_Event_Id;
  Common_Event_Id = other.Common_Event_Id;
  Wait_Counter = other.Wait_Counter;
  Parent = other.Parent;
  std::copy(std::begin(other.Branch_States), std::end(other.Branch_States), Branch_States);
  Commands = other.Commands;
  Auto_Start_Events = other.Auto_Start_Events;
  Loop_Indents = other.Loop_Indents;
  Loop_Counts = other.Loop_Counts;
  Continue_Flag = other.Continue_Flag;
  Key_Input_Keys = other.Key_Input_Keys;
  Key_Input_Pads = other.Key_Input_Pads;
  // The open text entry stays with the interpreter that opened it.
  Text_Entry_Handle = 0;
  Text_Entry_Target = other.Text_Entry_Target;
  Text_Entry_Max_Length = other.Text_Entry_Max_Length;
  Text_Entry_Text = other.Text_Entry_Text;
  Text_Entry_No_Cancel = other.Text_Entry_No_Cancel;
  Key_Input_Mode = other.Key_Input_Mode;
  Download_Pending = other.Download_Pending;
  Awaited_Character = other.Awaited_Character;
  Is_Parallel = other.Is_Parallel;
  Current_Command = other.Current_Command;
  Pending_Store_Target = other.Pending_Store_Target;
  Pending_Store_Source = other.Pending_Store_Source;
  Waiting_Scroll = other.Waiting_Scroll;
}

// After a copy or a move from `other` (whose own list sat at `own_list` and
// whose current command at `current_at` of it): what pointed into `other`
// points into this one.
void Event_Interpreter::Adopt_Links(bool own_list, long current_at) {
  // A list held outside the interpreter does not move with it, so in that case both pointers stay
  // valid as copied.
  if (own_list) {
    Commands = &Own_Commands;
    if (current_at >= 0 && size_t(current_at) < Own_Commands.size())
      Current_Command = &Own_Commands[size_t(current_at)];
  }
  // Direct children are enough: a copied child has already repaired its own children through its
  // copy constructor, and a moved vector keeps its elements at their addresses.
  for (Event_Interpreter& child : Child) child.Parent = this;
}

Event_Interpreter::Event_Interpreter(const Event_Interpreter& other) { *this = other; }

// Being noexcept lets a growing std::vector move its interpreters instead of copying them; a copy
// would come out without the open text entry.
Event_Interpreter::Event_Interpreter(Event_Interpreter&& other) noexcept { *this = std::move(other); }

Event_Interpreter& Event_Interpreter::operator=(const Event_Interpreter& other) {
  if (this == &other) return *this;
  // This must precede Copy_From, since closing stores the old starting text into the old target,
  // and both fields are about to be overwritten.
  if (Text_Entry_Handle != 0) Close_Text_Entry(true);
  Copy_From(other);
  Child = other.Child;
  Own_Commands = other.Own_Commands;
  // A compiled copy's literal operands address the list it was compiled in:
  // these commands take their addresses anew before they run.
  for (Event_Command& c : Own_Commands) c.compiled_stamp = 0;
  bool own_list = other.Commands == &other.Own_Commands;
  // The copied commands live at new addresses, so the position is carried over as an index: if the
  // other one stands at its command 7, this one points at its own command 7.
  Adopt_Links(own_list, own_list ? Index_In(other.Own_Commands, other.Current_Command) : -1);
  return *this;
}

Event_Interpreter& Event_Interpreter::operator=(Event_Interpreter&& other) noexcept {
  if (this == &other) return *this;
  if (Text_Entry_Handle != 0) Close_Text_Entry(true);
  // Both values are taken before the move, because afterwards the other list no longer holds the
  // commands and the index could not be found.
  bool own_list = other.Commands == &other.Own_Commands;
  long current_at = own_list ? Index_In(other.Own_Commands, other.Current_Command) : -1;
  Copy_From(other);
  // A download that waits on the moved interpreter now waits on this one.
  if (The_Download_State.wait_flag == &other.Download_Pending)
    The_Download_State.wait_flag = &Download_Pending;
  Child = std::move(other.Child);
  Own_Commands = std::move(other.Own_Commands);
  Adopt_Links(own_list, current_at);
  // The moved-from interpreter is left idle and without the entry.
  Text_Entry_Handle = other.Text_Entry_Handle;
  // With the handle at 0, the destructor of the moved-from interpreter does not close the entry
  // that now belongs to this one.
  other.Text_Entry_Handle = 0;
  other.Commands = nullptr;
  other.Current_Command = nullptr;
  other.Child.clear();
  return *this;
}

Event_Interpreter::~Event_Interpreter() {
  if (Text_Entry_Handle != 0) Close_Text_Entry(true);
  Forget_Links();
}

// The runtime state's links to this interpreter are cleared, so no window and
// no report reaches a destroyed interpreter.
void Event_Interpreter::Forget_Links() {
  Runtime_State& rs = The_Runtime_State;
  // A link is cleared only when it names this interpreter, so the end of a child leaves a window
  // linked to another interpreter alone.
  if (rs.message_link == this) rs.Link_Message_Window(-1, nullptr);
  if (rs.choice_link == this) rs.Link_Choice_Window(-1, nullptr);
  if (rs.dispatched_interpreter == this) rs.dispatched_interpreter = nullptr;
  // The download worker's end must not write into a destroyed interpreter.
  if (The_Download_State.wait_flag == &Download_Pending) The_Download_State.wait_flag = nullptr;
}

// Lifecycle.

void Event_Interpreter::Setup(int main) {
  Text_Entry_Handle = 0;
  Call_Depth = 0;
  Is_Main = uint8_t(main ? 1 : 0);
  // Clear does not touch Auto_Start_Events, so the list built here lasts across the scripts the
  // main interpreter runs.
  if (main) {
    Auto_Start_Events.clear();
    Add_Auto_Start_Events(0);
  }
  Clear();
}

void Event_Interpreter::Add_Auto_Start_Events(int first) {
  // Nothing filters duplicates: a second call over the same range would list its events twice, so
  // a later call must begin at the first new index.
  for (int i = std::max(first, 0); i < Common_Events.Count(); ++i)
    if (Common_Events[i].Start_Type() == 1) Auto_Start_Events.push_back(i);
}

// Own_Commands is left as it is, and Pick_Next_Event depends on that: it fills the list before
// Start calls this.
void Event_Interpreter::Clear() {
  Start_Map_Id = 0;
  Map_Event_Id = -1;
  Common_Event_Id = -1;
  Waiting_Message = Waiting_Routes = Waiting_Key_Input = 0;
  Wait_Counter = 0;
  Commands = nullptr;
  Current_Command = nullptr;
  Child.clear();
  std::fill(Branch_States, Branch_States + 50, 0);
  Loop_Indents.clear();
  Loop_Counts.clear();
  Key_Input_Keys = Key_Input_Pads = 0;
  Pending_Store_Target = 0;
  Pending_Store_Source = 0;
}

void Event_Interpreter::Start(const std::vector<Event_Command>* commands, int map_event_id,
                              int common_event_id) {
  // Clear has to come first, as it would wipe the IDs and the list pointer set below. The list is
  // not copied, so it must outlive the run.
  Clear();
  Start_Map_Id = The_Current_Map.map_id;
  Map_Event_Id = map_event_id;
  Common_Event_Id = common_event_id;
  Commands = commands;
  Line = 0;
  std::fill(Branch_States, Branch_States + 50, 0);
}

bool Event_Interpreter::End_Event() {
  Commands = nullptr;
  Current_Command = nullptr;
  Line = -1;
  Loop_Indents.clear();
  Loop_Counts.clear();
  if (The_Runtime_State.reload_flag) return true;
  // A called common event on the main chain has a Call_Depth above 0, so the map event's facing is
  // not restored when a called script ends, but when the top-level script does.
  if (Is_Main && Call_Depth == 0 && Map_Event_Id >= 0) {
    if (Game_Event* event = The_Current_Map.Find_Event(Map_Event_Id)) {
      event->Restore_Facing();
      Map_Event_Id = -1;
    }
  }
  return true;
}

void Event_Interpreter::Pick_Next_Event() {
  Current_Map& map = The_Current_Map;
  if (map.page_refresh_request) map.Refresh_Events();
  // A reserved common event runs first; a reservation of a common event that
  // does not exist is reported and dropped.
  Runtime_State& rs = The_Runtime_State;
  int reserved = rs.reserved_event;
  if (reserved >= 0) {
    // Dropping the reservation before the check means a bad number is reported once, not on each
    // later pick.
    rs.reserved_event = -1;
    if (reserved < Common_Events.Count()) {
      Own_Commands = Common_Events[reserved].commands;
      // The map event ID is passed by value before Start resets the field, so the reserved event
      // keeps whichever ID is still set here, -1 included.
      Start(&Own_Commands, Map_Event_Id, reserved);
      return;
    }
    // After the report the search goes on below, so a map event or an automatic common event can
    // still start in this call.
    Show_Error_Box(false, Fill_Message(Message_Text(u"予約されたコモンイベント %d は存在しません。"),
                                       {Number_Text(reserved)}));
  }
  if (Game_Event* event = map.Event_To_Start()) {
    // An automatic page keeps asking; the others start once per request.
    if (event->trigger != 1) {
      event->Clear_Start_Request();
      event->Face_Player_On_Start();
    }
    Own_Commands = event->commands;
    Start(&Own_Commands, event->id, -1);
    return;
  }
  // Each pick searches from the front: while the conditions of two listed events both hold, the
  // earlier one starts every time and the later one waits.
  for (int index : Auto_Start_Events) {
    // The list holds indexes recorded earlier, so each is checked against the present number of
    // common events.
    if (index < 0 || index >= Common_Events.Count()) continue;
    const Common_Event& common = Common_Events[index];
    if (!common.Test_Start_Condition()) continue;
    Own_Commands = common.commands;
    Start(&Own_Commands, -1, index);
    return;
  }
}

// Arguments.

const std::string& Event_Interpreter::String_Argument(int n) const {
  if (!Current_Command || n < 0 || size_t(n) >= Current_Command->strings.size()) return No_Text;
  return Current_Command->strings[size_t(n)];
}

int32_t& Event_Interpreter::Branch_State(int indent) {
  static int32_t scratch;
  if (indent < 0 || indent >= int(std::size(Branch_States))) {
    // Zeroing on each request makes a level such as 500 read as 0 even after something was written
    // to it. The entry is shared by all interpreters, so the reference must not be kept.
    scratch = 0;
    return scratch;
  }
  return Branch_States[indent];
}

// Characters.

Game_Character* Event_Interpreter::Target_Character(int32_t id) { return Character_Of(Read_Number(id)); }

Game_Character* Event_Interpreter::Character_Of(int32_t v) {
  if (v < -7) return nullptr;
  // The followers are numbered backwards from -3: -3 gives Follower(0) and -7 gives Follower(4).
  if (v <= -3) return The_Game_Player.Follower(-3 - v);
  if (v == -2) return &The_Game_Player;
  if (v == -1) return Map_Event_Id == -1 ? nullptr : The_Current_Map.Find_Event(Map_Event_Id);
  return The_Current_Map.Find_Event(v);
}

Move_Route Event_Interpreter::Resolve_Route_Arguments(const Move_Route& route, const Game_Character& target) {
  Move_Route out = route;
  int32_t kept = Map_Event_Id;
  // Read_Number works through the running event, so the target stands in for it while the
  // arguments are read. The old ID is put back after the loop, so no early return may be added in
  // between.
  Map_Event_Id = target.id;
  for (Move_Command& command : out.commands) {
    bool twice = command.code == 28 || command.code == 55;
    for (size_t i = 0; i < command.args.size(); ++i) {
      if (twice) {
        // For these two codes the first argument stays as written and the others are read twice:
        // if the first read yields 12, the stored argument is what Read_Number(12) returns.
        if (i > 0) command.args[i] = Read_Number(Read_Number(command.args[i]));
      } else {
        command.args[i] = Read_Number(command.args[i]);
      }
    }
  }
  Map_Event_Id = kept;
  return out;
}

// Text entry.

void Event_Interpreter::Close_Text_Entry(bool cancelled) {
  The_Runtime_State.key_input_flag = 0;
  Text_Entry_Delete(Text_Entry_Handle);
  // A handle of 0 keeps a later assignment or the destructor from closing the entry a second time.
  Text_Entry_Handle = 0;
  if (cancelled) {
    The_Screen_State.Text_Entry_Result = -1;
    Trace_String_Store(Text_Entry_Target, Text_Entry_Text);
    Text_Entry_No_Cancel = 0;
  }
}

void Event_Interpreter::Apply_Input_Colors() { Text_Entry_Draw(*this); }

std::string Get_Call_Stack_Text(const Event_Interpreter* interpreter, bool upward) {
  auto entry = [](const Event_Interpreter& e) {
    std::string text;
    if (e.Map_Event_Id != -1) text += std::string("Ev") + Int_To_Text(e.Map_Event_Id) + " ";
    if (e.Common_Event_Id != -1) text += std::string("Common") + Int_To_Text(e.Common_Event_Id);
    int line = e.Line - (e.Child.empty() ? 0 : 1);
    return text + " line" + Int_To_Text(line);
  };
  std::string out;
  if (!interpreter) return out;
  if (upward) {
    for (const Event_Interpreter* e = interpreter; e; e = e->Parent) {
      if (!out.empty()) out += " <- \r\n";
      out += entry(*e);
    }
    return out;
  }
  const Event_Interpreter* top = interpreter;
  // The climb stops after 100000 callers at the latest, so a broken Parent chain cannot hold it
  // forever.
  for (int guard = 0; top->Parent && guard < 100000; ++guard) top = top->Parent;
  for (const Event_Interpreter* e = top; e; e = e->Child.empty() ? nullptr : &e->Child[0]) {
    if (!out.empty()) out += " -> \r\n";
    out += entry(*e);
  }
  return out;
}

bool Dispatched_Interpreter_Location(Error_Location& where, std::string* callers) {
  const Event_Interpreter* running = The_Runtime_State.dispatched_interpreter;
  if (!running) return false;
  where.map_event_id = running->Map_Event_Id;
  where.common_event_id = running->Common_Event_Id;
  where.line = running->Line;
  // The text begins with the caller, since the running interpreter's own place is already in the
  // location. At the top level the string is left untouched, so it should come in empty.
  if (callers && running->Parent) *callers = Get_Call_Stack_Text(running->Parent, true);
  return true;
}

void End_Message_Wait(Event_Interpreter& interpreter) { interpreter.Waiting_Message = 0; }

void Choose_Branch(Event_Interpreter& interpreter, int indent, int value) {
  // The table is checked here rather than through Branch_State, whose scratch entry would accept
  // the value and lose it. An indent outside the table changes neither the branch state nor the
  // wait.
  if (indent < 0 || indent >= int(std::size(interpreter.Branch_States))) return;
  interpreter.Branch_States[indent] = value;
  interpreter.Waiting_Message = 0;
}
