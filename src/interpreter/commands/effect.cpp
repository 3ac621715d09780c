// The effect command: timed effects on a range of pictures (traced for the
// picture watch), on one character, on the map view and the screen filters,
// and the mask layer. The handler decodes the operands and hands them to the
// owner of the effect.
// Each handler returns true when its command is done.
#include <algorithm>
#include <climits>
#include <string>

#include "catalog/message_catalog.h"
#include "catalog/message_fill.h"
#include "data/graphic_cache.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/script_text.h"
#include "map/current_map.h"
#include "map/game_character.h"
#include "pictures/mask_layer.h"
#include "pictures/picture_list.h"
#include "pictures/picture_watch.h"
#include "pictures/screen_state.h"
#include "shell/globals.h"

namespace {

enum Effect_Target { Effect_Pictures = 0, Effect_Character = 1, Effect_Map = 2, Effect_Mask = 3 };

// Code of the picture effect that switches drawing through the mask off.
constexpr int Picture_Mask_Off = 1002;

// R, G and B from -100 to 100, each stored as value + 100 in one byte.
int Packed_Colour(int32_t red, int32_t green, int32_t blue) {
  auto channel = [](int32_t v) { return std::clamp(v, -100, 100) + 100; };
  return channel(red) * 65536 + channel(green) * 256 + channel(blue);
}

void Character_Effect(Game_Character& c, int effect, int32_t duration, int32_t x, int32_t y, int32_t z,
                      int32_t written_x, const std::string& name) {
  switch (effect) {
  case 0: c.Start_Flash(Packed_Colour(x, y, z), duration); break;
  // Argument 2 counts the pulses here; Z is the half period.
  case 1: c.Start_Shake(x, y, duration, z); break;
  case 2:
  case 3: c.Start_Color_Cycle(Packed_Colour(x, y, z), effect - 2, duration); break;
  case 4: c.Start_Opacity_Change(x, duration); break;
  case 5: c.fixed_cell = x; break;
  case 6: c.height_offset = x; break;
  case 7: {
    // The move goes half a tile a step: a distance from a script is kept
    // within one map size, which on a bounded map reaches any edge anyway.
    const int64_t chip = Game_Character::Tile_Size();
    const int64_t span_x = chip * std::max(1, The_Current_Map.Width()),
                  span_y = chip * std::max(1, The_Current_Map.Height());
    c.Move_Pixels(int(std::clamp<int64_t>(x, -span_x, span_x)), int(std::clamp<int64_t>(y, -span_y, span_y)));
    break;
  }
  case 8: c.keep_animating = std::clamp(written_x, 0, 1); break;
  case 50:
    if (Script_Graphic_Name_Allowed(name)) c.Set_Script_Graphic_File(name);
    break;
  case 51:
    if (Script_Graphic_Name_Allowed(name)) c.Set_Script_Overlay_Graphic(name, x);
    break;
  default: break;
  }
}

void Map_Effect(int effect, int32_t duration, int32_t x, int32_t y, int32_t z) {
  Screen_State& ss = The_Screen_State;
  switch (effect) {
  case 0: The_Current_Map.Start_Zoom(x, y, std::max(1, z), duration); break;
  case 10: ss.Set_Screen_Filter(-1, 0, 0, 0, 0); break;
  case 11:
  case 12:
  case 13:
  case 16:
  case 17:
  case 18: ss.Set_Screen_Filter(effect - 10, x, y, z, duration); break;
  default: break;
  }
}

} // namespace

bool Event_Interpreter::Command_Effect() {
  const int32_t word = Argument(1);
  const int target = word & 0xF, effect = (word >> 4) & 0xFF;
  auto number = [this](int n) { return Read_Number(Argument(n)); };
  // In the running script's context (its map, even after a transfer), only
  // the values filled in: a typed backslash stays a backslash. A name whose
  // values would pass the string limit is refused as the too-long string it
  // is, and the effect does nothing.
  auto file_name = [this](std::string& name) {
    return Expand_Script_File_Name(*this, String_Argument(0), name);
  };
  switch (target) {
  case Effect_Pictures: {
    const int32_t a = number(3), b = number(4), duration = number(2);
    const int32_t z = number(7), y = number(6), x = number(5);
    Apply_Picture_Effect(std::min(a, b), std::max(a, b), effect, x, y, z, duration);
    Trace_Picture_Watch(std::min(a, b), std::max(a, b), Message_Text(u"Effect"));
    break;
  }
  case Effect_Character: {
    Game_Character* c = Target_Character(Argument(3));
    if (!c) break;
    const int32_t duration = number(2), x = number(5), y = number(6), z = number(7);
    std::string name;
    if (effect >= 50 && !file_name(name)) break;
    Character_Effect(*c, effect, duration, x, y, z, Argument(5), name);
    break;
  }
  case Effect_Map: {
    // One read per declarator keeps the order of reads (random-number IDs advance the generator).
    const int32_t duration = number(2), x = number(5), y = number(6), z = number(7);
    Map_Effect(effect, duration, x, y, z);
    break;
  }
  case Effect_Mask: {
    // Each effect reads only the arguments it uses, in the order 3, 4, 2, 5,
    // 6, 7: a random-number ID among the others draws nothing.
    auto range = [&number](int32_t& low, int32_t& high) {
      const int32_t a = number(3), b = number(4);
      low = std::min(a, b), high = std::max(a, b);
    };
    int32_t low = 0, high = 0;
    switch (effect) {
    case 0: {
      const int32_t duration = number(2), x = number(5), y = number(6), z = number(7);
      Apply_Picture_Effect(INT32_MIN + 1, INT32_MAX - 1, Picture_Mask_Off, x, y, z, duration);
      Clear_Mask_Layer();
      break;
    }
    case 1:
    case 2: {
      range(low, high);
      const int32_t duration = number(2), x = number(5), y = number(6), z = number(7);
      Apply_Picture_Effect(low, high, 1000 + effect, x, y, z, duration);
      break;
    }
    case 3:
    case 4: Fill_Mask_Layer(effect - 3); break;
    case 5:
    case 6: {
      const int32_t x = number(5), y = number(6);
      std::string name;
      if (file_name(name) && Script_Graphic_Name_Allowed(name))
        Draw_Mask_Image(name, x, y, effect - 5, Argument(7));
      break;
    }
    case 7:
    case 8: {
      range(low, high);
      const uint8_t on = effect == 7 ? 1 : 0;
      Game_Player& player = The_Game_Player;
      for (Game_Character& follower : player.followers)
        if (follower.id >= low && follower.id <= high) follower.use_mask = on;
      if (low < -1 && high >= -2) player.use_mask = on;
      if (high >= -1 && low < 0 && Map_Event_Id != -1)
        if (Game_Event* self = The_Current_Map.Find_Event(Map_Event_Id)) self->use_mask = on;
      for (Game_Event& event : The_Current_Map.events)
        if (event.id >= low && event.id <= high) event.use_mask = on;
      break;
    }
    case 9:
    case 10: The_Screen_State.map_mask_on = effect == 9 ? 1 : 0; break;
    default: break;
    }
    break;
  }
  default: break;
  }
  return true;
}
