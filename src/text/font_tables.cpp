/*
 * Chooses the faces for the game's language, makes font handles on demand and loads the icon
 * graphs. Setup_Fonts fills the default face, the slot faces and the font types, which
 * Create_Font_Handle reads each time it has to make a handle. Handles are cached per slot,
 * outline, anti-alias index and size, so whatever changes a face ends in Clear_Glyph_Caches, which
 * deletes the handles along with their table entries. A handle therefore holds only until the next
 * clear, and a later Create_Font_Handle call can itself cause one. Load_Icon_Images clears the
 * same caches, then rebuilds the icon tables from a list file or, without one, from a folder
 * search.
 */
#include "text/font_tables.h"

#include <cstdlib>

#include "data/file_layer.h"
#include "data/game_settings.h"
#include "data/graphic_cache.h"
#include "pictures/screen_state.h"
#include "platform/font.h"
#include "platform/graph.h"
#include "shell/error_display.h"
#include "shell/game_paths.h"
#include "shell/globals.h"
#include "shell/run_settings.h"
#include "shell/runtime_state.h"
#include "shell/screen_metrics.h"
#include "variables/variable_store.h"

namespace {

// Handles made before the whole cache is dropped at the next request.
constexpr int32_t Most_Live_Fonts = 100;
// Icon numbers run from 0 to 9999; the width and height tables are made this long at once, so a
// number must be checked against it before it indexes them.
constexpr int Icon_Limit = 10000;

struct Language_Faces {
  std::vector<const char*> faces;
  const char* fallback;
};

// The faces of a language in order of preference, and the face used when
// none is installed (the platform's face mapping serves it on Linux).
const Language_Faces* Faces_Of_Language(int language) {
  static const Language_Faces japanese = {{"Yu Gothic UI", "Meiryo"}, "MS Gothic"};
  static const Language_Faces korean = {{"Malgun Gothic", "Batang", "Gulim"}, "Malgun Gothic"};
  static const Language_Faces traditional = {{"Microsoft JhengHei", "微軟正黑體", "PMingLiu", "新細明體"},
                                             "Microsoft JhengHei"};
  static const Language_Faces simplified = {
      {"Microsoft YaHei", "黑体", "SimHei", "KaiTi", "楷体", "SimSun", "宋体", "SimSun-ExtB", "中易宋体"},
      "Microsoft YaHei"};
  static const Language_Faces latin_5 = {{"Tahoma", "Segoe UI", "Times New Roman", "MS Serif", "System"},
                                         "Arial"};
  static const Language_Faces latin = {{"Segoe UI", "Times New Roman", "MS Serif"}, "Arial"};
  // Negative values land here too: the caller passes a signed remainder, so a setting byte of 200
  // becomes -56 and selects Japanese.
  if (language <= 1) return &japanese;
  switch (language) {
  case 2: return &korean;
  case 3: return &traditional;
  case 4: return &simplified;
  case 5: return &latin_5;
  case 6:
  case 7: return &latin;
  default: return nullptr;
  }
}

// The platform's language for substituted faces: 0 Japanese, 1 Latin,
// 2 simplified Chinese, 3 traditional Chinese, 4 Korean.
int Platform_Language(int language) {
  if (language <= 1) return 0;
  switch (language) {
  case 2: return 4;
  case 3: return 3;
  case 4: return 2;
  default: return 1;
  }
}

std::string Game_Face(int slot) { return The_Game_Settings.Text(Text_Font_0 + slot); }

} // namespace

void Font_Tables::Setup_Fonts() {
  for (int i = 0; i < 4; ++i) slot_font_names[size_t(i)] = Game_Face(i);
  Font_Set_Default_Size(10);
  Font_Set_Default_Thickness(5);
  Font_Set_Default_Type(34);
  // The byte is read as signed and only its remainder by 100 selects the language: 4 and 104 both
  // give 4, simplified Chinese.
  const int language = int(int8_t(The_Game_Settings.Byte(Byte_Code_Page))) % 100;
  // For a language without a list, such as 8, the default face keeps the name it already had and
  // the platform language is not set.
  if (const Language_Faces* list = Faces_Of_Language(language)) {
    default_font_name = list->fallback;
    for (const char* face : list->faces)
      if (Font_Check_Name(face, -1)) {
        default_font_name = face;
        break;
      }
    Font_Set_Language(Platform_Language(language));
  }
  code_page = 65001;
  The_Screen_State.font_name_spare = default_font_name;
  Font_Set_Default_Name(default_font_name, 7);
  // Runs after the default face is settled, so that a slot left empty in the game settings still
  // has a face to make handles from.
  for (std::string& name : slot_font_names)
    if (name.empty()) name = default_font_name;
  for (int32_t& set : slot_charsets) set = 7;
  Clear_Glyph_Caches();
  // Set back to 100 before the switch because only mode 2 changes it; a repeated setup would
  // otherwise keep the 200 of an earlier one.
  font_percent = 100;
  switch (The_Game_Settings.Byte(Byte_Text_Rendering)) {
  case 0:
    type_plain = 34;
    type_outlined = 35;
    anti_alias_default = 1;
    break;
  case 1:
    anti_alias_default = 0;
    type_plain = 0;
    type_outlined = 1;
    break;
  case 2:
    font_percent = 200;
    type_plain = 0;
    type_outlined = 1;
    break;
  default: break;
  }
}

