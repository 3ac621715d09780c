// The characters of the map as the runtime shell and the save files reach
// them: the base character, map events and the player with its followers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "interpreter/event_interpreter.h"

struct Game_Character {
  int id = -2;      // -2 the player, -3..-7 followers, 0 and above map events
  int x = 0, y = 0; // half tiles
  int direction = 2;
  std::string graphic_file;
  uint8_t forced_route = 0;      // 1 while a forced move route runs
  uint8_t eight_way_graphic = 0; // the graphic has diagonal facings
  int height_offset = 0;         // pixels the sprite is drawn above its foot
  std::vector<uint8_t> page_bytes = std::vector<uint8_t>(1); // option bytes of the event page
  int sub_x = 0, sub_y = 0;      // pixel offset inside the half tile

  // Sets the graphic file and its chip kind; asks for a sprite reload.
  void Set_Graphic_File(const std::string& file_name);
  // Takes 8-direction movement, step size and the rest pattern from Game.dat.
  void Refresh_Settings();
  // Places the character at (x, y) in half tiles and centres the scroll on it.
  void Move_To_Centered(int x, int y);
  void Reset_Step_State();
  // Turns back to the facing the character had before it turned to the player.
  void Restore_Facing();
  // Moves by pixels along x and y.
  void Move_Pixels(int dx, int dy);
};

struct Game_Event : Game_Character {
  Game_Event() { id = 0; }
  Event_Interpreter interpreter;

  // Selects the active page again.
  void Refresh();
  void Apply_Input_Colors();
};

struct Game_Player : Game_Character {
  int16_t last_input = 0;
  std::vector<uint8_t> attributes = std::vector<uint8_t>(1); // element 0: party attribute

  // move: read input and start moves; follow_up: followers' trail, scroll, forced route.
  void Update_Input(int move, int follow_up);
  void Gather_Followers();
  // Follower k (0..4), or null when the party has fewer.
  Game_Character* Follower(int k);
  int Follower_Count() const;
  // Part 4 of a save file at the save cursor.
  void Save_Write();
  void Save_Read();
};
