// Texts of the data files' reports: the placeholders are filled by the
// catalogue's one filler.
#pragma once

#include <string>

#include "catalog/message_fill.h"

// Decimal text of a number.
std::string Number_Text(long long value);

// The report of a game file that a read of the file layer could not give,
// with the reason the read gave (`error`: a folder on the way that cannot be
// read or searched, a folder in the file's place, no descriptor left, ...);
// "" when nothing is there (ENOENT) or it read (0), so that the caller
// reports it as not found.
std::string Unreadable_File_Text(const std::string& path, int error);
// Why a game file that did not open cannot be read, as a read of the file
// layer says it: ENOENT when nothing is there (or the path is empty), 0 when
// it reads after all.
int File_Read_Error(const std::string& path);

// How a report names a file of the game: relative to the game folder, as the
// game's data names it ("Data/MapData/Village.mps"), which is what the game
// maker finds in the editor; a path outside the game folder as it is. The
// game folder is recognised as given and as the system names it (links
// resolved), as the file layer gives paths.
std::string Game_File_Name(const std::string& path);
