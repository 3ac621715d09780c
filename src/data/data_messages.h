// Texts of the data files' reports: the placeholders are filled by the
// catalogue's one filler.
#pragma once

#include <string>

#include "catalog/message_fill.h"

// Decimal text of a number.
std::string Number_Text(long long value);
