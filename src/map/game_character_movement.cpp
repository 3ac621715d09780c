// How a character moves: the step test, single and compound steps, jumps,
// pixel moves, placing, the screen position and the per-frame update that
// walks the drawn position toward the rest position and animates the walk.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "catalog/message_catalog.h"
#include "catalog/message_fill.h"
#include "data/game_settings.h"
#include "map/current_map.h"
#include "map/game_character.h"
#include "map/tile_layer_renderer.h"
#include "pictures/screen_state.h"
#include "shell/error_display.h"
#include "shell/game_random.h"
#include "shell/globals.h"
#include "shell/screen_metrics.h"

namespace {

int Frame_Interval() { return std::max(1, The_Screen_Metrics.frame_interval); }

// Half-tile deltas of a numpad direction for steps of s half tiles.
void Direction_Delta(int direction, int s, int& dx, int& dy) {
  // Directions 0 and 5 give no delta, which lets Can_Move test a cell itself with direction 0. y
  // grows downward, so 1, 2 and 3 are positive.
  dx = (direction == 1 || direction == 4 || direction == 7)   ? -s
       : (direction == 3 || direction == 6 || direction == 9) ? s
                                                              : 0;
  dy = (direction == 1 || direction == 2 || direction == 3)   ? s
       : (direction == 7 || direction == 8 || direction == 9) ? -s
                                                              : 0;
}

int Opposite(int direction) { return direction >= 1 && direction <= 9 ? 10 - direction : direction; }

// a / 4 rounded up, for either sign.
int Ceil_Quarter(int64_t a) { return int(a >= 0 ? (a + 3) / 4 : -((-a) / 4)); }

// The delta of the smallest magnitude among d, d + span and d - span.
int Shortest(int d, int span) {
  // On a map 20 tiles wide the span is 40 half tiles: a delta of 35 becomes -5. A tie such as 20
  // against -20 keeps d, since the test is strict.
  int best = d;
  for (int c : {d + span, d - span})
    if (std::abs(c) < std::abs(best)) best = c;
  return best;
}

// On a vertically looping map, a screen y at or above it is wrapped down by a
// map height: the top of the screen, or the rows above it that a zoomed-out
// view shows.
int64_t Upper_Wrap_Limit(int t) { return std::min<int64_t>(0, (int64_t(Zoom_Row_Offset()) + 1) * 4 * t); }

} // namespace

int Game_Character::Speed() const {
  int level = std::clamp<int>(move_speed, 0, 6);
  bool party = is_player || is_follower;
  // The words alternate between party and events: level 3 reads word 7 for the player and
  // followers, word 8 for a map event.
  return The_Game_Settings.Word(party ? 1 + 2 * level : 2 + 2 * level);
}

void Game_Character::Deltas_To(const Game_Character& target, int& dx, int& dy, bool sub_offsets) const {
  const Current_Map& map = The_Current_Map;
  // A quarter tile is the middle of a half tile. At size 32 a target with sub_x 8 or more counts
  // as standing on the next half tile. The deltas are this character minus the target, so a
  // positive dx means the target lies to the left and a positive dy that it lies above.
  int quarter = Tile_Size() / 4;
  int tx = target.x + (sub_offsets && target.sub_x >= quarter ? 1 : 0);
  int ty = target.y + (sub_offsets && target.sub_y >= quarter ? 1 : 0);
  dx = x - tx;
  dy = y - ty;
  if (map.loop_x) dx = Shortest(dx, 2 * map.Width());
  if (map.loop_y) dy = Shortest(dy, 2 * map.Height());
}

