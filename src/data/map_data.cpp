#include "data/map_data.h"

#include <cerrno>

#include "catalog/message_catalog.h"
#include "catalog/message_fill.h"
#include "data/cursor.h"
#include "data/data_messages.h"
#include "data/database.h"
#include "data/event_file_frame.h"
#include "data/file_layer.h"
#include "data/file_utils.h"
#include "data/text_convert.h"
#include "platform/message_box.h"
#include "shell/error_display.h"

namespace {

// The fewest bytes each stored item can take, for bounding counts by what is left.
constexpr int Map_Event_Min_Bytes = 1 + 4 + 4 + 4 + 12 + 4 + 1;
constexpr int Event_Page_Min_Bytes = 1 + 4 + 4 + 4 + 37 + 10 + 4 + 4 + 1;
// Cells a map may hold when its layers are not stored (and so not bounded by the file).
constexpr int64_t Map_Max_Cells = int64_t(1) << 22;

// Reads n bytes into the first n places of `bytes`, growing it when it is shorter.
bool Read_Kept_Bytes(Byte_Cursor& in, std::vector<uint8_t>& bytes) {
  int32_t n = 0;
  if (!Read_Bounded_Count(in, n, 1)) return false;
  if (bytes.size() < size_t(n)) bytes.resize(n);
  return in.Read_Block(bytes.data(), n);
}

std::string Format_Text(const char* format, const std::string& value) {
  return Fill_Message(format, {value});
}

} // namespace

Map_Info::Map_Info() : name(Message_Text(u"なし")) {}

bool Map_Info::Read() {
  Byte_Cursor& in = Data_File_Cursor;
  if (!in.Read_String(name)) return false;
  tileset = in.Read_Int32();
  width = in.Read_Int32();
  height = in.Read_Int32();
  event_count = in.Read_Int32();
  return !in.Overrun();
}

bool Event_Graphic::Read() {
  Byte_Cursor& in = Data_File_Cursor;
  number = in.Read_Int32();
  if (!in.Read_String(file)) return false;
  direction = in.Read_UInt8();
  pattern = in.Read_UInt8();
  opacity = in.Read_UInt8();
  blend = in.Read_UInt8();
  return !in.Overrun();
}

bool Event_Page::Read() {
  Byte_Cursor& in = Data_File_Cursor;
  if (!in.Skip(1) || !graphic.Read() || !conditions.Read()) return false;
  if (!route.Read(Route_Cursor_Data_File) || in.Overrun()) return false;
  if (!Read_Bounded_Count(in, command_count, Event_Command_Min_Bytes)) return false;
  commands.clear();
  commands.reserve(size_t(command_count));
  for (int32_t i = 0; i < command_count; ++i) {
    commands.emplace_back();
    if (!commands.back().Read()) {
      Event_Command_Mark_End(commands);
      return false;
    }
  }
  // A page stored with no command holds only the end of its list.
  Event_Command_Mark_End(commands);
  if (!Read_Kept_Bytes(in, attributes)) return false;
  return in.Skip(1);
}

bool Map_Event_Head::Read() {
  Byte_Cursor& in = Data_File_Cursor;
  in.Skip(4);
  id = in.Read_Int32();
  if (!in.Read_String(name)) return false;
  x = in.Read_Int32();
  y = in.Read_Int32();
  page_count = in.Read_Int32();
  if (in.Overrun()) return false;
  return Read_Kept_Bytes(in, head_bytes);
}

bool Map_Event_Data::Read() {
  Byte_Cursor& in = Data_File_Cursor;
  if (!in.Skip(1) || !head.Read()) return false;
  if (head.page_count > 0 && !in.Can_Hold(head.page_count, Event_Page_Min_Bytes)) {
    in.Fail();
    return false;
  }
  if (pages.empty()) pages.resize(1);
  for (int32_t i = 0; i < head.page_count; ++i) {
    if (i > 0) pages.emplace_back();
    if (!pages[i].Read()) return false;
  }
  return in.Skip(1);
}

Map_Data::Map_Data() { Init_Layers(); }

void Map_Data::Init_Layers() {
  int w = info.width > 0 ? info.width : 0, h = info.height > 0 ? info.height : 0;
  layers.assign(3, std::vector<std::vector<int32_t>>(w, std::vector<int32_t>(h, Map_Empty_Cell)));
}

