// The player: keypad steps, the confirm key, the camera that keeps the
// player centred, the looping-map wrap, the event start tests and the five
// followers that walk the player's trail.
#include <algorithm>

#include "map/current_map.h"
#include "map/game_character.h"
#include "pictures/screen_state.h"
#include "shell/globals.h"
#include "shell/input_state.h"
#include "shell/runtime_state.h"

namespace {

// The comparison is exact on both axes, so even one quarter pixel of travel left counts as moving.
// Input_Held uses this to refuse a new step, and Update_Input to decide when a finished move is
// tested for contact.
bool At_Rest(const Game_Character& c) {
  return c.precise_x == c.Rest_Precise_X() && c.precise_y == c.Rest_Precise_Y();
}

int Sign(int v) { return (v > 0) - (v < 0); }

// The numpad code of a move by (sx, sy) signs; 0 for none.
int Keypad_Code(int sx, int sy) {
  // Rows go by sy + 1 and columns by sx + 1: up-left (-1, -1) reads codes[0][0] = 7, down (0, 1)
  // reads codes[2][1] = 2. The arguments must already be signs, or the read leaves the table.
  static constexpr int codes[3][3] = {{7, 8, 9}, {4, 0, 6}, {1, 2, 3}};
  return codes[sy + 1][sx + 1];
}

} // namespace

Game_Player::Game_Player() {
  graphic_file.clear();
  is_player = 1;
  slide = 1;
  applied_shadow = -1;
  followers.resize(Follower_Total);
  for (int i = 0; i < Follower_Total; ++i) {
    followers[size_t(i)].id = -3 - i;
    followers[size_t(i)].pass_through = 1;
    followers[size_t(i)].is_follower = 1;
  }
}

// The pointer leads into the followers vector, so it holds only until that vector is resized. An
// index out of range gives null, which callers must test for.
Game_Character* Game_Player::Follower(int k) {
  return k >= 0 && k < int(followers.size()) ? &followers[size_t(k)] : nullptr;
}

int Game_Player::Party_Follower_Count() const {
  return int(std::count_if(followers.begin(), followers.end(),
                           [](const Game_Character& f) { return !f.graphic_file.empty(); }));
}

bool Game_Player::Input_Held() const {
  const Runtime_State& rs = The_Runtime_State;
  // A message or choice window that is up holds the keys, and so does a
  // player transfer until it is applied and its transition has ended, or a
  // transition that the frame draws alone; a transition over the drawn map
  // (a parallel event's) does not.
  const bool window = rs.window_active || rs.window_key_byte;
  const bool transfer = (rs.transfer_byte && (rs.map_change_request || rs.transition_active)) ||
                        (rs.no_draw && rs.transition_active);
  return !At_Rest(*this) || Main_Interpreter_Running() || forced_route || window || transfer;
}

// The touch test runs first, while x and y are still the starting cell, and does not depend on
// whether Move_In then succeeds. With step 2, direction 9 tests (x + 2, y - 2).
int Game_Player::Walk_In(int direction, bool turn_first) {
  int dx = (direction == 1 || direction == 4 || direction == 7)   ? -step
           : (direction == 3 || direction == 6 || direction == 9) ? step
                                                                  : 0;
  int dy = (direction == 1 || direction == 2 || direction == 3)   ? step
           : (direction == 7 || direction == 8 || direction == 9) ? -step
                                                                  : 0;
  Check_Touch_At(x + dx, y + dy, 0);
  return Move_In(direction, turn_first);
}

void Game_Player::Apply_Input_Step() {
  const Input_State& in = The_Input_State;
  int keypad = Move_Directions() == 8 ? in.dir8 : in.dir4;
  if (keypad < 1 || keypad > 9 || keypad == 5) return;
  int sx = (keypad == 1 || keypad == 4 || keypad == 7)   ? -1
           : (keypad == 3 || keypad == 6 || keypad == 9) ? 1
                                                         : 0;
  int sy = keypad <= 3 ? 1 : keypad >= 7 ? -1 : 0;
  // A forbidden direction is removed from its own axis only, so a diagonal turns into a straight
  // step: keypad 9 with right forbidden leaves (0, -1), which is code 8. If nothing remains, the
  // code is 0 and no step is made.
  if (sx < 0 && !in.player_allow_left) sx = 0;
  if (sx > 0 && !in.player_allow_right) sx = 0;
  if (sy > 0 && !in.player_allow_down) sy = 0;
  if (sy < 0 && !in.player_allow_up) sy = 0;
  int direction = Keypad_Code(sx, sy);
  if (direction != 0) Walk_In(direction, !direction_fix);
}

