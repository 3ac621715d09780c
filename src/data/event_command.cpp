#include "data/event_command.h"

#include "data/cursor.h"

// A move command takes at least its code, argument count and text count.
constexpr int Move_Command_Min_Bytes = 3;

bool Move_Command::Read(int selector) {
  Byte_Cursor& in = Cursor_For_Selector(selector);
  code = in.Read_UInt8();
  int count = in.Read_UInt8();
  if (in.Overrun()) return false;
  if (!in.Can_Hold(count, 4)) {
    in.Fail();
    return false;
  }
  args.resize(count);
  for (int i = 0; i < count; ++i) args[i] = in.Read_Int32();
  text = in.Read_Short_String();
  return !in.Overrun();
}

bool Move_Command::Write_Save() const {
  Save_Cursor.Write_UInt8(code);
  size_t count = args.size() < 255 ? args.size() : 255; // the count is one byte
  Save_Cursor.Write_UInt8(uint8_t(count));
  for (size_t i = 0; i < count; ++i) Save_Cursor.Write_Int32(args[i]);
  Save_Cursor.Write_Short_String(text);
  return true;
}

bool Move_Route::Read(int selector) {
  Byte_Cursor& in = Cursor_For_Selector(selector);
  animation_speed = in.Read_UInt8();
  move_speed = in.Read_UInt8();
  move_frequency = in.Read_UInt8();
  move_type = in.Read_UInt8();
  options = in.Read_UInt8();
  route_flags = in.Read_UInt8();
  int32_t count = in.Read_Int32();
  if (in.Overrun()) return false;
  // A count the format does not allow, or one the bytes left cannot hold, is
  // a damaged file: nothing after it can be read from the right place.
  if (count < 0 || count > Move_Route_Max_Commands || !in.Can_Hold(count, Move_Command_Min_Bytes)) {
    in.Fail();
    return false;
  }
  commands.assign(size_t(count), Move_Command());
  for (int32_t i = 0; i < count; ++i)
    if (!commands[i].Read(selector)) break; // the overrun flag tells the caller
  return true;
}

bool Move_Route::Write_Save() const {
  Save_Cursor.Write_UInt8(animation_speed);
  Save_Cursor.Write_UInt8(move_speed);
  Save_Cursor.Write_UInt8(move_frequency);
  Save_Cursor.Write_UInt8(move_type);
  Save_Cursor.Write_UInt8(options);
  Save_Cursor.Write_UInt8(route_flags);
  Save_Cursor.Write_Int32(int32_t(commands.size()));
  for (const Move_Command& c : commands) c.Write_Save();
  return true;
}

bool Event_Command::Read() {
  Byte_Cursor& in = Data_File_Cursor;
  int count = in.Read_Int8();
  // A command needs its code; a negative count is not a count.
  if (in.Overrun() || count < 1 || !in.Can_Hold(count, 4)) {
    in.Fail();
    return false;
  }
  args.resize(count);
  for (int i = 0; i < count; ++i) args[i] = in.Read_Int32();
  indent = in.Read_UInt8();
  int string_count = in.Read_Int8();
  if (in.Overrun() || string_count < 0 || !in.Can_Hold(string_count, 4)) {
    in.Fail();
    return false;
  }
  strings.resize(string_count);
  for (int i = 0; i < string_count; ++i)
    if (!in.Read_String(strings[i])) {
      in.Fail();
      return false;
    }
  int route_flag = in.Read_Int8();
  if (route_flag >= 1) {
    route.assign(1, Move_Route());
    if (!route[0].Read(Route_Cursor_Data_File)) return false;
  }
  return !in.Overrun();
}

std::vector<Event_Command> Event_Command_End_List() {
  std::vector<Event_Command> list(1);
  list[0].args[0] = Event_Command_End_Code;
  return list;
}

void Event_Command_Mark_End(std::vector<Event_Command>& commands) {
  if (commands.empty()) commands.resize(1);
  Event_Command& last = commands.back();
  if (last.args.empty()) last.args.resize(1);
  last.args[0] = Event_Command_End_Code;
}
