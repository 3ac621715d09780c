// The event interpreter: runs one command list of an event script, frame by
// frame. One exists for the main script (held by the screen state), one per
// parallel map event and common-event runner, and one child per call of
// another event (owned by its caller).
#pragma once

#include "shell/globals.h"

#include <cstdint>
#include <string>
#include <vector>

#include "data/event_command.h"

struct Game_Character;

// Deepest chain of called events (common events and map events alike); a
// call beyond it is reported and refused, so a script that calls itself
// cannot exhaust the native stack.
constexpr int Interpreter_Max_Call_Depth = 500;
constexpr int Interpreter_Max_Chain_Length = 1000;
// Commands all interpreters together may run in one frame before the
// runaway guard reports a suspected endless loop.
constexpr int32_t Interpreter_Command_Limit = 5000000;
// How long the frame's scripts together may run before the runaway guard
// stops them for the frame and reports that the frame took too long, so that
// no loop of costly commands keeps a frame from ending for longer. Only the
// time the scripts run counts: a wait for the player (a report waiting for
// its key, a message box, a question) does not. The guard stops scripts
// between commands: a command that has begun finishes and stores its result,
// however long it takes, unless the program is asked to end; a range of
// variables stops between its IDs, those written so far keeping their values.
constexpr int64_t Interpreter_Frame_Time_Limit_Us = 10000000;
// Sets the limit the guard holds the frame's scripts to (0 or less: the ten
// seconds above again). A headless run that plays many short games one after
// another (a fuzzer) sets a small one, so that an endless loop costs it
// milliseconds rather than ten seconds; the limit outlives a reset of the
// world, as the clock's settings do.
void Interpreter_Set_Frame_Time_Limit_Us(int64_t limit_us);

// Counts `steps` of work inside one command (each further ID of a range)
// toward the frame's command limit, the guard looking at the frame's time as
// the count passes its intervals. False when the command must stop here: the
// limit is reached or the frame's time has run out (the runaway guard then
// takes over), or the program is asked to end.
bool Interpreter_Count_Steps(int64_t steps);
// Branch-state value: a branch of this block has been taken.
constexpr int32_t Branch_Taken = -100;
// Awaited_Character when no character's route is awaited.
constexpr int32_t No_Awaited_Character = -1000;
// Loop count of an endless loop.
constexpr int32_t Endless_Loop_Count = 2000000000;

// Whether the fast path of plain variable commands runs the command as it
// was last decoded (false before its first run, and for the commands the
// general path runs).
bool Plain_Form_Runs_Fast(const Event_Command& command);

struct Event_Interpreter {
  uint8_t Is_Main = 0;                  // the main interpreter (and children of its common-event calls)
  int32_t Call_Depth = 0;               // 0 top level; a called common event adds 1
  int32_t Line = 0;                     // index of the current command; -1 after the end of a list
  uint8_t Waiting_Message = 0;          // a message or choice window is open for this interpreter
  uint8_t Waiting_Routes = 0;           // waits until no character runs a forced move route
  uint8_t Waiting_Key_Input = 0;        // a key-input command is in progress
  int32_t Start_Map_Id = 0;             // current map when the list was started
  int32_t Map_Event_Id = -1;            // map event whose script runs, -1 none
  int32_t Common_Event_Id = -1;         // common event whose script runs, -1 none
  int32_t Wait_Counter = 0;             // remaining wait in sixtieths of a second
  std::vector<Event_Interpreter> Child; // the interpreter of a called event (0 or 1)
  Event_Interpreter* Parent = nullptr;  // for a child, its caller
  int32_t Branch_States[500] = {};      // one state per indent level (Branch_Taken: a branch was taken)
  const std::vector<Event_Command>* Commands = nullptr; // the list being run, null while idle
  std::vector<Event_Command> Own_Commands;              // a private copy that Commands may point at
  std::vector<int32_t> Auto_Start_Events;               // common events of start type 1 (indexes, in order)
  std::vector<int32_t> Loop_Indents;                    // indent of each open loop, innermost last
  std::vector<int32_t> Loop_Counts;                     // passes left after the current one
  uint8_t Continue_Flag = 1;  // 0: once free of waits, step past the command and end the frame
  int32_t Key_Input_Keys = 0; // work values of the key-input commands
  int32_t Key_Input_Pads = 0;
  int32_t Text_Entry_Handle = 0; // open text entry of the string command, 0 none
  int32_t Text_Entry_Target = 0; // string variable that receives the entered text
  int32_t Text_Entry_Max_Length = 0;
  std::string Text_Entry_Text;      // the starting text, stored back on cancel
  int32_t Text_Entry_No_Cancel = 0; // 1: the entry may not be cancelled
  int32_t Key_Input_Mode = 0;
  int32_t Download_Pending = 0;                     // not 0 while a download of the download command runs
  int32_t Awaited_Character = No_Awaited_Character; // character whose move route is awaited
  int32_t Is_Parallel = 0; // interpreters of runners and parallel map events, and their children
  const Event_Command* Current_Command = nullptr; // the command being executed
  int32_t Pending_Store_Target = 0; // caller's variable for a called common event's result, 0 none
  int32_t Pending_Store_Source = 0; // callee's self variable that holds the result
  uint8_t Waiting_Scroll = 0;       // waits until the map's scroll has finished

