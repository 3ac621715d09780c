// The per-frame update of a picture, its delayed operations, its erase and
// its properties.
#include <algorithm>
#include <cmath>

#include "data/game_settings.h"
#include "pictures/picture.h"
#include "pictures/picture_effects.h"
#include "pictures/picture_image_cache.h"
#include "pictures/picture_map_view.h"
#include "pictures/picture_watch.h"
#include "pictures/screen_state.h"
#include "platform/movie.h"
#include "shell/globals.h"
#include "shell/input_state.h"
#include "shell/run_settings.h"
#include "shell/screen_metrics.h"

namespace {

// Argument n of a queued entry; 0 when the entry is shorter, so a damaged
// queue never reads past its end.
int32_t Queued(const std::vector<int32_t>& entry, size_t n) { return n < entry.size() ? entry[n] : 0; }

// Angle sum of the chain of vectors from the mouse to the points; a point
// under the mouse (a vector of no length) counts as over.
double Angle_Sum(const double* px, const double* py, int count, double mx, double my, bool* on_corner) {
  // The angles between neighbouring points, seen from the mouse, add up to a full turn (about
  // 6.283) when the mouse is inside the outline and to less when it is outside.
  double sum = 0;
  for (int k = 0; k < count; k++) {
    double ax = px[k] - mx, ay = py[k] - my;
    double bx = px[(k + 1) % count] - mx, by = py[(k + 1) % count] - my;
    // Lengths are cut to whole pixels, so a point less than one pixel away from the mouse already
    // counts as a corner hit.
    double la = std::trunc(std::hypot(ax, ay)), lb = std::trunc(std::hypot(bx, by));
    if (la == 0 || lb == 0) {
      *on_corner = true;
      return 0;
    }
    // The cut lengths can push the quotient past 1: two vectors (1, 1) give 2 / (1 * 1) = 2.
    // Without the clamp acos would return NaN and spoil the whole sum.
    sum += std::acos(std::clamp((ax * bx + ay * by) / (la * lb), -1.0, 1.0));
  }
  return sum;
}

} // namespace

