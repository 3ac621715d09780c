// One parallel common event of the current map (start type 2 or 3) with its
// interpreter.
#pragma once

#include <vector>

#include "interpreter/event_interpreter.h"

struct Common_Event_Runner {
  int common_event_id = -1;
  bool running = false;                       // whether its interpreter ran a list this frame
  std::vector<Event_Interpreter> interpreter; // one while the runner is not stopped

  Common_Event_Runner() = default;
  explicit Common_Event_Runner(int id) : common_event_id(id) { Restart(); }

  // Low four bits of the common event's start byte; 0 for an id outside the list.
  int Start_Type() const;
  bool Condition_Holds() const;
  // The common event's own list (never a copy), or null for an id outside the list.
  const std::vector<Event_Command>* Commands() const;
  // Creates the interpreter when the event may run now, drops it (stopping
  // a running script) when it may not.
  void Restart();
  // Starts the interpreter on its common event when idle and runs it this frame.
  void Run();
  // Once per drawn frame: refreshes the key-input colours of its interpreter.
  void Update();
  // The line its interpreter runs, 0 when stopped.
  int Line() const { return interpreter.empty() ? 0 : interpreter[0].Line; }

  bool operator==(const Common_Event_Runner&) const = default;
};
