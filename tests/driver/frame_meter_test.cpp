/*
 * Drives the frame meter, the status overlay and the F8 switch with a clock the tests advance
 * themselves, so rates and play time come out as exact numbers. The fixture resets the shared
 * world and the meter before each of its tests, and the tests then set global state directly and
 * read the results back from it. Window titles are compared only with one another, so no rate text
 * is spelled out here.
 */
#include <gtest/gtest.h>

#include "catalog/message_catalog.h"
#include "data/game_settings.h"
#include "driver/frame_meter.h"
#include "driver/system_keys.h"
#include "map/current_map.h"
#include "pictures/picture_list.h"
#include "pictures/screen_state.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/window.h"
#include "shell/game_ini.h"
#include "shell/globals.h"
#include "shell/input_state.h"
#include "shell/run_settings.h"
#include "shell/runtime_state.h"

namespace {

struct Frame_Meter : ::testing::Test {
  void SetUp() override {
    Reset_World();
    Reset_Frame_Meter();
    Virtual_Clock_Enable(true, 10000000);
  }
  void TearDown() override {
    Virtual_Clock_Enable(false);
    Reset_World();
  }
};

} // namespace

TEST_F(Frame_Meter, SixtyFramesASecondMeasureSixty) {
  // 120 frames of 16667 us make 2,000,040 us, just past two full seconds. The closing call passes
  // 0 to read the rate without counting another frame.
  for (int i = 0; i < 120; i++) {
    Update_Fps_Counter(1);
    Virtual_Clock_Advance_Us(16667);
  }
  EXPECT_EQ(Update_Fps_Counter(0), 60);
  EXPECT_EQ(The_Screen_State.measured_fps, 60);
}

TEST_F(Frame_Meter, LongPauseAddsWholeSecondsAndKeepsTheRest) {
  The_Screen_State.play_seconds = 100; // from a loaded save
  Update_Fps_Counter(1);
  // 3500 ms adds three whole seconds to the loaded 100 and leaves 500 ms over. The next 500 ms
  // completes a second, so the remainder must be carried between calls.
  Virtual_Clock_Advance_Us(3500000);
  Update_Fps_Counter(1);
  EXPECT_EQ(The_Screen_State.play_seconds, 103);
  EXPECT_EQ(The_Screen_State.play_milliseconds, 500);
  Virtual_Clock_Advance_Us(500000);
  Update_Fps_Counter(0);
  EXPECT_EQ(The_Screen_State.play_seconds, 104);
}

TEST_F(Frame_Meter, FrameSkipLevelsAndFactors) {
  struct Case {
    int asked, level;
    // Requests are clamped to 0..2, so 5 becomes 2 and -1 becomes 0. Each level halves the draw
    // rate, and powers of two compare exactly as floats.
    float factor;
  } cases[] = {{0, 0, 1.0f}, {1, 1, 0.5f}, {2, 2, 0.25f}, {5, 2, 0.25f}, {-1, 0, 1.0f}};
  for (auto& c : cases) {
    Set_Frame_Skip(c.asked);
    EXPECT_EQ(The_Screen_State.frame_skip, c.level) << c.asked;
    EXPECT_EQ(The_Config_Settings.FrameSkip, c.level) << c.asked;
    EXPECT_EQ(The_Screen_State.Get_Draw_Rate(), c.factor) << c.asked;
  }
}

TEST(Frame_Meter_Texts, ReplayClockAndStepBar) {
  // The argument counts frames at 60 a second: 216000 is an hour, 3600 a minute, and 61 a second
  // plus one frame, which the text drops.
  EXPECT_EQ(Replay_Clock_Text(216000 + 3600 + 61), "01:01:01");
  EXPECT_EQ(Replay_Clock_Text(0), "00:00:00");
  Message_Language = 0;
  EXPECT_EQ(Step_Duration_Text(30500), "30.5ms||||||||||■■■■■");
  // 30.5 ms drew 15 marks; 60 ms stops at 21 instead of growing in proportion.
  std::string long_step = Step_Duration_Text(60000);
  int marks = 0;
  for (size_t i = 0; i < long_step.size(); i++) {
    unsigned char c = static_cast<unsigned char>(long_step[i]);
    if (c == '|' || (c >= 0xC0)) marks++; // one per mark: "|" or a character's lead byte
  }
  EXPECT_EQ(marks, 21);
  Message_Language = 1;
}

TEST_F(Frame_Meter, GameTitleIsSetOnceAndRateTitleOnlyWhenItChanges) {
  ASSERT_EQ(Library_Init(), 0);
  The_Runtime_State.status_overlay_mode = -10;
  Draw_Status_Overlay();
  EXPECT_EQ(The_Runtime_State.status_overlay_mode, 0);
  std::string game_title = Window_Get_Text();
  EXPECT_FALSE(game_title.empty());
  The_Runtime_State.status_overlay_mode = -11;
  Draw_Status_Overlay();
  std::string rate_title = Window_Get_Text();
  EXPECT_NE(rate_title, game_title);
  Draw_Status_Overlay(); // the mode went from -11 to 1: written once more
  // A repeated write of the same title could not be seen, so a foreign text is put there that any
  // rewrite would replace.
  Window_Set_Text("marker");
  Draw_Status_Overlay(); // nothing changed: the title is not rewritten
  EXPECT_EQ(Window_Get_Text(), "marker");
  Library_End();
}

TEST_F(Frame_Meter, EachF8PressSwitchesTheTitle) {
  ASSERT_EQ(Library_Init(), 0);
  // The key's setting is read by index, so the list must reach it before it is switched on.
  if (The_Game_Settings.byte_settings.size() <= size_t(Byte_Key_F8))
    The_Game_Settings.byte_settings.resize(size_t(Byte_Key_F8) + 1);
  The_Game_Settings.byte_settings[size_t(Byte_Key_F8)] = 1;
  The_Runtime_State.status_overlay_mode = -10;
  Draw_Status_Overlay();
  const std::string game_title = Window_Get_Text();
  Input_Script_Enable(true);
  std::vector<std::string> titles;
  for (int press = 0; press < 4; ++press) {
    // One frame down and one up: without the release the key would stay held, and the next round
    // would not be a new press.
    for (bool down : {true, false}) {
      Input_Script_Set_Key(Key_F8, down);
      The_Input_State.Update_Input();
      Handle_System_Keys(0);
      Draw_Status_Overlay();
      Virtual_Clock_Advance_Us(16667);
    }
    titles.push_back(Window_Get_Text());
  }
  Input_Script_Clear_Keys();
  Input_Script_Enable(false);
  // The rates stay the same on the virtual clock: the rate title comes back anyway.
  EXPECT_NE(titles[0], game_title);
  EXPECT_EQ(titles[1], game_title);
  EXPECT_EQ(titles[2], titles[0]);
  EXPECT_EQ(titles[3], game_title);
  Library_End();
}

TEST_F(Frame_Meter, DebugPageWhileF8IsHeldInTestPlay) {
  ASSERT_EQ(Library_Init(), 0);
  The_Run_Settings.test_play = 1;
  The_Picture_List.pictures.resize(12);
  The_Picture_List.indexed_count = 12;
  The_Current_Map.runners.emplace_back(4);
  The_Current_Map.runners.back().running = true;
  The_Input_State.f8 = 1;
  // Nothing is compared afterwards: the test passes when the page draws to the end with pictures
  // and a running runner present.
  Draw_Status_Overlay();
  The_Input_State = Input_State();
  The_Run_Settings.test_play = 0;
  Library_End();
  SUCCEED();
}
