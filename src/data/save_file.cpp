#include "data/save_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "catalog/message_catalog.h"
#include "data/cursor.h"
#include "data/data_file_header.h"
#include "data/data_messages.h"
#include "data/file_layer.h"
#include "data/game_settings.h"
#include "data/game_state_record.h"
#include "data/save_manager.h"
#include "data/save_part_fields.h"
#include "data/text_convert.h"
#include "platform/process.h"
#include "shell/error_display.h"
#include "shell/game_paths.h"
#include "shell/game_random.h"
#include "shell/globals.h"
#include "shell/runtime_state.h"

namespace {

void Default_Seeds(uint8_t seeds[3]) {
  Crt_Srand(uint32_t(std::time(nullptr)));
  for (int attempt = 0; attempt < 2; ++attempt) {
    for (int k = 0; k < 3; ++k) seeds[k] = uint8_t(Crt_Rand() >> 4);
    if (seeds[0] || seeds[1] || seeds[2]) break;
  }
}

// The save cursor of one write or load: the cursor of whatever ran before
// (a save interrupted by a report that flushes the slots) is put back after.
struct Save_Cursor_Scope {
  Byte_Cursor saved;
  Save_Cursor_Scope() : saved(std::move(Save_Cursor)) { Save_Cursor = Byte_Cursor(); }
  ~Save_Cursor_Scope() { Save_Cursor = std::move(saved); }
};

// The file as it is on disk: an existing file found in any letter case, else
// the path with its folder found in any case.
std::string Real_Path(const std::string& path) {
  std::string found = File_Find_On_Disk(path);
  if (!found.empty()) return found;
  std::filesystem::path p(path);
  if (p.has_parent_path()) {
    std::string folder = File_Find_On_Disk(p.parent_path().string());
    if (!folder.empty()) return (std::filesystem::path(folder) / p.filename()).string();
  }
  return path;
}

// The folder of the numbered saves: the only folder in which a save that
// cannot be loaded is renamed aside.
constexpr const char* Save_Folder_Name = "Save/";

// Renames the save of a key to name + suffix, one more "x" while the new
// name is taken (at most 64 tries), inside the save folder only and never in
// the data folder, whatever links lead there; the new name, or "" when it
// was not renamed. Renamed, no save is left under the key's name.
std::string Rename_Aside(Save_Manager& manager, const std::string& key, const std::string& path,
                         const std::string& suffix) {
  std::string renamed;
  {
    Own_Save_Write own(key);
    renamed = File_Rename_Aside(path, suffix, Save_Folder_Name, The_Game_Paths.data_folder);
  }
  if (!renamed.empty()) manager.missing.insert(key);
  return renamed;
}

// The report names the save: renamed aside, as the game named it (`name`);
// kept under its name, as it is on disk, once.
void Report_Damaged_Save(Save_Manager& manager, const std::string& key, const std::string& real,
                         const std::string& name) {
  manager.entries[key] = Game_State_Record();
  // The fresh record is not the file's state: the key is unread again, and
  // a change held for it goes with the entry (before the report's flush), so
  // no later flush writes an empty game into the slot.
  manager.loaded.erase(key);
  if (&manager == &The_Save_Manager) Clear_Save_Dirty(key);
  // Kept under its name (outside the save folder), it is said to be damaged
  // and not loaded, not to have been replaced.
  const bool renamed = !Rename_Aside(manager, key, real, ".broken").empty();
  const std::string first =
      renamed ? Message_Text(u"セーブデータが破損しています、.brokenファイルに置き換えました")
              : Fill_Message(
                    Message_Text(
                        u"ファイル %s が改竄されたか、破損している可能性があります。\nロードを中止します。"),
                    {Game_File_Name(real)});
  Show_Error_Box(true, first, renamed ? name : std::string(), "");
}

// After a file that did not load: renamed aside, no save is left under its
// name (the key is missing); kept under its name, it is set aside as it was
// before the read.
void Note_Failed_Save(Save_Manager& manager, const std::string& key, const File_Stamp& stamp,
                      bool unreadable) {
  if (manager.missing.count(key)) {
    manager.set_aside.erase(key);
    return;
  }
  Save_Set_Aside& aside = manager.set_aside[key];
  if (aside.stamp != stamp) aside = Save_Set_Aside();
  aside.stamp = stamp;
  aside.unreadable = unreadable;
}

enum Parse_Result { Parse_Ok, Parse_Short, Parse_Refused, Parse_Damaged_Marker, Parse_Damaged_Parts };

// Checks a whole save into a scratch record at the save cursor (which holds
// the file's bytes); `parts_start` receives the offset of the first part.
Parse_Result Parse_Save(Save_Manager& manager, Game_State_Record& scratch, int32_t& parts_start) {
  Byte_Cursor& in = Save_Cursor;
  if (in.bound < 21) return Parse_Short;
  const uint8_t seeds[3] = {in.buffer[0], in.buffer[3], in.buffer[9]};
  Descramble_Data_File(in.buffer, 20, in.bound, 3, seeds, 0, nullptr, std::string());
  in.utf8 = in.buffer[6] == 'U' ? 1 : 0;
  in.escaped_text = 1;
  in.position = 20;
  if (in.Read_UInt8() != Save_Marker) return Parse_Damaged_Marker;
  if (!Check_Save_Header(manager)) return in.Overrun() ? Parse_Short : Parse_Refused;
  parts_start = in.position;
  scratch.Read_Save_Into_Record();
  if (in.Overrun() || in.Remaining() > Save_Trailing_Limit) return Parse_Damaged_Parts;
  const uint8_t end = in.Read_UInt8();
  if (in.Overrun()) return Parse_Short;
  if (end != Save_Marker) return Parse_Damaged_Marker;
  if ((seeds[0] || seeds[1] || seeds[2]) && Data_File_Sum(in.buffer, 20, in.position) != in.buffer[2])
    return Parse_Damaged_Parts;
  return Parse_Ok;
}

} // namespace

