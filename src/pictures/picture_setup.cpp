// Setting a picture up (image, window frame, shape, screenshot, free
// transform, string) and moving it.
#include <algorithm>
#include <cmath>

#include "catalog/message_catalog.h"
#include "catalog/message_fill.h"
#include "data/game_settings.h"
#include "pictures/picture.h"
#include "pictures/picture_image_cache.h"
#include "pictures/picture_map_view.h"
#include "pictures/picture_watch.h"
#include "pictures/screen_state.h"
#include "platform/graph.h"
#include "platform/movie.h"
#include "shell/error_display.h"
#include "shell/globals.h"
#include "shell/run_settings.h"
#include "shell/screen_metrics.h"
#include "text/text_draw.h"

namespace {

// Reads a decimal like a C conversion: sign and digits, 0 when none.
int32_t Decimal_At(const std::string& text, size_t from, size_t to) {
  // Stops at the first character that is no digit, so "12x" gives 12. The bound on value lets a
  // ninth digit in but no tenth: the largest result is 999999999, which fits an int32_t.
  size_t i = from;
  bool negative = false;
  if (i < to && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int64_t value = 0;
  while (i < to && text[i] >= '0' && text[i] <= '9' && value < 100000000)
    value = value * 10 + (text[i++] - '0');
  return int32_t(negative ? -value : value);
}

bool Starts_With(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// A <CUT/X x1-x2/Y y1-y2> tag at the start of a name: the four numbers and
// where the name after the tag begins. False when the name has no whole tag.
bool Parse_Cut_Tag(const std::string& name, int32_t* x1, int32_t* x2, int32_t* y1, int32_t* y2,
                   size_t* rest) {
  if (!Starts_With(name, "<CUT/X") || name.size() <= 13) return false;
  // Each search starts where the last one ended, and a miss is handed down as npos, so the one
  // test of p4 covers all four marks. In "<CUT/X10-50/Y0-32>face.png" the marks stand at 8, 11, 14
  // and 17, which gives 10, 50, 0, 32 and a rest that begins at 18.
  size_t p1 = name.find('-', 6), p2 = p1 == std::string::npos ? p1 : name.find("/Y", p1);
  size_t p3 = p2 == std::string::npos ? p2 : name.find('-', p2 + 2);
  size_t p4 = p3 == std::string::npos ? p3 : name.find('>', p3);
  if (p4 == std::string::npos) return false;
  *x1 = Decimal_At(name, 6, p1);
  *x2 = Decimal_At(name, p1 + 1, p2);
  *y1 = Decimal_At(name, p2 + 2, p3);
  *y2 = Decimal_At(name, p3 + 1, p4);
  *rest = p4 + 1;
  return true;
}

// A movie starts again from its beginning whenever a picture is set up with it.
void Restart_If_Movie(int32_t graph) {
  // The first play call doubles as the test: -1 ends the function, and any other result is
  // followed by the seek to 0 and a second play.
  if (Movie_Graph_Play(graph, 1, 0) == -1) return;
  Movie_Graph_Seek(graph, 0);
  Movie_Graph_Play(graph, 1, 0);
}

} // namespace

// The name without its cut tag is what the image is loaded under, so two pictures that cut
// different parts from one file share an image name. A name without a whole tag comes back
// unchanged.
std::string Picture_Image_Name(const std::string& name) {
  int32_t x1, x2, y1, y2;
  size_t rest = 0;
  return Parse_Cut_Tag(name, &x1, &x2, &y1, &y2, &rest) ? name.substr(rest) : name;
}

// Makes what is in force now the start of the next change. It must run before new targets are
// written, since a finished change takes its start values from the old targets. Step_Countdown
// comes first because both branches depend on the countdown it leaves.
void Picture::Rebase(bool is_move) {
  Step_Countdown();
  if (countdown < 1) {
    pattern_start = pattern;
    opacity_start = opacity;
    blend_start = blend;
    x_start = x;
    y_start = y;
    zoom_x_start = zoom_x;
    zoom_y_start = zoom_y;
    angle_start = angle;
    std::copy(std::begin(tint), std::end(tint), tint_start);
    if (free_transform) Rebase_Corners();
  } else {
    // In the middle of a change the start becomes the point reached so far, cut to whole pixels,
    // so the picture turns off from there without a jump. Pattern and blend keep their old start
    // values in this branch, and opacity is re-based only for a move.
    x_start = std::trunc(In_Force(x, x_start));
    y_start = std::trunc(In_Force(y, y_start));
    Rebase_Corners();
    zoom_x_start = In_Force(zoom_x, zoom_x_start);
    zoom_y_start = In_Force(zoom_y, zoom_y_start);
    angle_start =
        is_move ? In_Force(angle, angle_start) : int32_t(In_Force(double(angle), double(angle_start)));
    for (int c = 0; c < 3; c++) tint_start[c] = In_Force(tint[c], tint_start[c]);
    if (is_move) opacity_start = In_Force(opacity, opacity_start);
  }
  anchor_start = anchor;
}

// Tests the countdown itself because Setup also calls it directly, before Rebase has run.
void Picture::Rebase_Corners() {
  for (int k = 0; k < 4; k++) {
    if (countdown < 1) {
      corner_x_start[k] = corner_x[k];
      corner_y_start[k] = corner_y[k];
    } else {
      corner_x_start[k] = std::trunc(In_Force(corner_x[k], corner_x_start[k]));
      corner_y_start[k] = std::trunc(In_Force(corner_y[k], corner_y_start[k]));
    }
  }
}

// Corner order is top left, top right, bottom left, bottom right. Start and target get the same
// values, so the change to free corners begins from the drawn rectangle, at rest.
void Picture::Corners_From_Drawn_Rectangle() {
  corner_x[0] = corner_x[2] = corner_x_start[0] = corner_x_start[2] = drawn_left;
  corner_x[1] = corner_x[3] = corner_x_start[1] = corner_x_start[3] = drawn_right;
  corner_y[0] = corner_y[1] = corner_y_start[0] = corner_y_start[1] = drawn_top;
  corner_y[2] = corner_y[3] = corner_y_start[2] = corner_y_start[3] = drawn_bottom;
}

// Writes targets only; start values are left to Rebase and to the caller. The "unchanged" values
// leave the old target standing. With zoom_needs_both, as the moves pass it, one unchanged zoom
// holds back the other too; the setups take each zoom separately.
void Picture::Set_Targets(int new_pattern, int new_opacity, int new_blend, int new_zoom_x, int new_zoom_y,
                          int new_angle, int colour, bool zoom_needs_both) {
  if (new_pattern != Picture_Unchanged) pattern = new_pattern;
  if (new_opacity != Picture_Unchanged) opacity = new_opacity;
  if (new_blend != Picture_Blend_Unchanged) blend = new_blend;
  if (zoom_needs_both) {
    if (new_zoom_x != Picture_Unchanged && new_zoom_y != Picture_Unchanged) {
      zoom_x = new_zoom_x;
      zoom_y = new_zoom_y;
    }
  } else {
    if (new_zoom_x != Picture_Unchanged) zoom_x = new_zoom_x;
    if (new_zoom_y != Picture_Unchanged) zoom_y = new_zoom_y;
  }
  if (new_angle != Picture_Unchanged) angle = new_angle;
  if (!(colour & Picture_Keep_Tint)) {
    int32_t percent[3];
    Colour_Percents(colour, percent);
    for (int c = 0; c < 3; c++) tint[c] = Tint_Of_Percent(percent[c]);
  }
}

// Patterns count from 1, so with 4 cells pattern 4 passes and 5 is refused. A picture without
// cells passes, as do strings and windows. Callers ask after the targets are written but before
// the countdown, so a refusal leaves the new targets in place with the old countdown.
bool Picture::Pattern_Fits() {
  if (is_text || window_mode) return true;
  if (pattern > int32_t(cell_graphs.size()) && !cell_graphs.empty()) {
    Show_Error_Box(
        true,
        Fill_Message(Message_Text(u"ｴﾗｰ【ピクチャ】パターン番号が大きすぎます！ >ID%d パターン%d(Max%d)"),
                     {id, pattern, int64_t(cell_graphs.size())}),
        Message_Text(u"※ディレイが設定されていた場合は、↓の位置とは異なります"), Get_Error_Location_Text());
    return false;
  }
  return true;
}

// Turns given positions into map positions or back, in place, and updates map_linked. The targets
// are added to the start values later, so a relative offset needs the scroll only when the link
// changes.
void Picture::Link_To_Map(int flags, int relative, double* xs, double* ys, int count) {
  const Picture_Map_View map = Current_Map_View();
  // Quarter pixels become whole ones by integer division: 2002 / 4 gives 500.
  const double sx = map.display_x / 4, sy = map.display_y / 4;
  if (flags & Picture_Map_Link_Flag) {
    if (!relative || !map_linked)
      for (int k = 0; k < count; k++) xs[k] += sx, ys[k] += sy;
    map_linked = true;
  } else if (map_linked) {
    map_linked = false;
    // The start value still holds a map position, so the scroll is taken off the offset. With a
    // scroll of 500, a picture at map x 532 and an offset of 10, the target is 532 + 10 - 500 =
    // 42, which is its screen position 32 plus 10.
    if (relative)
      for (int k = 0; k < count; k++) xs[k] -= sx, ys[k] -= sy;
  }
}

// Corrects the caller's numbers through the references: values under 1 become 1, in test play with
// a message as well. Too many cells set erase_pending and stop the setup before an image is
// loaded.
bool Picture::Check_Divisions(int& across, int& down) {
  if (across < 1 || down < 1) {
    if (The_Run_Settings.test_play)
      Show_Error_Box(
          true,
          Fill_Message(Message_Text(u"[ﾃｽﾄ時専用ｴﾗｰ] ﾋﾟｸﾁｬ %d が分割数(ｻｲｽﾞ)0以下です！ > 横%d 縦%d"),
                       {id, across, down}),
          Message_Text(u"ディレイを使用していた場合は↓と位置が変わることがあります"),
          Get_Error_Location_Text());
    across = std::max(across, 1);
    down = std::max(down, 1);
  }
  // Widened before multiplying so that huge divisions can't overflow. 99 by 101 makes 9999 cells
  // and passes, 100 by 100 is refused.
  const int64_t cells = int64_t(across) * down;
  if (cells >= 10000) {
    Show_Error_Box(true,
                   Fill_Message(Message_Text(u"【エラー】ﾋﾟｸﾁｬ %d の分割数が10000個以上です！ > 横%d 縦%d"),
                                {id, across, down}),
                   Message_Text(u"このピクチャは表示されません。分割数は1万個以内にしてください！"),
                   Get_Error_Location_Text());
    erase_pending = true;
    return false;
  }
  if (Graph_Get_Handle_Count() + cells >= 32000) {
    Show_Error_Box(true,
                   Message_Text(u"総スプライト数が32000を超えました！　これ以上は正常に表示されません。表示中"
                                u"のピクチャや、ピクチャの分割数を減らしてください"),
                   Get_Error_Location_Text(), "");
    erase_pending = true;
    return false;
  }
  return true;
}

// Step 6 of the image setup: the content by the name. False stops the setup.
bool Picture::Load_Content(int across, int down, const std::string& name) {
  // In window mode a name that begins with '<' is a drawn shape without an image; other names are
  // window images cut into 3 by 3 cells.
  if (window_mode) {
    free_transform = false;
    if (!name.empty() && name[0] == '<') {
      // Stays -1 for shapes that take no parameter, and clears what an earlier shape left.
      shape_param = -1;
      if (Starts_With(name, "<SQUARE>"))
        shape = 0;
      else if (Starts_With(name, "<LINE>"))
        shape = 1;
      else if (Starts_With(name, "<CIRCLE>"))
        shape = 2;
      else if (Starts_With(name, "<TRI-")) {
        shape = 3;
        static const char* directions[4] = {"DOWN>", "LEFT>", "RIGHT>", "UP>"};
        // Directions become 1 to 4 in the order of the table, so "<TRI-RIGHT>" gives 3. An unknown
        // direction shows the error but is still drawn as 1, unlike an unknown shape, which ends
        // the setup.
        shape_param = 1;
        bool known = false;
        for (int d = 0; d < 4; d++)
          if (name.compare(5, std::string(directions[d]).size(), directions[d]) == 0) {
            shape_param = d + 1;
            known = true;
          }
        if (!known)
          Show_Error_Box(
              true,
              Message_Text(u"[ピクチャ表示] <TRI-\?\?\?>で入力可能な\?\?\?は DOWN,LEFT,RIGHT,UP のみです"),
              name, Get_Error_Location_Text());
      } else if ((Starts_With(name, "<GRADX-") || Starts_With(name, "<GRADY-")) && name.size() >= 15) {
        shape = name[5] == 'X' ? 4 : 5;
        // Joins the two groups of three digits by their fixed places, so "<GRADX-999-000>" becomes
        // 999000. The size test above keeps both substr calls within the name.
        std::string digits = name.substr(7, 3) + name.substr(11, 3);
        shape_param = Decimal_At(digits, 0, digits.size());
      } else {
        Show_Error_Box(true,
                       std::string(Message_Text(u"[ピクチャ表示]対応する図形モードがありません　＞　")) +
                           "FileName",
                       Message_Text(u"選択例一覧=>[<SQUARE><LINE><TRI-\?\?>(\?\?=UP/DOWN/LEFT/RIGHT) "
                                    u"<CIRCLE><GRADX-999-000><GRADY-911-119>]"),
                       Get_Error_Location_Text());
        erase_pending = true;
        return false;
      }
      // FRAME anywhere in the name turns a square, circle or triangle into an outline; lines and
      // gradients stay filled.
      shape_filled =
          (shape == 0 || shape == 2 || shape == 3) && name.find("FRAME") != std::string::npos ? 0 : 1;
      if (shape == 1) shape_filled = 1;
      // Has to come before image_name is cleared below, as it needs the name of the image being
      // left.
      if (previous_file_name != name) Mark_Image_Name(image_name, 0, id);
      graph = 0;
      cell_graphs.clear();
      image_name.clear();
    } else if (!Load_Picture_Image(3, 3, name)) {
      erase_pending = true;
      return false;
    } else {
      image_name = name;
    }
    // Written after the load, so the numbers passed in stand and not the 3 by 3 of the window
    // image. They went through no cell check, because Setup skips Check_Divisions for windows.
    divisions_x = across;
    divisions_y = down;
    return true;
  }
  const std::string rest = Picture_Image_Name(name);
  if (Starts_With(rest, "<SCREENSHOT>")) {
    // A kind of 1 or more also makes Read_Save drop the picture, since its content can't be
    // fetched again by name.
    screenshot_kind = 2;
    The_Screen_State.full_shot_stale = 1;
    // The cached image under this name is released after a new capture, so that the load below
    // doesn't bring back the older shot.
    if (The_Screen_State.Capture_Screen(2) == 1) Release_Cached_Image(rest);
    Load_Picture_Image(across, down, rest);
  } else if (!Load_Picture_Image(across, down, rest)) {
    erase_pending = true;
    return false;
  }
  image_name = rest;
  // Needs the loaded width and height, and the full name, because the tag is already gone from
  // rest.
  Fit_Cut(name);
  return true;
}

// Sets the cut from the tag and shrinks width and height to it. "<CUT/X10-50/Y0-32>" on a 40 by 40
// image asks for 40 by 32 from x 10; only 30 columns are left there, so the picture becomes 30 by
// 32.
void Picture::Fit_Cut(const std::string& name) {
  int32_t x1, x2, y1, y2;
  size_t rest_at = 0;
  if (Parse_Cut_Tag(name, &x1, &x2, &y1, &y2, &rest_at)) {
    // A rectangle given backwards or outside the image is kept inside it.
    cut_x = std::max(x1, 0);
    cut_y = std::max(y1, 0);
    cut_width = std::max(x2 - x1, 1);
    cut_height = std::max(y2 - y1, 1);
    cut = 1;
  }
  // A name without a tag leaves an earlier cut in force and fits it to the present image. The
  // setups clear cut beforehand, so there it means the whole image.
  if (!cut) return;
  const int32_t w = width, h = height;
  // The corner is settled before the size, which depends on the room left beside it. The inner max
  // calls keep the cut at position 0 and size 1 when the image has no size.
  cut_x = std::min(cut_x, std::max(w - 1, 0));
  cut_y = std::min(cut_y, std::max(h - 1, 0));
  cut_width = std::min(cut_width, std::max(w - cut_x, 1));
  cut_height = std::min(cut_height, std::max(h - cut_y, 1));
  width = std::min(w, cut_width);
  height = std::min(h, cut_height);
}

// An entry holds the delay, the kind and then the arguments in the order of the queuing method,
// with relative last. A changed parameter list must be matched wherever entries are read back.
void Picture::Queue_Delayed(std::vector<int32_t> entry, std::string text) {
  // Kinds 2 and 6 move, 3 erases, the others set the picture up.
  const int kind = entry.size() > 1 ? entry[1] : 0;
  std::vector<std::string> texts = {std::move(text)};
  if (The_Run_Settings.test_play != 0 && Debug_Window_Visible >= 1)
    texts.push_back(Log_Picture_Watch(id, kind == 2 || kind == 6 ? Watch_Move
                                          : kind == 3            ? Watch_Erase
                                                                 : Watch_Setup));
  // The two lists grow together, so one index finds both the numbers and the texts. The second
  // text is there only when the watch logged the entry.
  delay_queue.push_back(std::move(entry));
  delay_texts.push_back(std::move(texts));
}

void Picture::Setup(int across, int down, int px, int py, int new_pattern, int new_opacity, int flags,
                    int frames, int new_zoom_x, int new_zoom_y, int new_angle, int new_anchor, int colour,
                    int delay, int relative, int kind, std::string name) {
  // A delayed call returns before it touches any other state, so the picture goes on as it is
  // until then.
  if (delay >= 1) {
    Queue_Delayed({delay, kind == 4 ? 4 : 0, across, down, px, py, new_pattern, new_opacity, flags, frames,
                   new_zoom_x, new_zoom_y, new_angle, new_anchor, colour, relative ? 1 : 0},
                  name);
    return;
  }
  erase_pending = unset = fading_out = false;
  is_text = false;
  window_mode = kind == 4;
  shape_filled = 1;
  screenshot_kind = -1;
  cut = 0;
  reload_pending = 0;
  Drop_Filter_Copy();
  nearest_sampling = The_Screen_State.picture_option;
  if (!window_mode && !Check_Divisions(across, down)) return;
  double fx = px, fy = py;
  // Done before the content is loaded, so a setup that fails there has already changed map_linked.
  Link_To_Map(flags, relative, &fx, &fy, 1);
  window_option = (flags & Picture_Window_Tiling_Flag) != 0;
  const int new_blend = flags & 0xF;
  // Kept from before the load: 0 means that no image was showing, which later makes this a first
  // show. image_name is copied for the same reason, as Load_Content overwrites it.
  previous_graph = graph;
  const std::string left_image = image_name;
  if (!Load_Content(across, down, name)) return;
  Restart_If_Movie(graph);
  if (file_name != name) {
    Mark_Image_Name(left_image, 0, id);
    // A new image ends the free transform. The picture takes the middle of its present corners as
    // its position, and x and x_start are set alike so that the Rebase below can't move it.
    if (free_transform) {
      Rebase_Corners();
      double sx = 0, sy = 0;
      for (int k = 0; k < 4; k++) {
        sx += corner_x_start[k];
        sy += corner_y_start[k];
      }
      free_transform = false;
      x = x_start = sx / 4;
      y = y_start = sy / 4;
    }
  }
  file_name = name;
  previous_file_name = name;
  // Comes after the call for the old image: names that differ only in their cut tag share an image
  // name, and then this call must be the last.
  Mark_Image_Name(image_name, -1, id);
  Rebase(false);
  if (free_transform) {
    if (!relative) {
      // The corners keep their shape and move together until their middle lies on the given point.
      // With the middle at 100 and fx at 150, each corner gets 50 added.
      double mx = 0, my = 0;
      for (int k = 0; k < 4; k++) mx += corner_x_start[k], my += corner_y_start[k];
      double dx = fx - std::trunc(mx / 4), dy = fy - std::trunc(my / 4);
      for (int k = 0; k < 4; k++) corner_x[k] = corner_x_start[k] + dx, corner_y[k] = corner_y_start[k] + dy;
    } else {
      for (int k = 0; k < 4; k++) corner_x[k] = corner_x_start[k] + fx, corner_y[k] = corner_y_start[k] + fy;
    }
  } else {
    x = fx + (relative ? x_start : 0);
    y = fy + (relative ? y_start : 0);
    if (previous_graph != 0) {
      int32_t ox0, oy0, ox1, oy1;
      // anchor_start still holds the old anchor here, put there by Rebase. The start position is
      // restated for the new anchor so that the picture doesn't jump: with offsets 0 before and 50
      // after, at zoom 100, x_start grows by 50.
      Anchor_Offset(anchor_start, width, height, &ox0, &oy0);
      Anchor_Offset(new_anchor, width, height, &ox1, &oy1);
      x_start -= std::trunc(float(zoom_x_start / 100) * float(ox0 - ox1));
      y_start -= std::trunc(float(zoom_y_start / 100) * float(oy0 - oy1));
    }
  }
  Set_Targets(new_pattern, new_opacity, new_blend, new_zoom_x, new_zoom_y, new_angle, colour, false);
  anchor = int16_t(new_anchor);
  const bool first_show = previous_graph == 0;
  // On a first show the start values equal the targets, apart from opacity, which starts at 0: the
  // picture fades in instead of growing or turning from leftover values.
  if (first_show) {
    pattern_start = pattern;
    blend_start = blend;
    angle_start = angle;
    zoom_x_start = zoom_x;
    zoom_y_start = zoom_y;
    if (!(colour & Picture_Keep_Tint)) std::copy(std::begin(tint), std::end(tint), tint_start);
    x_start = fx;
    y_start = fy;
    opacity_start = 0;
  }
  anchor_start = anchor;
  width_start = width;
  height_start = height;
  if (!Pattern_Fits()) return;
  shake_offset_x = shake_offset_y = 0;
  // Set last, since Rebase and In_Force above still had to work with the countdown of the old
  // change.
  countdown = length = frames;
}

void Picture::Setup_Free_Transform(int across, int down, int x1, int y1, int x2, int y2, int x3, int y3,
                                   int x4, int y4, int new_pattern, int new_opacity, int flags, int frames,
                                   int new_zoom_x, int new_zoom_y, int new_angle, int new_anchor, int colour,
                                   int delay, int relative, int kind, std::string name) {
  (void)kind;
  if (delay >= 1) {
    Queue_Delayed({delay,       5,
                   across,      down,
                   x1,          y1,
                   x2,          y2,
                   x3,          y3,
                   x4,          y4,
                   new_pattern, new_opacity,
                   flags,       frames,
                   new_zoom_x,  new_zoom_y,
                   new_angle,   new_anchor,
                   colour,      relative ? 1 : 0},
                  name);
    return;
  }
  erase_pending = unset = fading_out = false;
  is_text = window_mode = false;
  shape = -1;
  shape_filled = 1;
  screenshot_kind = -1;
  cut = 0;
  reload_pending = 0;
  nearest_sampling = The_Screen_State.picture_option;
  if (!Check_Divisions(across, down)) return;
  // A picture that had no corners yet takes them from the rectangle of its last drawing, so it
  // bends from where it was seen.
  if (!free_transform) Corners_From_Drawn_Rectangle();
  double gx[4] = {double(x1), double(x2), double(x3), double(x4)};
  double gy[4] = {double(y1), double(y2), double(y3), double(y4)};
  // All four corners go in one call. Link_To_Map sets map_linked, so with a call per corner a
  // relative setup would add the scroll to the first corner only.
  Link_To_Map(flags, relative, gx, gy, 4);
  Drop_Filter_Copy();
  window_option = (flags & Picture_Window_Tiling_Flag) != 0;
  previous_graph = graph;
  const std::string left_image = image_name;
  if (!Load_Content(across, down, name)) return;
  Restart_If_Movie(graph);
  if (file_name != name) Mark_Image_Name(left_image, 0, id);
  file_name = previous_file_name = name;
  Mark_Image_Name(image_name, -1, id);
  const bool was_free = free_transform;
  free_transform = true; // the corners are re-based as well
  Rebase(false);
  // Put back so that a pattern out of range, which returns further down, leaves the picture in its
  // old mode. The flag is set for good only at the end.
  free_transform = was_free;
  for (int k = 0; k < 4; k++) {
    corner_x[k] = gx[k] + (relative ? corner_x_start[k] : 0);
    corner_y[k] = gy[k] + (relative ? corner_y_start[k] : 0);
  }
  if (previous_graph != 0) {
    int32_t ox0, oy0, ox1, oy1;
    Anchor_Offset(anchor_start, width, height, &ox0, &oy0);
    Anchor_Offset(new_anchor, width, height, &ox1, &oy1);
    x_start -= std::trunc(float(zoom_x_start / 100) * float(ox0 - ox1));
    y_start -= std::trunc(float(zoom_y_start / 100) * float(oy0 - oy1));
  }
  // Data below version 312 applies zoom and angle on top of the corners. From 312 on the corners
  // alone give size and slant, so the targets are fixed at zoom 100 and angle 0.
  if (The_Game_Settings.Word(Word_Data_Version) < 312) {
    Set_Targets(new_pattern, new_opacity, flags & 0xF, new_zoom_x, new_zoom_y, new_angle, colour, false);
  } else {
    Set_Targets(new_pattern, new_opacity, flags & 0xF, Picture_Unchanged, Picture_Unchanged,
                Picture_Unchanged, colour, false);
    angle = 0;
    zoom_x = zoom_y = 100;
  }
  anchor = int16_t(new_anchor);
  if (previous_graph == 0) {
    // On a first show the corners start on the given points, so there is no slide from elsewhere,
    // and relative has no effect on them.
    for (int k = 0; k < 4; k++)
      corner_x[k] = corner_x_start[k] = gx[k], corner_y[k] = corner_y_start[k] = gy[k];
    pattern_start = pattern;
    blend_start = blend;
    angle_start = angle;
    zoom_x_start = zoom_x;
    zoom_y_start = zoom_y;
    if (!(colour & Picture_Keep_Tint)) std::copy(std::begin(tint), std::end(tint), tint_start);
    opacity_start = 0;
  }
  anchor_start = anchor;
  width_start = width;
  height_start = height;
  if (!Pattern_Fits()) return;
  shake_offset_x = shake_offset_y = 0;
  countdown = length = frames;
  free_transform = true;
}

void Picture::Setup_Text(int px, int py, int new_pattern, int new_opacity, int flags, int frames,
                         int new_zoom_x, int new_zoom_y, int new_angle, int new_anchor, int colour, int delay,
                         int relative, std::string text) {
  if (delay >= 1) {
    Queue_Delayed({delay, 1, px, py, new_pattern, new_opacity, flags, frames, new_zoom_x, new_zoom_y,
                   new_angle, new_anchor, colour, relative ? 1 : 0},
                  std::move(text));
    return;
  }
  erase_pending = unset = fading_out = false;
  is_text = true;
  window_mode = false;
  shape = -1;
  shape_filled = 1;
  Drop_Filter_Copy();
  screenshot_kind = -1;
  cut = 0;
  reload_pending = 0;
  nearest_sampling = The_Screen_State.picture_option;
  double fx = px, fy = py;
  Link_To_Map(flags, relative, &fx, &fy, 1);
  text_box.source = std::move(text);
  text_box.source_copy.clear();
  text_box.Capture_Event_Location();
  // Gives up the image the picture had, before its name is cleared below.
  Mark_Image_Name(image_name, 1, -1);
  previous_file_name.clear();
  file_name.clear();
  image_name.clear();
  // With graph at 0, an image set up after this string counts as a first show and fades in.
  previous_graph = graph = 0;
  cell_graphs.clear();
  free_transform = false;
  Rebase(false);
  x = fx + (relative ? x_start : 0);
  y = fy + (relative ? y_start : 0);
  Set_Targets(new_pattern, new_opacity, flags & 0xF, new_zoom_x, new_zoom_y, new_angle, colour, false);
  anchor = anchor_start = int16_t(new_anchor);
  // A string is treated as a first show each time it is set up: it stands at its start values and
  // fades in from opacity 0, whatever was shown before.
  pattern_start = pattern;
  blend_start = blend;
  angle_start = angle;
  zoom_x_start = zoom_x;
  zoom_y_start = zoom_y;
  if (!(colour & Picture_Keep_Tint)) std::copy(std::begin(tint), std::end(tint), tint_start);
  opacity_start = 0;
  x_start = fx;
  y_start = fy;
  countdown = length = frames;
  // Needs the source text and the new x and y, which it copies into the text box.
  Lay_Out_Text();
  shake_offset_x = shake_offset_y = 0;
}

// The position and speed go in before Set_Text, and the size is measured after it. Start and
// target size are set alike, so the string doesn't change size on its way. Read_Save lays out a
// loaded string through here too.
void Picture::Lay_Out_Text() {
  text_box.x = float(x);
  text_box.y = float(y);
  text_box.speed = The_Screen_State.text_limit_value;
  text_box.Set_Text();
  int32_t w = 0, h = 0;
  text_box.Measure(&w, &h);
  width = width_start = w;
  height = height_start = h;
}

// Unlike Lay_Out_Text, leaves the text and the start size alone, so a move doesn't start the
// string again.
void Picture::Measure_Text() {
  int32_t w = 0, h = 0;
  text_box.Measure(&w, &h);
  width = w;
  height = h;
}

void Picture::Move(int px, int py, int new_pattern, int new_opacity, int new_blend, int frames,
                   int new_zoom_x, int new_zoom_y, int new_angle, int colour, int delay, int relative) {
  if (delay >= 1) {
    Queue_Delayed({delay, 2, px, py, new_pattern, new_opacity, new_blend, frames, new_zoom_x, new_zoom_y,
                   new_angle, colour, relative ? 1 : 0},
                  std::string());
    return;
  }
  // Passing true re-bases the opacity as well and keeps the fraction of the angle, so a move can
  // take over from a running change. The map link isn't touched: px and py count in the
  // coordinates the picture already uses.
  Rebase(true);
  if (free_transform) {
    if (!relative) {
      double mx = 0, my = 0;
      for (int k = 0; k < 4; k++) mx += corner_x_start[k], my += corner_y_start[k];
      double dx = px - std::trunc(mx / 4), dy = py - std::trunc(my / 4);
      for (int k = 0; k < 4; k++) corner_x[k] = corner_x_start[k] + dx, corner_y[k] = corner_y_start[k] + dy;
    } else {
      for (int k = 0; k < 4; k++) corner_x[k] = corner_x_start[k] + px, corner_y[k] = corner_y_start[k] + py;
    }
  } else {
    x = px + (relative ? x_start : 0);
    y = py + (relative ? y_start : 0);
  }
  Set_Targets(new_pattern, new_opacity, new_blend, new_zoom_x, new_zoom_y, new_angle, colour, true);
  if (is_text) Measure_Text();
  if (!Pattern_Fits()) return;
  countdown = length = frames;
}

void Picture::Move_Free_Transform(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4,
                                  int new_pattern, int new_opacity, int new_blend, int frames, int new_zoom_x,
                                  int new_zoom_y, int new_angle, int colour, int delay, int relative) {
  if (delay >= 1) {
    Queue_Delayed({delay, 6, x1, y1, x2, y2, x3, y3, x4, y4, new_pattern, new_opacity, new_blend, frames,
                   new_zoom_x, new_zoom_y, new_angle, colour, relative ? 1 : 0},
                  std::string());
    return;
  }
  // Strings and windows have no corners: they move by their position.
  if (is_text || window_mode) {
    // The first corner serves as the position. The delay is passed as 0 because the waiting was
    // dealt with above.
    Move(x1, y1, new_pattern, new_opacity, new_blend, frames, new_zoom_x, new_zoom_y, new_angle, colour, 0,
         relative);
    return;
  }
  // A plain picture gets corners from its position in force, not from the last drawing. Anchor 0
  // is top left, 1 the centre, 2 bottom left, 3 top right and 4 bottom right. With x 200, width
  // 100, zoom 50 and anchor 1, left is 200 - 50 * 0.5 = 175 and right is 225.
  if (!free_transform) {
    const double zx = In_Force(zoom_x, zoom_x_start) / 100, zy = In_Force(zoom_y, zoom_y_start) / 100;
    const double px = In_Force(x, x_start), py = In_Force(y, y_start);
    double ax = anchor == 0 || anchor == 2 ? 0 : anchor == 1 ? width / 2.0 : width;
    double ay = anchor == 1 ? height / 2.0 : anchor == 2 || anchor == 4 ? height : 0;
    double left = px - ax * zx, top = py - ay * zy;
    // At scale 1 the half pixel makes the cut to whole pixels round the right and bottom edges.
    double extra = The_Screen_Metrics.scale == 1 ? 0.5 : 0;
    drawn_left = std::trunc(left);
    drawn_right = std::trunc(left + width * zx + extra);
    drawn_top = std::trunc(top);
    drawn_bottom = std::trunc(top + height * zy + extra);
    Corners_From_Drawn_Rectangle();
  }
  const bool was_free = free_transform;
  free_transform = true; // the corners are re-based as well
  Rebase(true);
  free_transform = was_free;
  const int g[8] = {x1, y1, x2, y2, x3, y3, x4, y4};
  for (int k = 0; k < 4; k++) {
    // The points alternate x and y in g, so corner k reads places 2k and 2k + 1. A relative move
    // adds to the corner's own start, which lets each one travel differently.
    corner_x[k] = g[2 * k] + (relative ? corner_x_start[k] : 0);
    corner_y[k] = g[2 * k + 1] + (relative ? corner_y_start[k] : 0);
  }
  Set_Targets(new_pattern, new_opacity, new_blend, new_zoom_x, new_zoom_y, new_angle, colour, true);
  if (!Pattern_Fits()) return;
  countdown = length = frames;
  // Left until the pattern check has passed, so a refused move doesn't switch a plain picture to
  // free corners.
  free_transform = true;
}
