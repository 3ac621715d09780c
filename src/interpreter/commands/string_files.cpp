// The string operation's codes that touch files, folders and the game state:
// file reads and the game-information queries, file writes, folder listings
// and Base64 reads. Every name a script gives is confined to the game folder
// by the file layer's one check (Safe_Game_Path).
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "catalog/message_catalog.h"
#include "data/data_messages.h"
#include "data/file_layer.h"
#include "data/file_utils.h"
#include "data/game_settings.h"
#include "data/save_file.h"
#include "data/text_convert.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/script_text.h"
#include "map/current_map.h"
#include "map/game_character.h"
#include "pictures/picture_list.h"
#include "platform/process.h"
#include "platform/sound.h"
#include "shell/error_display.h"
#include "shell/game_paths.h"
#include "shell/globals.h"
#include "shell/run_settings.h"
#include "text/text_codes.h"
#include "variables/variable_store.h"

namespace {

constexpr const char* Byte_Order_Mark = "\xEF\xBB\xBF";
constexpr const char* Not_Found = "<<NotFound>>";
constexpr const char* No_File = "<NoFile>";

bool Starts_With(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

bool Ends_With(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return text;
}

bool Test_Play() { return The_Run_Settings.test_play != 0; }

// The path error of the reads and the write: a drive colon or a parent part.
void Report_Path_Error() {
  if (!Test_Play()) return;
  Show_Error_Box(
      true, Message_Text(u"[文字列操作] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。"),
      Message_Text(u"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"),
      Get_Error_Location_Text());
}

// The reads' test: ":" and ".." are refused as the script wrote them, and
// anything else the game folder's confinement refuses. In test play a name
// refused for a link on its way that leads to nothing says so, as the
// writes say it.
bool Readable_Name(const std::string& path) {
  if (path.find(':') != std::string::npos || path.find("..") != std::string::npos || !Is_Safe_Path(path)) {
    if (!Test_Play() || !Report_Name_Linked_To_Nothing(path)) Report_Path_Error();
    return false;
  }
  return true;
}

// Bytes of a file through the archive-aware layer, up to `cut_at_zero`'s
// first zero byte; false when it does not open or its text (`as_base64`: in
// Base64) would pass the string limit.
bool Read_Game_File(const std::string& path, std::string& bytes, bool cut_at_zero, bool as_base64) {
  const std::string full = Safe_Game_Path(path);
  std::vector<uint8_t> data;
  if (full.empty()) return false;
  // A file whose text would be longer than a string may be is refused before
  // it is read (Base64 takes four bytes for every three).
  const int64_t size = File_Get_Size(full);
  const int64_t made = as_base64 ? (size + 2) / 3 * 4 : size;
  if (made > int64_t(String_Value_Limit)) return String_Within_Limit(size_t(made));
  if (!File_Read_All(full, data, &Process_Work_Goes_On)) return false;
  bytes.assign(data.begin(), data.end());
  if (cut_at_zero) bytes.resize(std::find(bytes.begin(), bytes.end(), '\0') - bytes.begin());
  return true;
}

// The read text in UTF-8 by the character-code choice: a byte-order mark
// keeps the text as it is (and is removed); a game whose data is not UTF-8
// converts every text; choice 1 keeps it, 2 converts it, any other converts
// it unless it is valid UTF-8.
std::string Read_Text_To_Utf8(std::string text, int choice) {
  if (Starts_With(text, Byte_Order_Mark)) return text.substr(3);
  bool convert = !The_Game_Settings.Is_Utf8() || choice == 2 || (choice != 1 && !Is_Valid_Utf8(text.c_str()));
  if (convert) {
    std::string converted;
    Code_Page_To_Utf8(Game_Locale_Name(), text, converted, &Process_Work_Goes_On); // empty when stopped
    text = std::move(converted);
  }
  if (Starts_With(text, Byte_Order_Mark)) text.erase(0, 3);
  return text;
}

// The file names a Base64 read may never read.
bool Is_Protected_From_Base64(const std::string& path) {
  static const char* const endings[] = {
      "commonevent.dat",   "database.dat",    "database.project",    "cdatabase.dat",
      "cdatabase.project", "sysdatabase.dat", "sysdatabase.project", ".mps"};
  const std::string lower = Lower(path);
  for (const char* ending : endings)
    if (Ends_With(lower, ending)) return true;
  return false;
}

std::string Sound_Length_Text(const std::string& name) {
  const std::string full = Safe_Game_Path(name);
  if (full.empty()) return "-1";
  // Read through the file layer, so a sound in an archive has its length too.
  std::vector<uint8_t> bytes;
  if (!File_Read_All(full, bytes)) return "-1";
  int handle = Sound_Open_Streamed_From_Memory(bytes.data(), bytes.size());
  if (handle == -1) return "-1";
  int length = Sound_Get_Total_Time(handle);
  Sound_Delete(handle);
  return Number_Text(length);
}

std::string File_Exists_Text(const std::string& name) {
  const std::string full = Safe_Game_Path(name);
  if (full.empty()) return "0";
  File_Find_Info info;
  int find = File_Find_First(full, &info);
  if (find < 0) return "0";
  File_Find_Close(find);
  return "1";
}

std::string Tile_File_Name_Text(int32_t n) {
  if (n == 0) return The_Current_Map.base_tile_file;
  if (n >= 1 && n <= 31) return The_Current_Map.autotile_files[size_t(n - 1)];
  return Not_Found;
}

} // namespace

namespace {

// The graphic of a character for the queries: its file and overlays, or the
// tile it shows.
std::string Character_File_Text(Event_Interpreter& e, int32_t id) {
  Game_Character* c = nullptr;
  if (id >= -7 && id <= -2)
    c = e.Character_Of(id);
  else if (id >= 0)
    c = The_Current_Map.Find_Event(id);
  if (!c) return Not_Found;
  if (id >= 0 && c->graphic_number >= 0) return "<TILE>" + Number_Text(int64_t(c->graphic_number) + 32);
  std::string text = c->graphic_file;
  for (const std::string& overlay : c->overlays) text += "\n" + overlay;
  return text;
}

std::string String_Width_Text(const Event_Interpreter& e, std::string text) {
  text = Replace_All(std::move(text), "\x01\x02\x01", "X");
  text = Replace_All(std::move(text), "\\", "X");
  text = Escaped_To_Plain_Text(Expand_Script_Text(e, text));
  text = Replace_All(std::move(text), "\r\n", "");
  text = Replace_All(std::move(text), "\n", "");
  return Number_Text(Text_Display_Width(text.c_str()));
}

// A "<<GET_...>>" query: true with its result, false when S names none.
bool Game_Query(Event_Interpreter& e, const std::string& s, std::string& result) {
  struct Query {
    const char* prefix;
    int kind;
  };
  static const Query queries[] = {
      {"<<GET_SOUNDTIME>>", 0},
      {"<<GET_FILE_EXIST>>", 1},
      {"<<GET_MAPEVENT_ID_FROM_NAME>>", 2},
      {"<<GET_MAPEVENT_NAME_FROM_ID>>", 3},
      {"<<GET_COMMONEVENT_ID_FROM_NAME>>", 4},
      {"<<GET_FILENAME_FROM_PICTURE>>", 5},
      {"<<GET_TILE_FILENAME>>", 6},
      {"<<GET_MAPEV_FILENAME>>", 7},
      {"<<GET_STRING_WIDTH_COUNT>>", 8},
  };
  for (const Query& q : queries) {
    if (!Starts_With(s, q.prefix)) continue;
    const std::string argument = s.substr(std::string(q.prefix).size());
    switch (q.kind) {
    case 0: result = Sound_Length_Text(Escape_Forms_To_Text(argument)); break;
    case 1: result = File_Exists_Text(Escape_Forms_To_Text(argument)); break;
    case 2: {
      auto it = The_Current_Map.event_names.find(argument);
      result = it == The_Current_Map.event_names.end() ? "-1" : Number_Text(it->second);
      break;
    }
    case 3: {
      const Game_Event* event = The_Current_Map.Find_Event(Leading_Number(argument));
      result = event ? event->record.head.name : Not_Found;
      break;
    }
    case 4: {
      auto it = Common_Event_Name_Index.find(argument);
      result = it == Common_Event_Name_Index.end() ? "-1" : Number_Text(it->second);
      break;
    }
    case 5: result = Get_Picture_Name(Leading_Number(argument)); break;
    case 6: result = Tile_File_Name_Text(Leading_Number(argument)); break;
    case 7: result = Character_File_Text(e, Leading_Number(argument)); break;
    default: result = String_Width_Text(e, argument); break;
    }
    return true;
  }
  return false;
}

void Report_Write_Error(const std::string& path) {
  Show_Error_Box(true, Message_Text(u"【テキスト出力】 ファイルを出力できませんでした。"),
                 Message_Text(u"フォルダが存在しないか、アクセス制限されている可能性があります"), path);
}

// Code 6: the target's text into the file named by S; nothing is stored.
void Write_Text_File_Of_Script(const std::string& s, const std::string& current, int choice) {
  if (s.empty()) {
    if (Test_Play())
      Show_Error_Box(
          true,
          Message_Text(u"[文字列操作] テスト専用エラー:書き込み先が空欄です。ファイル出力しませんでした。"),
          Get_Error_Location_Text(), "");
    else
      Report_Write_Error(s); // no file opens under an empty name
    return;
  }
  if (s.find(':') != std::string::npos || s.find("..") != std::string::npos) return Report_Path_Error();
  const std::string path = Escape_Forms_To_Text(s);
  std::string full = Safe_Game_Path(path);
  if (full.empty()) return Report_Name_Outside_Game_Folder(path, false);
  const std::string upper = Upper(path);
  if ((upper.find("BASICDATA\\") != std::string::npos || upper.find("BASICDATA/") != std::string::npos) &&
      (upper.find(".DAT") != std::string::npos || upper.find(".PROJECT") != std::string::npos)) {
    Show_Error_Box(true,
                   Message_Text(u"【文字列操作】Basicdataと名の付くフォルダ内に.datや."
                                u"projectファイルを出力することはできません。"),
                   path, Get_Error_Location_Text());
    return;
  }
  Create_Folders(path, The_Game_Paths.exe_folder);
  // The folders made on the way are looked at again: none may lead out.
  full = Safe_Game_Path(path);
  std::string text = Escape_Forms_To_Text(current);
  if (!The_Game_Settings.Is_Utf8()) {
    std::string converted;
    if (!Utf8_To_Code_Page(Game_Locale_Name(), text, converted, &Process_Work_Goes_On)) return;
    text = std::move(converted);
  }
  if (choice == 1 && !Starts_With(text, Byte_Order_Mark)) text.insert(0, Byte_Order_Mark);
  // Text mode: every line feed is written as CR LF (one already there stays one).
  text = Text_With_Crlf(text);
  // Asked to end on the way, the file is not written (the old one stays), and that is no fault.
  if ((full.empty() || !File_Write_Whole(full, text, &Process_Work_Goes_On)) && Process_Work_Goes_On())
    Report_Write_Error(path);
}

// Code 7: the names in a folder of the game, one per line (sorted); false
// when nothing is to be stored.
bool List_Folder_Of_Script(const std::string& s, std::string& source) {
  const std::string path = Escape_Forms_To_Text(s);
  // The leading-slash test looks at the script's own path.
  if (!path.empty() && path[0] == '/') {
    if (Test_Play())
      Show_Error_Box(true, Message_Text(u"[文字列操作] ﾃｽﾄ専用ｴﾗｰ:フォルダのファイルリスト取得では"),
                     Message_Text(u"先頭に「/」を入れても機能しません。"), Get_Error_Location_Text());
    return false;
  }
  if (path.find("..") != std::string::npos || !Is_Safe_Path(path)) {
    if (Test_Play() && !Report_Name_Linked_To_Nothing(path))
      Show_Error_Box(
          true, Message_Text(u"[文字列操作] ﾃｽﾄ専用ｴﾗｰ:絶対ｱﾄﾞﾚｽ指定か上位ﾌｫﾙﾀﾞ指定(..)が行われています。"),
          path, Get_Error_Location_Text());
    return false;
  }
  const std::string full = Safe_Game_Path(path);
  struct stat st;
  if (!path.empty() && (full.empty() || stat(full.c_str(), &st) != 0)) {
    Show_Error_Box(true, Message_Text(u"【文字列操作】指定されたフォルダが存在しません。"), path,
                   Get_Error_Location_Text());
    return false;
  }
  // Listed from the folder held open: a folder swapped for a link since the
  // check lists nothing.
  std::vector<std::string> names;
  if (full.empty() || !File_List_Folder(full, names)) {
    source = "<<ERROR>>";
    return true;
  }
  std::sort(names.begin(), names.end());
  source.clear();
  for (size_t i = 0; i < names.size(); ++i) source += (i ? "\n" : "") + names[i];
  return true;
}

} // namespace

bool Event_Interpreter::String_File_Operation(const Event_Command& command, int code, std::string& source,
                                              const std::string& current) {
  const int choice = command.args.size() >= 5 ? command.args[4] : 0;
  const std::string s = source;
  switch (code) {
  case 5: {
    if (Starts_With(s, "<<") && Game_Query(*this, s, source)) return true;
    const std::string path = Escape_Forms_To_Text(s);
    if (!Readable_Name(path)) return false;
    std::string bytes;
    source = Read_Game_File(path, bytes, true, false) ? Read_Text_To_Utf8(bytes, choice) : No_File;
    return true;
  }
  case 6: Write_Text_File_Of_Script(s, current, choice); return false;
  case 7: return List_Folder_Of_Script(s, source);
  case 14: {
    const std::string path = Escape_Forms_To_Text(s);
    if (!Readable_Name(path)) return false;
    if (Is_Protected_From_Base64(path)) {
      Show_Error_Box(
          true,
          Message_Text(u"【文字列操作】セキュリティの都合で、Base64読込では以下のファイルを読み込めません。"),
          path, Get_Error_Location_Text());
      return false;
    }
    std::string bytes;
    source = Read_Game_File(path, bytes, false, true) ? Bytes_To_Base64(bytes.data(), bytes.size()) : No_File;
    return true;
  }
  default: source.clear(); return true;
  }
}
