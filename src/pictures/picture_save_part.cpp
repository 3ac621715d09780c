// The picture list's part of a save file: the count, then one record per
// picture with its targets, running countdowns, effects, filters and cut.
// Images are not saved, only their names: a loaded picture fetches its image
// again. Groups that later versions added are read only from saves of that
// version or later.
//
// Start values are not saved. A picture read in the middle of a change takes
// its targets as its start values, so it stays where the save left it headed
// instead of sliding in from the top-left corner.
#include <algorithm>
#include <cmath>

#include "data/cursor.h"
#include "data/save_part_fields.h"
#include "pictures/picture.h"
#include "pictures/picture_list.h"
#include "shell/globals.h"
#include "text/text_codes.h"

namespace {

// id, four bytes, anchor, an empty string's length and the fields up to the
// tint: the oldest record.
constexpr int Picture_Record_Min_Bytes = 12 + 18 * 4;
constexpr int Picture_Filter_Max_Values = 1024;
constexpr int64_t Picture_Cell_Limit = 10000;

int32_t Trunc(double value) {
  if (!(value > -2147483648.0 && value < 2147483647.0)) return 0;
  return int32_t(std::trunc(value));
}

void Write_All(Byte_Cursor& out, std::initializer_list<int32_t> values) {
  for (int32_t v : values) out.Write_Int32(v);
}

void Read_All(Byte_Cursor& in, std::initializer_list<int32_t*> fields) {
  for (int32_t* field : fields) *field = in.Read_Int32();
}

} // namespace

void Picture::Write_Save() {
  Byte_Cursor& out = Save_Cursor;
  out.Write_Int32(id);
  out.Write_UInt8(fading_out);
  out.Write_UInt8(erase_pending);
  out.Write_Int16(anchor);
  out.Write_UInt8(is_text);
  out.Write_UInt8(window_mode);
  Write_Text16(out, is_text ? text_box.source : file_name, is_text ? "picture text" : "picture file name");
  Write_All(out, {Trunc(x), Trunc(y), divisions_x, divisions_y, pattern, opacity, blend, countdown, length,
                  Trunc(zoom_x), Trunc(zoom_y), angle, tint[0], tint[1], tint[2], tint_start[0],
                  tint_start[1], tint_start[2]});
  Write_All(out,
            {colour_factors, colour_factors_start, colour_factors_countdown, colour_factors_length, offset_x,
             offset_y, offset_x_start, offset_y_start, offset_countdown, offset_length, fx4_x, fx4_x_start,
             fx4_y, fx4_y_start, fx4_countdown, fx4_length, fx4_percent, fx4_percent_start});
  out.Write_UInt8(map_linked);
  out.Write_UInt8(window_option);
  out.Write_UInt8(free_transform);
  for (double v : corner_x) out.Write_Int32(Trunc(v));
  for (double v : corner_y) out.Write_Int32(Trunc(v));
  Write_All(out, {blink_colour, blink_period, blink_phase, blink_mode});
  Write_All(out, {wave_a, wave_b, wave_phase, wave_period, wave_c});
  Write_All(out, {anim_first, anim_last, anim_step_countdown, anim_step_frames, anim_mode, anim_current});
  Write_All(out, {shown_by[1], shown_by[2], shown_by[3], moved_by[1], moved_by[2], moved_by[3]});
  Write_All(out, {shape, shape_param, shape_filled});
  Write_All(out, {fx11_a, fx11_a_start, fx11_b, fx11_b_start, fx11_length, fx11_countdown, fx12_zoom_x,
                  fx12_zoom_x_start, fx12_zoom_y, fx12_zoom_y_start, fx12_length, fx12_countdown, fx13_value,
                  fx13_value_start, fx13_length, fx13_countdown});
  out.Write_Int32(nearest_sampling);
  Write_All(out, {fx14_value, fx14_value_start, fx14_length, fx14_countdown});
  Write_All(out, {movie_position, movie_playing, movie_loop, movie_volume, movie_speed});
  out.Write_Int32(int32_t(filters.size()));
  for (const std::vector<int32_t>& filter : filters) {
    out.Write_Int32(int32_t(filter.size()));
    for (int32_t v : filter) out.Write_Int32(v);
  }
  Write_All(out, {use_mask, screenshot_kind, cut, cut_x, cut_width, cut_y, cut_height});
}

