/*
 * Runs one message from the pending text in the runtime state to its closing. Update is the
 * driver: it picks up a pending text, has Layout copy and measure it and Place_Text position it,
 * and on later calls advances the reveal and handles pauses, keys and closing. Close empties the
 * pending text and resets the shared message flags, without which the next Update would open the
 * same message again. Draw only reads the state Update left, showing the key-wait cursor while
 * `waiting` is set and the text once the start delay is over.
 */
#include "text/message_window.h"

#include <algorithm>

#include "data/database.h"
#include "data/game_settings.h"
#include "data/graphic_cache.h"
#include "pictures/screen_state.h"
#include "platform/graph.h"
#include "shell/game_ini.h"
#include "shell/input_state.h"
#include "shell/runtime_state.h"
#include "shell/screen_metrics.h"
#include "text/long_text.h"
#include "text/text_draw.h"

namespace {

int Window_Scale() { return The_Screen_Metrics.scale > 0 ? The_Screen_Metrics.scale : 1; }

} // namespace

Message_Window::Message_Window() { Reset(); }

Message_Window::~Message_Window() {
  if (cursor_graph != -1) Graph_Delete(cursor_graph);
}

// The constructor relies on cursor_graph starting at -1, so that nothing is deleted on the first
// call. The pending text is left alone: if there is one, the next Update opens it.
void Message_Window::Reset() {
  if (cursor_graph != -1) Graph_Delete(cursor_graph);
  cursor_graph = -1;
  start_delay = 0;
  open = waiting = 0;
  placed = 0;
  const std::string file = Window_System_Text(10, 0, 0);
  // At least 1, because Update and Draw both divide by it.
  cursor_frames = std::max(1, Window_System_Number(10, 0, 1));
  cursor_graph = Load_Split_Graphic(1, 1, nullptr, true, file);
  cursor_loaded = cursor_graph != -1;
  text_box.Mark_Dirty();
  cursor_width = cursor_height = 0;
  if (cursor_loaded) Graph_Get_Size(cursor_graph, &cursor_width, &cursor_height);
  cursor_tick = 0;
}

void Message_Window::Close() {
  Runtime_State& rs = The_Runtime_State;
  waiting = 0;
  text_box.source.clear();
  open = 0;
  if (rs.message_link_kind != -1) rs.Reset_Message_Link_Flag();
  rs.message_forced_close = 0;
  rs.pending_message_text.clear();
  rs.Link_Message_Window(-1, nullptr);
  rs.window_active = 0;
  // Clears the message's own bit and leaves the others in the byte as they are.
  rs.window_key_byte &= uint8_t(~Message_Key_Bit);
  rs.choices_with_message = 0;
  rs.close_with_choice = 0;
}

void Message_Window::Layout() {
  Runtime_State& rs = The_Runtime_State;
  text_box.speed = The_Screen_State.message_layout_value;
  if (!rs.pending_message_text.empty()) {
    // Copied in pieces: asked to end meanwhile, the box shows nothing.
    text_box.source_copy.clear();
    Copy_Long_Text(text_box.source, rs.pending_message_text);
  }
  start_delay = The_Game_Settings.Word(Word_Data_Version) >= 315 ? rs.captured_message_delay
                                                                 : The_Screen_State.window_value;
  Draw_Text(text_box, false, 1.0, 1.0, 0.0);
}

// Called once when the text is laid out and again when a start delay ends, so a position changed
// during the delay still takes effect.
void Message_Window::Place_Text() {
  Message_Text_Position(The_Screen_State.message_position, &text_box.x, &text_box.y);
  placed = 1;
}

bool Message_Key_Pressed() {
  const Input_State& in = The_Input_State;
  return in.decision_new || in.cancel_new || (The_Screen_State.window_update_value == 1 && in.mouse_left_new);
}