bool Game_Character::Can_Move(int from_x, int from_y, int direction) const {
  const Current_Map& map = The_Current_Map;
  int s = step, w2 = 2 * map.Width(), h2 = 2 * map.Height();
  bool body = two_row_body != 0;
  int dx, dy;
  Direction_Delta(direction, s, dx, dy);
  const Game_Player& player = The_Game_Player;
  bool mover_is_event = !is_player && !is_follower;
  // With half-tile steps a two-row body is tested a second time from the half-tile row above; both
  // passes must succeed.
  int passes = (s == 1 && body) ? 2 : 1;
  for (int pass = 0; pass < passes; ++pass) {
    int sy = from_y - pass;
    int tx = from_x + dx, ty = sy + dy;
    // Comes before the pass_through exit, so a character that walks through everything is still
    // refused a target that Is_Inside rejects.
    if (!map.Is_Inside(tx, ty, body)) return false;
    if (map.loop_x) tx = Wrap_Index(tx, w2);
    if (map.loop_y) ty = Wrap_Index(ty, h2);
    if (pass_through) continue;
    // Both sides of the border count: the cell left behind must let the step out and the target
    // must let it in from the opposite direction.
    if (!map.Is_Passable(from_x, sy, direction, s, body) || !map.Is_Passable(tx, ty, 10 - direction, s, body))
      return false;
    // Another character blocks from a half tile either side of the target
    // column, on the target row; a two-row body also on the row above its
    // own. Only a looping axis goes on round the map.
    for (const Game_Event& e : map.events) {
      if (e.id == id || e.pass_through) continue;
      // The player and followers walk through events that have no graphic; other events are still
      // blocked by them.
      if (!mover_is_event && !e.Has_Graphic()) continue;
      // For a target of (10, 6), an event on row 6 blocks from columns 9 to 11, and one with a
      // two-row body also from row 7.
      if (map.Column_In(e.x, tx - 1, tx + 1) && map.Row_In(e.y, ty, ty + e.two_row_body)) return false;
    }
    // Followers appear neither here nor among the events, so they block nobody.
    if (!is_player && !player.pass_through && player.Has_Graphic() &&
        map.Column_In(player.x, tx - 1, tx + 1) && map.Row_In(player.y, ty, ty + player.two_row_body))
      return false;
  }
  return true;
}

void Game_Character::Record_Trail_Step(int direction) {
  // The step methods call this for every character; only the player's steps leave a trail. The
  // newest step goes to the front.
  if (this != &The_Game_Player) return;
  Game_Player& p = The_Game_Player;
  if (p.followers_in_step)
    p.last_leader_step = direction;
  else
    p.trail.insert(p.trail.begin(), direction);
  p.stepped = 1;
}

int Game_Character::Move_In(int direction, bool turn_first) {
  switch (direction) {
  case 2:
  case 4:
  case 6:
  case 8: return Move_Straight(direction, turn_first);
  case 1:
  case 3:
  case 7:
  case 9: return Move_Diagonal(direction, turn_first);
  default: return 0;
  }
}

int Game_Character::Move_Straight(int direction, bool turn_first) {
  if (turn_first) Turn_To(direction);
  if (!Can_Move(x, y, direction)) {
    // Pixel offsets reach right and down from the half tile. A blocked step left or up therefore
    // still closes that gap, though it returns 0.
    if (direction == 4) sub_x = 0;
    if (direction == 8) sub_y = 0;
    return 0;
  }
  int dx, dy;
  Direction_Delta(direction, step, dx, dy);
  // Without turn_first the facing changes only here, so a blocked step leaves it alone. Only the
  // rest position moves below; Update_Motion brings the drawn position after it over the next
  // frames.
  Turn_To(direction);
  x += dx;
  y += dy;
  idle_time = 0;
  Record_Trail_Step(direction);
  last_step_direction = direction;
  // An offset left over from pixel moves would reach into the next half tile, so it is dropped
  // when that one is blocked. The same goes for steps to the right.
  if (direction == 2 && sub_y != 0 && !Can_Move(x, y, 2)) sub_y = 0;
  if (direction == 6 && sub_x != 0 && !Can_Move(x, y, 6)) sub_x = 0;
  return 1;
}

