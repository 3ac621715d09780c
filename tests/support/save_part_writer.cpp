/*
 * Builds the bytes of a save file in the layout of a given version number, out of the game's own
 * state structures. The Save_Bytes calls add numbers, low byte first, and texts to the end of a
 * growing buffer. Each part function fills a buffer of its own and returns it, and Old_Save_File
 * joins the parts behind a header. Fields carry no tag, so a value is known only by its position:
 * the order of the calls is the format, and one version number must be used for the whole file.
 */
#include "support/save_part_writer.h"

#include <cmath>

// Keeps the low 8 bits, so 300 is stored as 44 and a bool as 0 or 1. Like the other writers it
// returns the buffer itself, so that calls chain in the order of the bytes.
Save_Bytes& Save_Bytes::U8(uint32_t v) {
  bytes.push_back(uint8_t(v));
  return *this;
}
// Going through uint16_t wraps modulo 65536 and makes the shift work on an unsigned value: 300
// gives 2C 01, -1 gives FF FF.
Save_Bytes& Save_Bytes::I16(int32_t v) {
  const uint16_t u = uint16_t(v);
  bytes.push_back(uint8_t(u));
  bytes.push_back(uint8_t(u >> 8));
  return *this;
}
Save_Bytes& Save_Bytes::I32(int32_t v) {
  const uint32_t u = uint32_t(v);
  for (int k = 0; k < 4; ++k) bytes.push_back(uint8_t(u >> (8 * k)));
  return *this;
}
// Adds the characters alone, with no length and no closing zero; callers that need those write
// them around it.
Save_Bytes& Save_Bytes::Raw(const std::string& text) {
  bytes.insert(bytes.end(), text.begin(), text.end());
  return *this;
}
// The length counts the closing zero: "ab" gives 03 00 61 62 00, and an empty text gives 01 00 00.
// The size plus one has to fit 16 bits.
Save_Bytes& Save_Bytes::Str16(const std::string& text) {
  return I16(int32_t(text.size() + 1)).Raw(text).U8(0);
}
Save_Bytes& Save_Bytes::Str32(const std::string& text) {
  return I32(int32_t(text.size() + 1)).Raw(text).U8(0);
}
Save_Bytes& Save_Bytes::Append(const Save_Bytes& other) {
  bytes.insert(bytes.end(), other.bytes.begin(), other.bytes.end());
  return *this;
}

namespace {

// Six single bytes, then a 32-bit count of commands. A character record holds two routes in a row,
// so the counts are what tells where the first one ends.
void Route(Save_Bytes& b, const Move_Route& r) {
  b.U8(r.animation_speed)
      .U8(r.move_speed)
      .U8(r.move_frequency)
      .U8(r.move_type)
      .U8(r.options)
      .U8(r.route_flags);
  b.I32(int32_t(r.commands.size()));
  for (const Move_Command& c : r.commands) {
    // The argument count is one byte, though each argument takes four, so a command can hold at
    // most 255 of them.
    b.U8(c.code).U8(uint32_t(c.args.size()));
    for (int32_t a : c.args) b.I32(a);
    // The length here is a single byte and includes the closing zero, which leaves room for 254
    // characters.
    b.U8(uint32_t(c.text.size() + 1)).Raw(c.text).U8(0);
  }
}

// Drops the fraction toward zero: 2.9 becomes 2 and -1.7 becomes -1. The value must fit 32 bits.
int32_t T(double v) { return int32_t(std::trunc(v)); }

} // namespace