  Event_Interpreter() = default;
  // Copies member by member, the child included; the copy's child calls the
  // copy its parent, and a list or command held in Own_Commands is the copy's
  // (its compiled commands take their operand addresses anew before they run).
  Event_Interpreter(const Event_Interpreter& other);
  Event_Interpreter(Event_Interpreter&& other) noexcept;
  Event_Interpreter& operator=(const Event_Interpreter& other);
  Event_Interpreter& operator=(Event_Interpreter&& other) noexcept;
  // Closes an open text entry (the target gets its starting text back) and
  // forgets every link of the runtime state to this interpreter.
  ~Event_Interpreter();

  // Lifecycle.
  void Setup(int main);
  // Adds the common events of start type 1 from index `first` on to
  // Auto_Start_Events, in order: at the setup and for events inserted later.
  void Add_Auto_Start_Events(int first);
  void Clear();
  void Start(const std::vector<Event_Command>* commands, int map_event_id, int common_event_id);
  bool Is_Running() const { return Commands != nullptr; }
  // Code -1: the end of the list.
  bool End_Event();
  // The main interpreter's choice of its next script when idle.
  void Pick_Next_Event();

  // The run loop and the dispatcher.
  void Run();
  bool Dispatch();
  bool Run_Compiled_Variables();
  // The run of plain variable commands from Line whose decoded operands the
  // fast path takes (variable.cpp); false when none ran.
  bool Run_Plain_Variables();
  // Moves Line to the command before the next one of the current indent.
  bool Skip_To_Indent();

  // Arguments of the current command: 0 or an empty text when missing, so no
  // handler reads past what the command holds.
  int32_t Argument(int n) const {
    if (!Current_Command || size_t(unsigned(n)) >= Current_Command->args.size()) return 0;
    return Current_Command->args[size_t(n)];
  }
  const std::string& String_Argument(int n) const;
  int Argument_Count() const { return Current_Command ? int(Current_Command->args.size()) : 0; }
  int Indent() const { return Current_Command ? int(Current_Command->indent) : 0; }
  // The branch state of an indent level; a level outside the table yields a
  // scratch entry, so no indent reaches outside the table.
  int32_t& Branch_State(int indent);

  // Variables through the running event: operand forms rewritten, the map
  // selector set, then the variable store.
  int32_t Read_Number(int32_t id);
  std::string Read_String(int32_t id);
  // The same string where the store keeps it, read without a copy
  // (Variable_Store::Kept_String), else Read_String's text put into `own`.
  const std::string& Read_String_In_Place(int32_t id, std::string& own);
  // Stores of a script, with the value-watch trace. An append traces the
  // text the ID then holds, and adds `text` where the store keeps the ID's
  // text (Variable_Store::Append_String), stopped by a request to end.
  void Trace_Number_Store(int32_t id, int32_t value);
  void Trace_String_Store(int32_t id, const std::string& text);
  void Trace_String_Append(int32_t id, const std::string& text);

  // The character an ID operand names (read as a number first), or null.
  Game_Character* Target_Character(int32_t id);
  // The character a value already read names: -7..-3 the followers, -2 the
  // player, -1 this interpreter's map event, 0 and up a map event; or null.
  Game_Character* Character_Of(int32_t value);
  // A copy of a route whose numeric arguments are read through the variables
  // of `target`, the character the current command moves.
  Move_Route Resolve_Route_Arguments(const Move_Route& route, const Game_Character& target);

  // Starts a child on a called event's commands (a common event's call also
  // raises the depth and passes on the main flag); null, with a report, when
  // the chain of callers is already at its limit.
  Event_Interpreter* Start_Child(const std::vector<Event_Command>* commands, int map_event_id,
                                 int common_event_id, bool common_call);
  // This interpreter and its callers.
  int Chain_Length() const;
  // The number of a called common event (relative IDs from 600,000 on).
  int32_t Resolve_Common_Number(int32_t id) const;
  // Text with its value codes expanded for this event.
  std::string Expand_Values(const std::string& text) const;
  // Calls common event n with the arguments of the call word.
  void Call_Common_Event(int32_t n, int32_t word);
  // Loop marks of the label search applied to the loop stacks.
  void Apply_Loop_Marks(const std::vector<int32_t>& marks);

  // Once per drawn frame: sets the key-input text colours of the innermost
  // running text entry.
  void Apply_Input_Colors();

  // Closes an open text entry; `cancelled` stores the starting text back.
  void Close_Text_Entry(bool cancelled);

