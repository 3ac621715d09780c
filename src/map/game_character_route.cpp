// Turns and move routes: the turn operations, the installation of a forced
// route and the route executor with its command table.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "catalog/message_catalog.h"
#include "data/database.h"
#include "data/game_settings.h"
#include "map/current_map.h"
#include "map/game_character.h"
#include "pictures/screen_state.h"
#include "shell/error_display.h"
#include "shell/game_random.h"
#include "shell/globals.h"
#include "sound/sound_manager.h"
#include "variables/variable_store.h"

namespace {

// Numpad codes of route codes 0..7 (steps) and 8..15 (turns), in table order.
constexpr int Route_Directions[8] = {2, 4, 6, 8, 1, 3, 7, 9};

// Steps one place round the ring for an eight-way sheet, two for a four-way one. Counterclockwise
// adds 8 - stride, so the index can't turn negative: facing 2 sits at 0, and a four-way turn reads
// ring[6], which is 6.
int Rotate(int facing, bool diagonal_graphic, bool clockwise) {
  static constexpr int ring[8] = {2, 1, 4, 7, 8, 9, 6, 3}; // clockwise, one eighth each
  int at = -1;
  for (int i = 0; i < 8; ++i)
    if (ring[i] == facing) at = i;
  if (at < 0) return facing;
  if (!diagonal_graphic && at % 2 == 1) return facing; // a diagonal facing on a four-direction sheet
  int stride = diagonal_graphic ? 1 : 2;
  return ring[(at + (clockwise ? stride : 8 - stride)) % 8];
}

bool At_Rest(const Game_Character& c) {
  return c.precise_x == c.Rest_Precise_X() && c.precise_y == c.Rest_Precise_Y();
}

} // namespace

// On a four-way sheet a diagonal falls back to its vertical part, unless the character faces
// straight against the horizontal part, which then wins. Facing 6, a turn to 1 gives 4; from any
// other facing it gives 2.
void Game_Character::Turn_To(int to) {
  if (direction_fix) return;
  switch (to) {
  case 2:
  case 4:
  case 6:
  case 8: direction = to; break;
  case 1: direction = eight_way_graphic ? 1 : (direction == 6 ? 4 : 2); break;
  case 7: direction = eight_way_graphic ? 7 : (direction == 6 ? 4 : 8); break;
  case 9: direction = eight_way_graphic ? 9 : (direction == 4 ? 6 : 8); break;
  case 3: direction = eight_way_graphic ? 3 : (direction == 4 ? 6 : 2); break;
  default: return;
  }
  // Game_Event::Update compares idle_time with a delay before an event moves by itself, so a turn
  // starts that delay anew.
  idle_time = 0;
}

void Game_Character::Turn_Clockwise() {
  if (direction_fix) return;
  direction = Rotate(direction, eight_way_graphic, true);
  idle_time = 0;
}

void Game_Character::Turn_Counterclockwise() {
  if (direction_fix) return;
  direction = Rotate(direction, eight_way_graphic, false);
  idle_time = 0;
}

void Game_Character::Turn_Either_Way() {
  if (Game_Random(0) % 2 == 1)
    Turn_Counterclockwise();
  else
    Turn_Clockwise();
}

void Game_Character::Turn_Random() {
  // The straight facings must stay in the first four places, because r & 3 reaches only those.
  static constexpr int table[8] = {8, 6, 4, 2, 1, 3, 7, 9};
  int r = Game_Random(0);
  Turn_To(Move_Directions() == 8 ? table[r & 7] : table[r & 3]);
}

namespace {

// Deltas for the turns toward or away from the player: on a looping axis
// the shortest way round, unless the plain delta is already the shortest.
void Turn_Deltas(const Game_Character& c, int& dx, int& dy) {
  const Game_Player& p = The_Game_Player;
  const Current_Map& map = The_Current_Map;
  int quarter = Game_Character::Tile_Size() / 4;
  // Gives self minus player in half tiles, so a negative value puts the player to the right or
  // below. With a span of 40, self 1 and player 38 give -37, and adding the span gives the shorter
  // 3.
  auto axis = [](int self, int other, int sub_ok, bool loops, int span) {
    int plain = self - other;
    if (loops) {
      int best = plain;
      for (int alt : {plain + span, plain - span})
        if (std::abs(alt) < std::abs(best)) best = alt;
      if (best != plain) return best;
    }
    return self - (other + sub_ok);
  };
  dx = axis(c.x, p.x, p.sub_x >= quarter ? 1 : 0, map.loop_x, 2 * map.Width());
  dy = axis(c.y, p.y, p.sub_y >= quarter ? 1 : 0, map.loop_y, 2 * map.Height());
}

} // namespace