int Game_Character::Move_Diagonal(int direction, bool turn_first) {
  int vertical = direction <= 3 ? 2 : 8;
  int horizontal = (direction == 1 || direction == 7) ? 4 : 6;
  int dx, dy;
  Direction_Delta(direction, step, dx, dy);
  if (turn_first) Turn_To(direction);
  bool moved = false;
  // Both ways round the corner must be open, vertical first and horizontal first. One blocked
  // corner cell is enough to refuse the diagonal and leave only the slide.
  if (Can_Move(x, y, vertical) && Can_Move(x, y + dy, horizontal) && Can_Move(x, y, horizontal) &&
      Can_Move(x + dx, y, vertical)) {
    last_step_direction = direction;
    Turn_To(direction);
    x += dx;
    y += dy;
    idle_time = 0;
    Record_Trail_Step(direction);
    moved = true;
  } else if (slide || slide_once) {
    int order[2] = {vertical, horizontal};
    // The axis that was not used last goes first, so repeated slides alternate between the two
    // axes where both are open instead of using up one of them.
    if (last_step_direction == vertical) std::swap(order[0], order[1]);
    for (int d : order) {
      if (!Can_Move(x, y, d)) continue;
      int sx, sy;
      Direction_Delta(d, step, sx, sy);
      Turn_To(d);
      x += sx;
      y += sy;
      idle_time = 0;
      Record_Trail_Step(d);
      last_step_direction = d;
      // A slide along one axis drops the pixel offset of the other, which lines the character up
      // with the half-tile grid there.
      if (d == vertical)
        sub_x = 0;
      else
        sub_y = 0;
      moved = true;
      break;
    }
  }
  if (!moved) return 0;
  if (vertical == 2 && sub_y != 0 && !Can_Move(x, y, 2)) sub_y = 0;
  if (horizontal == 6 && sub_x != 0 && !Can_Move(x, y, 6)) sub_x = 0;
  return 1;
}

void Game_Character::Move_Random(Step_Function step_in) {
  static constexpr int eight[8] = {2, 4, 6, 8, 1, 3, 7, 9};
  int r = Game_Random(0);
  // The four straight directions come first in the table, so the mask 3 picks only those.
  int direction = Move_Directions() == 8 ? eight[r & 7] : eight[r & 3];
  step_in(*this, direction, false);
}

void Game_Character::Move_Toward_Player(Step_Function step_in) { Move_Toward_Target(true, -2, 0, step_in); }

void Game_Character::Move_Toward_Target(bool by_id, int id_or_x, int target_y, Step_Function step_in) {
  int dx, dy;
  if (by_id) {
    const Game_Character* target = nullptr;
    if (id_or_x >= 0)
      target = The_Current_Map.Find_Event(id_or_x);
    else if (id_or_x == -2)
      target = &The_Game_Player;
    else if (id_or_x <= -3)
      target = The_Game_Player.Follower(-3 - id_or_x);
    if (!target) return;
    Deltas_To(*target, dx, dy, true);
  } else {
    Game_Character spot;
    spot.x = 2 * id_or_x;
    spot.y = 2 * target_y;
    Deltas_To(spot, dx, dy, false);
  }
  if (dx == 0 && dy == 0) return;
  if (Move_Directions() == 8) {
    // Lets a blocked diagonal slide along one axis for this approach, even when slide itself is
    // off.
    slide_once = 1;
    // A delta of dx -3 and dy 5 puts the target to the right and above, which gives 9. Once one
    // delta is 0 the step is straight.
    int direction;
    if (dx == 0)
      direction = dy <= 0 ? 2 : 8;
    else if (dy == 0)
      direction = dx <= 0 ? 6 : 4;
    else if (dx <= 0)
      direction = dy <= 0 ? 3 : 9;
    else
      direction = dy <= 0 ? 1 : 7;
    step_in(*this, direction, true);
    return;
  }
  int ax = std::abs(dx), ay = std::abs(dy);
  if (ax == ay) {
    if (Game_Random(0) % 2 == 0)
      ++ax;
    else
      ++ay;
  }
  int horizontal = dx <= 0 ? 6 : 4, vertical = dy <= 0 ? 2 : 8;
  if (ax > ay) {
    step_in(*this, horizontal, true);
    // The moving flag stands in for the step's result: if the first step left the character at
    // rest, the other axis gets a try. With dy 0 that second step would only lead off the target's
    // row.
    if (!Update_Moving_Flag() && dy != 0) step_in(*this, vertical, true);
  } else {
    step_in(*this, vertical, true);
    if (!Update_Moving_Flag() && dx != 0) step_in(*this, horizontal, true);
  }
}

