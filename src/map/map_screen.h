// The scene's drawing part: the map layers, the event sprites, the message
// and choice windows and the frame loop's pacing state.
#pragma once

#include <string>
#include <vector>

#include "shell/frame_loop_state.h"
#include "text/message_window.h"

struct Character_Sprite {
  std::string file_name;
  // Loads the sprite's graphic again (by file name or number).
  void Load_Graphic();
};

struct Tile_Layer_Renderer {
  // Derives the draw priority of every tile of the tile set.
  void Load_Tile_Flags();
  // Checks the tile set's image sizes and reports errors.
  void Check_Tileset_Images();
};

struct Map_Screen {
  Message_Window message_window;
  Choice_Window choice_window;
  Tile_Layer_Renderer tile_renderer;
  std::vector<Character_Sprite> event_sprites;
  int draw_origin_x = 0, draw_origin_y = 0; // pixels
  Frame_Loop_State frame_loop;

  Map_Screen();
  ~Map_Screen();
  Map_Screen(const Map_Screen&) = delete;
  Map_Screen& operator=(const Map_Screen&) = delete;

  void Update();
  void Update_Members();
  void Draw();
  // Releases the windows' graphics and recreates the mask screen.
  void Release();
  // Scene 1: runs frames until the scene index is no longer 1 or the window closes.
  void Run_Frame_Loop();
};
