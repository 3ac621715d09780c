// The one record through which the player sees the keyboard, the pad and
// the mouse. Update_Input reads the devices once a frame, merges them into
// four directions and four buttons, derives their edge, repeat and
// direction forms, applies what event scripts simulate or forbid, and
// records the logical keys into the input replay (or, while a replay plays
// back, takes them from it).
//
// Key tables are indexed by the keyboard table of platform/input.h (0x01
// Escape, 0x1C Enter, 0xC8 up arrow, ...). A flag is 0 or 1.
#pragma once

#include "shell/globals.h"

#include <cstdint>

#include "platform/input.h"

struct Input_State {
  uint8_t mouse_prev_left = 0, mouse_prev_right = 0, mouse_prev_middle = 0; // held in the previous update
  uint8_t up = 0, down = 0, left = 0, right = 0; // logical directions this frame (recorded / replayed)
  uint8_t ctrl = 0, shift = 0;                   // either Ctrl, either Shift held
  uint8_t ctrl_new = 0, shift_new = 0;
  uint8_t alt = 0;
  uint8_t up_new = 0, down_new = 0, left_new = 0, right_new = 0;
  uint8_t vert_up = 0, vert_down = 0;      // at most one: the most recently pressed of up and down
  uint8_t horiz_left = 0, horiz_right = 0; // the same for left and right
  uint8_t four_up = 0, four_down = 0, four_left = 0, four_right = 0; // at most one set
  uint8_t mouse_left = 0, mouse_right = 0, mouse_middle = 0;
  uint8_t mouse_left_new = 0, mouse_right_new = 0, mouse_middle_new = 0;
  int32_t mouse_x = 0, mouse_y = 0; // game coordinates
  int32_t dir8 = 0;                 // numeric-keypad code 7 8 9 / 4 6 / 1 2 3, 0 none
  int32_t dir4 = 0;                 // 8 up, 2 down, 4 left, 6 right, 0 none
  int32_t dir4_new = 0;
  int32_t dir4_repeat = 0; // dir4_new, or dir4 on a key-repeat tick
  int32_t dir8_new = 0;    // dir8 on the frame it changed
  int32_t dir8_repeat = 0;
  int32_t wheel = 0; // notches this frame, signed
  int32_t mouse_dx = 0, mouse_dy = 0;
  int32_t dir_vert = 0, dir_vert_new = 0, dir_vert_repeat = 0;          // 8, 2 or 0
  int32_t dir_horiz = 0, dir_horiz_new = 0, dir_horiz_repeat = 0;       // 4, 6 or 0
  uint8_t decision_key = 0, cancel_key = 0, sub_key = 0, extra_key = 0; // as the devices give them
  uint8_t decision_key_new = 0, cancel_key_new = 0, sub_key_new = 0, extra_key_new = 0;
  uint8_t decision = 0, cancel = 0, sub = 0, extra = 0; // device buttons, or replayed ones
  uint8_t decision_new = 0, cancel_new = 0, sub_new = 0, extra_new = 0;
  uint8_t f2 = 0, f2_new = 0, f3 = 0, f3_new = 0, f4 = 0, f4_new = 0, f5 = 0, f5_new = 0, f6 = 0, f6_new = 0;
  uint8_t f7 = 0, f7_new = 0, f9 = 0, f9_new = 0, f8 = 0, f8_new = 0, f10 = 0, f10_new = 0, f10_released = 0;
  uint8_t f11 = 0, f11_new = 0, f12 = 0, f12_new = 0;
  uint8_t capture_key = 0, capture_key_new = 0; // Print Screen, Scroll Lock or Pause
  int32_t mouse_prev_x = 0, mouse_prev_y = 0;
  int32_t mouse_raw_x = 0, mouse_raw_y = 0; // screen pixels (or the simulated position) before clamping
  uint8_t keys[256] = {};                   // this frame, after permissions and simulation
  uint8_t keys_raw[256] = {};               // the device, read even while the window is inactive
  uint8_t keys_prev[256] = {};
  int32_t decision_repeat = 0, cancel_repeat = 0; // 1 on a key-repeat tick of the held button
  int32_t decision_held_frames = 0, cancel_held_frames = 0;
  uint8_t enter = 0, enter_new = 0;
  // Pad 1: directions in bits 0..3, button n in bit n + 3, plus 0x4000 / 0x8000
  // for the left / right trigger at 10 or more.
  int32_t pad_bits = 0;
  uint8_t sim_decision = 0, sim_cancel = 0, sim_sub = 0, sim_up = 0, sim_down = 0, sim_left = 0,
          sim_right = 0;
  uint8_t sim_keys[256] = {};
  uint8_t sim_mouse_left = 0, sim_mouse_middle = 0, sim_mouse_right = 0, sim_wheel_on = 0;
  int32_t sim_mouse_x = -1000, sim_mouse_y = -1000, sim_wheel = -1000; // -1000 = none
  uint8_t allow_keys[256] = {};
  uint8_t allow_decision = 1, allow_cancel = 1, allow_sub = 1, allow_up = 1, allow_down = 1, allow_left = 1,
          allow_right = 1;
  // The same seven for the player's own movement and event checks.
  uint8_t player_allow_decision = 1, player_allow_cancel = 1, player_allow_sub = 1, player_allow_up = 1,
          player_allow_down = 1, player_allow_left = 1, player_allow_right = 1;
  uint8_t allow_mouse = 1, allow_pad = 1;
  uint8_t escape = 0, escape_new = 0;
  uint8_t pov_usable = 1; // the hat is trusted (see Probe_Pad)
  uint8_t windows_key = 0, windows_key_new = 0;
  Joypad_State pad_state; // hat angles in hundredths of a degree, -1 centred
  Joypad_Xinput_State pad_xinput;
  uint8_t sim_enter = 0;
  int32_t pov = -1;                 // first hat angle 0..35999, -1 none
  int32_t pov_last_straight = -1;   // last hat angle that was a multiple of 9000
  int32_t pov4 = -1;                // the hat in four directions: 0, 9000, 18000, 27000; -1 none
  int32_t stick_x = 0, stick_y = 0; // -1000..1000, y grows downward
  int32_t stick_rx = 0, stick_ry = 0;
  int32_t trigger_left = 0, trigger_right = 0; // 0..255, -1 when the pad has no triggers
  int32_t stick_z = 0;