void Game_Character::Move_Away_From_Player(Step_Function step_in) {
  int dx, dy;
  Deltas_To(The_Game_Player, dx, dy, true);
  if (dx == 0 && dy == 0) return;
  int ax = std::abs(dx), ay = std::abs(dy);
  int horizontal = dx <= 0 ? 4 : 6, vertical = dy <= 0 ? 8 : 2;
  if (Move_Directions() == 8 && The_Game_Settings.Word(Word_Data_Version) >= 220) {
    slide_once = 1;
    int direction;
    // Flees diagonally unless one distance is more than three times the other: 3 and 9 give a
    // diagonal, 2 and 7 a straight step along the longer axis. The products are 64-bit so large
    // distances cannot overflow.
    if (dx != 0 && dy != 0 && int64_t(ax) <= 3 * int64_t(ay) && int64_t(ay) <= 3 * int64_t(ax))
      direction = dx <= 0 ? (dy <= 0 ? 7 : 1) : (dy <= 0 ? 9 : 3);
    else
      direction = ax > ay ? horizontal : vertical;
    step_in(*this, direction, true);
    return;
  }
  if (ax == ay) {
    if (Game_Random(0) % 2 == 0)
      ++ax;
    else
      ++ay;
  }
  if (ax > ay) {
    step_in(*this, horizontal, true);
    if (!Update_Moving_Flag() && dy != 0) step_in(*this, vertical, true);
  } else {
    step_in(*this, vertical, true);
    if (!Update_Moving_Flag() && dx != 0) step_in(*this, horizontal, true);
  }
}

void Game_Character::Move_Forward(Step_Function step_in) { step_in(*this, direction, true); }

void Game_Character::Move_Backward(Step_Function step_in) {
  uint8_t kept = direction_fix;
  // Turns do nothing under direction_fix, so the character keeps its facing while it steps back.
  // The old value must be put back afterwards.
  direction_fix = 1;
  step_in(*this, Opposite(direction), true);
  direction_fix = kept;
}

bool Game_Character::Jump(int dx, int dy) {
  dx *= step;
  dy *= step;
  if (dx != 0 || dy != 0) {
    if (std::abs(dy) < std::abs(dx))
      Turn_To(dx < 0 ? 4 : 6);
    else
      Turn_To(dy < 0 ? 8 : 2);
    // Only the landing cell is tested, not the cells jumped over. The character has already turned
    // when this fails, and a jump on the spot skips the test.
    if (!Can_Move(x + dx, y + dy, 0)) return false;
  }
  Reset_Step_State();
  x += dx;
  y += dy;
  idle_time = 0;
  // Four half tiles at speed 3 give a peak of (4 - 3 + 15) / 2 = 8 and a timer of 16. Even
  // distance 0 at speed 6 gives 4, so the timer is positive for any jump.
  int distance = int(std::sqrt(double(dx) * dx + double(dy) * dy));
  jump_peak = (distance - std::clamp<int>(move_speed, 0, 6) + 15) / 2;
  jump_timer = 2 * jump_peak;
  return true;
}