// Slot 4 is the spare face kept in the screen state; other slots out of range become 0. Modes 0
// and 1 force the anti-alias index and its font types, and other values follow the settings.
int32_t Font_Tables::Create_Font_Handle(int slot, int size, int thickness, int outline, int mode) {
  if (slot < 0 || slot > 4) slot = 0;
  if (outline < 0) outline = 0;
  if (outline > 9) outline = 9;
  if (size < 0) size = 0;
  Font_Set_Default_Option(170);
  int plain = type_plain, outlined = type_outlined, index = anti_alias_default ? 1 : 0;
  if (mode == 0 || mode == 1) {
    plain = mode == 0 ? 0 : 34;
    outlined = mode == 0 ? 1 : 35;
    index = mode;
  } else if (!index) {
    plain = 0;
    outlined = 1;
  }
  // Must come before the table reference and the lookup: clearing resets the tables and deletes
  // the handles in them. The count has to pass 100, so the request after the 101st handle made
  // clears first.
  if (created_count > Most_Live_Fonts) Clear_Glyph_Caches();
  // The largest key is slot 4, outline 9, index 1: 80 + 18 + 1 = 99, the last of the 100 tables.
  // Slot 2 with outline 3 and index 1 gives 47.
  std::vector<int32_t>& table = handle_tables[size_t(slot * 20 + outline * 2 + index)];
  if (table.size() < size_t(size) + 1) table.resize(size_t(size) + 1, 0);
  // A remembered failure of -1 also returns here, so neither the creation nor the error box is
  // repeated for it.
  if (table[size_t(size)] != 0) return table[size_t(size)];

  const int type = outline >= 1 ? outlined : plain;
  auto face = [&]() -> std::string& {
    return slot < 4 ? slot_font_names[size_t(slot)] : The_Screen_State.font_name_spare;
  };
  auto make = [&] { return Font_Create(face(), size, thickness, type, 7, outline, 0, -1); };
  int handle = make();
  // A first failure may come from too many live fonts, so all handles are dropped and the same
  // face is tried once more before it is given up.
  if (handle <= 0) {
    Clear_Glyph_Caches(); // the tables were emptied: this one's entry is made again below
    handle = make();
    if (handle <= 0) {
      // Reported, the default face too (its text would vanish unexplained);
      // the slot falls back to the default face.
      Show_Error_Box(true, face(), "This font was not generable.", "");
      // The lambda returns a reference, so this replaces the slot's stored face and later sizes of
      // the slot start from the default face as well.
      face() = default_font_name;
      handle = make();
    }
  }
  // The clear above may have cut the table back to 200 entries, so it is sized again: a size of
  // 250 would otherwise be written past its end.
  std::vector<int32_t>& again = handle_tables[size_t(slot * 20 + outline * 2 + index)];
  if (again.size() < size_t(size) + 1) again.resize(size_t(size) + 1, 0);
  // A face that cannot be made is remembered as -1, so text does not try it
  // again for every glyph.
  again[size_t(size)] = handle > 0 ? handle : -1;
  created_count += 1;
  return again[size_t(size)];
}

// The requested name is recorded even when it is refused. The slot's entry in font_handles tells
// the outcome: 1 accepted, -1 refused, 0 for an empty name, which restores the slot's own face.
int Font_Tables::Set_Font_Slot(int slot, std::string name) {
  if (slot < 0 || slot > 4) return 1;
  Screen_State& screen = The_Screen_State;
  if (screen.font_names.size() < 5) screen.font_names.resize(5);
  screen.font_names[size_t(slot)] = name;
  // Standard Windows faces are drawn with the faces put in their place, so
  // a script may choose them as it would on Windows.
  if (!name.empty() && Font_Check_Name_Or_Substitute(name)) {
    screen.font_handles[slot] = 1;
    if (slot < 4)
      slot_font_names[size_t(slot)] = name;
    else
      screen.font_name_spare = name;
  } else {
    screen.font_handles[slot] = -1;
    if (slot < 4) {
      std::string face = Game_Face(slot);
      slot_font_names[size_t(slot)] = face.empty() ? default_font_name : face;
    } else {
      screen.font_name_spare = default_font_name;
    }
    if (name.empty()) screen.font_handles[slot] = 0;
  }
  // The handle tables are keyed by slot and not by face, so old entries would go on drawing the
  // previous face.
  Clear_Glyph_Caches();
  return 1;
}