bool Picture::Read_Save(bool load_images) {
  Byte_Cursor& in = Save_Cursor;
  const int version = in.version;
  id = in.Read_Int32();
  fading_out = in.Read_UInt8() != 0;
  erase_pending = in.Read_UInt8() != 0;
  anchor = in.Read_Int16();
  is_text = in.Read_UInt8() != 0;
  window_mode = in.Read_UInt8() != 0;
  std::string text;
  if (!Read_Text16(in, text)) return false;
  if (is_text) {
    text_box.source = version < 125 ? Upgrade_Escape_Form(text) : text;
  } else {
    file_name = text;
    image_name = window_mode && !text.empty() && text[0] == '<' ? std::string() : Picture_Image_Name(text);
  }
  const int32_t saved_x = in.Read_Int32(), saved_y = in.Read_Int32();
  divisions_x = in.Read_Int32();
  divisions_y = in.Read_Int32();
  if (in.Overrun()) return false;
  x = saved_x;
  y = saved_y;
  // The cell checks of a setup hold for a loaded picture too: no division by
  // zero, no ten thousand cell graphs from an edited save.
  bool cells_ok = true;
  if (!window_mode) {
    divisions_x = std::max(divisions_x, 1);
    divisions_y = std::max(divisions_y, 1);
    cells_ok = int64_t(divisions_x) * divisions_y < Picture_Cell_Limit;
  }
  if (load_images && cells_ok) {
    if (is_text) {
      unset = false;
      Lay_Out_Text();
    } else if (!file_name.empty()) {
      if (!window_mode) {
        Load_Picture_Image(divisions_x, divisions_y, image_name);
        if (graph != 0) {
          unset = false;
          width_start = width;
          height_start = height;
        }
      } else if (file_name[0] == '<') {
        unset = false;
      } else {
        const int32_t across = divisions_x, down = divisions_y;
        Load_Picture_Image(3, 3, image_name);
        if (graph != 0) unset = false;
        divisions_x = across;
        divisions_y = down;
      }
    }
  }
  pattern = in.Read_Int32();
  opacity = in.Read_Int32();
  blend = in.Read_Int32();
  countdown = in.Read_Int32();
  length = in.Read_Int32();
  zoom_x = in.Read_Int32();
  zoom_y = in.Read_Int32();
  angle = in.Read_Int32();
  Read_All(in, {&tint[0], &tint[1], &tint[2], &tint_start[0], &tint_start[1], &tint_start[2]});
  if (version >= 105)
    Read_All(in, {&colour_factors, &colour_factors_start, &colour_factors_countdown, &colour_factors_length,
                  &offset_x, &offset_y, &offset_x_start, &offset_y_start, &offset_countdown, &offset_length,
                  &fx4_x, &fx4_x_start, &fx4_y, &fx4_y_start, &fx4_countdown, &fx4_length, &fx4_percent,
                  &fx4_percent_start});
  if (version >= 107) map_linked = in.Read_UInt8() != 0;
  if (version >= 114) {
    window_option = in.Read_UInt8() != 0;
    free_transform = in.Read_UInt8() != 0;
    for (double& v : corner_x) v = in.Read_Int32();
    for (double& v : corner_y) v = in.Read_Int32();
  }
  if (version >= 115) Read_All(in, {&blink_colour, &blink_period, &blink_phase, &blink_mode});
  if (version >= 116) Read_All(in, {&wave_a, &wave_b, &wave_phase, &wave_period, &wave_c});
  if (version >= 117)
    Read_All(in,
             {&anim_first, &anim_last, &anim_step_countdown, &anim_step_frames, &anim_mode, &anim_current});
  if (version >= 115)
    Read_All(in, {&shown_by[1], &shown_by[2], &shown_by[3], &moved_by[1], &moved_by[2], &moved_by[3]});
  if (version >= 118) Read_All(in, {&shape, &shape_param, &shape_filled});
  if (version >= 129) {
    Read_All(in, {&fx11_a, &fx11_a_start, &fx11_b, &fx11_b_start, &fx11_length, &fx11_countdown, &fx12_zoom_x,
                  &fx12_zoom_x_start, &fx12_zoom_y, &fx12_zoom_y_start, &fx12_length, &fx12_countdown,
                  &fx13_value, &fx13_value_start, &fx13_length, &fx13_countdown});
    nearest_sampling = in.Read_Int32();
    Read_All(in, {&fx14_value, &fx14_value_start, &fx14_length, &fx14_countdown});
  }
  if (version >= 135) {
    Read_All(in, {&movie_position, &movie_playing, &movie_loop, &movie_volume, &movie_speed});
    movie_reapply = 1;
  }
  if (in.Overrun()) return false;
  if (version >= 137) {
    const int32_t count = in.Read_Int32();
    if (!Check_Save_Count(in, count, 4)) return false;
    filters.assign(size_t(count), {});
    for (std::vector<int32_t>& filter : filters) {
      const int32_t n = in.Read_Int32();
      if (!Check_Save_Count(in, n, 4, Picture_Filter_Max_Values)) return false;
      filter.resize(size_t(n));
      for (int32_t& v : filter) v = in.Read_Int32();
      if (in.Overrun()) return false;
      // Each filter is applied to the fetched image at once.
      if (load_images && graph != 0 && graph != -1) Apply_Filter(filter);
    }
    Read_All(in, {&use_mask, &screenshot_kind, &cut, &cut_x, &cut_width, &cut_y, &cut_height});
    if (in.Overrun()) return false;
    if (cut) {
      width = width_start = std::min(cut_width, width);
      height = height_start = std::min(cut_height, height);
    }
  }
  anchor_start = anchor;
  // The change in progress goes on from where the save left it: its targets.
  x_start = x;
  y_start = y;
  pattern_start = pattern;
  opacity_start = opacity;
  blend_start = blend;
  zoom_x_start = zoom_x;
  zoom_y_start = zoom_y;
  angle_start = angle;
  std::copy(std::begin(corner_x), std::end(corner_x), corner_x_start);
  std::copy(std::begin(corner_y), std::end(corner_y), corner_y_start);
  // Ended, and so dropped from the list; only a load into the running game
  // tells the image cache (a record read leaves the running game alone).
  if ((!is_text && file_name.empty()) || screenshot_kind >= 1 || !cells_ok) {
    if (load_images)
      Remove();
    else
      erase_pending = true;
  }
  return true;
}

void Picture_List::Write_Save() {
  Byte_Cursor& out = Save_Cursor;
  Write_Count16(out, int64_t(pictures.size()), "pictures");
  for (Picture& picture : pictures) picture.Write_Save();
}

bool Picture_List::Read_Save(bool load_images) {
  Byte_Cursor& in = Save_Cursor;
  const int16_t count = in.Read_Int16();
  if (!Check_Save_Count(in, count, Picture_Record_Min_Bytes)) return false;
  pictures.assign(size_t(count), Picture());
  for (Picture& picture : pictures)
    if (!picture.Read_Save(load_images)) return false;
  std::erase_if(pictures, [](const Picture& p) { return p.erase_pending; });
  // The list is kept sorted by number with no two alike, whatever the file holds.
  std::stable_sort(pictures.begin(), pictures.end(),
                   [](const Picture& a, const Picture& b) { return a.id < b.id; });
  pictures.erase(std::unique(pictures.begin(), pictures.end(),
                             [](const Picture& a, const Picture& b) { return a.id == b.id; }),
                 pictures.end());
  Rebuild_Picture_Index();
  return !in.Overrun();
}
