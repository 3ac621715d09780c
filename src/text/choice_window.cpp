/*
 * Runs the choice list as a small state machine driven by Update. Pending choice text in the
 * runtime state makes Update call Open, which lays out and measures the text, and then Place,
 * which positions it. While the window is open, each Update turns keys and mouse into a selection,
 * and Close hands the result over and clears the pending text. Draw only reads the state these
 * steps leave behind. Positions are kept in game pixels and multiplied by the window scale when
 * handed to drawing or to the text box, and data versions below 230 use their own fixed margins.
 */
#include "text/choice_window.h"

#include <algorithm>
#include <cstdlib>

#include "catalog/message_catalog.h"
#include "data/database.h"
#include "data/game_settings.h"
#include "data/graphic_cache.h"
#include "pictures/screen_state.h"
#include "platform/graph.h"
#include "shell/error_display.h"
#include "shell/input_state.h"
#include "shell/runtime_state.h"
#include "shell/screen_metrics.h"
#include "sound/sound_manager.h"
#include "text/long_text.h"
#include "text/text_draw.h"

std::vector<int32_t>* Choice_Sound_Trace = nullptr;

// A cell of the system database's window images or sound effects; a game
// without the row reads empty, without blaming the script that runs.
std::string Window_System_Text(int type, int data, int item) {
  if (data < 0 || The_System_Database.Data_Count(type) <= data) return std::string();
  return The_System_Database.Read_String(type, data, item);
}
int32_t Window_System_Number(int type, int data, int item) {
  if (data < 0 || The_System_Database.Data_Count(type) <= data) return 0;
  return The_System_Database.Read_Number(type, data, item);
}

namespace {

constexpr int Choice_Slots = 10;

// At least 1, because the layout code divides by it.
int Window_Scale() { return The_Screen_Metrics.scale > 0 ? The_Screen_Metrics.scale : 1; }
int Data_Version() { return The_Game_Settings.Word(Word_Data_Version); }
int Chip_Size() { return The_Screen_Metrics.chip_size; }
// 3 for 48-pixel chips, 2 for 40, 1 for 32, 0 otherwise.
int Chip_Class() {
  switch (Chip_Size()) {
  case 48: return 3;
  case 40: return 2;
  case 32: return 1;
  default: return 0;
  }
}

// A cursor, decision or cancel sound: the sound-effect row, when it names a file.
void Play_Se_Row(int32_t row) {
  // Recorded before the row is checked, so the trace also holds rows that turn out to play
  // nothing.
  if (Choice_Sound_Trace) Choice_Sound_Trace->push_back(row);
  Play_Se_If_Set(row);
}

// Nine cells (handles[first] .. handles[first + 8]) stretched over a
// rectangle of game pixels: corners at the cell size, edges along their
// side, the centre over the rest.
void Draw_Nine_Cells(const std::vector<int32_t>& handles, size_t first, int cell_w, int cell_h,
                     const Choice_Rect& r) {
  if (first + 9 > handles.size() || r.right <= r.left || r.bottom <= r.top) return;
  const int s = Window_Scale();
  // Corners take at most half the rectangle, so opposite corners cannot overlap. With 16-pixel
  // cells and a width of 20, each corner is 10 wide and the centre column shrinks to 0, which the
  // loop skips.
  const int cw = std::min(cell_w, (r.right - r.left) / 2), ch = std::min(cell_h, (r.bottom - r.top) / 2);
  const int xs[4] = {r.left, r.left + cw, r.right - cw, r.right};
  const int ys[4] = {r.top, r.top + ch, r.bottom - ch, r.bottom};
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) {
      if (xs[col + 1] <= xs[col] || ys[row + 1] <= ys[row]) continue;
      Draw_Graph_Stretched(xs[col] * s, ys[row] * s, xs[col + 1] * s, ys[row + 1] * s,
                           handles[first + size_t(row * 3 + col)], 1);
    }
}

} // namespace

