/*
 * Turns event scripts into bytes, nested as they are stored: a command list writes its count and
 * its commands, a command may write a move route, and a route writes its move commands. The
 * writers append to the Script_Byte_Writer passed in, so the order of the calls is the layout of
 * the file. Make_Event_Command builds the commands in memory first.
 */
#include "support/event_writer.h"

#include "data/text_convert.h"

void Script_Byte_Writer::I16(int value) {
  // Low byte first: -2 is stored as FE FF.
  U8(value & 0xFF);
  U8((value >> 8) & 0xFF);
}

void Script_Byte_Writer::I32(int64_t value) {
  uint32_t v = uint32_t(value);
  for (int i = 0; i < 4; ++i) U8((v >> (8 * i)) & 0xFF);
}

void Script_Byte_Writer::String(const std::string& text) {
  // Converted before it is counted, because the count is of stored bytes, not characters.
  std::string stored = utf8 ? text : std::string(Utf8_To_Code_Page(Game_Locale_Name(), text.c_str()));
  I32(int64_t(stored.size()) + 1);
  bytes += stored;
  U8(0);
}

void Script_Byte_Writer::Short_String(const std::string& text) {
  // 254 bytes and the NUL make 255, the most a one-byte count holds.
  std::string stored = text.substr(0, 254);
  U8(int(stored.size()) + 1);
  bytes += stored;
  U8(0);
}

void Write_Move_Command(Script_Byte_Writer& out, const Move_Command& command) {
  out.U8(command.code);
  out.U8(int(command.args.size()));
  for (int32_t a : command.args) out.I32(a);
  out.Short_String(command.text);
}

void Write_Move_Route(Script_Byte_Writer& out, const Move_Route& route) {
  out.U8(route.animation_speed);
  out.U8(route.move_speed);
  out.U8(route.move_frequency);
  out.U8(route.move_type);
  out.U8(route.options);
  out.U8(route.route_flags);
  out.I32(int64_t(route.commands.size()));
  for (const Move_Command& c : route.commands) Write_Move_Command(out, c);
}

void Write_Event_Command(Script_Byte_Writer& out, const Event_Command& command) {
  // One byte holds this count, so a command can have at most 255 arguments, its code included.
  out.U8(int(command.args.size()));
  for (int32_t a : command.args) out.I32(a);
  out.U8(command.indent);
  out.U8(int(command.strings.size()));
  for (const std::string& s : command.strings) out.String(s);
  out.U8(command.route.empty() ? 0 : 1);
  // A command stores one route at most; later elements are not written.
  if (!command.route.empty()) Write_Move_Route(out, command.route[0]);
}

void Write_Event_Command_List(Script_Byte_Writer& out, const std::vector<Event_Command>& commands) {
  out.I32(int64_t(commands.size()));
  for (const Event_Command& c : commands) Write_Event_Command(out, c);
}

Event_Command Make_Event_Command(int32_t code, std::vector<int32_t> more_args,
                                 std::vector<std::string> strings, int indent) {
  Event_Command c;
  // The code is argument 0, so code 180 with {1} is written with a count of 2.
  c.args.assign(1, code);
  c.args.insert(c.args.end(), more_args.begin(), more_args.end());
  c.strings = std::move(strings);
  c.indent = uint8_t(indent);
  return c;
}

// `found` goes to both 122, which names the file, and 112, which compares the answer with "1".
std::vector<Event_Command> Until_File_Exists(int32_t found, const std::string& file) {
  return {
      Make_Event_Command(170),
      Make_Event_Command(122, {found, 5 << 8, 0}, {"<<GET_FILE_EXIST>>" + file}, 1),
      Make_Event_Command(112, {1, found, 0}, {"1"}, 1),
      Make_Event_Command(401, {1}, {}, 1),
      Make_Event_Command(171, {}, {}, 2),
      Make_Event_Command(499, {}, {}, 1),
      Make_Event_Command(180, {1}, {}, 1),
      Make_Event_Command(498),
  };
}
