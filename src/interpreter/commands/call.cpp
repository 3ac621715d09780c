// The event call commands: call, reserve, jump to a label, insert a common
// event file; and the start of a child interpreter.
#include <algorithm>

#include "catalog/message_catalog.h"
#include "data/common_event.h"
#include "data/data_messages.h"
#include "data/file_layer.h"
#include "data/save_file.h"
#include "interpreter/compiled_forms.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/script_text.h"
#include "map/current_map.h"
#include "map/game_character.h"
#include "pictures/screen_state.h"
#include "shell/error_display.h"
#include "shell/globals.h"
#include "shell/run_settings.h"
#include "shell/runtime_state.h"
#include "variables/variable_store.h"

namespace {

constexpr int32_t Common_Event_Base = 500000;
constexpr int32_t Relative_Common_Base = 600000;
constexpr int32_t Relative_Common_Self = 600100;
constexpr int32_t Common_Self_Base = 15000000;
// Self variables of a common event: numbers 0..4 take the number arguments,
// strings 5..9 the string arguments; further arguments are not passed.
constexpr int Passed_Numbers = 5;
constexpr int Passed_Strings = 5;
constexpr int32_t Call_Word_Expand_Name = 1 << 8;
constexpr int32_t Call_Word_Return = 1 << 24;

bool Test_Play() { return The_Run_Settings.test_play != 0; }

} // namespace

int Event_Interpreter::Chain_Length() const {
  int length = 1;
  for (const Event_Interpreter* e = Parent; e; e = e->Parent) ++length;
  return length;
}

Event_Interpreter* Event_Interpreter::Start_Child(const std::vector<Event_Command>* commands,
                                                  int map_event_id, int common_event_id, bool common_call) {
  // Map-event calls keep the depth at 0; the chain itself is bounded so that
  // no script can call itself until the native stack runs out.
  if (Chain_Length() >= Interpreter_Max_Chain_Length) {
    Show_Error_Box(true,
                   Message_Text(u"【エラー】コモンイベント呼び出しが500階層を超えたため、以下のイベントは呼び"
                                u"出されませんでした。"),
                   "", Get_Error_Location_Text());
    return nullptr;
  }
  Child.clear();
  Child.emplace_back();
  Event_Interpreter& child = Child[0];
  child.Start(commands, map_event_id, common_event_id);
  child.Parent = this;
  child.Is_Parallel = Is_Parallel;
  if (common_call) {
    child.Call_Depth = Call_Depth + 1;
    child.Is_Main = Is_Main;
  }
  return &child;
}

int32_t Event_Interpreter::Resolve_Common_Number(int32_t id) const {
  if (id >= Relative_Common_Base) {
    int64_t n = int64_t(Common_Event_Id) + (int64_t(id) - Relative_Common_Self);
    return int32_t(std::clamp<int64_t>(n, 0, std::max(Common_Events.Count() - 1, 0)));
  }
  return id - Common_Event_Base;
}

std::string Event_Interpreter::Expand_Values(const std::string& text) const {
  return Expand_Script_Text(*this, text, true);
}

// Arguments into the callee's self variables, the child, and the pending
// store of the result.
void Event_Interpreter::Call_Common_Event(int32_t n, int32_t word) {
  Variable_Store& store = The_Variable_Store;
  const int k = word & 0xF, m = (word >> 4) & 0xF;
  const int32_t self = Common_Self_Base + n * 100;
  for (int i = 0; i < k; ++i) {
    int32_t v = Read_Number(Argument(3 + i));
    if (i < Passed_Numbers) store.Set_Number(self + i, v);
  }
  for (int j = 0; j < m; ++j) {
    std::string text = j < 8 && (word & (1 << (12 + j))) ? Expand_Script_Text(*this, String_Argument(j + 1))
                                                         : Read_String(Argument(3 + k + j));
    if (j < Passed_Strings) store.Set_String(self + 5 + j, 0, text);
  }
  const Common_Event& callee = Common_Events[n];
  if (!Start_Child(&callee.commands, Map_Event_Id, n, true)) return;
  Pending_Store_Target = 0;
  if (!(word & Call_Word_Return) || callee.return_slot == -1) return;
  int32_t t = Argument(3 + k + m);
  if (t >= 1600000 && t <= 1699999) {
    t = Common_Self_Base + Common_Event_Id * 100 + t % 100;
  } else if (t >= 1100000 && t <= 1199999) {
    if (Map_Event_Id == -1) {
      Show_Error_Box(
          true,
          Fill_Message(Message_Text(u"マップEvのセルフ変数に格納しようとしましたが、呼出元マップEvが"
                                    u"ありませんでした => %d"),
                       {Number_Text(t)}),
          Get_Error_Location_Text(), "");
      return;
    }
    t = 1000000 + Map_Event_Id * 10 + t % 10;
  } else if (t >= 9190000 && t <= 9199999) {
    t = 9100000 + Map_Event_Id * 10 + t % 10;
  }
  Pending_Store_Target = t;
  Pending_Store_Source = self + callee.return_slot;
}

