#include "pictures/picture.h"

#include <algorithm>
#include <cmath>

#include "platform/graph.h"
#include "shell/globals.h"
#include "shell/screen_metrics.h"

Picture::Picture() { Reset(); }

void Picture::Reset() {
  {
    graph = previous_graph = 0;
    x = x_start = y = y_start = 0;
    pattern = pattern_start = 1;
    opacity = opacity_start = blend = blend_start = 0;
    countdown = length = 0;
    angle = angle_start = width = width_start = height = height_start = 0;
    zoom_x = zoom_x_start = zoom_y = zoom_y_start = 100.0;
    std::fill(std::begin(tint), std::end(tint), 0);
    std::fill(std::begin(tint_start), std::end(tint_start), 0);
    shake_offset_x = shake_offset_y = 0;
    std::fill(std::begin(corner_x), std::end(corner_x), 0.0);
    std::fill(std::begin(corner_y), std::end(corner_y), 0.0);
    free_transform = false;
    delay_queue.clear();
    is_text = window_mode = map_linked = window_option = false;
    anchor = anchor_start = 0;
    id = -1;
    divisions_x = divisions_y = 1;
    fading_out = erase_pending = false;
    unset = true;
    drawn_left = drawn_right = drawn_top = drawn_bottom = -100.0;
    flash_colour = flash_length = flash_countdown = 0;
    flash2_colour = flash2_length = flash2_countdown = 0;
    colour_factors = colour_factors_start = Picture_Neutral_Colour;
    colour_factors_length = colour_factors_countdown = 0;
    offset_x = offset_x_start = offset_y = offset_y_start = offset_length = offset_countdown = 0;
    shake_x = shake_y = shake_reserved[0] = shake_reserved[1] = 0;
    shake_count = shake_period = shake_phase = 0;
    fx4_x = fx4_x_start = fx4_y = fx4_y_start = 0;
    fx4_percent = fx4_percent_start = 100;
    fx4_length = fx4_countdown = 0;
    blink_colour = blink_period = blink_phase = blink_mode = 0;
    wave_a = wave_b = wave_phase = wave_period = wave_c = 0;
    anim_first = anim_last = anim_step_countdown = anim_step_frames = anim_mode = anim_current = 0;
    fx11_a = fx11_a_start = fx11_b = fx11_b_start = fx11_length = fx11_countdown = 0;
    fx12_zoom_x = fx12_zoom_x_start = fx12_zoom_y = fx12_zoom_y_start = 100;
    fx12_length = fx12_countdown = 0;
    fx13_value = fx13_value_start = fx13_length = fx13_countdown = 0;
    fx14_value = fx14_value_start = fx14_length = fx14_countdown = 0;
    std::fill(std::begin(shown_by), std::end(shown_by), -1);
    std::fill(std::begin(moved_by), std::end(moved_by), -1);
    shape = shape_param = -1;
    shape_filled = 1;
    nearest_sampling = 0;
    movie_position = movie_playing = -1;
    movie_loop = movie_reapply = 0;
    fx_zoom_active = fx_single_active = fx_pair_active = false;
    filter_graph = filter_source_graph = -1;
    use_mask = 0;
    screenshot_kind = 0;
    cut = cut_x = cut_width = cut_y = cut_height = 0;
    image_width = image_height = 0;
    is_movie = 0;
    drawn_opacity = -1;
  }
}

bool Picture::Step_Countdown() {
  countdown = std::max(countdown - The_Screen_Metrics.frame_interval, -1);
  return true;
}

double Picture::In_Force(double target, double start) const {
  return target + (start - target) * Countdown_In_Force() / Length_In_Force();
}

int32_t Picture::In_Force(int32_t target, int32_t start) const {
  return int32_t(target + int64_t(start - target) * Countdown_In_Force() / Length_In_Force());
}

void Picture::Release_Own_Graphs() {
  Drop_Filter_Copy();
  if (private_graph != 0) {
    for (int32_t cell : private_cell_graphs) Graph_Delete(cell);
    Graph_Delete(private_graph);
    if (graph == private_graph) {
      graph = 0;
      cell_graphs.clear();
    }
    private_graph = 0;
    private_cell_graphs.clear();
  }
}

int32_t Tint_Of_Percent(int32_t percent) { return int32_t((percent - 100) * 2.55); }

void Colour_Percents(int32_t colour, int32_t out[3]) {
  out[0] = colour / 65536;
  out[1] = (colour % 65536) / 256;
  out[2] = colour % 256;
}

void Anchor_Offset(int anchor, int32_t width, int32_t height, int32_t* ox, int32_t* oy) {
  static const int across[7] = {0, 1, 0, 2, 2, 1, 1}; // in halves
  static const int down[7] = {0, 1, 2, 0, 2, 0, 2};
  if (anchor < 0 || anchor > 6) anchor = 0;
  *ox = across[anchor] == 1 ? width / 2 : across[anchor] == 2 ? width : 0;
  *oy = down[anchor] == 1 ? height / 2 : down[anchor] == 2 ? height : 0;
}

int32_t Movie_Volume_Value(int32_t percent, int32_t master_percent) {
  int64_t product = int64_t(percent) * master_percent / 100;
  double rest = double(100 - product);
  int64_t value = 10000 - int64_t(int64_t(rest * rest * rest) / 100);
  // A product above 100 % or below 0 % stays inside the device's range.
  return int32_t(std::clamp<int64_t>(value, 0, 10000));
}
