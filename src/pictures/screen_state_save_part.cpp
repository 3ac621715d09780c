// The screen state's part of a save file: a fixed head of settings, tone and
// flash up to the choice frame flag, then the members that later versions
// added, each read only from saves of that version or later.
#include "data/cursor.h"
#include "data/database.h"
#include "data/save_part_fields.h"
#include "pictures/screen_state.h"
#include "platform/input.h"
#include "shell/globals.h"
#include "text/text_codes.h"

namespace {

// Music in one of the ten spare rows that loading adds is saved as -3.
int32_t Saved_Sound_Number(int32_t number, int type) {
  // The last ten rows of the table count as spare. With 50 rows, 40 to 49 are saved as -3 and 39
  // is saved as it stands. Negative numbers pass through unchanged, and with ten rows or fewer
  // every number from 0 up becomes -3.
  const int32_t rows = The_System_Database.Data_Count(type);
  return number >= 0 && number >= rows - 10 ? -3 : number;
}

// Fixed arrays are stored without a count, so each n passed here has to equal the n in the
// matching read, or every later field shifts.
void Write_I32s(Byte_Cursor& out, const int32_t* values, int n) {
  for (int i = 0; i < n; ++i) out.Write_Int32(values[i]);
}
void Write_I16s(Byte_Cursor& out, const int16_t* values, int n) {
  for (int i = 0; i < n; ++i) out.Write_Int16(values[i]);
}
void Read_I32s(Byte_Cursor& in, int32_t* values, int n) {
  for (int i = 0; i < n; ++i) values[i] = in.Read_Int32();
}
void Read_I16s(Byte_Cursor& in, int16_t* values, int n) {
  for (int i = 0; i < n; ++i) values[i] = in.Read_Int16();
}

// A stage is saved in two halves of six int32 values: targets with the remaining frames here,
// start values with the total frames in Write_Stage_Starts. Both stages' target halves come before
// either start half.
void Write_Stage_Targets(Byte_Cursor& out, const Screen_Filter_Stage& s) {
  Write_I32s(out, s.hsb_target, 3);
  out.Write_Int32(s.gauss_target);
  out.Write_Int32(s.hsb_remaining);
  out.Write_Int32(s.gauss_remaining);
}
void Write_Stage_Starts(Byte_Cursor& out, const Screen_Filter_Stage& s) {
  Write_I32s(out, s.hsb_from, 3);
  out.Write_Int32(s.gauss_from);
  out.Write_Int32(s.hsb_total);
  out.Write_Int32(s.gauss_total);
}
// Mirrors Write_Stage_Targets field by field. The totals come only with Read_Stage_Starts, so a
// stage is complete after both calls.
void Read_Stage_Targets(Byte_Cursor& in, Screen_Filter_Stage& s) {
  Read_I32s(in, s.hsb_target, 3);
  s.gauss_target = in.Read_Int32();
  s.hsb_remaining = in.Read_Int32();
  s.gauss_remaining = in.Read_Int32();
}
void Read_Stage_Starts(Byte_Cursor& in, Screen_Filter_Stage& s) {
  Read_I32s(in, s.hsb_from, 3);
  s.gauss_from = in.Read_Int32();
  s.hsb_total = in.Read_Int32();
  s.gauss_total = in.Read_Int32();
}

// A count-prefixed list of int32-counted strings; the list grows to the
// stored count and keeps any entries beyond it.
bool Read_Text_List(Byte_Cursor& in, std::vector<std::string>& list) {
  const int32_t count = in.Read_Int32();
  // The count is checked before it sizes the list, so a rejected count leaves the list untouched.
  if (!Check_Save_Count(in, count, 4)) return false;
  // Growing only, never shrinking: a list of 5 entries that reads a count of 3 gets entries 0 to 2
  // from the save and keeps 3 and 4. A font list with its five default entries therefore never
  // drops below five.
  if (list.size() < size_t(count)) list.resize(size_t(count));
  for (int32_t i = 0; i < count; ++i)
    if (!Read_Text32(in, list[size_t(i)])) return false;
  return true;
}

} // namespace

