// The dispatcher's speed on plain commands: the main interpreter runs an
// endless loop over 1,000 plain variable commands for one frame, that is
// until the frame's limit of 5,000,000 commands. Reports commands per second
// (the aim, with the compiled forms: 5,000,000 inside one 16.65 ms frame,
// about 300 million a second), and the same for database commands and for
// ranges of variables.
//
// Beside them: the anchor Anchor_Predecoded_Loop does the plain commands'
// work in a plain loop over records decoded in advance, the least a plain
// path can do; and Map_Event_In_Player runs the player itself (headless, on
// the virtual clock) with a parallel map event that loops over the same
// commands, 4,000,000 of them a frame.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <string>

#include "data/common_event.h"
#include "data/database.h"
#include "data/database_files.h"
#include "data/event_command.h"
#include "data/map_data.h"
#include "interpreter/compiled_forms.h"
#include "map/current_map.h"
#include "pictures/screen_state.h"
#include "shell/error_display.h"
#include "shell/globals.h"
#include "shell/runtime_state.h"
#include "shell/screen_metrics.h"
#include "support/common_event_writer.h"
#include "support/database_writer.h"
#include "support/demo_game.h"
#include "support/demo_run.h"
#include "support/map_writer.h"
#include "variables/variable_store.h"

namespace {

Event_Command Command(int32_t code, std::vector<int32_t> args, int indent) {
  Event_Command c;
  c.args = {code};
  c.args.insert(c.args.end(), args.begin(), args.end());
  c.indent = uint8_t(indent);
  return c;
}

// The 1,000 variable commands of the loops: V[i % 100] =, += or -= of
// V[(i + 1) % 100] + i or - i.
std::vector<Event_Command> Variable_Commands(int literal_flag, int indent) {
  std::vector<Event_Command> list;
  for (int i = 0; i < 1000; ++i) {
    int kind = i % 3, op = i % 2; // =, +=, -= of A + B or A - B
    list.push_back(
        Command(121, {2000000 + i % 100, 2000000 + (i + 1) % 100, i, (kind << 8) | (op << 12) | literal_flag},
                indent));
  }
  return list;
}

std::vector<Event_Command> Plain_Variable_Loop(int literal_flag = 8) {
  std::vector<Event_Command> list;
  list.push_back(Command(170, {}, 0));
  for (Event_Command& c : Variable_Commands(literal_flag, 1)) list.push_back(c);
  list.push_back(Command(498, {}, 0));
  list.push_back(Command(Event_Command_End_Code, {}, 0));
  return list;
}

void Ignore_Report(const std::string&, const std::string&, const std::string&) {}

// A fresh world with the map scene running at 60 frames a second; reports
// are dropped (the runaway guard reports every frame that reaches its limit).
void Start_Bench_World() {
  Reset_World();
  Set_Error_Report_Listener(Ignore_Report);
  The_Runtime_State.scene_index = 1;
  The_Screen_Metrics.frame_interval = 1;
}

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
  Start_Bench_World();
  The_Variable_Store.Variable_Sets[0].assign(100, 0);
  Event_Interpreter& main = The_Screen_State.main_interpreter;
  main.Own_Commands = Plain_Variable_Loop();
  main.Start(&main.Own_Commands, -1, -1);
  Run_Measured_Frames(state, main);
}
BENCHMARK(Plain_Variable_Commands)->Unit(benchmark::kMillisecond);

