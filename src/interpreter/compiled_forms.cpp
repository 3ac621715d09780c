#include "interpreter/compiled_forms.h"

#include <deque>

#include "catalog/message_catalog.h"
#include "data/common_event.h"
#include "data/database.h"
#include "data/operand_storage.h"
#include "interpreter/compiled_state.h"
#include "interpreter/system_values.h"
#include "platform/window.h"
#include "shell/globals.h"
#include "shell/run_settings.h"
#include "variables/variable_store.h"

Compiled_Stamp The_Compiled_Stamp;

namespace {

bool Test_Play() { return The_Run_Settings.test_play != 0; }

void Set_Code(Event_Command& c, int32_t code) {
  if (c.args.empty())
    c.args.push_back(code);
  else
    c.args.front() = code;
}

int32_t Arg(const Event_Command& c, size_t n) { return n < c.args.size() ? c.args[n] : 0; }

// Compiled codes back to their plain codes, caches and operands dropped.
void Decompile(Event_Command& c) {
  int32_t code = c.Code();
  int32_t plain = code;
  if (code == Compiled_Comment_Run)
    plain = 103;
  else if (code >= 111000 && code <= 111015)
    plain = 111;
  else if (code == Compiled_Break)
    plain = 171;
  else if (code == Compiled_Continue)
    plain = 176;
  else if (code == Compiled_Skip_Loop)
    plain = 179;
  else if (code >= 210000 && code <= 210042)
    plain = 121;
  else if ((code >= 250000 && code <= 250003) || code == 250100 || code == 250101)
    plain = 250;
  else if (code == Compiled_Else_Case)
    plain = 420;
  else if (code == Compiled_Endless_End || code == Compiled_Counted_End)
    plain = 498;
  if (plain != code) Set_Code(c, plain);
  c.jump_cache.clear();
  c.operands.clear();
  c.compiled_stamp = 0;
  c.plain_form = Plain_Form();
}

bool Skippable(int32_t code) {
  if (code == 103 || code == Compiled_Comment_Run) return true;
  return !Test_Play() && (code == 106 || code == 107);
}

// Index of the next command of the same indent after `at`; the last command when none.
int32_t Next_Same_Indent(const std::vector<Event_Command>& list, size_t at) {
  for (size_t k = at + 1; k < list.size(); ++k)
    if (list[k].indent == list[at].indent) return int32_t(k);
  return int32_t(list.size()) - 1;
}

void Compile_Label_Jump(std::vector<Event_Command>& list, size_t at) {
  Event_Command& c = list[at];
  if (c.strings.empty() || c.strings[0].find('\\') != std::string::npos) return;
  Label_Search_Result found =
      Search_Label(list, long(at), c.strings[0], [](const std::string& t) { return t; });
  if (found.target < 0) return;
  std::vector<int32_t> cache = {1, found.target, int32_t(found.marks.size())};
  for (int32_t mark : found.marks) {
    if (mark == -1) {
      cache.push_back(-1), cache.push_back(-1);
    } else {
      cache.push_back(mark / 10);
      cache.push_back(mark % 10 == 1 ? 2000000000 : 0);
    }
  }
  c.jump_cache = std::move(cache);
}

void Compile_Condition(std::vector<Event_Command>& list, size_t at, int common_event_id) {
  Event_Command& c = list[at];
  const int n = Arg(c, 1) & 15;
  if (n < 1 || n > 4) return;
  Variable_Store& store = The_Variable_Store;
  std::vector<int32_t*> operands;
  std::vector<int32_t> kinds;
  for (int i = 0; i < n; ++i) {
    const size_t left_at = size_t(2 + 3 * i), right_at = size_t(3 + 3 * i);
    int32_t left = Arg(c, left_at), right = Arg(c, right_at), flags = Arg(c, size_t(4 + 3 * i));
    if (right_at >= c.args.size() || left >= 1100000000) return;
    int32_t* l = store.Pointer_To(left, common_event_id);
    int32_t* r =
        (flags & 0x10) || right < 1000000 ? &c.args[right_at] : store.Pointer_To(right, common_event_id);
    if (!l || !r) return;
    operands.push_back(l), operands.push_back(r);
    kinds.push_back(flags & 15);
  }
  // The case starts and the else case of this condition, up to its branch end.
  std::vector<size_t> cases;
  size_t branch_end = 0, else_or_end = 0;
  for (size_t k = at + 1; k < list.size(); ++k) {
    const Event_Command& d = list[k];
    if (d.indent != c.indent) continue;
    int32_t code = d.Code();
    if (code == 401 || code == 420) {
      cases.push_back(k);
      if (code == 420 && else_or_end == 0) else_or_end = k;
    } else if (code == 499) {
      branch_end = k;
      break;
    } else {
      break;
    }
  }
  if (branch_end == 0 || cases.size() > 5) return;
  if (else_or_end == 0) else_or_end = branch_end;
  std::vector<int32_t> cache(12, 0);
  cache[0] = 1;
  cache[1] = n;
  for (int i = 0; i < n; ++i) cache[size_t(2 + i)] = kinds[size_t(i)];
  size_t next_case = 6;
  for (size_t k : cases) {
    list[k].jump_cache = {2, int32_t(branch_end)};
    if (list[k].Code() == 401 && next_case <= 9) cache[next_case++] = int32_t(k);
  }
  // A test without a case of its own enters no case: past the branch end.
  for (size_t i = next_case; i <= 9; ++i) cache[i] = int32_t(branch_end);
  cache[10] = int32_t(else_or_end);
  c.jump_cache = std::move(cache);
  c.operands = std::move(operands);
  c.compiled_stamp = The_Compiled_Stamp.stamp;
  c.compiled_operands = 1;
  // One condition of a kind that can hold runs compiled; the first case
  // body must exist.
  if (n == 1 && kinds[0] <= 6 && next_case > 6) Set_Code(c, Compiled_Condition + kinds[0]);
}

void Compile_Variable(Event_Command& c, int common_event_id) {
  Variable_Store& store = The_Variable_Store;
  if (c.args.size() < 5) return;
  const int32_t target = c.args[1], b = c.args[2], cc = c.args[3], flags = c.args[4];
  if (target == 1100000000 || (flags & 0xFF) != 0 || (flags & 0x10000) != 0) return;
  if (!store.Classify_Id(b) || !store.Classify_Id(cc) || b >= 1000000000 || cc >= 1000000000) return;
  int32_t* t = store.Pointer_To(target, common_event_id);
  int32_t* s1 = b < 1000000 ? &c.args[2] : store.Pointer_To(b, common_event_id);
  int32_t* s2 = cc < 1000000 ? &c.args[3] : store.Pointer_To(cc, common_event_id);
  if (!t || !s1 || !s2) return;
  // The fields of the flag word are its bits, whatever its sign.
  const int x = (flags >> 8) & 0xF, y = (flags >> 12) & 0xF;
  std::vector<int32_t> cache(8, 0);
  cache[0] = (y == 0 || y == 1) && cc == 0 ? 2 : 1;
  cache[1] = x;
  cache[2] = y;
  c.jump_cache = std::move(cache);
  c.operands = {t, s1, s2};
  c.compiled_stamp = The_Compiled_Stamp.stamp;
  c.compiled_operands = 1;
  if (x < 4 && y < 3) {
    Set_Code(c, Compiled_Variable + 10 * x + y);
  } else if (x == 4 && (y == 0 || y == 1) && b < 1000000 && cc < 1000000) {
    int64_t divisor = y == 0 ? int64_t(b) + cc : int64_t(b) - cc;
    if (divisor != 0) Set_Code(c, Compiled_Variable + 40 + y);
  }
}

Database* Database_Of_Selector(int selector) {
  switch (selector) {
  case 0: return &The_Changeable_Database;
  case 1: return &The_System_Database;
  case 2: return &The_User_Database;
  default: return nullptr;
  }
}

// The database operation: names resolved once, then a number cell of a
// fixed type and item against a variable; the data number may be a
// variable. Reads of a variable number into a literal are left plain.
void Compile_Database(Event_Command& c, int common_event_id) {
  if (c.args.size() < 6) return;
  int32_t& flags = c.args[4];
  // The fields of the flag word are its bits, whatever its sign.
  const int selector = (flags >> 8) & 0xF;
  if (selector > 2) return;
  const size_t index = size_t(selector);
  if ((flags & 0x10000) && c.strings.size() > 1) {
    if (auto t = Db_Type_Name_Maps[index].find(c.strings[1]); t != Db_Type_Name_Maps[index].end()) {
      c.args[1] = t->second;
      if (c.args[2] != -3 && c.args[3] != -3) flags &= ~0x10000;
    }
  }
  const int32_t type = c.args[1];
  if ((flags & 0x20000) && c.strings.size() > 2) {
    if (int32_t d = Find_Db_Name(Db_Data_Name_Maps[index], type, c.strings[2]); d >= 0) {
      c.args[2] = d;
      if (c.args[3] != -3) flags &= ~0x20000;
    }
  }
  if ((flags & 0x40000) && c.strings.size() > 3) {
    if (int32_t i = Find_Db_Name(Db_Item_Name_Maps[index], type, c.strings[3]); i >= 0) {
      c.args[3] = i;
      if (c.args[2] != -3) flags &= ~0x40000;
    }
  }
  Variable_Store& store = The_Variable_Store;
  const int32_t data = c.args[2], item = c.args[3], variable = c.args[5];
  const int direction = (flags >> 12) & 0xF, assignment = (flags >> 4) & 0xF;
  if (direction > 1 || (flags & 0xF) != 0 || (flags & 0x20000) || (flags & 0x10000) || (flags & 0x40000))
    return;
  if (type < 0 || type >= 1000000 || item < 0 || item >= 1000000 || data < 0) return;
  if (variable >= 1000000000 || !store.Classify_Id(variable)) return;
  if (direction == 1 && variable < 1000000) return;
  Database* db = Database_Of_Selector(selector);
  if (!db->Type_Exists(type) || item >= int32_t(db->types[size_t(type)].item_codes.size())) return;
  const int32_t code = db->types[size_t(type)].item_codes[size_t(item)];
  if (code < 1000 || code > 1999) return;
  int32_t* d = data >= 1000000 ? store.Pointer_To(data, common_event_id) : &c.args[2];
  int32_t* v = variable >= 1000000 ? store.Pointer_To(variable, common_event_id) : &c.args[5];
  if (!d || !v) return;
  std::vector<int32_t> cache(6, 0);
  cache[0] = 1;
  cache[1] = code - 1000;
  cache[2] = assignment;
  cache[3] = direction;
  cache[4] = data < 1000000 && data < db->Data_Count(type) && selector != 0 ? 1 : 0;
  cache[5] = selector;
  c.jump_cache = std::move(cache);
  c.operands = {d, v};
  c.compiled_stamp = The_Compiled_Stamp.stamp;
  c.compiled_operands = 1;
  Set_Code(c, Compiled_Database_To_Cell + direction);
}

// How a list's conditions, variable and database operations are compiled:
// each from the storage as it is now, or as they were compiled before (one
// that ran plain stays plain; a compiled one takes its addresses anew, and
// runs plain only while its storage is missing).
enum class Operand_Forms { Afresh, As_Before };

// False when the list asks for the value watch in test play.
bool Compile_List(std::vector<Event_Command>& list, int common_event_id, Operand_Forms forms) {
  for (Event_Command& c : list) {
    Decompile(c);
    if (forms == Operand_Forms::Afresh) c.compiled_operands = 0;
  }
  const size_t size = list.size();
  // Comment runs.
  for (size_t s = 0; s < size;) {
    if (!Skippable(list[s].Code())) {
      ++s;
      continue;
    }
    size_t e = s;
    while (e + 1 < size && Skippable(list[e + 1].Code())) ++e;
    if (e > s && e + 1 < size) {
      Set_Code(list[s], Compiled_Comment_Run);
      list[s].jump_cache = {int32_t(e)};
    }
    s = e + 1;
  }
  // Forward loop scan: continues learn their loop start.
  std::vector<int32_t> starts = {-1};
  for (size_t i = 0; i < size; ++i) {
    int32_t code = list[i].Code();
    if (Is_Loop_Start_Code(code)) {
      starts.push_back(int32_t(i));
    } else if (Is_Loop_End_Code_Of_Any_Form(code)) {
      if (starts.size() > 1) starts.pop_back();
    } else if (code == 176 && starts.back() != -1) {
      Set_Code(list[i], Compiled_Continue);
      list[i].jump_cache = {starts.back(), 0};
    }
  }
  // Backward loop scan: breaks, continues and loop ends learn their targets.
  std::vector<int32_t> ends = {-1};
  for (size_t r = size; r-- > 0;) {
    Event_Command& c = list[r];
    int32_t code = c.Code();
    if (Is_Loop_End_Code_Of_Any_Form(code)) {
      ends.push_back(int32_t(r));
    } else if (code == 171 && ends.back() != -1) {
      Set_Code(c, Compiled_Break);
      c.jump_cache = {ends.back()};
    } else if (code == Compiled_Continue) {
      if (ends.back() != -1) {
        c.jump_cache[1] = ends.back();
      } else {
        Set_Code(c, 176);
        c.jump_cache.clear();
      }
    } else if (code == 170 || code == 179) {
      int32_t e = ends.back();
      if (ends.size() > 1) ends.pop_back();
      if (code == 179 && c.args.size() > 1 && c.args[1] == 0 && e != -1) {
        Set_Code(c, Compiled_Skip_Loop);
        c.jump_cache = {e};
      }
      if (e != -1) {
        Set_Code(list[size_t(e)], code == 170 ? Compiled_Endless_End : Compiled_Counted_End);
        list[size_t(e)].jump_cache = {int32_t(r)};
      }
    }
  }
  // Per command.
  for (size_t i = 0; i < size; ++i) {
    Event_Command& c = list[i];
    const bool takes_operands = forms == Operand_Forms::Afresh || c.compiled_operands;
    switch (c.Code()) {
    case 106:
      if (!Test_Play()) {
        if (!c.strings.empty() && c.strings[0].rfind("MessageBox:", 0) != 0) Set_Code(c, 103);
      } else if (!c.strings.empty() && c.strings[0].rfind("ValWatch:", 0) == 0) {
        return false;
      }
      break;
    case 213: Compile_Label_Jump(list, i); break;
    case 401:
      if (c.jump_cache.empty()) c.jump_cache = {1, Next_Same_Indent(list, i)};
      break;
    case 420:
      if (c.jump_cache.empty()) {
        c.jump_cache = {1, Next_Same_Indent(list, i)};
        Set_Code(c, Compiled_Else_Case);
      }
      break;
    case 111:
      if (takes_operands) Compile_Condition(list, i, common_event_id);
      break;
    case 121:
      if (takes_operands) Compile_Variable(c, common_event_id);
      break;
    case 250:
      if (takes_operands) Compile_Database(c, common_event_id);
      break;
    default: break;
    }
  }
  return true;
}

} // namespace

