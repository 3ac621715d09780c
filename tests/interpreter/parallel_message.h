// A message shown by a parallel script in a message window of its own, as a
// parallel event shows one: the window is updated each frame until it waits
// for its closing key, and a decision key closes it.
#pragma once

#include <string>

#include "interpreter_harness.h"
#include "shell/globals.h"
#include "shell/input_state.h"
#include "shell/runtime_state.h"
#include "text/message_window.h"

struct Parallel_Message {
  Message_Window window;
  Event_Interpreter parallel;
  Script script;

  // True once the window waits for its closing key.
  bool Open(const std::string& text) {
    script = Script().Add(101, 0, {}, {text}).End();
    parallel.Is_Parallel = 1;
    parallel.Start(&script.commands, -1, -1);
    for (int frame = 0; frame < 600 && !Waiting(); ++frame) Frame();
    return Waiting();
  }
  // One frame of the parallel script and the window.
  void Frame() {
    parallel.Run();
    window.Update();
  }
  // The decision key pressed for one frame.
  void Close() {
    The_Input_State.decision_new = 1;
    Frame();
    The_Input_State.decision_new = 0;
    Frame();
  }
  static bool Waiting() { return (The_Runtime_State.window_key_byte & Message_Key_Bit) != 0; }
};
