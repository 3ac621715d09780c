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
struct Fog;
struct Panorama;

// Bits of `window_key_byte`: the message window waits for its closing key,
// the choice window takes the keys that close it.
constexpr uint8_t Message_Key_Bit = 1, Choice_Key_Bit = 2;

struct Runtime_State {
  int32_t scene_index = 0;      // 1 running, 0 back to the title or reload, -1 end the program
  uint8_t ended_by_failure = 0; // the game ends because it cannot go on (a map that cannot be read)
  std::string first_text;
  std::string pending_message_text; // the message the show-message command hands to the window
  std::string second_message_text;  // the show-message command
  std::string fourth_text;
  std::string pending_choice_text; // the choices the choice command hands to the window
  int32_t message_link_kind = -1;  // 1 while a message window is linked
  int32_t message_value = 99;
  int32_t choice_values[3] = {0, 0, 0};
  int32_t choice_link_indent = -1; // branch state of the linked interpreter that takes the choice
  int32_t spare_values_a[2] = {-1, 99};
  int32_t spare_values_b[2] = {0, 0};
  int32_t reserved_event = -1; // common event to start next, -1 none
  uint8_t window_flag = 0;
  uint8_t four_bytes[4] = {0, 0, 0, 0};
  uint8_t map_change_request = 0; // 1 asks Apply_Map_Change to move the player
  uint8_t transfer_byte =
      0; // a player transfer is under way (set by the transfer command, cleared by the player)
  uint8_t two_bytes_a[2] = {0, 0};
  int32_t target_map = 0;
  int32_t target_x = 0, target_y = 0; // half tiles
  int32_t transfer_value = 0;
  int32_t three_values[3] = {0, 0, 0};
  Event_Interpreter* message_link = nullptr; // the interpreter linked to the message window
  Event_Interpreter* choice_link = nullptr;  // the interpreter linked to the choice window
  int32_t link_value = 0;
  uint8_t window_key_byte = 0;    // the message or choice window handles its closing key; no freeze meanwhile
  uint8_t transition_active = 0;  // 1 while a transition is drawn
  uint8_t screen_frozen = 0;      // 1: the frame is not drawn at all; the frozen copy stays on screen
  uint8_t transition_option = 0;  // flag of the transition setting, read by the interpreter and the player
  uint8_t rule_image_cleared = 1; // 1: the prepared transition is a plain fade
  int32_t transition_wait_count = 20; // countdown started with the transition, in sixtieths
  int32_t prepared_frames = 20;       // length of the prepared transition
  int32_t rule_image = 0;             // graph of the kept rule image, 0 or below none
  std::string rule_image_name;        // its file (data folder + name), kept to load it again
  int32_t frozen_screen = -1;         // screen-sized copy of the screen taken by a freeze
  uint8_t no_draw = 0;                // 1: the frame draws only the transition
  uint8_t reload_flag = 0;            // a data reload is pending; error reports are dropped
  int32_t frozen_map = -1;            // screen-sized copy of the map, drawn while the map display is off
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
  uint8_t graphic_reload_request = 0; // character graphics must be loaded again
  std::string ten_texts[10];
  int32_t key_input_flag = 0; // a key-input command is running
  int32_t sound_values[2] = {-1, 0};
  int32_t two_values_c[2] = {0, 0};
  int32_t spare_sound_row[3] = {0, 0, 0};  // first spare system-database row of BGM, BGS, SE
  int32_t spare_sound_turn[3] = {0, 0, 0}; // rotation counters of the spare rows
  uint8_t panorama_byte = 0, fog_byte = 0;
  // The map screen's panorama and fog, set by Map_Screen::Update and cleared
  // when the map screen goes: a number written as a system value loads at once.
  Panorama* panorama_link = nullptr;
  Fog* fog_link = nullptr;
  int32_t bgm_volume_setting = 0;    // volume percent of the BGM row now playing
  int32_t bgs_volume_setting = 0;    // volume percent of the BGS row now playing
  int32_t Command_Counter = 0;       // commands run in this frame
  int64_t scripts_start_us = -1;     // when this frame's scripts began to run (-1: not yet)
  uint8_t scripts_out_of_time = 0;   // this frame's scripts ran out of time: the rest wait for the next frame
  int64_t scripts_wait_start_us = 0; // the player's waits (Time_Get_Player_Wait_Us) when the scripts began
  // The command that reported last in this frame (its interpreter and line)
  // and how many reports it gave: a storm of one command is cut short.
  const Event_Interpreter* report_interpreter = nullptr;
  int32_t report_line = -1;
  int32_t report_count = 0;
  int32_t old_text_pair[2] = {0, 0}; // (1, -1) for data version 202 or less
  int32_t named_volume = 0;          // volume percent of the last sound given by file name
  bool midi_paused = false;          // the MIDI player is paused because the music volume is 0
  int32_t mouse_confine_switch = 1;
  int32_t mouse_confine_enable = 0;
  int32_t download_value = 0;
  int32_t layer_reload_flag = 0;
  std::string Last_Error_Text;
  int32_t span_table_dirty = 1; // the tile renderer's picture-tile span table must be rebuilt
  Event_Interpreter* dispatched_interpreter = nullptr; // whose command runs now
  std::string text_a;
  int32_t value_c = 0;
  int32_t extra_wait_ms = 0; // added by an event command, waited once by the frame loop
  // Visible cell range: first column, first row, end column, end row, column
  // offset, row offset; a first column of -99999 is stale.
  int32_t visible_cells[6] = {-99999, -99999, -99999, -99999, -99999, -99999};
  int32_t fps_value = 0;
  int32_t transition_kind = -1;       // -1 none, 0 rule-image blend, other values a plain fade
  int32_t transition_rule_graph = -1; // rule image of the running transition
  int32_t transition_remaining = -1;  // countdown of the running transition
  int32_t transition_total = -1;      // its length
  int32_t clear_screen_request = 0;
  int32_t two_values_e[2] = {0, 0};
  int32_t message_layout_value = 0;
  std::string choice_text_slots[10]; // the texts of the last shown choices (the clipboard key reads them)
  // The exchange of the message and choice commands with their windows.
  int32_t choice_count = 0;           // choices of the pending list, 0..15
  int32_t cancel_value = -1;          // selection given on cancel; -1 cancelling is not allowed
  int32_t choice_options = 0;         // bit 0 left key 98, bit 1 right key 99, bit 2 forced close gives 100
  uint8_t message_forced_close = 0;   // the open message ends without waiting for a key
  uint8_t choice_forced_close = 0;    // the open choice list closes at once
  uint8_t choices_with_message = 0;   // the pending list belongs to the message queued with it
  uint8_t close_with_choice = 0;      // the choice list that came with the message has closed
  uint8_t window_active = 0;          // a message or choice window is up
  uint8_t message_complete = 0;       // the whole message is shown in this frame
  uint8_t message_open = 0;           // the message window is open
  int32_t captured_message_delay = 1; // the message start delay when the message was queued
  std::string last_message_text;      // the expanded text of the latest message

