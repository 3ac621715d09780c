// The characters of the map: the base character with its place, graphic,
// settings and timed effects; map events with their pages and start
// requests; the player with its followers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/event_command.h"
#include "data/map_data.h"
#include "interpreter/event_interpreter.h"

struct Character_Sprite;

// Frames a map counts before its frame counter wraps to 0.
constexpr int32_t Map_Frame_Counter_Wrap = 2400000;
// Shake counts from this on never end; they alternate between two values.
constexpr int32_t Endless_Shake_Count = 100000;

struct Game_Character {
  std::string graphic_file; // set only through Set_Graphic_File
  int id = -2;              // -2 the player, -3..-7 followers, 0 and above map events
  int x = 0, y = 0;         // half tiles
  int precise_x = 0, precise_y = 0; // quarter pixels, moving toward the rest position
  int graphic_number = -1;          // graphic by number; -1 by file name
  int16_t opacity = 255;
  int16_t blend = 0;
  int direction = 2; // numeric-keypad code
  int16_t pattern = 1;
  int16_t rest_pattern = 1;
  int16_t page_direction = 2; // direction last taken from an event page
  int16_t chip_kind = 0;      // 0 normal sheet, 1 "T.png", 2 "TX.png", -1 "$.png"
  uint8_t forced_route = 0;   // 1 while a forced move route runs
  uint8_t pass_through = 0;
  uint8_t is_player = 0;
  uint8_t eight_way_graphic = 0; // the graphic has diagonal facings
  uint8_t hidden = 0;
  int idle_time = 0; // frame-interval units stood at rest
  int jump_timer = 0;
  int jump_peak = 0;
  int wait_timer = 0;
  int remembered_direction = 0; // facing before the event turned to the player
  Move_Route route;
  Move_Route saved_route;
  int16_t move_type = 0; // 0 none, 1 own route, 2 random, 3 approach
  int16_t move_speed = 3;
  int16_t anim_speed = 2;
  int16_t move_frequency = 6;
  int16_t anim_counter = 0;
  int16_t anim_base = 1;
  int16_t route_index = 0;
  int16_t saved_route_index = 0;
  uint8_t walk_anim = 1;
  uint8_t step_anim = 0;
  uint8_t direction_fix = 0;
  uint8_t on_top = 0;
  uint8_t faced_player = 0;
  int step = 1; // half tiles per step
  uint8_t two_row_body = 0;
  uint8_t slide = 0;
  uint8_t slide_once = 0;
  int16_t applied_shadow = -1;
  uint8_t erased = 0;
  uint8_t is_follower = 0;
  uint8_t stepped = 0;
  uint8_t moving = 0;
  uint8_t moving_before = 0;
  int height_offset = 0; // pixels the sprite is drawn above its foot
  std::vector<int32_t> values;
  int cell_width = 0, cell_height = 0;
  int flash_color = 0; // three bytes, each the channel value + 100
  int flash_total = 1, flash_left = 0;
  int shake_x = 0, shake_y = 0;
  int shake_count = 0; // pulses left; its parity gives the sign
  int shake_half = 1;  // frames of half a pulse
  int shake_timer = 0;
  int shake_offset_x = 0, shake_offset_y = 0;
  int cycle_color = 0;
  int cycle_period = 0; // frames; 0 no cycle
  int cycle_phase = 0;
  int cycle_mode = 0; // 0 back and forth, 1 saw tooth
  int last_step_direction = 0;
  uint8_t moving_two_ago = 0;
  std::vector<uint8_t> page_bytes = std::vector<uint8_t>(1); // [0] shadow, [1] [2] contact ranges
  std::vector<int32_t> trail;
  int opacity_target = 0, opacity_from = 0, opacity_left = 0, opacity_total = 0;
  std::vector<std::string> overlays; // slots 1..5 at 0..4, trailing empty names trimmed
  int fixed_cell = 0;
  int keep_animating = 0;
  int overlays_changed = 0;
  uint8_t use_mask = 0;
  Character_Sprite* sprite = nullptr; // set by the sprite; stale after a copy
  int sub_x = 0, sub_y = 0;           // pixel offset inside the half tile
  int pixel_moved = 0, pixel_crossed = 0;
  int pixel_move_x = 0, pixel_move_y = 0;
  int frame_dx = 0, frame_dy = 0;
  int last_dx = 0, prev_dx = 0, last_dy = 0, prev_dy = 0;
  std::vector<int32_t> pixel_steps_x, pixel_steps_y;
  uint8_t pixel_steps_pending = 0;
  double anim_clock = 0;