// Due operations run first, so a change they start is already counted down in the same update. The
// effect countdowns, the movie and finally the fade or the ordinary movement follow.
void Picture::Update() {
  const int step = The_Screen_Metrics.frame_interval;
  for (size_t i = 0; i < delay_queue.size();) {
    // Entry 0 is the remaining delay, read without a length check, so a queued entry must never be
    // empty. With a step of 16, a delay of 30 goes to 14, then to -2, and the operation runs on
    // the third update.
    if (delay_queue[i][0] > 0) {
      delay_queue[i][0] -= step;
      i++;
      continue;
    }
    // This is a copy because the entry leaves the queue before its arguments are read.
    const std::vector<int32_t> e = delay_queue[i];
    // The queued text (a string picture's may be as long as a string) moves
    // into the operation, uncopied.
    std::vector<std::string> texts;
    // Texts pair with entries by index, and the list of texts may be shorter. Both are erased at
    // the same index so that later pairs stay together.
    if (i < delay_texts.size()) {
      texts = std::move(delay_texts[i]);
      delay_texts.erase(delay_texts.begin() + long(i));
    }
    std::string name = texts.empty() ? std::string() : std::move(texts[0]);
    // The next entry slides into index i, which is why i does not advance on this path.
    delay_queue.erase(delay_queue.begin() + long(i));
    auto q = [&e](size_t n) { return Queued(e, n); };
    // Entry 1 selects the operation and its arguments start at entry 2. The delay is passed as 0
    // in each call; otherwise the operation would be queued again instead of carried out.
    switch (q(1)) {
    case 0:
    case 4:
      Setup(q(2), q(3), q(4), q(5), q(6), q(7), q(8), q(9), q(10), q(11), q(12), q(13), q(14), 0, q(15), q(1),
            std::move(name));
      break;
    case 1:
      Setup_Text(q(2), q(3), q(4), q(5), q(6), q(7), q(8), q(9), q(10), q(11), q(12), 0, q(13),
                 std::move(name));
      break;
    case 2: Move(q(2), q(3), q(4), q(5), q(6), q(7), q(8), q(9), q(10), q(11), 0, q(12)); break;
    case 3: Erase(q(2), 0, q(3)); break;
    case 5:
      Setup_Free_Transform(q(2), q(3), q(4), q(5), q(6), q(7), q(8), q(9), q(10), q(11), q(12), q(13), q(14),
                           q(15), q(16), q(17), q(18), q(19), q(20), 0, q(21), 5, std::move(name));
      break;
    case 6:
      Move_Free_Transform(q(2), q(3), q(4), q(5), q(6), q(7), q(8), q(9), q(10), q(11), q(12), q(13), q(14),
                          q(15), q(16), q(17), 0, q(18));
      break;
    default: break;
    }
    // The watch line kept when the operation was queued.
    if (The_Run_Settings.test_play != 0 && Debug_Window_Visible >= 1 && texts.size() > 1 && !texts[1].empty())
      Append_Picture_Watch_Line(texts[1]);
  }
  if (is_text) text_box.Advance();
  for (int32_t* c : {&flash_countdown, &flash2_countdown, &colour_factors_countdown, &offset_countdown})
    if (*c > 0) --*c;
  // Each time the phase runs out, one count is used up and the phase starts again. The test
  // against INT32_MIN keeps the decrement from overflowing.
  if (shake_count > 0 && shake_phase > INT32_MIN && --shake_phase <= 0) {
    // An endless shake (100000 swings or more) steps between two counts.
    if (shake_count >= 100000 && shake_count % 2 == 0)
      shake_count++;
    else
      shake_count--;
    shake_phase = Twice_Period(shake_period);
  }
  // When a change ends, its start value takes the target, so nothing of the old start is left for
  // the next change. The fx11 to fx14 values below follow the same rule.
  if (fx4_countdown > 0 && --fx4_countdown == 0) fx4_percent_start = fx4_percent;
  if (blink_period > 0) {
    // Mode 0 runs through twice the period and mode 1 through one: with a period of 10 the phases
    // are 0 to 19 and 0 to 9. The 64-bit sum cannot overflow for large saved values.
    if (blink_mode == 0) blink_phase = int32_t((int64_t(blink_phase) + 1) % (2 * int64_t(blink_period)));
    if (blink_mode == 1) blink_phase = int32_t((int64_t(blink_phase) + 1) % blink_period);
  }
  if (wave_period > 0) {
    // The phase keeps falling below 0 until it reaches -wave_c, and only then restarts; with
    // wave_c at 5 it restarts on reaching -5.
    wave_phase = int32_t(std::max<int64_t>(int64_t(wave_phase) - 1, INT32_MIN));
    if (wave_phase <= -int64_t(wave_c)) wave_phase = Twice_Period(wave_period);
  }
  if (anim_step_frames > 0 && --anim_step_countdown == 0) {
    // The range may run backwards: first 5 and last 2 give -1 and the order 5, 4, 3, 2. Equal ends
    // give 0, so the number stands still.
    const int32_t s = anim_last > anim_first ? 1 : anim_last < anim_first ? -1 : 0; // the step's direction
    switch (anim_mode) {
    case 0:
      // Mode 0 plays once. The last number is held for one full step before the zero step length
      // ends the animation.
      if (anim_current == anim_last) {
        anim_step_frames = 0;
      } else {
        anim_step_countdown = anim_step_frames;
        pattern = anim_current += s;
      }
      break;
    case 1:
      anim_step_countdown = anim_step_frames;
      // Mode 1 wraps from the last number straight to the first: 1, 2, 3, 1, 2, 3.
      anim_current = anim_current == anim_last ? anim_first : anim_current + s;
      break;
    case 2:
      anim_step_countdown = anim_step_frames;
      // Modes 2 and -2 are the two directions of a back-and-forth run. The turn takes its step at
      // once, so an end is not repeated: 1, 2, 3, 2, 1, 2.
      if (anim_current == anim_last) {
        anim_mode = -2;
        anim_current -= s;
      } else {
        anim_current += s;
      }
      break;
    case -2:
      anim_step_countdown = anim_step_frames;
      if (anim_current == anim_first) {
        anim_mode = 2;
        anim_current += s;
      } else {
        anim_current -= s;
      }
      break;
    default: break;
    }
  }
  // The pair stays active while a change runs, even one towards 0, and also in the update that
  // ends it. The flag drops one update later at the earliest.
  fx_pair_active = true;
  if (fx11_countdown > 0) {
    if (--fx11_countdown == 0) fx11_a_start = fx11_a, fx11_b_start = fx11_b;
  } else if (fx11_a == 0 && fx11_b == 0) {
    fx_pair_active = false;
  }
  fx_zoom_active = true;
  if (fx12_countdown > 0) {
    // The neutral value here is 100 percent, not 0 as for the other pair.
    if (--fx12_countdown == 0) fx12_zoom_x_start = fx12_zoom_x, fx12_zoom_y_start = fx12_zoom_y;
  } else if (fx12_zoom_x == 100 && fx12_zoom_y == 100) {
    fx_zoom_active = false;
  }
  fx_single_active = true;
  if (fx13_countdown > 0 && --fx13_countdown == 0) fx13_value_start = fx13_value;
  if (fx14_countdown > 0 && --fx14_countdown == 0) fx14_value_start = fx14_value;
  // This test comes after both countdowns, so unlike the two flags above it can drop in the very
  // update that ends a change.
  if (fx13_countdown == 0 && fx14_countdown == 0 && fx13_value == 0 && fx14_value == 0)
    fx_single_active = false;
  // A one-time request puts the recorded position, speed, volume and play state back onto the
  // movie. It must come before the block below, which overwrites movie_position with what the
  // movie reports.
  if (movie_reapply == 1) {
    movie_reapply = 0;
    Movie_Graph_Seek(graph, movie_position);
    Movie_Graph_Set_Speed(graph, movie_speed * 0.01);
    Movie_Graph_Set_Volume(graph, Movie_Volume_Value(movie_volume, The_Screen_State.volume_percent[0]));
    if (movie_playing == 1)
      Movie_Graph_Play(graph, 1, 0);
    else
      Movie_Graph_Pause(graph, 0);
  }
  if (is_movie) {
    // The old state is kept so that looping reacts only to a change from playing to stopped; a
    // movie already recorded as stopped is not restarted.
    const int32_t was_playing = movie_playing;
    movie_position = Movie_Graph_Tell(graph);
    movie_playing = Movie_Graph_Get_State(graph) ? 1 : 0;
    if (movie_loop == 1 && was_playing == 1 && movie_playing == 0) {
      Movie_Graph_Seek(graph, 0);
      movie_position = 0;
      Movie_Graph_Play(graph, 1, 0);
      movie_playing = 1;
    }
  }
  if (fading_out) {
    countdown -= step;
    if (countdown <= 0) Remove();
  } else {
    Step_Countdown();
  }
}

