#include "data/common_event.h"
#include "data/operand_storage.h"

#include "catalog/message_catalog.h"
#include "catalog/message_fill.h"
#include "data/cursor.h"
#include "data/data_messages.h"
#include "data/event_file_frame.h"
#include "data/file_layer.h"
#include "data/text_convert.h"
#include "platform/message_box.h"
#include "shell/error_display.h"

namespace {

// The fewest bytes a stored record can take.
constexpr int Common_Event_Min_Bytes = 1 + 4 + 1 + 4 + 4 + 1 + 1 + 4 + 4 + Event_Command_Min_Bytes + 4 + 1;

// A list of strings: grown to the stored count when that is larger, its first entries overwritten.
bool Read_Strings(Byte_Cursor& in, std::vector<std::string>& list) {
  int32_t n = 0;
  if (!Read_Bounded_Count(in, n, 4)) return false;
  if (list.size() < size_t(n)) list.resize(n);
  for (int32_t i = 0; i < n; ++i)
    if (!in.Read_String(list[i])) return false;
  return true;
}

bool Read_Ints(Byte_Cursor& in, std::vector<int32_t>& list) {
  int32_t n = 0;
  if (!Read_Bounded_Count(in, n, 4)) return false;
  if (list.size() < size_t(n)) list.resize(n);
  for (int32_t i = 0; i < n; ++i) list[i] = in.Read_Int32();
  return !in.Overrun();
}

void Show_Version_Message() {
  Message_Box(
      Message_Text(
          u"コモンイベントファイルの読み込みに失敗しました。\r\nデータのバージョンが違う可能性があります、"
          u"最新ツールでロードしてください。"),
      Message_Text(u"読み込み失敗"), Message_Box_Ok);
}

// A read that failed, in its box; when the player ends after it, the report
// goes to the error log as well.
void Show_Read_Failure(const std::string& text, const std::string& caption, bool ends_player) {
  if (ends_player)
    Show_Fatal_Error_Box(text, caption);
  else
    Message_Box(text, caption);
}

void Show_Broken_Message(const std::string& path, bool ends_player) {
  Show_Read_Failure(
      Fill_Message(Message_Text(u"コモンイベントファイル \"%s\"が破損しています。"), {Game_File_Name(path)}),
      "Error", ends_player);
}

// What a section byte says.
enum Section_Step { Section_End, Section_Next, Section_Damaged };

// `end` ends the record, `next` goes on; 0 is damaged; another value shows the
// version message and goes on when `unknown_goes_on`, else ends.
Section_Step Read_Section_Byte(Byte_Cursor& in, int end, int next_a, int next_b, bool unknown_goes_on) {
  int b = in.Read_UInt8();
  if (in.Overrun() || b == 0) return Section_Damaged;
  if (b == end) return Section_End;
  if (b == next_a || b == next_b) return Section_Next;
  Show_Version_Message();
  return unknown_goes_on ? Section_Next : Section_End;
}

// Every event with a name, under its index; the later of two with one name wins.
void Build_Common_Event_Name_Index() {
  Common_Event_Name_Index.clear();
  for (size_t i = 0; i < Common_Events.events.size(); i++) {
    const std::string& name = Common_Events.events[i].name;
    if (!name.empty()) Common_Event_Name_Index[name] = int(i);
  }
}

} // namespace

