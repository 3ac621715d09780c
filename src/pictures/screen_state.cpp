#include "pictures/screen_state.h"

#include <algorithm>

#include "data/game_settings.h"
#include "platform/graph.h"
#include "shell/game_ini.h"
#include "shell/globals.h"
#include "shell/startup_globals.h"

Screen_State::Screen_State() {
  main_interpreter.Setup(1);
  Init();
}

Screen_State::Screen_State(const Screen_State& other) { *this = other; }

Screen_State& Screen_State::operator=(const Screen_State& other) {
  if (this == &other) return *this;
  // The screenshot images stay with the record that took them.
  int32_t own_map_shot = map_shot_image, own_full_shot = full_shot_image;
  draw_rate = other.draw_rate;
  main_interpreter = other.main_interpreter;
  spare_flag_1 = other.spare_flag_1;
  spare_flag_2 = other.spare_flag_2;
  spare_flag_3 = other.spare_flag_3;
  play_seconds = other.play_seconds;
  spare_value_1 = other.spare_value_1;
  play_milliseconds = other.play_milliseconds;
  bgm_number = other.bgm_number;
  bgs_number = other.bgs_number;
  measured_fps = other.measured_fps;
  drawn_fps = other.drawn_fps;
  face_number = other.face_number;
  std::copy(std::begin(other.message_position), std::end(other.message_position), message_position);
  std::copy(std::begin(other.choice_position), std::end(other.choice_position), choice_position);
  std::copy(std::begin(other.choice_settings), std::end(other.choice_settings), choice_settings);
  choice_open_value = other.choice_open_value;
  std::copy(std::begin(other.tone_current), std::end(other.tone_current), tone_current);
  std::copy(std::begin(other.tone_target), std::end(other.tone_target), tone_target);
  std::copy(std::begin(other.tone_start), std::end(other.tone_start), tone_start);
  tone_remaining = other.tone_remaining;
  tone_total = other.tone_total;
  std::copy(std::begin(other.flash_colour), std::end(other.flash_colour), flash_colour);
  flash_remaining = other.flash_remaining;
  flash_total = other.flash_total;
  load_result = other.load_result;
  frame_skip = other.frame_skip;
  text_size = other.text_size;
  panorama_number = other.panorama_number;
  std::copy(std::begin(other.panorama_values), std::end(other.panorama_values), panorama_values);
  fog_number = other.fog_number;
  std::copy(std::begin(other.fog_values), std::end(other.fog_values), fog_values);
  std::copy(std::begin(other.fog_draw_values), std::end(other.fog_draw_values), fog_draw_values);
  player_shadow = other.player_shadow;
  std::copy(std::begin(other.input_repeat_values), std::end(other.input_repeat_values), input_repeat_values);
  last_save_slot = other.last_save_slot;
  move_during_events = other.move_during_events;
  std::copy(std::begin(other.message_sizes), std::end(other.message_sizes), message_sizes);
  map_display_on = other.map_display_on;
  follower_spacing = other.follower_spacing;
  Text_Entry_Result = other.Text_Entry_Result;
  std::copy(std::begin(other.input_text_position), std::end(other.input_text_position), input_text_position);
  message_layout_value = other.message_layout_value;
  text_limit_value = other.text_limit_value;
  window_value = other.window_value;
  choice_place_flag = other.choice_place_flag;
  scroll_locked = other.scroll_locked;
  text_value = other.text_value;
  window_update_value = other.window_update_value;
  transition_number = other.transition_number;
  transition_frames = other.transition_frames;
  transition_flag = other.transition_flag;
  saved_party_graphics = other.saved_party_graphics;
  follower_shadows = other.follower_shadows;
  choice_draw_value = other.choice_draw_value;
  panorama_frame = other.panorama_frame;
  fog_frame = other.fog_frame;
  std::copy(std::begin(other.key_input_values), std::end(other.key_input_values), key_input_values);
  std::copy(std::begin(other.key_codes), std::end(other.key_codes), key_codes);
  std::copy(std::begin(other.pad_masks), std::end(other.pad_masks), pad_masks);
  text_option = other.text_option;
  std::copy(std::begin(other.system_texts), std::end(other.system_texts), system_texts);
  std::copy(std::begin(other.volume_percent), std::end(other.volume_percent), volume_percent);
  bgm_name = other.bgm_name;
  bgs_name = other.bgs_name;
  std::copy(std::begin(other.bgm_values), std::end(other.bgm_values), bgm_values);
  std::copy(std::begin(other.bgs_values), std::end(other.bgs_values), bgs_values);
  std::copy(std::begin(other.map_image_names), std::end(other.map_image_names), map_image_names);
  cursor_visible = other.cursor_visible;
  followers_active = other.followers_active;
  sprite_option = other.sprite_option;
  input_font_type = other.input_font_type;
  route_option = other.route_option;
  text_box_value = other.text_box_value;
  tile_mode = other.tile_mode;
  tile_files = other.tile_files;
  tile_offsets_x = other.tile_offsets_x;
  tile_offsets_y = other.tile_offsets_y;
  tile_sizes = other.tile_sizes;
  picture_option = other.picture_option;
  layer_option = other.layer_option;
  string_option = other.string_option;
  map_save_option = other.map_save_option;
  std::copy(std::begin(other.speed_percent), std::end(other.speed_percent), speed_percent);
  std::copy(std::begin(other.scroll_offset), std::end(other.scroll_offset), scroll_offset);
  std::copy(std::begin(other.input_flags), std::end(other.input_flags), input_flags);
  tile_frame_counts = other.tile_frame_counts;
  tile_frame_intervals = other.tile_frame_intervals;
  screen_y_option = other.screen_y_option;
  filter_screen = other.filter_screen;
  filters_on = other.filters_on;
  std::copy(std::begin(other.hsb_mode), std::end(other.hsb_mode), hsb_mode);
  std::copy(std::begin(other.filter_stages), std::end(other.filter_stages), filter_stages);
  map_shot_image = own_map_shot;
  full_shot_image = own_full_shot;
  map_shot_graph = other.map_shot_graph;
  full_shot_graph = other.full_shot_graph;
  map_shot_stale = other.map_shot_stale;
  full_shot_stale = other.full_shot_stale;
  full_shot_taken = other.full_shot_taken;
  map_shot_taken = other.map_shot_taken;
  map_mask_on = other.map_mask_on;
  std::copy(std::begin(other.choice_spacing), std::end(other.choice_spacing), choice_spacing);
  status_text = other.status_text;
  font_names = other.font_names;
  font_name_spare = other.font_name_spare;
  font_handles = other.font_handles;
  language = other.language;
  window_title = other.window_title;
  party_attribute = other.party_attribute;
  key_input_mode = other.key_input_mode;
  return *this;
}