// Fields of later versions are only ever added at the end, so the record of an older version is
// the beginning of a newer one. Version 120, for example, ends after `step`, and version 114 ends
// after the two animation bytes.
Save_Bytes Old_Character_Record(const Game_Character& c, int v) {
  Save_Bytes b;
  b.I32(c.id).I32(c.x).I32(c.y).I32(c.height_offset).U8(c.erased).I32(c.graphic_number).Str16(c.graphic_file);
  b.I16(c.opacity).I16(c.blend).I16(c.direction).I16(c.pattern).U8(c.forced_route).U8(c.pass_through);
  Route(b, c.route);
  Route(b, c.saved_route);
  b.I16(c.move_type).I16(c.move_speed).I16(c.move_frequency).I16(c.anim_speed).I16(c.route_index);
  b.I16(c.saved_route_index).U8(c.direction_fix).U8(c.on_top).U8(c.faced_player);
  b.I32(int32_t(c.values.size()));
  for (int32_t x : c.values) b.I32(x);
  if (v >= 112) b.U8(c.walk_anim).U8(c.step_anim);
  if (v >= 115) b.I32(c.cycle_color).I32(c.cycle_period).I32(c.cycle_phase).I32(c.cycle_mode);
  if (v >= 120) b.I32(c.step);
  if (v >= 133) b.I32(c.opacity_target).I32(c.opacity_total).I32(c.opacity_left);
  if (v >= 138) {
    // This count takes 16 bits, unlike the 32-bit count of `values` above.
    b.I16(int32_t(c.overlays.size()));
    for (const std::string& o : c.overlays) b.Str16(o);
    b.I32(c.fixed_cell).U8(c.use_mask).I32(c.sub_x).I32(c.sub_y);
  }
  if (v >= 139) b.I32(c.keep_animating);
  if (v >= 140) b.I32(c.rest_pattern);
  return b;
}

// The player's own character record comes first, then the count of followers and a record for
// each, all in the same version, then the fields that only the player has.
Save_Bytes Old_Player_Part(const Game_Player& p, const std::vector<Game_Character>& followers, int v) {
  Save_Bytes b = Old_Character_Record(p, v);
  b.I32(int32_t(followers.size()));
  for (const Game_Character& f : followers) b.Append(Old_Character_Record(f, v));
  b.U8(p.followers_in_step).U8(p.stepped).I32(int32_t(p.trail.size()));
  for (int32_t t : p.trail) b.I32(t);
  if (v >= 138) {
    b.I32(int32_t(p.pixel_steps_x.size()));
    // The x and y steps are stored in pairs under the one count taken from the x list, so the y
    // list must be at least as long.
    for (size_t i = 0; i < p.pixel_steps_x.size(); ++i) b.I32(p.pixel_steps_x[i]).I32(p.pixel_steps_y[i]);
  }
  return b;
}

// `layers` matters from version 105 on, where the map size is written: true puts the tile cells
// after it, false puts a single -1 in their place.
Save_Bytes Old_Map_Part(const Current_Map& m, int v, bool layers) {
  Save_Bytes b;
  b.I32(m.map_id).I32(m.display_x).I32(m.display_y);
  if (v >= 105) {
    b.I32(m.map_data.info.width).I32(m.map_data.info.height);
    if (!layers) {
      b.I32(-1);
    } else {
      // Cells go layer by layer and column by column, with y running fastest. A 20 by 15 map gives
      // 3 * 20 * 15 = 900 numbers, and cell (1, 0) is number 15 of its layer, counting from 0.
      for (int l = 0; l < 3; ++l)
        for (int x = 0; x < m.map_data.info.width; ++x)
          for (int y = 0; y < m.map_data.info.height; ++y) b.I32(m.map_data.layers[l][x][y]);
    }
  }
  b.Str32(m.base_tile_file);
  // No count is written for these names, so their number follows from the version alone: 114 has
  // 7, 115 to 137 have 15, 138 has 31. `autotile_files` must hold at least that many.
  const int autotiles = v < 115 ? 7 : v < 138 ? 15 : 31;
  for (int i = 0; i < autotiles; ++i) b.Str32(m.autotile_files[size_t(i)]);
  b.I32(int32_t(m.tile_flags.size()));
  // Below version 100 a flag is one byte and loses its bits above the lowest 8; the count before
  // it has 32 bits either way.
  for (int32_t f : m.tile_flags) v < 100 ? b.U8(uint32_t(f)) : b.I32(f);
  b.I32(int32_t(m.events.size()));
  for (const Game_Event& e : m.events) b.Append(Old_Character_Record(e, v));
  if (v >= 114)
    for (int32_t z : m.zoom) b.I32(z);
  b.I32(int32_t(m.kept_values.size()));
  for (int32_t k : m.kept_values) b.I32(k);
  return b;
}

