// The compiled forms of the frequent commands, executed inside the dispatcher.
// They work on 32-bit two's-complement values and wrap where the plain forms
// clamp. A compiled command whose addresses are not from the current
// compilation (storage that has moved since, or a running copy of a list made
// before it) has the list it runs in compiled again and runs with the
// addresses taken anew; it runs its plain form only where it compiles no more
// (its storage is gone) or compilation is off.
#include "catalog/message_catalog.h"
#include "catalog/message_fill.h"
#include "data/common_event.h"
#include "data/database.h"
#include "data/operand_storage.h"
#include "interpreter/compiled_forms.h"
#include "interpreter/compiled_state.h"
#include "interpreter/event_interpreter.h"
#include "shell/error_display.h"
#include "shell/globals.h"
#include "variables/variable_store.h"

namespace {

inline int32_t Wrap(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

} // namespace

bool Event_Interpreter::Compiled_Addresses_Current() {
  const Event_Command& c = *Current_Command;
  const int32_t code = c.Code();
  auto current = [&c, code] {
    return c.compiled_stamp == The_Compiled_Stamp.stamp && !c.operands.empty() && c.Code() == code;
  };
  // The storage moved: every compiled command's addresses are out of date.
  if (The_Compiled_Stamp.storage_generation != Operand_Storage_Generation()) Outdate_Compiled_Forms();
  if (current() || Common_Event_Id < 0) return current();
  // The list this interpreter runs is compiled again where it is, this
  // command with it: the common event's own list (called or parallel), or
  // the copy a reserved or automatic start runs. Other lists wait until they
  // run.
  if (Commands == &Own_Commands)
    Compile_Running_List(Own_Commands, Common_Event_Id);
  else if (Common_Event_Id < Common_Events.Count() && Commands == &Common_Events[Common_Event_Id].commands)
    Compile_Running_List(Common_Events[Common_Event_Id].commands, Common_Event_Id);
  return current();
}

bool Event_Interpreter::Command_Compiled() {
  const Event_Command& c = *Current_Command;
  const int32_t code = c.Code();
  if (code >= 210000 && code <= 210042) {
    // The dispatcher runs the current ones inline; here the others.
    if (Run_Compiled_Variable(c)) return true;
    if (!Compiled_Addresses_Current() || !Run_Compiled_Variable(c)) Command_Set_Variable();
    return true;
  }
  const std::vector<int32_t>& cache = c.jump_cache;
  auto at = [&cache](size_t i) { return i < cache.size() ? cache[i] : 0; };
  switch (code) {
  case Compiled_Comment_Run:
  case Compiled_Skip_Loop: Line = at(0); return true;
  case Compiled_Break:
    Line = at(0);
    if (!Loop_Indents.empty()) Loop_Indents.pop_back();
    if (!Loop_Counts.empty()) Loop_Counts.pop_back();
    return true;
  case Compiled_Continue:
    if (!Loop_Counts.empty() && Loop_Counts.back() > 0) {
      Line = at(0);
      --Loop_Counts.back();
    } else {
      Line = at(1);
      if (!Loop_Indents.empty()) Loop_Indents.pop_back();
      if (!Loop_Counts.empty()) Loop_Counts.pop_back();
    }
    return true;
  case Compiled_Endless_End: Line = at(0); return true;
  case Compiled_Counted_End:
    if (!Loop_Counts.empty() && Loop_Counts.back() > 0) {
      --Loop_Counts.back();
      Line = at(0);
    } else {
      if (!Loop_Indents.empty()) Loop_Indents.pop_back();
      if (!Loop_Counts.empty()) Loop_Counts.pop_back();
    }
    return true;
  case Compiled_Else_Case: {
    int32_t& state = Branch_State(Indent());
    if (state == Argument(1))
      state = Branch_Taken;
    else
      Line = at(1) - 1;
    return true;
  }
  default: break;
  }
  if (code >= 111000 && code <= 111006) {
    if (!Compiled_Addresses_Current()) {
      Command_Condition_Numbers();
      return true;
    }
    const int32_t a = *c.operands[0], b = *c.operands[1];
    bool otherwise;
    switch (code - 111000) {
    case 0: otherwise = a <= b; break;
    case 1: otherwise = a < b; break;
    case 2: otherwise = a != b; break;
    case 3: otherwise = a > b; break;
    case 4: otherwise = a >= b; break;
    case 5: otherwise = a == b; break;
    default: otherwise = (a & b) != b; break;
    }
    Branch_State(Indent()) = Branch_Taken;
    Line = otherwise ? at(10) : at(6);
    return true;
  }
  if (code >= 250000 && code <= 250003) {
    if (c.operands.size() < 2 || !c.operands[0] || !c.operands[1]) return true;
    int32_t& a = *c.operands[0];
    const int32_t b = *c.operands[1];
    switch (code - 250000) {
    case 0: a = b; break;
    case 1: a = Wrap(int64_t(a) + b); break;
    case 2: a = Wrap(int64_t(a) - b); break;
    default: a = Wrap(int64_t(a) * b); break;
    }
    return true;
  }
  if (code == Compiled_Database_To_Cell || code == Compiled_Database_From_Cell) {
    if (!Compiled_Addresses_Current()) {
      Command_Database();
      return true;
    }
    Compiled_Database_Operation(code == Compiled_Database_From_Cell);
    return true;
  }
  return true;
}

void Event_Interpreter::Compiled_Database_Operation(bool read) {
  const Event_Command& c = *Current_Command;
  const std::vector<int32_t>& cache = c.jump_cache;
  Database& db = cache[5] == 1   ? The_System_Database
                 : cache[5] == 2 ? The_User_Database
                                 : The_Changeable_Database;
  const int type = Argument(1);
  const int32_t d = *c.operands[0];
  int32_t& v = *c.operands[1];
  if (d < 0) {
    Show_Error_Box(true, Fill_Message(Message_Text(u"DB操作：データ番号がマイナスです！ => データ %d"), {d}),
                   Get_Error_Location_Text(), "");
    return;
  }
  if (d >= Db_Max_Rows) {
    // Past the rows a cell ID holds: the cell the ID composes (a data number
    // of 10,000 names the next type), down the ordinary ID path.
    const int32_t base = cache[5] == 1   ? Cell_Base_System
                         : cache[5] == 2 ? Cell_Base_User
                                         : Cell_Base_Changeable;
    int32_t id, out;
    if (!Database_Cell_Id(base, type, d, Argument(3), id)) return;
    if (read) {
      if (Db_Assign(cache[2], v, Read_Number(id), true, out)) v = out;
    } else if (Db_Assign(cache[2], Read_Number(id), v, true, out)) {
      Trace_Number_Store(id, out);
    }
    return;
  }
  if (!db.Type_Exists(type)) return;
  Db_Type_Data& rows = db.types[size_t(type)];
  const size_t k = size_t(cache[1]);
  if (size_t(d) >= rows.rows.size()) {
    if (read) {
      // A row beyond the type reads as the item's default.
      const Db_Type_Definition* definition = db.Definition(type);
      int32_t out;
      if (Db_Assign(cache[2], v, definition ? definition->Default_Of(Argument(3)) : 0, true, out)) v = out;
      return;
    }
    if (cache[4] != 0) return;
    db.Set_Data_Count(type, d + 1);
  }
  std::vector<int32_t>& numbers = rows.rows[size_t(d)].numbers;
  if (k >= numbers.size()) return;
  int32_t& cell = numbers[k];
  int32_t out;
  if (read) {
    if (Db_Assign(cache[2], v, cell, true, out)) v = out;
  } else {
    if (Db_Assign(cache[2], cell, v, true, out)) cell = out;
  }
}