bool Common_Event::Read() {
  Byte_Cursor& in = Data_File_Cursor;
  string_table.assign(11, std::string());
  byte_table.assign(10, 0);
  string_lists.assign(10, std::vector<std::string>());
  int_lists.assign(10, std::vector<int32_t>());
  int_table.assign(5, 0);

  uint8_t opening = in.Read_UInt8();
  if (in.Overrun() || opening == 0) return false;
  id = in.Read_Int32();
  start = in.Read_UInt8();
  condition_variable = in.Read_Int32();
  condition_value = in.Read_Int32();
  flag_a = in.Read_UInt8();
  flag_b = in.Read_UInt8();
  if (!in.Read_String(name)) return false;
  int32_t count = 0;
  // A script needs at least its end command.
  if (!Read_Bounded_Count(in, count, Event_Command_Min_Bytes) || count < 1) return false;
  commands.clear();
  commands.reserve(size_t(count));
  for (int32_t i = 0; i < count; ++i) {
    commands.emplace_back();
    if (!commands.back().Read()) {
      Event_Command_Mark_End(commands);
      return false;
    }
  }
  Event_Command_Mark_End(commands);
  int32_t m = 0;
  if (!Read_Bounded_Count(in, m, 1)) return false;
  if (note_bytes.size() < size_t(m)) note_bytes.resize(m);
  if (!in.Read_Block(note_bytes.data(), m)) return false;
  if (m >= 1 && !in.Read_String(note)) return false;

  Section_Step step = Read_Section_Byte(in, 0x8E, 0x8F, 0x90, true);
  if (step != Section_Next) return step == Section_End;
  if (!Read_Strings(in, string_table)) return false;
  int32_t b = 0;
  if (!Read_Bounded_Count(in, b, 1)) return false;
  byte_table.assign(size_t(b), 0);
  if (!in.Read_Block(byte_table.data(), b)) return false;
  int32_t lists = 0;
  if (!Read_Bounded_Count(in, lists, 4)) return false;
  if (string_lists.size() < size_t(lists)) string_lists.resize(lists);
  for (int32_t i = 0; i < lists; ++i)
    if (!Read_Strings(in, string_lists[i])) return false;
  if (!Read_Bounded_Count(in, lists, 4)) return false;
  if (int_lists.size() < size_t(lists)) int_lists.resize(lists);
  for (int32_t i = 0; i < lists; ++i)
    if (!Read_Ints(in, int_lists[i])) return false;
  if (!Read_Ints(in, int_table)) return false;

  step = Read_Section_Byte(in, 0x8F, 0x90, 0x90, false);
  if (step != Section_Next) return step == Section_End;
  extra_value = in.Read_Int32();
  if (slot_names.size() < 100) slot_names.resize(100);
  for (int i = 0; i < 100; ++i)
    if (!in.Read_String(slot_names[i])) return false;

  step = Read_Section_Byte(in, 0x90, 0x91, 0x91, false);
  if (step != Section_Next) return step == Section_End;
  if (!in.Read_String(extra_text)) return false;

  step = Read_Section_Byte(in, 0x91, 0x92, 0x92, false);
  if (step != Section_Next) return step == Section_End;
  if (!in.Read_String(return_text)) return false;
  return_slot = in.Read_Int32();
  uint8_t closing = in.Read_UInt8();
  if (in.Overrun()) return false;
  if (closing != 0x92) Show_Version_Message();
  return true;
}

bool Common_Event::Test_Start_Condition() const { return Test_Start_Condition(Condition_Number_Reader()); }

bool Common_Event::Test_Start_Condition(const Variable_Number_Reader& get_number) const {
  int32_t v = condition_variable;
  // The running common event's own self variables (1,600,000 + n) name this event's.
  if (int64_t(v) - 1600000 >= 0 && int64_t(v) - 1600000 <= 99999)
    v = int32_t(uint32_t(int64_t(15000000) + int64_t(id) * 100 + v % 100));
  int32_t a = get_number(v);
  return Compare_By_Code(start >> 4, a, condition_value);
}

void Common_Event_List::Ensure_One() {
  if (events.empty()) {
    events.resize(1);
    events[0].id = 0;
  }
}

void Common_Event_List::Resize(int n) {
  events.resize(n > 0 ? size_t(n) : 0);
  for (size_t i = 0; i < events.size(); ++i) events[i].id = int32_t(i);
}

