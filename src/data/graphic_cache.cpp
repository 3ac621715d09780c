#include "data/graphic_cache.h"

#include <atomic>
#include <cctype>
#include <cstdint>
#include <mutex>

#include "catalog/message_catalog.h"
#include "catalog/message_fill.h"
#include "data/data_messages.h"
#include "data/file_layer.h"
#include "data/save_file.h"
#include "platform/clock.h"
#include "platform/graph.h"
#include "shell/error_display.h"
#include "shell/game_paths.h"
#include "shell/globals.h"
#include "shell/run_settings.h"
#include "shell/runtime_state.h"

namespace {

// Reads the whole file through the file layer (opened once to test it is
// there, as the reports need).
bool Read_Image_File(const std::string& path, std::vector<uint8_t>& bytes) {
  return File_Read_All(path, bytes);
}

bool Image_Opens(const std::string& path) {
  File_Handle file = File_Open(path);
  if (file == 0) return false;
  File_Close(file);
  return true;
}

bool Is_Movie_Name(const std::string& name) {
  std::string upper = name;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  for (const char* ext : {".MP4", ".OGV", ".MPG", ".AVI"})
    if (upper.size() >= 4 && upper.compare(upper.size() - 4, 4, ext) == 0) return true;
  return false;
}

// Appends the cells of a grid over the whole image to `slot`; a grid of zero
// columns or rows is one cell.
void Append_Cells(std::vector<int>& slot, int whole, int columns, int rows) {
  int width = 0, height = 0;
  Graph_Get_Size(whole, &width, &height);
  if (columns < 1) columns = 1;
  if (rows < 1) rows = 1;
  const int cell_width = width / columns, cell_height = height / rows;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c)
      slot.push_back(Graph_Derive_Region(c * cell_width, r * cell_height, cell_width, cell_height, whole));
}

int Decode(const std::vector<uint8_t>& bytes) {
  return Graph_Create_From_Image_Memory(bytes.data(), bytes.size());
}

// Slot `slot` holds the whole image and the cells of the grid `request`
// asks for (mode 1: cells of that size in pixels); its grid is noted.
void Fill_Slot(Graphic_Cache& cache, size_t slot, int whole, const Graphic_Cache::Request& request) {
  int columns = request.columns, rows = request.rows;
  if (request.mode == 1) {
    int width = 0, height = 0;
    Graph_Get_Size(whole, &width, &height);
    columns = columns > 0 ? width / columns : 1;
    rows = rows > 0 ? height / rows : 1;
  }
  if (columns < 1) columns = 1;
  if (rows < 1) rows = 1;
  cache.column_counts[slot] = columns;
  cache.row_counts[slot] = rows;
  cache.slots[slot] = {whole};
  Append_Cells(cache.slots[slot], whole, columns, rows);
}

// Guards the cache's changed files: the download worker notes its files too.
std::mutex changed_files_mutex;
// Set with every note: the loads that come while nothing was written (every
// image of every text, every frame) look no further.
std::atomic<bool> files_noted{false};

std::string Upper(std::string text) {
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The last part of a path ("/" or "\\" between parts), in capitals.
std::string Last_Part(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return Upper(slash == std::string::npos ? path : path.substr(slash + 1));
}

} // namespace

Written_Image_Files::Written_Image_Files(std::set<std::string> changed) : paths(std::move(changed)) {
  for (const std::string& path : paths) last_parts.insert(Last_Part(path));
}

bool Written_Image_Files::Hold(const std::string& name, const std::string& read_from) const {
  if (!read_from.empty() && paths.count(read_from)) return true;
  if (name.empty() || !last_parts.count(Last_Part(name))) return false;
  // Found where a write of the name lands.
  const std::string path = Graphic_Path(name);
  return !path.empty() && paths.count(Upper(File_Write_Location(path))) != 0;
}

std::string Image_Read_Location(const std::string& name) {
  const std::string path = Graphic_Path(name);
  if (path.empty()) return "";
  const std::string read = Upper(File_Find_On_Disk(path));
  return read == Upper(File_Write_Location(path)) ? std::string() : read;
}

void Note_Changed_Graphic_File(const std::string& path, bool gone) {
  // A file that went stays shown where it is shown, as an image loaded
  // before is; only a file written anew is loaded again.
  if (path.empty() || gone) return;
  std::lock_guard<std::mutex> lock(changed_files_mutex);
  The_Graphic_Cache.changed_files.insert(Upper(path));
  files_noted = true;
}

