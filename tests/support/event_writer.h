// Fixture writers for event scripts: a little-endian byte builder and the
// file forms of event commands, move routes and move commands.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/event_command.h"

// Builds a data file's bytes item by item, in the encoding the readers take.
struct Script_Byte_Writer {
  std::string bytes;
  // Strings are stored as UTF-8 when true; in the game's code page (Shift-JIS
  // for Japanese games) when false.
  bool utf8 = true;

  void U8(int value) { bytes.push_back(char(uint8_t(value))); }
  void I16(int value);
  void I32(int64_t value); // stored as its low 32 bits
  void Raw(const std::string& raw) { bytes += raw; }
  void Raw(const std::vector<uint8_t>& raw) { bytes.append(raw.begin(), raw.end()); }
  // An int32 byte count (NUL included) and the text with its NUL.
  void String(const std::string& text);
  // A uint8 byte count (NUL included) and the text with its NUL, never converted.
  void Short_String(const std::string& text);
  size_t Size() const { return bytes.size(); }
};

// Writes the forms the readers take.
void Write_Move_Command(Script_Byte_Writer& out, const Move_Command& command);
void Write_Move_Route(Script_Byte_Writer& out, const Move_Route& route);
// An event command: the route flag is 1 when the command holds a route.
void Write_Event_Command(Script_Byte_Writer& out, const Event_Command& command);
// A command list as stored in pages and common events: the count and the commands.
void Write_Event_Command_List(Script_Byte_Writer& out, const std::vector<Event_Command>& commands);

// A command of the given code, indent, strings and integer arguments.
Event_Command Make_Event_Command(int32_t code, std::vector<int32_t> more_args = {},
                                 std::vector<std::string> strings = {}, int indent = 0);

// A script's commands that wait, a frame at a time, until the game folder
// holds `file` (`found`, a string variable, takes the answer).
std::vector<Event_Command> Until_File_Exists(int32_t found, const std::string& file);
