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
  int shake_offset_x = 0, shake_offset_y = 0; // map shake displacement in pixels
  // The two shake channels: horizontal amplitude, horizontal speed, vertical
  // amplitude, vertical speed (each squared), horizontal and vertical
  // duration, a value kept at 0, horizontal and vertical position,
  // horizontal and vertical direction.
  int32_t shake[11] = {};
  std::vector<int32_t> kept_values;
  // 1 while the tile layers are those of a save that did not hold them: they
  // come from the map file (Load_Layers) and are not saved.
  uint8_t layers_unsaved = 0;
  Tile_Set_List tile_sets;
  // Zoom: target x, previous x, target y, previous y, target percent,
  // previous percent, total frames, remaining frames, current x, y, percent.
  int32_t zoom[11] = {0, 0, 0, 0, 100, 100, 0, 0, 0, 0, 100};
  std::map<std::string, int> event_names; // map-event name -> event id
  // Maps whose out-of-range tile-set number has been reported.
  std::vector<int> reported_tile_set_maps;

  Current_Map() { Reset(); }

  // Enters map `id`: its file, tile set and events; the runners when there are none.
  void Setup(int id);
  // Gives each parallel common event from index `first` on its runner, in
  // common-event order: at the first map and for events inserted later.
  void Add_Runners(int first);
  // Takes the image names, the tile flags with their restore copy and the
  // terrain tags from a copy of `set`.
  void Use_Tile_Set(const Tile_Set& set);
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
  // Tile queries; coordinates in half tiles.
  // The tileset index of the cell under half tile (x, y) of a layer, the
  // position wrapped onto the map; -1 when there is none.
  int Tile_Index_At(int x, int y, int layer) const;
  bool Is_Inside(int x, int y, bool two_row) const;
  // Whether half-tile column x lies in low..high, and row y; on an axis that
  // loops the range goes on round the map's edge.
  bool Column_In(int x, int low, int high) const;
  bool Row_In(int y, int low, int high) const;
  // Whether one side of a step passes: leaving (x, y) toward `direction`, or
  // entering it from 10 - direction.
  bool Is_Passable(int x, int y, int direction, int step, bool two_row) const;
  bool Is_Cell_Passable(int x, int y) const;
  bool Is_Foot_Translucent(int x, int y) const;
  bool Is_Counter(int x, int y) const;
  int Tile_Tag_At(int x, int y) const;
  // Flags of a tileset index; 0 beyond the list.
  int32_t Flags_Of(int index) const;

  // Scroll (quarter pixels), shake and zoom.
  void Start_Scroll(int dx, int dy, int level);
  void Scroll_Down(int amount);
  void Scroll_Left(int amount);
  void Scroll_Right(int amount);
  void Scroll_Up(int amount);
  void Update_Scroll();
  // Channel 0 vertical, 1 horizontal; a duration of 100000 or more never runs out.
  void Start_Shake(int amplitude, int speed, int channel, int duration);
  void Stop_Shake();
  void Update_Shake();
  void Start_Zoom(int x, int y, int percent, int frames);
  void Update_Zoom();

  // The current map's part of a save file at the save cursor
  // (map_save_part.cpp). The tile layers are left out with `omit_layers`, or
  // when this map was read from a save without them. Save_Read sets the map
  // up from its file when `live`; false (the cursor overrun) when the part is
  // damaged.
  bool Save_Write(bool omit_layers);
  bool Save_Read(bool live);

  bool operator==(const Current_Map&) const = default;
};

// The test-play reload: common events, databases, tile sets and the current
// map again, keeping the scroll position.
void Reload_Game_Data();

// Whether no solid map event with a graphic covers half tile (x, y).
bool Is_Cell_Free_Of_Events(int x, int y);
// A scroll position of the view, in quarter pixels.
struct View_Scroll {
  int64_t x = 0, y = 0;
};
// The scroll position that centres the view on half tile (x, y), shifted by
// the camera offsets, held inside the map on an axis that does not loop.
View_Scroll Centered_Scroll(int x, int y);
// Centres the view there.
void Center_Scroll_On(int x, int y);
// The scroll that takes the view from where it is to `target`, in quarter
// pixels: on an axis that loops, the short way round (positions a whole map
// apart show the same view).
View_Scroll Scroll_Toward(View_Scroll target);
// The screen size in game pixels.
int Screen_Game_Width();
int Screen_Game_Height();
// (value mod n) in 0..n-1; 0 when n is not positive.
int Wrap_Index(int value, int n);