void Outdate_Compiled_Forms() {
  // A new stamp, never 0 (the stamp of a command never compiled).
  if (++The_Compiled_Stamp.stamp == 0) ++The_Compiled_Stamp.stamp;
  The_Compiled_Stamp.storage_generation = Operand_Storage_Generation();
}

void Compile_Running_List(std::vector<Event_Command>& list, int common_event_id) {
  if (The_Compiled_Stamp.in_force && Compile_List(list, common_event_id, Operand_Forms::As_Before)) return;
  for (Event_Command& c : list) Decompile(c);
}

bool Compile_Common_Events() {
  // Copies of the lists made before are compiled again when they run.
  Outdate_Compiled_Forms();
  The_Compiled_Stamp.in_force = 1;
  std::deque<std::vector<Event_Command>> kept;
  for (int i = 0; i < Common_Events.Count(); ++i) kept.push_back(Common_Events[i].commands);
  System_Value_Services& services = The_System_Value_Services();
  for (int i = 0; i < Common_Events.Count(); ++i) {
    if (Compile_List(Common_Events[i].commands, i, Operand_Forms::Afresh)) {
      // A game with many common events keeps its window answering.
      if ((i + 1) % 40 == 0 && services.pump_messages) services.pump_messages();
      continue;
    }
    // The value watch needs every store to pass the plain commands: every
    // list goes back to what it was, with no compiled form left in it.
    The_Compiled_Stamp.in_force = 0;
    for (int k = 0; k < Common_Events.Count() && size_t(k) < kept.size(); ++k) {
      std::vector<Event_Command>& list = Common_Events[k].commands;
      for (size_t j = 0; j < list.size() && j < kept[size_t(k)].size(); ++j) {
        list[j] = kept[size_t(k)][j];
        Decompile(list[j]);
      }
    }
    if (services.window_set_title)
      services.window_set_title(
          Message_Text(u"* ValWatch機能が使われているためコモンイベント高速化「オフ」で起動します。"));
    if (services.pump_messages) services.pump_messages(); // the new title shows during the wait
    Window_Wait_Us(400000);                               // cut short when the player must end
    return false;
  }
  return true;
}