int Map_Data::Find_Event_Index(int32_t id) const {
  for (size_t i = 0; i < events.size(); ++i)
    if (events[i].head.id == id) return int(i);
  return -1;
}

bool Map_Data_Read_Body(Map_Data& map, bool& format_ok) {
  Byte_Cursor& in = Data_File_Cursor;
  format_ok = false;
  in.Skip(4);
  uint8_t format = in.Read_UInt8();
  if (in.Overrun() || (format != 'e' && format != 'f')) return false;
  format_ok = true;
  if (!map.info.Read()) return false;
  const Map_Info& info = map.info;
  // A size whose layers cannot be: negative, too wide, or (below) more cells
  // than the file holds.
  if (info.width < 0 || info.height < 0 || info.width > Map_Max_Side || info.height > Map_Max_Side ||
      info.event_count < 0) {
    in.Fail();
    return false;
  }
  int64_t cells = int64_t(info.width) * info.height;
  bool stored = in.Peek_Int32() != -1;
  if (in.Overrun()) return false;
  if ((stored && !in.Can_Hold(cells * 3, 4)) || (!stored && cells > Map_Max_Cells)) {
    in.Fail();
    return false;
  }
  map.Init_Layers();
  if (!stored) {
    in.Skip(4);
  } else {
    for (int layer = 0; layer < 3; ++layer)
      for (int x = 0; x < info.width; ++x) {
        std::vector<int32_t>& column = map.layers[layer][x];
        for (int y = 0; y < info.height; ++y) column[y] = in.Read_Int32();
      }
  }
  if (!in.Can_Hold(info.event_count, Map_Event_Min_Bytes)) {
    in.Fail();
    return false;
  }
  map.events.reserve(size_t(info.event_count));
  for (int32_t i = 0; i < info.event_count; ++i) {
    map.events.emplace_back();
    if (!map.events.back().Read()) return false;
    // Keep the events in ascending id, equal ids in file order.
    for (size_t j = map.events.size() - 1; j > 0 && map.events[j].head.id < map.events[j - 1].head.id; --j)
      std::swap(map.events[j], map.events[j - 1]);
  }
  in.Skip(1);
  return !in.Overrun();
}

std::string Map_File_Name(int map_number) { return The_System_Database.Read_String(0, map_number, 0); }

std::string Map_File_Path(const std::string& name) { return Event_Data_Folder_Path() + name; }

bool Map_Data::Load(const std::string& name) { return Load_From(Map_File_Path(name), name); }

namespace {

// A map that cannot be read ends the game.
void Report_Map_Failure(const std::string& text, const char16_t* caption, int buttons) {
  Show_Fatal_Error_Box(text, Message_Text(caption), buttons);
}

} // namespace

bool Map_Data::Load_From(const std::string& path, const std::string& name) {
  // A name that leaves the game folder is treated as a file that is not there.
  bool safe = !name.empty() && Is_Safe_Path(name);
  int error = ENOENT;
  if (!safe || !Data_File_Cursor.Load_File(path, error)) {
    std::string text = Unreadable_File_Text(path, error);
    if (name.empty())
      text = Message_Text(u"マップファイル名が設定されていないマップに移動しようとしました。");
    else if (text.empty())
      text = Format_Text(Message_Text(u"マップファイル %s がありません"), Game_File_Name(path));
    Report_Map_Failure(text, u"読み込みエラー", Message_Box_Ok_Cancel);
    return false;
  }
  Byte_Cursor& in = Data_File_Cursor;
  info = Map_Info();
  layers.clear();
  events.clear();
  bool read = false;
  Data_File_Header header;
  if (Open_Event_Data_File(in, Data_File_Kind_Map, 'M', header)) {
    bool format_ok = false;
    read = Map_Data_Read_Body(*this, format_ok);
    if (read) Test_Data_File_Damage(in, header, path);
  }
  in.Release();
  if (!read) {
    // A damaged or unknown file leaves the record reset with layers that match its size.
    info = Map_Info();
    events.clear();
    Init_Layers();
    Report_Map_Failure(
        Format_Text(
            Message_Text(u"エラー：マップデータ %s が破損しているか、\r\nマップファイル形式ではありません。"),
            name),
        u"マップ移動エラー", Message_Box_Ok);
    return false;
  }
  return true;
}
