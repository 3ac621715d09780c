/*
 * Holds the screen-wide state that is set by commands and advanced once per update: tone, flash,
 * two filter stages and the screenshot flags. The setters store a target, a start and a countdown.
 * Update_Effects runs the countdowns and works out the current tone, while flash and filter values
 * are derived from the countdowns at drawing time. Filters count one per update, but tone and
 * flash count by the frame interval.
 */
#include "pictures/screen_state.h"

#include <algorithm>

#include "data/game_settings.h"
#include "platform/graph.h"
#include "shell/game_ini.h"
#include "shell/globals.h"
#include "shell/runtime_state.h"
#include "shell/screen_metrics.h"
#include "variables/variable_store.h"

Screen_State::Screen_State() {
  main_interpreter.Setup(1);
  Init();
}

void Owned_Soft_Image::Release() {
  // A handle of -1 means no image, so releasing twice deletes only once.
  if (handle != -1) Soft_Image_Delete(handle);
  handle = -1;
}

void Screen_State::Init() {
  int scale = The_Screen_Metrics.scale > 0 ? The_Screen_Metrics.scale : 1;
  int w = The_Screen_Metrics.width / scale;
  // Sizes follow the unscaled width: 1280 at scale 2 counts as 640 and gives 22.
  text_size = w >= 800 ? 28 : w >= 640 ? 22 : 12;
  text_option = 0;
  std::fill(std::begin(volume_percent), std::end(volume_percent), 100);
  text_box_value = w >= 640 ? 10 : 5;
  sprite_option = 0;
  draw_rate = 1.0f;
  double chip = The_Screen_Metrics.chip_size;
  message_sizes[0] = int16_t(chip * 10);
  message_sizes[1] = int16_t(chip * 4.3);
  input_text_position[0] = int16_t(chip * 4.7);
  input_text_position[1] = int16_t(chip * 12.5);
  // The configured frame-skip mode, with its draw rate, for this record.
  frame_skip = std::clamp(The_Config_Settings.FrameSkip, 0, 2);
  static const float rates[3] = {1.0f, 0.5f, 0.25f};
  draw_rate = rates[frame_skip];
  picture_option = 0;
  string_option = 5;
  layer_option = 0;
  speed_percent[0] = speed_percent[1] = 100;
  Set_Screen_Filter(-1, 0, 0, 0, 0);
  // Turning the filters off leaves the modes alone, so they need their own reset.
  hsb_mode[0] = hsb_mode[1] = 0;
  int spacing = The_Game_Settings.Word(Word_Data_Version) < 230 ? -999 : 14 / scale;
  choice_spacing[0] = choice_spacing[1] = spacing;
  language = -1;
  status_text.clear();
  font_names.assign(5, std::string());
  font_handles.resize(5);
}

void Set_Tone_Target(int16_t red, int16_t green, int16_t blue, int32_t frames) {
  Screen_State& s = The_Screen_State;
  // Frames below 0 give no length: the next update takes the target.
  int64_t length = std::clamp<int64_t>(int64_t(frames) + 1, 0, 32767);
  s.tone_remaining = s.tone_total = int16_t(length);
  // The change starts from the tone now shown, so a new one during a running change does not jump.
  std::copy(std::begin(s.tone_current), std::end(s.tone_current), s.tone_start);
  s.tone_target[0] = red;
  s.tone_target[1] = green;
  s.tone_target[2] = blue;
}

void Start_Flash(int16_t red, int16_t green, int16_t blue, int32_t frames) {
  Screen_State& s = The_Screen_State;
  // The extra 1 makes a flash of 0 frames still visible; a negative count gives 0 or less, which
  // draws nothing.
  int64_t length = std::clamp<int64_t>(int64_t(frames) + 1, -32768, 32767);
  s.flash_remaining = s.flash_total = int16_t(length);
  // Colours arrive shifted down by 255: -255 is stored as 0 and 0 as 255.
  s.flash_colour[0] = int16_t(red + 255);
  s.flash_colour[1] = int16_t(green + 255);
  s.flash_colour[2] = int16_t(blue + 255);
}