  // Values of the previous update for the edges, the direction hold counter
  // and the focus of the two previous updates.
  struct History {
    uint8_t ctrl = 0, shift = 0, capture = 0, enter = 0, windows = 0, escape = 0;
    uint8_t decision_key = 0, cancel_key = 0, sub_key = 0, extra_key = 0;
    uint8_t decision = 0, cancel = 0, sub = 0, extra = 0;
    uint8_t up = 0, down = 0, left = 0, right = 0;
    uint8_t function_keys[11] = {}; // F2..F12
    int32_t dir8 = 0;
    int32_t hold_counter = 0;           // updates since the held direction last changed
    uint8_t active_1 = 0, active_2 = 0; // the window was active one / two updates ago

    bool operator==(const History&) const = default;
  } history;

  Input_State();
  void Reset_Input();
  void Clear_Simulated_Input();
  void Probe_Pad();
  void Update_Input();
  // The decision input as the devices give it at the last update, whatever
  // event scripts forbid or simulate: the configured key, Return, Space,
  // keypad Enter or the pad's decision button.
  bool Device_Decision_Held() const;

  bool operator==(const Input_State&) const = default;
};

// The live input state.

// Static-initialiser hook of the live record: resets it before the program starts.
void Input_Static_Init();

// The numbers Update_Input reads from the screen mode and the saved screen
// state (tests set those).
struct Input_Settings {
  int key_codes[3] = {144, 145, 146};         // keyboard codes of decision, cancel, sub
  int pad_masks[3] = {0x10, 0x20, 0x40};      // pad_bits masks of the same
  int repeat_delay = 16, repeat_interval = 5; // sixtieths of a second
  int cursor_always_shown = 1;
  int use_hat = 1, use_stick = 1;
  int frame_interval = 1; // sixtieths of a second per frame
  int screen_width = 640, screen_height = 480;
  int draw_scale = 1;
};
// From the live screen state and the start-up globals.
Input_Settings Current_Input_Settings();
// The saved screen state's part of the settings (the key configuration, the
// repeat waits, the cursor and the hat and stick switches). The driver
// installs the reader over the live screen state; without one that part
// keeps its defaults.
using Saved_Input_Reader = void (*)(Input_Settings& settings);
void Set_Saved_Input_Reader(Saved_Input_Reader reader);