// The view scrolls by exactly the distance the player moved this frame, and only once the player
// is past the centre in the direction of that movement. A view that is off centre is therefore
// never snapped back.
void Game_Player::Follow_With_Camera(int before_x, int before_y) {
  if (The_Screen_State.scroll_locked) return;
  Current_Map& map = The_Current_Map;
  int t = Tile_Size();
  int64_t qx = int64_t(precise_x) - map.display_x, qy = int64_t(precise_y) - map.display_y;
  int64_t span_x = 4 * int64_t(map.Width()) * t, span_y = 4 * int64_t(map.Height()) * t;
  // After a wrap the view can have a larger coordinate than the player. Whole map spans are added
  // until the player's place relative to the view is no longer negative.
  if (map.loop_x && span_x > 0)
    while (qx < 0) qx += span_x;
  if (map.loop_y && span_y > 0)
    while (qy < 0) qy += span_y;
  const int32_t* offset = The_Screen_State.scroll_offset;
  // Centre in quarter pixels: a 640 pixel screen with 32 pixel tiles and no offset gives 2 * (640
  // - 32) = 1216, or 304 pixels, which is the left edge of a centred tile.
  int64_t centre_x = 2 * (int64_t(Screen_Game_Width()) + 2 * offset[0] - t);
  int64_t centre_y = 2 * (int64_t(Screen_Game_Height()) + 2 * offset[1] - t);
  if (precise_y > before_y && qy > centre_y) map.Scroll_Down(precise_y - before_y);
  if (precise_x < before_x && qx < centre_x) map.Scroll_Left(before_x - precise_x);
  if (precise_x > before_x && qx > centre_x) map.Scroll_Right(precise_x - before_x);
  if (precise_y < before_y && qy < centre_y) map.Scroll_Up(before_y - precise_y);
}

void Game_Player::Wrap_On_Looping_Map() {
  Current_Map& map = The_Current_Map;
  int t = Tile_Size(), w2 = 2 * map.Width(), h2 = 2 * map.Height();
  bool locked = The_Screen_State.scroll_locked != 0;
  // x counts half tiles and precise_x quarter pixels, hence the factor 2 * t. The equality delays
  // the wrap until the player stands exactly on a cell of this axis. On a map 20 tiles wide with
  // 32 pixel tiles, a shift of 40 adds 2 * 32 * 40 = 2560, one whole map width.
  if (map.loop_x && w2 > 0 && (x < 0 || x >= w2) && precise_x == 2 * t * x) {
    int shift = Wrap_Index(x, w2) - x;
    x += shift;
    precise_x += 2 * t * shift;
    if (!locked) map.display_x += 2 * t * shift; // the view moves with the player: no jump
  }
  if (map.loop_y && h2 > 0 && (y < 0 || y >= h2) && precise_y == 2 * t * y) {
    int shift = Wrap_Index(y, h2) - y;
    y += shift;
    precise_y += 2 * t * shift;
    if (!locked) map.display_y += 2 * t * shift;
  }
}