Save_Bytes Old_Screen_State_Part(const Screen_State& s, int v) {
  Save_Bytes b;
  b.U8(s.spare_flag_1).U8(s.spare_flag_2).I32(s.play_seconds).I32(s.spare_value_1).I32(s.bgm_number);
  // The constant between the two state values is not taken from `s`; it fills four bytes, without
  // which all later fields would move.
  b.I32(s.bgs_number).I32(0x3F800000).I32(s.frame_skip).I32(s.face_number);
  for (int32_t x : s.message_position) b.I32(x);
  for (int32_t x : s.choice_position) b.I32(x);
  for (int32_t x : s.choice_settings) b.I32(x);
  b.I32(s.choice_open_value);
  // Nine 16-bit numbers: the three of the current tone, then the target's, then the start's.
  for (const int16_t* t : {s.tone_current, s.tone_target, s.tone_start})
    for (int k = 0; k < 3; ++k) b.I16(t[k]);
  b.I16(s.tone_remaining).I16(s.tone_total);
  for (int16_t x : s.flash_colour) b.I16(x);
  b.I16(s.flash_remaining).I16(s.flash_total).I32(s.text_size).I32(s.panorama_number);
  b.I32(s.panorama_values[0]).I32(s.panorama_values[1]).I32(s.fog_number).I32(s.fog_values[0]);
  b.I32(s.fog_values[1]).I32(s.fog_draw_values[0]).I32(s.fog_draw_values[1]).U8(s.move_during_events);
  b.I16(s.player_shadow).I32(s.input_repeat_values[0]).I32(s.input_repeat_values[1]);
  b.I16(s.message_sizes[0])
      .I16(s.message_sizes[1])
      .I16(s.input_text_position[0])
      .I16(s.input_text_position[1]);
  b.I32(s.message_layout_value).I32(s.text_limit_value).I32(s.window_value).U8(s.choice_place_flag);
  // Present only up to version 96, the one field here that newer versions lack. It pushes
  // `scroll_locked` and all after it back by four bytes.
  if (v <= 96) b.I32(0x7A7A7A7A);
  b.I32(s.scroll_locked);
  if (v >= 98) b.I32(s.text_value).I32(s.window_update_value);
  if (v >= 100) {
    b.I32(s.transition_number).I32(s.transition_frames).U8(s.transition_flag);
    b.I32(int32_t(s.saved_party_graphics.size()));
    for (const std::string& g : s.saved_party_graphics) b.Str32(g);
    b.I32(int32_t(s.follower_shadows.size()));
    for (int32_t x : s.follower_shadows) b.I32(x);
    b.I32(s.choice_draw_value).I32(s.panorama_frame).I32(s.fog_frame).I32(s.key_input_values[0]);
    b.I32(s.key_input_values[1]);
  }
  if (v >= 101)
    for (int k = 0; k < 3; ++k) b.I32(s.key_codes[k]).I32(s.pad_masks[k]);
  // Two bytes among mostly four-byte fields; widening it would shift the rest.
  if (v >= 102) b.I16(s.follower_spacing);
  if (v >= 103) b.Str16(s.system_texts[0]).Str16(s.system_texts[1]);
  if (v >= 104) b.I32(s.text_option);
  if (v >= 106)
    for (int32_t x : s.volume_percent) b.I32(x);
  if (v >= 108) {
    b.Str16(s.bgm_name);
    for (int32_t x : s.bgm_values) b.I32(x);
    b.Str16(s.bgs_name);
    for (int32_t x : s.bgs_values) b.I32(x);
  }
  if (v >= 109) b.Str16(s.map_image_names[0]).Str16(s.map_image_names[1]).U8(s.cursor_visible);
  if (v >= 110) b.U8(s.followers_active);
  // Name 4 goes before name 3: the stored order is not the order of the array.
  if (v >= 119) b.Str16(s.map_image_names[2]).Str16(s.map_image_names[4]).Str16(s.map_image_names[3]);
  if (v >= 121) b.I32(s.sprite_option);
  if (v >= 122) b.I32(s.input_font_type);
  if (v >= 124) b.I32(s.route_option);
  if (v >= 126) b.I32(s.text_box_value);
  if (v >= 128) b.I32(s.tile_mode);
  if (v >= 129) b.I32(s.picture_option).I32(s.string_option);
  if (v >= 130) b.I32(s.layer_option);
  if (v >= 131) b.I32(s.map_save_option);
  if (v >= 132)
    b.I32(s.speed_percent[0]).I32(s.speed_percent[1]).I32(s.scroll_offset[0]).I32(s.scroll_offset[1]);
  if (v >= 134) b.U8(s.input_flags[0]);
  if (v >= 136) b.U8(s.input_flags[1]);
  if (v >= 137) {
    b.I32(s.screen_y_option).I32(s.filters_on).I32(s.hsb_mode[0]).I32(s.hsb_mode[1]);
    // The stages are passed twice: first the targets and remaining counts of all stages, then the
    // starting values and totals of all. Merging the loops would change the order as soon as there
    // are two stages.
    for (const Screen_Filter_Stage& f : s.filter_stages)
      b.I32(f.hsb_target[0])
          .I32(f.hsb_target[1])
          .I32(f.hsb_target[2])
          .I32(f.gauss_target)
          .I32(f.hsb_remaining)
          .I32(f.gauss_remaining);
    for (const Screen_Filter_Stage& f : s.filter_stages)
      b.I32(f.hsb_from[0])
          .I32(f.hsb_from[1])
          .I32(f.hsb_from[2])
          .I32(f.gauss_from)
          .I32(f.hsb_total)
          .I32(f.gauss_total);
  }
  if (v >= 138) {
    b.I32(s.map_mask_on)
        .I32(s.choice_spacing[0])
        .I32(s.choice_spacing[1])
        .I32(s.language)
        .Str32(s.status_text);
    b.I32(int32_t(s.font_names.size()));
    for (const std::string& f : s.font_names) b.Str32(f);
  }
  return b;
}

