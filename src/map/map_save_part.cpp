// The map's parts of a save file: the character record (every character
// saves its place, graphic, settings, routes and timed effects this way), the
// player's part with the followers and the trail, and the current map's part
// with the scroll position, the tile layers, the tile files and flags, the
// characters of the map events, the zoom and the kept values.
//
// Fields that newer versions added are read only from saves of that version
// or later; a record of an older version stops after the last field it has
// and the character keeps the values it had. Every count read is checked
// against the bytes left before anything is sized by it.
#include <algorithm>

#include "catalog/message_catalog.h"
#include "data/cursor.h"
#include "data/save_part_fields.h"
#include "map/current_map.h"
#include "map/game_character.h"
#include "shell/error_display.h"
#include "shell/globals.h"
#include "shell/runtime_state.h"

namespace {

// The fewest bytes a character record of the oldest version takes: 25 fixed
// fields, an empty graphic name, two empty routes and no values.
constexpr int Character_Record_Min_Bytes = 72;
constexpr int Autotile_Count_Before_115 = 7;
constexpr int Autotile_Count_Before_138 = 15;
constexpr int Autotile_Count = 31;

// Half tiles and pixels to quarter pixels, wrapping rather than overflowing
// on the values of a damaged save.
int Quarter_Pixels(int32_t value, int32_t factor) { return int32_t(uint32_t(value) * uint32_t(factor)); }
int Plus(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

bool Fail(Byte_Cursor& in) {
  in.Fail();
  return false;
}

} // namespace

bool Game_Character::Write_Save() {
  Byte_Cursor& out = Save_Cursor;
  out.Write_Int32(id);
  out.Write_Int32(x);
  out.Write_Int32(y);
  out.Write_Int32(height_offset);
  out.Write_UInt8(erased);
  out.Write_Int32(graphic_number);
  Write_Text16(out, graphic_file, "character graphic");
  out.Write_Int16(opacity);
  out.Write_Int16(blend);
  out.Write_Int16(int16_t(direction));
  out.Write_Int16(pattern);
  out.Write_UInt8(forced_route);
  out.Write_UInt8(pass_through);
  route.Write_Save();
  saved_route.Write_Save();
  out.Write_Int16(move_type);
  out.Write_Int16(move_speed);
  out.Write_Int16(move_frequency);
  out.Write_Int16(anim_speed);
  out.Write_Int16(route_index);
  out.Write_Int16(saved_route_index);
  out.Write_UInt8(direction_fix);
  out.Write_UInt8(on_top);
  out.Write_UInt8(faced_player);
  out.Write_Int32(int32_t(values.size()));
  for (int32_t v : values) out.Write_Int32(v);
  out.Write_UInt8(walk_anim);
  out.Write_UInt8(step_anim);
  out.Write_Int32(cycle_color);
  out.Write_Int32(cycle_period);
  out.Write_Int32(cycle_phase);
  out.Write_Int32(cycle_mode);
  out.Write_Int32(step);
  out.Write_Int32(opacity_target);
  out.Write_Int32(opacity_total);
  out.Write_Int32(opacity_left);
  Write_Count16(out, int64_t(overlays.size()), "character overlays");
  for (const std::string& name : overlays) Write_Text16(out, name, "character overlay");
  out.Write_Int32(fixed_cell);
  out.Write_UInt8(use_mask);
  out.Write_Int32(sub_x);
  out.Write_Int32(sub_y);
  out.Write_Int32(keep_animating);
  out.Write_Int32(rest_pattern);
  return true;
}

bool Game_Character::Read_Save() {
  Byte_Cursor& in = Save_Cursor;
  const int version = in.version;
  id = in.Read_Int32();
  x = in.Read_Int32();
  y = in.Read_Int32();
  if (in.Overrun()) return false;
  precise_x = Quarter_Pixels(x, Tile_Size() * 2);
  precise_y = Quarter_Pixels(y, Tile_Size() * 2);
  height_offset = in.Read_Int32();
  erased = in.Read_UInt8();
  graphic_number = in.Read_Int32();
  std::string file;
  if (!Read_Text16(in, file)) return false;
  Set_Graphic_File(file);
  opacity = in.Read_Int16();
  blend = in.Read_Int16();
  direction = in.Read_Int16();
  pattern = in.Read_Int16();
  forced_route = in.Read_UInt8();
  pass_through = in.Read_UInt8();
  if (in.Overrun() || !route.Read(Route_Cursor_Save) || !saved_route.Read(Route_Cursor_Save) || in.Overrun())
    return false;
  move_type = in.Read_Int16();
  move_speed = in.Read_Int16();
  move_frequency = in.Read_Int16();
  anim_speed = in.Read_Int16();
  route_index = in.Read_Int16();
  saved_route_index = in.Read_Int16();
  direction_fix = in.Read_UInt8();
  on_top = in.Read_UInt8();
  faced_player = in.Read_UInt8();
  const int32_t count = in.Read_Int32();
  if (!Check_Save_Count(in, count, 4)) return false;
  values.resize(size_t(count));
  for (int32_t& v : values) v = in.Read_Int32();
  if (version < 112) return !in.Overrun();
  walk_anim = in.Read_UInt8();
  step_anim = in.Read_UInt8();
  if (version < 115) return !in.Overrun();
  cycle_color = in.Read_Int32();
  cycle_period = in.Read_Int32();
  cycle_phase = in.Read_Int32();
  cycle_mode = in.Read_Int32();
  if (version < 120) return !in.Overrun();
  step = in.Read_Int32();
  if (version < 133) return !in.Overrun();
  opacity_target = in.Read_Int32();
  opacity_total = in.Read_Int32();
  opacity_left = in.Read_Int32();
  if (version < 138) return !in.Overrun();
  const int16_t overlay_count = in.Read_Int16();
  if (!Check_Save_Count(in, overlay_count, 2)) return false;
  overlays.clear();
  for (int i = 0; i < overlay_count; ++i) {
    std::string name;
    if (!Read_Text16(in, name)) return false;
    Set_Overlay_Graphic(name, i + 1);
  }
  fixed_cell = in.Read_Int32();
  use_mask = in.Read_UInt8();
  sub_x = in.Read_Int32();
  sub_y = in.Read_Int32();
  if (in.Overrun()) return false;
  precise_x = Plus(precise_x, Quarter_Pixels(sub_x, 4));
  precise_y = Plus(precise_y, Quarter_Pixels(sub_y, 4));
  if (version < 139) return true;
  keep_animating = in.Read_Int32();
  if (version < 140) return !in.Overrun();
  rest_pattern = int16_t(in.Read_Int32());
  return !in.Overrun();
}

bool Game_Player::Save_Write() {
  Byte_Cursor& out = Save_Cursor;
  Write_Save();
  // Always five followers: the map screen and the follower update count on them.
  out.Write_Int32(Follower_Total);
  Game_Character fresh;
  for (int k = 0; k < Follower_Total; ++k) {
    Game_Character* follower = Follower(k);
    (follower ? *follower : fresh).Write_Save();
  }
  out.Write_UInt8(followers_in_step);
  out.Write_UInt8(stepped);
  out.Write_Int32(int32_t(trail.size()));
  for (int32_t step_value : trail) out.Write_Int32(step_value);
  const size_t pairs = std::min(pixel_steps_x.size(), pixel_steps_y.size());
  out.Write_Int32(int32_t(pairs));
  for (size_t i = 0; i < pairs; ++i) {
    out.Write_Int32(pixel_steps_x[i]);
    out.Write_Int32(pixel_steps_y[i]);
  }
  return true;
}

bool Game_Player::Save_Read() {
  Byte_Cursor& in = Save_Cursor;
  if (!Read_Save()) return false;
  const int32_t count = in.Read_Int32();
  if (!Check_Save_Count(in, count, Character_Record_Min_Bytes)) return false;
  // The stored records are read; the player keeps exactly five followers,
  // so a save with fewer leaves the rest as they are and more are dropped.
  if (followers.size() < size_t(Follower_Total)) followers.resize(size_t(Follower_Total));
  for (int32_t k = 0; k < count; ++k) {
    if (k < Follower_Total) {
      if (!followers[size_t(k)].Read_Save()) return false;
    } else {
      Game_Character dropped;
      if (!dropped.Read_Save()) return false;
    }
  }
  followers_in_step = in.Read_UInt8();
  stepped = in.Read_UInt8();
  const int32_t trail_length = in.Read_Int32();
  if (!Check_Save_Count(in, trail_length, 4)) return false;
  trail.resize(size_t(trail_length));
  for (int32_t& step_value : trail) step_value = in.Read_Int32();
  if (in.version < 138) return !in.Overrun();
  const int32_t pairs = in.Read_Int32();
  if (!Check_Save_Count(in, pairs, 8)) return false;
  pixel_steps_x.resize(size_t(pairs));
  pixel_steps_y.resize(size_t(pairs));
  for (int32_t i = 0; i < pairs; ++i) {
    pixel_steps_x[size_t(i)] = in.Read_Int32();
    pixel_steps_y[size_t(i)] = in.Read_Int32();
  }
  return !in.Overrun();
}

bool Current_Map::Save_Write(bool omit_layers) {
  Byte_Cursor& out = Save_Cursor;
  out.Write_Int32(map_id);
  out.Write_Int32(display_x);
  out.Write_Int32(display_y);
  out.Write_Int32(Width());
  out.Write_Int32(Height());
  const bool full = !omit_layers && !layers_unsaved && map_data.layers.size() == 3;
  if (!full) {
    out.Write_Int32(-1);
  } else {
    for (int layer = 0; layer < 3; ++layer)
      for (int x = 0; x < Width(); ++x)
        for (int y = 0; y < Height(); ++y) {
          const auto& column = map_data.layers[size_t(layer)];
          const bool there = size_t(x) < column.size() && size_t(y) < column[size_t(x)].size();
          out.Write_Int32(there ? column[size_t(x)][size_t(y)] : 0);
        }
  }
  out.Write_String(base_tile_file);
  for (int i = 0; i < Autotile_Count; ++i)
    out.Write_String(size_t(i) < autotile_files.size() ? autotile_files[size_t(i)] : std::string());
  out.Write_Int32(int32_t(tile_flags.size()));
  for (int32_t flag : tile_flags) out.Write_Int32(flag);
  out.Write_Int32(int32_t(events.size()));
  for (Game_Event& event : events) event.Write_Save();
  for (int32_t value : zoom) out.Write_Int32(value);
  out.Write_Int32(int32_t(kept_values.size()));
  for (int32_t value : kept_values) out.Write_Int32(value);
  return true;
}

bool Current_Map::Save_Read(bool live) {
  Byte_Cursor& in = Save_Cursor;
  const int version = in.version;
  const int32_t id = in.Read_Int32();
  if (in.Overrun()) return false;
  if (live && id >= 0) {
    Setup(id); // events, tile set and runners from the current data files
  } else {
    map_id = id;
  }
  display_x = in.Read_Int32();
  display_y = in.Read_Int32();
  if (version >= 105) {
    const int32_t width = in.Read_Int32(), height = in.Read_Int32();
    if (in.Overrun()) return false;
    if (in.Peek_Int32() == -1 && !in.Overrun()) {
      in.Skip(4);
      // The layers come from the map file: its size is the one that holds.
      // A live load has it from Setup; a record keeps no layers at all, so
      // the save's size never allocates anything.
      if (live && id >= 0) {
        The_Runtime_State.layer_reload_flag = 1;
      } else {
        map_data.info.width = width;
        map_data.info.height = height;
        map_data.layers.clear();
        layers_unsaved = 1;
      }
    } else {
      if (in.Overrun() || width < 1 || height < 1 || width > Map_Max_Side || height > Map_Max_Side ||
          !in.Can_Hold(int64_t(width) * height * 3, 4))
        return Fail(in);
      map_data.info.width = width;
      map_data.info.height = height;
      map_data.Init_Layers();
      for (int layer = 0; layer < 3; ++layer)
        for (int x = 0; x < width; ++x)
          for (int y = 0; y < height; ++y)
            map_data.layers[size_t(layer)][size_t(x)][size_t(y)] = in.Read_Int32();
      layers_unsaved = 0;
      if (live) The_Runtime_State.layer_reload_flag = 0;
    }
  }
  if (!Read_Text32(in, base_tile_file)) return false;
  const int autotiles = version < 115   ? Autotile_Count_Before_115
                        : version < 138 ? Autotile_Count_Before_138
                                        : Autotile_Count;
  if (autotile_files.size() < size_t(Autotile_Count)) autotile_files.resize(size_t(Autotile_Count));
  for (int i = 0; i < autotiles; ++i)
    if (!Read_Text32(in, autotile_files[size_t(i)])) return false;

  const int32_t flags = in.Read_Int32();
  const int flag_width = version < 100 ? 1 : 4;
  if (!Check_Save_Count(in, flags, flag_width)) return false;
  tile_flags.resize(size_t(flags));
  for (int32_t& flag : tile_flags) flag = flag_width == 1 ? in.Read_UInt8() : in.Read_Int32();
  if (version < 138 && flags >= 17) tile_flags.insert(tile_flags.begin() + 16, 16, 0);

  const int32_t count = in.Read_Int32();
  if (!Check_Save_Count(in, count, Character_Record_Min_Bytes)) return false;
  if (events.size() < size_t(count)) {
    if (live)
      Show_Error_Box(
          false,
          Message_Text(u"【警告】エディットにより、これから表示しようとしているマップのイベント数が、"
                       u"セーブ時より少なくなっています！"),
          Message_Text(u"このままイベントを起動させると、IDズレや強制終了エラーが発生する可能性があります"),
          Message_Text(
              u"安全のため、この後、マップを再移動するなどして、マップの再読み込みを行ってください。") +
              Get_Error_Location_Text());
    events.resize(size_t(count));
  }
  for (int32_t i = 0; i < count; ++i)
    if (!events[size_t(i)].Read_Save()) return false;

  if (version >= 114)
    for (int32_t& value : zoom) value = in.Read_Int32();
  const int32_t kept = in.Read_Int32();
  if (!Check_Save_Count(in, kept, 4)) return false;
  kept_values.resize(size_t(kept));
  for (int32_t& value : kept_values) value = in.Read_Int32();
  // Older saves carry no usable flags: the map's tile set gives them.
  if (version < 115 && live) tile_flags = tile_set.flags;
  return !in.Overrun();
}
