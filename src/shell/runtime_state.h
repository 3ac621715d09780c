// The unsaved record of the running game: the scene index the main loop
// dispatches on, the pending map change, the reload and drawing switches, the
// links between the interpreters and the windows, transition and timing
// values, and the small values the event commands, windows, sound manager and
// status overlay share. One live instance; the reset block copy-assigns a
// fresh record over it. Never written to a save file.
#pragma once

#include <cstdint>
#include <string>

struct Event_Interpreter;

struct Runtime_State {
  int32_t scene_index = 0; // 1 running, 0 back to the title or reload, -1 end the program
  std::string first_text;
  std::string message_text;        // pending message text
  std::string second_message_text; // the show-message command
  std::string fourth_text;
  std::string choice_text; // pending choice text
  int32_t message_link_kind = -1;
  int32_t message_value = 99;
  int32_t choice_values[3] = {0, 0, 0};
  int32_t choice_link_index = -1;
  int32_t spare_values_a[2] = {-1, 99};
  int32_t spare_values_b[2] = {0, 0};
  int32_t reserved_common_event = -1; // common event to start next, -1 none
  uint8_t window_flag = 0;
  uint8_t four_bytes[4] = {0, 0, 0, 0};
  uint8_t map_change_request = 0; // 1 asks Apply_Map_Change to move the player
  uint8_t transfer_byte = 0;
  uint8_t two_bytes_a[2] = {0, 0};
  int32_t target_map = 0;
  int32_t target_x = 0, target_y = 0; // half tiles
  int32_t transfer_value = 0;
  int32_t three_values[3] = {0, 0, 0};
  Event_Interpreter* message_link = nullptr; // the interpreter linked to the message window
  Event_Interpreter* choice_link = nullptr;  // the interpreter linked to the choice window
  int32_t link_value = 0;
  uint8_t window_byte_1 = 0, window_byte_2 = 0;
  uint8_t screen_frozen = 0; // 1: the frame is not drawn at all
  uint8_t window_byte_3 = 0;
  int32_t transition_values[4] = {1, 20, 20, 0}; // the second is the transition countdown
  int32_t first_work_graph = -1;
  uint8_t no_draw = 0;     // 1: the frame draws only the transition
  uint8_t reload_flag = 0; // a data reload is pending; error reports are dropped
  int32_t second_work_graph = -1;
  int32_t value_a = 0;
  int32_t message_value_2 = 0;
  uint8_t two_bytes_b[2] = {0, 0};
  int32_t status_overlay_mode = 0; // 1 in test play, -10 otherwise (set by the reset block)
  int32_t choice_value = -1;       // highlighted choice, -1 none
  uint8_t two_bytes_c[2] = {0, 0};
  int32_t overlay_frame_value = 0; // cleared by the frame loop before input
  int32_t tile_refresh_request = 0;
  int64_t step_stamps_us[5] = {0, 0, 0, 0, 0}; // the first becomes the step's duration
  int64_t draw_duration_us = 0;
  int64_t value_64 = 0;
  int32_t value_pairs[3][2] = {{0, 0}, {0, 0}, {0, 0}};
  uint8_t windows_version[148] = {}; // operating-system version record
  std::string three_texts[3];
  uint8_t sprite_rebuild = 0; // character graphics must be loaded again
  std::string ten_texts[10];
  int32_t key_input_flag = 0; // a key-input command is running
  int32_t sound_values[2] = {-1, 0};
  int32_t two_values_c[2] = {0, 0};
  int32_t spare_sound_row[3] = {0, 0, 0};  // first spare system-database row of BGM, BGS, SE
  int32_t spare_sound_turn[3] = {0, 0, 0}; // rotation counters of the spare rows
  uint8_t panorama_byte = 0, fog_byte = 0;
  int32_t two_values_d[2] = {0, 0};
  int32_t Command_Counter = 0;       // commands run in this frame
  int32_t old_text_pair[2] = {0, 0}; // (1, -1) for data version 202 or less
  int32_t value_b = 0;
  int32_t mouse_confine_switch = 1;
  int32_t mouse_confine_enable = 0;
  int32_t download_value = 0;
  int32_t layer_reload_flag = 0;
  std::string Last_Error_Text;
  int32_t tile_value = 1;
  Event_Interpreter* dispatched_interpreter = nullptr; // whose command runs now
  std::string text_a;
  int32_t value_c = 0;
  int32_t extra_wait_ms = 0; // added by an event command, waited once by the frame loop
  int32_t six_map_values[6] = {-99999, -99999, -99999, -99999, -99999, -99999};
  int32_t fps_value = 0;
  int32_t four_values[4] = {-1, -1, -1, -1}; // the third is set by Update
  int32_t clear_screen_request = 0;
  int32_t two_values_e[2] = {0, 0};
  int32_t message_layout_value = 0;
  std::string choice_text_slots[10]; // the texts of the last shown choices (the clipboard key reads them)

  Runtime_State();
  void Set_Defaults();
  // mode -1 keeps the switch; other modes clamp it to 0..1; then applies the clip.
  void Confine_Mouse(int mode);
  void Link_Message_Window(int kind, Event_Interpreter* interpreter);
  void Reset_Message_Link_Flag();
  void Link_Choice_Window(int index, Event_Interpreter* interpreter);
  void Set_Choice_Value(int value);
  // Forgets the message and choice links and the dispatched interpreter.
  void Clear_Interpreter_Links();
  void Update();
  void Init_Spare_Sound_Rows();
  // The work graphs, the transitions and the frozen screen.
  void Create_Work_Graphs();
  void Draw_Transition();
  void Draw_Frozen_Screen();
  void Load_Transition_Image(int row, int second, uint8_t flag);
  void End_Transition();
  // A transition is under way (it holds the interpreters).
  bool Transition_Running() const;
};