bool Event_Interpreter::Command_Call_Event() {
  int32_t id = Read_Number(Argument(1));
  if (id >= Common_Event_Base) {
    int32_t n = Resolve_Common_Number(id);
    if (n < 0 || n >= Common_Events.Count()) {
      if (Test_Play())
        Show_Error_Box(true, Message_Text(u"【テストプレイ専用エラー】"),
                       Fill_Message(Message_Text(u"存在しないコモンEv%dを呼び出そうとしました"),
                                    {Number_Text(id % Common_Event_Base)}),
                       "");
      return true;
    }
    if (Call_Depth > Interpreter_Max_Call_Depth) {
      Show_Error_Box(
          true,
          Message_Text(u"【エラー】コモンイベント呼び出しが500階層を超えたため、以下のイベントは呼び"
                       u"出されませんでした。"),
          Fill_Message(Message_Text(u"コモンイベント %d [%s]"), {Number_Text(n), Common_Events[n].name}),
          Get_Error_Location_Text());
      return true;
    }
    Call_Common_Event(n, Argument(2));
    return true;
  }
  // A page of a map event of the current map.
  if (id == -1) id = Map_Event_Id;
  int32_t page = Read_Number(Argument(2));
  Game_Event* event = The_Current_Map.Find_Event(id);
  if (!event || page >= int32_t(event->record.pages.size())) {
    if (Test_Play())
      Show_Error_Box(true, Message_Text(u"【テストプレイ専用エラー】"),
                     Fill_Message(Message_Text(u"存在しないマップEv%d,ページ%dを呼び出そうとしました"),
                                  {Number_Text(id), Number_Text(int64_t(page) + 1)}),
                     "");
    return true;
  }
  std::vector<Event_Command> copy = page >= 0 ? event->record.pages[size_t(page)].commands : event->commands;
  // A list that holds nothing runs one end command.
  if (copy.empty()) copy = Event_Command_End_List();
  Event_Interpreter* child = Start_Child(nullptr, id, -1, false);
  if (!child) return true;
  child->Own_Commands = std::move(copy);
  child->Commands = &child->Own_Commands;
  return true;
}

bool Event_Interpreter::Command_Reserve_Event() {
  int32_t id = Read_Number(Argument(1));
  if (id >= Common_Event_Base) {
    int32_t n = id >= Relative_Common_Base ? Resolve_Common_Number(id) : id % Common_Event_Base;
    // A reservation of a common event that does not exist is refused: the
    // main interpreter would start a list that is not there.
    if (n >= Common_Events.Count()) {
      if (Test_Play())
        Show_Error_Box(
            true, Message_Text(u"【テストプレイ専用エラー】"),
            Fill_Message(Message_Text(u"存在しないコモンEv%dを呼び出そうとしました"), {Number_Text(n)}), "");
      return true;
    }
    The_Runtime_State.reserved_event = n;
    return true;
  }
  Game_Event* event = The_Current_Map.Find_Event(id);
  if (event && Read_Number(Argument(2)) < int32_t(event->record.pages.size())) event->Request_Start();
  return true;
}

void Event_Interpreter::Apply_Loop_Marks(const std::vector<int32_t>& marks) {
  for (int32_t mark : marks) {
    if (mark == -1) {
      if (!Loop_Indents.empty()) Loop_Indents.pop_back();
      if (!Loop_Counts.empty()) Loop_Counts.pop_back();
    } else {
      Loop_Indents.push_back(mark / 10);
      Loop_Counts.push_back(mark % 10 == 1 ? Endless_Loop_Count : 0);
    }
  }
}