// A delayed erase is queued as operation 3, which Update later passes back here with a delay of 0.
// An erase during a running fade is ignored, so it neither restarts nor shortens the fade.
void Picture::Erase(int frames, int delay, int colour) {
  if (delay >= 1) {
    Queue_Delayed({delay, 3, frames, colour}, std::string());
    return;
  }
  if (fading_out) return;
  // The fade starts from the opacity in force. A picture shown without a
  // change still has its fade-in start of 0, which would make the fade-out
  // begin invisible and then come back.
  opacity_start = opacity = In_Force(opacity, opacity_start);
  countdown = length = frames;
  std::copy(std::begin(tint), std::end(tint), tint_start);
  // With the keep bit set, the tint's start and target stay equal and the tint does not change
  // during the fade.
  if (!(colour & Picture_Keep_Tint)) {
    int32_t percent[3];
    Colour_Percents(colour, percent);
    for (int c = 0; c < 3; c++) tint[c] = Tint_Of_Percent(percent[c]);
  }
  fading_out = true;
  // Without a duration the picture counts as erased at once for Get_Property kinds 8 and 9, while
  // Remove follows when Update next handles the fade.
  if (frames <= 0) {
    Drop_Filter_Copy();
    erase_pending = true;
    graph = previous_graph = 0;
  }
}