void Game_Character::Move_Pixels(int dx, int dy) {
  int kept_step = step;
  // Can_Move reads step, and the loops below cross one half tile at a time; the old value is
  // restored at the end.
  step = 1;
  pixel_move_x += dx;
  pixel_move_y += dy;
  if (dx != 0 || dy != 0) pixel_moved = 1;
  int half = Tile_Size() / 2;
  int before_x = precise_x, before_y = precise_y;
  if (dx > 0) {
    for (;;) {
      // Any offset to the right overlaps the next column, so that column must be free, and with
      // sub_y above 0 its lower row too. If not, the character goes back to the start of its half
      // tile. sub_x and precise_x change together throughout, which keeps the gap between drawn
      // and rest position.
      if (!Can_Move(x, y, 6) || (sub_y > 0 && !Can_Move(x + 1, y, 2))) {
        precise_x -= 4 * sub_x;
        sub_x = 0;
        break;
      }
      if (dx + sub_x < half) {
        sub_x += dx;
        precise_x += 4 * dx;
        break;
      }
      x += 1;
      pixel_crossed = 1;
      precise_x += 4 * half;
      if (dx == half) break;
      // dx may turn negative here and then corrects the offset. With half 16, sub_x 10 and dx 10,
      // x goes up by 1 and dx becomes -6; the next pass sets sub_x to 4, and precise_x has gained
      // 64 - 24 = 40, which is 10 pixels.
      dx -= half;
    }
  } else {
    while (dx != 0) {
      if (!Can_Move(x, y, 4) || (sub_y > 0 && !Can_Move(x - 1, y, 2))) {
        // Blocked on the left, the character may still use up its own offset: dx -10 with sub_x 4
        // moves 4 pixels. After a crossing dx is positive, and the maximum then keeps it whole.
        int m = std::max(dx, -sub_x);
        precise_x += 4 * m;
        sub_x += m;
        break;
      }
      if (dx + sub_x >= 0) {
        sub_x += dx;
        precise_x += 4 * dx;
        break;
      }
      x -= 1;
      pixel_crossed = 1;
      precise_x -= 4 * half;
      dx += half;
    }
  }
  // The vertical part starts from the column and sub_x the horizontal part ended with, so the
  // order of the two decides which corners block.
  if (dy > 0) {
    for (;;) {
      if (!Can_Move(x, y, 2) || (sub_x > 0 && !Can_Move(x, y + 1, 6))) {
        precise_y -= 4 * sub_y;
        sub_y = 0;
        break;
      }
      if (dy + sub_y < half) {
        sub_y += dy;
        precise_y += 4 * dy;
        break;
      }
      y += 1;
      pixel_crossed = 1;
      precise_y += 4 * half;
      if (dy == half) break;
      dy -= half;
    }
  } else {
    while (dy != 0) {
      if (!Can_Move(x, y, 8) || (sub_x > 0 && !Can_Move(x, y - 1, 6))) {
        int m = std::max(dy, -sub_y);
        precise_y += 4 * m;
        sub_y += m;
        break;
      }
      if (dy + sub_y >= 0) {
        sub_y += dy;
        precise_y += 4 * dy;
        break;
      }
      y -= 1;
      pixel_crossed = 1;
      precise_y -= 4 * half;
      dy += half;
    }
  }
  int moved_x = precise_x - before_x, moved_y = precise_y - before_y;
  frame_dx += moved_x / 4;
  frame_dy += moved_y / 4;
  step = kept_step;
  // Called after both axes are done, so the camera sees the whole move at once.
  if (this == &The_Game_Player && !The_Screen_State.scroll_locked)
    The_Game_Player.Follow_With_Camera(before_x, before_y);
}