bool Event_Interpreter::Command_Jump_To_Label() {
  if (!Commands || !Current_Command) return true;
  const std::vector<int32_t>& cache = Current_Command->jump_cache;
  if (cache.size() >= 3 && cache[0] == 1) {
    size_t pairs = size_t(std::max(cache[2], 0));
    for (size_t i = 0; i < pairs && 4 + 2 * i < cache.size(); ++i) {
      int32_t indent = cache[3 + 2 * i], count = cache[4 + 2 * i];
      if (indent == -1) {
        if (!Loop_Indents.empty()) Loop_Indents.pop_back();
        if (!Loop_Counts.empty()) Loop_Counts.pop_back();
      } else {
        Loop_Indents.push_back(indent);
        Loop_Counts.push_back(count);
      }
    }
    Line = cache[1];
    return true;
  }
  std::string name = Expand_Values(String_Argument(0));
  Label_Search_Result found =
      Search_Label(*Commands, Line, name, [this](const std::string& text) { return Expand_Values(text); });
  if (found.target < 0) return true;
  Apply_Loop_Marks(found.marks);
  Line = found.target;
  return true;
}

bool Event_Interpreter::Command_Insert_Common_File() {
  const int32_t word = Argument(2);
  std::string name = String_Argument(0);
  if (word & Call_Word_Expand_Name) name = Expand_Values(name);
  int32_t n = -1;
  if (name.find(".common") != std::string::npos) {
    if (Is_Main == 0) {
      Show_Error_Box(true,
                     Message_Text(u"【エラー】並列イベント中では.commonファイルの読み込みはできません。"),
                     Get_Error_Location_Text(), "");
      return true;
    }
    if (Test_Play())
      Show_Error_Box(
          true,
          Message_Text(u"【テストプレイ専用メッセージ】.commonファイル読み込み機能は2.00でサポート対象外"
                       u"になりました。"),
          Message_Text(u"正常動作は保証できませんのでご了承ください"), Get_Error_Location_Text());
    // The name comes from the script: it must stay inside the game folder.
    // In test play a link to nothing on its way is named, as the reads name
    // it; any other refusal says nothing.
    if (!Is_Safe_Path(name, 1)) {
      if (Test_Play()) Report_Name_Linked_To_Nothing(name);
      return true;
    }
    // The record names the file the name opens, in whatever letter case or
    // through whatever link the script names it, so no file is appended
    // twice.
    const std::string file = File_Read_Identity(name);
    if (file.empty()) return true;
    auto known = Inserted_Common_Files.find(file);
    if (known != Inserted_Common_Files.end()) {
      n = known->second;
    } else {
      int32_t first = Common_Events.Count();
      int read = Load_Common_Event_File(name, first);
      if (read < 0) return true;
      // The entries of the list never move, so every interpreter running a
      // common event keeps its list.
      Variable_Store& store = The_Variable_Store;
      size_t count = size_t(Common_Events.Count());
      if (store.Common_Self_Numbers.size() < count)
        store.Common_Self_Numbers.resize(count, std::vector<int32_t>(100, 0));
      if (store.Common_Self_Strings.size() < count)
        store.Common_Self_Strings.resize(count, std::vector<std::string>(5));
      // A file that added no event (none in it, or the first broken) is
      // recorded as inserted with nothing to call: named again, it never
      // calls the event the next file puts at its index.
      Inserted_Common_Files[file] = read > 0 ? first : -1;
      for (int i = first; i < first + read && i < Common_Events.Count(); ++i)
        if (!Common_Events[i].name.empty()) Common_Event_Name_Index[Common_Events[i].name] = i;
      // The new events start as those read with the list do, before a load
      // as after it: each parallel one gets its runner, which runs from this
      // frame on, and the automatic ones wait for the main interpreter.
      The_Current_Map.Add_Runners(first);
      The_Screen_State.main_interpreter.Add_Auto_Start_Events(first);
      // A common event that inserts a file while it runs a copy of its list
      // (a reserved or automatic start) runs the list itself from here on,
      // which is compiled afresh with every other: a command that ran plain
      // for want of its storage runs compiled once the storage is there.
      // Copies that other interpreters run keep their forms.
      if (Common_Event_Id >= 0 && Common_Event_Id < Common_Events.Count() && Commands == &Own_Commands) {
        std::vector<Event_Command>& own = Common_Events[Common_Event_Id].commands;
        if (Line >= 0 && size_t(Line) < own.size()) {
          Commands = &own;
          Current_Command = &own[size_t(Line)];
        }
      }
      store.Optimise_Common_Events();
      n = read > 0 ? first : -1;
    }
  } else {
    auto found = Common_Event_Name_Index.find(name);
    if (found == Common_Event_Name_Index.end()) return true;
    n = found->second;
  }
  if (n < 0 || n >= Common_Events.Count()) return true;
  if (Call_Depth > Interpreter_Max_Call_Depth)
    Show_Error_Box(true,
                   Message_Text(u"コモン挿入：500階層以上呼び出そうとしています！処理を見直してください。"),
                   Get_Error_Location_Text(), "");
  Call_Common_Event(n, word);
  return true;
}
