/*
 * Draws the map from back to front and binds sprites to the characters on it. Update makes new
 * sprites for the player, the followers and the events, and has to run before Draw, which skips
 * events that have no sprite. In each frame Draw lays down the panorama and the ground, lets Build
 * sort the characters into thin rows by screen height, and then takes entries from Next until the
 * end mark. Since Next mixes tile rows in with the characters, the two overlap by depth. The upper
 * tiles and the fog come last.
 */
#include "map/map_screen.h"

#include <algorithm>

#include "map/current_map.h"
#include "map/game_character.h"
#include "pictures/mask_layer.h"
#include "pictures/picture_list.h"
#include "pictures/screen_state.h"
#include "platform/graph.h"
#include "shell/globals.h"
#include "shell/runtime_state.h"
#include "shell/screen_metrics.h"

namespace {

// Never below 1, because the size is used as a divisor.
int Chip() { return std::max(1, The_Screen_Metrics.chip_size); }

Game_Character* Follower_Of(int k) { return The_Game_Player.Follower(k); }

} // namespace

void Draw_Rows::Build() {
  const Current_Map& map = The_Current_Map;
  const int T = Chip();
  // Height of a sub-row in pixels: tiles of 32 and of 48 both give 4, which makes 8 or 12 sub-rows
  // per tile.
  const int s = std::max(1, T == 48 ? T / 12 : T / 8);
  sub_row_height = s;
  const int sh = The_Screen_Metrics.height / std::max(1, The_Screen_Metrics.scale);
  const int H = std::max(1, map.Height());
  const int z = std::max(1, map.Zoom_Percent());
  const int v = sh / T;
  int n = v + 2;
  int f = (H + 1) * (T / s);
  if (v >= H) f += 2 * T / s;
  // The zoom-range setting widens the scan by the rows above the screen and
  // the zoomed screen's height; its exact value takes them as they are.
  const int k = Zoom_Row_Offset();
  extra_rows = 0;
  if (The_Screen_State.screen_y_option == Zoom_Rows_Widened) {
    extra_rows = std::max(0, -k * T / s);
    n = std::max(n, sh * 100 / z / T + 200 / z);
  } else if (The_Screen_State.screen_y_option == Zoom_Rows_Exact) {
    extra_rows = -k * T / s;
    n = sh * 100 / z / T + 200 / z;
  }
  for (auto& l : lists) {
    for (auto& r : l) r.clear();
    l.resize(size_t(extra_rows + f + 1));
  }
  list = row = position = 0;
  const int limit_rows = T / s;
  auto place = [&](int which, int entry, const Game_Character& c, bool party) {
    // The remainder keeps its sign, so a character above the screen gets a negative row. With s 4,
    // a base of -20 gives -5: an event is dropped unless extra_rows covers it, while the player
    // and followers are moved to row 0 and kept.
    int r = c.Screen_Y_Base() / s % f;
    if (party) r = std::max(r, 0);
    // The lower limit grows with the graphic's height, so a tall character whose feet are below
    // the screen is still listed.
    if (r + extra_rows < 0 || r > limit_rows * (c.cell_height / T + n)) return;
    if (size_t(r + extra_rows) >= lists[which].size()) return;
    lists[which][size_t(r + extra_rows)].push_back(entry);
  };
  for (size_t i = 0; i < map.events.size(); ++i) {
    const Game_Event& e = map.events[i];
    if (!e.on_top && e.pass_through) place(0, int(i), e, false);
  }
  for (size_t i = 0; i < map.events.size(); ++i) {
    const Game_Event& e = map.events[i];
    if (!e.on_top && !e.pass_through) place(1, int(i), e, false);
  }
  const Game_Player& player = The_Game_Player;
  // List 0 is drawn first, then list 1 with the tile rows, then list 2. The followers share the
  // player's list whatever their own flags say.
  const int party_list = player.on_top ? 2 : player.pass_through ? 0 : 1;
  // Entries in a sub-row are drawn in the order they are added, so the followers go in from last
  // to first and the player covers them.
  for (int k4 = 4; k4 >= 0; --k4)
    if (Game_Character* follower = Follower_Of(k4))
      place(party_list, Draw_Entry_First_Follower - k4, *follower, true);
  place(party_list, Draw_Entry_Player, player, true);
  for (size_t i = 0; i < map.events.size(); ++i)
    if (map.events[i].on_top) place(2, int(i), map.events[i], false);
}

