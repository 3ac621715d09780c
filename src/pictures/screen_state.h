// The saved screen state: tone, flash, filters, screenshots, the main
// interpreter and the game-wide settings that event scripts change and a save
// file carries. One live instance; the reset block and loading assign fresh
// records over it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "interpreter/event_interpreter.h"

// One stage of the screen filters: HSB change and blur, each with its
// countdown in frames.
struct Screen_Filter_Stage {
  int32_t hsb_target[3] = {0, 0, 0}; // hue, saturation, brightness
  int32_t hsb_from[3] = {0, 0, 0};   // shown when the change started
  int32_t gauss_target = 0;          // blur strength, 1 unit = 100 of the blur parameter
  int32_t gauss_from = 0;
  int32_t hsb_remaining = 0, hsb_total = 0;
  int32_t gauss_remaining = 0, gauss_total = 0;

  bool operator==(const Screen_Filter_Stage&) const = default;
};

// A soft image that belongs to the record it was taken in: a copy starts
// without it, an assignment keeps the target's own, and the owner deletes it.
struct Owned_Soft_Image {
  int32_t handle = -1;

  Owned_Soft_Image() = default;
  Owned_Soft_Image(const Owned_Soft_Image&) {}
  Owned_Soft_Image& operator=(const Owned_Soft_Image&) { return *this; }
  ~Owned_Soft_Image() { Release(); }
  // Takes the image (-1 none) and gives its handle back, so that chained
  // assignments pass the number along.
  int32_t operator=(int32_t image) { return handle = image; }
  operator int32_t() const { return handle; }
  void Release();

  bool operator==(const Owned_Soft_Image&) const = default;
};

struct Screen_State {
  float draw_rate = 1.0f; // 1.0, 0.5 or 0.25 by the frame-skip mode
  Event_Interpreter main_interpreter;
  uint8_t spare_flag_1 = 0, spare_flag_2 = 0; // kept and saved
  uint8_t spare_flag_3 = 0;
  int32_t play_seconds = 0; // play time in whole seconds
  int32_t spare_value_1 = 0;
  int32_t play_milliseconds = 0; // milliseconds into the current second
  int32_t bgm_number = -1;       // system-database row of the music now playing
  int32_t bgs_number = -1;       // row of the background sound now playing
  int32_t measured_fps = 0;      // game steps in the last second
  int32_t drawn_fps = 0;         // drawn frames in the last second
  int32_t face_number = 0;
  int32_t message_position[2] = {-1, -1};
  int32_t choice_position[2] = {-1, -1};
  int32_t choice_settings[3] = {-1, -1, -1}; // sound rows: decision, cursor, cancel
  int32_t choice_open_value = 0;             // initial cursor of the next choice list
  int16_t tone_current[3] = {0, 0, 0};       // -255..255 per channel, 0 neutral
  int16_t tone_target[3] = {0, 0, 0};
  int16_t tone_start[3] = {0, 0, 0};
  int16_t tone_remaining = -1; // sixtieths of a second; -1 idle
  int16_t tone_total = -1;
  int16_t flash_colour[3] = {0, 0, 0}; // channel + 255
  int16_t flash_remaining = -1;        // the flash shows while above 0
  int16_t flash_total = -1;
  int32_t load_result = 0; // 1 after a save was written or read successfully
  int32_t frame_skip = 0;  // frame-skip mode 0..2
  int32_t text_size = 22;  // default text size in pixels
  int32_t panorama_number = -1;
  int32_t panorama_values[2] = {0, 0}; // speed x, y
  int32_t fog_number = -1;
  int32_t fog_values[2] = {0, 0};        // speed x, y
  int32_t fog_draw_values[2] = {0, 255}; // blend kind, opacity
  int16_t player_shadow = 0;
  int32_t input_repeat_values[2] = {16, 5}; // key repeat: first and next wait in frames
  int32_t last_save_slot = -1;
  uint8_t move_during_events = 0;
  int16_t message_sizes[2] = {320, 137}; // key-wait cursor: centre x, offset y
  uint8_t map_display_on = 1;            // 0 draws the frozen screen instead of the map
  int16_t follower_spacing = 2;
  int32_t Text_Entry_Result = 0; // the one text entry: 1 open, 0 accepted, -1 cancelled
  int16_t input_text_position[2] = {150, 400};
  int32_t message_layout_value = 120; // message text speed
  int32_t text_limit_value = 1000000; // default text speed
  int32_t window_value = 1;           // updates before a message starts
  uint8_t choice_place_flag = 1;      // the choice frame fades in
  int32_t scroll_locked = 0;
  int32_t text_value = 0; // shadow offset of drawn text
  int32_t window_update_value = 0;
  int32_t transition_number = -1; // rule-image row of the prepared transition
  int32_t transition_frames = 20;
  uint8_t transition_flag = 0;
  std::vector<std::string> saved_party_graphics;
  std::vector<int32_t> follower_shadows = std::vector<int32_t>(5, -1);
  int32_t choice_draw_value = 0;
  int32_t panorama_frame = 0, fog_frame = 0;
  int32_t key_input_values[2] = {0, 0};
  int32_t key_codes[3] = {144, 145, 146}; // keyboard codes of decision, cancel, sub
  int32_t pad_masks[3] = {16, 32, 64};
  int32_t text_option = 0; // frame counter, modulo 10,000,000
  std::string system_texts[2];
  int32_t volume_percent[3] = {100, 100, 100}; // music, sound, effects
  std::string bgm_name, bgs_name;              // file names of the music and sound now playing
  int32_t bgm_values[3] = {0, 0, 0}, bgs_values[3] = {0, 0, 0};
  std::string map_image_names[5]; // panorama file, fog file, three kept
  uint8_t cursor_visible = 1;
  uint8_t followers_active = 1;
  int32_t sprite_option = 0; // pixels added to every character sprite's y
  int32_t input_font_type = 1;
  int32_t route_option = 0;
  int32_t text_box_value = 10; // ruby font size
  int32_t tile_mode = 0;       // 1: picture-tile mode
  std::vector<std::string> tile_files;
  std::vector<int32_t> tile_offsets_x, tile_offsets_y, tile_sizes;
  int32_t picture_option = 0;
  int32_t layer_option = 0;
  int32_t string_option = 5; // font thickness
  int32_t map_save_option = 0;
  int32_t speed_percent[2] = {100, 100};
  int32_t scroll_offset[2] = {0, 0};
  uint8_t input_flags[2] = {1, 1}; // directions from the pad's hat and from its stick
  std::vector<int32_t> tile_frame_counts, tile_frame_intervals;
  int32_t screen_y_option = 1;
  int32_t filter_screen = -1; // graph drawn on while filters are on
  int32_t filters_on = 0;
  int32_t hsb_mode[2] = {0, 0}; // per stage: 0 relative, 1 absolute
  Screen_Filter_Stage filter_stages[2];
  // Screenshots: the soft images belong to the record they were taken in, so
  // no copy deletes or leaks another's images.
  Owned_Soft_Image map_shot_image, full_shot_image;
  int32_t map_shot_graph = -1, full_shot_graph = -1;
  int32_t map_shot_stale = 0, full_shot_stale = 0;
  int32_t full_shot_taken = 0, map_shot_taken = 0;
  int32_t map_mask_on = 0;
  int32_t choice_spacing[2] = {14, 14};
  std::string status_text;
  std::vector<std::string> font_names = std::vector<std::string>(5);
  std::string font_name_spare;
  std::vector<int32_t> font_handles = std::vector<int32_t>(5);
  int32_t language = -1; // saved language choice; -1 leaves the message language
  // Kept beside the record's own values by the shell and the key input.
  std::string window_title; // empty unless a system string set it
  int16_t party_attribute = 0;
  int32_t key_input_mode = 0;

