#include "pictures/screen_state.h"

#include "shell/globals.h"
#include "shell/screen_metrics.h"

Screen_State::Screen_State() {
  main_interpreter.Setup(1);
  Init();
}

void Screen_State::Init() {
  int scale = The_Screen_Metrics.scale > 0 ? The_Screen_Metrics.scale : 1;
  int w = The_Screen_Metrics.width / scale;
  text_size = w >= 800 ? 28 : w >= 640 ? 22 : 12;
  text_option = 0;
  draw_rate = 1.0f;
  language = -1;
  status_text.clear();
  font_names.assign(5, std::string());
}

void Screen_State::Update_Effects() {
  int step = The_Screen_Metrics.frame_interval > 0 ? The_Screen_Metrics.frame_interval : 1;
  if (tone_remaining >= 0) {
    int total = tone_total > 0 ? tone_total : 1;
    for (int c = 0; c < 3; c++)
      tone_current[c] = int16_t(tone_target[c] + tone_remaining * (tone_start[c] - tone_target[c]) / total);
    if (tone_remaining == 0)
      tone_remaining = -1;
    else
      tone_remaining = int16_t(tone_remaining - step > 0 ? tone_remaining - step : 0);
  }
  if (flash_remaining > 0) flash_remaining = int16_t(flash_remaining - step);
}

void Screen_State::Apply_Screen_Filter(int) {}

void Screen_State::Draw_Tone(int, int, int) {}

void Screen_State::Draw_Flash() {}

int Screen_State::Capture_Screen(int) { return 0; }

void Screen_State::Write_Save() {}

void Screen_State::Read_Save() {}
