/*
 * Handles what a character looks like and how that look changes over time, apart from walking. The
 * starting methods only load counters and amounts; Update_Effect_Timers then advances them once a
 * frame and works out the shake offsets, while the opacity value is computed from its counters on
 * demand. Update_History shifts the motion record by one frame and belongs after the frame's
 * movement. Name changes to an erased map event are dropped, and the script variants check the
 * limit on held strings before they pass a name on.
 */
#include "map/game_character.h"

#include <algorithm>
#include <climits>

#include "data/game_settings.h"
#include "shell/globals.h"
#include "shell/runtime_state.h"
#include "variables/variable_store.h"

namespace {

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

} // namespace

Game_Character::Game_Character() {
  eight_way_graphic = uint8_t(The_Game_Settings.Byte(Byte_Character_Layout) == 8);
  page_bytes.resize(1);
  Refresh_Settings();
  // Set last, because Refresh_Settings picks the rest pattern copied here.
  pattern = rest_pattern;
}

int Game_Character::Tile_Size() {
  // Only the listed chip sizes: others would divide by zero in the jump arc.
  int size = uint8_t(The_Game_Settings.Byte(Byte_Chip_Size));
  return size == 16 || size == 32 || size == 40 || size == 48 ? size : 32;
}

int Game_Character::Walk_Pattern_Count() { return The_Game_Settings.Byte(Byte_Walk_Patterns) == 5 ? 5 : 3; }

int Game_Character::Move_Directions() { return The_Game_Settings.Byte(Byte_Input_Directions) == 8 ? 8 : 4; }

int Game_Character::Anim_Interval(int level) {
  // The walking cycle of 5 patterns has more steps, so it waits less between them.
  static constexpr int three[7] = {0, 6, 10, 16, 24, 60, 84};
  static constexpr int five[7] = {0, 3, 5, 8, 12, 40, 63};
  level = std::clamp(level, 0, 6);
  return Walk_Pattern_Count() == 5 ? five[level] : three[level];
}

// A half tile is Tile_Size() * 2 quarter pixels and a pixel is 4: at size 32, x 3 with sub_x 5
// rests at 3 * 64 + 20 = 212.
int Game_Character::Rest_Precise_X() const { return x * Tile_Size() * 2 + 4 * sub_x; }
int Game_Character::Rest_Precise_Y() const { return y * Tile_Size() * 2 + 4 * sub_y; }

void Game_Character::Set_Graphic_File(const std::string& file_name) {
  if (erased && !is_player && !is_follower) return;
  Keep_String(graphic_file, file_name);
  chip_kind = 0;
  if (Contains(file_name, "T.png") || Contains(file_name, "T.PNG")) chip_kind = 1;
  if (Contains(file_name, "TX.png") || Contains(file_name, "TX.PNG")) chip_kind = 2;
  if (Contains(file_name, "$.png") || Contains(file_name, "$.PNG")) chip_kind = -1;
  The_Runtime_State.graphic_reload_request = 1;
}

void Game_Character::Set_Overlay_Graphic(const std::string& file_name, int slot) {
  if (erased && !is_player && !is_follower) return;
  slot = std::clamp(slot, 1, 5);
  if (int(overlays.size()) < slot) overlays.resize(size_t(slot));
  Keep_String(overlays[size_t(slot - 1)], file_name);
  overlays_changed = 1;
  while (!overlays.empty() && overlays.back().empty()) overlays.pop_back();
}

void Game_Character::Set_Script_Graphic_File(const std::string& file_name) {
  if (erased && !is_player && !is_follower) return;
  if (Held_Strings_Within_Limit(Held_String_Bytes(graphic_file), file_name.size()))
    Set_Graphic_File(file_name);
}

void Game_Character::Set_Script_Overlay_Graphic(const std::string& file_name, int slot) {
  if (erased && !is_player && !is_follower) return;
  const size_t at = size_t(std::clamp(slot, 1, 5) - 1);
  // A slot the list does not reach yet replaces nothing, so it counts 0 bytes.
  if (Held_Strings_Within_Limit(at < overlays.size() ? Held_String_Bytes(overlays[at]) : 0, file_name.size()))
    Set_Overlay_Graphic(file_name, slot);
}

