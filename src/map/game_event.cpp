/*
 * Runs a map event through its life: choosing a page from its record, taking over that page's
 * look, route and commands, moving, starting and fading out. Refresh keeps two page numbers,
 * active_page for trigger and commands and shown_page for the look, and a look-only refresh
 * changes just the second. Update works in a fixed order: fade, base update, own movement, touch
 * check, wrapping, start check, parallel interpreter. A start is only a request, raised in
 * start_requested, while parallel commands run directly in the event's own interpreter.
 */
#include <algorithm>

#include "data/game_settings.h"
#include "map/current_map.h"
#include "map/game_character.h"
#include "pictures/screen_state.h"
#include "shell/game_paths.h"
#include "shell/game_random.h"
#include "shell/globals.h"
#include "shell/run_settings.h"
#include "shell/runtime_state.h"
#include "shell/screen_metrics.h"
#include "variables/variable_store.h"
#include <cstdlib>

bool Main_Interpreter_Running() { return The_Screen_State.main_interpreter.Is_Running(); }

Game_Event::Game_Event(int map_id, const Map_Event_Data& event_record) {
  owner_map_id = map_id;
  record = event_record;
  id = record.head.id;
  erased = 0;
  start_requested = 0;
  pass_through = 1;
  Set_Position(record.head.x, record.head.y, false);
  if (!record.pages.empty()) {
    // Half a tile up or left of the place the record was brought to.
    const Move_Route& first = record.pages[0].route;
    if (first.Option_Bit6()) y -= 1;
    if (first.Option_Bit7()) x -= 1;
    // The precise position has to follow the half-tile shift, or the event would begin off its
    // rest place and count as being in mid-step.
    precise_x = Rest_Precise_X();
    precise_y = Rest_Precise_Y();
  }
  Refresh(0);
}

void Game_Event::Become_Empty() {
  graphic_number = -1;
  // Directly: the guarded setter refuses every name, "" too, once the event
  // is erased, and an erased event read from a save would keep its graphic.
  graphic_file.clear();
  chip_kind = 0;
  The_Runtime_State.graphic_reload_request = 1;
  overlays.clear();
  overlays_changed = 1;
  pass_through = 1;
  move_type = 0;
}

void Game_Event::Refresh(int look_only) {
  int n = -1;
  if (!erased)
    for (int i = int(record.pages.size()) - 1; i >= 0; --i)
      if (record.pages[size_t(i)].conditions.Test(id)) {
        // The scan runs from the last page down, so of several pages whose conditions hold the
        // last one wins.
        n = i;
        break;
      }
  if (n == active_page && n == shown_page) return;
  bool page_changed = false;
  if (!look_only && n != active_page) {
    if (n >= 0) page = record.pages[size_t(n)];
    active_page = n;
    start_requested = 0;
    if (n < 0) {
      shown_page = -1;
      Become_Empty();
      trigger = 0;
      commands.clear();
      interpreter.clear();
      return;
    }
    page_changed = true;
  }
  // Skipped when an earlier look-only refresh already applied this page; only its commands are
  // then taken up below.
  if (n != shown_page) {
    shown_page = n;
    if (n < 0) {
      Become_Empty();
    } else {
      const Event_Page& look = record.pages[size_t(n)];
      const Move_Route& r = look.route;
      graphic_number = look.graphic.number;
      if (!Map_After_Reload_Mark) {
        Set_Graphic_File(look.graphic.file);
        walk_anim = uint8_t(r.Option_Bit1());
        step_anim = uint8_t(r.Option_Bit0());
        opacity = look.graphic.opacity;
        blend = look.graphic.blend;
        move_type = r.move_type;
        anim_speed = r.animation_speed;
        move_speed = r.move_speed;
        move_frequency = r.move_frequency;
      }
      int page_dir = look.graphic.direction, page_pattern = look.graphic.pattern;
      int compared_pattern;
      // From 317 on the page's facing is compared with the present one, below that with the one
      // last taken from a page. If both pages say 2 and the event has turned to 4, the first case
      // turns it back to 2 and the second leaves it at 4.
      if (The_Game_Settings.Word(Word_Data_Version) >= 317) {
        if (direction != page_dir) {
          direction = page_direction = int16_t(page_dir);
          remembered_direction = 0;
        }
        compared_pattern = pattern;
      } else {
        if (page_direction != page_dir) {
          direction = page_direction = int16_t(page_dir);
          remembered_direction = 0;
        }
        compared_pattern = rest_pattern;
      }
      if (compared_pattern != page_pattern) rest_pattern = pattern = int16_t(page_pattern);
      // A forced route keeps running, and the new page's route takes over from its start once that
      // ends.
      if (forced_route) {
        saved_route = r;
        saved_route_index = 0;
      } else {
        route = r;
        route_index = 0;
      }
      // An erase_total of -1 means that no fade is running, so a new look cancels one.
      erase_left = erase_total = -1;
      two_row_body = uint8_t(r.Option_Bit5());
      direction_fix = uint8_t(r.Option_Bit2());
      pass_through = uint8_t(r.Option_Bit3());
      on_top = uint8_t(r.Option_Bit4());
      page_bytes = look.attributes;
      if (page_bytes.empty()) page_bytes.resize(1);
      step = The_Game_Settings.Byte(Byte_Whole_Tile_Steps) == 1 ? 2 : 1;
    }
  }
  if (page_changed) {
    trigger = page.conditions.trigger;
    commands = page.commands;
    interpreter.clear();
    if (trigger == 2) {
      interpreter.emplace_back();
      interpreter[0].Setup(0);
      interpreter[0].Is_Parallel = 1;
    }
    // Has to come last, since it reads the trigger, commands, pass_through and body size set
    // above.
    Check_Start_After_Refresh();
  }
}

