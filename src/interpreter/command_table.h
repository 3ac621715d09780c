// The dispatch table: for every command code its handler and whether the
// dispatcher goes straight on after it (Continues) or returns its result to
// the run loop (Returns), and whether it is costly. A code without a handler
// does nothing and continues.
#pragma once

#include <cstdint>

#include "interpreter/event_interpreter.h"

enum class Command_Kind : uint8_t { Continues, Returns };

using Command_Handler = bool (Event_Interpreter::*)();

struct Command_Slot {
  Command_Handler handler = nullptr;
  Command_Kind kind = Command_Kind::Continues;
  // The command reaches a file, a picture, the screen or the network: the
  // frame's time guard looks at the clock after each one.
  bool costly = false;
};

// The slot of a code; the empty slot for a code without a handler.
const Command_Slot& Find_Command(int32_t code);
