#include "map/current_map.h"

#include <algorithm>
#include <type_traits>

#include "catalog/message_catalog.h"
#include "data/data_messages.h"
#include "data/database.h"
#include "data/database_files.h"
#include "data/game_settings.h"
#include "map/game_character.h"
#include "map/panorama_fog.h"
#include "pictures/screen_state.h"
#include "shell/error_display.h"
#include "shell/globals.h"
#include "shell/runtime_state.h"
#include "sound/map_music.h"
#include "sound/sound_manager.h"
#include "variables/variable_store.h"

namespace {

// A map side of 0 would divide by zero in every tile query; it is taken as 1.
void Guard_Map_Size(Map_Data& data, int id) {
  Map_Info& info = data.info;
  if (info.width >= 1 && info.height >= 1) return;
  Show_Error_Box(false, Fill_Message(Message_Text(u"マップ %d の幅または高さが 0 です。1 として扱います。"),
                                     {Number_Text(id)}));
  info.width = std::max(info.width, 1);
  info.height = std::max(info.height, 1);
  data.Init_Layers();
}

// The panorama of the map-settings row: item 4 a panorama number (-1 none),
// or -3 for the file string of item 7; other numbers leave the panorama as
// it is.
void Apply_Map_Panorama(int id) {
  const Database& db = The_System_Database;
  if (db.Item_Count(0) <= 4) return;
  Screen_State& ss = The_Screen_State;
  const int32_t number = db.Read_Number(0, id, 4);
  if (number >= -1) {
    ss.panorama_number = number;
    return;
  }
  if (number != -3 || db.Item_Count(0) <= 7) return;
  const Layer_File_String parts = Parse_Layer_File_String(db.Read_String(0, id, 7));
  if (parts.name.empty() && !parts.speed_x) {
    // An empty text clears the file and its numbers.
    ss.map_image_names[0].clear();
    ss.panorama_values[0] = ss.panorama_values[1] = 0;
    ss.panorama_frame = 0;
    return;
  }
  ss.panorama_values[0] = parts.speed_x.value_or(0);
  ss.panorama_values[1] = parts.speed_y.value_or(0);
  ss.panorama_frame = parts.divisor.value_or(0);
  // The panorama loads the file at its next draw.
  ss.map_image_names[0] = parts.name;
  The_Runtime_State.panorama_byte = parts.name.empty() ? 0 : 1;
  if (parts.name.empty()) ss.panorama_number = -1;
}

} // namespace

void Current_Map::Setup(int id) {
  map_id = id;
  Map_Data loaded;
  if (!loaded.Load(Map_File_Name(id))) {
    // The reader has shown why; the program ends, failed, through the scene index.
    The_Runtime_State.scene_index = -1;
    The_Runtime_State.ended_by_failure = 1;
    return;
  }
  map_data = std::move(loaded);
  layers_unsaved = 0;
  Guard_Map_Size(map_data, id);

  int number = map_data.info.tileset;
  if (number < 0 || number >= tile_sets.Count()) {
    if (std::find(reported_tile_set_maps.begin(), reported_tile_set_maps.end(), id) ==
        reported_tile_set_maps.end()) {
      reported_tile_set_maps.push_back(id);
      Show_Error_Box(
          false,
          Fill_Message(Message_Text(u"マップ %d のタイルセット番号 %d がタイルセットデータにありません。"
                                    u"タイルセット 0 を使います。"),
                       {Number_Text(id), Number_Text(number)}));
    }
    number = 0;
  }
  Use_Tile_Set(tile_sets.Count() > 0 ? tile_sets[number] : Tile_Set());

  display_x = display_y = 0;
  page_refresh_request = 0;
  events.clear();
  events.reserve(map_data.events.size());
  for (const Map_Event_Data& record : map_data.events) events.emplace_back(id, record);

  if (runners.empty()) Add_Runners(0);

  scroll_left_x = scroll_left_y = 0;
  scroll_dir_x = scroll_dir_y = 0;
  scroll_speed_x = scroll_speed_y = 4;

  Apply_Map_Panorama(id);

  int looping = The_System_Database.Read_Number(0, id, 3);
  loop_x = uint8_t(looping == 1 || looping == 3);
  loop_y = uint8_t(looping == 2 || looping == 3);

  event_names.clear();
  for (const Game_Event& event : events) event_names[event.record.head.name] = event.id;
  The_Screen_State.map_shot_stale = 1; // the map screenshot shows the map now drawn
}

