// File operations, the restart of the game, the abort of the main script and
// the extended command. Every name a script gives is confined to the game
// folder (Safe_Game_Path); copies go through the file layer's write path, so
// a target is replaced only by a complete new file.
// Each handler returns true when its command is done.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "catalog/message_catalog.h"
#include "catalog/message_fill.h"
#include "data/file_layer.h"
#include "data/image_files.h"
#include "data/save_file.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/script_text.h"
#include "pictures/picture_image_cache.h"
#include "pictures/screen_state.h"
#include "platform/graph.h"
#include "platform/process.h"
#include "platform/system.h"
#include "shell/error_display.h"
#include "shell/game_paths.h"
#include "shell/runtime_state.h"
#include "shell/screen_metrics.h"
#include "variables/variable_store.h"

namespace {

// The most picture-tile slots a script may set: numbers from variables
// cannot exhaust memory.
constexpr int64_t Picture_Tile_Max_Slot = 10000;

// The game-folder path of a script's name, or "" after the report (a name
// in the save folder linked out of the game folder says so).
std::string Confined(const std::string& name) {
  std::string full = Safe_Game_Path(name);
  if (full.empty() || name.empty()) {
    Report_Name_Outside_Game_Folder(name, false);
    return "";
  }
  return full;
}

std::string Slashed(std::string name) {
  for (char& c : name)
    if (c == '\\') c = '/';
  return name;
}

bool Starts_With_No_Case(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char a = text[i], b = prefix[i];
    if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = char(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

// A screen capture of the draw screen into a file of the game folder; true
// when it was written.
bool Save_Screen_Capture(const std::string& full, bool png, int quality) {
  const int w = The_Screen_Metrics.width, h = The_Screen_Metrics.height;
  if (!png) return Draw_Screen_Save_Jpeg(0, 0, w, h, full, quality, 1) == 0;
  int graph = Graph_Make_Drawable(w, h, 1);
  if (graph <= 0) return false;
  bool saved =
      Draw_Screen_Copy_To_Graph(0, 0, w, h, graph) == 0 && Graph_Save_Png(graph, 0, 0, w, h, full) == 0;
  Graph_Delete(graph);
  return saved;
}

// Kinds 0 and 4 of the file operation: the capture, its report, and the
// cached picture image of that file made to load again.
void Screen_Capture_Command(const std::string& name, bool png) {
  const std::string full = Confined(name);
  if (full.empty()) return;
  if (!Save_Screen_Capture(full, png, 85)) {
    Show_Error_Box(true, Message_Text(u"スクリーンショットの保存に失敗しました."), name,
                   Get_Error_Location_Text());
    return;
  }
  // The pictures of the file show the capture at once.
  Take_Changed_Picture_Files();
}

// A copy onto a target of the game folder: the target stays as it was until
// the new file is complete, and stays whole when the source is missing. A
// refused name is reported and counts as done, and so does a long copy a
// request to end the program stopped.
File_Copy_Result Copy_Confined(const std::string& from, const std::string& to) {
  const std::string source = Confined(from);
  if (source.empty()) return File_Copy_Done;
  const std::string target = Confined(to);
  if (target.empty()) return File_Copy_Done;
  const File_Copy_Result result = File_Copy(source, target, true, &Process_Work_Goes_On);
  return Process_Work_Goes_On() ? result : File_Copy_Done;
}

void Report_Failed_Copy(const std::string& from, const std::string& to) {
  Show_Error_Box(true, Message_Text(u"ファイルのコピーに失敗しました。"), from + " => " + to,
                 Get_Error_Location_Text());
}

void Create_Folder_Confined(const std::string& name) {
  const std::string full = Confined(name);
  if (!full.empty()) File_Make_Folders(full, false); // an existing folder is no error
}

// Sub-code 20: the picture-tile table of the screen state.
void Map_Setting(const std::string& text) {
  Screen_State& ss = The_Screen_State;
  if (text == "RESET") {
    ss.tile_files.clear();
    ss.tile_offsets_x.clear();
    ss.tile_offsets_y.clear();
    ss.tile_frame_counts.clear();
    ss.tile_frame_intervals.clear();
    return;
  }
  size_t arrow = text.find("=>");
  if (arrow == std::string::npos) {
    Show_Error_Box(true, "[MapSetting Error] Not found \"=>\"", Get_Error_Location_Text(), "");
    return;
  }
  const std::string name = text.substr(0, arrow);
  std::string rest = text.substr(arrow + 2);
  // Each field ends at its separator; a missing one leaves the fields after it empty.
  bool missing = false;
  auto field = [&](char separator) {
    if (missing) return std::string();
    size_t at = rest.find(separator);
    if (at == std::string::npos) {
      missing = true;
      return rest;
    }
    std::string piece = rest.substr(0, at);
    rest.erase(0, at + 1);
    return piece;
  };
  const int n = std::atoi(field(',').c_str());
  const int a = std::atoi(field(',').c_str());
  const int b = std::atoi(field('/').c_str());
  const int c = std::atoi(field(',').c_str());
  const int d = missing ? 0 : std::atoi(rest.c_str());
  const int64_t slot = int64_t(n) + 1;
  if (slot <= 1 || slot > int64_t(Picture_Tile_Max_Slot)) return;
  const size_t s = size_t(slot);
  // The file names are strings the game keeps: held to the strings' total.
  if (!Held_Strings_Within_Limit(s < ss.tile_files.size() ? Held_String_Bytes(ss.tile_files[s]) : 0,
                                 name.size()))
    return; // the table stays as it was
  auto grow = [s](auto& vector) {
    if (s >= vector.size()) vector.resize(s + 1);
  };
  grow(ss.tile_files);
  grow(ss.tile_offsets_x);
  grow(ss.tile_offsets_y);
  grow(ss.tile_frame_counts);
  grow(ss.tile_frame_intervals);
  Keep_String(ss.tile_files[s], name);
  ss.tile_offsets_x[s] = a;
  ss.tile_offsets_y[s] = b;
  ss.tile_frame_counts[s] = c <= 0 ? 1 : c;
  ss.tile_frame_intervals[s] = d <= 0 ? 1 : d;
  The_Runtime_State.tile_refresh_request = 1;
}

// The restart: this player ends as at its shutdown (the download stopped,
// every value waiting for its save and Game.ini written, what the start
// took given back, the library ended), then this process is replaced by the
// executable it runs (whatever became of its file since: a new build may
// have taken its place) with the command line it was started with. Its
// writes finish whatever request comes, and asked to end meanwhile, or its
// window closed, it ends without a new player. A restart that cannot be
// made is reported, and the player ends as a game that could not go on.
[[noreturn]] void Restart_Game() {
  Process_Run_Ending();
  std::vector<std::string> arguments = The_Game_Paths.arguments;
  if (arguments.empty()) arguments.push_back(System_Get_Exe_Path());
  const bool replaced = Process_Replace(System_Running_Exe_Path, arguments);
  const int error = errno;
  if (replaced || Process_End_Is_Requested()) Process_Exit(0);
  The_Runtime_State.scene_index = -1; // no window is left: the report reaches the log and the console
  Show_Error_Box(false,
                 Fill_Message(Message_Text(u"ゲームを再起動できませんでした（%s）。ゲームを終了します"),
                              {std::strerror(error)}));
  Process_Exit(1);
}

} // namespace

bool Event_Interpreter::Command_File_Operation() {
  // Names are filled in with values only: a typed backslash between folder
  // and file stays a backslash. A name refused as too long names no file:
  // the kinds that take one then do nothing.
  const int32_t kind = Argument(1);
  std::string name;
  if (kind >= 0 && kind <= 4 && !Expand_Script_File_Name(*this, String_Argument(0), name)) return true;
  switch (kind) {
  case 0: Screen_Capture_Command(name, false); break;
  case 1: {
    const std::string full = Confined(name);
    if (full.empty()) break;
    if (Slashed(name).find("../") != std::string::npos)
      Show_Error_Box(true, Message_Text(u"上位フォルダ(../)のファイルは操作できません。"), name,
                     Get_Error_Location_Text());
    else
      File_Make_Folders(full, false); // an existing folder is no error
    break;
  }
  case 2: {
    std::string target;
    if (!Expand_Script_File_Name(*this, String_Argument(1), target)) break;
    if (Copy_Confined(name, target) != File_Copy_Done) Report_Failed_Copy(name, target);
    break;
  }
  case 3: {
    const std::string full = Confined(name);
    if (full.empty()) break;
    const std::string slashed = Slashed(name);
    // The data folder is judged as typed and as the removal reaches it: a
    // link of another name that leads into it protects it as well.
    const bool typed_data = Starts_With_No_Case(slashed, Slashed(The_Game_Paths.data_folder));
    if (typed_data || slashed.find("../") != std::string::npos || slashed.find("./") != std::string::npos ||
        File_Remove(full, The_Game_Paths.data_folder) == File_Change_Kept)
      Show_Error_Box(true,
                     Message_Text(u"Dataフォルダ内の操作、または上位フォルダ(../)や(./)の指定はできません。"),
                     name, Get_Error_Location_Text());
    break;
  }
  case 4: Screen_Capture_Command(name, true); break;
  case 5: {
    // A pause adds to what the frame waits: a negative one adds nothing, so
    // it never takes time off a pause asked for before it.
    const int64_t wait =
        int64_t(The_Runtime_State.extra_wait_ms) + std::max<int64_t>(0, Read_Number(Argument(2)));
    The_Runtime_State.extra_wait_ms = int32_t(std::clamp<int64_t>(wait, 0, INT32_MAX));
    break;
  }
  default: break;
  }
  return true;
}

bool Event_Interpreter::Command_Restart_Game() {
  Restart_Game();
  return true;
}

bool Event_Interpreter::Command_Abort_Main_Event() {
  if (The_Screen_State.main_interpreter.Is_Running()) Abort_Request = 1;
  return true;
}

bool Event_Interpreter::Command_Extended() {
  switch (Argument(1)) {
  case 14: Restart_Game(); break;
  case 16: Create_Folder_Confined(String_Argument(0)); break;
  case 17: {
    std::string name;
    if (!Expand_Script_File_Name(*this, String_Argument(0), name)) break;
    const std::string full = Confined(name);
    if (!full.empty()) Save_Screen_Capture(full, false, 95);
    break;
  }
  case 18: {
    std::string text;
    if (!Expand_Script_File_Name(*this, String_Argument(0), text)) break;
    size_t mark = text.find(">>");
    if (mark == std::string::npos) {
      Show_Error_Box(true, "[Copy Error] Not found \">>\"", Get_Error_Location_Text(), "");
      break;
    }
    // A failed copy says nothing, but one refused because it would hold an
    // older game than the save it copies is reported as the file command
    // reports it.
    const std::string from = text.substr(0, mark), to = text.substr(mark + 2);
    if (Copy_Confined(from, to) == File_Copy_Refused) Report_Failed_Copy(from, to);
    break;
  }
  case 20: {
    std::string text;
    if (Expand_Script_File_Name(*this, String_Argument(0), text)) Map_Setting(text);
    break;
  }
  default: break;
  }
  return true;
}