void Game_Character::Set_Position(int new_x, int new_y, bool half_tiles) {
  const Current_Map& map = The_Current_Map;
  // The lower bound of 1 keeps the remainders below from dividing by zero while no map is loaded.
  int k = half_tiles ? 2 : 1, w = std::max(1, map.Width()), h = std::max(1, map.Height());
  if (new_x / k >= w || new_y / k >= h) {
    Show_Error_Box(
        false,
        Fill_Message(
            Message_Text(u"エラー：キャラクター%dをマップ外[X%d Y%d](Map%d)に場所移動させようとしました"),
            {id, new_x, new_y, map.map_id}),
        Fill_Message(Message_Text(u"強制的にマップ内におさめます、このマップ最大位置は[%d,%d]です"),
                     {w - 1, h - 1}),
        Get_Error_Location_Text());
    // The last place a character fits, in the unit asked for.
    new_x = std::min(new_x, (w - 1) * k);
    new_y = std::min(new_y, (h - 1) * k);
  }
  // A negative position is no error and stays negative (the remainder keeps
  // its sign): games park characters off the map there.
  x = new_x % (2 * w) * (half_tiles ? 1 : 2);
  y = new_y % (2 * h) * (half_tiles ? 1 : 2);
  // The drawn position is set to the rest position at once, so the character appears there without
  // walking. The remembered facing is dropped as well, so Restore_Facing will not turn it back.
  sub_x = sub_y = 0;
  precise_x = Rest_Precise_X();
  precise_y = Rest_Precise_Y();
  remembered_direction = 0;
}

void Game_Character::Move_To_Centered(int new_x, int new_y) {
  Set_Position(new_x, new_y, true);
  // Uses x and y as Set_Position left them, since it may have pulled them into the map.
  Center_Scroll_On(x, y);
}

int Game_Character::Screen_X(bool wrap) const {
  const Current_Map& map = The_Current_Map;
  int t = Tile_Size();
  int64_t v = Ceil_Quarter(int64_t(precise_x) - map.display_x) + t / 2;
  if (map.loop_x) {
    int64_t span = int64_t(t) * map.Width(), sw = Screen_Game_Width();
    if (wrap && span > 0)
      while (v < 0) v += span;
    // The part of the map off the screen is split between both sides. With a map 1280 pixels wide
    // and a screen of 320, the limit is 320 + 480 = 800, so 900 becomes -380.
    if (v > sw + std::max<int64_t>(0, (span - sw) / 2)) v -= span;
  }
  return int(v + shake_offset_x);
}

int Game_Character::Screen_Y_Base() const {
  const Current_Map& map = The_Current_Map;
  int t = Tile_Size();
  // Unlike Screen_Y this leaves out the jump arc and height_offset, so a jump does not change the
  // result.
  int64_t v = Ceil_Quarter(int64_t(precise_y) - map.display_y) + t;
  if (map.loop_y) {
    int64_t span = int64_t(t) * map.Height(), limit = Upper_Wrap_Limit(t);
    if (span > 0)
      while (v < limit) v += span;
    if (v > span - map.display_y / 4) v -= span;
    if (v <= limit) v += span;
    if (v > span) v -= span;
  }
  return int(v + shake_offset_y);
}

int Game_Character::Screen_Y(bool wrap) const {
  const Current_Map& map = The_Current_Map;
  int t = Tile_Size();
  // j is the distance from the middle of the jump, which makes the arc 0 at both ends and lowest
  // in value, so highest on the screen, between them. With peak 8 and size 32 the middle gives -64
  // * 3 / 5 = -38 pixels.
  int64_t j = std::abs(int64_t(jump_timer) - jump_peak);
  int64_t arc = (j * j - int64_t(jump_peak) * jump_peak) * 3 / std::max(1, 160 / t);
  int64_t v = Ceil_Quarter(int64_t(precise_y) - map.display_y) + t - height_offset + arc;
  if (map.loop_y) {
    int64_t span = int64_t(t) * map.Height(), limit = Upper_Wrap_Limit(t);
    if (wrap && span > 0)
      while (v < limit) v += span;
    if (v > span) v -= span;
    if (v <= limit) v += span;
  }
  return int(v + shake_offset_y);
}