void Picture::Remove() {
  Mark_Image_Name(image_name, 0, id);
  Drop_Filter_Copy();
  erase_pending = unset = true;
  previous_graph = graph = 0;
}

// Unknown kinds give -1, as do text and corner queries on pictures that do not have them. Kind 8
// is more than a read, since it calls Draw.
int Picture::Get_Property(int kind) {
  const Picture_Map_View view = Current_Map_View();
  // For a map-linked picture the scroll position is taken off to get screen coordinates: a
  // display_x of 400 takes off 100.
  const int32_t map_x = map_linked ? view.display_x / 4 : 0;
  const int32_t map_y = map_linked ? view.display_y / 4 : 0;
  auto corner = [&](int k, bool is_y) {
    if (!free_transform) return -1;
    return is_y ? int(std::trunc(In_Force(corner_y[k], corner_y_start[k]) - map_y))
                : int(std::trunc(In_Force(corner_x[k], corner_x_start[k]) - map_x));
  };
  switch (kind) {
  case 0:
  case 1: {
    const bool is_y = kind == 1;
    const int32_t shake = is_y ? shake_offset_y : shake_offset_x, map = is_y ? map_y : map_x;
    if (free_transform) {
      int32_t s = 0;
      for (int k = 0; k < 4; k++)
        s = int32_t(std::trunc(s + (is_y ? In_Force(corner_y[k], corner_y_start[k])
                                         : In_Force(corner_x[k], corner_x_start[k]))));
      // The position of a free-transformed picture is the mean of its corners: x values 10, 110,
      // 10 and 110 give 240 / 4 = 60.
      return s / 4 + shake - map;
    }
    return int(std::trunc((is_y ? In_Force(y, y_start) : In_Force(x, x_start)) - map + shake));
  }
  case 2: return window_mode ? int(std::trunc(divisions_x * zoom_x / 100.0)) : width;
  case 3: return window_mode ? int(std::trunc(divisions_y * zoom_y / 100.0)) : height;
  case 4: return pattern;
  case 5: return In_Force(opacity, opacity_start);
  case 6: return In_Force(angle, angle_start);
  case 7: {
    double zx = In_Force(zoom_x, zoom_x_start);
    // One number has to stand for both zooms, so y is reported only when x is exactly 100.
    return zx == 100.0 ? int(std::trunc(In_Force(zoom_y, zoom_y_start))) : int(std::trunc(zx));
  }
  case 8: {
    if (erase_pending) return 0;
    Draw(0);
    const double mx = The_Input_State.mouse_x, my = The_Input_State.mouse_y;
    // Angles are in tenths of a degree, so 900 becomes a quarter turn. A running fx13 change
    // counts at its present value: from 0 to 900 with 5 of 10 left adds 450.
    const double r =
        (In_Force(angle, angle_start) +
         (fx13_value - (fx13_value - fx13_value_start) * fx13_countdown / std::max(fx13_length, 1))) *
        3.1415926535 / 1800;
    if (The_Game_Settings.Word(Word_Data_Version) >= 230 && !window_mode && (free_transform || r != 0)) {
      bool on_corner = false;
      if (free_transform) {
        // These are both ways of splitting the quad, along corners 0-3 and along 1-2. One split is
        // enough for a convex shape; using both also covers one with a corner bent inwards.
        static const int triangles[4][3] = {{0, 1, 3}, {0, 3, 2}, {0, 1, 2}, {1, 3, 2}};
        for (const auto& t : triangles) {
          double px[3], py[3];
          for (int k = 0; k < 3; k++) px[k] = drawn_corner_x[t[k]], py[k] = drawn_corner_y[t[k]];
          // The limit is a full turn less 0.05, which leaves room for the error of the cut
          // lengths.
          if (Angle_Sum(px, py, 3, mx, my, &on_corner) > 6.233185307 || on_corner) return 1;
        }
        return 0;
      }
      const double cx = std::trunc((drawn_left + drawn_right) * 0.5),
                   cy = std::trunc((drawn_top + drawn_bottom) * 0.5);
      // The corners go round the outline in order, as Angle_Sum joins each point to the next; a
      // crossed order would give wrong sums.
      const double ux[4] = {drawn_left, drawn_right, drawn_right, drawn_left};
      const double uy[4] = {drawn_top, drawn_top, drawn_bottom, drawn_bottom};
      double px[4], py[4];
      for (int k = 0; k < 4; k++) {
        px[k] = cx + (ux[k] - cx) * std::cos(r) - (uy[k] - cy) * std::sin(r);
        py[k] = cy + (ux[k] - cx) * std::sin(r) + (uy[k] - cy) * std::cos(r);
      }
      return Angle_Sum(px, py, 4, mx, my, &on_corner) > 6.233185307 || on_corner ? 1 : 0;
    }
    double l, rt, t, b;
    if (free_transform) {
      l = t = 1e18;
      rt = b = -1e18;
      for (int k = 0; k < 4; k++) {
        l = std::min(l, std::trunc(drawn_corner_x[k]));
        rt = std::max(rt, std::trunc(drawn_corner_x[k]));
        t = std::min(t, std::trunc(drawn_corner_y[k]));
        b = std::max(b, std::trunc(drawn_corner_y[k]));
      }
    } else {
      // The left edge may lie right of the right one, so the edges are sorted before the test.
      l = std::min(drawn_left, drawn_right), rt = std::max(drawn_left, drawn_right);
      t = std::min(drawn_top, drawn_bottom), b = std::max(drawn_top, drawn_bottom);
    }
    return mx >= l && mx <= rt && my >= t && my <= b ? 1 : 0;
  }
  // A fading picture still counts as present until its countdown reaches 0.
  case 9: return erase_pending ? 0 : !fading_out ? 1 : countdown > 0 ? 1 : 0;
  case 10: return is_text ? (text_box.Is_Shown_Up_To() ? 1 : 0) : -1;
  case 11: return int(std::trunc(In_Force(zoom_x, zoom_x_start)));
  case 12: return int(std::trunc(In_Force(zoom_y, zoom_y_start)));
  case 13:
  case 14:
  case 15:
  case 16:
  case 17:
  case 18:
  case 19:
  // Kinds run in x, y pairs per corner: 18 gives 5 / 2 = 2 and 5 % 2 = 1, the y of corner 2.
  case 20: return corner((kind - 13) / 2, (kind - 13) % 2 == 1);
  case 21: {
    int32_t position = Movie_Graph_Tell(graph);
    int32_t length_ms = Get_Property(22);
    // A stopped movie may rest just short of its end, so the last 24 ms count as the end: 4980 of
    // 5000 returns 5000.
    if (movie_playing == 0 && length_ms > 0 && length_ms - position <= 24) return length_ms;
    return position;
  }
  case 22: {
    // 300 frames of 33333 each give 9999900 / 1000 = 9999; the product is 64-bit because long
    // movies would overflow 32 bits.
    int64_t frame_time = std::max<int64_t>(Movie_Graph_Get_Frame_Time(graph), 1);
    return int(int64_t(Movie_Graph_Get_Frame_Count(graph)) * frame_time / 1000);
  }
  default: return -1;
  }
}