void Take_Changed_Graphic_Files() {
  if (!files_noted.exchange(false)) return;
  Graphic_Cache& cache = The_Graphic_Cache;
  std::set<std::string> changed;
  {
    std::lock_guard<std::mutex> lock(changed_files_mutex);
    changed.swap(cache.changed_files);
  }
  if (changed.empty()) return;
  const Written_Image_Files written(std::move(changed));
  std::vector<std::string> made_again;
  for (auto it = cache.name_map.begin(); it != cache.name_map.end();) {
    const size_t slot = size_t(it->second);
    if (!written.Hold(it->first, cache.read_from[slot])) {
      ++it;
      continue;
    }
    std::vector<uint8_t> bytes;
    const int whole = File_Read_All(Graphic_Path(it->first), bytes) ? Decode(bytes) : -1;
    for (int handle : cache.slots[slot]) Graph_Delete(handle);
    cache.slots[slot].clear();
    made_again.push_back(it->first);
    if (whole < 0) {
      it = cache.name_map.erase(it);
      continue;
    }
    Fill_Slot(cache, slot, whole, cache.requests[slot]);
    cache.read_from[slot] = Image_Read_Location(it->first);
    ++it;
  }
  // A name that failed has a file now, or another one: whoever laid it out
  // without its image (a string picture its text) does so again, and the
  // load it then asks for reads the file. Its failure stays noted, so that
  // it is reported once until the cache is released.
  for (const auto& [name, failure] : cache.failed_names)
    if (!cache.name_map.count(name) && written.Hold(name)) made_again.push_back(name);
  // A write of no cached image's file makes nothing again: nobody reads
  // anything again.
  if (made_again.empty()) return;
  ++cache.remakes;
  for (const std::string& name : made_again) cache.remade_at[name] = cache.remakes;
  // The tiles of the tile table hold the handles themselves.
  The_Runtime_State.tile_refresh_request = 1;
}

bool Image_Remade_Since(const std::string& name, uint32_t remakes) {
  const auto it = The_Graphic_Cache.remade_at.find(name);
  return it != The_Graphic_Cache.remade_at.end() && int32_t(it->second - remakes) > 0;
}

int Graphic_Cache::Slot_Of(const std::string& name) const {
  auto it = name_map.find(name);
  return it == name_map.end() ? -1 : it->second;
}

int Graphic_Cache::Handle(int slot, int index) const {
  if (slot < 0 || size_t(slot) >= slots.size() || index < 0 || size_t(index) >= slots[size_t(slot)].size())
    return -1;
  return slots[size_t(slot)][size_t(index)];
}

std::string Graphic_Path(const std::string& name) {
  // Names may climb out of the data folder ("../Shot.png"), never out of the game folder.
  const std::string relative = Collapse_Parent_Parts(The_Game_Paths.data_folder + name);
  if (relative.empty() || !Is_Safe_Path(relative)) return "";
  return The_Game_Paths.exe_folder + relative;
}

bool LoadGraphic(int columns, int rows, int mode, const std::string& name) {
  Graphic_Cache& cache = The_Graphic_Cache;
  // A file written anew since is not the image the cache holds of it.
  Take_Changed_Graphic_Files();
  if (name.empty() || cache.name_map.count(name)) return true;
  // A name that failed is tried again at every ask (the file may have come
  // since: a finished download, a file added while the game runs), but its
  // failure is reported once until the cache is released. A file that could
  // not be decoded is not read and decoded again at every ask while it stays
  // the same: at once when its stamp has changed, else once a second, as a
  // change need not show in the stamp.
  const auto failed = cache.failed_names.find(name);
  const bool reported = failed != cache.failed_names.end();
  const std::string path = Graphic_Path(name);
  const bool undecodable = reported && failed->second.undecodable;
  const int64_t now_us = Time_Get_Now_Us();
  File_Stamp stamp;
  if (undecodable && (stamp = File_Stamp_Of(path)) == failed->second.stamp) {
    const int64_t since_us = now_us - failed->second.read_us;
    if (since_us >= 0 && since_us < Undecodable_Image_Recheck_Us) return false;
  }
  const bool opens = Image_Opens(path);
  // Taken before the read: a file written while it is read counts as changed.
  if (opens && !undecodable) stamp = File_Stamp_Of(path);
  std::vector<uint8_t> bytes;
  if (!opens || !Read_Image_File(path, bytes)) {
    cache.failed_names[name] = {};
    if (reported) return false;
    const std::string unreadable = Unreadable_File_Text(path, File_Read_Error(path));
    Show_Error_Box(
        true,
        unreadable.empty() ? Message_Text(u"■LoadGraphic error:以下のファイルが見つかりません") : unreadable,
        unreadable.empty() ? Fill_Message(Message_Text(u"■エラー:「%s」が見つかりません\n"), {name}) : "",
        Message_Text(u"ファイル読み込みエラー　※このままプレイを続行すると強制終了の恐れがあります"));
    return false;
  }
  const int whole = Decode(bytes);
  std::vector<uint8_t>().swap(bytes);
  if (whole < 0) {
    cache.failed_names[name] = {true, stamp, now_us};
    if (reported) return false;
    if (Is_Movie_Name(name))
      Show_Error_Box(true, Message_Text(u"■LoadGraphic error:動画ファイルは読み込めません"), name, "");
    else
      Show_Error_Box(
          true, Message_Text(u"【アクセスエラー】ファイルにアクセスできませんでした。 "),
          Message_Text(u"WindowsVistaの場合「管理者として実行」でゲームを起動することで問題が解消されます。"),
          Game_File_Name(path));
    return false;
  }
  cache.name_map[name] = int(cache.slots.size());
  cache.slots.emplace_back();
  cache.column_counts.push_back(1);
  cache.row_counts.push_back(1);
  cache.requests.push_back({columns, rows, mode});
  cache.read_from.push_back(Image_Read_Location(name));
  Fill_Slot(cache, cache.slots.size() - 1, whole, cache.requests.back());
  return true;
}

