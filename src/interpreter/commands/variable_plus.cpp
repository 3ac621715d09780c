// The variable operation plus command: one value of the game state (a
// character's, a map position's, a picture's, or a system value) combined
// into a number variable.
#include <algorithm>
#include <climits>
#include <cstdint>

#include "catalog/message_catalog.h"
#include "catalog/message_fill.h"
#include "data/game_settings.h"
#include "interpreter/event_interpreter.h"
#include "map/character_sprite.h"
#include "map/current_map.h"
#include "map/game_character.h"
#include "map/map_tiles.h"
#include "map/tile_layer_renderer.h"
#include "pictures/picture_list.h"
#include "pictures/screen_state.h"
#include "platform/files.h"
#include "platform/midi.h"
#include "platform/sound.h"
#include "shell/error_display.h"
#include "shell/globals.h"
#include "shell/input_state.h"
#include "shell/run_settings.h"
#include "shell/runtime_state.h"
#include "sound/sound_manager.h"
#include "variables/variable_store.h"

namespace {

// Limit for the results of adding, subtracting and multiplying, and the replacement for a quotient
// or absolute value that does not fit 32 bits. It lies below INT32_MAX, so the narrowing cast in
// Clamp_Bound loses nothing.
constexpr int64_t Plus_Bound = 2000000000;
constexpr int32_t Small_Bound = 999999;

int Data_Version() { return The_Game_Settings.Word(Word_Data_Version); }

// Map width and height in tiles, never 0 (a damaged map must not divide by zero).
int Map_Width() { return std::max(1, The_Current_Map.Width()); }
int Map_Height() { return std::max(1, The_Current_Map.Height()); }

// The clamp comes before the narrowing: 1500000000 plus 1000000000 gives 2000000000 instead of
// wrapping to a negative number.
int32_t Clamp_Bound(int64_t v) { return int32_t(std::clamp<int64_t>(v, -Plus_Bound, Plus_Bound)); }
// Quotients and absolute values in 64 bits: only INT_MIN / -1 leaves 32 bits.
int32_t Fit(int64_t v) {
  // Unlike Clamp_Bound, this lets a value between 2000000000 and INT32_MAX through unchanged;
  // 2147483648 becomes 2000000000.
  return v > INT32_MAX ? int32_t(Plus_Bound) : v < INT32_MIN ? int32_t(-Plus_Bound) : int32_t(v);
}

// The downcast is valid only for map events, so the player, followers and negative ids are turned
// away first. Callers read null as "has no page, trigger or attributes".
const Game_Event* As_Map_Event(const Game_Character* c) {
  if (!c || c->is_player || c->is_follower || c->id < 0) return nullptr;
  return static_cast<const Game_Event*>(c);
}

// The remainder keeps its sign, so a sprite slightly left of or above the screen stays slightly
// negative and still counts. The margin is one tile, but two at the bottom. With 16-pixel tiles
// and a screen 320 wide, sx from -15 to 335 passes.
bool Near_Screen(const Game_Character& c) {
  const int T = Game_Character::Tile_Size();
  const int sx = c.Screen_X(true) % (Map_Width() * T), sy = c.Screen_Y(true) % (Map_Height() * T);
  const int w = Screen_Game_Width(), h = Screen_Game_Height();
  return -T < sx && sx < w + T && -T < sy && sy < h + 2 * T;
}

int32_t Character_Property(Game_Character* c, int property) {
  if (!c) return -1;
  const Game_Event* event = As_Map_Event(c);
  // Tested before the switch, so from data version 321 an erased event answers with nothing but
  // its id. Older data versions go on and read the fields the event still has.
  if (event && Data_Version() >= 321 && event->erased) return property == 10 ? c->id : -1;
  const int W = Map_Width(), H = Map_Height();
  const bool no_page = event && event->active_page < 0;
  switch (property) {
  // Character coordinates are in half tiles, hence the halving. Adding W before the remainder
  // wraps a position left of the map: with W = 20, x = -2 gives -1 + 20 = 19, and x = 41 gives 40
  // % 20 = 0.
  case 0: return (c->x / 2 + W) % W;
  case 1: return (c->y / 2 + H) % H;
  case 2: return (c->x + 2 * W) % (2 * W);
  case 3: return (c->y + 2 * H) % (2 * H);
  case 4: return c->height_offset;
  case 5: return c->direction;
  case 6: return c->Screen_X(The_Current_Map.loop_x != 0);
  case 7: return c->Screen_Y(The_Current_Map.loop_y != 0);
  case 8: return c->page_bytes.empty() ? -1 : c->page_bytes[0];
  case 9: return The_Current_Map.Tile_Tag_At(c->x, c->y);
  case 10: return c->id;
  case 11: return Near_Screen(*c) ? 1 : 0;
  // Pages count from 1 here, so page index 0 gives 1 and index -1 gives 0.
  case 12: return event ? event->active_page + 1 : 0;
  case 13:
    if (!event) return 0;
    if (no_page) return Data_Version() >= 230 ? -1 : event->trigger;
    return event->trigger;
  case 14:
  case 15: {
    if (!event || no_page || event->page.attributes.size() < 3) return 0;
    // Properties 14 and 15 read attributes 1 and 2, which is why fewer than three attributes give
    // 0.
    return event->page.attributes[size_t(property - 13)];
  }
  case 16:
    if (no_page) return 0;
    // The frame depends on the chip kind. Kind 1 shows 0 at rest and pattern + 1 when busy; kind 2
    // shifts a busy pattern past the walking ones, so pattern 1 with a walk count of 3 gives 4.
    switch (c->chip_kind) {
    case 0: return c->pattern;
    case 1: return c->Is_Busy() ? c->pattern + 1 : 0;
    case 2: return c->pattern + (c->Is_Busy() ? Game_Character::Walk_Pattern_Count() : 0);
    default: return 0;
    }
  case 17:
    if (no_page) return 0;
    if (c->is_player)
      return c->Is_Busy() || c->pixel_move_x != 0 || c->pixel_move_y != 0 || c->frame_dx != 0 ||
             c->frame_dy != 0;
    // Update_Moving_Flag stands first in the condition, so it is called whatever the pixel offsets
    // are.
    return c->Update_Moving_Flag() || c->pixel_move_x != 0 || c->pixel_move_y != 0;
  case 18:
  case 19:
  case 20:
    if (!c->sprite) return 0;
    c->sprite->Load_Graphic();
    return c->sprite->Get_Cell_Count(property - 18);
  case 21: return c->sprite ? c->sprite->cell_width : 0;
  case 22: return c->sprite ? c->sprite->cell_height : 0;
  default: return 0;
  }
}

// Tag of a tileset index of the map, 0 for none.
int Tag_Of(int index) {
  // The sign is checked before the cast: Index_At gives -1 outside the map, which as size_t would
  // be a huge index.
  const auto& tags = The_Current_Map.tile_tags;
  return index >= 0 && size_t(index) < tags.size() ? int(tags[size_t(index)]) : 0;
}

// A place on the map in both units. For a whole tile hx and hy are twice x and y, otherwise they
// equal them; inside is judged on hx and hy, without wrapping round the map edges.
struct Position {
  int x, y;    // as given
  int hx, hy;  // in half tiles
  bool half;   // given in half tiles
  bool inside; // on the map
};

// Tile index of a layer; -1 outside the map.
int Index_At(const Position& p, int hx, int hy, int layer) {
  if (!p.inside) return -1;
  return The_Current_Map.Tile_Index_At(hx, hy, layer);
}

bool Blocks(const Position& p) {
  const Current_Map& map = The_Current_Map;
  if (p.half) return !map.Is_Cell_Passable(p.hx, p.hy);
  // With this setting at 1, the row hy - 1 must be passable as well. The subtraction runs in 64
  // bits because hy can be INT32_MIN, where a plain one would overflow.
  if (The_Game_Settings.Byte(Byte_Two_Row_Body) == 1)
    return !(map.Is_Passable(p.hx, p.hy, 0, 1, false) &&
             map.Is_Passable(p.hx, int(std::max<int64_t>(int64_t(p.hy) - 1, INT32_MIN)), 0, 1, false));
  return !map.Is_Passable(p.hx, p.hy, 0, 1, false);
}

int32_t Position_Property(const Position& p, int property) {
  Current_Map& map = The_Current_Map;
  switch (property) {
  case 0:
    if (!p.inside) return 0;
    // In these data versions a half-tile position takes the first nonzero tag from the top layer
    // down: tags 0, 5, 3 on layers 2, 1, 0 give 5. Whole tiles and data versions 203 to 317 use
    // Tile_Tag_At.
    if (p.half && (Data_Version() >= 318 || Data_Version() < 203)) {
      for (int layer = 2; layer >= 0; --layer)
        if (int tag = Tag_Of(Index_At(p, p.hx, p.hy, layer)); tag != 0) return tag;
      return 0;
    }
    return map.Tile_Tag_At(p.hx, p.hy);
  case 1:
    for (const Game_Event& e : map.events) {
      if (e.erased || e.erase_total != -1) continue;
      // Event coordinates are half tiles, so a whole-tile search halves them: an event at x = 7
      // stands on tile 3. The first match in list order is returned, even if others share the
      // place.
      const bool here = p.half ? (e.x == p.x && e.y == p.y) : (e.x / 2 == p.x && e.y / 2 == p.y);
      if (here) return e.id;
    }
    return -1;
  case 2: return Blocks(p) ? 1 : 0;
  case 3: return Blocks(p) || !Is_Cell_Free_Of_Events(p.hx, p.hy) ? 1 : 0;
  case 4:
    // The highest layer with a nonzero index answers, and layer 0 answers even when its index is
    // 0. Outside the map the first lookup already gives -1, which is passed on unconverted.
    for (int layer = 2; layer >= 0; --layer)
      if (int index = Index_At(p, p.hx, p.hy, layer); index != 0 || layer == 0)
        return index < 0 ? index : Map_Layer_From_Parameter(index, -1);
    return 0;
  case 5:
  case 6:
  case 7: {
    const int index = Index_At(p, p.hx, p.hy, property - 5);
    return index < 0 ? index : Map_Layer_From_Parameter(index, -1);
  }
  case 8:
  case 9:
  case 10: {
    const int layer = property - 8;
    // Outside the map every tag is 0 (and hx + 1 might not fit).
    if (!p.inside) return 0;
    if (p.half) return Tag_Of(Index_At(p, p.hx, p.hy, layer));
    // A whole tile spans two half columns, so both are read in its lower half row and the larger
    // tag wins: right 0 and left 4 give 4.
    const int right = Tag_Of(Index_At(p, p.hx + 1, p.hy + 1, layer));
    const int left = Tag_Of(Index_At(p, p.hx, p.hy + 1, layer));
    return right >= left ? right : left;
  }
  case 11:
  case 12:
  case 13:
  case 14:
  case 15:
  case 16: {
    const Tile_Layer_Renderer* renderer = Live_Tile_Layer_Renderer();
    if (!renderer) return -1;
    for (int layer = 2; layer >= 0; --layer) {
      const int index = Index_At(p, p.hx, p.hy, layer);
      // The first layer from the top with an index from 1 to 31 answers alone. The -1 of an
      // outside position is skipped too, so such a position ends at -1.
      if (index < 1 || index > 31) continue;
      int v = renderer->Autotile_Info(property - 11, index, p.hx, p.hy, layer, p.half ? 1 : 0);
      return property == 16 ? Map_Layer_From_Parameter(v, -1) : v;
    }
    return -1;
  }
  case 17:
  case 18:
  case 19: {
    const int index = Index_At(p, p.hx, p.hy, property - 17);
    if (index < 0 || size_t(index) >= map.tile_flags.size()) return -1;
    const int32_t f = map.tile_flags[size_t(index)];
    // Packs three flag fields into 0 to 31: bits 6-7 weigh 8, bits 8-9 weigh 2 and bit 4 weighs 1.
    // Flags 0x150 give 8 + 2 + 1 = 11.
    return ((f >> 6) & 3) * 8 + ((f >> 8) & 3) * 2 + ((f >> 4) & 1);
  }
  default: return 0;
  }
}

// Once a run, in test play, an off-map position is reported.
void Check_Position(const Position& p) {
  Run_Settings& run = The_Run_Settings;
  if (!run.test_play || run.position_error_reported || (run.debug_options & 1)) return;
  const int limit_x = p.half ? 2 * Map_Width() : Map_Width(),
            limit_y = p.half ? 2 * Map_Height() : Map_Height();
  if (p.x >= 0 && p.y >= 0 && p.x < limit_x && p.y < limit_y) return;
  // Set before the version test, so with data versions below 230 the first off-map position ends
  // the checking without a message.
  run.position_error_reported = 1;
  if (Data_Version() < 230) return;
  Show_Error_Box(true,
                 Message_Text(u"【変数操作+】ﾃｽﾄﾌﾟﾚｲ専用ｴﾗｰ：指定した「位置」は画面外です "
                              u"(動作は可、このｴﾗｰは1度だけ表示されます)"),
                 Fill_Message(Message_Text(u"指定した位置 X %d Y %d  （マップ限界 X %d  Y %d）"),
                              {p.x, p.y, limit_x, limit_y}),
                 Get_Error_Location_Text());
}

// Mouse buttons: 2 pressed this frame, 1 held, 0 up.
int32_t Button(uint8_t held, uint8_t pressed) { return pressed ? 2 : held ? 1 : 0; }

int32_t Event_Under_Mouse() {
  const Input_State& input = The_Input_State;
  const int T = Game_Character::Tile_Size();
  int32_t lowest = -1;
  for (const Game_Event& e : The_Current_Map.events) {
    if (e.erased) continue;
    // An event without a cell size is hit as one tile. The box is centred on sx and ends just
    // above sy: a width of 33 covers sx - 16 to sx + 16. Where boxes overlap, the lowest id wins,
    // whatever the list order.
    const int w = e.cell_width > 0 ? e.cell_width : T, h = e.cell_height > 0 ? e.cell_height : T;
    const int sx = e.Screen_X(true), sy = e.Screen_Y(true);
    if (input.mouse_x >= sx - w / 2 && input.mouse_x < sx + (w + 1) / 2 && input.mouse_y >= sy - h &&
        input.mouse_y < sy && (lowest < 0 || e.id < lowest))
      lowest = e.id;
  }
  return lowest;
}

// The language code of the game's language byte (eleven listed bytes; any
// other value, negative ones too, gives 0).
int32_t Language_Code(int byte) {
  static constexpr int32_t Codes[11] = {1, 1, 6, 5, 4, 2, 3, 0, 0, 0, 5};
  // Hundreds are ignored, so 3 and 103 both give 5. A negative byte leaves a negative remainder or
  // 0, so the range test must check both ends.
  const int n = byte % 100;
  return n >= 0 && n < 11 ? Codes[n] : 0;
}

int32_t Sound_Time(int kind, bool total) {
  const Sound_Manager& sm = The_Sound_Manager;
  // Music played as MIDI is not asked through a sound handle, so its times come from the MIDI
  // calls. Background sounds never take this path.
  if (kind == 0 && sm.bgm_is_midi) {
    if (total) {
      Midi_Smf_Information info;
      return Midi_Get_Smf_Information(&info, sm.midi_song) == 0 ? info.length_ms : 0;
    }
    Midi_Status status;
    Midi_Get_Status(&status);
    return status.position_ms;
  }
  const int handle = kind == 0 ? sm.bgm_handle : sm.bgs_handle;
  // With nothing loaded the time is 0, and a negative answer from the sound calls is also turned
  // into 0 below.
  if (handle <= 0) return 0;
  const int ms = total ? Sound_Get_Total_Time(handle) : Sound_Get_Position_Time(handle);
  return ms < 0 ? 0 : ms;
}

// The row of the music or background sound now playing; -1 for none, and for
// a spare row, which holds a sound played by file name and is no listed entry.
int32_t Sound_Number(int kind, int32_t row) {
  return row < 0 || row >= The_Runtime_State.spare_sound_row[kind] ? -1 : row;
}

int32_t System_Property(const Event_Interpreter& e, int n) {
  const Current_Map& map = The_Current_Map;
  const Input_State& input = The_Input_State;
  switch (n) {
  // While a map change is requested, the map being moved to is already reported.
  case 0: return The_Runtime_State.map_change_request ? The_Runtime_State.target_map : map.map_id;
  case 1: return Sound_Number(0, The_Screen_State.bgm_number);
  case 2: return Sound_Number(1, The_Screen_State.bgs_number);
  case 3: return Sound_Time(0, false);
  case 4: return Sound_Time(1, false);
  case 5: return Sound_Time(0, true);
  case 6: return Sound_Time(1, true);
  case 7: return Button(input.mouse_left, input.mouse_left_new);
  case 8: return Button(input.mouse_right, input.mouse_right_new);
  case 9: return Button(input.mouse_middle, input.mouse_middle_new);
  case 10: return input.wheel;
  case 11: return input.mouse_dx;
  case 12: return input.mouse_dy;
  case 13: return Event_Under_Mouse();
  case 14: return e.Map_Event_Id;
  case 15: return map.Width();
  case 16: return map.Height();
  case 17: return e.Common_Event_Id;
  case 18:
  case 19: {
    // Follows the main interpreter, not the one running this command, down its chain of called
    // events to the innermost. The guard ends the walk at the chain limit.
    const Event_Interpreter* deepest = &The_Screen_State.main_interpreter;
    for (int guard = 0; !deepest->Child.empty() && guard < Interpreter_Max_Chain_Length; ++guard)
      deepest = &deepest->Child.front();
    // The offset keeps common events apart from map events in one number: common event 12 gives
    // 500012, map event 12 gives 12.
    if (n == 18)
      return deepest->Common_Event_Id >= 0 ? deepest->Common_Event_Id + 500000 : deepest->Map_Event_Id;
    return deepest->Map_Event_Id >= 0 || deepest->Common_Event_Id >= 0 ? deepest->Line : -1;
  }
  case 20: return input.mouse_x;
  case 21: return input.mouse_y;
  // Shifting by 20 turns bytes into mebibytes; the cap keeps the cast within 32 bits.
  case 22: return int32_t(std::min<uint64_t>(Memory_Process_Resident_Bytes() >> 20, INT32_MAX));
  case 23: return int32_t(std::min<uint64_t>(Memory_Available_Bytes() >> 20, INT32_MAX));
  case 24: return Language_Code(The_Game_Settings.Byte(Byte_Language));
  case 25: return map.map_data.info.tileset;
  // Every event of the current map, erased ones included: each of them is
  // still found by its id, so a script that walks the events up to this
  // count reaches its last ones after an erase.
  case 26: return int32_t(map.events.size());
  default: return 0;
  }
}

} // namespace