// The same loop as a common event in its compiled forms.
void Compiled_Variable_Commands(benchmark::State& state) {
  Start_Bench_World();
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

// An endless loop over 1,000 ranges of ten normal variables
// (V[i % 90 .. i % 90 + 9] += 1): each further ID of a range counts toward
// the frame's limit, so a frame writes some 4,500,000 IDs.
// "commands_per_second" counts the steps (commands and further IDs).
void Variable_Ranges(benchmark::State& state) {
  Start_Bench_World();
  The_Variable_Store.Variable_Sets[0].assign(100, 0);
  Event_Interpreter& main = The_Screen_State.main_interpreter;
  main.Own_Commands = {Command(170, {}, 0)};
  for (int i = 0; i < 1000; ++i)
    main.Own_Commands.push_back(Command(121, {2000000 + i % 90, 1, 0, (1 << 8) | 4 | 8 | 0x10000, 9}, 1));
  main.Own_Commands.push_back(Command(498, {}, 0));
  main.Own_Commands.push_back(Command(Event_Command_End_Code, {}, 0));
  main.Start(&main.Own_Commands, -1, -1);
  Run_Measured_Frames(state, main);
}
BENCHMARK(Variable_Ranges)->Unit(benchmark::kMillisecond);

// The anchor: the same commands as records decoded in advance (target and
// operand A the indexes of normal variables, B the literal), run by a plain
// loop with the plain forms' clamps.
struct Decoded_Command {
  int32_t target, a, b;
  uint8_t kind, op;
};

int32_t Clamp(int64_t v) { return int32_t(std::min<int64_t>(std::max<int64_t>(v, -2000000000), 2000000000)); }

void Anchor_Predecoded_Loop(benchmark::State& state) {
  std::vector<Decoded_Command> list;
  for (int i = 0; i < 1000; ++i) list.push_back({i % 100, (i + 1) % 100, i, uint8_t(i % 3), uint8_t(i % 2)});
  std::vector<int32_t> variables(100, 0);
  int64_t commands = 0;
  for (auto _ : state) {
    for (int32_t done = 0; done < Interpreter_Command_Limit; done += int32_t(list.size())) {
      for (const Decoded_Command& c : list) {
        const int64_t a = variables[size_t(c.a)], r = Clamp(c.op == 0 ? a + c.b : a - c.b);
        int32_t& t = variables[size_t(c.target)];
        t = c.kind == 0 ? int32_t(r) : Clamp(c.kind == 1 ? t + r : t - r);
      }
      benchmark::ClobberMemory();
    }
    commands += Interpreter_Command_Limit;
  }
  benchmark::DoNotOptimize(variables.data());
  state.counters["commands_per_second"] = benchmark::Counter(double(commands), benchmark::Counter::kIsRate);
}
BENCHMARK(Anchor_Predecoded_Loop)->Unit(benchmark::kMillisecond);

// The player with a map event that loops: the demo game, its start map
// replaced by an empty field with one parallel event, which runs 4,000 times
// the 1,000 plain variable commands, then waits for the next frame; no
// common event runs. "commands_per_second" counts the event's commands over
// the main thread's time for the measured frames (the rest of each frame, a
// millisecond or so, included); "ms_per_frame" is that time per frame.
constexpr int Player_Warm_Up_Frames = 5, Player_Measured_Frames = 30;
constexpr int64_t Player_Commands_Per_Frame =
    4000 * 1001 + 3; // the counted loop's ends, the wait and the loop end

double Thread_Cpu_Seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

bool Make_Looping_Event_Game(const std::string& folder) {
  Map_Data map;
  map.info.name = "Field";
  map.info.width = 20, map.info.height = 15;
  map.Init_Layers();
  Map_Event_Data event;
  event.head.id = 1;
  event.head.name = "Counter";
  event.head.x = 3, event.head.y = 3;
  Event_Page& page = event.pages[0];
  page.conditions.trigger = 2; // parallel
  page.commands = {Command(170, {}, 0), Command(179, {4000}, 1)};
  for (Event_Command& c : Variable_Commands(8, 2)) page.commands.push_back(c);
  for (Event_Command c : {Command(498, {}, 1), Command(180, {1}, 1), Command(498, {}, 0),
                          Command(Event_Command_End_Code, {}, 0)})
    page.commands.push_back(c);
  map.events = {event};
  if (!Write_Map_File(folder + "Data/" + Demo_Map_Files()[0], map)) return false;
  Common_Event_List events;
  events.Resize(1);
  events[0].commands = {Command(Event_Command_End_Code, {}, 0)};
  return Write_Common_Event_Dat(folder + "Data/BasicData/CommonEvent.dat", events);
}

void Map_Event_In_Player(benchmark::State& state) {
  for (auto _ : state) {
    double start = 0, used = 0;
    int64_t counted = 0;
    Demo_Run_Options options;
    options.tag = "bench_interpreter";
    options.prepare = Make_Looping_Event_Game;
    const Demo_Run run = Run_Demo_Game(
        [&](const Demo_Run& r) {
          if (r.frames == Player_Warm_Up_Frames) start = Thread_Cpu_Seconds();
          if (r.frames < Player_Warm_Up_Frames + Player_Measured_Frames) return true;
          used = Thread_Cpu_Seconds() - start;
          counted = The_Runtime_State.Command_Counter;
          return false;
        },
        options);
    if (!run.made || run.frames < Player_Warm_Up_Frames + Player_Measured_Frames || !run.reports.empty() ||
        counted < 4000 * 1000) {
      state.SkipWithError("the game did not run its event as it should");
      break;
    }
    state.counters["commands_per_second"] = double(Player_Commands_Per_Frame) * Player_Measured_Frames / used;
    state.counters["ms_per_frame"] = used * 1e3 / Player_Measured_Frames;
  }
}
BENCHMARK(Map_Event_In_Player)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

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
  Start_Bench_World();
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

// Storage moves beside compiled common events: a loop of 1,000 passes over a
// row copy of code 252 (which moves the cells that compiled operands address)
// and a variable command, in a game of 1,000 further common events of 200
// commands each (variable commands, conditions with cases, comments). Run
// plain (a map event's list), or compiled as a called common event (its own
// list) or as a reserved one (a copy of its list). "moves_per_second" counts
// the loop's passes.
constexpr int Storage_Move_Passes = 1000;

std::vector<Event_Command> Typical_Common_Event(int seed) {
  std::vector<Event_Command> list;
  for (int k = 0; k < 25; ++k) {
    const int32_t v = 2000000 + (seed + k) % 100;
    list.push_back(Command(121, {v, k, 0, 1 << 8}, 0));
    list.push_back(Command(111, {1, v, 50, 0x10 | 4}, 0));
    list.push_back(Command(401, {1}, 0));
    list.push_back(Command(121, {v, 1, 0, 2 << 8}, 1));
    list.push_back(Command(420, {0}, 0));
    list.push_back(Command(499, {}, 0));
    list.push_back(Command(103, {}, 0));
    list.push_back(Command(103, {}, 0));
  }
  list.push_back(Command(Event_Command_End_Code, {}, 0));
  return list;
}

std::vector<Event_Command> Row_Copy_Loop() {
  return {Command(179, {Storage_Move_Passes}, 0), Command(252, {0, 2, 0, 2 << 12, 0}, 1),
          Command(121, {2000000, 1, 0, 1 << 8}, 1), Command(498, {}, 0),
          Command(Event_Command_End_Code, {}, 0)};
}

enum Storage_Move_Start { Move_Plain, Move_Called, Move_Reserved };

void Storage_Moves(benchmark::State& state, Storage_Move_Start start) {
  Start_Bench_World();
  The_Changeable_Database = Database();
  The_Changeable_Database.kind = Db_Kind_Changeable;
  The_Changeable_Database.Set_Type_Count(0);
  Add_Db_Type(The_Changeable_Database, "T", {{"a", 1, 0}}, {"r0", "r1", "r2"}, {{0}, {1}, {2}}, {});
  Common_Events.Resize(1001);
  Common_Events[0].commands = Row_Copy_Loop();
  for (int i = 1; i < Common_Events.Count(); ++i) Common_Events[i].commands = Typical_Common_Event(i);
  The_Variable_Store.Reset();
  The_Variable_Store.Variable_Sets[0].assign(100, 0);
  Compile_Common_Events();
  if (Common_Events[0].commands[2].Code() < 210000) state.SkipWithError("the loop did not compile");
  Event_Interpreter& main = The_Screen_State.main_interpreter;
  int64_t passes = 0;
  for (auto _ : state) {
    if (start == Move_Plain) {
      main.Own_Commands = Row_Copy_Loop();
      main.Start(&main.Own_Commands, -1, -1);
    } else if (start == Move_Reserved) {
      main.Own_Commands = Common_Events[0].commands;
      main.Start(&main.Own_Commands, -1, 0);
    } else {
      main.Start(&Common_Events[0].commands, -1, 0);
    }
    while (main.Is_Running()) {
      The_Current_Map.Update();
      main.Run();
    }
    passes += Storage_Move_Passes;
  }
  if (The_Variable_Store.Variable_Sets[0][0] != int32_t(passes)) state.SkipWithError("the loop did not run");
  state.counters["moves_per_second"] = benchmark::Counter(double(passes), benchmark::Counter::kIsRate);
  Set_Error_Report_Listener(nullptr);
  Reset_World();
}
void Storage_Moves_Plain(benchmark::State& state) { Storage_Moves(state, Move_Plain); }
void Storage_Moves_Called(benchmark::State& state) { Storage_Moves(state, Move_Called); }
void Storage_Moves_Reserved(benchmark::State& state) { Storage_Moves(state, Move_Reserved); }
BENCHMARK(Storage_Moves_Plain)->Unit(benchmark::kMillisecond);
BENCHMARK(Storage_Moves_Called)->Unit(benchmark::kMillisecond);
BENCHMARK(Storage_Moves_Reserved)->Unit(benchmark::kMillisecond);

} // namespace