int Choice_Cursor_Blend_Mode(int32_t draw_value) {
  // The stored value is one less than the blend mode. The sum is made in 64 bits so that the
  // largest 32-bit value does not overflow.
  const int64_t mode = int64_t(draw_value) + 1;
  switch (mode) {
  case Blend_None:
  case Blend_Alpha:
  case Blend_Add:
  case Blend_Subtract:
  case Blend_Inverted_Source:
  case Blend_Multiply: return int(mode);
  default: return Blend_Alpha;
  }
}

Choice_Window::Choice_Window() {
  text_box.choice_layout = 1;
  Load_Window_Image();
}

Choice_Window::~Choice_Window() { Release_Images(); }

// The whole cursor image may also be listed in cursor_graphs, so the loop skips it after the first
// delete. The fields are reset only afterwards, because the loop still compares against them;
// after the reset, a second call deletes nothing.
void Choice_Window::Release_Images() {
  if (cursor_loaded && cursor_base != -1) Graph_Delete(cursor_base);
  for (int32_t h : frame_graphs) Graph_Delete(h);
  for (int32_t h : cursor_graphs)
    if (h != cursor_base || !cursor_loaded) Graph_Delete(h);
  frame_graphs.clear();
  cursor_graphs.clear();
  cursor_base = -1;
  frame_loaded = cursor_loaded = 0;
}

void Choice_Window::Load_Window_Image() {
  Release_Images();
  const std::string frame_file = Window_System_Text(10, 1, 0);
  const std::string cursor_file = Window_System_Text(10, 2, 0);
  // A missing row reads 0. At least one frame keeps the cell height division here and the tick's
  // remainder in Update from dividing by zero.
  cursor_frames = std::max(1, Window_System_Number(10, 2, 1));
  // A reload may bring a cursor of fewer frames: its animation starts over.
  cursor_tick = 0;
  int frame = Load_Split_Graphic(3, 3, &frame_graphs, true, frame_file);
  // A usable frame needs ten handles, the whole image and nine cells. If the load returned a
  // handle but listed none, that handle is deleted here, since Release_Images would not find it.
  if (frame == -1 || frame_graphs.size() < 10) {
    if (frame != -1 && frame_graphs.empty()) Graph_Delete(frame);
    frame_loaded = 0;
    frame_cell_width = frame_cell_height = 0;
  } else {
    frame_loaded = 1;
    int w = 0, h = 0;
    Graph_Get_Size(frame_graphs[0], &w, &h);
    frame_cell_width = w / 3;
    frame_cell_height = h / 3;
  }
  cursor_base = Load_Split_Graphic(3, 3 * cursor_frames, &cursor_graphs, true, cursor_file);
  if (cursor_base == -1) {
    cursor_loaded = 0;
    cursor_cell_width = cursor_cell_height = 0;
    return;
  }
  cursor_loaded = 1;
  int w = 0, h = 0;
  Graph_Get_Size(cursor_base, &w, &h);
  cursor_cell_width = w / 3;
  // An image 192 pixels high with 2 cursor frames has 6 rows of cells, each 32 high. If there are
  // more rows than pixels the result is 0, which brings up the message below.
  cursor_cell_height = h / (3 * cursor_frames);
  if (cursor_cell_height == 0)
    Show_Error_Box(
        true, Message_Text(u"システムデータベース タイプ10「ウィンドウ画像」、データ2の"),
        Message_Text(u"選択肢カーソル指定の「縦分割数」が[画像サイズ/3]を超えています！"),
        Message_Text(u"「縦分割数」を減らしてください。一部環境でゲームが強制終了する可能性があります。"));
}

int Choice_List_Count() { return std::clamp(The_Runtime_State.choice_count, 1, Choice_Slots); }

int Choice_Window::Count() const { return Choice_List_Count(); }

// A height other than 0 means that the line's top is recorded too. The rest of the window treats a
// height of 0 as a choice to skip.
int32_t Choice_Window::Line_Height(int i) const {
  if (i < 0 || size_t(i) >= text_box.line_heights.size() || size_t(i) >= text_box.line_tops.size()) return 0;
  return text_box.line_heights[size_t(i)];
}