bool Script_Graphic_Name_Allowed(const std::string& name) {
  if (name.empty() || !Graphic_Path(name).empty()) return true;
  // A link on its way that leads to nothing is named as every command that
  // reads or writes through it names it.
  Show_Error_Box(
      false, Name_Outside_Game_Folder_Text(Collapse_Parent_Parts(The_Game_Paths.data_folder + name), false),
      name, Get_Error_Location_Text());
  return false;
}

bool ReLoadGraphic(int mode) {
  Graphic_Cache& cache = The_Graphic_Cache;
  for (const auto& [name, slot_number] : cache.name_map) {
    if (name.empty()) continue;
    const std::string path = Graphic_Path(name);
    if (!Image_Opens(path)) {
      std::string text = Unreadable_File_Text(path, File_Read_Error(path));
      if (text.empty())
        text = Fill_Message(Message_Text(u"■ReLoadGraphic error:ファイル %s が見つかりません\n%s"),
                            {Game_File_Name(path), name});
      Show_Error_Box(true, text, Message_Text(u"ファイル読み込みエラー"), "");
      return false;
    }
    std::vector<int>& slot = cache.slots[size_t(slot_number)];
    if (mode == 1) {
      for (int handle : slot) Graph_Delete(handle);
      slot.clear();
    }
    std::vector<uint8_t> bytes;
    Read_Image_File(path, bytes);
    if (mode == 0) {
      if (!slot.empty()) Graph_Recreate_From_Image_Memory(bytes.data(), bytes.size(), slot[0]);
    } else if (mode == 1) {
      const int whole = Decode(bytes);
      slot.push_back(whole);
      if (whole >= 0)
        Append_Cells(slot, whole, cache.column_counts[size_t(slot_number)],
                     cache.row_counts[size_t(slot_number)]);
    }
  }
  return true;
}

bool Release_All_Graphics() {
  Graphic_Cache& cache = The_Graphic_Cache;
  for (const auto& slot : cache.slots)
    for (int handle : slot) Graph_Delete(handle);
  // The files noted go with the images: none is cached now.
  std::lock_guard<std::mutex> lock(changed_files_mutex);
  const uint32_t remakes = cache.remakes;
  std::map<std::string, uint32_t> remade_at = std::move(cache.remade_at);
  cache = Graphic_Cache();
  cache.remakes = remakes;
  cache.remade_at = std::move(remade_at);
  return true;
}

int Load_Split_Graphic(int columns, int rows, std::vector<int>* handles, bool quiet,
                       const std::string& name) {
  if (name.empty()) return -1;
  const std::string path = Graphic_Path(name);
  if (!Image_Opens(path)) {
    if (!quiet) {
      std::string text = Unreadable_File_Text(path, File_Read_Error(path));
      if (text.empty())
        text = Fill_Message(Message_Text(u"■ファイル %s (分割 %d,%d)が見つかりません\n"),
                            {Game_File_Name(path), columns, rows});
      Show_Error_Box(true, text, Message_Text(u"ファイル読み込みエラー"), "");
    }
    return -1;
  }
  int whole = -1;
  if (The_Run_Settings.test_play) {
    std::vector<uint8_t> bytes;
    if (Read_Image_File(path, bytes)) whole = Decode(bytes);
  } else {
    whole = Graph_Load(path);
  }
  if (whole < 0) {
    Show_Error_Box(
        true, Fill_Message(Message_Text(u"【ERROR】 ファイル[ %s ]が正常に読み込めませんでした。"), {name}),
        "", Get_Error_Location_Text());
    return -1;
  }
  if (handles && (columns > 1 || rows > 1)) {
    handles->clear();
    handles->push_back(whole);
    Append_Cells(*handles, whole, columns, rows);
  }
  return whole;
}