// Writes every field unconditionally at the shared save cursor, in exactly the order Read_Save
// expects. Nothing in the stream names a field, so a new member goes at the end, together with a
// version check in the reader. Interpreter, play_milliseconds, tile lists and screenshot images
// are not written here.
void Screen_State::Write_Save() {
  Byte_Cursor& out = Save_Cursor;
  out.Write_UInt8(spare_flag_1);
  out.Write_UInt8(spare_flag_2);
  out.Write_Int32(play_seconds);
  out.Write_Int32(spare_value_1);
  // Type 1 is the music table and type 2 the background sound table. Only the saved number is
  // replaced; the live record keeps its real row.
  out.Write_Int32(Saved_Sound_Number(bgm_number, 1));
  out.Write_Int32(Saved_Sound_Number(bgs_number, 2));
  // Four raw bytes of the float, then four of frame_skip. Read_Save steps over these eight bytes
  // as one block, so the two must stay adjacent and keep their size.
  out.Write_Bytes(&draw_rate, 4);
  out.Write_Int32(frame_skip);
  out.Write_Int32(face_number);
  Write_I32s(out, message_position, 2);
  Write_I32s(out, choice_position, 2);
  Write_I32s(out, choice_settings, 3);
  out.Write_Int32(choice_open_value);
  Write_I16s(out, tone_current, 3);
  Write_I16s(out, tone_target, 3);
  Write_I16s(out, tone_start, 3);
  out.Write_Int16(tone_remaining);
  out.Write_Int16(tone_total);
  Write_I16s(out, flash_colour, 3);
  out.Write_Int16(flash_remaining);
  out.Write_Int16(flash_total);
  out.Write_Int32(text_size);
  out.Write_Int32(panorama_number);
  Write_I32s(out, panorama_values, 2);
  out.Write_Int32(fog_number);
  Write_I32s(out, fog_values, 2);
  Write_I32s(out, fog_draw_values, 2);
  out.Write_UInt8(move_during_events);
  out.Write_Int16(player_shadow);
  Write_I32s(out, input_repeat_values, 2);
  Write_I16s(out, message_sizes, 2);
  Write_I16s(out, input_text_position, 2);
  out.Write_Int32(message_layout_value);
  out.Write_Int32(text_limit_value);
  out.Write_Int32(window_value);
  out.Write_UInt8(choice_place_flag);
  out.Write_Int32(scroll_locked);
  out.Write_Int32(text_value);
  out.Write_Int32(window_update_value);
  out.Write_Int32(transition_number);
  out.Write_Int32(transition_frames);
  out.Write_UInt8(transition_flag);
  // Count first, then the entries, the layout Read_Text_List takes apart again. The follower
  // shadows below follow the same pattern with plain int32 entries.
  out.Write_Int32(int32_t(saved_party_graphics.size()));
  for (const std::string& name : saved_party_graphics) out.Write_String(name);
  out.Write_Int32(int32_t(follower_shadows.size()));
  for (int32_t shadow : follower_shadows) out.Write_Int32(shadow);
  out.Write_Int32(choice_draw_value);
  out.Write_Int32(panorama_frame);
  out.Write_Int32(fog_frame);
  Write_I32s(out, key_input_values, 2);
  // Code and mask alternate per key (code 0, mask 0, code 1, mask 1 and so on), so two calls of
  // Write_I32s would give a different layout.
  for (int k = 0; k < 3; ++k) {
    out.Write_Int32(key_codes[k]);
    out.Write_Int32(pad_masks[k]);
  }
  out.Write_Int16(follower_spacing);
  Write_Text16(out, system_texts[0], "system text");
  Write_Text16(out, system_texts[1], "system text");
  out.Write_Int32(text_option);
  Write_I32s(out, volume_percent, 3);
  Write_Text16(out, bgm_name, "music name");
  Write_I32s(out, bgm_values, 3);
  Write_Text16(out, bgs_name, "sound name");
  Write_I32s(out, bgs_values, 3);
  Write_Text16(out, map_image_names[0], "map image name");
  Write_Text16(out, map_image_names[1], "map image name");
  out.Write_UInt8(cursor_visible);
  out.Write_UInt8(followers_active);
  // The order 2, 4, 3 is part of the format, and the reader loops over the same list. Sorting it
  // on one side only would swap the last two names.
  for (int k : {2, 4, 3}) Write_Text16(out, map_image_names[k], "map image name");
  // The order of this array is the file order and follows the versions in which Read_Save picks
  // the values up: sprite_option from 121, input_font_type from 122, up to the speed and scroll
  // pairs from 132. That is why string_option stands before layer_option here, although the struct
  // declares them the other way round.
  const int32_t options[13] = {sprite_option,   input_font_type,  route_option,     text_box_value,
                               tile_mode,       picture_option,   string_option,    layer_option,
                               map_save_option, speed_percent[0], speed_percent[1], scroll_offset[0],
                               scroll_offset[1]};
  Write_I32s(out, options, 13);
  out.Write_UInt8(input_flags[0]);
  out.Write_UInt8(input_flags[1]);
  out.Write_Int32(screen_y_option);
  out.Write_Int32(filters_on);
  Write_I32s(out, hsb_mode, 2);
  // Both target halves first, then both start halves; Read_Save makes the same four calls in the
  // same order.
  Write_Stage_Targets(out, filter_stages[0]);
  Write_Stage_Targets(out, filter_stages[1]);
  Write_Stage_Starts(out, filter_stages[0]);
  Write_Stage_Starts(out, filter_stages[1]);
  out.Write_Int32(map_mask_on);
  Write_I32s(out, choice_spacing, 2);
  out.Write_Int32(language);
  out.Write_String(status_text);
  // From map_mask_on down to this list, the reader takes the values only from version 138 on, so a
  // save written here has to carry at least that version to be read back whole.
  out.Write_Int32(int32_t(font_names.size()));
  for (const std::string& name : font_names) out.Write_String(name);
}

