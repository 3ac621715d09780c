// The message and choice windows over a 320 x 240 screen with the
// monospaced layout face, a system database with sound-effect rows, window
// images drawn at test time and a colour table, and scripted input set
// directly into the live input state.
#pragma once

#include <string>
#include <vector>

#include "data/event_command.h"
#include "interpreter/event_interpreter.h"
#include "pictures/screen_state.h"
#include "shell/globals.h"
#include "shell/input_state.h"
#include "shell/runtime_state.h"
#include "support/demo_png.h"
#include "text/choice_window.h"
#include "text/message_window.h"
#include "text_layout_fixture.h"

// Colours of the four frames of the key-wait cursor (8 pixels high each).
constexpr uint32_t Key_Cursor_Colours[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};

struct Window_Test : Text_Layout_Test {
  Event_Interpreter owner; // the interpreter that waits for the windows
  std::vector<int32_t> sounds;

  void SetUp() override {
    Text_Layout_Test::SetUp();
    The_Runtime_State.scene_index = 1;
    The_Screen_Metrics.chip_size = 16;
    Demo_Canvas key(16, 32);
    for (int f = 0; f < 4; ++f) key.Fill_Rect(0, f * 8, 16, 8, Key_Cursor_Colours[f]);
    ASSERT_TRUE(key.Save_Png(folder + "Data/key.png"));
    Demo_Canvas frame(24, 24, 0xFF203080);
    frame.Frame_Rect(0, 0, 24, 24, 0xFFFFFFFF);
    ASSERT_TRUE(frame.Save_Png(folder + "Data/frame.png"));
    Demo_Canvas cursor(12, 12, 0xFFFFFFFF);
    ASSERT_TRUE(cursor.Save_Png(folder + "Data/cursor.png"));
    Set_Images("key.png", 4, "cursor.png", 1);
    The_Screen_State.choice_settings[0] = 1; // decision
    The_Screen_State.choice_settings[1] = 2; // cursor
    The_Screen_State.choice_settings[2] = 3; // cancel
    Choice_Sound_Trace = &sounds;
  }
  void TearDown() override {
    Choice_Sound_Trace = nullptr;
    Text_Layout_Test::TearDown();
  }
  // The system database: sound effects (type 3), window images (type 10), colours (type 12).
  void Set_Images(const std::string& key_file, int key_frames, const std::string& cursor_file,
                  int cursor_frames) {
    Database db;
    db.kind = Db_Kind_System;
    db.Set_Type_Count(0);
    for (int t = 0; t < 12; ++t) {
      if (t == 3)
        Add_Db_Type(db, "Sound effects", {{"File", 2, 0}}, {"none", "decide", "cursor", "cancel"}, {},
                    {{""}, {"decide.ogg"}, {"cursor.ogg"}, {"cancel.ogg"}});
      else if (t == 10)
        Add_Db_Type(db, "Window images", {{"File", 2, 0}, {"Frames", 1, 1}}, {"Key", "Frame", "Cursor"},
                    {{key_frames}, {1}, {cursor_frames}}, {{key_file}, {"frame.png"}, {cursor_file}});
      else
        Add_Db_Type(db, "type" + std::to_string(t), {}, {}, {}, {});
    }
    std::vector<std::vector<int32_t>> colours(20, {255, 255, 255});
    Add_Db_Type(db, "Colours", {{"R", 1}, {"G", 1}, {"B", 1}}, std::vector<std::string>(20, "c"), colours,
                {});
    The_System_Database = db;
  }
  // One game-step's worth of the windows: input, the updates in the step's
  // order, then the drawing.
  void Frame(Message_Window* message, Choice_Window* choice, uint8_t decision = 0, uint8_t cancel = 0,
             int32_t direction = 0) {
    Input_State& in = The_Input_State;
    in.decision_new = decision;
    in.cancel_new = cancel;
    in.dir4_repeat = direction;
    if (choice) choice->Update();
    if (message) message->Update();
    if (message) message->Draw();
    if (choice) choice->Draw();
    in.decision_new = in.cancel_new = 0;
    in.dir4_repeat = 0;
    in.left_new = in.right_new = in.mouse_left_new = in.mouse_right_new = 0;
  }
  void Queue_Message(const std::string& text) {
    owner.Waiting_Message = 1;
    The_Runtime_State.Link_Message_Window(1, &owner);
    The_Runtime_State.pending_message_text = text;
  }
  // Runs a show-choices command (code 102, indent 0) through `owner`, as a
  // script does: the texts are expanded and joined for the window.
  void Show_Choices(const std::vector<std::string>& texts, int cancel_field = 0, int options = 0) {
    Event_Command show;
    show.args = {102, int32_t(texts.size()) | cancel_field << 4 | options << 8};
    show.strings = texts;
    Event_Command end;
    end.args = {Event_Command_End_Code};
    owner.Own_Commands = {show, end};
    owner.Start(&owner.Own_Commands, -1, -1);
    owner.Run();
  }
  void Queue_Choices(const std::string& joined, int count, int cancel, int options = 0, int indent = 1) {
    Runtime_State& rs = The_Runtime_State;
    owner.Waiting_Message = 1;
    rs.Link_Choice_Window(indent, &owner);
    rs.pending_choice_text = joined;
    rs.choice_count = count;
    rs.cancel_value = cancel;
    rs.choice_options = options;
  }
};
