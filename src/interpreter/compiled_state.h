// The stamp of the current compilation of the common events.
#pragma once

#include <cstdint>

struct Compiled_Stamp {
  uint32_t stamp = 0;              // raised by every compilation
  uint32_t storage_generation = 0; // the operand storage the compilation saw
  uint8_t in_force = 0;            // it kept its compiled forms (no value watch switched them off)
};

// Not live game state: it only tells compiled commands whether their
// addresses are from the current compilation.
extern Compiled_Stamp The_Compiled_Stamp;
