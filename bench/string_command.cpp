// The string command with text codes: a map event's list of 1,000 string
// commands, each setting a string variable to "HP \v[1] / \v[2]" (two value
// codes), run by the main interpreter; the time per command is "per_command".
// The same with a text without codes, and the anchor: a direct loop doing the
// command's work, two variables read, their decimal text put between the
// words and the result stored in the string variable.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "data/event_command.h"
#include "interpreter/event_interpreter.h"
#include "pictures/screen_state.h"
#include "shell/globals.h"
#include "shell/runtime_state.h"
#include "text/text_expand.h"
#include "variables/variable_store.h"

namespace {

constexpr int Commands = 1000;

std::vector<Event_Command> String_Commands(const std::string& text) {
  std::vector<Event_Command> list;
  for (int i = 0; i < Commands; ++i) {
    Event_Command c;
    c.args = {122, 3000000 + i % 10, 0}; // set string variable i % 10 from the command's text
    c.strings = {text};
    list.push_back(c);
  }
  Event_Command end;
  end.args = {Event_Command_End_Code};
  list.push_back(end);
  return list;
}

void Per_Command(benchmark::State& state) {
  state.counters["per_command"] = benchmark::Counter(
      double(Commands), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Run_String_Commands(benchmark::State& state, const std::string& text, const std::string& expected) {
  Reset_World();
  The_Runtime_State.scene_index = 1;
  The_Variable_Store.Variable_Sets[0].assign(100, 0);
  The_Variable_Store.Set_Number(2000001, 125);
  The_Variable_Store.Set_Number(2000002, 300);
  Event_Interpreter& main = The_Screen_State.main_interpreter;
  main.Own_Commands = String_Commands(text);
  for (auto _ : state) {
    main.Start(&main.Own_Commands, -1, -1);
    main.Run();
  }
  if (The_Variable_Store.Get_String(3000009) != expected)
    state.SkipWithError("the command stored another text");
  Per_Command(state);
  Reset_World();
}

void String_Command_Two_Codes(benchmark::State& state) {
  Run_String_Commands(state, "HP \\v[1] / \\v[2]", "HP 125 / 300");
}

void String_Command_No_Codes(benchmark::State& state) {
  Run_String_Commands(state, "HP 125 / 300", "HP 125 / 300");
}

// The anchor: the work of the command with two codes, done directly.
void Anchor_Expand_And_Store(benchmark::State& state) {
  Reset_World();
  The_Variable_Store.Variable_Sets[0].assign(100, 0);
  The_Variable_Store.Set_Number(2000001, 125);
  The_Variable_Store.Set_Number(2000002, 300);
  Variable_Store& store = The_Variable_Store;
  for (auto _ : state) {
    for (int i = 0; i < Commands; ++i) {
      std::string text = "HP ";
      text += std::to_string(store.Get_Number(2000001));
      text += " / ";
      text += std::to_string(store.Get_Number(2000002));
      store.Set_String(3000000 + i % 10, 0, text);
    }
  }
  if (store.Get_String(3000009) != "HP 125 / 300") state.SkipWithError("the loop stored another text");
  Per_Command(state);
  Reset_World();
}

// The expansion alone, as the command calls it.
void Expand_Two_Codes(benchmark::State& state) {
  Reset_World();
  The_Variable_Store.Variable_Sets[0].assign(100, 0);
  The_Variable_Store.Set_Number(2000001, 125);
  The_Variable_Store.Set_Number(2000002, 300);
  const std::string text = "HP \\v[1] / \\v[2]";
  for (auto _ : state) {
    std::string escaped = Expand_Text_Codes(-1, -1, -1, false, false, nullptr, nullptr, false, text);
    benchmark::DoNotOptimize(escaped);
  }
  Reset_World();
}

} // namespace

BENCHMARK(String_Command_Two_Codes)->Unit(benchmark::kMicrosecond);
BENCHMARK(String_Command_No_Codes)->Unit(benchmark::kMicrosecond);
BENCHMARK(Anchor_Expand_And_Store)->Unit(benchmark::kMicrosecond);
BENCHMARK(Expand_Two_Codes)->Unit(benchmark::kNanosecond);
