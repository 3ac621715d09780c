// Drawing one picture: the values in force, the effect contributions, where
// the picture lies on the screen, and the drawing calls by its kind.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "data/game_settings.h"
#include "pictures/mask_layer.h"
#include "pictures/picture.h"
#include "pictures/picture_effects.h"
#include "pictures/picture_map_view.h"
#include "pictures/screen_state.h"
#include "platform/graph.h"
#include "shell/game_ini.h"
#include "shell/globals.h"
#include "shell/screen_metrics.h"
#include "text/text_draw.h"

namespace {

constexpr double Pi = 3.1415926535;

// Fractions of the width and height, in halves, per anchor.
const int Across_Halves[7] = {0, 1, 0, 2, 2, 1, 1};
const int Down_Halves[7] = {0, 1, 2, 0, 2, 0, 2};

// An anchor outside 0..6 counts as top-left, which keeps the lookups in both tables above in
// bounds.
int Anchor_Index(int anchor) { return anchor >= 0 && anchor <= 6 ? anchor : 0; }

// The mode of the library for a blend index.
int Blend_Mode_Of(int32_t blend) {
  // An index outside the table, Picture_Blend_Unchanged included, draws as plain alpha.
  static const int modes[5] = {Blend_Alpha, Blend_Add, Blend_Subtract, Blend_Multiply, Blend_Inverted_Source};
  return blend >= 0 && blend <= 4 ? modes[blend] : Blend_Alpha;
}

// Effect values come from scripts as any 32-bit numbers: they are counted in
// 64 bits (or doubles) and held to what the drawing can use, far beyond the
// screen and every colour step, yet well inside 32 bits when summed.
constexpr int64_t Held_Limit = 1 << 24;
int32_t Held(int64_t v) { return int32_t(std::clamp<int64_t>(v, -Held_Limit, Held_Limit)); }
// The clamp has to come before the cast, since converting a double beyond the 32-bit range is
// undefined; the cast then drops the fraction towards zero.
int32_t Held(double v) { return int32_t(std::clamp<double>(v, -double(Held_Limit), double(Held_Limit))); }
// Angles and opacities keep every 32-bit value.
int32_t Held_32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

} // namespace

