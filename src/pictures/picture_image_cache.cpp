#include "pictures/picture_image_cache.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "catalog/message_catalog.h"
#include "catalog/message_fill.h"
#include "data/data_messages.h"
#include "data/file_layer.h"
#include "data/graphic_cache.h"
#include "data/text_convert.h"
#include "pictures/mask_layer.h"
#include "pictures/picture.h"
#include "pictures/picture_list.h"
#include "pictures/screen_state.h"
#include "platform/graph.h"
#include "platform/movie.h"
#include "shell/error_display.h"
#include "shell/game_paths.h"
#include "shell/globals.h"
#include "shell/screen_metrics.h"

namespace {

std::string Upper(std::string text) {
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Cells of a grid over the whole image, row by row. The divisions are at
// least 1 here, so no size is divided by 0.
std::vector<int32_t> Derive_Cells(int32_t whole, int32_t across, int32_t down, int32_t width,
                                  int32_t height) {
  std::vector<int32_t> cells;
  across = std::max(across, 1);
  down = std::max(down, 1);
  const int32_t cw = width / across, ch = height / down;
  cells.reserve(size_t(across) * size_t(down));
  for (int32_t r = 0; r < down; r++)
    for (int32_t c = 0; c < across; c++) cells.push_back(Graph_Derive_Region(c * cw, r * ch, cw, ch, whole));
  return cells;
}

// The divisions the cells are cut with: each at least 1, 1 x 1 when the grid
// has more cells than pixels or 10000 cells or more (reported).
void Usable_Divisions(int32_t& across, int32_t& down, int32_t w, int32_t h, bool report) {
  across = std::max(across, 1);
  down = std::max(down, 1);
  if (across > w || down > h || int64_t(across) * down >= 10000) {
    if (report)
      Show_Error_Box(
          true,
          Fill_Message(
              Message_Text(u"分割数が画像サイズより大きすぎます！ 横%d分割 縦%d分割  サイズX=%d Y=%d"),
              {across, down, w, h}),
          Get_Error_Location_Text(), "");
    across = down = 1;
  }
}

// A graph from a file's bytes: a movie for a movie file name, an Ogg file or
// an ASF (Windows Media) file, else a still image.
int32_t Graph_From_File_Bytes(const std::string& name, const std::vector<uint8_t>& bytes) {
  static const uint8_t asf[8] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11};
  const bool ogg = bytes.size() >= 4 && std::equal(bytes.begin(), bytes.begin() + 4, "OggS");
  const bool windows_media = bytes.size() >= 8 && std::equal(bytes.begin(), bytes.begin() + 8, asf);
  if (Is_Movie_File(name) || ogg || windows_media) return Movie_Graph_Open(bytes.data(), bytes.size());
  return Graph_Create_From_Image_Memory(bytes.data(), bytes.size());
}

// Notes that the load of a name failed; true the first time since the
// cache was cleared, when the failure is to be reported.
bool First_Failure(const std::string& name) {
  return The_Picture_Image_Cache.failed_names.insert(name).second;
}

// The report of a picture file that cannot be opened, the first time the
// name fails; nothing for an empty name or "<<ERROR>>".
void Report_Missing_File(const std::string& name) {
  if (name.empty() || name == "<<ERROR>>" || !First_Failure(name)) return;
  Show_Error_Box(true, Message_Text(u"【ピクチャ表示】ファイル読み込みエラー"),
                 Fill_Message(Message_Text(u"%s が見つかりません"), {Game_File_Name(Graphic_Path(name))}),
                 Get_Error_Location_Text());
}

// Loads an image or movie file into a new graph, reporting a failure the
// first time the name fails.
int32_t Load_Image_File(const std::string& name) {
  const std::string path = Graphic_Path(name);
  std::vector<uint8_t> bytes;
  if (!File_Exists(path) || !File_Read_All(path, bytes)) {
    Report_Missing_File(name);
    return -1;
  }
  int32_t graph = Graph_From_File_Bytes(name, bytes);
  if (graph != -1) {
    The_Picture_Image_Cache.failed_names.erase(name);
    return graph;
  }
  if (!First_Failure(name)) return -1;
  Show_Error_Box(
      true, Message_Text(u"【ピクチャ表示】ファイル読み込みエラー"),
      Fill_Message(
          Message_Text(u"%s を読み込みましたが画像データにできませんでした。メモリ不足の疑いがあります。"),
          {Game_File_Name(path)}),
      Get_Error_Location_Text());
  return -1;
}

} // namespace