namespace {

// How far a reading of the common-event file got: refused before its events
// (the list as it was), broken in them, or done.
enum Reading { Reading_Refused, Reading_Broken, Reading_Done };

Reading Read_Common_Event_Data(Common_Event_List& list, const std::string& path, bool ends_player) {
  Operand_Storage_Changed(); // the command lists are read again
  Byte_Cursor& in = Data_File_Cursor;
  int error = 0;
  if (!in.Load_File(path, error)) {
    std::string text = Unreadable_File_Text(path, error);
    Show_Read_Failure(
        text.empty() ? std::string(Message_Text(u"コモンイベントデータの読み込みに失敗しました")) : text,
        Message_Text(u"読み込みエラー"), ends_player);
    return Reading_Refused;
  }
  Data_File_Header header;
  if (!Open_Event_Data_File(in, Data_File_Kind_Dat, 'C', header)) {
    in.Release();
    Show_Broken_Message(path, ends_player);
    return Reading_Refused;
  }
  uint8_t format = in.Read_UInt8();
  if (in.Overrun() || (format != 0x8F && format != 0x90 && format != 0xC9)) {
    in.Release();
    Show_Broken_Message(path, ends_player);
    return Reading_Refused;
  }
  int32_t n = 0;
  if (!Read_Bounded_Count(in, n, Common_Event_Min_Bytes)) {
    in.Release();
    Show_Broken_Message(path, ends_player);
    return Reading_Refused;
  }
  list.Resize(n);
  for (int32_t i = 0; i < n; ++i) {
    bool read = list.events[i].Read();
    list.events[i].id = i;
    if (!read) {
      in.Release();
      list.Ensure_One();
      Show_Broken_Message(path, ends_player);
      return Reading_Broken;
    }
  }
  list.Ensure_One();
  uint8_t trailer = in.Read_UInt8();
  if (in.Overrun() || (trailer != 0x8F && trailer != 0x90)) {
    in.Release();
    Show_Broken_Message(path, ends_player);
    return Reading_Broken;
  }
  Test_Data_File_Damage(in, header, path);
  in.Release();
  return Reading_Done;
}

} // namespace

int Load_Common_Events(const std::string& file_name, bool ends_player) {
  const Reading reading = Read_Common_Event_Data(Common_Events, Event_Data_Folder() + file_name, ends_player);
  // The record names entries of the list, and goes with them: a reading cuts
  // them off or writes over them. A file refused before its events leaves the
  // list as the caller handed it over, with the inserted entries it holds (a
  // fresh list holds none).
  if (reading == Reading_Refused)
    std::erase_if(Inserted_Common_Files,
                  [](const auto& file) { return file.second >= Common_Events.Count(); });
  else
    Inserted_Common_Files.clear();
  Build_Common_Event_Name_Index();
  return reading == Reading_Done;
}

int Load_Common_Events_From(Common_Event_List& list, const std::string& path, bool ends_player) {
  return Read_Common_Event_Data(list, path, ends_player) == Reading_Done;
}

int Load_Common_Event_File(const std::string& path, int first_index) {
  // A path that leaves the game folder opens nothing.
  if (!Is_Safe_Path(path)) return -1;
  return Load_Common_Event_File_Into(Common_Events, path, first_index);
}

// A file that a script adds: the game goes on without the rest of it.
int Load_Common_Event_File_Into(Common_Event_List& list, const std::string& path, int first_index) {
  if (first_index < 0) return -1;
  Byte_Cursor& in = Data_File_Cursor;
  if (!in.Load_File(path)) return -1;
  int32_t magic = in.Read_Int32();
  if (in.Overrun() || (magic != Common_File_Magic_Code_Page && magic != Common_File_Magic_Utf8)) {
    in.Release();
    return -1;
  }
  in.utf8 = magic == Common_File_Magic_Utf8 ? 1 : 0;
  int32_t n = 0;
  if (!Read_Bounded_Count(in, n, Common_Event_Min_Bytes)) {
    in.Release();
    Show_Broken_Message(path, false);
    return 0;
  }
  int64_t size = std::max<int64_t>(list.Count(), int64_t(first_index) + n);
  list.Resize(int(size));
  for (int32_t i = 0; i < n; ++i) {
    Common_Event& entry = list.events[size_t(first_index) + i];
    bool read = entry.Read();
    entry.id = first_index + i;
    // The records after a damaged one cannot be found: stop there.
    if (!read) {
      in.Release();
      Show_Broken_Message(path, false);
      return i;
    }
  }
  in.Release();
  return n;
}
