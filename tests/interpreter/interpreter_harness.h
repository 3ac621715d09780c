// The interpreter's test harness: a builder of command lists, an error sink
// that records every report, and a fixture that runs the main interpreter
// frame by frame in a fresh world.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "data/event_command.h"
#include "interpreter/event_interpreter.h"

// A command list built line by line: code, indent, integer arguments after
// the code, string arguments.
struct Script {
  std::vector<Event_Command> commands;

  Script& Add(int32_t code, int indent = 0, std::vector<int32_t> args = {},
              std::vector<std::string> strings = {});
  // Variable command 121: target = value, target += value (literals).
  Script& Set(int32_t target, int32_t value, int indent = 0);
  Script& Add_To(int32_t target, int32_t value, int indent = 0);
  Script& Wait(int32_t frames, int indent = 0) { return Add(180, indent, {frames}); }
  Script& Loop(int indent = 0) { return Add(170, indent); }
  Script& Loop_Count(int32_t count, int indent = 0) { return Add(179, indent, {count}); }
  Script& Loop_End(int indent = 0) { return Add(498, indent); }
  Script& Break(int indent = 0) { return Add(171, indent); }
  Script& End() { return Add(Event_Command_End_Code); }
  // String variable `id` := 1,000 letters "x" doubled `doublings` times
  // (1,000 << doublings bytes), as a game makes a long text: one 122 and a
  // loop of appends of the string to itself.
  Script& Doubled_Text(int32_t id, int doublings) {
    return Add(122, 0, {id, 0, 0}, {std::string(1000, 'x')})
        .Loop_Count(doublings)
        .Add(122, 1, {id, 1 | (1 << 8), id})
        .Loop_End();
  }
};

// One report of Show_Error_Box.
struct Error_Report {
  std::string line1, line2, line3;
  std::string All() const { return line1 + "\n" + line2 + "\n" + line3; }
};

// Records every report while it lives; nothing is shown or logged.
struct Error_Sink {
  std::vector<Error_Report> reports;
  Error_Sink();
  ~Error_Sink();
  Error_Sink(const Error_Sink&) = delete;
  Error_Sink& operator=(const Error_Sink&) = delete;
  // Reports whose text holds `part`.
  int Count(const std::string& part) const;
};

// A fresh world with a running scene, 100 normal variables, a frame
// interval of 1 and the virtual clock; reports go to `errors`.
struct Interpreter_Test : ::testing::Test {
  Error_Sink errors;

  void SetUp() override;
  void TearDown() override;

  Event_Interpreter& Main();
  // Starts the main interpreter on a copy of the script (held by it).
  void Start_Main(const Script& script, int map_event_id = -1, int common_event_id = -1);
  // K frames of the game step's interpreter part: the map update (which
  // zeroes the command counter), then the main interpreter.
  void Run_Frames(int frames);
  // Normal variable i.
  static int32_t Var(int i);
  // Makes map `id` of width x height empty cells the current map, without events.
  static void Use_Blank_Map(int id, int width, int height);
};
