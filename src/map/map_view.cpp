// The view of the live map: the scroll with its requests, the two shake
// channels and the zoom toward a point.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "map/current_map.h"
#include "map/game_character.h"
#include "pictures/screen_state.h"
#include "shell/globals.h"
#include "shell/screen_metrics.h"

namespace {

int Clamp_Int(int64_t v) { return int(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

// At least 1, because Update_Shake divides by it.
int Frame_Interval() { return std::max(1, The_Screen_Metrics.frame_interval); }

// Largest scroll value of an axis: 4 x (map pixels - screen pixels), 0 when negative.
int64_t Scroll_Limit(int tiles, int screen) {
  // Scroll values are quarter pixels, hence the factor 4: 20 tiles of 32 pixels on a 320 pixel
  // screen give 4 * (640 - 320) = 1280.
  int64_t limit = 4 * (int64_t(tiles) * Game_Character::Tile_Size() - screen);
  return std::max<int64_t>(limit, 0);
}

// One step of a scroll position by `amount` (negative: back), on a looping
// axis modulo the map, else kept inside 0..limit.
int Scroll_By(int value, int64_t amount, bool looping, int tiles, int screen) {
  // On a looping axis only a backward step is reduced modulo the span: 10 - 30 with a span of 2560
  // becomes 2540. A forward step is just added, so the stored scroll can exceed one span.
  if (looping) {
    if (amount >= 0) return Clamp_Int(int64_t(value) + amount);
    int64_t span = 4 * int64_t(tiles) * Game_Character::Tile_Size();
    if (span <= 0) return 0;
    int64_t m = (int64_t(value) + amount) % span;
    return int(m < 0 ? m + span : m);
  }
  // Only a forward step is held to the limit. A backward step stops at 0 alone, so a position
  // already past the limit moves back by its amount instead of jumping to the limit.
  if (amount >= 0)
    return Clamp_Int(std::clamp<int64_t>(int64_t(value) + amount, 0, Scroll_Limit(tiles, screen)));
  return Clamp_Int(std::max<int64_t>(0, int64_t(value) + amount));
}

// The distance d on an axis of `span` quarter pixels that loops, the short
// way round: within half the span either way.
int64_t Short_Way(int64_t d, int64_t span) {
  // With a span of 2560, a distance of 2000 becomes -560 and -2000 becomes 560. An axis without
  // extent keeps its distance, which also avoids dividing by 0.
  if (span <= 0) return d;
  d %= span;
  if (d > span / 2) return d - span;
  if (d < -span / 2) return d + span;
  return d;
}

} // namespace

int Screen_Game_Width() { return The_Screen_Metrics.width / std::max(1, The_Screen_Metrics.scale); }
int Screen_Game_Height() { return The_Screen_Metrics.height / std::max(1, The_Screen_Metrics.scale); }

// Only records the request, in quarter pixels; Update_Scroll carries it out. The speed is shared
// between the axes by their part of the straight distance, so that a diagonal runs roughly
// straight: for (30, 40) at level 3 the base is 16 and the speeds are 9 and 12. A zero distance
// takes direction 4 or 8, without effect.
void Current_Map::Start_Scroll(int dx, int dy, int level) {
  scroll_dir_x = dx <= 0 ? 4 : 6;
  scroll_dir_y = dy <= 0 ? 8 : 2;
  int64_t ax = std::llabs(int64_t(dx)), ay = std::llabs(int64_t(dy));
  scroll_left_x = Clamp_Int(ax);
  scroll_left_y = Clamp_Int(ay);
  double dist = std::sqrt(double(ax) * double(ax) + double(ay) * double(ay));
  if (dist <= 0) {
    // Nothing to scroll: no speed to share out.
    scroll_speed_x = scroll_speed_y = 1;
    return;
  }
  level = std::clamp(level, -1, 30); // the shift below stays defined
  int64_t two_t = 2 * int64_t(Game_Character::Tile_Size());
  // The base doubles per level, 256 at level 7 and 512 at level 9. Level 8 stands outside that
  // row: its base grows with the axis's own distance, capped near 2000000000 to fit an int.
  auto speed = [&](int64_t d) {
    double base;
    if (level == 8)
      base = double(two_t * std::min<int64_t>(2000000000 / two_t, d));
    else if (level <= 7)
      base = double(int64_t(1) << (level + 1));
    else
      base = double(int64_t(1) << level);
    // A share that truncates to 0 is raised to 1; otherwise the short axis of a steep diagonal
    // would never use up its distance.
    double v = std::trunc(double(d) / dist * base);
    return v > 0 ? Clamp_Int(int64_t(std::min(v, double(INT_MAX)))) : 1;
  };
  scroll_speed_x = speed(ax);
  scroll_speed_y = speed(ay);
}

// The last step is cut to what is left, so the scroll ends exactly: 30 at speed 9 moves 9, 9, 9
// and 3. The remaining distance shrinks even while the map's edge holds the view still, so a
// request against the edge still ends.
void Current_Map::Update_Scroll() {
  if (scroll_left_x > 0) {
    int move = std::min(scroll_speed_x, scroll_left_x);
    if (scroll_dir_x == 4)
      Scroll_Left(move);
    else
      Scroll_Right(move);
    scroll_left_x = std::max(0, scroll_left_x - scroll_speed_x);
  }
  if (scroll_left_y > 0) {
    int move = std::min(scroll_speed_y, scroll_left_y);
    if (scroll_dir_y == 8)
      Scroll_Up(move);
    else
      Scroll_Down(move);
    scroll_left_y = std::max(0, scroll_left_y - scroll_speed_y);
  }
}

void Current_Map::Scroll_Right(int amount) {
  display_x = Scroll_By(display_x, amount, loop_x, Width(), Screen_Game_Width());
}
void Current_Map::Scroll_Left(int amount) {
  // Widened before the negation, since the lowest int has no positive counterpart.
  display_x = Scroll_By(display_x, -int64_t(amount), loop_x, Width(), Screen_Game_Width());
}
void Current_Map::Scroll_Down(int amount) {
  display_y = Scroll_By(display_y, amount, loop_y, Height(), Screen_Game_Height());
}
void Current_Map::Scroll_Up(int amount) {
  display_y = Scroll_By(display_y, -int64_t(amount), loop_y, Height(), Screen_Game_Height());
}

// x and y count half tiles, and the added 2 reaches the middle of a tile. With 32 pixel tiles, x =
// 20, a 320 pixel screen and no offset, 42 * 32 - 640 = 704 quarter pixels, or 176 pixels. A
// looping axis is not clamped, so its result may be negative.
View_Scroll Centered_Scroll(int x, int y) {
  const Current_Map& map = The_Current_Map;
  int64_t t = Game_Character::Tile_Size();
  const Screen_State& ss = The_Screen_State;
  View_Scroll at;
  at.x = (2 * int64_t(x) + 2) * t - 2 * int64_t(Screen_Game_Width()) - 4 * int64_t(ss.scroll_offset[0]);
  at.y = (2 * int64_t(y) + 2) * t - 2 * int64_t(Screen_Game_Height()) - 4 * int64_t(ss.scroll_offset[1]);
  if (!map.loop_x) at.x = std::clamp<int64_t>(at.x, 0, Scroll_Limit(map.Width(), Screen_Game_Width()));
  if (!map.loop_y) at.y = std::clamp<int64_t>(at.y, 0, Scroll_Limit(map.Height(), Screen_Game_Height()));
  return at;
}

// Sets the position at once; distances left from Start_Scroll stay pending and continue from here.
void Center_Scroll_On(int x, int y) {
  const View_Scroll at = Centered_Scroll(x, y);
  Current_Map& map = The_Current_Map;
  map.display_x = Clamp_Int(at.x);
  map.display_y = Clamp_Int(at.y);
}

// Moves nothing: it returns the signed quarter pixels still to go, which on a looping axis may
// lead across the map's seam.
View_Scroll Scroll_Toward(View_Scroll target) {
  const Current_Map& map = The_Current_Map;
  const int64_t t = Game_Character::Tile_Size();
  View_Scroll d{target.x - map.display_x, target.y - map.display_y};
  if (map.loop_x) d.x = Short_Way(d.x, 4 * t * map.Width());
  if (map.loop_y) d.y = Short_Way(d.y, 4 * t * map.Height());
  return d;
}

// Channel 1 is horizontal, any other value vertical. The current displacement in shake[7] or
// shake[8] is kept, so a new shake continues from where the view stands. The timer gets one more
// than the duration because Update_Shake swings freely only while it is above 1.
void Current_Map::Start_Shake(int amplitude, int speed, int channel, int duration) {
  int base = channel == 1 ? 0 : 2;
  shake[base] = Clamp_Int(int64_t(amplitude) * amplitude);
  shake[base + 1] = Clamp_Int(int64_t(speed) * speed);
  shake[channel == 1 ? 4 : 5] = Clamp_Int(int64_t(duration) + 1);
  shake[channel == 1 ? 9 : 10] = 1;
}

// Clears only the timers. Update_Shake keeps moving a displaced view until it reaches or crosses
// the centre, so the picture doesn't snap back.
void Current_Map::Stop_Shake() { shake[4] = shake[5] = 0; }

void Current_Map::Update_Shake() {
  int frame = Frame_Interval();
  for (int channel = 0; channel < 2; ++channel) { // 0 horizontal, 1 vertical
    int32_t& amp = shake[channel * 2];
    int32_t& speed = shake[channel * 2 + 1];
    int32_t& t = shake[4 + channel];
    int32_t& p = shake[7 + channel];
    int32_t& s = shake[9 + channel];
    if (!(t > 0 || p != 0)) continue;
    // Squared amplitudes and speeds multiply past 32 bits.
    double step = std::trunc(double(amp) * double(speed) * s * 64 / frame / 10);
    int64_t v = int64_t(std::clamp(step, -4294967296.0, 4294967296.0));
    int64_t next = int64_t(p) + v;
    // Once the timer has run down, the first step that would reach or cross the centre ends the
    // shake at exactly 0.
    bool same_side = (p > 0 && next > 0) || (p < 0 && next < 0);
    if (t > 1 || same_side)
      p = Clamp_Int(next);
    else
      p = 0;
    // The direction turns only after the bound is passed, so the displacement may overshoot it by
    // part of a step.
    if (int64_t(p) > 128 * int64_t(amp))
      s = -1;
    else if (int64_t(p) < -128 * int64_t(amp))
      s = 1;
    // A timer above 99999 isn't counted down, so such a shake lasts until Stop_Shake or a new
    // Start_Shake.
    if (t >= 1 && t <= 99999) --t;
  }
  int64_t chip = Game_Character::Tile_Size();
  // At the bound of 128 times the squared amplitude, an amplitude of 2 gives 512, which with 32
  // pixel tiles is 8 pixels.
  shake_offset_x = int(chip * shake[7] / 2048);
  shake_offset_y = int(chip * shake[8] / 2048);
}

// Takes the running zoom's interpolated state as the new start, so an interrupted zoom doesn't
// jump. At 100 percent the zoom point has no visible effect, so the new point is adopted
// immediately instead of being slid to.
void Current_Map::Start_Zoom(int x, int y, int percent, int frames) {
  int64_t d = std::max(1, zoom[6]), e = zoom[7];
  zoom[5] = Clamp_Int(zoom[4] - e * (int64_t(zoom[4]) - zoom[5]) / d);
  if (zoom[5] == 100) {
    zoom[1] = x;
    zoom[3] = y;
  } else {
    zoom[1] = Clamp_Int(zoom[0] - e * (int64_t(zoom[0]) - zoom[1]) / d);
    zoom[3] = Clamp_Int(zoom[2] - e * (int64_t(zoom[2]) - zoom[3]) / d);
  }
  zoom[0] = x;
  zoom[2] = y;
  zoom[4] = percent;
  zoom[6] = zoom[7] = frames;
}

void Current_Map::Update_Zoom() {
  if (zoom[7] <= 0) {
    zoom[8] = zoom[0];
    zoom[9] = zoom[2];
    zoom[10] = zoom[4];
    return;
  }
  // Counted down before use, so the first frame already moves and the last lands on the target:
  // 100 to 200 percent in 4 frames gives 125, 150, 175 and 200.
  int64_t r = --zoom[7];
  if (r <= 0) zoom[5] = zoom[4];
  int64_t total = std::max(1, zoom[6]);
  zoom[8] = Clamp_Int(zoom[0] - r * (int64_t(zoom[0]) - zoom[1]) / total);
  zoom[9] = Clamp_Int(zoom[2] - r * (int64_t(zoom[2]) - zoom[3]) / total);
  zoom[10] = Clamp_Int(zoom[4] - r * (int64_t(zoom[4]) - zoom[5]) / total);
}
