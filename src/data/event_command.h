// Event scripts and move routes: the commands of map-event pages and common
// events, and the routes that move characters (also saved with every
// character).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Which cursor a route reader uses: the data-file cursor or the save cursor.
enum Route_Cursor_Selector { Route_Cursor_Data_File = 0, Route_Cursor_Save = 1 };

// The most commands a move route may hold.
constexpr int32_t Move_Route_Max_Commands = 65536;

// The fewest bytes a stored event command takes (one argument, no string, no route).
constexpr int Event_Command_Min_Bytes = 1 + 4 + 1 + 1 + 1;

// The code that ends every command list read from a file.
constexpr int32_t Event_Command_End_Code = -1;

// One step of a move route.
struct Move_Command {
  uint8_t code = 0;          // the move operation (steps, turns, jumps, ...)
  std::vector<int32_t> args; // its integer arguments
  std::string text;          // its text argument, at most 254 bytes, never converted

  // Reads one command at the data-file cursor (selector 0) or the save cursor
  // (any other value). False when the bytes run out (the save cursor's overrun
  // flag is then set; the data-file cursor marks itself damaged).
  bool Read(int selector);
  // Writes the command through the save cursor (its measuring pass too).
  bool Write_Save() const;

  bool operator==(const Move_Command&) const = default;
};

// Movement settings of a character and its autonomous route.
struct Move_Route {
  uint8_t move_type = 0;       // 1 own route, 2 random steps, 3 toward the player, other none
  uint8_t animation_speed = 3; // index of the walking-animation interval
  uint8_t move_speed = 3;      // index into the character speed tables
  uint8_t move_frequency = 3;  // acts when the idle counter exceeds frequency^2 * 20
  uint8_t options = 3;         // bit flags, see Option_Bit0..7
  uint8_t route_flags = 2;     // bit 0: repeat at the end; bit 1: pass over blocked steps
  std::vector<Move_Command> commands;

  // Reads the six setting bytes, the count and the commands at the data-file
  // cursor (selector 0) or the save cursor. False for a count outside
  // 0..65,536 or when the bytes run out before the count.
  bool Read(int selector);
  // Writes the route through the save cursor (its measuring pass too).
  bool Write_Save() const;

  int Option_Bit0() const { return (options >> 0) & 1; } // pattern animates while standing
  int Option_Bit1() const { return (options >> 1) & 1; } // pattern animates while moving
  int Option_Bit2() const { return (options >> 2) & 1; } // direction is fixed
  int Option_Bit3() const { return (options >> 3) & 1; } // pass-through
  int Option_Bit4() const { return (options >> 4) & 1; } // drawn above the others
  int Option_Bit5() const { return (options >> 5) & 1; } // takes two half-tile rows
  int Option_Bit6() const { return (options >> 6) & 1; } // starts half a tile higher
  int Option_Bit7() const { return (options >> 7) & 1; } // starts half a tile further left

  bool operator==(const Move_Route&) const = default;
};

// What the interpreter decoded of a plain command's operands the first time
// it ran the command, so that later runs skip the decoding (the variable
// command's fast path). A cache, not part of the command: copies keep it,
// comparisons ignore it, and it is decoded again under another generation of
// the operand storage (a load, a reset, a script read anew).
struct Plain_Form {
  uint32_t stamp = 0; // the operand-storage generation it was decoded under; 0 never
  uint8_t needs = 0;  // what the fast path needs to run the command (the interpreter's bits)
  uint8_t assignment = 0, op = 0, options = 0;
  uint8_t kinds[3] = {}; // target, operand A, operand B (the interpreter's operand kinds)
  int32_t first[3] = {}, second[3] = {};

  bool operator==(const Plain_Form&) const { return true; }
};

// One command of an event script.
struct Event_Command {
  std::vector<int32_t> args{0};     // integer arguments; args[0] is the command code
  uint8_t indent = 0;               // nesting level in its list
  uint8_t compiled_operands = 0;    // 1: the compilation of the common events gave it operand addresses
  uint32_t compiled_stamp = 0;      // the compilation whose addresses `operands` holds, 0 none
  std::vector<std::string> strings; // string arguments, UTF-8
  std::vector<Move_Route> route;    // empty, or the one route read with the command
  std::vector<int32_t> jump_cache;  // filled by the interpreter
  std::vector<int32_t*> operands;   // addresses the compiled form works on (see the interpreter)
  mutable Plain_Form plain_form;    // decoded by the interpreter as it runs the command

  int32_t Code() const { return args.empty() ? 0 : args[0]; }

  // Reads one command at the data-file cursor. False when the command is
  // damaged: no integer argument (so no code), a count byte of 128 or more, a
  // route whose count is out of range, or bytes that run past the file.
  bool Read();

  bool operator==(const Event_Command&) const = default;
};

// A command list that holds only the end of the list: what a list that was
// never read holds, so that no script can run past its end.
std::vector<Event_Command> Event_Command_End_List();

// Sets the code of the last command of a list to the end code. A list must
// hold at least one command; an empty one gets one end command.
void Event_Command_Mark_End(std::vector<Event_Command>& commands);
