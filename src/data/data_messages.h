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

// How a report names a file of the game: relative to the game folder, as the
// game's data names it ("Data/MapData/Village.mps"), which is what the game
// maker finds in the editor; a path outside the game folder as it is.
std::string Game_File_Name(const std::string& path);