int Game_Event::Request_Start() {
  // A list that holds only its end command has nothing to run.
  bool has_commands =
      !commands.empty() && !(commands.size() == 1 && commands[0].Code() == Event_Command_End_Code);
  // During a fade no start is flagged, but the return value still gives the size of the list.
  if (has_commands && erase_total == -1) start_requested = 1;
  return has_commands ? int(commands.size()) : 0;
}

void Game_Event::Start_Erase(int frames) {
  // Update scales from this starting value, not from the already faded one. With 0 frames the
  // opacity drops to 0 at once and the next Update completes the erase.
  erase_opacity = opacity;
  erase_left = erase_total = frames;
  opacity = int16_t(frames > 0 ? int64_t(frames) * opacity / frames : 0);
}

// Reads the active page, not the shown one. No page, or fewer than three bytes, means a range of
// 0.
int Game_Event::Contact_Range(int axis) const {
  if (active_page < 0 || size_t(active_page) >= record.pages.size()) return 0;
  const std::vector<uint8_t>& bytes = record.pages[size_t(active_page)].attributes;
  if (bytes.size() < 3) return 0;
  return bytes[axis == 0 ? 1 : 2];
}

bool Game_Event::Is_Walkable() const {
  bool has_graphic = graphic_number != -1 || !graphic_file.empty();
  if (has_graphic && !pass_through) return false;
  int whole = The_Game_Settings.Byte(Byte_Whole_Tile_Steps) == 1 ? 2 : 1;
  return The_Current_Map.Is_Passable(x, y, 0, whole, false);
}

int Game_Event::Touching_Step(Game_Character& c, int direction, bool turn_first) {
  // Only map events bump; anything else takes the plain step.
  if (c.is_player || c.is_follower) return c.Move_In(direction, turn_first);
  Game_Event& e = static_cast<Game_Event&>(c);
  int dx = (direction == 1 || direction == 4 || direction == 7)   ? -e.step
           : (direction == 3 || direction == 6 || direction == 9) ? e.step
                                                                  : 0;
  int dy = (direction == 1 || direction == 2 || direction == 3)   ? e.step
           : (direction == 7 || direction == 8 || direction == 9) ? -e.step
                                                                  : 0;
  // The touch is checked before the move changes x and y. An event with a contact range checks it
  // even when the way is free.
  if (!e.Can_Move(e.x, e.y, direction) || e.Contact_Range(0) != 0 || e.Contact_Range(1) != 0)
    e.Check_Event_Touch_At(e.x + dx, e.y + dy);
  return e.Move_In(direction, turn_first);
}

void Game_Event::Move_Type_Random() {
  // A remainder of 5 leaves the event standing and clears idle_time; otherwise Update would draw
  // again in the next frame.
  int r = Game_Random(0) % 6;
  if (r <= 3)
    Walk_Random();
  else if (r == 4)
    Walk_Forward();
  else
    idle_time = 0;
}

void Game_Event::Move_Type_Approach() {
  int dx, dy;
  Deltas_To(The_Game_Player, dx, dy, false);
  if (std::abs(int64_t(dx)) + std::abs(int64_t(dy)) < 20) {
    int r = Game_Random(0) % 6;
    if (r <= 3)
      Walk_Toward_Player();
    else if (r == 4)
      Walk_Random();
    else
      Walk_Forward();
  } else {
    Walk_Random();
  }
}