// Hands out one entry per call and keeps its place in list, row and position, which Build resets.
// An entry is an event index from 0 up, a mark for the player or a follower, a tile row coded as
// -1000 - k, or the end mark.
int Draw_Rows::Next(int start) {
  const Current_Map& map = The_Current_Map;
  const int T = Chip(), s = std::max(1, sub_row_height);
  const int c = std::max(1, T / s), e = extra_rows;
  const int sh = The_Screen_Metrics.height / std::max(1, The_Screen_Metrics.scale);
  const int z = std::max(1, map.Zoom_Percent());
  int R = (sh / T + 30) * T / s;
  if (Zoom_Rows_On()) R = std::max(R, sh * 100 / z / T + 3000 / z);
  // The sub-row at which tile rows begin to fall due. With T 32, s 4 and start 20, h is (8 - 5) %
  // 8 = 3, so they come at sub-rows 3, 11, 19 and so on.
  const int h = (c - (start / s) % c) % c;
  while (list < 3) {
    const auto& l = lists[list];
    const int rows_walked = std::min(int(l.size()), R);
    if (row >= rows_walked) {
      ++list, row = 0, position = 0;
      continue;
    }
    const auto& entries = l[size_t(row)];
    if (position < int(entries.size())) return entries[size_t(position++)];
    if (list == 1 && row % c == h && position == int(entries.size())) {
      // Moving position past the end marks this tile row as given, so the next call goes on to the
      // next sub-row.
      ++position;
      const int i = row;
      int k;
      if (start >= 0 && start < s)
        k = (i - e) / c + (start - s) / T - 1;
      else if (i < e)
        k = (i - e) / c + start / T - 1;
      else
        k = (i - e) / c + (start - s) / T;
      if (map.loop_y)
        while (k < 0) k += std::max(1, map.Height());
      // Draw passes -1 for the ground and upper layers, so a row above a map that does not loop
      // becomes -2 instead.
      if (k <= -1) k = -2;
      return -1000 - k;
    }
    ++row, position = 0;
  }
  return Draw_Entry_End;
}

Map_Screen::Map_Screen() {
  Window_Links.message = &message_window;
  Window_Links.choice = &choice_window;
}

// Clears a link only if it still points into this object, so links set since then by another owner
// survive.
Map_Screen::~Map_Screen() {
  if (Window_Links.message == &message_window) Window_Links.message = nullptr;
  if (Window_Links.choice == &choice_window) Window_Links.choice = nullptr;
  Runtime_State& rs = The_Runtime_State;
  if (rs.panorama_link == &panorama) rs.panorama_link = nullptr;
  if (rs.fog_link == &fog) rs.fog_link = nullptr;
  // The characters outlive the sprites.
  if (The_Game_Player.sprite == &player_sprite) The_Game_Player.sprite = nullptr;
  for (Game_Event& e : The_Current_Map.events)
    for (Character_Sprite& sprite : event_sprites)
      if (e.sprite == &sprite) e.sprite = nullptr;
}

void Map_Screen::Update() {
  Game_Player& player = The_Game_Player;
  player_sprite = Character_Sprite(&player);
  player.sprite = &player_sprite;
  player.overlays_changed = 1;
  for (int k = 0; k < 5; ++k) {
    Game_Character* follower = Follower_Of(k);
    follower_sprites[size_t(k)] = Character_Sprite(follower);
    if (follower) {
      follower->sprite = &follower_sprites[size_t(k)];
      follower->overlays_changed = 1;
    }
  }
  std::vector<Game_Event>& events = The_Current_Map.events;
  event_sprites.clear();
  event_sprites.reserve(events.size());
  for (Game_Event& e : events) event_sprites.emplace_back(&e);
  // The addresses are taken only once event_sprites has its full size; growth after that could
  // move the sprites and leave these pointers dangling.
  for (size_t i = 0; i < events.size(); ++i) events[i].sprite = &event_sprites[i];
  tiles = Tile_Layer_Renderer();
  panorama = Panorama();
  fog = Fog();
  The_Runtime_State.panorama_link = &panorama;
  The_Runtime_State.fog_link = &fog;
}