void (*Save_Seed_Source)(uint8_t seeds[3]) = Default_Seeds;
void (*Full_Load_Into_Live_Game)() = nullptr;

std::string Save_File_Text(int slot, const std::string& prefix_or_name) {
  if (slot < 0) return std::string();
  std::string name = prefix_or_name;
  if (slot != 0) {
    std::string number = std::to_string(slot);
    if (number.size() < 2) number = "0" + number;
    name += number + ".sav";
  }
  return name;
}

namespace {

// Save_File_Name before its check of where the name leads.
std::string Save_File_Name_Text(int slot, const std::string& prefix_or_name) {
  const std::string name = Save_File_Text(slot, prefix_or_name);
  if (name.empty() || name.size() > 255) return std::string();
  // A "\" in a name written for other systems separates folders here too,
  // and a doubled separator is one, as the file layer finds the file.
  std::string out;
  for (char c : name) {
    if (c == '\\') c = '/';
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
  return out;
}

} // namespace

std::string Save_File_Name(int slot, const std::string& prefix_or_name) {
  const std::string name = Save_File_Name_Text(slot, prefix_or_name);
  // Every save, value write, load and ".broken" rename takes its name from
  // here: a name that leaves the game folder names no save.
  return !name.empty() && Is_Safe_Path(name) ? name : std::string();
}

std::string Save_Full_Path(const std::string& name) { return The_Game_Paths.exe_folder + name; }

Named_Save Name_Save(int slot, const std::string& prefix_or_name) {
  Named_Save save;
  save.slot = slot;
  const std::string name = Save_File_Name_Text(slot, prefix_or_name);
  // The one confinement of the name checks it and finds the file it reaches.
  const std::string reached = name.empty() ? std::string() : File_Reached_Name(name);
  if (reached.empty()) return save;
  save.name = name;
  save.path = Save_Full_Path(name);
  save.key = Save_Key(Save_Full_Path(reached));
  return save;
}

std::string Save_File_Key(const std::string& path) {
  const std::string& folder = The_Game_Paths.exe_folder;
  if (path.compare(0, folder.size(), folder) == 0) {
    const std::string reached = File_Reached_Name(path.substr(folder.size()));
    if (!reached.empty()) return Save_Key(Save_Full_Path(reached));
  }
  return Save_Key(path);
}

std::string Name_Outside_Game_Folder_Text(const std::string& name, bool save) {
  const File_Refused_Link link = File_Link_Refusing(name);
  const bool of_folder = !link.part.empty() && link.part.back() == '/';
  if (link.leads_nowhere)
    return Fill_Message(Message_Text(u"%s はリンクですが、リンク先にファイルもフォルダもありません。"
                                     u"リンクを通しての読み書きはできません"),
                        {link.part});
  if (of_folder && (save || Save_Key(link.part) == Save_Key(Save_Folder_Name)))
    return Fill_Message(Message_Text(u"セーブフォルダ %s "
                                     u"はリンクでゲームフォルダの外を指しています。ゲームフォルダの外"
                                     u"ではセーブの書き込みも読み込みもできません"),
                        {link.part});
  return Message_Text(u"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)");
}

void Report_Name_Outside_Game_Folder(const std::string& name, bool save) {
  Show_Error_Box(true, Name_Outside_Game_Folder_Text(name, save), name, Get_Error_Location_Text());
}

bool Report_Name_Linked_To_Nothing(const std::string& name) {
  if (!File_Link_Refusing(name).leads_nowhere) return false;
  Report_Name_Outside_Game_Folder(name, false);
  return true;
}

std::string Save_Key(const std::string& path) {
  std::string key = path;
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return key;
}

bool Write_Save_Header() {
  Byte_Cursor& out = Save_Cursor;
  const std::string& title = The_Game_Settings.Text(Text_Title);
  const int16_t length = int16_t(title.size() + 1);
  out.Write_Int16(length);
  out.Write_Bytes(title.data(), int32_t(title.size()));
  out.Write_UInt8(0);
  out.version = Save_Format_Version;
  out.Write_Int16(Save_Format_Version);
  return true;
}

bool Check_Save_Header(Save_Manager& manager) {
  Byte_Cursor& in = Save_Cursor;
  const int16_t length = in.Read_Int16();
  if (in.Overrun()) return false;
  if (length < 1 || !in.Can_Hold(length, 1)) {
    in.Fail();
    return false;
  }
  const char* bytes = reinterpret_cast<const char*>(in.buffer + in.position);
  std::string title(bytes, strnlen(bytes, size_t(length)));
  in.Skip(length);
  if (!in.utf8) title = Escaped_Text_To_Utf8(title, Game_Locale_Name());
  const int16_t version = in.Read_Int16();
  if (in.Overrun()) return false;
  in.version = version;
  const std::string real = Real_Path(manager.current_file_name);
  if (title != The_Game_Settings.Text(Text_Title)) {
    std::string renamed = Rename_Aside(manager, manager.current_file_name, real, ".anotherGame");
    Show_Error_Box(
        true, Message_Text(u"【セーブエラー】"),
        Fill_Message(
            Message_Text(
                u"異なるゲーム「%s」のセーブデータをロードしようとしました。セーブファイル名を変更します"),
            {title}),
        Fill_Message(Message_Text(u"ファイル 「%s」 を削除して下さい"),
                     {Game_File_Name(renamed.empty() ? real : renamed)}));
    return false;
  }
  if (version > Save_Format_Version) {
    std::string renamed = Rename_Aside(manager, manager.current_file_name, real, ".anotherGame");
    Show_Error_Box(
        true, Message_Text(u"【セーブエラー】"),
        Message_Text(u"新しい実行ファイルで生成されたセーブデータをロードしようとしました。\n読み込めないため"
                     u"セーブファイル名を変更します。"),
        Fill_Message(Message_Text(u"ファイル 「%s」 を削除して下さい"),
                     {Game_File_Name(renamed.empty() ? real : renamed)}));
    return false;
  }
  return true;
}

std::vector<uint8_t> Build_Save_Bytes(Game_State_Record& record, const uint8_t seeds_in[3], bool (*go_on)()) {
  Save_Cursor_Scope scope;
  Byte_Cursor& out = Save_Cursor;
  auto write_all = [&]() {
    out.position = 20;
    out.Write_UInt8(Save_Marker);
    Write_Save_Header();
    record.Write_Save();
    out.Write_UInt8(Save_Marker);
  };
  Save_Refused_Field().clear();
  out.size_only = 1;
  write_all();
  // A value that its field cannot hold (a count or a length past its width)
  // refuses the whole save: a wrapped field would make the file unreadable.
  if (out.Overrun()) return {};
  const int32_t total = out.position;
  // A long save (one longer than a string may be) is one of the long writes
  // a request to end the program stops; a shorter one takes a moment and is
  // finished.
  if (total <= Long_Save_Bytes) go_on = nullptr;
  if (go_on && !go_on()) return {};
  out.size_only = 0;
  out.Begin_Write();
  out.storage.reserve(size_t(total) + 100);
  out.Write_Bytes(std::vector<uint8_t>(20, 0).data(), 20);
  write_all();
  if (go_on && !go_on()) return {};
  // The cursor's own storage becomes the file's bytes (the scope puts the
  // cursor before it back): a long save is not copied once more.
  std::vector<uint8_t> bytes = std::move(out.storage);
  bytes.resize(size_t(total));
  uint8_t seeds[3] = {seeds_in[0], seeds_in[1], seeds_in[2]};
  uint8_t check = 0;
  if (!Descramble_Data_File(bytes.data(), 20, int(bytes.size()), 3, seeds, -3, &check, std::string(), go_on))
    return {};
  if (!seeds[0] && !seeds[1] && !seeds[2]) check = 0;
  for (int i = 0; i < 20; ++i) bytes[size_t(i)] = uint8_t(Crt_Rand() >> 8);
  bytes[0] = seeds[0], bytes[3] = seeds[1], bytes[9] = seeds[2];
  bytes[2] = check;
  bytes[8] = 0;
  bytes[6] = 'U';
  return bytes;
}

namespace {

// Write_Record_File; a write that `gives_way` is of the cache's record (see
// Own_Save_Write), and one that gave way is no failure to report.
bool Write_Record(Save_Manager& manager, Game_State_Record& entry, bool report, const std::string& path,
                  const std::string& key, bool gives_way) {
  uint8_t seeds[3] = {0, 0, 0};
  Save_Seed_Source(seeds);
  const std::vector<uint8_t> bytes = Build_Save_Bytes(entry, seeds, &Process_Work_Goes_On);
  // A long save stopped by a request to end the program is no failure to report.
  if (bytes.empty() && !Process_Work_Goes_On()) return false;
  if (bytes.empty()) {
    // The earlier file stays as it was.
    if (report)
      Show_Error_Box(
          true,
          Fill_Message(Message_Text(u"セーブ処理エラー：保存できない大きさのデータがあります（%s）"),
                       {Save_Refused_Field()}),
          Game_File_Name(path), Get_Error_Location_Text());
    return false;
  }

  const std::string real = Real_Path(path);
  std::error_code error;
  const std::filesystem::path target(real);
  if (target.has_parent_path()) File_Make_Folders(target.parent_path().string());
  const auto space = std::filesystem::space(target.has_parent_path() ? target.parent_path() : ".", error);
  if (!error && space.available + 200 < bytes.size()) {
    if (report)
      Show_Error_Box(true, Message_Text(u"セーブ処理エラー：ハードディスク容量が足りませんでした"),
                     Message_Text(u"不要なデータを削除して、ファイル容量を増やしてください"),
                     Get_Error_Location_Text());
    return false;
  }
  // The one write path: a failed write keeps the old file as it was, and so
  // does a long one stopped on the way.
  bool written = false, gave_way = false;
  {
    Own_Save_Write own(key, gives_way);
    written = bytes.size() > size_t(Long_Save_Bytes)
                  ? File_Write_Whole(real, bytes.data(), bytes.size(), &Process_Work_Goes_On)
                  : File_Write_Whole(real, bytes);
    gave_way = own.gave_way;
  }
  if (gave_way) return false;
  if (!written && !Process_Work_Goes_On() && bytes.size() > size_t(Long_Save_Bytes)) return false;
  if (!written) {
    if (report)
      Show_Error_Box(
          false,
          Message_Text(
              u"エラー：セーブデータが保存できませんでした、ファイルのアクセス権限を確認してください"),
          Game_File_Name(path), Get_Error_Location_Text());
    return false;
  }
  entry.screen_state.load_result = 1;
  manager.loaded.insert(key);
  manager.missing.erase(key);
  manager.set_aside.erase(key);
  Clear_Save_Dirty(key);
  return true;
}

} // namespace

bool Write_Save_File(Save_Manager& manager, bool report, std::string path) {
  return Write_Save_File(manager, report, path, Save_File_Key(path));
}

bool Write_Save_File(Save_Manager& manager, bool report, const std::string& path, const std::string& key) {
  return Write_Record(manager, manager.Entry(key), report, path, key, true);
}

bool Write_Record_File(Save_Manager& manager, Game_State_Record& record, bool report,
                       const Named_Save& save) {
  return Write_Record(manager, record, report, save.path, save.key, false);
}

bool Load_Save_Slot(Save_Manager& manager, int slot, bool full_load, bool replay_load,
                    std::string prefix_or_name) {
  return Load_Save_Slot(manager, Name_Save(slot, prefix_or_name), full_load, replay_load);
}

bool Load_Save_Slot(Save_Manager& manager, const Named_Save& save, bool full_load, bool replay_load) {
  Take_Changed_Files();
  if (!save.Names_A_Save()) return false;
  const int slot = save.slot;
  const std::string& name = save.name;
  const std::string& path = save.path;
  const std::string& key = save.key;
  const Save_Record_In_Use in_use(key);
  const bool cache_read = !full_load && !replay_load;
  if (cache_read) {
    if (manager.loaded.count(key)) return true;
    if (manager.missing.count(key)) return false;
  }
  manager.current_file_name = key;
  const std::string real = Real_Path(path);
  // Taken before the read: a change made while it reads is seen next time.
  const File_Stamp stamp = File_Stamp_Of(real);
  bool reported = false;
  if (auto aside = manager.set_aside.find(key); aside != manager.set_aside.end()) {
    if (aside->second.stamp != stamp)
      manager.set_aside.erase(aside);
    else if (cache_read && !aside->second.unreadable)
      return false; // as it was when it failed: not read, not reported again
    else
      reported = cache_read;
  }
  std::vector<uint8_t> bytes;
  int error = 0;
  if (!File_Read_All(real, bytes, error)) {
    if (error == ENOENT) {
      manager.missing.insert(key);
      manager.set_aside.erase(key);
      return false;
    }
    // There, but the system would not give its bytes: not a missing save,
    // so nothing starts a fresh game over it.
    manager.missing.erase(key);
    Note_Failed_Save(manager, key, stamp, true);
    if (!reported) Show_Error_Box(false, Unreadable_File_Text(path, error), Get_Error_Location_Text(), "");
    return false;
  }
  manager.set_aside.erase(key);
  if (bytes.size() < 21) {
    // Too short to hold a save (a value write's empty file whose game was
    // never written): no save is there. A record the cache holds for it is
    // still the one to write.
    if (!manager.loaded.count(key)) manager.missing.insert(key);
    return false;
  }
  manager.missing.erase(key);
  if (bytes.size() > size_t(INT32_MAX)) {
    Note_Failed_Save(manager, key, stamp, false);
    return false;
  }

  Game_State_Record scratch;
  int32_t parts_start = 0;
  Parse_Result result;
  std::vector<uint8_t> plain;
  {
    Save_Cursor_Scope scope;
    Save_Cursor.Attach(std::vector<uint8_t>(bytes));
    result = Parse_Save(manager, scratch, parts_start);
    plain = std::move(Save_Cursor.storage);
  }
  if (result == Parse_Damaged_Marker || result == Parse_Damaged_Parts)
    Report_Damaged_Save(manager, key, real, name);
  if (result != Parse_Ok) {
    Note_Failed_Save(manager, key, stamp, false);
    return false;
  }

  if (full_load) {
    if (!Full_Load_Into_Live_Game) return false;
    if (scratch.changeable_database.types.empty()) {
      // A file made by writing single values holds no map and no database:
      // refused, and the running game goes on as it was.
      Show_Error_Box(
          true,
          Message_Text(u"マップならびに可変DB情報が保存されていないセーブデータはロードできません。"
                       u"ゲームはそのまま続きます"),
          name, Get_Error_Location_Text());
      return false;
    }
    {
      Save_Cursor_Scope scope;
      Save_Cursor.Attach(std::move(plain));
      Save_Cursor.utf8 = Save_Cursor.buffer[6] == 'U' ? 1 : 0;
      Save_Cursor.escaped_text = 1;
      Save_Cursor.position = parts_start - 2;
      Save_Cursor.version = Save_Cursor.Read_Int16();
      // The interpreters are replaced by the load: the running one is no
      // longer dispatched. A cache read leaves it as it is.
      The_Runtime_State.dispatched_interpreter = nullptr;
      Full_Load_Into_Live_Game();
    }
    The_Screen_State.load_result = 1; // the live game was read from its file
    The_Screen_State.last_save_slot = slot;
    manager.Reset();
    return true;
  }
  if (replay_load) {
    // The replay is the file's. A record that holds values not yet in the
    // file (its write failed and waits for a retry) keeps them: read over,
    // the retry would write the file's own game back and lose them.
    The_Runtime_State.scene_index = 0;
    Replay_Playing = 1;
    Replay_Ended = 0;
    The_Replay_Record = scratch.replay_record;
    if (Save_Holds_Unwritten_Values(manager, key)) return true;
  }
  // The cache keeps the record while the strings' total has room for it;
  // else the record serves the one read or write that asked for it.
  if (&manager == &The_Save_Manager) {
    const auto cached = manager.entries.find(key);
    const size_t replaced = cached == manager.entries.end() ? 0 : Save_Record_String_Bytes(cached->second);
    if (Save_Record_Fits(replaced, Save_Record_String_Bytes(scratch)))
      manager.passing.erase(key);
    else
      manager.passing.insert(key);
  }
  Game_State_Record& entry = manager.Entry(key);
  entry = std::move(scratch);
  entry.screen_state.load_result = 1;
  manager.loaded.insert(key);
  if (replay_load) Let_Go_Of_Passing_Record(manager, key);
  return true;
}
