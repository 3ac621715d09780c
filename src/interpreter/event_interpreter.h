// The event interpreter as the runtime shell and the data files see it: one
// running command list, its position and its chain of callers.
#pragma once

#include "shell/globals.h"

#include <cstdint>
#include <vector>

struct Event_Command;

struct Event_Interpreter {
  uint8_t Is_Main = 0;         // 1 for the main interpreter of the screen state
  int Call_Depth = 0;          // 0 top level; a called common event adds 1
  int Line = 0;                // index of the next command; -1 after the end of a list
  uint8_t Waiting_Message = 0; // a message or choice window is open for this interpreter
  int Map_Event_Id = -1;       // map event whose script runs, -1 none
  int Common_Event_Id = -1;
  std::vector<Event_Interpreter> Child;                 // the interpreter of a called event (0 or 1)
  Event_Interpreter* Parent = nullptr;                  // the interpreter that called this one
  int32_t Branch_States[500] = {};                      // one state per indent level
  const std::vector<Event_Command>* Commands = nullptr; // the list being run, null while idle

  // With main 1: marks the main interpreter (and collects the auto-start common
  // events); then clears the running state.
  void Setup(int main);
  // Runs commands for one frame until one waits.
  void Run();
  // Sets the key-input text colours of the innermost running key input.
  void Apply_Input_Colors();

  bool operator==(const Event_Interpreter&) const = default;
};

// Position of the last command run, for error reports made while no
// interpreter is dispatched.
