// The generation of the storage that compiled commands hold addresses into
// (variable sets, common-event self variables, database number cells).
// Whatever frees or moves such storage raises it; compiled commands of an
// older generation are compiled again before they run.
#pragma once

#include <cstdint>

uint32_t Operand_Storage_Generation();
void Operand_Storage_Changed();
