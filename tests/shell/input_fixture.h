// A fresh input world on a headless window with scripted devices.
#pragma once

#include <gtest/gtest.h>

#include "pictures/screen_state.h"
#include "platform/input.h"
#include "platform/window.h"
#include "shell/globals.h"
#include "shell/input_state.h"
#include "shell/replay_record.h"
#include "shell/screen_metrics.h"

class Input_Fixture : public ::testing::Test {
protected:
  // A reference to the global, so assigning a new Input_State to it in SetUp resets the state the
  // shell code itself uses.
  Input_State& in = The_Input_State;

  void SetUp() override {
    Library_End();
    Screen_Set_Mode(640, 480, 32, 60);
    Window_Set_Size_Scale(1.0);
    ASSERT_EQ(Library_Init(), 0);
    Input_Script_Enable(true);
    Screen_State& ss = The_Screen_State;
    // Key codes are 100 plus the key table index, so Z at index 44 is 144. Pad slots hold bit
    // masks instead: 0x10, 0x20 and 0x40 are buttons 1, 2 and 3.
    ss.key_codes[0] = 144, ss.key_codes[1] = 145, ss.key_codes[2] = 146;
    ss.pad_masks[0] = 0x10, ss.pad_masks[1] = 0x20, ss.pad_masks[2] = 0x40;
    ss.input_repeat_values[0] = 16, ss.input_repeat_values[1] = 5;
    ss.cursor_visible = 1;
    ss.input_flags[0] = ss.input_flags[1] = 1;
    The_Screen_Metrics.frame_interval = 1;
    The_Screen_Metrics.width = 640, The_Screen_Metrics.height = 480, The_Screen_Metrics.scale = 1;
    Replay_Playing = Replay_Ended = 0;
    The_Replay_Record = Replay_Record();
    in = Input_State();
    in.Reset_Input();
    Frame(); // the first update sets the pad's dead zone
    // Has to follow the first update, which would otherwise replace the zero; the next update then
    // reads the pad with it.
    ASSERT_EQ(Joypad_Set_Dead_Zone(1, 0.0), 0);
    Frame();
  }
  void TearDown() override {
    Input_Script_Enable(false);
    Replay_Playing = Replay_Ended = 0;
    Library_End();
  }

  void Frame() { in.Update_Input(); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  // Only changes the scripted device; a test calls Frame() before it asks about the key.
  void Key(int index, bool down) { Input_Script_Set_Key(index, down); }
  void Release_All() {
    Input_Script_Clear_Keys();
    Input_Script_Set_Pad(1, Pad_Raw_State{});
    Input_Script_Set_Mouse(0, 0, 0);
  }
  // Pad 1 with the left stick at game units -1000..1000 (dead zone 0) and a
  // hat angle from the d-pad (-1, 0, 4500, ... 31500).
  static int16_t Raw_Axis(int v) {
    int a = v < 0 ? -v : v;
    // Rounds up so that scaling back with truncation gives the same number: 1 becomes 33, and 33 *
    // 1000 / 32767 is 1 again, where 32 would give 0. 1000 becomes exactly 32767.
    int raw = (a * 32767 + 999) / 1000;
    return int16_t(v < 0 ? -raw : raw);
  }
  // Builds the whole pad state anew, so a button left out of the list is released.
  void Pad(int stick_x, int stick_y, int hat = -1, std::initializer_list<Pad_Raw_Button> buttons = {}) {
    Pad_Raw_State raw;
    raw.connected = true;
    raw.left_x = Raw_Axis(stick_x);
    raw.left_y = Raw_Axis(stick_y);
    if (hat >= 0) {
      // Diagonals press two directions: 4500 is octant 1, up and right; 31500 is octant 7, up and
      // left.
      int octant = hat / 4500;
      raw.buttons[Pad_Dpad_Up] = octant == 0 || octant == 1 || octant == 7;
      raw.buttons[Pad_Dpad_Right] = octant >= 1 && octant <= 3;
      raw.buttons[Pad_Dpad_Down] = octant >= 3 && octant <= 5;
      raw.buttons[Pad_Dpad_Left] = octant >= 5 && octant <= 7;
    }
    for (auto b : buttons) raw.buttons[b] = true;
    Input_Script_Set_Pad(1, raw);
  }
};