void Choice_Window::Open() {
  Runtime_State& rs = The_Runtime_State;
  Screen_State& ss = The_Screen_State;
  const int count = Count();
  // The preset selection serves one list only: it is clamped to the choices and then reset, so the
  // next list starts at the first choice.
  selected = std::clamp(ss.choice_open_value, 0, count - 1);
  ss.choice_open_value = 0;
  // Replaces the delay of 4 that Update sets just before calling Open.
  if (rs.choices_with_message) open_delay = ss.window_value;
  if (!rs.pending_choice_text.empty()) {
    // Copied in pieces: asked to end meanwhile, the box shows nothing.
    text_box.source_copy.clear();
    Copy_Long_Text(text_box.source, rs.pending_choice_text);
  }
  // The whole text is laid out in one pass, so that the line sizes used below are complete before
  // the window is placed.
  text_box.show_at_once = true;
  Draw_Text(text_box, false, 1.0, 1.0, 0.0);
  text_box.show_at_once = false;
  // Nothing was laid out, so the list ends as if cancelled. Close clears `open`, which tells
  // Update not to call Place.
  if (text_box.line_heights.empty()) {
    selected = rs.cancel_value;
    Close();
    rs.choice_value = selected;
    return;
  }
  // Moves on from an empty choice, wrapping at the end. The step limit ends the search when all
  // choices are empty.
  for (int step = 0; step < count && Line_Height(selected) == 0; ++step) selected = (selected + 1) % count;
  width = 0;
  for (int32_t w : text_box.line_widths) width = std::max(width, w);
  // The bottom of the lowest choice: the line a closing line break opens holds
  // no text, and lines past the choice count (from a choice text holding a
  // line break) are no choices.
  height = 0;
  for (int i = 0; i < count; ++i)
    if (size_t(i) < text_box.line_widths.size() && size_t(i) < text_box.line_tops.size() &&
        text_box.line_widths[size_t(i)] > 0)
      height = std::max(height, text_box.line_tops[size_t(i)] + Line_Height(i));
  if (Data_Version() < 230) {
    width += 26;
    height += 26;
  }
}

void Choice_Window::Place() {
  const Screen_State& ss = The_Screen_State;
  const int s = Window_Scale(), c = Chip_Size();
  // Flag 0 leaves alpha at 0, so Draw omits the frame and shows the cursor without waiting. Flag 1
  // fades the frame in; other values keep the earlier fade_in.
  if (ss.choice_place_flag == 0) {
    fade_in = 0;
    alpha = 0;
  } else if (ss.choice_place_flag == 1) {
    fade_in = 1;
  }
  // A given x is the centre of the window, but a given y is its top edge. With x at -1, 32-pixel
  // chips and a width of 100, the left edge is 320 - 50 = 270.
  x = (ss.choice_position[0] == -1 ? c * 10 : ss.choice_position[0]) - width / 2;
  y = ss.choice_position[1] == -1 ? 170 / s - height / 2 : ss.choice_position[1];
  if (Data_Version() >= 230) {
    text_box.x = float(x * s);
    text_box.y = float((ss.choice_spacing[1] + y) * s);
  } else {
    // Older data insets the text by four tenths of a chip plus 2: 14 game pixels for 32-pixel
    // chips.
    const int m = c * 4 / 10;
    text_box.x = float((m + 2 + x) * s);
    text_box.y = float((m + 2 + y) * s);
  }
  placed = 1;
}

Choice_Rect Choice_Window::Choice_Rectangle(int i) const {
  const Screen_State& ss = The_Screen_State;
  const int s = Window_Scale();
  const int32_t t = i >= 0 && size_t(i) < text_box.line_tops.size() ? text_box.line_tops[size_t(i)] : 0;
  const int32_t h = Line_Height(i);
  Choice_Rect r;
  if (Data_Version() >= 230) {
    // The cursor reaches at most 4 screen pixels beyond the text on each side, however wide the
    // frame spacing is. The vertical offset choice_spacing[1] must match the one Place gives the
    // text, or the cursor leaves its line.
    const int sp = std::min(ss.choice_spacing[0], 4);
    r.left = x - sp / s;
    r.right = x + width + sp / s;
    r.top = y - 3 / s + t + ss.choice_spacing[1];
    r.bottom = y + 3 / s + t + h + ss.choice_spacing[1];
  } else {
    // The comparisons count as 0 or 1 and pick corrections by chip size. For 32-pixel chips, m is
    // 12 and m2 is 6, so left is x - 13 + 5 + 6 + 12 = x + 10 and right is x + width - 9.
    const int k = Chip_Class(), c = Chip_Size();
    const int m = c * 4 / 10, m2 = c * 2 / 10;
    r.left = x - 13 + 5 * (k < 3) + 5 * (k == 0) + m2 + m;
    r.right = x + width + 21 - 12 * (k == 0) - 10 * (k < 2) - 8 * (k < 3) - m;
    r.top = y + m + (k == 0) + t;
    r.bottom = y + m + 3 + t + h;
  }
  return r;
}

