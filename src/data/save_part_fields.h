// Fields shared by the part writers and readers of save files: 16-bit
// counted strings, and the refusal of a save whose value does not fit the
// width of its field.
//
// A writer never stores a wrapped count or length: it refuses the field,
// which marks the cursor overrun and names the field; the save container then
// keeps the earlier file and reports the name. A reader rejects a negative
// length and one that runs past the bytes left before it allocates anything.
#pragma once

#include <cstdint>
#include <string>

struct Byte_Cursor;

// int16 n = length + 1, the text and a NUL. A text of 32,767 bytes or more is
// refused (see Refuse_Save_Field).
void Write_Text16(Byte_Cursor& out, const std::string& text, const char* field);
// Reads an int16-counted string; converted from the game's code page unless
// the cursor says the save is UTF-8. False (cursor overrun) for a negative
// length or one beyond the bytes left.
bool Read_Text16(Byte_Cursor& in, std::string& out);
// An int32-counted string as the cursor reads it, with the same checks.
bool Read_Text32(Byte_Cursor& in, std::string& out);

// Writes `value` as int16, refusing it when it is outside 0..32,767.
void Write_Count16(Byte_Cursor& out, int64_t value, const char* field);
// Marks the save being written as refused because of `field`.
void Refuse_Save_Field(Byte_Cursor& out, const char* field);
// The field named by the last refusal ("" when the last save was not refused);
// cleared when a save starts to be built.
std::string& Save_Refused_Field();

// A count read from a save that must stand before `item_size`-byte items:
// false (cursor overrun) when it is negative, above `limit`, or more than the
// bytes left can hold.
bool Check_Save_Count(Byte_Cursor& in, int64_t count, int64_t item_size, int64_t limit = INT32_MAX);
