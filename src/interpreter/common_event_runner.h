// One parallel common event of the current map (start type 2 or 3) with its
// interpreter.
#pragma once

#include "interpreter/event_interpreter.h"

struct Common_Event_Runner {
  int common_event_id = -1;
  bool running = false; // whether its interpreter runs a list now
  Event_Interpreter interpreter;

  Common_Event_Runner() = default;
  explicit Common_Event_Runner(int id) : common_event_id(id) {}

  // Starts the interpreter on its common event when idle and runs it this frame.
  void Run();
  // Once per drawn frame: refreshes the key-input colours of its interpreter.
  void Update();

  bool operator==(const Common_Event_Runner&) const = default;
};
