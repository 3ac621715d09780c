// The effects of one picture: the effect fields the update counts on and the
// drawing turns into colours, offsets, zooms and angles; the movie controls;
// and the filters, which work on a private copy of the picture's image.
#include "pictures/picture_effects.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "pictures/picture_image_cache.h"
#include "pictures/screen_state.h"
#include "platform/graph.h"
#include "platform/movie.h"
#include "shell/globals.h"
#include "shell/screen_metrics.h"

namespace {

// Cells of `width` x `height` over `whole`, `down` rows of `across`, row by row.
std::vector<int32_t> Grid_Cells(int32_t whole, int32_t across, int32_t down, int32_t width, int32_t height) {
  std::vector<int32_t> cells;
  for (int32_t r = 0; r < down; r++)
    for (int32_t c = 0; c < across; c++)
      cells.push_back(Graph_Derive_Region(c * width, r * height, width, height, whole));
  return cells;
}

} // namespace

int32_t Twice_Period(int32_t period) {
  return int32_t(std::clamp<int64_t>(2 * int64_t(period), INT32_MIN, INT32_MAX));
}

int64_t Effect_Towards(int64_t target, int64_t start, int64_t countdown, int64_t length) {
  return target - (target - start) * countdown / std::max<int64_t>(length, 1);
}

namespace {

// A value in force of a timed effect field, its countdown not below 0.
int32_t Effect_In_Force(int32_t target, int32_t start, int32_t countdown, int32_t length) {
  return int32_t(Effect_Towards(target, start, std::max(countdown, 0), length));
}

// Starts a timed change of one effect value towards `to` over `frames`: the
// value in force becomes the start.
void Start_Change(int32_t& value, int32_t& start, int32_t& length, int32_t& countdown, int32_t to,
                  int32_t frames) {
  start = Effect_In_Force(value, start, countdown, length);
  value = to;
  length = countdown = frames;
}

// The same for a pair of values that share one countdown.
void Start_Pair_Change(int32_t& x, int32_t& x_start, int32_t& y, int32_t& y_start, int32_t& length,
                       int32_t& countdown, int32_t to_x, int32_t to_y, int32_t frames) {
  int32_t length_y = length, countdown_y = countdown;
  Start_Change(y, y_start, length_y, countdown_y, to_y, frames);
  Start_Change(x, x_start, length, countdown, to_x, frames);
}

bool Is_Filter_Code(int code) {
  return (code >= Effect_Filter_Hsb && code <= Effect_Filter_Invert) || code == Effect_Filter_Level;
}

} // namespace

int32_t Pack_Effect_Colour(int red, int green, int blue) {
  auto channel = [](int v) { return std::clamp(v / 2 + 100, 0, 200); };
  return channel(red) << 16 | channel(green) << 8 | channel(blue);
}

int32_t Filter_Hue(int hue) { return ((hue % 360) + 180) % 360 - 180; }

void Filter_Blur_Width_Power(int strength, int* width, int* power) {
  *width = strength <= 7 ? 8 : strength <= 11 ? 16 : 32;
  // Computed wide and kept in range: a script's strength must not overflow.
  // The blur itself caps the strength, so its cost has a bound.
  const int64_t power64 = int64_t(std::clamp(strength, 0, 16)) * (int64_t(strength) + 1) * 10;
  *power = int(std::clamp<int64_t>(power64, 0, INT32_MAX));
}

