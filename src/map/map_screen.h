// The scene's drawing part: the player's, followers' and events' sprites, the
// tile layers, the panorama and the fog, the row lists that put characters
// between the tile rows, the message and choice windows and the frame loop's
// pacing state.
#pragma once

#include <cstdint>
#include <vector>

#include "map/character_sprite.h"
#include "map/panorama_fog.h"
#include "map/tile_layer_renderer.h"
#include "shell/frame_loop_state.h"
#include "text/message_window.h"

// Entries of the row lists: an event index (0 and above), the player, the
// followers 0..4; a tile-row marker is -1000 - row.
constexpr int Draw_Entry_Player = -10;
constexpr int Draw_Entry_First_Follower = -11;
constexpr int Draw_Entry_End = -1;

// Three lists of sub-rows of characters: 0 pass-through (under every middle
// tile row), 1 ordinary (between the tile rows), 2 on top (over them).
struct Draw_Rows {
  std::vector<std::vector<int32_t>> lists[3];
  int list = 0, row = 0, position = 0; // the iterator
  int extra_rows = 0;                  // sub-rows above the map
  int sub_row_height = 4;              // pixels: chip / 8 (chip / 12 for 48)

  // Sorts the characters into the lists and restarts the iterator.
  void Build();
  // The next entry from the sub-row at pixel `start` down, or Draw_Entry_End.
  int Next(int start);
};

struct Map_Screen {
  Character_Sprite player_sprite;
  std::vector<Character_Sprite> follower_sprites = std::vector<Character_Sprite>(5);
  Tile_Layer_Renderer tiles;
  Panorama panorama;
  Fog fog;
  std::vector<Character_Sprite> event_sprites;
  Draw_Rows rows;
  Message_Window message_window;
  Choice_Window choice_window;
  Frame_Loop_State frame_loop;

  Map_Screen();
  ~Map_Screen();
  Map_Screen(const Map_Screen&) = delete;
  Map_Screen& operator=(const Map_Screen&) = delete;

  // Rebuilds everything drawn for the current map.
  void Update();
  void Update_Members();
  // Draws the map for the frame: panorama, lower tiles, characters between
  // the tile rows, upper tiles, fog.
  void Draw();
  // Whether Draw will cover the whole draw target with opaque ground tiles
  // (unmasked), hiding whatever the target held before.
  bool Ground_Covers_Target();
  // Releases the windows' graphics and recreates the mask screen.
  void Release();
  // Scene 1: runs frames until the scene index is no longer 1 or the window closes.
  void Run_Frame_Loop();
};