void Message_Window::Update() {
  Runtime_State& rs = The_Runtime_State;
  rs.message_complete = 0;
  // Holds the state at the start of this update, so a message opened further down is reported from
  // the next one.
  rs.message_open = open ? 1 : 0;
  // Each cursor frame lasts 5 updates: with 3 frames the tick runs from 0 to 14.
  cursor_tick = (cursor_tick + 1) % (cursor_frames * 5);
  // Nothing is revealed or closed during the delay. With a delay of 3, the third update places the
  // text and the fourth begins to reveal it.
  if (start_delay > 0) {
    if (--start_delay == 0) Place_Text();
    return;
  }
  text_box.Advance();
  if (open) {
    const bool key = Message_Key_Pressed();
    if (!rs.choices_with_message && rs.message_forced_close) {
      Close();
      return;
    }
    // Returning here keeps one key press from both lifting a pause and closing the message.
    if (text_box.paused) {
      waiting = 1;
      if (key) text_box.paused = 0;
      return;
    }
    if (text_box.Is_Fully_Shown()) {
      rs.message_complete = 1;
      waiting = 1;
      if (!rs.choices_with_message) {
        rs.window_key_byte |= Message_Key_Bit; // waits for its closing key
        if (key) Close();
        if (text_box.end_without_key) Close();
      } else {
        // With choices attached the cursor stays hidden and the key is ignored here; the message
        // closes through close_with_choice.
        waiting = 0;
        if (rs.close_with_choice) Close();
      }
    }
  }
  // Reached in the same update after a closing key, so `placed` is cleared at once, while a forced
  // close returns earlier and leaves that to the next update.
  if (!open) {
    if (!rs.pending_message_text.empty()) {
      open = 1;
      rs.window_active = 1;
      Layout();
      Place_Text();
      placed = 1;
    } else if (placed) {
      placed = 0;
      rs.window_active = 0;
    }
  }
}

void Message_Window::Draw() {
  const Screen_State& ss = The_Screen_State;
  if (cursor_loaded && waiting && cursor_graph != -1) {
    if (The_Config_Settings.SoftModeFlag)
      Draw_Set_Blend_Mode(Blend_Alpha, 254);
    else
      Draw_Set_Blend_Mode(Blend_None, 255);
    const int s = Window_Scale();
    const int base_height = The_Screen_Metrics.height / s;
    // A reload may leave the tick past the frames of a shorter cursor.
    const int frame = std::min(cursor_tick / 5, cursor_frames - 1);
    // The frames are stacked from top to bottom: an image 96 high with 3 frames gives 32 each, and
    // frame 2 starts at 64.
    const int frame_height = cursor_height / cursor_frames;
    const int x0 = ss.message_sizes[0] - cursor_width / 2;
    int y0;
    // On a base height of 240 the default position gives 227, and a set position is held between 0
    // and 232.
    if (ss.message_position[1] == -1)
      y0 = int(base_height * 14.2 / 15.0);
    else
      y0 =
          std::max(0, std::min(int(base_height * 14.5 / 15.0), ss.message_sizes[1] + ss.message_position[1]));
    if (frame_height > 0) {
      if (s == 1) {
        Draw_Graph_Region(x0, y0, 0, frame * frame_height, cursor_width, frame_height, cursor_graph, 1);
      } else {
        // The stretched drawing takes a whole graph, so the frame is cut out as a temporary one
        // and deleted after use; it would otherwise pile up with every drawing.
        int part = Graph_Derive_Region(0, frame * frame_height, cursor_width, frame_height, cursor_graph);
        if (part != -1) {
          Draw_Graph_Stretched(x0 * s, y0 * s, (x0 + cursor_width) * s, (y0 + frame_height) * s, part, 1);
          Graph_Delete(part);
        }
      }
    }
  }
  if (start_delay < 1) {
    Draw_Set_Blend_Mode(Blend_None, 255);
    Draw_Text(text_box, true, 1.0, 1.0, 0.0);
  }
}

void Message_Text_Position(const int32_t message_position[2], float* x, float* y) {
  const int scale = The_Screen_Metrics.scale > 0 ? The_Screen_Metrics.scale : 1;
  const int base_width = The_Screen_Metrics.width / scale, base_height = The_Screen_Metrics.height / scale;
  // The default is worked out in unscaled pixels and then multiplied: a width of 640 at scale 2
  // gives 320 / 2 / 20 = 8, so 16.
  const int px = message_position[0] == -1 ? base_width / 2 / 20 * scale : message_position[0] * scale;
  const int py =
      message_position[1] == -1 ? int(base_height * 9.5 / 15.0) * scale : message_position[1] * scale;
  *x = float(px);
  *y = float(py);
}
