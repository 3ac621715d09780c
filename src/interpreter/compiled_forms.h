// The compiled forms of the frequent commands of common events: jump caches
// for comment runs, loops, cases and labels, and operand addresses for simple
// conditions, variable operations and database operations.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/event_command.h"
#include "data/operand_storage.h"
#include "interpreter/compiled_state.h"

// Compiled codes.
constexpr int32_t Compiled_Comment_Run = 103000;
constexpr int32_t Compiled_Condition = 111000; // + comparison kind 0..6
constexpr int32_t Compiled_Break = 171000;
constexpr int32_t Compiled_Continue = 176000;
constexpr int32_t Compiled_Skip_Loop = 179000;
constexpr int32_t Compiled_Variable = 210000; // + 10 X + Y
constexpr int32_t Compiled_Database_Simple = 250000;
constexpr int32_t Compiled_Database_To_Cell = 250100;
constexpr int32_t Compiled_Database_From_Cell = 250101;
constexpr int32_t Compiled_Else_Case = 420000;
constexpr int32_t Compiled_Endless_End = 498000;
constexpr int32_t Compiled_Counted_End = 498001;

// A loop mark of the label search: indent * 10 + 1 for an endless loop,
// indent * 10 for a counted one; -1 stands for a pop of both loop stacks.
struct Label_Search_Result {
  int32_t target = -1;        // index of the label, -1 when none was found
  std::vector<int32_t> marks; // loop operations between the jump and the label, in order
};

// Searches `list` for the label a jump at `jump_index` goes to: the first
// label whose name (after `expand`) equals `name`, before or after the jump.
template <class Expand>
Label_Search_Result Search_Label(const std::vector<Event_Command>& list, long jump_index,
                                 const std::string& name, Expand expand);

// One assignment of the database commands (0 =, 1 +=, 2 -=, 3 x=, 4 /=,
// 5 remainder, 6 the larger, 7 the smaller) in 32-bit two's complement:
// false for kinds 8..15, which store nothing. A division by 0 leaves the
// target; a remainder by 0 gives 0, or 1 in the compiled form.
bool Db_Assign(int assignment, int32_t target, int32_t source, bool compiled, int32_t& out);

// Rewrites every common event's commands into their compiled forms (the
// variable store's operand addresses are taken anew). Returns false when a
// value watch in test play switched compilation off.
bool Compile_Common_Events();
// The storage that compiled operands address has moved: every compiled
// command's addresses are out of date (a new stamp). Each list is compiled
// again when an interpreter next meets one of its compiled commands
// (Compile_Running_List), so a move costs the list that runs, not all of them.
void Outdate_Compiled_Forms();
// A list of common event `common_event_id` that an interpreter runs (the
// event's own list, or the copy a reserved or automatic start runs) with
// commands of an earlier stamp: compiled again under the current one, where
// it is, into the forms it had: a command that ran plain stays plain, and a
// compiled one takes its operand addresses from the storage as it is now
// (running plain while its storage is missing); back to its plain forms when
// compilation is off.
void Compile_Running_List(std::vector<Event_Command>& list, int common_event_id);

inline bool Is_Compiled_Variable_Code(int32_t code) {
  return code >= Compiled_Variable && code <= Compiled_Variable + 42;
}

// The compiled variable command (2100XY): a := a op_X (b op_Y c) in 32-bit
// two's complement, when its addresses are from the compilation `stamp` (the
// operand storage being the one that compilation saw). False, with nothing
// done, when they are not or the code is another one.
inline bool Run_Compiled_Variable_Of(const Event_Command& c, uint32_t stamp) {
  const int32_t form = c.Code() - Compiled_Variable;
  if (form < 0 || form > 42 || c.compiled_stamp != stamp || c.operands.size() < 3) return false;
  auto wrap = [](int64_t v) { return int32_t(uint32_t(uint64_t(v))); };
  int32_t* const* operand = c.operands.data();
  int32_t& a = *operand[0];
  const int64_t b = *operand[1], d = *operand[2];
  const int x = form / 10, y = form % 10;
  if (x == 4) {
    // Both sources are literals whose sum or difference is not 0.
    const int64_t divisor = y == 0 ? b + d : b - d;
    if (divisor != 0) a = wrap(a / divisor);
    return true;
  }
  const int32_t r = wrap(y == 0 ? b + d : y == 1 ? b - d : b * d);
  switch (x) {
  case 0: a = r; break;
  case 1: a = wrap(int64_t(a) + r); break;
  case 2: a = wrap(int64_t(a) - r); break;
  default: a = wrap(int64_t(a) * r); break;
  }
  return true;
}

// The same for the current compilation; false as well when the operand
// storage has moved since (its handler then compiles its list again).
inline bool Run_Compiled_Variable(const Event_Command& c) {
  return The_Compiled_Stamp.storage_generation == Operand_Storage_Generation() &&
         Run_Compiled_Variable_Of(c, The_Compiled_Stamp.stamp);
}

// ----------------------------------------------------------------------------

inline bool Is_Loop_Start_Code(int32_t code) { return code == 170 || code == 179 || code == 179000; }
inline bool Is_Loop_End_Code_Of_Any_Form(int32_t code) {
  return code == 498 || code == 498000 || code == 498001;
}

template <class Expand>
Label_Search_Result Search_Label(const std::vector<Event_Command>& list, long jump_index,
                                 const std::string& name, Expand expand) {
  Label_Search_Result out;
  std::vector<int32_t> stack;
  enum { Before, Back, After } phase = Before;
  auto mark_of = [](const Event_Command& c) { return int32_t(c.indent) * 10 + (c.Code() == 170 ? 1 : 0); };
  auto label_matches = [&](const Event_Command& c) {
    return c.Code() == 212 && !c.strings.empty() && expand(c.strings[0]) == name;
  };
  for (long at = 0; at < long(list.size()); ++at) {
    const Event_Command& c = list[size_t(at)];
    int32_t code = c.Code();
    if (phase == Before) {
      if (at == jump_index) {
        phase = After;
        continue;
      }
      if (Is_Loop_Start_Code(code)) {
        stack.push_back(mark_of(c));
      } else if (Is_Loop_End_Code_Of_Any_Form(code)) {
        if (!stack.empty()) stack.pop_back();
      } else if (label_matches(c)) {
        out.target = int32_t(at);
        phase = Back;
      }
    } else if (phase == Back) {
      if (at == jump_index) break;
      if (Is_Loop_Start_Code(code)) {
        stack.push_back(mark_of(c));
        out.marks.insert(out.marks.begin(), -1);
      } else if (Is_Loop_End_Code_Of_Any_Form(code)) {
        // The loop it closes is open at the label: the jump back reopens it.
        if (!stack.empty()) {
          out.marks.insert(out.marks.begin(), stack.back());
          stack.pop_back();
        }
      }
    } else {
      if (Is_Loop_Start_Code(code)) {
        stack.push_back(mark_of(c));
        out.marks.push_back(mark_of(c));
      } else if (Is_Loop_End_Code_Of_Any_Form(code)) {
        if (!stack.empty()) stack.pop_back();
        out.marks.push_back(-1);
      } else if (label_matches(c)) {
        out.target = int32_t(at);
        break;
      }
    }
  }
  if (out.target < 0) out.marks.clear();
  return out;
}
