// The saved screen state: tone, flash, filters, screenshots, the main
// interpreter and the game-wide settings that event scripts change and a save
// file carries. One live instance; the reset block and loading assign fresh
// records over it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "interpreter/event_interpreter.h"
#include "shell/screen_metrics.h"

struct Screen_State {
  float draw_rate = 1.0f; // 1.0, 0.5 or 0.25 by the frame-skip level
  Event_Interpreter main_interpreter;
  int32_t play_seconds = 0;      // play time in whole seconds
  int32_t play_milliseconds = 0; // milliseconds into the current second
  int32_t bgm_number = -1;       // system-database row of the music now playing
  int32_t bgs_number = -1;       // row of the background sound now playing
  int32_t measured_fps = 0;      // game steps in the last second
  int32_t drawn_fps = 0;         // drawn frames in the last second
  int32_t message_position[2] = {-1, -1};
  int32_t choice_position[2] = {-1, -1};
  int16_t tone_current[3] = {0, 0, 0}; // -255..255 per channel
  int16_t tone_target[3] = {0, 0, 0};
  int16_t tone_start[3] = {0, 0, 0};
  int16_t tone_remaining = -1; // sixtieths of a second; -1 idle
  int16_t tone_total = -1;
  int16_t flash_colour[3] = {0, 0, 0}; // channel + 255
  int16_t flash_remaining = -1;
  int16_t flash_total = -1;
  int32_t load_result = 0;                  // 1 after a save was written or read successfully
  int32_t frame_skip = 0;                   // frame-skip level 0..2
  int32_t text_size = 22;                   // default text size in pixels
  int32_t input_repeat_values[2] = {16, 5}; // key repeat: first and next wait in frames
  int32_t last_save_slot = -1;
  uint8_t map_display_on = 1;     // 0 draws the frozen screen instead of the map
  int32_t transition_number = -1; // rule-image row of the prepared transition
  int32_t transition_frames = 20;
  uint8_t transition_flag = 0;
  int32_t key_codes[3] = {144, 145, 146}; // keyboard codes of decision, cancel, sub
  int32_t pad_masks[3] = {0x10, 0x20, 0x40};
  int32_t text_option = 0;        // frame counter, modulo 10,000,000
  std::string bgm_name, bgs_name; // file names of the music and sound now playing
  int32_t bgm_values[3] = {0, 0, 0}, bgs_values[3] = {0, 0, 0};
  uint8_t cursor_visible = 1;
  int32_t tile_mode = 0;           // 1: picture-tile mode (tile images are checked)
  uint8_t input_flags[2] = {1, 1}; // directions from the pad's hat and from its stick
  int32_t key_input_mode = 0;
  int32_t filter_screen = -1; // graph handle drawn on while filters are on
  int32_t filters_on = 0;
  std::string status_text;
  std::vector<std::string> font_names = std::vector<std::string>(5);
  int32_t language = -1;    // saved language choice; -1 leaves the message language
  std::string window_title; // empty unless a system string set it
  int16_t party_attribute = 0;

  Screen_State();
  // Screen-size dependent defaults from The_Screen_Metrics.width, The_Screen_Metrics.scale and Game.dat.
  void Init();
  float Get_Draw_Rate() const { return draw_rate; }
  void Set_Draw_Rate(float factor) { draw_rate = factor; }
  void Update_Effects();
  // 0 selects the draw target; 1 and 2 apply the stage-1 and stage-2 filters.
  void Apply_Screen_Filter(int stage);
  void Draw_Tone(int a, int b, int c);
  void Draw_Flash();
  // Kind 1: takes the map screenshot when missing or stale; 1 when taken.
  int Capture_Screen(int kind);
  // Part 2 of a save file at the save cursor.
  void Write_Save();
  void Read_Save();

  bool operator==(const Screen_State&) const = default;
};