void Map_Screen::Update_Members() {
  panorama.Update();
  fog.Update();
}

void Map_Screen::Draw() {
  Screen_State& ss = The_Screen_State;
  Current_Map& map = The_Current_Map;
  ss.Draw_Tone(0, 0, 0);
  panorama.Draw();
  Draw_Picture_Layer(-2);
  ss.Draw_Tone(0, 0, 0);
  // The smoothing switch draws the zoomed map, and the characters after it, with linear sampling.
  const bool smooth = ss.layer_option == 1;
  if (smooth) Draw_Set_Filter_Mode(2);
  The_Runtime_State.visible_cells[0] = -99999;
  tiles.Draw(0, -1);
  // The picture layer is drawn with the screen's own filter mode; smoothing is then chosen again
  // for the characters.
  Draw_Set_Filter_Mode(The_Screen_Metrics.filter_mode);
  Draw_Picture_Layer(-1);
  Draw_Set_Filter_Mode(smooth ? 1 : 0);
  ss.Draw_Tone(0, 0, 0);
  rows.Build();
  int triple[3] = {255, 255, 255};
  ss.Draw_Tone(0, 0, triple);
  const int T = Chip();
  // Quarter pixels become pixels, and the second remainder makes the result non-negative: on a map
  // 20 tiles high with 32 pixel tiles, display_y -40 gives -10 and then 630.
  const int start = int(((int64_t(map.display_y) / 4) % (int64_t(std::max(1, map.Height())) * T) +
                         int64_t(std::max(1, map.Height())) * T) %
                        (int64_t(std::max(1, map.Height())) * T));
  std::vector<Game_Event>& events = map.events;
  while (true) {
    // Set again for every entry, so that brightness changed by one sprite does not carry over to
    // the next.
    Draw_Set_Bright(triple[0], triple[1], triple[2]);
    const int e = rows.Next(start);
    if (e == Draw_Entry_End) break;
    if (e >= 0) {
      if (size_t(e) < event_sprites.size() && size_t(e) < events.size()) {
        // The character is bound again in each frame because resizing the event list can move its
        // elements after Update.
        event_sprites[size_t(e)].character = &events[size_t(e)];
        event_sprites[size_t(e)].Update_And_Draw();
      }
    } else if (e == Draw_Entry_Player) {
      player_sprite.character = &The_Game_Player;
      player_sprite.Update_And_Draw();
    } else if (e <= Draw_Entry_First_Follower && e >= Draw_Entry_First_Follower - 4) {
      const int k = Draw_Entry_First_Follower - e;
      if (Game_Character* follower = Follower_Of(k)) {
        follower_sprites[size_t(k)].character = follower;
        follower_sprites[size_t(k)].Update_And_Draw();
      }
    } else if (e <= -998) {
      tiles.Draw(1, -1000 - e);
    }
  }
  Draw_Set_Bright(triple[0], triple[1], triple[2]);
  tiles.Draw(2, -1);
  fog.Draw();
  Draw_Set_Blend_Mode(Blend_None, 255);
  Draw_Set_Bright(255, 255, 255);
  Set_Mask_Use(0);
}

bool Map_Screen::Ground_Covers_Target() {
  // Draw lets the tiles through the mask only while the map's mask use is off.
  const int use = The_Screen_State.map_mask_on;
  const bool unmasked = The_Mask_Layer.created == 1 ? use == 0 || use == -1 : Mask_Screen_Is_Active() == 0;
  int w = 0, h = 0;
  // The order of the tests matters: w and h are filled in by the size query before Ground_Covers
  // reads them, and a failed query gives false.
  return unmasked && Graph_Get_Size(Draw_Get_Screen(), &w, &h) == 0 && tiles.Ground_Covers(w, h);
}

void Map_Screen::Release() {
  message_window.Reset();
  choice_window.Load_Window_Image();
  Mask_Screen_Create();
  Mask_Screen_Set_Active(0);
}