Choice_Rect Choice_Window::Frame_Rectangle() const {
  const Screen_State& ss = The_Screen_State;
  const int version = Data_Version();
  Choice_Rect r;
  r.top = y;
  if (version >= 230) {
    r.left = x - ss.choice_spacing[0];
    r.right = x + width + ss.choice_spacing[0];
    // The spacing counts twice, once above the text and once below it.
    r.bottom = y + 2 * ss.choice_spacing[1] + height;
  } else {
    // For 32-pixel chips the right edge comes to x + width + 3 and the bottom to y + height + 2.
    // Only 40-pixel chips differ from version 228 on, with 6 more at the bottom.
    const int k = Chip_Class();
    r.left = x - (k == 0);
    r.right = x + width + 16 - 11 * (k == 0) - 10 * (k < 2) - 3 * (k < 3);
    r.bottom = y + height + 12 + (version >= 228 ? 6 * (k == 2) : 0) - 10 * (k < 3) - 12 * (k == 0);
  }
  return r;
}

void Choice_Window::Update() {
  Runtime_State& rs = The_Runtime_State;
  const Screen_State& ss = The_Screen_State;
  const Input_State& in = The_Input_State;
  const bool was_placed = placed != 0;
  // The opacity swings between 255 at phase 0 and 185 at phase 70. Each cursor frame lasts 5
  // updates, so two frames give ticks 0 to 9.
  blink_phase = (blink_phase + 3) % 140;
  cursor_alpha = std::abs(blink_phase - 70) + 185;
  cursor_tick = (cursor_tick + 1) % (cursor_frames * 5);
  // A message that came with the list is still being shown.
  if (rs.choices_with_message != rs.message_complete) {
    rs.choice_value = -1;
    return;
  }
  if (open_delay > 0) {
    --open_delay;
    return;
  }
  text_box.Advance();
  // The fade takes four updates: 64, 128, 192, 255.
  if (placed && fade_in) alpha = std::min(alpha + 64, 255);
  if (open) {
    if (!text_box.Is_Fully_Shown()) return;
    if (rs.choice_forced_close) {
      // Option bit 4 reports a forced close as its own value; without it, the current selection is
      // handed over.
      if (rs.choice_options & 4) selected = Choice_Forced_Close;
      Close();
      return;
    }
    rs.window_key_byte |= Choice_Key_Bit; // takes the keys that close it
    const int count = Count();
    if (in.dir4_repeat == 8 || in.dir4_repeat == 2) {
      // Up is a step of count - 1, which keeps the remainder from going negative: with 4 choices,
      // 0 goes to (0 + 3) % 4 = 3. The clamp brings a selection outside the list back in first.
      const int step = in.dir4_repeat == 8 ? count - 1 : 1;
      int pick = std::clamp(selected, 0, count - 1);
      pick = (pick + step) % count;
      for (int n = 0; n < count && Line_Height(pick) == 0; ++n) pick = (pick + step) % count;
      selected = pick;
      Play_Se_Row(ss.choice_settings[1]);
    }
    // One closing key counts per update, and decision comes before cancel. The selection must be
    // set before Close, which passes it on. A cancel value of -1 turns off both the cancel key and
    // the right button.
    if (in.decision_new) {
      Close();
      Play_Se_Row(ss.choice_settings[0]);
    } else if (rs.cancel_value != -1 && in.cancel_new) {
      selected = rs.cancel_value;
      Close();
      Play_Se_Row(ss.choice_settings[2]);
    } else if ((rs.choice_options & 1) && in.left_new) {
      selected = Choice_Left_Key;
      Close();
      Play_Se_Row(ss.choice_settings[2]);
    } else if ((rs.choice_options & 2) && in.right_new) {
      selected = Choice_Right_Key;
      Close();
      Play_Se_Row(ss.choice_settings[2]);
    } else if (ss.window_update_value == 1) {
      // The pointer must lie strictly inside a rectangle. Neighbouring rectangles can overlap, in
      // which case the upper choice wins.
      for (int i = 0; i < count; ++i) {
        if (Line_Height(i) == 0) continue;
        const Choice_Rect r = Choice_Rectangle(i);
        if (in.mouse_x > r.left && in.mouse_x < r.right && in.mouse_y > r.top && in.mouse_y < r.bottom) {
          selected = i;
          break;
        }
      }
      // A left click takes the selection as it stands, wherever the pointer is.
      if (in.mouse_left_new) {
        Close();
        Play_Se_Row(ss.choice_settings[0]);
      } else if (in.mouse_right_new && rs.cancel_value != -1) {
        selected = rs.cancel_value;
        Close();
        Play_Se_Row(ss.choice_settings[2]);
      }
    }
    // Written on open updates that get this far, so it follows the cursor and, after Close, holds
    // the final selection.
    rs.choice_value = selected;
    return;
  }
  if (!rs.pending_choice_text.empty()) {
    // These are set before Open because Open may end the list through Close, which clears them
    // again, or replace the delay.
    open = 1;
    rs.window_active = 1;
    placed = 1;
    open_delay = 4;
    Open();
    if (open) Place();
    return;
  }
  if (was_placed) {
    placed = 0;
    rs.window_active = 0;
  }
  // No list is open: there is no choice (Close has already cleared `placed`).
  rs.choice_value = -1;
}