  Game_Character();

  // Sets the graphic file and its chip kind; asks for a sprite reload.
  void Set_Graphic_File(const std::string& file_name);
  void Set_Overlay_Graphic(const std::string& file_name, int slot);
  // Takes the step size, the two-row body and the rest pattern from Game.dat.
  void Refresh_Settings();
  void Start_Flash(int color, int frames);
  void Start_Shake(int amp_x, int amp_y, int count, int half);
  void Start_Color_Cycle(int color, int mode, int period);
  void Start_Opacity_Change(int target, int frames);
  // The opacity offset the change in progress shows now.
  int Opacity_Change_Value() const;
  // The flash, colour cycle, shake and opacity timers and the motion history, once per frame.
  void Update_Effects();
  bool Update_Moving_Flag();
  bool Is_Busy() const { return moving_before || moving || moving_two_ago; }
  bool Is_Jumping() const { return jump_timer > 0; }
  bool Has_Faced_Player() const { return faced_player; }
  int Priority_Bonus() const { return on_top ? 999 : 0; }
  // Tile size in pixels from Game.dat (32 when it names none).
  static int Tile_Size();
  // The precise position of a character at rest on (x, y, sub_x, sub_y).
  int Rest_Precise_X() const;
  int Rest_Precise_Y() const;
  void Reset_Step_State();
  void Face_Player_On_Start();
  // Turns back to the facing the character had before it turned to the player.
  void Restore_Facing();

  // Movement: the steps, routes, passability and the turn toward the player
  // come with the movement of the map; until then these keep the character
  // where it stands.
  void Update();
  void Set_Position(int tile_x, int tile_y);
  void Move_To_Centered(int x, int y);
  void Move_Pixels(int dx, int dy);
  bool Can_Move(int x, int y, int direction) const;
  void Turn_Toward_Player();
  void Run_Move_Route();

  bool operator==(const Game_Character&) const = default;
};

struct Game_Event : Game_Character {
  int owner_map_id = -1;
  std::vector<Event_Interpreter> interpreter; // one while the active page is parallel
  int active_page = -1;
  int shown_page = -1;
  Event_Page page; // copy of the active page
  int trigger = 0; // 0 confirm, 1 automatic, 2 parallel, 3 player touch, 4 event touch
  uint8_t start_requested = 0;
  Map_Event_Data record;
  std::vector<Event_Command> commands; // of the active page
  int erase_left = -1;                 // frames left of the erase fade; -1 none
  int erase_total = -1;
  int16_t erase_opacity = 255;

  Game_Event() { id = 0; }
  Game_Event(int map_id, const Map_Event_Data& event_record);

  // Selects the active page again; look_only 1 changes only the shown look.
  void Refresh(int look_only = 0);
  // Asks the main interpreter to start the page; the number of its commands.
  int Request_Start();
  void Clear_Start_Request() { start_requested = 0; }
  void Start_Erase(int frames);
  int Contact_Range(int axis) const;
  bool Is_Walkable() const;
  void Check_Event_Touch_At(int tx, int ty);
  void Check_Start_After_Refresh();
  void Update();
  void Apply_Input_Colors();

  bool operator==(const Game_Event&) const = default;
private:
  void Become_Empty();
};

struct Game_Player : Game_Character {
  int16_t last_input = 0;
  std::vector<uint8_t> attributes = std::vector<uint8_t>(1); // element 0: party attribute

  Game_Player() { is_player = 1; }
  // move: read input and start moves; follow_up: followers' trail, scroll, forced route.
  void Update_Input(int move, int follow_up);
  void Gather_Followers();
  // Follower k (0..4), or null when the party has fewer.
  Game_Character* Follower(int k);
  int Follower_Count() const;
  // Part 4 of a save file at the save cursor.
  void Save_Write();
  void Save_Read();

  bool operator==(const Game_Player&) const = default;
};