bool Is_Screenshot_Name(const std::string& name) {
  return name == "<SCREENSHOT>" || name == "<MAP_SCREENSHOT>";
}

void Picture_Image_Cache::Erase_Entry(size_t i) {
  if (i >= names.size()) return;
  if (!Is_Screenshot_Name(names[i])) {
    for (int32_t cell : cell_graphs[i]) Graph_Delete(cell);
    Graph_Delete(graphs[i]);
  } else {
    // The cells are ours; the screenshot graph is the screen state's.
    for (int32_t cell : cell_graphs[i]) Graph_Delete(cell);
  }
  auto at = [i](auto& table) { table.erase(table.begin() + long(i)); };
  at(names), at(divisions_x), at(divisions_y), at(graphs), at(cell_graphs), at(kinds);
  at(image_widths), at(image_heights), at(cell_widths), at(cell_heights), at(read_from);
}

void Picture_Image_Cache::Clear() {
  while (!names.empty()) Erase_Entry(names.size() - 1);
  release_candidates.clear();
  last_users.clear();
  failed_names.clear();
}

bool Picture::Load_Picture_Image(int across, int down, std::string name) {
  // A file written anew since is not the image the cache holds of it.
  Take_Changed_Picture_Files();
  Picture_Image_Cache& cache = The_Picture_Image_Cache;
  size_t entry = cache.names.size();
  for (size_t i = 0; i < cache.names.size(); i++)
    if (cache.names[i] == name && cache.divisions_x[i] == across && cache.divisions_y[i] == down) {
      entry = i;
      break;
    }
  if (entry == cache.names.size()) {
    int32_t whole = -1;
    if (!name.empty() && name[0] == '<') {
      if (name == "<SCREENSHOT>") {
        whole = The_Screen_State.full_shot_graph;
      } else if (name == "<MAP_SCREENSHOT>") {
        whole = The_Screen_State.map_shot_graph;
      } else {
        // A tag no picture knows (or a cut tag without its end) names no file.
        Report_Missing_File(name);
        return false;
      }
    } else {
      whole = Load_Image_File(name);
      if (whole == -1) return false;
    }
    // A screenshot not captured yet (after a start or a load, before the
    // frame's capture) is the screen's size and has no cells: the picture is
    // set up and draws nothing until the capture releases this entry and
    // gives it the image.
    const bool awaited = whole == -1;
    int32_t w = The_Screen_Metrics.width, h = The_Screen_Metrics.height;
    if (!awaited) Graph_Get_Size(whole, &w, &h);
    int32_t cut_x = across, cut_y = down;
    Usable_Divisions(cut_x, cut_y, w, h, !awaited);
    cache.names.push_back(name);
    cache.divisions_x.push_back(across);
    cache.divisions_y.push_back(down);
    cache.graphs.push_back(whole);
    cache.cell_graphs.push_back(awaited ? std::vector<int32_t>() : Derive_Cells(whole, cut_x, cut_y, w, h));
    int32_t kind = Is_Movie_File(name) ? 1 : 0;
    if (!awaited && Movie_Graph_Play(whole, 1, 0) != -1) {
      Movie_Graph_Seek(whole, 0);
      Movie_Graph_Play(whole, 1, 0);
      Movie_Graph_Set_Volume(whole, Movie_Volume_Value(100, The_Screen_State.volume_percent[0]));
      movie_position = 0;
      movie_playing = 1;
      movie_volume = movie_speed = 100;
      if (name.find("_loop.") != std::string::npos || name.find("_LOOP.") != std::string::npos) kind |= 2;
    }
    cache.kinds.push_back(kind);
    cache.image_widths.push_back(w);
    cache.image_heights.push_back(h);
    cache.cell_widths.push_back(w / cut_x);
    cache.cell_heights.push_back(h / cut_y);
    cache.read_from.push_back(Is_Screenshot_Name(name) ? std::string() : Image_Read_Location(name));
  }
  if (private_graph != 0 && graph == private_graph) Release_Own_Graphs();
  graph = cache.graphs[entry];
  replaced_cell_graphs = cell_graphs;
  cell_graphs = cache.cell_graphs[entry];
  width_start = width;
  height_start = height;
  image_width = cache.image_widths[entry];
  image_height = cache.image_heights[entry];
  width = cache.cell_widths[entry];
  height = cache.cell_heights[entry];
  is_movie = cache.kinds[entry] & 1;
  movie_loop = (cache.kinds[entry] & 2) ? 1 : 0;
  shape = -1;
  shape_filled = 1;
  divisions_x = across;
  divisions_y = down;
  return true;
}

