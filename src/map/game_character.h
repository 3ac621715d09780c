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

// True while the main interpreter runs a script (the map holds its starts
// and the player its keys then).
bool Main_Interpreter_Running();

struct Game_Character {
  std::string graphic_file;         // set only through Set_Graphic_File
  int id = -2;                      // -2 the player, -3..-7 followers, 0 and above map events
  int x = 0, y = 0;                 // half tiles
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
  // The same for a name the running game gives (a script's string, a party
  // or effect command, a move route): a string it keeps, held to the
  // strings' total; a refused name leaves the graphic as it was. Names read
  // from the game's data and its saves take the two above.
  void Set_Script_Graphic_File(const std::string& file_name);
  void Set_Script_Overlay_Graphic(const std::string& file_name, int slot);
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

  // Settings of Game.dat in the units the map works in.
  static int Walk_Pattern_Count();     // 3 or 5
  static int Move_Directions();        // 4 or 8
  static int Anim_Interval(int level); // frame-interval units per walking pattern
  int Speed() const;                   // quarter pixels per frame interval

  // Per-frame update: the jump or step toward the rest position, the
  // effect timers, the walking animation, the route wait or forced route.
  void Update();
  // The idle, step and animation parts of Update.
  void Update_Motion();
  void Update_Animation();
  void Update_Effect_Timers();
  void Update_History();

  // Places the character on (x, y): tiles, or half tiles with half_tiles.
  void Set_Position(int x, int y, bool half_tiles = false);
  // Places the character on half tile (x, y) and centres the view on it.
  void Move_To_Centered(int x, int y);
  void Move_Pixels(int dx, int dy);
  // Whether one step from half tile (x, y) in `direction` can be taken (0: the cell itself).
  bool Can_Move(int x, int y, int direction) const;

  // Steps; nonzero when the character moved.
  int Move_Down(bool turn_first) { return Move_Straight(2, turn_first); }
  int Move_Left(bool turn_first) { return Move_Straight(4, turn_first); }
  int Move_Right(bool turn_first) { return Move_Straight(6, turn_first); }
  int Move_Up(bool turn_first) { return Move_Straight(8, turn_first); }
  int Move_Down_Left(bool turn_first) { return Move_Diagonal(1, turn_first); }
  int Move_Down_Right(bool turn_first) { return Move_Diagonal(3, turn_first); }
  int Move_Up_Left(bool turn_first) { return Move_Diagonal(7, turn_first); }
  int Move_Up_Right(bool turn_first) { return Move_Diagonal(9, turn_first); }
  // The step of any numpad direction (5 and others: none).
  int Move_In(int direction, bool turn_first);
  int Move_Straight(int direction, bool turn_first);
  int Move_Diagonal(int direction, bool turn_first);

  // The step the compound steps take: the plain step, or an event's touching step.
  using Step_Function = int (*)(Game_Character&, int direction, bool turn_first);
  static int Plain_Step(Game_Character& c, int direction, bool turn_first) {
    return c.Move_In(direction, turn_first);
  }
  void Move_Random(Step_Function step = Plain_Step);
  void Move_Toward_Player(Step_Function step = Plain_Step);
  void Move_Away_From_Player(Step_Function step = Plain_Step);
  // Toward the character with ID id_or_x (by_id), else toward tile (id_or_x, y).
  void Move_Toward_Target(bool by_id, int id_or_x, int y, Step_Function step = Plain_Step);
  void Move_Forward(Step_Function step = Plain_Step);
  void Move_Backward(Step_Function step = Plain_Step);
  // Jumps by (dx, dy) steps; false when the landing cell is not free.
  bool Jump(int dx, int dy);

  // Pixel position of the sprite's foot centre on the screen.
  int Screen_X(bool wrap) const;
  int Screen_Y(bool wrap) const;
  int Screen_Y_Base() const;

  // Turns; each does nothing under direction_fix.
  void Turn_To(int direction); // any numpad code; diagonals by the graphic's facings
  void Turn_Down() { Turn_To(2); }
  void Turn_Left() { Turn_To(4); }
  void Turn_Right() { Turn_To(6); }
  void Turn_Up() { Turn_To(8); }
  void Turn_Down_Left() { Turn_To(1); }
  void Turn_Down_Right() { Turn_To(3); }
  void Turn_Up_Left() { Turn_To(7); }
  void Turn_Up_Right() { Turn_To(9); }
  void Turn_Clockwise();
  void Turn_Counterclockwise();
  void Turn_Either_Way();
  void Turn_Random();
  void Turn_Toward_Player();
  void Turn_Away_From_Player();
  void Turn_Toward_Offset(int dx, int dy);

