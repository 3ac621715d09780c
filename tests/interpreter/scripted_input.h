// The interpreter on a headless window with scripted devices: each frame
// reads the input as the frame loop does, then runs the main interpreter.
#pragma once

#include "interpreter_harness.h"

#include "pictures/screen_state.h"
#include "platform/input.h"
#include "platform/text_input.h"
#include "platform/window.h"
#include "shell/globals.h"
#include "shell/input_state.h"
#include "shell/replay_record.h"
#include "shell/screen_metrics.h"

struct Scripted_Input_Test : Interpreter_Test {
  void SetUp() override {
    Library_End();
    Screen_Set_Mode(640, 480, 32, 60);
    Window_Set_Size_Scale(1.0);
    ASSERT_EQ(Library_Init(), 0);
    Interpreter_Test::SetUp();
    Input_Script_Enable(true);
    Replay_Playing = Replay_Ended = 0;
    The_Screen_Metrics.width = 640, The_Screen_Metrics.height = 480, The_Screen_Metrics.scale = 1;
    The_Input_State.Reset_Input();
    Input_Frame();
    ASSERT_EQ(Joypad_Set_Dead_Zone(1, 0.0), 0);
    Input_Frame();
  }
  void TearDown() override {
    Input_Script_Enable(false);
    Interpreter_Test::TearDown();
    Library_End();
  }
  static void Input_Frame() { The_Input_State.Update_Input(); }
  // One frame: input, then the interpreter.
  void Frame() {
    Input_Frame();
    Run_Frames(1);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  // A key held for one frame, then released.
  void Tap(int key_index) {
    Input_Script_Set_Key(key_index, true);
    Frame();
    Input_Script_Set_Key(key_index, false);
    Frame();
  }
};