Screen_State::~Screen_State() { Release_Screenshots(); }

void Screen_State::Release_Screenshots() {
  if (map_shot_image != -1) Soft_Image_Delete(map_shot_image);
  if (full_shot_image != -1) Soft_Image_Delete(full_shot_image);
  map_shot_image = full_shot_image = -1;
}

void Screen_State::Init() {
  int scale = Window_Scale > 0 ? Window_Scale : 1;
  int w = Screen_Width / scale;
  text_size = w >= 800 ? 28 : w >= 640 ? 22 : 12;
  text_option = 0;
  std::fill(std::begin(volume_percent), std::end(volume_percent), 100);
  text_box_value = w >= 640 ? 10 : 5;
  sprite_option = 0;
  draw_rate = 1.0f;
  double chip = Chip_Size;
  message_sizes[0] = int16_t(chip * 10);
  message_sizes[1] = int16_t(chip * 4.3);
  input_text_position[0] = int16_t(chip * 4.7);
  input_text_position[1] = int16_t(chip * 12.5);
  // The configured frame-skip mode, with its draw rate, for this record.
  frame_skip = std::clamp(FrameSkip, 0, 2);
  static const float rates[3] = {1.0f, 0.5f, 0.25f};
  draw_rate = rates[frame_skip];
  picture_option = 0;
  string_option = 5;
  layer_option = 0;
  speed_percent[0] = speed_percent[1] = 100;
  Set_Screen_Filter(-1, 0, 0, 0, 0);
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
  int32_t length = std::clamp(frames + 1, 0, 32767);
  s.tone_remaining = s.tone_total = int16_t(length);
  std::copy(std::begin(s.tone_current), std::end(s.tone_current), s.tone_start);
  s.tone_target[0] = red;
  s.tone_target[1] = green;
  s.tone_target[2] = blue;
}

