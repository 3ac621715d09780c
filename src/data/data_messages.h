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
// The same report for the system's error number a read gave.
std::string Unreadable_File_Text(const std::string& path, int error);

// How a report names a file of the game: relative to the game folder, as the
// game's data names it ("Data/MapData/Village.mps"), which is what the game
// maker finds in the editor; a path outside the game folder as it is. The
// game folder is recognised as given and as the system names it (links
// resolved), as the file layer gives paths.
std::string Game_File_Name(const std::string& path);
