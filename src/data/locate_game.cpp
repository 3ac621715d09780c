// Locating the game's archives and choosing their key string.
#include "data/locate_game.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "catalog/message_catalog.h"
#include "catalog/message_fill.h"
#include "data/archive_format.h"
#include "data/archive_keys.h"
#include "data/data_messages.h"
#include "data/file_layer.h"
#include "platform/files.h"
#include "shell/error_display.h"

namespace {

// The order is the search priority: Find_Key_File tries every extension of one base name before it
// goes on to the next.
const char* const Key_File_Bases[5] = {"Game", "List", "Data2", "GameFile", "BasicData2"};
// Key files are small; nothing beyond this is read.
constexpr size_t Key_File_Read_Limit = 65536;

// A folder, pipe or device of the name does not count, nor does the empty path of a failed lookup.
bool Is_Regular(const std::string& disk) {
  struct stat st;
  return !disk.empty() && stat(disk.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Up to `limit` bytes of a file found in any case; false when it cannot be read.
bool Read_Head(const std::string& path, size_t limit, std::vector<uint8_t>& bytes) {
  bytes.clear();
  std::string disk = File_Find_On_Disk(path);
  if (!Is_Regular(disk)) return false;
  int fd = open(disk.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); // a pipe never blocks the open
  if (fd < 0) return false;
  bytes.resize(limit);
  size_t done = 0;
  // One read may give fewer bytes than asked for, so it repeats until the limit or the end of the
  // file. A read error ends it in the same way: the bytes got so far are kept and the result is
  // still true.
  while (done < limit) {
    ssize_t got = read(fd, bytes.data() + done, limit - done);
    if (got <= 0) break;
    done += size_t(got);
  }
  close(fd);
  bytes.resize(done);
  return true;
}

// A catalogue text with its placeholders filled in turn.
std::string Format(const char16_t* key, std::initializer_list<Message_Value> values) {
  return Fill_Message(Message_Text(key), values);
}

// The start cannot go on.
void Error_Box(const char16_t* key, std::initializer_list<Message_Value> values) {
  Show_Fatal_Error_Box(Format(key, values), "Error!");
}

// The range leaves out the negative kinds, Archive_Kind_Folder (0) and Archive_Kind_Old_Version
// (9).
bool Is_Read_Kind(int kind) { return kind >= 10 && kind <= 1999; }

} // namespace

int Sniff_Archive_File(const std::string& path) {
  std::vector<uint8_t> head;
  if (!Read_Head(path, Archive_Header_Size, head)) {
    // With no regular file to read, the name without its extension is looked up: for "Data.marl"
    // that is "Data".
    size_t dot = path.rfind('.');
    std::string stem = dot == std::string::npos ? path : path.substr(0, dot);
    return File_Find_On_Disk(stem).empty() ? Archive_Kind_Missing : Archive_Kind_Folder;
  }
  if (head.size() < 2 || Archive_Read_U16(head.data()) != Archive_Magic) return Archive_Kind_Not_Archive;
  if (head.size() < Archive_Header_Size) return Archive_Kind_Not_Archive; // too short to be one
  if (Archive_Read_U16(head.data() + 2) != Archive_Version) return Archive_Kind_Old_Version;
  // The kind is the upper half of the 32-bit word at offset 44: 0x012C0000 gives 300, so
  // Archive_Kind_11. The lower half is ignored.
  switch (Archive_Read_U32(head.data() + 44) >> 16) {
  case 0: return Archive_Kind_10;
  case 300: return Archive_Kind_11;
  case 314: return Archive_Kind_12;
  case 1000: return Archive_Kind_Keyed;
  default: return Archive_Kind_Unknown;
  }
}

std::string Key_File_Access(const std::string& data_folder) {
  std::vector<uint8_t> bytes;
  // Asking for one byte more than the form's size makes a longer file arrive with a different
  // length from one of exactly that size.
  if (!Read_Head(data_folder + "GameFile.data", Key_File_Second_Size + 1, bytes)) return "";
  Key_File_Content content = Key_File_Decode_Second(bytes);
  return content.valid ? content.key : "";
}

// The first key file found decides: when it cannot be read or is not valid the result is empty,
// and later names are not tried.
std::string Find_Key_File(int mode, const std::string& folder, std::string& archive_extension) {
  for (const char* base : Key_File_Bases) {
    for (const char* extension : Key_File_Extensions) {
      std::string path = folder + base + extension;
      // An archive may bear one of these names too, so it is passed over and the search goes on.
      if (!Is_Regular(File_Find_On_Disk(path)) || Sniff_Archive_File(path) != Archive_Kind_Not_Archive)
        continue;
      std::vector<uint8_t> bytes;
      if (!Read_Head(path, Key_File_Read_Limit, bytes)) return "";
      Key_File_Content content = Key_File_Decode_First(bytes);
      if (!content.valid) return "";
      // The extension is taken over even when the file gives no key; a negative index leaves the
      // caller's as it was.
      if (content.extension >= 0) archive_extension = Key_File_Extensions[content.extension];
      if (!content.key.empty() || mode != 0) return content.key;
      return Key_File_Access(folder);
    }
  }
  return "";
}

bool Locate_Game(const std::string& exe_folder, const std::string& data_folder,
                 std::string& archive_extension) {
  // This must come before the archive path is built, since the key file may replace the extension
  // used there.
  std::string key = Find_Key_File(-1, exe_folder, archive_extension);
  std::string data_name = data_folder;
  // "Data/" becomes "Data", so with ".marl" the single archive looked for is "Data.marl" beside
  // the executable.
  if (!data_name.empty() && (data_name.back() == '/' || data_name.back() == '\\')) data_name.pop_back();
  const std::string data_path = exe_folder + data_folder;
  std::string archive_path = exe_folder + data_name + archive_extension;
  int kind = Sniff_Archive_File(archive_path);
  if (kind == Archive_Kind_Missing) {
    Error_Box(u"以下のゲームデータのフォルダが見つかりませんでした、起動を中止します。\r\n\r\n %s",
              {Game_File_Name(exe_folder + data_folder)});
    return false;
  }
  if (kind == Archive_Kind_Unknown) {
    Error_Box(u"以下のゲームデータの読み込みに失敗しました。起動を中止します。\r\n\r\n %s",
              {Game_File_Name(archive_path)});
    return false;
  }
  std::string second_key;
  if (kind == Archive_Kind_Folder) {
    // This may replace the extension again, so it comes before the listing that filters by it.
    second_key = Find_Key_File(0, data_path, archive_extension);
    std::vector<Folder_Entry> entries;
    std::string listed = File_Find_On_Disk(data_path);
    Folder_List(listed.empty() ? data_path : listed, "*" + archive_extension, entries);
    int first_kind = 0;
    std::string last_of_first;
    // Files that are not archives are skipped wherever they are listed.
    for (const Folder_Entry& e : entries) {
      if (e.is_folder) continue;
      int file_kind = Sniff_Archive_File(data_path + e.name);
      if (Is_Read_Kind(file_kind)) {
        if (first_kind == 0) first_kind = file_kind;
        // Each archive is compared with the kind of the first one, and last_of_first is the latest
        // that agreed, for the message to name both files.
        if (file_kind != first_kind) {
          Error_Box(u"以下の2つの暗号化データの種類が異なります。\r\n暗号化のバージョンが統一されていなければ"
                    u"データを読み"
                    u"込むことはできません。\r\n起動を中断します。\r\n\r\n %s\r\n\r\n %s",
                    {Game_File_Name(data_path + last_of_first), Game_File_Name(data_path + e.name)});
          return false;
        }
        last_of_first = e.name;
      } else if (file_kind == Archive_Kind_Unknown) {
        Error_Box(u"以下の暗号化データは、現在の Game.exe "
                  u"では\r\n動作させられない未知のバージョンのため読み込めません。"
                  u"\r\n起動を中断します。\r\n\r\n %s",
                  {Game_File_Name(data_path + e.name)});
        return false;
      } else if (file_kind == Archive_Kind_Old_Version) {
        Error_Box(u"以下の暗号化データは、古すぎるフォーマットのため\r\n読み込むことができませんでした。\r\n"
                  u"起動を中断します。"
                  u"\r\n\r\n %s",
                  {Game_File_Name(data_path + e.name)});
        return false;
      }
    }
    // With no archive in the folder this stays 0, and the switch below falls to its default: the
    // start goes on with the key from the executable's folder, if there was one.
    kind = first_kind;
    if (kind != 0) archive_path = data_path + last_of_first;
  }
  const Archive_Key_Settings& built_in = Archive_Keys();
  switch (kind) {
  // A key from the data folder goes before the built-in one; second_key is empty when the game is
  // a single archive.
  case Archive_Kind_10: key = !second_key.empty() ? second_key : built_in.kind_10; break;
  case Archive_Kind_11: key = built_in.kind_11; break;
  case Archive_Kind_12: key = built_in.kind_12; break;
  case Archive_Kind_Keyed:
    // The key file beside the executable wins; the data folder is searched only when that gave no
    // key.
    if (key.empty()) key = Find_Key_File(0, data_path, archive_extension);
    if (key.empty()) {
      Show_Fatal_Error_Box(
          Format(u"以下のゲームデータの読み込みに失敗しました。起動を中止します。\r\n\r\n %s",
                 {data_name + archive_extension}),
          Message_Text(u"読み込みエラー"));
      return false;
    }
    break;
  // Only a single archive gets here with these kinds, as the folder loop skips files that are not
  // archives and returns on an old version.
  case Archive_Kind_Not_Archive:
  case Archive_Kind_Old_Version:
    Error_Box(u"以下のゲームデータが古すぎるバージョンで読み込めないか、\r\nゲームデータと認識できませんでし"
              u"た。起動を中止"
              u"します。\r\n\r\n %s",
              {Game_File_Name(archive_path)});
    return false;
  default: break;
  }
  if (key.size() > 63) key.resize(63);
  std::string extension = archive_extension;
  // Only the local copy loses its dot; the caller's archive_extension keeps it.
  if (!extension.empty() && extension[0] == '.') extension.erase(0, 1);
  Archive_Set_Extension(extension);
  Archive_Set_Key_String(key.c_str());
  Archive_Set_Prefer_Files(0);
  // Only the file layer keeps the key.
  for (char& c : key) c = 0;
  return true;
}