void Choice_Window::Close() {
  Runtime_State& rs = The_Runtime_State;
  text_box.source.clear();
  open = 0;
  placed = 0;
  // The value goes out before the link to the interpreter is dropped. It is the selection plus 2,
  // so the first choice gives 2 and the left key gives 100.
  if (rs.choice_link_indent != -1) rs.Set_Choice_Value(selected + 2);
  // Left in place, this text would make the next Update open the same list again.
  rs.pending_choice_text.clear();
  rs.Link_Choice_Window(-1, nullptr);
  rs.window_active = 0;
  rs.window_key_byte &= uint8_t(~Choice_Key_Bit);
  rs.choice_forced_close = 0;
  rs.message_forced_close = 0;
  alpha = 0;
  rs.close_with_choice = rs.choices_with_message != 0;
}

void Choice_Window::Draw() {
  if (!placed) return;
  const Screen_State& ss = The_Screen_State;
  if (alpha != 0 && frame_loaded) {
    if (alpha == 255)
      Draw_Set_Blend_Mode(Blend_None, 255);
    else
      Draw_Set_Blend_Mode(Blend_Alpha, alpha);
    Draw_Nine_Cells(frame_graphs, 1, frame_cell_width, frame_cell_height, Frame_Rectangle());
  }
  // With a fade, the cursor waits until the frame is opaque. The range test keeps special
  // selections such as 98, and a cancel value outside the list, from drawing a cursor.
  if ((fade_in == 0 || alpha == 255) && selected >= 0 && selected < Count() && Line_Height(selected) != 0 &&
      cursor_loaded) {
    Draw_Set_Blend_Mode(Choice_Cursor_Blend_Mode(ss.choice_draw_value), cursor_alpha);
    // A reload may leave the tick past the frames of a shorter cursor.
    const int frame = std::min(cursor_tick / 5, cursor_frames - 1);
    // Entry 0 is the whole image, so the cells of frame 0 start at 1 and those of frame 1 at 10.
    Draw_Nine_Cells(cursor_graphs, size_t(9 * frame + 1), cursor_cell_width, cursor_cell_height,
                    Choice_Rectangle(selected));
  }
  // Resets the cursor's blending so that the text is not drawn with it.
  Draw_Set_Blend_Mode(Blend_None, 255);
  if (open_delay < 1) Draw_Text(text_box, true, 1.0, 1.0, 0.0);
}