Save_Bytes Old_Variable_Store_Part(const Variable_Store& s, int32_t seed, int v) {
  Save_Bytes b;
  // Below version 111 a text has a 16-bit length and no closing zero, so "ab" is 02 00 61 62. From
  // 111 on it is 03 00 00 00 61 62 00.
  auto text = [&](const std::string& t) { v < 111 ? b.I16(int32_t(t.size())).Raw(t) : b.Str32(t); };
  b.I32(seed).I32(int32_t(s.Map_Self_Variables.size()));
  for (const auto& events : s.Map_Self_Variables) {
    b.I32(int32_t(events.size()));
    for (const auto& values : events) {
      // The innermost lists have a one-byte count, so at most 255 values each, while the outer
      // lists have 32-bit counts.
      b.U8(uint32_t(values.size()));
      for (int32_t x : values) b.I32(x);
    }
  }
  b.I32(int32_t(s.Variable_Sets.size()));
  for (const auto& set : s.Variable_Sets) {
    b.I32(int32_t(set.size()));
    for (int32_t x : set) b.I32(x);
  }
  b.I32(int32_t(s.String_Variables.size()));
  for (const std::string& t : s.String_Variables) text(t);
  b.I32(int32_t(s.Common_Self_Numbers.size()));
  for (const auto& values : s.Common_Self_Numbers) {
    b.U8(uint32_t(values.size()));
    for (int32_t x : values) b.I32(x);
  }
  b.I32(int32_t(s.Common_Self_Strings.size()));
  for (const auto& texts : s.Common_Self_Strings) {
    b.U8(uint32_t(texts.size()));
    for (const std::string& t : texts) text(t);
  }
  return b;
}