void Game_Player::Update_Input(int input_phase, int update_phase) {
  Runtime_State& rs = The_Runtime_State;
  // The player transfer is over once it is applied and its transition has ended.
  if (rs.transfer_byte && !rs.map_change_request && !rs.transition_active) rs.transfer_byte = 0;
  int start_x = x, start_y = y;
  // Taken before the input step, so that the frame in which a move ends still counts as an arrival
  // further down.
  bool moving_at_start = !At_Rest(*this);
  if (input_phase && !Input_Held()) Apply_Input_Step();
  if (update_phase) {
    Screen_State& ss = The_Screen_State;
    if (applied_shadow != ss.player_shadow) {
      if (page_bytes.empty()) page_bytes.resize(1);
      page_bytes[0] = uint8_t(ss.player_shadow);
    }
    // The order matters from here on. The trail is recorded before the followers read it, and the
    // camera compares against these saved values before the wrap, which would otherwise look like
    // a movement of a whole map width.
    int before_x = precise_x, before_y = precise_y;
    // Stays set until a contact test consumes it, so a step that takes several frames still counts
    // as movement when it ends.
    if (x != start_x || y != start_y) moved_since_touch = 1;
    Game_Character::Update();
    Record_Pixel_Trail(frame_dx, frame_dy);
    Update_Followers();
    Follow_With_Camera(before_x, before_y);
    Wrap_On_Looping_Map();
    // The wait grows with the square of move_frequency: at 3, idle_time must exceed 20 * 3 * 3 =
    // 180. The 64-bit factor keeps the product from overflowing.
    if ((!Main_Interpreter_Running() || ss.move_during_events) &&
        idle_time > 20 * int64_t(move_frequency) * move_frequency && move_type == 1)
      Execute_Move_Route();
    if (forced_route) Execute_Move_Route();
    if (pixel_move_x != 0 || pixel_move_y != 0) {
      // A player with sub_x of 1 or more already stands to the right of x, so moving left enters
      // cell x itself: x - 1 + 1. With sub_x 0 it enters x - 1. The same holds upward for sub_y.
      int tx = pixel_move_x > 0 ? x + 1 : pixel_move_x < 0 ? x - 1 + (sub_x >= 1 ? 1 : 0) : x;
      int ty = pixel_move_y > 0 ? y + 1 : pixel_move_y < 0 ? y - 1 + (sub_y >= 1 ? 1 : 0) : y;
      Check_Touch_At(tx, ty, Keypad_Code(Sign(pixel_move_x), Sign(pixel_move_y)));
      Turn_Toward_Offset(pixel_move_x, pixel_move_y);
    }
    if (At_Rest(*this) || pixel_crossed) {
      // The mask is indexed by event trigger. Trigger 4 is tested whenever the player is at rest,
      // but trigger 3 only after movement, so standing still on such an event does not request it
      // again every frame.
      uint8_t mask[5] = {0, 0, 0, 0, 1};
      if (moving_at_start || moved_since_touch || pixel_crossed) mask[3] = 1;
      moved_since_touch = 0;
      Check_Events_Here(mask);
    }
    pixel_moved = pixel_crossed = 0;
    pixel_move_x = pixel_move_y = 0;
    frame_dx = frame_dy = 0;
  }
  // Input_Held is asked again because the update may have changed its answer: a step still under
  // way now blocks the confirm key as well.
  if (input_phase && !Input_Held()) {
    const Input_State& in = The_Input_State;
    if (in.player_allow_decision && in.decision_new) {
      const uint8_t mask[5] = {1, 0, 0, 0, 0};
      Check_Events_Here(mask);
      Check_Events_Ahead(mask);
    }
  }
}

// Requests a start for every matching event, unlike Check_Ahead_At, which stops at the first. The
// mask needs five entries, one for each trigger from 0 to 4.
bool Game_Player::Check_Events_Here(const uint8_t mask[5]) {
  if (Main_Interpreter_Running()) return false;
  const Current_Map& map = The_Current_Map;
  bool any = false;
  int b = two_row_body;
  for (Game_Event& e : The_Current_Map.events) {
    if (e.trigger < 0 || e.trigger > 4 || !mask[e.trigger]) continue;
    int rx = e.Contact_Range(0), ry = e.Contact_Range(1);
    // A two-row body reaches one row up from its y. The player's body therefore extends the range
    // upward, and the event's lets its own y lie one row lower.
    if (!map.Row_In(e.y, y - ry - b, y + ry + (e.two_row_body ? 1 : 0))) continue;
    // Trigger 4 reaches half a tile further to each side: with the player at x 10 and a contact
    // range of 0, columns 9 to 11 match instead of 10 alone.
    int wide = e.trigger == 4 ? 1 : 0;
    if (!map.Column_In(e.x, x - rx - wide, x + rx + wide) || e.Is_Jumping()) continue;
    e.Request_Start();
    any = true;
  }
  return any;
}