// Works in game pixels until the drawing calls, which multiply by the screen scale S. Effects are
// added to target and start alike, so a running change keeps its course underneath them. The
// rectangle and corners are recorded before the visibility tests, so a transparent or off-screen
// picture still updates them, while an unset or erase-pending one keeps its old values.
void Picture::Draw(int draw_flag) {
  if (unset || erase_pending) return;
  // The length divides every blend below, so the field itself is raised to at least 1.
  if (length < 1) length = 1;
  // An idle countdown of -1 counts as 0, which makes each blend return its target.
  const int32_t c = std::max(countdown, 0), n = length;
  const int S = std::max(The_Screen_Metrics.scale, 1);
  const int version = The_Game_Settings.Word(Word_Data_Version);
  // During a fade the countdown drives the opacity, so the starts of position, corners, zoom and
  // angle are set to their targets; otherwise the picture would also travel while it disappears.
  if (fading_out) {
    std::copy(std::begin(corner_x), std::end(corner_x), corner_x_start);
    std::copy(std::begin(corner_y), std::end(corner_y), corner_y_start);
    x_start = x;
    y_start = y;
    zoom_x_start = zoom_x;
    zoom_y_start = zoom_y;
    angle_start = angle;
  }
  // The 64-bit product cannot overflow for 32-bit values, and the truncation applies to the
  // remaining difference: target 100, start 0, one frame of three left gives 100 - 33 = 67. The
  // double version below keeps the fraction.
  auto in_i = [c, n](int64_t t, int64_t s) { return int32_t(t + (s - t) * c / n); };
  auto in_d = [c, n](double t, double s) { return t + (s - t) * c / n; };

  // Colour offsets of the effects.
  int32_t effect[3] = {0, 0, 0};
  {
    int32_t p[3];
    // The flash starts at double strength and fades in a straight line: a channel of 150 % with
    // half the frames left adds 50 x 2.55 x 2 / 2, truncated to 127.
    if (flash_countdown > 0) {
      Colour_Percents(flash_colour, p);
      for (int k = 0; k < 3; k++)
        effect[k] += Held((p[k] - 100) * 2.55 * 2 * flash_countdown / std::max(flash_length, 1));
    }
    if (flash2_countdown > 0) {
      Colour_Percents(flash2_colour, p);
      // This flash rises and falls again: with length 20 the half is 10, so countdown 20 gives
      // weight 0, countdown 10 the full colour and countdown 5 half of it.
      const int32_t half = std::max(flash2_length / 2, 1), d = std::abs(flash2_countdown - half);
      for (int k = 0; k < 3; k++) effect[k] += Held((p[k] - 100) * 2.55 * (half - d) / half);
    }
    int32_t target[3], start[3];
    // These factors apply even at rest, where the neutral 100 % adds nothing. The step is doubled
    // compared with Tint_Of_Percent: 75 % gives -127 here, not -63.
    Colour_Percents(colour_factors, target);
    Colour_Percents(colour_factors_start, start);
    for (int k = 0; k < 3; k++) {
      const int32_t factor =
          colour_factors_countdown < 1
              ? target[k]
              : Held(Effect_Towards(target[k], start[k], colour_factors_countdown, colour_factors_length));
      effect[k] += Held((factor - 100) * 2.55 * 2);
    }
    // Mode 0 falls from weight 2 at phase 0 to 0 where phase equals period, then climbs again; the
    // other modes use the plain falling line. Doubles keep large script values from overflowing.
    if (blink_period > 0) {
      Colour_Percents(blink_colour, p);
      const double phase = blink_phase, period = blink_period;
      const double w =
          blink_mode == 0 ? 2.0 * std::abs(phase - period) / period : 2.0 * (period - phase) / period;
      for (int k = 0; k < 3; k++) effect[k] += Held((p[k] - 100) * 2.55 * w);
    }
  }
  // Position offsets (effect 2 and the shake).
  int32_t off_x = Held(Effect_Towards(offset_x, offset_x_start, offset_countdown, offset_length));
  int32_t off_y = Held(Effect_Towards(offset_y, offset_y_start, offset_countdown, offset_length));
  if (shake_count > 0 && shake_period > 0) {
    // Odd counts swing towards the positive side and even counts towards the negative, so the
    // direction flips whenever the count changes by one.
    const int sign = shake_count % 2 ? 1 : -1;
    // One swing goes out and back over two periods: with amplitude 10 and period 4, phase 2 gives
    // 5, phase 4 gives 10 and phase 6 gives 5 again.
    auto swing = [this](int64_t a) {
      const int64_t phase = shake_phase, period = shake_period;
      return Held(phase < period ? phase * a / period : a - a * (phase - period) / period);
    };
    off_x += sign * swing(shake_x);
    off_y += sign * swing(shake_y);
  }
  // Point zoom (effect 4).
  int32_t pz_x = 0, pz_y = 0, pz = 100;
  // Both ends are tested, because a zoom on its way back to 100 % still has a start that differs.
  // When skipped, pz stays 100 and the zoom further down moves nothing.
  if (fx4_percent != 100 || fx4_percent_start != 100) {
    const bool idle = fx4_countdown < 1;
    auto f4 = [&](int32_t t, int32_t s) {
      return idle ? Held(int64_t(t)) : Held(Effect_Towards(t, s, fx4_countdown, fx4_length));
    };
    pz_x = f4(fx4_x, fx4_x_start);
    pz_y = f4(fx4_y, fx4_y_start);
    pz = f4(fx4_percent, fx4_percent_start);
  }
  double zx = zoom_x, zy = zoom_y, zx0 = zoom_x_start, zy0 = zoom_y_start;
  // The effect zoom multiplies the picture's own zoom, whereas the wave below adds percentage
  // points after it and so is not scaled by it.
  if (fx_zoom_active) {
    auto f12 = [this](int32_t t, int32_t s) {
      return Held(Effect_Towards(t, s, fx12_countdown, fx12_length));
    };
    const double fx = f12(fx12_zoom_x, fx12_zoom_x_start) / 100.0,
                 fy = f12(fx12_zoom_y, fx12_zoom_y_start) / 100.0;
    zx *= fx, zx0 *= fx, zy *= fy, zy0 *= fy;
  }
  if (wave_period != 0 && wave_phase >= 0) {
    // t climbs from 0 to the period and returns to 0 at twice the period: wave_a 30 with period 10
    // adds 15 points at phase 5 and again at phase 15.
    const int64_t period = wave_period, t = period - std::abs(wave_phase - period);
    const int32_t grow_x = Held(std::trunc(double(wave_a) * double(t) / double(period)));
    const int32_t grow_y = Held(std::trunc(double(wave_b) * double(t) / double(period)));
    zx += grow_x, zx0 += grow_x;
    zy += grow_y, zy0 += grow_y;
  }
  int32_t ang = angle, ang0 = angle_start, opa = opacity, opa0 = opacity_start;
  // The same amount goes to target and start, so the blend of the two is shifted by that amount
  // without changing the speed of a running change.
  if (fx_single_active) {
    const int64_t a13 = Effect_Towards(fx13_value, fx13_value_start, fx13_countdown, fx13_length);
    const int64_t a14 = Effect_Towards(fx14_value, fx14_value_start, fx14_countdown, fx14_length);
    ang = Held_32(ang + a13), ang0 = Held_32(ang0 + a13);
    opa = Held_32(opa + a14), opa0 = Held_32(opa0 + a14);
  }
  // Positions lose their fraction before any blending, so the pictures move in whole game pixels.
  double px = std::trunc(x), py = std::trunc(y), px0 = std::trunc(x_start), py0 = std::trunc(y_start);
  double cx[4], cy[4];
  // The corners are blended right here, while the plain position stays split into target and start
  // until the anchor offsets, which may differ between the two, have been taken off.
  for (int k = 0; k < 4; k++)
    cx[k] = in_i(int64_t(corner_x[k]), int64_t(corner_x_start[k])),
    cy[k] = in_i(int64_t(corner_y[k]), int64_t(corner_y_start[k]));
  const double zxf = in_d(zx, zx0), zyf = in_d(zy, zy0);
  const int32_t angf = in_i(ang, ang0);
  // Angles are tenths of a degree, so 1800 is half a turn and 900 gives Pi / 2.
  const double rad = angf * Pi / 1800;
  // The pair is an offset along the picture's own axes, turned and zoomed with it: with a = 10, b
  // = 0 and zoom 100 %, an angle of 0 moves it 10 right, 900 moves it 10 down.
  if (fx_pair_active) {
    const double a = fx11_a - double(fx11_a - fx11_a_start) * fx11_countdown / std::max(fx11_length, 1);
    const double b = fx11_b - double(fx11_b - fx11_b_start) * fx11_countdown / std::max(fx11_length, 1);
    const double dx = std::trunc((std::sin(-rad) * b * zyf + std::cos(rad) * a * zxf) / 100);
    const double dy = std::trunc((std::sin(rad) * a * zxf + std::cos(rad) * b * zyf) / 100);
    px += dx, px0 += dx, py += dy, py0 += dy;
    for (int k = 0; k < 4; k++) cx[k] += dx, cy[k] += dy;
  }

  // Geometry in game pixels.
  const bool rotated = !(ang == ang0 && ang % 3600 == 0);
  // In window mode the divisions hold the full size in pixels and have no start value, so the same
  // size serves for both ends of the change.
  const int32_t W = window_mode ? divisions_x : width, H = window_mode ? divisions_y : height;
  const int32_t W0 = window_mode ? divisions_x : width_start, H0 = window_mode ? divisions_y : height_start;
  const int a1 = Anchor_Index(anchor), a0 = Anchor_Index(anchor_start);
  // Dividing by 200 covers both the halves and the percent: a centred width of 100 at 150 % moves
  // the left edge by 1 x 100 x 150 / 200 = 75. Each end uses its own anchor and zoom, so a change
  // of either glides instead of jumping.
  const double lt = px - std::trunc(Across_Halves[a1] * W * zx / 200),
               ls = px0 - std::trunc(Across_Halves[a0] * W0 * zx0 / 200);
  const double tt = py - std::trunc(Down_Halves[a1] * H * zy / 200),
               ts = py0 - std::trunc(Down_Halves[a0] * H0 * zy0 / 200);
  double left = in_i(int64_t(lt), int64_t(ls)), top = in_i(int64_t(tt), int64_t(ts));
  double right = left + std::trunc(W * zxf / 100), bottom = top + std::trunc(H * zyf / 100);
  // A negative zoom puts right before left. The nine-part frame needs ordered edges, while images
  // and shapes keep the order, which the gradients read as their direction.
  if (window_mode && shape == -1) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
  }
  double centre_x = (left + right) / 2, centre_y = (top + bottom) / 2;
  // The corners are zoomed and turned about their average point: at 200 % a corner 10 left of it
  // lands 20 left before turning.
  if (free_transform) {
    double mx = (cx[0] + cx[1] + cx[2] + cx[3]) / 4, my = (cy[0] + cy[1] + cy[2] + cy[3]) / 4;
    for (int k = 0; k < 4; k++) {
      const double dx = (cx[k] - mx) * zxf / 100, dy = (cy[k] - my) * zyf / 100;
      cx[k] = mx + dx * std::cos(rad) - dy * std::sin(rad);
      cy[k] = my + dx * std::sin(rad) + dy * std::cos(rad);
    }
  }
  // Map link: scroll, and the wrap of a looping map.
  if (map_linked) {
    // Cleared on each linked draw, because the wrap below adds its moves up.
    shake_offset_x = shake_offset_y = 0;
    const Picture_Map_View map = Current_Map_View();
    const double sx = map.display_x / 4, sy = map.display_y / 4;
    left -= sx, right -= sx, centre_x -= sx, top -= sy, bottom -= sy, centre_y -= sy;
    for (int k = 0; k < 4; k++) cx[k] -= sx, cy[k] -= sy;
    const int screen_w = The_Screen_Metrics.width / S, screen_h = The_Screen_Metrics.height / S;
    for (int axis = 0; axis < 2; axis++) {
      if (!(axis == 0 ? map.loop_x : map.loop_y)) continue;
      const int chip = The_Screen_Metrics.chip_size;
      const int map_size = (axis == 0 ? map.width : map.height) * chip;
      const int screen = axis == 0 ? screen_w : screen_h;
      // On a map smaller than the screen the lower limit moves out by half the gap: a map of 480
      // on a screen of 640 gives -80.
      const double limit = map_size >= screen ? 0 : -(screen - map_size) / 2;
      // The second pass can undo the first. On a map of 640 and a screen of 320, a left edge at
      // -400 moves to 240 and stays, while -10 moves to 630, beyond the screen, and returns to
      // -10, so a picture partly over the edge remains visible.
      for (int pass = 0; pass < 2; pass++) {
        // Turned pictures are tested by their centre, the average of their corners.
        double probe = free_transform ? (axis == 0 ? (cx[0] + cx[1] + cx[2] + cx[3]) / 4
                                                   : (cy[0] + cy[1] + cy[2] + cy[3]) / 4)
                       : rotated      ? (axis == 0 ? centre_x : centre_y)
                                      : (axis == 0 ? left : top);
        double move = probe < limit ? map_size : probe > screen ? -map_size : 0;
        if (move == 0) break;
        if (axis == 0) {
          left += move, right += move, centre_x += move, shake_offset_x += int32_t(move);
          for (double& v : cx) v += move;
        } else {
          top += move, bottom += move, centre_y += move, shake_offset_y += int32_t(move);
          for (double& v : cy) v += move;
        }
      }
    }
  }
  // Point zoom and offsets.
  auto zoom_about = [pz](double v, double centre) { return v + std::trunc((v - centre) * (pz - 100) / 100); };
  // Each coordinate moves away from the zoom point: 110 about 100 at 200 % becomes 120. The
  // offsets come afterwards, so they are not magnified. Moving the edges also resizes the
  // rectangle, but calls that take a scale must include pz themselves.
  left = zoom_about(left, pz_x) + off_x, right = zoom_about(right, pz_x) + off_x;
  top = zoom_about(top, pz_y) + off_y, bottom = zoom_about(bottom, pz_y) + off_y;
  centre_x = zoom_about(centre_x, pz_x) + off_x, centre_y = zoom_about(centre_y, pz_y) + off_y;
  for (int k = 0; k < 4; k++)
    cx[k] = zoom_about(cx[k], pz_x) + off_x, cy[k] = zoom_about(cy[k], pz_y) + off_y;
  // Recorded ahead of the early returns and of the clamping below, so these hold the unclamped
  // place even if nothing is drawn.
  drawn_left = left, drawn_right = right, drawn_top = top, drawn_bottom = bottom;
  if (free_transform)
    for (int k = 0; k < 4; k++) drawn_corner_x[k] = cx[k], drawn_corner_y[k] = cy[k];

  // Visibility.
  const bool image = !is_text && !window_mode;
  // A cell animation with a step time set overrides the pattern.
  int32_t cell = anim_step_frames > 0 ? anim_current : pattern;
  if (image) {
    if (cell_graphs.empty() || cell == 0) return;
    // The unsigned comparison also catches negative numbers, so they show the last cell just like
    // numbers that are too high.
    if (uint32_t(cell) > cell_graphs.size()) cell = int32_t(cell_graphs.size());
  }
  const int32_t opacity_now = in_i(opa, opa0);
  if (opacity_now < 1) return;
  // Only the rectangle is limited here; the centre and the free corners are not.
  if (The_Config_Settings.SoftModeFlag == 1) {
    left = std::clamp(left, -20000.0, 20000.0), right = std::clamp(right, -20000.0, 20000.0);
    top = std::clamp(top, -16000.0, 16000.0), bottom = std::clamp(bottom, -16000.0, 16000.0);
  }
  // Only upright images are skipped, since a turned or free one can reach outside this rectangle.
  // Taking the smaller and larger edge keeps the test right for a negative zoom.
  if (image && !rotated && !free_transform &&
      (std::min(left, right) > The_Screen_Metrics.width / S ||
       std::min(top, bottom) > The_Screen_Metrics.height / S || std::max(left, right) < 0 ||
       std::max(top, bottom) < -10))
    return;
  // Up to this point no drawing state has been touched, so a recording call can simply leave.
  if (draw_flag == 0) return;

  // Drawing.
  Set_Mask_Use(use_mask);
  // Read before the switch to nearest sampling, so that the last line of the method can put it
  // back.
  const int configured_filter = Draw_Get_Filter_Mode();
  if (nearest_sampling == 1) Draw_Set_Filter_Mode(0);
  // A fade scales the opacity by the frames left: 200 with 5 of 20 frames remaining draws at 50.
  const int32_t param = fading_out ? int32_t(int64_t(opacity_now) * c / n) : opacity_now;
  drawn_opacity = param;
  int32_t bright[3];
  const bool tone_darkens = id < 0 && version >= 306;
  bool second_pass = false;
  for (int k = 0; k < 3; k++) {
    // Brightness can only darken, as it is capped at 255: a sum of -100 gives 155, while +80 stays
    // at 255 and leaves the 80 to the additive second pass.
    bright[k] = std::min(255, 255 + in_i(tint[k], tint_start[k]) + effect[k]);
    // A negative screen tone is worked into the brightness of these pictures: a tone of -100 turns
    // 255 into 155. Positive tones are not applied here.
    if (tone_darkens && The_Screen_State.tone_current[k] < 0)
      bright[k] = bright[k] * (255 + The_Screen_State.tone_current[k]) / 255;
    // Either end of the tint change may call for the second pass; the amount added is still worked
    // out from the value in force.
    if (tint[k] + effect[k] > 0 || tint_start[k] + effect[k] > 0) second_pass = true;
  }
  // Runs once or twice per draw with the blend mode and brightness set outside it. A return inside
  // leaves only this body, so the state is still restored at the end.
  auto draw_body = [&]() {
    const float fs = float(S);
    if (image) {
      int32_t source = cell_graphs[size_t(cell - 1)], region = -1;
      // The cut region is a temporary handle made anew for each pass and deleted after use; -1
      // marks that there is none.
      if (cut) source = region = Graph_Derive_Region(cut_x, cut_y, cut_width, cut_height, source);
      if (free_transform) {
        // The corners are stored row by row but passed around the outline, hence index 3 before
        // index 2.
        Draw_Graph_Quad_F(float(cx[0]) * fs, float(cy[0]) * fs, float(cx[1]) * fs, float(cy[1]) * fs,
                          float(cx[3]) * fs, float(cy[3]) * fs, float(cx[2]) * fs, float(cy[2]) * fs, source,
                          1);
      } else if (!rotated) {
        Draw_Graph_Stretched(int(left) * S, int(top) * S, int(right) * S, int(bottom) * S, source, 1);
      } else if (version < 230) {
        // One scale: zoom X, or zoom Y where zoom X is 100, chosen for the
        // target and the start apart. Anchors 5 and 6 turn about a point half
        // the scaled width right of and half the scaled height above the centre.
        const double z = in_d(zx == 100.0 ? zy : zx, zx0 == 100.0 ? zy0 : zx0) * pz / 100 * S / 100;
        double turn_x = centre_x * S, turn_y = centre_y * S;
        if (a1 == 5 || a1 == 6) {
          turn_x += W * (zxf * pz / 100 * S / 100) / 2;
          turn_y -= H * (zyf * pz / 100 * S / 100) / 2;
        }
        Draw_Graph_Rotated_F(float(turn_x), float(turn_y), z, rad, source, 1);
      } else {
        // The pivot is the middle of the unscaled cell, so the scales carry the picture zoom, the
        // point zoom and the screen scale together.
        Draw_Graph_Rotated_Pivot_Fast(float(centre_x) * fs, float(centre_y) * fs, float(W / 2), float(H / 2),
                                      float(zxf * pz / 100 * S / 100), float(zyf * pz / 100 * S / 100),
                                      float(rad), source, 1);
      }
      if (region != -1) Graph_Delete(region);
    } else if (window_mode && shape == -1) {
      // The frame needs a full 3 x 3 set of cells; with fewer it draws nothing.
      if (cell_graphs.size() < 9) return;
      const float cw = float(width), ch = float(height);
      // One cell's width and height set the thickness of the border, and the middle row and column
      // take the space left over.
      const float xs[4] = {float(left), float(left) + cw, float(right) - cw, float(right)};
      const float ys[4] = {float(top), float(top) + ch, float(bottom) - ch, float(bottom)};
      for (int r = 0; r < 3; r++)
        for (int q = 0; q < 3; q++) {
          const int k = r * 3 + q;
          const bool corner = (r != 1) && (q != 1);
          if (corner || !window_option) {
            Draw_Graph_Stretched_F(xs[q] * fs, ys[r] * fs, xs[q + 1] * fs, ys[r + 1] * fs,
                                   cell_graphs[size_t(k)], 1);
          } else {
            // The lower bound of 1 avoids a zero modulus. With a cell width of 16 and edges at 0
            // and 100, the offset is 84 % 32 / 2 = 10.
            const int w2 = std::max(2 * width, 1), h2 = std::max(2 * height, 1);
            const int ox = (q == 1) ? int(right - width - left) % w2 / 2 : 0;
            const int oy = (r == 1) ? int(bottom - height - top) % h2 / 2 : 0;
            // Only the centre part, k = 4, receives the angle; the edges are tiled upright.
            Draw_Graph_Tiled(int(xs[q]) * S, int(ys[r]) * S, int(xs[q + 1]) * S, int(ys[r + 1]) * S, ox * S,
                             oy * S, S, k == 4 ? rad : 0.0, cell_graphs[size_t(k)], 1);
          }
        }
    } else if (window_mode) {
      const int x1 = int(left) * S, y1 = int(top) * S, x2 = int(right) * S, y2 = int(bottom) * S;
      // Shapes 0 to 3 are passed as plain white, so their tint comes only from the brightness and
      // the second pass set outside this body.
      const unsigned white = Color_From_Rgb(255, 255, 255);
      switch (shape) {
      case 0: Draw_Box(x1, y1, x2, y2, white, shape_filled); break;
      // For a line the fill value serves as its thickness, at least 1.
      case 1: Draw_Line(x1, y1, x2, y2, white, std::max(shape_filled, 1)); break;
      case 2:
        Draw_Oval((x1 + x2) / 2, (y1 + y2) / 2, std::abs(x2 - x1) / 2, std::abs(y2 - y1) / 2, white,
                  shape_filled, 1);
        break;
      case 3:
        // Two corners lie on one edge and the tip on the middle of the opposite one; any value
        // other than 2, 3 or 4, including the unset -1, points down.
        switch (shape_param) {
        case 2: Draw_Triangle(x2, y1, x2, y2, x1, (y1 + y2) / 2, white, shape_filled); break;
        case 3: Draw_Triangle(x1, y1, x1, y2, x2, (y1 + y2) / 2, white, shape_filled); break;
        case 4: Draw_Triangle(x1, y2, x2, y2, (x1 + x2) / 2, y1, white, shape_filled); break;
        default: Draw_Triangle(x1, y1, x2, y1, (x1 + x2) / 2, y2, white, shape_filled); break;
        }
        break;
      case 4:
      case 5: {
        int digits[6];
        // The decimal digits are read from the right, missing ones as 0: 900009 runs from (9, 0,
        // 0) to (0, 0, 9). A digit is worth 29 steps, so 8 gives 232 and 9, at 261, is held to
        // 255.
        for (int k = 5, v = std::max(shape_param, 0); k >= 0; k--, v /= 10) digits[k] = v % 10;
        int from[3], to[3];
        for (int k = 0; k < 3; k++)
          from[k] = std::min(digits[k] * 29, 255), to[k] = std::min(digits[k + 3] * 29, 255);
        const bool across = shape == 4;
        // One strip is drawn per game pixel, S device pixels thick; a size of zero gives no strips
        // and so no division by zero.
        const int steps = std::abs(across ? x2 - x1 : y2 - y1) / S;
        const int dir = (across ? x2 >= x1 : y2 >= y1) ? 1 : -1;
        for (int i = 0; i < steps; i++) {
          const unsigned colour =
              Color_From_Rgb(from[0] - (from[0] - to[0]) * i / steps, from[1] - (from[1] - to[1]) * i / steps,
                             from[2] - (from[2] - to[2]) * i / steps);
          const int a = (across ? x1 : y1) + dir * i * S, b = a + dir * S;
          if (across)
            Draw_Box(std::min(a, b), y1, std::max(a, b), y2, colour, 1);
          else
            Draw_Box(x1, std::min(a, b), x2, std::max(a, b), colour, 1);
        }
        const int last = (across ? x1 : y1) + dir * steps * S, end = across ? x2 : y2;
        const unsigned colour = Color_From_Rgb(to[0], to[1], to[2]);
        if (last != end) {
          if (across)
            Draw_Box(std::min(last, end), y1, std::max(last, end), y2, colour, 1);
          else
            Draw_Box(x1, std::min(last, end), x2, std::max(last, end), colour, 1);
        }
        break;
      }
      default: break;
      }
    } else if (is_text) {
      // While fading, text takes the plain zoom and angle fields, without the effect zoom, wave
      // and effect angle that zxf and angf contain.
      const double sx = (fading_out ? zoom_x : zxf) / 100 * pz / 100,
                   sy = (fading_out ? zoom_y : zyf) / 100 * pz / 100;
      const double text_angle = (fading_out ? angle : angf) * Pi / 1800;
      // Text of game data before version 230 does not turn: it keeps the
      // unturned placement whatever the angle.
      if (text_angle == 0 || version < 230) {
        text_box.x = float(left * S);
        text_box.y = float(top * S);
      } else {
        // The text turns about its top-left corner: place that corner so the
        // text turns about the centre of its unrotated placement.
        const double hw = (right - left) / 2 * S, hh = (bottom - top) / 2 * S;
        const double ccx = centre_x * S, ccy = centre_y * S;
        // At a quarter turn the corner lies hh to the right of the centre and hw above it, which
        // is where the turned top-left corner belongs.
        text_box.x = float(ccx - hw * std::cos(text_angle) + hh * std::sin(text_angle));
        text_box.y = float(ccy - hw * std::sin(text_angle) - hh * std::cos(text_angle));
      }
      // A sharp image in the text leaves the filter as the picture draws.
      text_box.nearest_after_image = nearest_sampling;
      Draw_Text(text_box, true, sx, sy, text_angle);
    }
  };
  Draw_Set_Blend_Mode(Blend_Mode_Of(blend), param);
  Draw_Set_Bright(bright[0], bright[1], bright[2]);
  draw_body();
  // Adds the positive part of the tint that the cap at 255 cut off by drawing the same body again
  // additively, whatever the picture's own blend mode is.
  if (second_pass) {
    int32_t add[3];
    for (int k = 0; k < 3; k++) add[k] = std::max(0, in_i(tint[k], tint_start[k]) + effect[k]);
    Draw_Set_Bright(add[0], add[1], add[2]);
    Draw_Set_Blend_Mode(Blend_Add, param);
    draw_body();
  }
  // Blend mode and brightness stay set in the library between calls, so they go back to neutral
  // before anything else is drawn.
  Draw_Set_Blend_Mode(Blend_None, 255);
  Draw_Set_Bright(255, 255, 255);
  if (nearest_sampling == 1) Draw_Set_Filter_Mode(configured_filter);
}