// Resolves the target, reads its current value, fetches the source value and stores the
// combination. An unknown source or assignment leaves the target untouched, yet the command still
// returns true.
bool Event_Interpreter::Command_Set_Variable_Plus() {
  const int32_t flags = Argument(2);
  int32_t target = Argument(1);
  if (flags & 0x10) {
    const int32_t held = Read_Number(Argument(1));
    // Indirect target: the variable named by the argument holds the real target. A held value
    // below 1000000 is a plain variable number, so 15 becomes 2000015; larger ones are used as ids
    // directly.
    target = held < 1000000 ? held + 2000000 : held;
  }
  const int64_t current = Read_Number(target);
  const int source = (flags >> 12) & 0xF;
  int64_t r;
  switch (source) {
  case 1: r = Character_Property(Target_Character(Argument(3)), Argument(4)); break;
  case 2: {
    Position p;
    p.x = Read_Number(Argument(3));
    p.y = Read_Number(Argument(4));
    p.half = (flags & 0x20) != 0;
    // Doubled in 64 bits and clamped, so a huge coordinate stays huge and fails the inside test
    // instead of wrapping back onto the map.
    p.hx = p.half ? p.x : int(std::clamp<int64_t>(int64_t(p.x) * 2, INT32_MIN, INT32_MAX));
    p.hy = p.half ? p.y : int(std::clamp<int64_t>(int64_t(p.y) * 2, INT32_MIN, INT32_MAX));
    p.inside = p.hx >= 0 && p.hy >= 0 && p.hx < 2 * Map_Width() && p.hy < 2 * Map_Height();
    Check_Position(p);
    r = Position_Property(p, (flags >> 16) & 0xFF);
    break;
  }
  case 3: r = System_Property(*this, Argument(3)); break;
  case 4: r = Get_Picture_Property(Read_Number(Argument(3)), Argument(4)); break;
  default: return true;
  }
  // Requested before the assignment is looked at, so it is made even when that turns out to be
  // unknown.
  The_Current_Map.page_refresh_request = 1;
  int32_t result;
  switch ((flags >> 8) & 0xF) {
  case 0: result = int32_t(r); break;
  case 1: result = Clamp_Bound(current + r); break;
  case 2: result = Clamp_Bound(current - r); break;
  case 3: result = Clamp_Bound(current * r); break;
  // Dividing by 0 counts as dividing by 1 and leaves the value as it was: 50 / 0 stores 50.
  case 4: result = Fit(current / (r == 0 ? 1 : r)); break;
  // Divisor 0 must be caught before the remainder is taken; 1 and -1 leave 0 anyway. The sign
  // follows the current value: -7 % 3 gives -1.
  case 5: result = r == 0 || r == 1 || r == -1 ? 0 : int32_t(current % r); break;
  case 6: result = int32_t(std::max(current, r)); break;
  case 7: result = int32_t(std::min(current, r)); break;
  case 8: result = Fit(r < 0 ? -r : r); break;
  default: return true;
  }
  // Applied after the assignment, so it limits the finished result and not the operands.
  if (flags & 1) result = std::clamp(result, -Small_Bound, Small_Bound);
  Trace_Number_Store(target, result);
  return true;
}