  Screen_State();
  // Screen-size dependent defaults from the screen size, the window scale,
  // the chip size and Game.dat.
  void Init();
  float Get_Draw_Rate() const { return draw_rate; }
  void Set_Draw_Rate(float factor) { draw_rate = factor; }
  // Per-frame countdowns of tone, flash and filters.
  void Update_Effects();
  // Type 1/2/3: stage-1 HSB relative/absolute and blur; 6/7/8 the same for
  // stage 2; -1 clears every filter.
  void Set_Screen_Filter(int type, int value_1, int value_2, int value_3, int frames);
  void Create_Filter_Screen();
  // Stage 0 selects the draw target (the filter screen while the filters
  // are on); 1 and 2 apply the stage-1 and stage-2 filters, and 2 puts the
  // filtered frame on the back buffer.
  void Apply_Screen_Filter(int stage);
  // One tone pass: reset (brightness back to 255), additive (a box of the
  // positive channels, left in add mode) or else the multiply pass (the
  // brightness of the negative channels, also written to brightness_out).
  void Draw_Tone(bool additive, bool reset, int* brightness_out = nullptr);
  // The flash over the whole screen while its countdown is above 0.
  void Draw_Flash();
  // Kind 1 map screenshot, 2 full screenshot (each when missing or asked
  // for, at most once a frame; 1 when taken), 99 remakes lost graphs from
  // the kept images.
  int Capture_Screen(int kind);
  // The screen state's part of a save file at the save cursor
  // (screen_state_save_part.cpp). Read_Save reads into this record; only
  // with `live` does it also show or hide the mouse cursor, create the
  // filter screen and switch the message language. False (the cursor
  // overrun) when the part is damaged.
  void Write_Save();
  bool Read_Save(bool live);

  bool operator==(const Screen_State&) const = default;
};

// Starts a tone change (channels -255..255) or a flash of the live record.
void Set_Tone_Target(int16_t red, int16_t green, int16_t blue, int32_t frames);
void Start_Flash(int16_t red, int16_t green, int16_t blue, int32_t frames);
