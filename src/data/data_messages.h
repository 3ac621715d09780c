// Texts of the data files' reports: the placeholders are filled by the
// catalogue's one filler.
#pragma once

#include <string>

#include "catalog/message_fill.h"

// Decimal text of a number.
std::string Number_Text(long long value);

// The report of a game file that is there but cannot be read, with the
// system's reason; "" when the file is missing, so that the caller reports
// it as not found.
std::string Unreadable_File_Text(const std::string& path);