// A script that inserts common events adds runners while others have
// scripts under way: a runner the list moves keeps its interpreter where the
// windows' links point only when the move takes the interpreter's storage.
static_assert(std::is_nothrow_move_constructible_v<Common_Event_Runner>);

void Current_Map::Add_Runners(int first) {
  for (int i = std::max(first, 0); i < Common_Events.Count(); ++i) {
    const int type = Common_Events[i].Start_Type();
    if (type == 2 || type == 3) runners.emplace_back(i);
  }
}

void Current_Map::Use_Tile_Set(const Tile_Set& set) {
  tile_set = set;
  base_tile_file = tile_set.files.empty() ? std::string() : tile_set.files[0];
  autotile_files.assign(32, std::string());
  for (size_t i = 1; i < tile_set.files.size() && i <= 31; ++i) autotile_files[i - 1] = tile_set.files[i];
  tile_flags = tile_set.flags;
  initial_tile_flags = tile_flags;
  tile_tags = tile_set.tags;
}

void Current_Map::Load_Layers(int id) {
  Map_Data loaded;
  if (!loaded.Load(Map_File_Name(id))) {
    The_Runtime_State.scene_index = -1;
    The_Runtime_State.ended_by_failure = 1;
    return;
  }
  Guard_Map_Size(loaded, id);
  map_data.layers = std::move(loaded.layers);
  map_data.info.width = loaded.info.width;
  map_data.info.height = loaded.info.height;
  layers_unsaved = 0;
  The_Screen_State.map_shot_stale = 1;
}

void Current_Map::Play_Music() { Play_Map_Music(map_id); }

void Current_Map::Update() {
  The_Runtime_State.Start_Frame_Scripts();
  if (page_refresh_request) Refresh_Events();
  Update_Scroll();
  Update_Shake();
  Update_Zoom();
  for (size_t i = 0; i < events.size(); ++i) {
    events[i].Update();
    if (Game_Loaded_Flag) return; // a saved game was loaded: the frame stops here
  }
  frame_counter = (frame_counter + 1) % Map_Frame_Counter_Wrap;
}

void Current_Map::Reset() {
  map_id = -1;
  display_x = display_y = 0;
  page_refresh_request = 0;
  frame_counter = 0;
  std::fill(std::begin(shake), std::end(shake), 0);
  shake_offset_x = shake_offset_y = 0;
  const int32_t fresh_zoom[11] = {0, 0, 0, 0, 100, 100, 0, 0, 0, 0, 100};
  std::copy(std::begin(fresh_zoom), std::end(fresh_zoom), std::begin(zoom));
  events.clear();
  runners.clear();
  kept_values.clear();
  layers_unsaved = 0;
}

Game_Event* Current_Map::Find_Event(int id) {
  int index = Find_Event_Index(id);
  return index >= 0 ? &events[size_t(index)] : nullptr;
}

int Current_Map::Find_Event_Index(int id) const {
  for (size_t i = 0; i < events.size(); ++i)
    if (events[i].id == id) return int(i);
  return -1;
}

Game_Event* Current_Map::Event_To_Start() {
  for (Game_Event& event : events)
    if (event.start_requested && event.erase_left == -1) return &event;
  return nullptr;
}

bool Current_Map::Is_Scrolling() const { return scroll_left_x > 0 || scroll_left_y > 0; }

void Current_Map::Refresh_Events() {
  if (map_id >= 0) {
    const Self_Map_Selection selected(map_id);
    for (Game_Event& event : events) event.Refresh(0);
    for (Common_Event_Runner& runner : runners) runner.Restart();
  }
  page_refresh_request = 0;
}

void Reload_Game_Data() {
  Current_Map& map = The_Current_Map;
  const int display_x = map.display_x, display_y = map.display_y;
  Load_Common_Events("BasicData/CommonEvent.dat");
  The_Screen_State.panorama_number = -1;
  Load_Databases(true);
  Recount_Held_Strings(); // the databases' strings are the files' again
  Build_Database_Name_Maps();
  // The reload step of the next game step (the reload key raises the reload
  // flag) compiles the common events' commands and sets up the main
  // interpreter. No script runs before it, and the reading above has already
  // marked the old compiled forms out of date.
  Load_Tile_Sets(map.tile_sets);
  The_Sound_Manager.Reset();
  map.runners.clear();
  if (map.map_id >= 0) {
    map.Setup(map.map_id);
    if (The_Runtime_State.scene_index != -1) map.Play_Music();
  }
  map.display_x = display_x;
  map.display_y = display_y;
}
