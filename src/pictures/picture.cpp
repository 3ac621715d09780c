/*
 * Puts a picture into its unset state, runs the countdown of its change, blends values by it and
 * frees the graphs the picture owns, next to the number conversions for colours, anchors and movie
 * volume. The countdown falls to -1 and the blending counts negative values as 0, so a finished
 * change rests exactly on its target.
 */
#include "pictures/picture.h"

#include <algorithm>
#include <cmath>

#include "platform/graph.h"
#include "shell/globals.h"
#include "shell/screen_metrics.h"

Picture::Picture() { Reset(); }

// Handles are only overwritten here, not deleted, so owned graphs must be released beforehand; the
// private graph, the cell lists and the file names keep their values.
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
    Reset_Effects();
    std::fill(std::begin(shown_by), std::end(shown_by), -1);
    std::fill(std::begin(moved_by), std::end(moved_by), -1);
    shape = shape_param = -1;
    shape_filled = 1;
    nearest_sampling = 0;
    movie_position = movie_playing = -1;
    movie_loop = movie_reapply = 0;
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
  // Truncation acts on the remaining difference: halfway from 0 to 255 gives 255 - 127 = 128,
  // halfway back gives 127.
  return int32_t(target + int64_t(start - target) * Countdown_In_Force() / Length_In_Force());
}

void Picture::Release_Own_Graphs() {
  // The filter copy goes first, because dropping it puts the unfiltered graph back, which may be
  // the private one tested below.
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
  // Higher bits spill into the first channel: with Picture_Keep_Tint still set it reads 256 too
  // much.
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
  // Cubic fall-off: a product of 50 gives 10000 - 125000 / 100 = 8750.
  double rest = double(100 - product);
  int64_t value = 10000 - int64_t(int64_t(rest * rest * rest) / 100);
  // A product above 100 % or below 0 % stays inside the device's range.
  return int32_t(std::clamp<int64_t>(value, 0, 10000));
}