void Game_Character::Update_Motion() {
  int f = Frame_Interval();
  int rx = Rest_Precise_X(), ry = Rest_Precise_Y();
  if (Is_Jumping()) {
    jump_timer = std::max(0, jump_timer - f);
    int64_t t = jump_timer;
    // Covers 1 / (t + 1) of the distance left. With t falling by 1 a frame the speed stays even
    // apart from rounding, and at t 0 the character lands exactly on the rest position.
    precise_x = int((int64_t(precise_x) * t + rx) / (t + 1));
    precise_y = int((int64_t(precise_y) * t + ry) / (t + 1));
    return;
  }
  if (Update_Moving_Flag() || pixel_moved) {
    int64_t e = int64_t(f) * Speed();
    const int32_t* percent = The_Screen_State.speed_percent;
    // The share of the speed used on an axis while the other is still under way. At least 1, or a
    // small percentage would leave the character stuck short of its goal.
    auto slanted = [&](int axis) { return std::max<int64_t>(1, e * percent[axis] / 100); };
    if (precise_x > rx && precise_y == ry) slide_once = 0;
    // Each axis stops exactly at the rest position and reads what the other has just become: when
    // a move down arrives here, the horizontal part below already runs at full speed.
    if (precise_y < ry)
      precise_y = int(std::min<int64_t>(int64_t(precise_y) + (precise_x == rx ? e : slanted(1)), ry));
    if (precise_x < rx)
      precise_x = int(std::min<int64_t>(int64_t(precise_x) + (precise_y == ry ? e : slanted(0)), rx));
    if (precise_x > rx)
      precise_x = int(std::max<int64_t>(int64_t(precise_x) - (precise_y == ry ? e : slanted(0)), rx));
    if (precise_y > ry)
      precise_y = int(std::max<int64_t>(int64_t(precise_y) - (precise_x == rx ? e : slanted(1)), ry));
    // The frame of arrival counts as idle, but Update_Animation wants more than one interval
    // before it rests the pattern. A step that follows directly resets the time and keeps the walk
    // going.
    if (precise_x == rx && precise_y == ry) idle_time += f;
    if (walk_anim)
      anim_clock += f;
    else if (step_anim)
      anim_clock += 0.75 * f;
    return;
  }
  if (keep_animating == 1 && walk_anim)
    anim_clock += f;
  else if (step_anim)
    anim_clock += 0.75 * f;
  else if (pattern != rest_pattern)
    anim_clock += f;
  idle_time += f;
}

void Game_Character::Update_Animation() {
  if (!(anim_clock > Anim_Interval(anim_speed))) return;
  int n = Walk_Pattern_Count(), base = anim_base;
  if (!step_anim && idle_time > Frame_Interval() && keep_animating == 0) {
    pattern = rest_pattern;
    anim_counter = 0;
  } else if (The_Game_Settings.Byte(Byte_Walk_Order) != 0) {
    anim_counter = int16_t((anim_counter + 1) % n);
    // Runs round in one direction: with 3 patterns and base 1 the order is 2, 0, 1.
    pattern = int16_t(Wrap_Index(base + anim_counter, n));
  } else if (n == 3) {
    anim_counter = int16_t(Wrap_Index(anim_counter + 1, 4));
    // Swings about the rest pattern: with base 1, counters 0 to 3 show 1, 2, 1, 0.
    pattern = int16_t(anim_counter < 2 ? base + anim_counter : base - anim_counter + 2);
  } else {
    anim_counter = int16_t(Wrap_Index(anim_counter + 1, 8));
    // The same swing over 5 patterns: with base 2, counters 0 to 7 show 2, 3, 4, 3, 2, 1, 0, 1.
    pattern = int16_t(anim_counter < 5 ? base - std::abs(2 - anim_counter) + 2
                                       : base + std::abs(6 - anim_counter) - 2);
  }
  anim_clock = 0;
}

void Game_Character::Update() {
  // Goes before the animation, which reads the clock and idle time set here. A route step taken
  // further down moves only the rest position, so the drawn position starts after it in the next
  // update.
  Update_Motion();
  Update_Effect_Timers();
  Update_Animation();
  // The route stands still while the timer runs, including the frame in which it reaches 0. The
  // player's forced route is not run from here.
  if (wait_timer > 0)
    wait_timer -= Frame_Interval();
  else if (!is_player && forced_route)
    Execute_Move_Route();
  Update_History();
}
