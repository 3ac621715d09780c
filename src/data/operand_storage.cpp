#include "data/operand_storage.h"

namespace {

// Only ever raised: a fresh world needs no reset, since compiled commands
// compare it with the generation they were compiled under.
uint32_t generation = 1;

} // namespace

uint32_t Operand_Storage_Generation() { return generation; }

void Operand_Storage_Changed() { ++generation; }