bool Picture::Reload_Picture_Image(int across, int down, std::string name) {
  int32_t whole = Load_Image_File(name);
  if (whole == -1) return false;
  int32_t w = 0, h = 0;
  Graph_Get_Size(whole, &w, &h);
  int32_t cx = across, cy = down;
  Usable_Divisions(cx, cy, w, h, true);
  Release_Own_Graphs();
  private_graph = graph = whole;
  replaced_cell_graphs = cell_graphs;
  private_cell_graphs = cell_graphs = Derive_Cells(whole, cx, cy, w, h);
  width_start = width;
  height_start = height;
  image_width = w;
  image_height = h;
  width = w / cx;
  height = h / cy;
  divisions_x = across;
  divisions_y = down;
  is_movie = Is_Movie_File(name) ? 1 : 0;
  shape = -1;
  shape_filled = 1;
  return true;
}

void Mark_Image_Name(const std::string& name, int mode, int32_t id) {
  if (name.empty()) return;
  Picture_Image_Cache& cache = The_Picture_Image_Cache;
  if (mode == -1) {
    cache.release_candidates.erase(name);
    return;
  }
  cache.release_candidates[name] = 1;
  if (mode == 0) cache.last_users[name] = id;
}

void Purge_Unused_Images() {
  Picture_Image_Cache& cache = The_Picture_Image_Cache;
  for (const auto& candidate : cache.release_candidates) {
    const std::string& name = candidate.first;
    auto last = cache.last_users.find(name);
    bool kept = false;
    for (const Picture& p : The_Picture_List.pictures) {
      if (last != cache.last_users.end() && last->second == p.id && p.erase_pending) continue;
      if (p.image_name == name) {
        kept = true;
        break;
      }
    }
    if (kept) continue;
    // Screenshots stay: their graphs are rebuilt by the screen state.
    if (Is_Screenshot_Name(name)) continue;
    auto it = std::find(cache.names.begin(), cache.names.end(), name);
    if (it != cache.names.end()) cache.Erase_Entry(size_t(it - cache.names.begin()));
  }
  cache.release_candidates.clear();
  cache.last_users.clear();
}

namespace {

// Loads a picture's image again with its divisions: a window frame by its
// 3 x 3 cells, keeping its size in pixels; a cut picture is cut from the
// image as it is now, as a fresh show of its name cuts it.
void Load_Image_Again(Picture& p) {
  if (p.window_mode) {
    int32_t w = p.divisions_x, h = p.divisions_y;
    p.Load_Picture_Image(3, 3, p.image_name);
    p.divisions_x = w;
    p.divisions_y = h;
  } else if (p.Load_Picture_Image(p.divisions_x, p.divisions_y, p.image_name) && p.cut) {
    p.Fit_Cut(p.file_name);
  }
}

// Gives a picture its image again through `reload` on the unfiltered image,
// then applies its filters again in order on a copy of the new one.
template <typename Reload> void Reload_Keeping_Filters(Picture& p, Reload reload) {
  const std::vector<std::vector<int32_t>> filters = p.filters;
  p.Drop_Filter_Copy();
  reload();
  p.filters = filters;
  p.Reapply_Filters();
}

} // namespace

namespace {

// The key of a file named from the game folder.
std::string Game_File_Image_Key(const std::string& file) {
  return file.empty() ? std::string() : Upper(Collapse_Parent_Parts(file));
}

} // namespace

std::string Picture_Image_Key(const std::string& name) {
  if (name.empty() || Is_Screenshot_Name(name)) return name;
  return Game_File_Image_Key(The_Game_Paths.data_folder + name);
}

namespace {

void Release_Image_Key(const std::string& key) {
  if (key.empty()) return;
  // A screenshot is named by its tag alone: no file name needs its key.
  const bool screenshot = Is_Screenshot_Name(key);
  auto named = [&](const std::string& name) {
    return screenshot ? name == key : !Is_Screenshot_Name(name) && Picture_Image_Key(name) == key;
  };
  Picture_Image_Cache& cache = The_Picture_Image_Cache;
  for (size_t i = 0; i < cache.names.size();) {
    if (named(cache.names[i]))
      cache.Erase_Entry(i);
    else
      i++;
  }
  for (Picture& p : The_Picture_List.pictures) {
    if (p.is_text || !named(p.image_name)) continue;
    // A picture loaded before its screenshot was captured holds its filters
    // without a filtered copy: they are applied to the image it gets now.
    if (p.filter_graph != -1 || !p.filters.empty())
      Reload_Keeping_Filters(p, [&p] { Load_Image_Again(p); });
    else
      Load_Image_Again(p);
  }
}

} // namespace

