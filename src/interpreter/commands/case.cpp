// The branch case commands: case start, case end and branch end. The branch
// state of the indent holds the number of the case to enter, or Branch_Taken
// once a case of the branch has been entered. Each handler is done at once.
#include "interpreter/event_interpreter.h"

namespace {

// Jump-cache kinds of a case start: 1 skip to the next case, 2 a case of a
// compiled condition (its jump goes to the branch end).
constexpr int32_t Case_Cache_Skip = 1;
constexpr int32_t Case_Cache_To_Branch_End = 2;

} // namespace

bool Event_Interpreter::Command_Case_Start() {
  const std::vector<int32_t>& cache = Current_Command->jump_cache;
  const bool cached =
      cache.size() >= 2 && (cache[0] == Case_Cache_Skip || cache[0] == Case_Cache_To_Branch_End);
  if (cached && cache[0] == Case_Cache_To_Branch_End) {
    Line = cache[1] - 1;
    return true;
  }
  int32_t& state = Branch_State(Indent());
  if (state == Argument(1)) {
    state = Branch_Taken;
    return true;
  }
  if (cached) {
    Line = cache[1] - 1;
    return true;
  }
  return Skip_To_Indent();
}

bool Event_Interpreter::Command_Case_End() {
  int32_t& state = Branch_State(Indent());
  if (state == Argument(1)) {
    state = Branch_Taken;
    return true;
  }
  return Skip_To_Indent();
}

bool Event_Interpreter::Command_Branch_End() {
  Branch_State(Indent()) = Branch_Taken;
  return true;
}