// Events are tried in list order and the first match ends the search, so the lower index wins.
// Jumping and walkable events are passed over.
bool Game_Player::Check_Ahead_At(int cx, int cy, const uint8_t mask[5], bool extensions) {
  const Current_Map& map = The_Current_Map;
  int d = direction;
  int o = extensions && (d == 4 || d == 5 || d == 6) ? two_row_body : 0;
  // A player with a positive sub offset overlaps the next row or column, so looking across that
  // axis reaches one cell further.
  int extra_y = extensions && (d == 4 || d == 6) && sub_y > 0 ? 1 : 0;
  int extra_x = extensions && (d == 2 || d == 8) && sub_x > 0 ? 1 : 0;
  for (Game_Event& e : The_Current_Map.events) {
    if (e.trigger < 0 || e.trigger > 4 || !mask[e.trigger]) continue;
    int rx = e.Contact_Range(0), ry = e.Contact_Range(1);
    if (!map.Row_In(e.y, cy - o - ry, cy + ry + (e.two_row_body ? 1 : 0) + extra_y)) continue;
    if (!map.Column_In(e.x, cx - rx - 1, cx + rx + 1 + extra_x)) continue;
    if (e.Is_Jumping() || e.Is_Walkable()) continue;
    e.Request_Start();
    return true;
  }
  return false;
}

bool Game_Player::Check_Events_Ahead(const uint8_t mask[5]) {
  if (Main_Interpreter_Running()) return false;
  const Current_Map& map = The_Current_Map;
  int d = direction;
  int cx = x, cy = y;
  if (d == 3 || d == 6 || d == 9) cx += step;
  // With x 10 and step 2, facing left looks at 8, or at 9 when sub_x is 1 or more, because the
  // player then stands to the right of x.
  if (d == 1 || d == 4 || d == 7) cx += -step + (sub_x >= 1 ? 1 : 0);
  if (d == 1 || d == 2 || d == 3) cy += step;
  if (d == 7 || d == 8 || d == 9) cy += -(two_row_body ? 2 : step) + (sub_y > 0 ? 1 : 0);
  // On a looping axis the cell ahead may lie past the edge: the reach and
  // the counter test take it round the map.
  if (Check_Ahead_At(cx, cy, mask, true)) return true;
  if (!map.Is_Counter(cx, cy)) return false;
  int sx = (d == 3 || d == 6 || d == 9) ? 1 : (d == 1 || d == 4 || d == 7) ? -1 : 0;
  int sy = (d == 1 || d == 2 || d == 3) ? 1 : (d == 7 || d == 8 || d == 9) ? -1 : 0;
  // Beyond a counter the search moves on by two half tiles, one full tile, in the facing
  // direction: a counter cell at cx 8 on the left leads to 6. The reach for bodies and sub offsets
  // is off here.
  return Check_Ahead_At(cx + 2 * sx, cy + 2 * sy, mask, false);
}

// Only triggers 3 and 4 answer a touch. Walk_In passes direction 0, which turns off the extra
// reach for sub offsets; pixel moves pass their keypad code and get it.
bool Game_Player::Check_Touch_At(int tx, int ty, int touch_direction) {
  if (Main_Interpreter_Running()) return false;
  const Current_Map& map = The_Current_Map;
  bool any = false;
  int b = two_row_body;
  int extra_y = (touch_direction == 4 || touch_direction == 6) && sub_y > 0 ? 1 : 0;
  int extra_x = (touch_direction == 2 || touch_direction == 8) && sub_x > 0 ? 1 : 0;
  for (Game_Event& e : The_Current_Map.events) {
    if (e.trigger != 3 && e.trigger != 4) continue;
    int rx = e.Contact_Range(0), ry = e.Contact_Range(1);
    if (!map.Row_In(e.y, ty - b - ry, ty + ry + (e.two_row_body ? 1 : 0) + extra_y)) continue;
    if (!map.Column_In(e.x, tx - rx - 1, tx + rx + 1 + extra_x)) continue;
    if (e.Is_Jumping() || e.Is_Walkable()) continue;
    e.Request_Start();
    any = true;
  }
  return any;
}