void Start_Flash(int16_t red, int16_t green, int16_t blue, int32_t frames) {
  Screen_State& s = The_Screen_State;
  int32_t length = std::clamp(frames + 1, -32768, 32767);
  s.flash_remaining = s.flash_total = int16_t(length);
  s.flash_colour[0] = int16_t(red + 255);
  s.flash_colour[1] = int16_t(green + 255);
  s.flash_colour[2] = int16_t(blue + 255);
}

void Screen_State::Update_Effects() {
  int step = Frame_Interval;
  if (tone_remaining >= 0) {
    if (tone_total <= 0) {
      // A change of no length (frames below 0) takes the target at once.
      std::copy(std::begin(tone_target), std::end(tone_target), tone_current);
      tone_remaining = -1;
    } else {
      for (int c = 0; c < 3; c++)
        tone_current[c] =
            int16_t(tone_target[c] + int32_t(tone_remaining) * (tone_start[c] - tone_target[c]) / tone_total);
      if (tone_remaining == 0)
        tone_remaining = -1;
      else
        tone_remaining = int16_t(std::max(tone_remaining - step, 0));
    }
  }
  if (flash_remaining > 0) flash_remaining = int16_t(std::max(flash_remaining - step, -32768));
  if (filters_on == 1) {
    for (Screen_Filter_Stage& stage : filter_stages) {
      stage.hsb_remaining = std::max(stage.hsb_remaining - 1, 0);
      stage.gauss_remaining = std::max(stage.gauss_remaining - 1, 0);
    }
  }
  full_shot_taken = 0;
  map_shot_taken = 0;
}

namespace {

// The value a change shows now: from the start towards the target.
int32_t Shown_Value(int32_t target, int32_t from, int32_t remaining, int32_t total) {
  return int32_t(target + int64_t(from - target) * remaining / std::max(total, 1));
}

} // namespace

void Screen_State::Set_Screen_Filter(int type, int value_1, int value_2, int value_3, int frames) {
  if (type == -1) {
    filters_on = 0;
    for (Screen_Filter_Stage& stage : filter_stages) stage = Screen_Filter_Stage(); // modes and screen stay
    return;
  }
  int stage_index = type >= 1 && type <= 3 ? 0 : type >= 6 && type <= 8 ? 1 : -1;
  if (stage_index >= 0) {
    Screen_Filter_Stage& stage = filter_stages[stage_index];
    int kind = type - (stage_index == 0 ? 1 : 6); // 0 relative HSB, 1 absolute HSB, 2 blur
    if (kind < 2) {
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
  if (filter_screen == -1) Create_Filter_Screen();
  filters_on = 1;
}

void Screen_State::Create_Filter_Screen() {
  if (filter_screen == -1) filter_screen = Graph_Make_Drawable(Screen_Width, Screen_Height, 0);
}

void Screen_State::Apply_Screen_Filter(int) {}

void Screen_State::Draw_Tone(int, int, int) {}

void Screen_State::Draw_Flash() {}

int Screen_State::Capture_Screen(int) { return 0; }

void Screen_State::Write_Save() {}

void Screen_State::Read_Save() {}