  // The message window's exchange: waits for the window, links it to this
  // interpreter and leaves the text for it (an empty text is one space).
  void Queue_Message_Text(std::string text);
  // Leaves a choices command's expanded texts for the choice window and waits
  // for the selection; false when every text is empty and the list closed at
  // once with the cancel value written to the branch state.
  bool Setup_Choices(const Event_Command& command);

  // Command handlers, one per code, grouped by family (one file each).
  // Kind R handlers: false keeps the line for the next frame.
  bool Command_Show_Message();
  bool Command_Show_Choices();
  bool Command_Force_Close_Choices();
  bool Command_Force_Close_Message();
  bool Command_Debug_Text();
  bool Command_Clear_Debug_Text();
  bool Command_Condition_Numbers();
  bool Command_Condition_Strings();
  bool Command_Set_Variable();
  bool Command_String_Operation();
  // The string operation's file and query codes (5 read or query, 6 write,
  // 7 folder listing, 14 Base64 read). `source` holds S on entry and the text
  // to expand and store on return; false when nothing is to be stored.
  bool String_File_Operation(const Event_Command& command, int code, std::string& source,
                             const std::string& current);
  bool Command_Key_Input();
  bool Command_Set_Variable_Plus();
  bool Command_Simulate_Key_Input();
  bool Command_Key_Input_Permission();
  bool Command_Transfer();
  bool Command_Sound();
  bool Command_Speech_Retired();
  bool Command_Picture();
  bool Command_Screen_Tone();
  bool Command_Transition_Settings();
  bool Command_Transition_Freeze();
  bool Command_Transition_Run();
  bool Command_Loop_Start();
  bool Command_Loop_Break();
  bool Command_Stop_Event();
  bool Command_Erase_Event();
  bool Command_Return_To_Title();
  bool Command_End_Game();
  bool Command_Loop_Continue();
  bool Command_Freeze_Map_Display();
  bool Command_Resume_Map_Display();
  bool Command_Loop_Count();
  bool Command_Wait();
  bool Command_Move_Route();
  bool Command_Wait_Move_Routes();
  bool Command_Call_Event();
  bool Command_Reserve_Event();
  bool Command_Jump_To_Label();
  bool Command_Save_Load();
  bool Command_Read_Save_Data();
  bool Command_Write_Save_Data();
  bool Command_Move_During_Events_On();
  bool Command_Move_During_Events_Off();
  bool Command_Change_Tile_Setting();
  bool Command_Change_Tile_Set();
  bool Command_Set_Map_Tile();
  bool Command_Database();
  bool Command_Database_Csv();
  bool Command_Database_Insert_Remove();
  bool Command_Download_Or_Open_Url();
  bool Command_Party();
  bool Command_Shake_Screen();
  bool Command_Scroll_Screen();
  bool Command_Effect();
  bool Command_Insert_Common_File();
  bool Command_Case_Start();
  bool Command_Case_End();
  bool Command_Loop_End();
  bool Command_Branch_End();
  bool Command_File_Operation();
  bool Command_Restart_Game();
  bool Command_Abort_Main_Event();
  bool Command_Extended();
  // The compiled forms of the frequent commands (one entry for all codes).
  bool Command_Compiled();
  // Whether the current compiled command's addresses are from the current
  // compilation (its stamp), once a command of an earlier one (the storage
  // has moved since, or a copy of a list was made before it) had the list
  // this interpreter runs compiled again (the command keeps its place and its
  // code). False when it is still not compiled: its plain form runs.
  bool Compiled_Addresses_Current();
  // The compiled database operation: cell := cell op variable, or (read)
  // variable := variable op cell.
  void Compiled_Database_Operation(bool read);

  // Loop helpers shared by the loop commands and their compiled forms.
  void Loop_Jump_Out();
  void Loop_Jump_Back();

  bool operator==(const Event_Interpreter&) const = default;

private:
  void Copy_From(const Event_Interpreter& other);
  void Adopt_Links(bool own_list, long current_at);
  void Forget_Links();
  bool Run_Pass();
};

// The chain of interpreters: upward from the given one through its callers,
// joined by " <- \r\n"; else from the outermost caller down through the
// children, joined by " -> \r\n".
std::string Get_Call_Stack_Text(const Event_Interpreter* interpreter, bool upward);

struct Error_Location;
// The error location's reader of the dispatched interpreter: its place, and
// the chain of its callers (empty at the top level) when `callers` is not
// null. False when none runs.
bool Dispatched_Interpreter_Location(Error_Location& where, std::string* callers);

// The window links' writers into the linked interpreter (see
// Window_Link_Writers): the message window ends its wait; the choice window
// sets the branch state at `indent` and ends the wait, for an indent within
// the branch states.
void End_Message_Wait(Event_Interpreter& interpreter);
void Choose_Branch(Event_Interpreter& interpreter, int indent, int value);