void Screen_State::Update_Effects() {
  int step = The_Screen_Metrics.frame_interval;
  if (tone_remaining >= 0) {
    if (tone_total <= 0) {
      // A change of no length (frames below 0) takes the target at once.
      std::copy(std::begin(tone_target), std::end(tone_target), tone_current);
      tone_remaining = -1;
    } else {
      // The start's share shrinks with the countdown: from 0 to 100 with 5 of 10 left gives 100 +
      // 5 * -100 / 10 = 50.
      for (int c = 0; c < 3; c++)
        tone_current[c] =
            int16_t(tone_target[c] + int32_t(tone_remaining) * (tone_start[c] - tone_target[c]) / tone_total);
      // The countdown stops at 0 for one update so that the exact target is stored; -1 then means
      // no change is running.
      if (tone_remaining == 0)
        tone_remaining = -1;
      else
        tone_remaining = int16_t(std::max(tone_remaining - step, 0));
    }
  }
  if (flash_remaining > 0) flash_remaining = int16_t(std::max(flash_remaining - step, -32768));
  if (filters_on != 0) { // a saved switch of any nonzero value counts as on
    for (Screen_Filter_Stage& stage : filter_stages) {
      stage.hsb_remaining = std::max(stage.hsb_remaining - 1, 0);
      stage.gauss_remaining = std::max(stage.gauss_remaining - 1, 0);
    }
  }
  // Clearing these allows a stale screenshot to be taken again, at most once between two updates.
  full_shot_taken = 0;
  map_shot_taken = 0;
}

namespace {

// The value a change shows now: from the start towards the target.
int32_t Shown_Value(int32_t target, int32_t from, int32_t remaining, int32_t total) {
  // The difference is multiplied in 64 bits, and a total of 0 is raised to 1 to avoid dividing by
  // zero.
  return int32_t(target + int64_t(from - target) * remaining / std::max(total, 1));
}

} // namespace

void Screen_State::Set_Screen_Filter(int type, int value_1, int value_2, int value_3, int frames) {
  if (type == -1) {
    filters_on = 0;
    for (Screen_Filter_Stage& stage : filter_stages) stage = Screen_Filter_Stage(); // modes and screen stay
    return;
  }
  // Types 1 to 3 address the first stage and 6 to 8 the second. Other types except -1 change no
  // values but still switch the filters on.
  int stage_index = type >= 1 && type <= 3 ? 0 : type >= 6 && type <= 8 ? 1 : -1;
  if (stage_index >= 0) {
    Screen_Filter_Stage& stage = filter_stages[stage_index];
    int kind = type - (stage_index == 0 ? 1 : 6); // 0 relative HSB, 1 absolute HSB, 2 blur
    if (kind < 2) {
      // The value now shown becomes the new start. This must happen before the target and the
      // countdown are overwritten, as it is computed from them.
      for (int c = 0; c < 3; c++)
        stage.hsb_from[c] =
            Shown_Value(stage.hsb_target[c], stage.hsb_from[c], stage.hsb_remaining, stage.hsb_total);
      hsb_mode[stage_index] = kind;
      stage.hsb_target[0] = value_1;
      stage.hsb_target[1] = value_2;
      stage.hsb_target[2] = value_3;
      stage.hsb_total = stage.hsb_remaining = frames;
    } else {
      stage.gauss_from =
          Shown_Value(stage.gauss_target, stage.gauss_from, stage.gauss_remaining, stage.gauss_total);
      stage.gauss_target = value_1;
      stage.gauss_total = stage.gauss_remaining = frames;
    }
  }
  // The filter screen is made on first use and kept when the filters go off, so switching them on
  // again reuses it.
  if (filter_screen == -1) Create_Filter_Screen();
  filters_on = 1;
}

void Screen_State::Create_Filter_Screen() {
  if (filter_screen == -1)
    filter_screen = Graph_Make_Drawable(The_Screen_Metrics.width, The_Screen_Metrics.height, 0);
}

