// The live map: the loaded map file with its tile set, the map's events, the
// runners of the parallel common events, the scroll position and the frame
// counter of the tile animation.
#pragma once

#include "shell/globals.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "data/common_event.h"
#include "data/map_data.h"
#include "data/tile_set.h"
#include "interpreter/common_event_runner.h"
#include "map/game_character.h"

struct Current_Map {
  Tile_Set tile_set; // copy of the tile set the map names
  Map_Data map_data;
  int map_id = -1;                  // -1: no map loaded
  int display_x = 0, display_y = 0; // scroll position in quarter pixels
  int scroll_dir_x = 6, scroll_dir_y = 2;
  int scroll_left_x = 0, scroll_left_y = 0;
  int scroll_speed_x = 4, scroll_speed_y = 4;
  // The view the drawing reads: two shake channels (amplitudes and speeds
  // squared, durations, a spare 0, positions, directions) with their offsets
  // in pixels, and the zoom (target x, previous x, target y, previous y,
  // target percent, previous percent, total frames, remaining frames, current
  // x, current y, current percent; the point in map-screen pixels).
  int32_t shake[11] = {};
  int shake_offset_x = 0, shake_offset_y = 0;
  int32_t zoom[11] = {0, 0, 0, 0, 100, 100, 0, 0, 0, 0, 100};
  std::string base_tile_file;
  std::vector<std::string> autotile_files = std::vector<std::string>(32);
  uint8_t page_refresh_request = 0; // the events choose their pages again at the next update
  std::vector<uint8_t> tile_tags;
  std::vector<int32_t> tile_flags;
  std::vector<int32_t> initial_tile_flags;
  std::vector<Game_Event> events;
  std::vector<Common_Event_Runner> runners;
  int32_t frame_counter = 0; // wraps at Map_Frame_Counter_Wrap
  uint8_t loop_x = 0, loop_y = 0;
  std::vector<int32_t> kept_values;
  Tile_Set_List tile_sets;
  std::map<std::string, int> event_names; // map-event name -> event id
  // Maps whose out-of-range tile-set number has been reported.
  std::vector<int> reported_tile_set_maps;

  Current_Map() { Reset(); }

  // Enters map `id`: its file, tile set and events; the runners when there are none.
  void Setup(int id);
  // Reads only the tile layers of the map file.
  void Load_Layers(int id);
  // Starts the map's BGM and BGS.
  void Play_Music();
  void Update();
  void Reset();
  // Width and height in tiles; never below 1 once a map is loaded.
  int Width() const { return map_data.info.width; }
  int Height() const { return map_data.info.height; }
  // The zoom shown now: percent and the point it is centred on.
  int Zoom_Percent() const { return zoom[10]; }
  int Zoom_X() const { return zoom[8]; }
  int Zoom_Y() const { return zoom[9]; }
  // The live map event with that id, or null; its index in `events`, or -1.
  Game_Event* Find_Event(int id);
  int Find_Event_Index(int id) const;
  // The first map event that asks to start its page and is not fading out, or null.
  Game_Event* Event_To_Start();
  // Whether a scroll of the screen is under way.
  bool Is_Scrolling() const;
  // Re-selects the pages of the events and restarts the runners.
  void Refresh_Events();
  void Refresh() { Refresh_Events(); }
  // Part 1 of a save file at the save cursor.
  void Save_Write();
  void Save_Read(bool live);

  bool operator==(const Current_Map&) const = default;
};

// While set, Current_Map::Update makes the events re-select their pages
// keeping their graphics (after a test-play data reload).

// The test-play reload: common events, databases, tile sets and the current
// map again, keeping the scroll position.
void Reload_Game_Data();