void Game_Character::Turn_Toward_Player() {
  int dx, dy;
  Turn_Deltas(*this, dx, dy);
  if (dx == 0 && dy == 0) return;
  int64_t ax = std::abs(dx), ay = std::abs(dy);
  // A player nearly in line gets a straight facing: deltas of -7 and -2 turn to 6, while -6 and -2
  // still turn to the diagonal 3. The int64_t copies keep the products from overflowing.
  if (dx == 0 || dy == 0 || ax > 3 * ay || ay > 3 * ax) {
    if (ax > ay)
      Turn_To(dx <= 0 ? 6 : 4);
    else
      Turn_To(dy <= 0 ? 2 : 8);
    return;
  }
  if (dx <= 0)
    Turn_To(dy <= 0 ? 3 : 9);
  else
    Turn_To(dy <= 0 ? 1 : 7);
}

// Unlike the turn toward the player, this one doesn't stop when both deltas are 0: the last branch
// then turns the character to 8.
void Game_Character::Turn_Away_From_Player() {
  int dx, dy;
  Turn_Deltas(*this, dx, dy);
  int64_t ax = std::abs(dx), ay = std::abs(dy);
  if (Move_Directions() == 8 && The_Game_Settings.Word(Word_Data_Version) >= 220 && dx != 0 && dy != 0 &&
      ax <= 3 * ay && ay <= 3 * ax) {
    if (dx <= 0)
      Turn_To(dy <= 0 ? 7 : 1);
    else
      Turn_To(dy <= 0 ? 9 : 3);
    return;
  }
  if (ay < ax)
    Turn_To(dx <= 0 ? 4 : 6);
  else
    Turn_To(dy <= 0 ? 8 : 2);
}

void Game_Character::Turn_Toward_Offset(int dx, int dy) {
  // No offset, no way to face: the facing stays.
  if (!eight_way_graphic || direction_fix || (dx == 0 && dy == 0)) return;
  static constexpr int sectors[9] = {8, 9, 6, 3, 2, 1, 4, 7, 8};
  // The angle runs clockwise from straight up, in tenths of a degree. Adding 225 centres each
  // 450-wide sector on its facing: an offset of (1, 0) gives 900, then k = 2 and facing 6. Both
  // ends of the table are 8 because that sector lies across the seam at 0.
  double a = std::atan2(double(dx), -double(dy));
  int t = int(std::trunc(a / 3.1415926535 * 1800 + 3600)) % 3600;
  int k = std::clamp((t + 225) / 450, 0, 8);
  direction = sectors[k];
  idle_time = 0;
}

void Game_Character::Start_Move_Route(const Move_Route& new_route) {
  // While saved_route holds commands, a further forced route leaves it alone, so the character
  // still returns to the earlier route and not to the forced one just replaced.
  if (saved_route.commands.empty()) {
    saved_route = route;
    saved_route_index = route_index;
  }
  route = new_route;
  forced_route = 1;
  route_index = 0;
  // Run_Route executes nothing while a wait is left, so the old one must go before the new route
  // can start in this same call.
  wait_timer = 0;
  remembered_direction = 0;
  Execute_Move_Route();
}

void Game_Character::Execute_Move_Route() { Run_Route(false); }

