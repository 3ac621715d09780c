/*
 * Gives numbered access to the fields of map events and party members. The functions that take an
 * ID split it the same way: 9180000 parts events from the party, the tens give the character and
 * the last digit the attribute. The character is looked up afresh on each call, and one shared
 * pair of functions reads or writes the number. A shadow write also reaches the player's and the
 * screen state's own copies.
 */
#include "map/character_attributes.h"

#include <algorithm>

#include "map/current_map.h"
#include "map/game_character.h"
#include "pictures/screen_state.h"
#include "shell/globals.h"
#include "variables/variable_store.h"

namespace {

// The character an attribute ID names: map event e of the current map, or
// party member k (0 the player, 1..5 the followers).
Game_Character* Map_Event_Character(int event_id) { return The_Current_Map.Find_Event(event_id); }

Game_Character* Party_Character(int k) {
  if (k == 0) return &The_Game_Player;
  if (k < 1 || k > 5) return nullptr;
  // Followers are indexed from 0, so member 1 is Follower(0).
  return The_Game_Player.Follower(k - 1);
}

int32_t Read_Attribute(const Game_Character& c, int n) {
  switch (n) {
  // Places are held in half tiles: x = 7 reads as tile 3 here and as 7 through case 2.
  case 0: return c.x / 2;
  case 1: return c.y / 2;
  case 2: return c.x;
  case 3: return c.y;
  case 4: return c.height_offset;
  case 5: return c.page_bytes.empty() ? 0 : c.page_bytes[0];
  case 6: return c.direction;
  case 7: return c.sub_x;
  case 8: return c.sub_y;
  default: return 0;
  }
}

// A direction written by a script: 1..9, 5 meaning down; without diagonal
// facings a diagonal falls back to a straight direction.
int Written_Direction(int32_t value, bool eight_way, bool map_event) {
  // Values below 1 become 1 and then pass through the steps below. Without diagonal facings a
  // party member's 7 becomes 8 and its 3 becomes 2, while a map event's diagonals all become 2.
  int d = std::clamp(value, 1, 9);
  if (d == 5) d = 2;
  if (!eight_way && (d == 1 || d == 3 || d == 7 || d == 9)) {
    if (map_event)
      d = 2;
    else
      d = d <= 3 ? 2 : 8;
  }
  return d;
}

void Write_Attribute(Game_Character& c, int n, int32_t value, bool map_event, int follower) {
  switch (n) {
  // Doubling in 64 bits avoids signed overflow for large values.
  case 0: c.x = int(int64_t(value) * 2); break;
  case 1: c.y = int(int64_t(value) * 2); break;
  case 2: c.x = value; break;
  case 3: c.y = value; break;
  case 4: c.height_offset = value; break;
  case 5: {
    if (c.page_bytes.empty()) c.page_bytes.resize(1);
    // Only the low 8 bits are kept: 256 stores 0, and -1 stores 255, which the sprite takes as no
    // shadow.
    c.page_bytes[0] = uint8_t(value);
    if (follower == 0 && !The_Game_Player.attributes.empty()) The_Game_Player.attributes[0] = uint8_t(value);
    // The party's stored shadow numbers too, from which the player's update
    // sets the byte again every frame.
    Screen_State& ss = The_Screen_State;
    if (follower == 0) ss.player_shadow = int16_t(value);
    if (follower >= 1) {
      // Members skipped over get -1: writing follower 3 into an empty list makes three entries and
      // sets the last.
      if (ss.follower_shadows.size() < size_t(follower)) ss.follower_shadows.resize(size_t(follower), -1);
      ss.follower_shadows[size_t(follower - 1)] = value;
    }
    break;
  }
  case 6: c.direction = Written_Direction(value, c.eight_way_graphic != 0, map_event); break;
  // The move is relative, so the wanted offset becomes a difference: going from 4 to 10 passes 6.
  case 7: c.Move_Pixels(int(int64_t(value) - c.sub_x), 0); break;
  case 8: c.Move_Pixels(0, int(int64_t(value) - c.sub_y)); break;
  default: break;
  }
}

} // namespace

int32_t Current_Map_Id() { return The_Current_Map.map_id; }

int32_t Character_Number(int32_t id) {
  if (id < 9180000) {
    const Game_Character* c = Map_Event_Character((id - 9100000) / 10);
    return c ? Read_Attribute(*c, id % 10) : 0;
  }
  int k = (id - 9180000) / 10;
  if (k > The_Game_Player.Party_Follower_Count()) return -1;
  const Game_Character* c = Party_Character(k);
  return c ? Read_Attribute(*c, id % 10) : -1;
}

void Set_Character_Number(int32_t id, int32_t value) {
  if (id < 9180000) {
    Game_Event* event = The_Current_Map.Find_Event((id - 9100000) / 10);
    if (!event) return;
    int n = id % 10;
    // The refresh comes before the write, so whatever it sets for shadow or direction, the written
    // value stands.
    if (n == 5 || n == 6) event->Refresh(1);
    Write_Attribute(*event, n, value, true, -1);
    return;
  }
  int k = (id - 9180000) / 10;
  if (k > The_Game_Player.Party_Follower_Count()) return;
  if (Game_Character* c = Party_Character(k)) Write_Attribute(*c, id % 10, value, false, k);
}

std::string Character_String(int32_t id) {
  const Game_Character* c =
      id < 9180000 ? Map_Event_Character((id - 9100000) / 10) : Party_Character((id - 9180000) / 10);
  return c ? c->graphic_file : std::string(Variable_Error_Text);
}

void Set_Character_String(int32_t id, const std::string& text) {
  Game_Character* c =
      id < 9180000 ? Map_Event_Character((id - 9100000) / 10) : Party_Character((id - 9180000) / 10);
  // A follower beyond the current count is left alone even if the lookup found one.
  if (id >= 9180000 && (id - 9180000) / 10 > The_Game_Player.Party_Follower_Count()) return;
  if (c) c->Set_Script_Graphic_File(text); // raises the sprite-rebuild flag
}

size_t Character_String_Bytes(const Game_Player& player, const Current_Map& map) {
  size_t n = 0;
  auto add = [&n](const Game_Character& c) {
    n += Held_String_Bytes(c.graphic_file);
    for (const std::string& overlay : c.overlays) n += Held_String_Bytes(overlay);
  };
  add(player);
  for (const Game_Character& follower : player.followers) add(follower);
  for (const Game_Event& event : map.events) add(event);
  return n;
}