void Clear_Glyph_Caches() {
  Font_Delete_All();
  Font_Tables& tables = The_Font_Tables;
  tables.created_count = 0;
  // Each table gets zeroed entries for sizes 0 to 199; larger sizes grow it again on request.
  for (std::vector<int32_t>& table : tables.handle_tables) table.assign(200, 0);
}

void Load_Icon_Images() {
  Clear_Glyph_Caches();
  Font_Tables& tables = The_Font_Tables;
  // The old graphs are deleted while their numbers are still listed; clearing the vector first
  // would lose them.
  for (int32_t graph : tables.icon_graphs)
    if (graph > 0) Graph_Delete(graph);
  tables.icon_graphs.clear();
  tables.icon_widths.assign(Icon_Limit, 0);
  tables.icon_heights.assign(Icon_Limit, 0);

  std::vector<std::pair<std::string, int>> icons;
  std::vector<uint8_t> list;
  if (File_Read_All(The_Game_Paths.data_folder_path + "BasicData/EncodedIconList.xxxxx", list)) {
    std::string text(list.begin(), list.end()), line;
    size_t start = 0;
    // The last line needs no newline: the search then finds npos, takes the rest and leaves the
    // loop. Empty lines add no icon.
    while (start <= text.size()) {
      size_t end = text.find('\n', start);
      line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
      std::string clean;
      for (char c : line)
        if (c != '\r') clean += c;
      if (!clean.empty())
        icons.emplace_back("BasicData/" + clean,
                           std::atoi(clean.substr(std::min<size_t>(4, clean.size()), 4).c_str()));
      if (end == std::string::npos) break;
      start = end + 1;
    }
  } else {
    std::vector<std::string> names;
    File_Find_Info info;
    int find = File_Find_First(The_Game_Paths.data_folder_path + "BasicData/icon*.png", &info);
    if (find != -1) {
      do
        if (!info.directory) names.push_back(info.name);
      while (File_Find_Next(find, &info) == 0);
      File_Find_Close(find);
    }
    // Gives the count of characters between "icon" and ".png", or -1 for other names: "icon12.png"
    // has 10 characters, so 2. It does not check that they are digits.
    auto digits_of = [](const std::string& name) -> int {
      // "icon" + characters + ".png", in any letter case.
      if (name.size() < 9) return -1;
      std::string lower;
      for (char c : name) lower += char(c >= 'A' && c <= 'Z' ? c + 32 : c);
      if (lower.compare(0, 4, "icon") != 0 || lower.compare(lower.size() - 4, 4, ".png") != 0) return -1;
      return int(name.size()) - 8;
    };
    for (const std::string& name : names)
      if (int d = digits_of(name); d >= 1 && d <= 3)
        icons.emplace_back("BasicData/" + name, std::atoi(name.substr(4, size_t(d)).c_str()));
    // Four-character numbers are added after the shorter ones and only from 1000 up, so the search
    // takes "icon12.png" but passes over "icon0012.png".
    for (const std::string& name : names)
      if (digits_of(name) == 4) {
        int number = std::atoi(name.substr(4, 4).c_str());
        if (number >= 1000) icons.emplace_back("BasicData/" + name, number);
      }
  }
  for (const auto& [file, number] : icons) {
    if (number < 0 || number >= Icon_Limit) continue;
    int graph = Load_Split_Graphic(1, 1, nullptr, false, file);
    // An icon that fails to load keeps width and height 0 and gets no graph entry of its own.
    if (graph == -1) continue;
    // Unlike the size tables, this one grows only to the highest number loaded, so its length must
    // be checked before it is indexed.
    if (tables.icon_graphs.size() < size_t(number) + 1) tables.icon_graphs.resize(size_t(number) + 1, 0);
    tables.icon_graphs[size_t(number)] = graph;
    int w = 0, h = 0;
    Graph_Get_Size(graph, &w, &h);
    tables.icon_widths[size_t(number)] = w;
    tables.icon_heights[size_t(number)] = h;
  }
}