void Game_Character::Refresh_Settings() {
  two_row_body = uint8_t(The_Game_Settings.Byte(Byte_Two_Row_Body) == 1);
  step = The_Game_Settings.Byte(Byte_Whole_Tile_Steps) == 1 ? 2 : 1;
  int16_t rest = The_Game_Settings.Byte(Byte_Walk_Patterns) == 5 ? 2 : 1;
  anim_base = rest_pattern = rest;
}

void Game_Character::Start_Flash(int color, int frames) {
  flash_color = color;
  flash_total = flash_left = frames;
}

void Game_Character::Start_Shake(int amp_x, int amp_y, int count, int half) {
  shake_x = amp_x;
  shake_y = amp_y;
  shake_count = count;
  // A half period from a script may be any size; twice it must still fit.
  shake_half = std::clamp(half, 1, INT_MAX / 2);
  shake_timer = 2 * shake_half;
}

void Game_Character::Start_Color_Cycle(int color, int mode, int period) {
  cycle_color = color;
  cycle_mode = mode;
  cycle_period = period;
  cycle_phase = 0;
}

int Game_Character::Opacity_Change_Value() const {
  int64_t change = int64_t(opacity_target) - opacity_from;
  return int(opacity_target - change * opacity_left / std::max(opacity_total, 1));
}

void Game_Character::Start_Opacity_Change(int target, int frames) {
  // Read before the fields change, so a new change starts from the value shown now and does not
  // jump. From 0 to 100 in 10 frames with 4 left, that is 100 - 100 * 4 / 10 = 60.
  opacity_from = Opacity_Change_Value();
  opacity_target = target;
  opacity_left = opacity_total = frames;
}

void Game_Character::Update_Effects() {
  Update_Effect_Timers();
  Update_History();
}

void Game_Character::Update_Effect_Timers() {
  if (flash_left > 0) --flash_left;
  if (cycle_period > 0) {
    if (cycle_mode == 0)
      cycle_phase = (cycle_phase + 1) % (2 * cycle_period);
    else if (cycle_mode == 1)
      cycle_phase = (cycle_phase + 1) % cycle_period;
  }
  if (shake_count > 0) {
    int b = std::max(shake_half, 1), t = shake_timer;
    int s = shake_count % 2 == 1 ? 1 : -1;
    // Each pulse runs shake_timer from 2b down to 1: the offset rises from 0 to the amplitude at
    // b, then falls again. With amplitude 10 and b 5, timer 10 gives 0, 8 gives 4, 5 gives 10 and
    // 2 gives 4.
    auto offset = [&](int amp) {
      int64_t a = amp;
      return int(t >= b ? a - a * (t - b) / b : int64_t(t) * a / b);
    };
    shake_offset_x = offset(shake_x) * s;
    shake_offset_y = offset(shake_y) * s;
    if (--shake_timer <= 0) {
      // 100000 goes to 100001 and back, so the sign still flips while the count never runs out.
      if (shake_count >= Endless_Shake_Count)
        shake_count += shake_count % 2 == 0 ? 1 : -1;
      else
        --shake_count;
      shake_timer = 2 * b;
    }
  } else {
    shake_offset_x = shake_offset_y = 0;
  }
  if (opacity_left > 0) --opacity_left;
}

void Game_Character::Update_History() {
  // Oldest first: the other order would copy the newest value into both.
  moving_two_ago = moving_before;
  moving_before = moving;
  prev_dx = last_dx;
  prev_dy = last_dy;
  last_dx = frame_dx;
  last_dy = frame_dy;
}

bool Game_Character::Update_Moving_Flag() {
  moving = uint8_t(precise_x != Rest_Precise_X() || precise_y != Rest_Precise_Y());
  return moving;
}

void Game_Character::Reset_Step_State() {
  if (walk_anim || step_anim) pattern = rest_pattern;
  // With 0 here, Restore_Facing later keeps the current facing.
  remembered_direction = 0;
  anim_clock = 0;
}

void Game_Character::Face_Player_On_Start() {
  // A second start would otherwise store the facing toward the player as the one to return to.
  if (faced_player) return;
  remembered_direction = direction;
  Turn_Toward_Player();
  faced_player = 1;
}

void Game_Character::Restore_Facing() {
  if (!faced_player) return;
  faced_player = 0;
  if (!direction_fix && remembered_direction != 0) direction = remembered_direction;
}
