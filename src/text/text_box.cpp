#include "text/text_box.h"

#include <algorithm>

#include "data/game_settings.h"
#include "pictures/screen_state.h"
#include "platform/graph.h"
#include "shell/error_display.h"
#include "shell/game_paths.h"
#include "shell/globals.h"
#include "shell/run_settings.h"
#include "shell/runtime_state.h"
#include "shell/screen_metrics.h"
#include "text/long_text.h"
#include "text/text_codes.h"
#include "text/text_draw.h"

namespace {

// Highest reveal counter: far beyond any text, still exact in a double.
constexpr double Shown_Limit = 50000000.0;
constexpr double Shown_All = 1000000.0;

int Frame_Interval_Or_1() {
  return The_Screen_Metrics.frame_interval > 0 ? The_Screen_Metrics.frame_interval : 1;
}

} // namespace

// The library's default font type and thickness for text are set with the
// fonts (Font_Tables::Setup_Fonts), not here: boxes are built before the
// library starts.
Text_Box::Text_Box() : ruby_size(The_Screen_State.text_box_value) {}

void Text_Box::Set_Text() {
  line_widths.clear();
  line_tops.clear();
  line_heights.clear();
  widest_end = 0;
  shown = show_at_once ? Shown_All : 0.0;
  wait_pos = wait_timer = pause_pos = skipped = 0;
  paused = end_without_key = 0;
  ruby_size = The_Screen_State.text_box_value;
  // The first frame cannot reveal past the first speed change.
  const std::string speed_lead = Make_Escape(Escape_Speed, 0).substr(0, 3);
  size_t at = std::string::npos;
  // A long text is copied and searched in pieces. Asked to end meanwhile,
  // the box is left as if never set: no text to lay out, and the next
  // drawing sets it again.
  if (!Copy_Long_Text(source_copy, source) || !Copy_Long_Text(text, source) ||
      !Find_In_Long_Text(text, speed_lead, at)) {
    std::string().swap(source_copy);
    std::string().swap(text);
    return;
  }
  if (at != std::string::npos)
    speed = std::max(1.0, std::min(speed, double(at + 1) * 30.0 / Frame_Interval_Or_1()));
}

void Text_Box::Measure(int32_t* width, int32_t* height) {
  Draw_Text(*this, false, 1.0, 1.0, 0.0);
  int32_t w = 0, h = 0;
  for (int32_t v : line_widths) w = std::max(w, v);
  for (size_t i = 0; i < line_tops.size() && i < line_heights.size(); ++i)
    h = std::max(h, line_tops[i] + line_heights[i]);
  if (width) *width = w;
  if (height) *height = h;
}

void Text_Box::Advance() {
  const double step = double(Frame_Interval_Or_1()) * speed / 30.0;
  if (!paused && wait_timer <= 0) shown = std::min(Shown_Limit, shown + step);
  if (wait_timer >= 1) wait_timer -= Frame_Interval_Or_1();
}

bool Text_Box::Is_Fully_Shown() const { return int64_t(shown) + skipped >= int64_t(text.size()); }

bool Text_Box::Is_Shown_Up_To() const {
  return double(int64_t(shown)) + skipped - double(Frame_Interval_Or_1()) * speed / 30.0 + 1.0 >=
         double(text.size());
}

uint32_t Text_Box::Color_At(int32_t index) const {
  if (index < 0 || size_t(index) >= colours.size()) return Color_From_Rgb(0, 0, 0);
  return colours[size_t(index)];
}

void Text_Box::Record_Line(int32_t height) {
  if (line < 0) return;
  const size_t need = size_t(line) + 1;
  for (auto* table : {&line_widths, &line_tops, &line_heights, &line_ends})
    if (table->size() < need) table->resize(need, 0);
  const int32_t u = unit != 0 ? unit : 1;
  const int32_t w = pen_x * 2 / u;
  const size_t l = size_t(line);
  if (line_widths[l] < w) {
    line_widths[l] = w;
    line_ends[l] = pen_x;
    widest_end = std::max(widest_end, line_ends[l]);
  }
  line_tops[l] = pen_y * 2 / u;
  line_heights[l] = height;
}

void Text_Box::Capture_Event_Location() {
  const Error_Location where = Running_Event_Location();
  event_map_event = where.map_event_id;
  event_common_event = where.common_event_id;
  event_line = where.line;
}

int32_t Text_Font_Thickness() { return The_Screen_State.string_option; }

int32_t Clamp_Font_Size(int32_t size) {
  const int scale = The_Screen_Metrics.scale > 0 ? The_Screen_Metrics.scale : 1;
  const int version = The_Game_Settings.Word(Word_Data_Version);
  if (scale >= 2) {
    int32_t s = version >= 220 ? size : std::min(size, 80);
    s = std::max(s, 2);
    return std::min(128 / scale, s);
  }
  int32_t s = version >= 220 ? std::max(size, 4) : std::max(std::min(size, 128), 7);
  return std::min(s, 128);
}
