#include "data/operand_storage.h"

// Only ever raised: a fresh world needs no reset, since compiled commands
// compare it with the generation they were compiled under.
uint32_t Operand_Storage_Generation_Count = 1;

void Operand_Storage_Changed() { ++Operand_Storage_Generation_Count; }