// The newest displacement goes to the front, so a higher index means further back in time. A frame
// without movement adds nothing, which keeps the followers' distance while the player stands.
void Game_Player::Record_Pixel_Trail(int dx, int dy) {
  pixel_steps_pending = 0;
  if (dx == 0 && dy == 0) return;
  pixel_steps_x.insert(pixel_steps_x.begin(), dx);
  pixel_steps_y.insert(pixel_steps_y.begin(), dy);
  pixel_steps_pending = 1;
}

void Game_Player::Update_Followers() {
  const Screen_State& ss = The_Screen_State;
  const Current_Map& map = The_Current_Map;
  int spacing = std::max<int>(1, ss.follower_spacing);
  for (int i = 0; i < int(followers.size()); ++i) {
    Game_Character& f = followers[size_t(i)];
    if (ss.followers_active) f.move_speed = move_speed;
    int shadow = size_t(i) < ss.follower_shadows.size() ? ss.follower_shadows[size_t(i)] : -1;
    if (f.page_bytes.empty()) f.page_bytes.resize(1);
    // A shadow of -1 takes over the player's, and anything lower is stored as 255.
    f.page_bytes[0] = uint8_t(shadow == -1 ? ss.player_shadow : shadow < -1 ? 255 : shadow);
    if (ss.followers_active) {
      if (stepped) {
        int d = 0;
        if (followers_in_step)
          d = last_leader_step;
        else if (size_t(spacing) * size_t(i + 1) < trail.size())
          d = trail[size_t(spacing) * size_t(i + 1)];
        if (d != 0 && d != 5) f.Move_In(d, true);
      }
      if (pixel_steps_pending) {
        int dx = 0, dy = 0;
        // Pixel movement uses three entries per unit of spacing, so the fifth follower reads index
        // 15 * spacing. The limit of 18 * spacing below keeps that entry available.
        size_t at = size_t(i + 1) * size_t(std::max(1, 3 * spacing));
        if (followers_in_step && pixel_steps_x.size() >= 2) {
          dx = pixel_steps_x[0];
          dy = pixel_steps_y[0];
        } else if (at < pixel_steps_x.size() && at < pixel_steps_y.size()) {
          dx = pixel_steps_x[at];
          dy = pixel_steps_y[at];
        }
        f.Move_Pixels(dx, dy);
        f.Turn_Toward_Offset(dx, dy);
      }
    }
    f.Update();
    int w2 = 2 * map.Width(), h2 = 2 * map.Height(), t = Tile_Size();
    // Each follower wraps when it comes to rest itself, perhaps later than the player. The view is
    // left alone, since it moves with the player only.
    if (map.loop_x && w2 > 0 && (f.x < 0 || f.x >= w2) && At_Rest(f)) {
      int shift = Wrap_Index(f.x, w2) - f.x;
      f.x += shift;
      f.precise_x += 2 * t * shift;
    }
    if (map.loop_y && h2 > 0 && (f.y < 0 || f.y >= h2) && At_Rest(f)) {
      int shift = Wrap_Index(f.y, h2) - f.y;
      f.y += shift;
      f.precise_y += 2 * t * shift;
    }
  }
  if (stepped && !followers_in_step && !trail.empty()) trail.pop_back();
  if (pixel_steps_pending && !followers_in_step && pixel_steps_x.size() > size_t(18 * spacing)) {
    pixel_steps_x.pop_back();
    if (!pixel_steps_y.empty()) pixel_steps_y.pop_back();
  }
  // Clearing both flags here keeps the next frame from replaying the same movement.
  pixel_steps_pending = 0;
  stepped = 0;
}

void Game_Player::Gather_Followers() {
  for (Game_Character& f : followers) {
    f.x = x;
    f.y = y;
    f.precise_x = precise_x;
    f.precise_y = precise_y;
    f.sub_x = sub_x;
    f.sub_y = sub_y;
  }
  // Zeros mean no step, so gathered followers stay put until real steps reach their index. A
  // hundred entries cover a spacing of up to 19, where the fifth follower reads index 95.
  trail.assign(100, 0);
  pixel_steps_x.clear();
  pixel_steps_y.clear();
}