  // Installs a forced route and runs its first call.
  void Start_Move_Route(const Move_Route& new_route);
  // One call of the route executor on `route`.
  void Execute_Move_Route();
  // The executor; `touching` is the map-event form (touching steps, no
  // advance-while-moving switch).
  void Run_Route(bool touching);
  // Records a step of the player for the followers.
  void Record_Trail_Step(int direction);
  // Half-tile deltas to the player (or another character), shortest way round on looping axes.
  void Deltas_To(const Game_Character& target, int& dx, int& dy, bool sub_offsets) const;
  bool Has_Graphic() const { return graphic_number != -1 || !graphic_file.empty(); }
  // The character record of a save file at the save cursor
  // (map_save_part.cpp); Read_Save applies the fields the save's version
  // holds and is false (the cursor overrun) when the record is damaged.
  bool Write_Save();
  bool Read_Save();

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
  // The own route of move type 1, with the touching steps.
  void Run_Move_Route() { Run_Route(true); }
  // A step that first bumps into the player when it cannot be taken.
  static int Touching_Step(Game_Character& c, int direction, bool turn_first);
  int Walk_In(int direction, bool turn_first) { return Touching_Step(*this, direction, turn_first); }
  void Walk_Random() { Move_Random(Touching_Step); }
  void Walk_Toward_Player() { Move_Toward_Player(Touching_Step); }
  void Walk_Forward() { Move_Forward(Touching_Step); }
  void Move_Type_Random();
  void Move_Type_Approach();

  bool operator==(const Game_Event&) const = default;

private:
  void Become_Empty();
  // On a looping map, brings an event that has arrived outside back by whole map sizes.
  void Wrap_Into_Map();
};

// Followers the player leads.
constexpr int Follower_Total = 5;

struct Game_Player : Game_Character {
  int16_t last_input = 0;
  std::vector<uint8_t> attributes = std::vector<uint8_t>(1); // element 0: party attribute
  uint8_t moved_since_touch = 0; // the next touch test also starts player-touch events
  uint8_t followers_in_step = 0; // followers repeat the leader's last step instead of the trail
  int last_leader_step = 0;
  std::vector<Game_Character> followers; // always Follower_Total, IDs -3..-7

  Game_Player();
  // input_phase: keypad steps and the confirm key; update_phase: the
  // character update, followers, camera, looping wrap, routes and touches.
  void Update_Input(int input_phase, int update_phase);
  // The keypad step of a direction: a touch test at the target, then the step.
  int Walk_In(int direction, bool turn_first);
  int Walk_Down(bool turn_first) { return Walk_In(2, turn_first); }
  int Walk_Left(bool turn_first) { return Walk_In(4, turn_first); }
  int Walk_Right(bool turn_first) { return Walk_In(6, turn_first); }
  int Walk_Up(bool turn_first) { return Walk_In(8, turn_first); }
  int Walk_Down_Left(bool turn_first) { return Walk_In(1, turn_first); }
  int Walk_Down_Right(bool turn_first) { return Walk_In(3, turn_first); }
  int Walk_Up_Left(bool turn_first) { return Walk_In(7, turn_first); }
  int Walk_Up_Right(bool turn_first) { return Walk_In(9, turn_first); }
  // Event start tests; mask[t] allows trigger t (0..4).
  bool Check_Events_Here(const uint8_t mask[5]);
  bool Check_Events_Ahead(const uint8_t mask[5]);
  bool Check_Touch_At(int x, int y, int direction);
  void Record_Pixel_Trail(int dx, int dy);
  // Scrolls after the player moved from the precise position (before_x, before_y).
  void Follow_With_Camera(int before_x, int before_y);
  void Update_Followers();
  void Gather_Followers();
  // Follower k (0..4), or null.
  Game_Character* Follower(int k);
  int Follower_Count() const { return int(followers.size()); }
  // The followers of the party as scripts count them: those with a graphic.
  int Party_Follower_Count() const;
  // The player's part of a save file at the save cursor (map_save_part.cpp):
  // the player, always five followers, the trail. False (the cursor
  // overrun) when the part is damaged.
  bool Save_Write();
  bool Save_Read();

  bool operator==(const Game_Player&) const = default;

private:
  // Whether the keypad and the confirm key are held off this frame.
  bool Input_Held() const;
  void Apply_Input_Step();
  void Wrap_On_Looping_Map();
  bool Check_Ahead_At(int cx, int cy, const uint8_t mask[5], bool extensions);
};
