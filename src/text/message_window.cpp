#include "text/message_window.h"

#include "shell/game_paths.h"
#include "shell/run_settings.h"
#include "shell/screen_metrics.h"

void Message_Window::Close() {
  text.clear();
  state = 0;
  forced_close = false;
}

void Message_Window::Reset() { state = 0; }

void Message_Window::Update() {}

void Message_Window::Draw() {}

void Choice_Window::Close() {
  text.clear();
  state = 0;
  forced_close = false;
}

void Choice_Window::Load_Window_Image() {}

void Choice_Window::Update() {}

void Choice_Window::Draw() {}

void Message_Text_Position(const int32_t message_position[2], float* x, float* y) {
  const int scale = The_Screen_Metrics.scale > 0 ? The_Screen_Metrics.scale : 1;
  const int base_width = The_Screen_Metrics.width / scale, base_height = The_Screen_Metrics.height / scale;
  const int px = message_position[0] == -1 ? base_width / 2 / 20 * scale : message_position[0] * scale;
  const int py =
      message_position[1] == -1 ? int(base_height * 9.5 / 15.0) * scale : message_position[1] * scale;
  *x = float(px);
  *y = float(py);
}
