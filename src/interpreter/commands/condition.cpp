// The condition commands over numbers and over strings. Each sets the branch
// state of its indent to the number (from 1) of the first condition that
// holds, or 0; the case commands that follow pick their branch by it.
#include <string>

#include "interpreter/event_interpreter.h"
#include "interpreter/script_text.h"
#include "text/text_codes.h"

namespace {

// Comparison kinds of the number condition; kinds 7..15 never hold.
bool Compare_Numbers(int kind, int64_t left, int64_t right) {
  switch (kind) {
  case 0: return left > right;
  case 1: return left >= right;
  case 2: return left == right;
  case 3: return left <= right;
  case 4: return left < right;
  case 5: return left != right;
  case 6: return (left & right) == right; // every bit of the right operand set in the left
  default: return false;
  }
}

// Comparison kinds of the string condition; kinds 4..15 never hold.
bool Compare_Strings(int kind, const std::string& left, const std::string& right) {
  switch (kind) {
  case 0: return left == right;
  case 1: return left != right;
  case 2: return Find_In_Escaped_Text(left, right, 0) != -1;
  case 3: return Find_In_Escaped_Text(left, right, 0) == 0;
  default: return false;
  }
}

// The most conditions a compiled number condition holds, and the entries of
// its jump cache: the count, the kinds, the case starts, the line when none holds.
constexpr int Compiled_Max_Conditions = 4;
constexpr size_t Cache_Count = 1, Cache_Kinds = 2, Cache_Targets = 6, Cache_None = 10;

} // namespace

bool Event_Interpreter::Command_Condition_Numbers() {
  // Condition j (from 1): left operand, right operand, comparison word.
  auto holds = [this](int j, int kind) {
    int64_t left = Read_Number(Argument(3 * j - 1));
    int32_t right_argument = Argument(3 * j);
    int64_t right = (Argument(3 * j + 1) & 16) ? right_argument : Read_Number(right_argument);
    return Compare_Numbers(kind, left, right);
  };
  const std::vector<int32_t>& cache = Current_Command->jump_cache;
  if (cache.size() > Cache_None && cache[0] == 1) {
    // The compiled form: the first condition that holds jumps to its case
    // body, none to the line after the else case or the branch end.
    Branch_State(Indent()) = Branch_Taken;
    int count = cache[Cache_Count] < 0                         ? 0
                : cache[Cache_Count] > Compiled_Max_Conditions ? Compiled_Max_Conditions
                                                               : cache[Cache_Count];
    for (int j = 1; j <= count; ++j)
      if (holds(j, cache[Cache_Kinds + size_t(j - 1)] & 15)) {
        Line = cache[Cache_Targets + size_t(j - 1)];
        return true;
      }
    Line = cache[Cache_None];
    return true;
  }
  const int count = Argument(1) & 15;
  int result = 0;
  for (int j = 1; j <= count && result == 0; ++j)
    if (holds(j, Argument(3 * j + 1) & 15)) result = j;
  Branch_State(Indent()) = result;
  return true;
}

bool Event_Interpreter::Command_Condition_Strings() {
  const int count = Argument(1) & 15;
  int result = 0;
  for (int j = 0; j < count && result == 0; ++j) {
    const uint32_t word = uint32_t(Argument(2 + j));
    std::string left = Read_String(int32_t(word & 0xFFFFFF));
    // The right string is a variable's or the command's own, expanded; the left one never is.
    std::string right = (word >> 24) & 0xF ? Read_String(Argument(2 + count + j)) : String_Argument(j);
    right = Expand_Script_Text(*this, right);
    if (Compare_Strings(int(word >> 28), left, right)) result = j + 1;
  }
  Branch_State(Indent()) = result;
  return true;
}