Save_Bytes Old_Picture_Part(const std::vector<Picture>& pictures, int v) {
  Save_Bytes b;
  b.I16(int32_t(pictures.size()));
  for (const Picture& p : pictures) {
    b.I32(p.id).U8(p.fading_out).U8(p.erase_pending).I16(p.anchor).U8(p.is_text).U8(p.window_mode);
    // A text picture stores its source text where others store the file name; the `is_text` byte
    // just before tells which it is.
    b.Str16(p.is_text ? p.text_box.source : p.file_name);
    // A list in braces refuses narrowing, so floating-point values pass through T first: a zoom of
    // 99.5 is stored as 99. The list makes 18 numbers, 72 bytes.
    for (int32_t x : {T(p.x), T(p.y), p.divisions_x, p.divisions_y, p.pattern, p.opacity, p.blend,
                      p.countdown, p.length, T(p.zoom_x), T(p.zoom_y), p.angle, p.tint[0], p.tint[1],
                      p.tint[2], p.tint_start[0], p.tint_start[1], p.tint_start[2]})
      b.I32(x);
    if (v >= 105)
      for (int32_t x : {p.colour_factors, p.colour_factors_start, p.colour_factors_countdown,
                        p.colour_factors_length, p.offset_x, p.offset_y, p.offset_x_start, p.offset_y_start,
                        p.offset_countdown, p.offset_length, p.fx4_x, p.fx4_x_start, p.fx4_y, p.fx4_y_start,
                        p.fx4_countdown, p.fx4_length, p.fx4_percent, p.fx4_percent_start})
        b.I32(x);
    if (v >= 107) b.U8(p.map_linked);
    if (v >= 114) {
      b.U8(p.window_option).U8(p.free_transform);
      // All x corners come first, then all y corners, not pairs.
      for (double c : p.corner_x) b.I32(T(c));
      for (double c : p.corner_y) b.I32(T(c));
    }
    if (v >= 115) b.I32(p.blink_colour).I32(p.blink_period).I32(p.blink_phase).I32(p.blink_mode);
    if (v >= 116) b.I32(p.wave_a).I32(p.wave_b).I32(p.wave_phase).I32(p.wave_period).I32(p.wave_c);
    if (v >= 117)
      for (int32_t x : {p.anim_first, p.anim_last, p.anim_step_countdown, p.anim_step_frames, p.anim_mode,
                        p.anim_current})
        b.I32(x);
    // Also from version 115, yet placed behind the blocks of 116 and 117, so it must not be joined
    // with the blink values above. Entry 0 of both arrays is not stored.
    if (v >= 115)
      for (int32_t x :
           {p.shown_by[1], p.shown_by[2], p.shown_by[3], p.moved_by[1], p.moved_by[2], p.moved_by[3]})
        b.I32(x);
    if (v >= 118) b.I32(p.shape).I32(p.shape_param).I32(p.shape_filled);
    // In these groups the length comes before the countdown, the reverse of the fx4 group above.
    if (v >= 129) {
      for (int32_t x : {p.fx11_a,           p.fx11_a_start,      p.fx11_b,           p.fx11_b_start,
                        p.fx11_length,      p.fx11_countdown,    p.fx12_zoom_x,      p.fx12_zoom_x_start,
                        p.fx12_zoom_y,      p.fx12_zoom_y_start, p.fx12_length,      p.fx12_countdown,
                        p.fx13_value,       p.fx13_value_start,  p.fx13_length,      p.fx13_countdown,
                        p.nearest_sampling, p.fx14_value,        p.fx14_value_start, p.fx14_length,
                        p.fx14_countdown})
        b.I32(x);
    }
    if (v >= 135)
      for (int32_t x : {p.movie_position, p.movie_playing, p.movie_loop, p.movie_volume, p.movie_speed})
        b.I32(x);
    if (v >= 137) {
      b.I32(int32_t(p.filters.size()));
      for (const auto& f : p.filters) {
        b.I32(int32_t(f.size()));
        for (int32_t x : f) b.I32(x);
      }
      for (int32_t x : {p.use_mask, p.screenshot_kind, p.cut, p.cut_x, p.cut_width, p.cut_y, p.cut_height})
        b.I32(x);
    }
  }
  return b;
}

// `map`, `screen`, `store` and `player` are dereferenced without a check and must be set. The
// followers, the pictures and the database bytes may be empty.
std::vector<uint8_t> Old_Save_File(int version, const std::string& title, const Old_Save_Parts& parts) {
  constexpr uint8_t Marker = 25;
  Save_Bytes b;
  // Twenty bytes, all zero but the seventh, which is 'U'.
  for (int i = 0; i < 20; ++i) b.U8(i == 6 ? 'U' : 0);
  b.U8(Marker).Str16(title).I16(version);
  b.Append(Old_Map_Part(*parts.map, version, true));
  b.Append(Old_Screen_State_Part(*parts.screen, version));
  b.Append(Old_Variable_Store_Part(*parts.store, parts.seed, version));
  b.Append(Old_Player_Part(*parts.player, parts.followers, version));
  b.Append(Old_Picture_Part(parts.pictures, version));
  // These bytes are copied as they are, with no length before them and no regard to `version`, so
  // the caller must supply them in the form that version uses.
  b.bytes.insert(b.bytes.end(), parts.changeable_database.begin(), parts.changeable_database.end());
  b.U8(0).U8(Marker);
  return b.bytes;
}
