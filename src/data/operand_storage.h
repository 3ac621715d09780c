// The generation of the storage that compiled commands hold addresses into
// (variable sets, common-event self variables, database number cells).
// Whatever frees or moves such storage raises it; compiled commands of an
// older generation are compiled again before they run.
#pragma once

#include <cstdint>

// Read by every compiled command, so kept inline; only Operand_Storage_Changed
// writes it. Not game state: it is only ever raised.
extern uint32_t Operand_Storage_Generation_Count;
inline uint32_t Operand_Storage_Generation() { return Operand_Storage_Generation_Count; }
void Operand_Storage_Changed();