void Game_Event::Check_Start_After_Refresh() {
  // Trigger 4 is split by Is_Walkable: an event that can be stood on is started here by the
  // player's position, any other by Check_Event_Touch_At. With x = 10 and a range of 0 the column
  // limits are 9 and 11.
  if (trigger == 4 && !Main_Interpreter_Running()) {
    const Current_Map& map = The_Current_Map;
    const Game_Player& p = The_Game_Player;
    int rx = Contact_Range(0), ry = Contact_Range(1), b = p.two_row_body;
    if (map.Row_In(p.y, y - b - ry, y + ry + (two_row_body ? 0 : b)) &&
        map.Column_In(p.x, x - rx - 1, x + rx + 1) && !Is_Jumping() && Is_Walkable())
      Request_Start();
  }
  if (trigger == 1) Request_Start();
}

void Game_Event::Check_Event_Touch_At(int tx, int ty) {
  const Current_Map& map = The_Current_Map;
  if (Main_Interpreter_Running() || map.map_data.Find_Event_Index(id) < 0) return;
  const Game_Player& p = The_Game_Player;
  int rx = Contact_Range(0), ry = Contact_Range(1), b = p.two_row_body;
  if (!map.Row_In(p.y, ty - b - ry, ty + ry + b)) return;
  if (trigger == 4 && map.Column_In(p.x, tx - rx - 1, tx + rx + 1) && !Is_Jumping() && !Is_Walkable())
    Request_Start();
}

void Game_Event::Update() {
  if (erase_total != -1 && !erased) {
    if (erase_left < 1) {
      // The name must be cleared before erased is set, because the guarded setter refuses every
      // name afterwards.
      Set_Graphic_File("");
      overlays.clear();
      overlays_changed = 1;
      erased = 1;
      Refresh(0);
    }
    if (!erased) {
      erase_left -= The_Screen_Metrics.frame_interval;
      // With 255 at the start, 30 in total and 15 left, this gives 15 * 255 / 30 = 127. The lower
      // bound holds once erase_left turns negative.
      opacity =
          int16_t(std::max(0, int(int64_t(erase_left) * erase_opacity / (erase_total ? erase_total : 1))));
    }
  }
  Game_Character::Update();
  // The delay grows with the square of move_frequency: at 3, idle_time must exceed 20 * 9 = 180.
  if ((!Main_Interpreter_Running() || The_Screen_State.move_during_events) &&
      idle_time > 20 * int64_t(move_frequency) * move_frequency) {
    if (move_type == 1)
      Run_Move_Route();
    else if (move_type == 2)
      Move_Type_Random();
    else if (move_type == 3)
      Move_Type_Approach();
  }
  if (pixel_move_x != 0 && pixel_move_y != 0) {
    // Moving left with sub_x at 1 or more, the event is still short of x, so x is the target; from
    // sub_x 0 it is x - 1.
    int tx = pixel_move_x > 0 ? x + 1 : x - 1 + (sub_x >= 1 ? 1 : 0);
    int ty = pixel_move_y > 0 ? y + 1 : y - 1 + (sub_y >= 1 ? 1 : 0);
    Check_Event_Touch_At(tx, ty);
  }
  Wrap_Into_Map();
  Check_Start_After_Refresh();
  if (!interpreter.empty() && erase_total == -1) {
    Event_Interpreter& own = interpreter[0];
    // The interpreter runs its own copy, so a copied or moved event never
    // leaves it pointing at another event's list.
    if (!own.Is_Running()) {
      // A finished list is started again, so parallel commands repeat for as long as the page
      // stays active.
      own.Own_Commands = commands;
      own.Start(&own.Own_Commands, id, -1);
    }
    own.Run();
  }
  pixel_moved = pixel_crossed = 0;
  // Left set, these would make the next frame repeat the touch check above.
  pixel_move_x = pixel_move_y = 0;
  frame_dx = frame_dy = 0;
}

void Game_Event::Wrap_Into_Map() {
  const Current_Map& map = The_Current_Map;
  int w2 = 2 * map.Width(), h2 = 2 * map.Height(), t = Tile_Size();
  // Waits for rest on this axis, so that a step in progress isn't torn apart.
  if (map.loop_x && w2 > 0 && (x < 0 || x >= w2) && precise_x == Rest_Precise_X()) {
    // With w2 = 40, x = -1 shifts by 40 to 39, and x = 85 by -80 to 5. The precise position moves
    // along by 2 * t per half tile, which keeps the event at rest.
    int shift = (x < 0 ? (-x + w2 - 1) / w2 : -(x / w2)) * w2;
    x += shift;
    precise_x += 2 * t * shift;
  }
  if (map.loop_y && h2 > 0 && (y < 0 || y >= h2) && precise_y == Rest_Precise_Y()) {
    int shift = (y < 0 ? (-y + h2 - 1) / h2 : -(y / h2)) * h2;
    y += shift;
    precise_y += 2 * t * shift;
  }
}

void Game_Event::Apply_Input_Colors() {
  // Only an event whose page has trigger 2 owns an interpreter; for the others there is nothing to
  // pass on.
  if (!interpreter.empty()) interpreter[0].Apply_Input_Colors();
}
