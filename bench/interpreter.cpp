// The dispatcher's speed on plain commands: the main interpreter runs an
// endless loop over 1,000 plain variable commands for one frame, that is
// until the frame's limit of 5,000,000 commands. Reports commands per second
// (the aim, with the compiled forms: 5,000,000 inside one 16.65 ms frame,
// about 300 million a second), and the same for database commands.
#include <benchmark/benchmark.h>

#include "data/common_event.h"
#include "data/database.h"
#include "data/event_command.h"
#include "interpreter/compiled_forms.h"
#include "map/current_map.h"
#include "pictures/screen_state.h"
#include "shell/error_display.h"
#include "shell/globals.h"
#include "shell/runtime_state.h"
#include "shell/screen_metrics.h"
#include "support/database_writer.h"
#include "variables/variable_store.h"

namespace {

Event_Command Command(int32_t code, std::vector<int32_t> args, int indent) {
  Event_Command c;
  c.args = {code};
  c.args.insert(c.args.end(), args.begin(), args.end());
  c.indent = uint8_t(indent);
  return c;
}

std::vector<Event_Command> Plain_Variable_Loop(int literal_flag = 8) {
  std::vector<Event_Command> list;
  list.push_back(Command(170, {}, 0));
  for (int i = 0; i < 1000; ++i) {
    int kind = i % 3, op = i % 2; // =, +=, -= of A + B or A - B
    list.push_back(Command(
        121, {2000000 + i % 100, 2000000 + (i + 1) % 100, i, (kind << 8) | (op << 12) | literal_flag}, 1));
  }
  list.push_back(Command(498, {}, 0));
  list.push_back(Command(Event_Command_End_Code, {}, 0));
  return list;
}

void Ignore_Report(const std::string&, const std::string&, const std::string&) {}

// One frame per iteration: the map update, then the main interpreter up to
// the frame's command limit; reports the commands a second, then resets.
void Run_Measured_Frames(benchmark::State& state, Event_Interpreter& main) {
  int64_t commands = 0;
  for (auto _ : state) {
    The_Current_Map.Update();
    main.Run();
    main.Wait_Counter = 0; // no pause after the guard's report
    commands += Interpreter_Command_Limit;
  }
  state.counters["commands_per_second"] = benchmark::Counter(double(commands), benchmark::Counter::kIsRate);
  Set_Error_Report_Listener(nullptr);
  Reset_World();
}

void Plain_Variable_Commands(benchmark::State& state) {
  Reset_World();
  Set_Error_Report_Listener(Ignore_Report); // the runaway guard reports every frame
  The_Runtime_State.scene_index = 1;
  The_Screen_Metrics.frame_interval = 1;
  The_Variable_Store.Variable_Sets[0].assign(100, 0);
  Event_Interpreter& main = The_Screen_State.main_interpreter;
  main.Own_Commands = Plain_Variable_Loop();
  main.Start(&main.Own_Commands, -1, -1);
  Run_Measured_Frames(state, main);
}
BENCHMARK(Plain_Variable_Commands)->Unit(benchmark::kMillisecond);

// The same loop as a common event in its compiled forms.
void Compiled_Variable_Commands(benchmark::State& state) {
  Reset_World();
  Set_Error_Report_Listener(Ignore_Report);
  The_Runtime_State.scene_index = 1;
  The_Screen_Metrics.frame_interval = 1;
  Common_Events.Resize(1);
  Common_Events[0].commands = Plain_Variable_Loop(0);
  The_Variable_Store.Reset();
  The_Variable_Store.Variable_Sets[0].assign(100, 0);
  Compile_Common_Events();
  if (Common_Events[0].commands[1].Code() < 210000) state.SkipWithError("the loop did not compile");
  Event_Interpreter& main = The_Screen_State.main_interpreter;
  main.Start(&Common_Events[0].commands, -1, 0);
  Run_Measured_Frames(state, main);
}
BENCHMARK(Compiled_Variable_Commands)->Unit(benchmark::kMillisecond);

// An endless loop over 1,000 database commands on a changeable-database type
// of 100 rows: writes (cell op variable) and reads (variable op cell), the
// data number from a variable; plain (a map event's list) or compiled.
std::vector<Event_Command> Database_Loop() {
  std::vector<Event_Command> list;
  list.push_back(Command(170, {}, 0));
  for (int i = 0; i < 1000; ++i) {
    const int direction = i % 2, assignment = i % 3; // =, +=, -=
    const int32_t data = i % 4 == 0 ? 2000099 : i % 100;
    list.push_back(
        Command(250, {0, data, i % 3, (assignment << 4) | (direction << 12), 2000000 + i % 50}, 1));
  }
  list.push_back(Command(498, {}, 0));
  list.push_back(Command(Event_Command_End_Code, {}, 0));
  return list;
}

void Database_Commands(benchmark::State& state, bool compiled) {
  Reset_World();
  Set_Error_Report_Listener(Ignore_Report);
  The_Runtime_State.scene_index = 1;
  The_Screen_Metrics.frame_interval = 1;
  The_Changeable_Database = Database();
  The_Changeable_Database.Set_Type_Count(0);
  Add_Db_Type(The_Changeable_Database, "T", {{"a", 1, 0}, {"b", 1, 0}, {"c", 1, 0}}, {"r"}, {{0, 0, 0}}, {});
  The_Changeable_Database.Set_Data_Count(0, 100);
  Common_Events.Resize(1);
  Common_Events[0].commands = Database_Loop();
  The_Variable_Store.Reset();
  The_Variable_Store.Variable_Sets[0].assign(100, 0);
  The_Variable_Store.Variable_Sets[0][99] = 7;
  Event_Interpreter& main = The_Screen_State.main_interpreter;
  if (compiled) {
    Compile_Common_Events();
    if (Common_Events[0].commands[1].Code() < 250100) state.SkipWithError("the loop did not compile");
    main.Start(&Common_Events[0].commands, -1, 0);
  } else {
    main.Own_Commands = Common_Events[0].commands;
    main.Start(&main.Own_Commands, -1, -1);
  }
  Run_Measured_Frames(state, main);
}
void Plain_Database_Commands(benchmark::State& state) { Database_Commands(state, false); }
void Compiled_Database_Commands(benchmark::State& state) { Database_Commands(state, true); }
BENCHMARK(Plain_Database_Commands)->Unit(benchmark::kMillisecond);
BENCHMARK(Compiled_Database_Commands)->Unit(benchmark::kMillisecond);

} // namespace