  Runtime_State();
  void Set_Defaults();
  // A new frame for the event scripts: no command run yet, the time not started.
  void Start_Frame_Scripts();
  // mode -1 keeps the switch; other modes clamp it to 0..1; then applies the clip.
  void Confine_Mouse(int mode);
  void Link_Message_Window(int kind, Event_Interpreter* interpreter);
  void Reset_Message_Link_Flag();
  void Link_Choice_Window(int indent, Event_Interpreter* interpreter);
  void Set_Choice_Value(int value);
  // Forgets the message and choice links and the dispatched interpreter.
  void Clear_Interpreter_Links();
  void Update();
  void Init_Spare_Sound_Rows();
  // The work graphs, the transitions and the frozen screen.
  void Create_Work_Graphs();
  // Draws the running transition over the frame (after the flash); ends it
  // when its countdown has run out, or starts it again from the screen
  // drawn meanwhile when the frame was not drawn (no_draw).
  void Draw_Transition();
  // The kept map copy, drawn in place of the map while the map display is off.
  void Draw_Frozen_Screen();
  // Prepares the next transition: rule image `number` of the system
  // database (0 or above), -2 loads the kept rule image again, any other
  // negative number a plain fade; `frames` long, with the option flag.
  void Load_Transition_Image(int number, int frames, uint8_t option);
  void End_Transition();
  // Copies the screen as it is into the frozen copy and stops the frame's
  // drawing; refused (false) while a window handles its closing key or a
  // transition runs.
  bool Freeze_Screen();
  // Starts the prepared transition from the frozen copy. The one start of
  // the transfer, the transition and the load commands.
  void Start_Prepared_Transition();
  // A transition is under way that holds the interpreters: one drawn
  // without the frame, or one prepared with the option flag.
  bool Transition_Running() const;

  bool operator==(const Runtime_State&) const = default;
};

// What the window links write into the linked interpreter: the end of its
// wait for the message window, and the chosen branch at an indent (nothing
// for an indent outside its branch states). The driver installs the writers
// over the interpreters; without them a link writes nothing.
struct Window_Link_Writers {
  void (*end_message_wait)(Event_Interpreter& interpreter) = nullptr;
  void (*choose_branch)(Event_Interpreter& interpreter, int indent, int value) = nullptr;
};
void Set_Window_Link_Writers(const Window_Link_Writers& writers);