// Walks the stream in the order of Write_Save and stops at the first version step the save does
// not reach. Members past that point keep what the record held before the call, so the caller
// decides the defaults by the record it passes. A false return can leave the record partly
// overwritten, which is why reading into a separate record first is possible with live off.
bool Screen_State::Read_Save(bool live) {
  Byte_Cursor& in = Save_Cursor;
  const int version = in.version;
  spare_flag_1 = in.Read_UInt8();
  spare_flag_2 = in.Read_UInt8();
  play_seconds = in.Read_Int32();
  spare_value_1 = in.Read_Int32();
  bgm_number = in.Read_Int32();
  bgs_number = in.Read_Int32();
  // Two fields of four bytes each, draw_rate and frame_skip. They still have to be stepped over,
  // or face_number would be read from the draw rate's bytes.
  in.Skip(8); // the draw rate and the frame skip: the player's own settings stay
  face_number = in.Read_Int32();
  Read_I32s(in, message_position, 2);
  Read_I32s(in, choice_position, 2);
  Read_I32s(in, choice_settings, 3);
  choice_open_value = in.Read_Int32();
  Read_I16s(in, tone_current, 3);
  Read_I16s(in, tone_target, 3);
  Read_I16s(in, tone_start, 3);
  tone_remaining = in.Read_Int16();
  tone_total = in.Read_Int16();
  Read_I16s(in, flash_colour, 3);
  flash_remaining = in.Read_Int16();
  flash_total = in.Read_Int16();
  text_size = in.Read_Int32();
  panorama_number = in.Read_Int32();
  Read_I32s(in, panorama_values, 2);
  fog_number = in.Read_Int32();
  Read_I32s(in, fog_values, 2);
  Read_I32s(in, fog_draw_values, 2);
  move_during_events = in.Read_UInt8();
  player_shadow = in.Read_Int16();
  Read_I32s(in, input_repeat_values, 2);
  Read_I16s(in, message_sizes, 2);
  Read_I16s(in, input_text_position, 2);
  message_layout_value = in.Read_Int32();
  text_limit_value = in.Read_Int32();
  window_value = in.Read_Int32();
  choice_place_flag = in.Read_UInt8();
  // Saves up to version 96 hold four more bytes here. Write_Save has no counterpart for them.
  if (version <= 96) in.Skip(4);
  scroll_locked = in.Read_Int32();
  // All fields up to here exist in every version, so one overrun check covers the whole head and
  // the return for versions below 98 can be a plain true.
  if (in.Overrun()) return false;
  if (version < 98) return true;
  text_value = in.Read_Int32();
  window_update_value = in.Read_Int32();
  if (version < 100) return !in.Overrun();
  transition_number = in.Read_Int32();
  transition_frames = in.Read_Int32();
  transition_flag = in.Read_UInt8();
  if (!Read_Text_List(in, saved_party_graphics)) return false;
  const int32_t shadows = in.Read_Int32();
  if (!Check_Save_Count(in, shadows, 4)) return false;
  // Same rule as in Read_Text_List: the list grows to the stored count but never shrinks, so with
  // two stored shadows the default entries 2 to 4 stay.
  if (follower_shadows.size() < size_t(shadows)) follower_shadows.resize(size_t(shadows));
  for (int32_t i = 0; i < shadows; ++i) follower_shadows[size_t(i)] = in.Read_Int32();
  choice_draw_value = in.Read_Int32();
  panorama_frame = in.Read_Int32();
  fog_frame = in.Read_Int32();
  Read_I32s(in, key_input_values, 2);
  if (version < 101) return !in.Overrun();
  for (int k = 0; k < 3; ++k) {
    key_codes[k] = in.Read_Int32();
    pad_masks[k] = in.Read_Int32();
  }
  if (version < 102) return !in.Overrun();
  follower_spacing = in.Read_Int16();
  if (version < 103) return !in.Overrun();
  // Each string read reports its own failure, and nothing else is read before the next version
  // step, which therefore returns true without asking the cursor again.
  if (!Read_Text16(in, system_texts[0]) || !Read_Text16(in, system_texts[1])) return false;
  if (version < 104) return true;
  text_option = in.Read_Int32();
  if (version < 106) return !in.Overrun();
  Read_I32s(in, volume_percent, 3);
  if (version < 108) return !in.Overrun();
  if (!Read_Text16(in, bgm_name)) return false;
  Read_I32s(in, bgm_values, 3);
  if (!Read_Text16(in, bgs_name)) return false;
  Read_I32s(in, bgs_values, 3);
  if (version < 109) return !in.Overrun();
  if (!Read_Text16(in, map_image_names[0]) || !Read_Text16(in, map_image_names[1])) return false;
  cursor_visible = in.Read_UInt8();
  // Checked before the mouse cursor is touched, so that a flag read past the end of the data never
  // reaches the screen.
  if (in.Overrun()) return false;
  if (live) Mouse_Set_Visible(cursor_visible);
  if (version >= 110) followers_active = in.Read_UInt8();
  // Versions 109 to 118 carry only the first two names; the other three keep the record's earlier
  // values.
  if (version >= 119)
    for (int k : {2, 4, 3})
      if (!Read_Text16(in, map_image_names[k])) return false;
  // Runs over all five names, whether or not this save supplied them. It stands ahead of the
  // return for versions below 121 so that those saves get the conversion too.
  if (version < 125)
    for (std::string& name : map_image_names) name = Upgrade_Escape_Form(name);
  if (version < 121) return !in.Overrun();
  sprite_option = in.Read_Int32();
  // From here single members are guarded one by one instead of returning early. A version 125
  // save, for example, supplies input_font_type and route_option but not text_box_value, and then
  // falls through to the return for versions below 137.
  if (version >= 122) input_font_type = in.Read_Int32();
  if (version >= 124) route_option = in.Read_Int32();
  if (version >= 126) text_box_value = in.Read_Int32();
  if (version >= 128) tile_mode = in.Read_Int32();
  if (version >= 129) {
    picture_option = in.Read_Int32();
    string_option = in.Read_Int32();
  }
  if (version >= 130) layer_option = in.Read_Int32();
  if (version >= 131) map_save_option = in.Read_Int32();
  if (version >= 132) {
    Read_I32s(in, speed_percent, 2);
    Read_I32s(in, scroll_offset, 2);
  }
  if (version >= 134) input_flags[0] = in.Read_UInt8();
  if (version >= 136) input_flags[1] = in.Read_UInt8();
  if (version < 137) return !in.Overrun();
  screen_y_option = in.Read_Int32();
  filters_on = in.Read_Int32();
  Read_I32s(in, hsb_mode, 2);
  Read_Stage_Targets(in, filter_stages[0]);
  Read_Stage_Targets(in, filter_stages[1]);
  Read_Stage_Starts(in, filter_stages[0]);
  Read_Stage_Starts(in, filter_stages[1]);
  // Has to come before the filter screen is made, so that a damaged filters_on creates nothing. It
  // also lets versions below 138 return a plain true.
  if (in.Overrun()) return false;
  // filter_screen is a graph handle and not part of the save. An existing screen is reused; one is
  // made only when filters are on and the handle is still -1.
  if (live && filters_on != 0 && filter_screen == -1) Create_Filter_Screen();
  if (version < 138) return true;
  map_mask_on = in.Read_Int32();
  Read_I32s(in, choice_spacing, 2);
  language = in.Read_Int32();
  if (!Read_Text32(in, status_text) || !Read_Text_List(in, font_names)) return false;
  // Any positive language selects 1, and 0 or a value below -1 selects 0. With -1 the current
  // message language stays.
  if (live && language != -1) Message_Language = language > 0 ? 1 : 0;
  return !in.Overrun();
}