void Release_Cached_Image(const std::string& name) { Release_Image_Key(Picture_Image_Key(name)); }

namespace {

// Guards the cache's changed files: the download worker notes its files too.
std::mutex changed_files_mutex;

} // namespace

void Note_Changed_Picture_File(const std::string& path, bool gone) {
  // A file that went stays shown where it is shown, as an image loaded
  // before is; only a file written anew is loaded again.
  if (path.empty() || gone) return;
  std::lock_guard<std::mutex> lock(changed_files_mutex);
  The_Picture_Image_Cache.changed_files.insert(Upper(path));
}

void Take_Changed_Picture_Files() {
  // The images of the text and the map are made again from their files too,
  // and the string pictures whose texts show one of those take its size:
  // the others keep their layouts as they are (one measured before the
  // text size changed keeps its size until the picture is moved).
  Take_Changed_Graphic_Files();
  if (The_Picture_Image_Cache.graphic_remakes != The_Graphic_Cache.remakes) {
    const uint32_t since = The_Picture_Image_Cache.graphic_remakes;
    The_Picture_Image_Cache.graphic_remakes = The_Graphic_Cache.remakes;
    for (Picture& p : The_Picture_List.pictures) {
      if (!p.is_text) continue;
      const std::set<std::string>& images = p.text_box.measured_images;
      if (std::any_of(images.begin(), images.end(),
                      [since](const std::string& name) { return Image_Remade_Since(name, since); }))
        p.Measure_Text();
    }
  }
  std::set<std::string> changed;
  {
    std::lock_guard<std::mutex> lock(changed_files_mutex);
    changed.swap(The_Picture_Image_Cache.changed_files);
  }
  if (changed.empty()) return;
  const Written_Image_Files written(std::move(changed));
  // The image names in use, cached or shown, whose file one of the changes
  // landed on.
  const Picture_Image_Cache& cache = The_Picture_Image_Cache;
  std::set<std::string> keys;
  auto look = [&](const std::string& name, const std::string& read_from) {
    if (!name.empty() && name[0] != '<' && written.Hold(name, read_from))
      keys.insert(Picture_Image_Key(name));
  };
  for (size_t i = 0; i < cache.names.size(); ++i) look(cache.names[i], cache.read_from[i]);
  for (const Picture& p : The_Picture_List.pictures)
    if (!p.is_text) look(p.image_name, std::string());
  for (const std::string& key : keys) Release_Image_Key(key);
}

void Reload_Picture_Images(int mode) {
  Picture_Image_Cache& cache = The_Picture_Image_Cache;
  for (size_t i = 0; i < cache.names.size(); i++) {
    // Screenshots are not files: the screen state rebuilds their graphs.
    if (Is_Screenshot_Name(cache.names[i])) continue;
    std::vector<uint8_t> bytes;
    if (!File_Read_All(Graphic_Path(cache.names[i]), bytes)) continue;
    if (mode == 0) {
      // A movie keeps its graph and draws its next frame into it.
      if (Movie_Graph_Get_State(cache.graphs[i]) == -1)
        Graph_Recreate_From_Image_Memory(bytes.data(), bytes.size(), cache.graphs[i]);
      continue;
    }
    for (int32_t cell : cache.cell_graphs[i]) Graph_Delete(cell);
    Graph_Delete(cache.graphs[i]);
    cache.graphs[i] = Graph_From_File_Bytes(cache.names[i], bytes);
    int32_t w = 0, h = 0;
    Graph_Get_Size(cache.graphs[i], &w, &h);
    int32_t across = cache.divisions_x[i], down = cache.divisions_y[i];
    Usable_Divisions(across, down, w, h, false);
    cache.cell_graphs[i] = Derive_Cells(cache.graphs[i], across, down, w, h);
  }
  for (Picture& p : The_Picture_List.pictures)
    if (p.movie_position >= 0) p.movie_reapply = 1;
  The_Screen_State.Capture_Screen(99);
  if (mode == 1) {
    for (Picture& p : The_Picture_List.pictures)
      Reload_Keeping_Filters(p, [&p] {
        if (!p.image_name.empty() && p.image_name[0] != '<' && !p.is_text) Load_Image_Again(p);
        if (p.screenshot_kind >= 1) p.Rederive_Cells();
      });
  }
  The_Mask_Layer.Replay();
}