// Settings run on within one call, while a step, a turn, a wait or the end of the list finishes
// it. The index moves past a command only once that command is done with.
void Game_Character::Run_Route(bool touching) {
  if ((touching || The_Screen_State.route_option == 0) && (Is_Jumping() || !At_Rest(*this))) return;
  Step_Function step_in = touching ? &Game_Event::Touching_Step : &Game_Character::Plain_Step;
  bool map_event = !is_player && !is_follower;
  while (route_index <= int(route.commands.size()) && wait_timer <= 0) {
    if (route_index >= int(route.commands.size())) {
      // A repeating route starts again at the next call, so a route that
      // takes no step still gives the frame back.
      if (route.route_flags & 1) {
        route_index = 0;
      } else if (forced_route) {
        // Only a route that doesn't repeat gets here, so a repeating forced route stays in force.
        // Emptying saved_route lets the next Start_Move_Route store a route there again.
        forced_route = 0;
        route = saved_route;
        route_index = saved_route_index;
        saved_route.commands.clear();
      }
      idle_time = 0;
      return;
    }
    // A copy, because the arguments are rewritten below for this character and the route must keep
    // its own numbers for later passes.
    Move_Command command = route.commands[size_t(route_index)];
    bool reported_self = false, reported_common = false;
    for (int32_t& a : command.args) {
      if (a >= 1100000 && a <= 1199999) {
        if (map_event) {
          // For event 12, 1100003 becomes 1000123: the id goes in the middle and the last digit is
          // kept.
          a = 1000000 + id * 10 + a % 10;
        } else {
          if (!reported_self)
            Show_Error_Box(
                false, Message_Text(u"[動作指定]主人公あるいは仲間に対してはセルフ変数を利用できません。"),
                Get_Error_Location_Text());
          reported_self = true;
          a = 0;
        }
      } else if (a >= 9190000 && a <= 9199999) {
        a = 9100000 + id * 10 + a % 10;
      } else if (a >= 1600000 && a <= 1699999) {
        if (!reported_common)
          Show_Error_Box(false, Message_Text(u"[動作指定]ではコモンセルフ変数を利用できません。"),
                         Get_Error_Location_Text());
        reported_common = true;
        a = 0;
      }
    }
    auto arg = [&](size_t i) { return i < command.args.size() ? command.args[i] : 0; };
    auto value = [&](size_t i) { return The_Variable_Store.Get_Number(arg(i)); };
    int code = command.code;
    if ((code <= 7) || (code >= 16 && code <= 21) || code == 53 || code == 54) {
      switch (code) {
      case 16: Move_Random(step_in); break;
      case 17: Move_Toward_Player(step_in); break;
      case 18: Move_Away_From_Player(); break;
      case 19: Move_Forward(step_in); break;
      case 20: Move_Backward(); break;
      case 21: Jump(value(0), value(1)); break;
      case 53: Move_Toward_Target(true, value(0), 0); break;
      case 54: Move_Toward_Target(false, value(0), value(1)); break;
      default: step_in(*this, Route_Directions[code], true); break;
      }
      // Without flag 2, a step that left the character at rest is tried again at the next call, so
      // a blocked route waits at that command.
      if ((route.route_flags & 2) || Is_Jumping() || !At_Rest(*this)) ++route_index;
      return;
    }
    if ((code >= 8 && code <= 15) || (code >= 22 && code <= 27)) {
      switch (code) {
      case 22: Turn_Clockwise(); break;
      case 23: Turn_Counterclockwise(); break;
      case 24: Turn_Either_Way(); break;
      case 25: Turn_Random(); break;
      case 26: Turn_Toward_Player(); break;
      case 27: Turn_Away_From_Player(); break;
      default: Turn_To(Route_Directions[code - 8]); break;
      }
      ++route_index;
      return;
    }
    switch (code) {
    case 28:
      The_Variable_Store.Set_Number(arg(0), value(1));
      The_Current_Map.page_refresh_request = 1;
      break;
    case 29: move_speed = int16_t(arg(0)); break;
    case 30: move_frequency = int16_t(arg(0)); break;
    case 31: anim_speed = int16_t(arg(0)); break;
    case 32: step_anim = 1; break;
    case 33: step_anim = 0; break;
    case 34: walk_anim = 1; break;
    case 35: walk_anim = 0; break;
    case 36: direction_fix = 1; break;
    case 37: direction_fix = 0; break;
    case 38: pass_through = 1; break;
    case 39: pass_through = 0; break;
    case 40: on_top = 1; break;
    case 41: on_top = 0; break;
    case 44: Set_Script_Graphic_File(The_System_Database.Read_String(8, value(0), 0)); break;
    case 45: opacity = int16_t(std::clamp(value(0), 0, 255)); break;
    case 46: The_Sound_Manager.Play(2, value(0), 0, 0, -1); break;
    // The index still advances below, so the route resumes after this command. A value of 0 or
    // less doesn't interrupt the loop.
    case 47: wait_timer = value(0); break;
    case 48: step = 1; break;
    case 49: step = 2; break;
    case 50:
    case 51:
    case 52:
    case 56:
    case 57: {
      // Codes 50..52 give 0..2, and 56 and 57 go on with 3 and 4. Below 306 only the rest pattern
      // changes, not the one now shown.
      int16_t rest = int16_t(code <= 52 ? code - 50 : code - 53);
      rest_pattern = rest;
      if (The_Game_Settings.Word(Word_Data_Version) >= 306) pattern = rest;
      break;
    }
    case 55:
      // The sum is formed in 64 bits and then cut to 32, so 2147483647 plus 1 is stored as
      // -2147483648.
      The_Variable_Store.Set_Number(arg(0), int32_t(int64_t(value(0)) + value(1)));
      The_Current_Map.page_refresh_request = 1;
      break;
    case 58: height_offset = value(0); break;
    default: break;
    }
    ++route_index;
  }
}