void Picture::Apply_Effect(int code, int a, int b, int c, int d) {
  // Durations come in sixtieths of a second; the filters' operands are no durations.
  const int step = std::max(The_Screen_Metrics.frame_interval, 1);
  if (d >= 2 && !Is_Filter_Code(code)) d /= step;
  switch (code) {
  case Effect_Flash:
    flash_colour = Pack_Effect_Colour(a, b, c);
    flash_length = flash_countdown = d;
    break;
  case Effect_Colour_Factors: {
    int32_t target[3], start[3];
    Colour_Percents(colour_factors, target);
    Colour_Percents(colour_factors_start, start);
    int32_t now[3];
    for (int k = 0; k < 3; k++)
      now[k] = std::clamp(
          Effect_In_Force(target[k], start[k], colour_factors_countdown, colour_factors_length), 0, 200);
    colour_factors_start = now[0] << 16 | now[1] << 8 | now[2];
    colour_factors = Pack_Effect_Colour(a, b, c);
    colour_factors_length = colour_factors_countdown = d;
    break;
  }
  case Effect_Offset:
    Start_Pair_Change(offset_x, offset_x_start, offset_y, offset_y_start, offset_length, offset_countdown, a,
                      b, d);
    break;
  case Effect_Shake:
    shake_x = a;
    shake_y = b;
    shake_count = c;
    shake_period = std::max(d, 1);
    shake_phase = Twice_Period(shake_period);
    break;
  case Effect_Point_Zoom: {
    const int32_t percent = Effect_In_Force(fx4_percent, fx4_percent_start, fx4_countdown, fx4_length);
    if (percent == 100) {
      fx4_x_start = a;
      fx4_y_start = b;
    } else {
      fx4_x_start = Effect_In_Force(fx4_x, fx4_x_start, fx4_countdown, fx4_length);
      fx4_y_start = Effect_In_Force(fx4_y, fx4_y_start, fx4_countdown, fx4_length);
    }
    fx4_percent_start = percent;
    fx4_x = a;
    fx4_y = b;
    fx4_percent = c;
    fx4_length = fx4_countdown = d;
    break;
  }
  case Effect_Blink_Double:
  case Effect_Blink_Single:
    blink_colour = Pack_Effect_Colour(a, b, c);
    blink_period = d;
    blink_phase = 0;
    blink_mode = code == Effect_Blink_Double ? 0 : 1;
    break;
  case Effect_Zoom_Pulse:
    wave_a = a;
    wave_b = b;
    wave_c = c;
    wave_period = d;
    wave_phase = Twice_Period(d);
    break;
  case Effect_Animate_Once:
  case Effect_Animate_Loop:
  case Effect_Animate_Round:
    anim_first = anim_current = a;
    anim_last = b;
    anim_step_countdown = anim_step_frames = d;
    anim_mode = code - Effect_Animate_Once;
    break;
  case Effect_Axis_Offset:
    Start_Pair_Change(fx11_a, fx11_a_start, fx11_b, fx11_b_start, fx11_length, fx11_countdown, a, b, d);
    break;
  case Effect_Zoom_Factor:
    Start_Pair_Change(fx12_zoom_x, fx12_zoom_x_start, fx12_zoom_y, fx12_zoom_y_start, fx12_length,
                      fx12_countdown, a, b, d);
    break;
  case Effect_Angle_Offset:
    Start_Change(fx13_value, fx13_value_start, fx13_length, fx13_countdown, a, d);
    break;
  case Effect_Opacity_Offset:
    Start_Change(fx14_value, fx14_value_start, fx14_length, fx14_countdown, a, d);
    break;
  case Effect_Flash_Rise_Fall:
    flash2_colour = Pack_Effect_Colour(a, b, c);
    flash2_length = flash2_countdown = d;
    break;
  case Effect_Movie_Speed:
    if (a > 0) {
      Movie_Graph_Set_Speed(graph, a * 0.01);
      Movie_Graph_Play(graph, 1, 0);
      movie_speed = a;
      movie_playing = 1;
    } else {
      Movie_Graph_Pause(graph, 0);
      movie_speed = 0;
      movie_playing = 0;
    }
    break;
  case Effect_Movie_Seek:
    Movie_Graph_Seek(graph, a);
    movie_position = a;
    break;
  case Effect_Movie_Volume:
    Movie_Graph_Set_Volume(graph, Movie_Volume_Value(a, The_Screen_State.volume_percent[0]));
    movie_volume = a;
    break;
  case Effect_Filter_Hsb:
  case Effect_Filter_Hsb_Absolute:
  case Effect_Filter_Blur:
  case Effect_Filter_Invert:
  case Effect_Filter_Level:
    if (is_text || shape >= 0 || is_movie == 1) break;
    filters.push_back({code - Effect_Filter_Hsb, a, b, c, d});
    Apply_Filter(filters.back());
    break;
  case Effect_Reset: Reset_Effects(); break;
  case Effect_Remove_Filters:
    Drop_Filter_Copy();
    // Only a plain image gets cells back here: a window frame's divisions are
    // its size in pixels, and strings and shapes have no cells.
    if (cell_graphs.empty() && graph > 0 && !is_text && !window_mode && shape < 0)
      cell_graphs = Grid_Cells(graph, divisions_x, divisions_y, width, height);
    break;
  default: break;
  }
}

void Picture::Reset_Effects() {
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
  fx_zoom_active = fx_single_active = fx_pair_active = false;
}

