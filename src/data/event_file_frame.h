// Where the map, common-event and tile-set readers find the data folder, and
// the header step they share.
#pragma once

#include <string>

#include "data/data_file_header.h"

// The data folder as a relative path ("Data/") and as a full path (the game
// folder followed by it).
std::string Event_Data_Folder();
std::string Event_Data_Folder_Path();

// Reads the header of the file the cursor holds (descrambling its body when
// the header asks for it, skipping a protection block) and moves the cursor
// to the body. False when the file is shorter than what the header announces.
bool Open_Event_Data_File(Byte_Cursor& in, Data_File_Kind kind, char kind_letter, Data_File_Header& header);

// Reads an int32 count of items of at least `item_bytes` bytes each. False,
// with the cursor marked damaged, when it is negative or more than the bytes
// left can hold.
bool Read_Bounded_Count(Byte_Cursor& in, int32_t& count, int item_bytes);