void Picture::Make_Filter_Copy() {
  if (filter_graph != -1) return;
  const int32_t across = window_mode ? 3 : divisions_x, down = window_mode ? 3 : divisions_y;
  // The compositor draws into a graph with alpha in either drawing mode, so
  // the copy is always made by drawing the image into a new drawable graph;
  // the cells it replaces belong to the image cache and are kept, not deleted.
  const int32_t copy = Graph_Make_Drawable(std::max(image_width, 1), std::max(image_height, 1), 1);
  if (copy == -1) return;
  const int old_target = Draw_Get_Screen();
  int old_mode = 0, old_param = 255, old_r = 255, old_g = 255, old_b = 255;
  Draw_Get_Blend_Mode(&old_mode, &old_param);
  Draw_Get_Bright(&old_r, &old_g, &old_b);
  const int old_mask = Mask_Screen_Is_Active();
  Mask_Screen_Set_Active(0);
  Draw_Set_Screen(copy);
  Draw_Set_Blend_Mode(Blend_None, 255);
  Draw_Set_Bright(255, 255, 255);
  Draw_Graph(0, 0, graph, 1);
  Draw_Set_Screen(old_target);
  Draw_Set_Blend_Mode(old_mode, old_param);
  Draw_Set_Bright(old_r, old_g, old_b);
  Mask_Screen_Set_Active(old_mask);
  filter_graph = copy;
  filter_source_graph = graph;
  filter_cell_graphs = cell_graphs;
  graph = filter_graph;
  cell_graphs.clear();
  if (cut)
    cell_graphs.push_back(Graph_Derive_Region(0, 0, image_width, image_height, graph));
  else
    cell_graphs = Grid_Cells(graph, across, down, width, height);
}

void Picture::Drop_Filter_Copy() {
  if (filter_graph == -1) return;
  for (int32_t cell : cell_graphs) Graph_Delete(cell);
  Graph_Delete(filter_graph);
  graph = filter_source_graph;
  cell_graphs = filter_cell_graphs;
  filter_cell_graphs.clear();
  filter_graph = filter_source_graph = -1;
  filters.clear();
}

void Picture::Apply_Filter(const std::vector<int32_t>& record) {
  if (is_text || shape >= 0 || record.empty()) return;
  Make_Filter_Copy();
  if (filter_graph == -1) return;
  auto arg = [&record](size_t n) { return n < record.size() ? record[n] : 0; };
  switch (record[0]) {
  case Picture_Filter_Hsb:
    Graph_Apply_Filter(graph, Filter_Hsb, 0, Filter_Hue(arg(1)), arg(2), arg(3));
    break;
  case Picture_Filter_Hsb_Absolute: Graph_Apply_Filter(graph, Filter_Hsb, 1, arg(1), arg(2), arg(3)); break;
  case Picture_Filter_Blur: {
    int width = 8, power = 0;
    Filter_Blur_Width_Power(arg(1), &width, &power);
    Graph_Apply_Filter(graph, Filter_Blur, width, power);
    break;
  }
  case Picture_Filter_Invert: Graph_Apply_Filter(graph, Filter_Invert); break;
  case Picture_Filter_Level: {
    auto level = [](int32_t v) { return std::clamp(v, 0, 255); };
    Graph_Apply_Filter(graph, Filter_Level, level(arg(1)), level(arg(2)), 100, level(arg(3)), level(arg(4)));
    break;
  }
  default: break;
  }
}

void Picture::Reapply_Filters() {
  if (filters.empty()) return;
  const std::vector<std::vector<int32_t>> records = filters;
  Drop_Filter_Copy();
  filters = records;
  for (const std::vector<int32_t>& record : records) Apply_Filter(record);
}

void Picture::Rederive_Cells() {
  if (screenshot_kind < 1) return;
  const int32_t shot =
      screenshot_kind == 1 ? The_Screen_State.map_shot_graph : The_Screen_State.full_shot_graph;
  graph = shot;
  // The cells live in the image cache's entry of the screenshot, made once
  // per new screenshot graph, so pictures sharing it share its cells.
  Picture_Image_Cache& cache = The_Picture_Image_Cache;
  for (size_t i = 0; i < cache.names.size(); i++) {
    if (cache.names[i] != image_name || cache.divisions_x[i] != divisions_x ||
        cache.divisions_y[i] != divisions_y)
      continue;
    if (cache.graphs[i] != shot) {
      for (int32_t cell : cache.cell_graphs[i]) Graph_Delete(cell);
      cache.graphs[i] = shot;
      cache.cell_graphs[i] =
          Grid_Cells(shot, divisions_x, divisions_y, cache.cell_widths[i], cache.cell_heights[i]);
    }
    cell_graphs = cache.cell_graphs[i];
    return;
  }
  cell_graphs.clear();
}
