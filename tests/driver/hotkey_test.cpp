#include <gtest/gtest.h>

#include <filesystem>

#include "data/game_settings.h"
#include "driver/frame_meter.h"
#include "driver/system_keys.h"
#include "pictures/screen_state.h"
#include "platform/clipboard.h"
#include "platform/graph.h"
#include "platform/input.h"
#include "shell/game_ini.h"
#include "shell/globals.h"
#include "shell/input_state.h"
#include "shell/run_settings.h"
#include "shell/runtime_state.h"
#include "shell/screen_metrics.h"
#include "support/game_fixture.h"
#include "support/screen_golden.h"
#include "text/font_tables.h"

namespace {

std::tm Fixed_Time() {
  std::tm t{};
  t.tm_year = 2023 - 1900;
  t.tm_mon = 7;
  t.tm_mday = 16;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 7;
  return t;
}

struct Hot_Keys : Game_Folder_Test {
  void SetUp() override {
    Game_Folder_Test::SetUp();
    for (int n = Byte_Key_F4; n <= Byte_Key_Screenshot; n++) The_Game_Settings.byte_settings[size_t(n)] = 1;
    Screenshot_Time_Source = Fixed_Time;
    The_Input_State = Input_State();
  }
  void TearDown() override {
    Screenshot_Time_Source = nullptr;
    System_Keys_Wait_Hook = nullptr;
    Input_Script_Clear_Keys();
    Input_Script_Enable(false);
    The_Input_State = Input_State();
    Game_Folder_Test::TearDown();
  }
  void Start_Screen(int w, int h) {
    The_Screen_Metrics.width = w;
    The_Screen_Metrics.height = h;
    Screen_Set_Mode(w, h, 32, 60);
    ASSERT_EQ(Library_Init(), 0);
    Screen_Keep_Presented_Frame(true); // the notice's golden reads the frame presented
    Window_Test_Set_Active(true);
    Draw_Set_Screen(Back_Buffer_Screen);
  }
};

} // namespace

TEST(Screenshot_Name, DateAndTimeInTheName) {
  EXPECT_EQ(Screenshot_File_Name(Fixed_Time()), "ScreenShot_2023_0816_09_05_07.png");
}

TEST(Window_Size_Key, ScaleCycleOnAFullHdDesktop) {
  EXPECT_EQ(Next_Window_Scale(1, 640, 480, 1920, 1040), 2);
  EXPECT_EQ(Next_Window_Scale(2, 640, 480, 1920, 1040), 0); // maximise
  EXPECT_EQ(Next_Window_Scale(1, 640, 480, 1200, 900), 0);
}

TEST_F(Hot_Keys, ScreenshotsHoldTheFramePixelsAndNeverOverwrite) {
  Start_Screen(64, 48);
  Screen_Clear_Rect();
  Draw_Box(8, 8, 24, 24, Color_From_Rgb(200, 30, 40), 1);
  std::string first = Take_Screenshot(), second = Take_Screenshot();
  EXPECT_EQ(first, "ScreenShot_2023_0816_09_05_07.png");
  EXPECT_EQ(second, "ScreenShot_2023_0816_09_05_07_2.png");
  ASSERT_TRUE(std::filesystem::exists(folder + first));
  ASSERT_TRUE(std::filesystem::exists(folder + second));
  int shot = Graph_Load(folder + first);
  ASSERT_NE(shot, -1);
  int w = 0, h = 0;
  Graph_Get_Size(shot, &w, &h);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 48);
  EXPECT_EQ(Graph_Get_Pixel(shot, 10, 10) & 0xFFFFFF, 0xC81E28u);
  EXPECT_EQ(Graph_Get_Pixel(shot, 40, 40) & 0xFFFFFF, 0u);
}

TEST_F(Hot_Keys, ScreenshotThatCannotBeWrittenIsReportedAsFailure) {
  Start_Screen(32, 32);
  // The current folder no longer exists: nothing can be written there.
  std::string gone = folder + "gone/";
  std::filesystem::create_directories(gone);
  ASSERT_EQ(chdir(gone.c_str()), 0);
  std::filesystem::remove_all(gone);
  std::string name = Take_Screenshot();
  ASSERT_EQ(chdir(folder.c_str()), 0);
  EXPECT_TRUE(name.empty());
}

TEST_F(Hot_Keys, ScreenshotKeyTakesOneAndWaitsForTheNotice) {
  Start_Screen(64, 48);
  Input_Script_Enable(true);
  The_Input_State.capture_key = 1;
  static int polls;
  polls = 0;
  System_Keys_Wait_Hook = [] {
    if (++polls == 2) Input_Script_Set_Key(0x1C, true); // Enter dismisses the notice
  };
  Handle_System_Keys(0);
  EXPECT_TRUE(std::filesystem::exists(folder + "ScreenShot_2023_0816_09_05_07.png"));
  EXPECT_EQ(The_Runtime_State.status_overlay_mode, -10);
  EXPECT_GE(polls, 2);
}

TEST_F(Hot_Keys, ScreenshotNoticeShowsTheWholeFileName) {
  // The notice over a frame of coloured bars: both lines whole, the
  // underscores of the file name below the line too.
  Start_Screen(640, 480);
  The_Font_Tables.Setup_Fonts(); // the game's default face, as a game starts with
  for (int i = 0; i < 8; i++)
    Draw_Box(i * 80, 0, i * 80 + 80, 480, Color_From_Rgb(30 * i, 200 - 20 * i, 120), 1);
  Input_Script_Enable(true);
  The_Input_State.capture_key = 1;
  static std::vector<uint32_t> notice;
  static int polls;
  polls = 0;
  notice.clear();
  System_Keys_Wait_Hook = [] {
    if (++polls == 1) notice = Screen_Get_Presented_Frame().pixels;
    if (polls == 2) Input_Script_Set_Key(0x1C, true);
  };
  Handle_System_Keys(0);
  ASSERT_EQ(notice.size(), size_t(640 * 480));
  EXPECT_TRUE(Matches_Shell_Golden("screenshot_notice", notice, 640, 480));
}

TEST_F(Hot_Keys, ResetKeyPressedWhileTheScreenshotNoticeWaitsIsCarriedOut) {
  Start_Screen(64, 48);
  Input_Script_Enable(true);
  The_Runtime_State.scene_index = 1;
  The_Input_State.capture_key = 1;
  static int polls;
  polls = 0;
  System_Keys_Wait_Hook = [] {
    if (++polls == 2) Input_Script_Set_Key(Key_F12, true);
  };
  Handle_System_Keys(0);
  EXPECT_EQ(polls, 2);
  EXPECT_EQ(The_Runtime_State.scene_index, 0);
  EXPECT_EQ(Title_Return_Reason, 1);
}

TEST_F(Hot_Keys, FrameSkipAndOverlayModeKeys) {
  The_Input_State.f5_new = 1;
  const int levels[] = {1, 2, 0};
  for (int level : levels) {
    Handle_System_Keys(0);
    EXPECT_EQ(The_Screen_State.frame_skip, level);
  }
  The_Input_State = Input_State();
  The_Input_State.f8_new = 1;
  struct Case {
    int from, to;
  } cases[] = {{0, 1}, {1, 0}, {-10, -1}, {-11, 0}};
  for (auto& c : cases) {
    The_Runtime_State.status_overlay_mode = c.from;
    Handle_System_Keys(0);
    EXPECT_EQ(The_Runtime_State.status_overlay_mode, c.to) << c.from;
  }
}

TEST_F(Hot_Keys, ResetKeyReturnsToTheTitleAndHeldKeysAfterAReport) {
  The_Runtime_State.scene_index = 1;
  The_Input_State.f12_new = 1;
  Handle_System_Keys(0);
  EXPECT_EQ(The_Runtime_State.scene_index, 0);
  EXPECT_EQ(The_Runtime_State.reload_flag, 1);
  EXPECT_EQ(Title_Return_Reason, 1);
  // Held (not new) F12: only the frame loop's pass after a waiting report takes it.
  The_Runtime_State = Runtime_State();
  The_Runtime_State.scene_index = 1;
  The_Input_State = Input_State();
  The_Input_State.f12 = 1;
  Handle_System_Keys(0);
  EXPECT_EQ(The_Runtime_State.scene_index, 1);
  Handle_System_Keys(1);
  EXPECT_EQ(The_Runtime_State.scene_index, 0);
  // Switched off by Game.ini.
  The_Runtime_State.scene_index = 1;
  The_Config_Settings.F12_Reset = 0;
  The_Input_State.f12_new = 1;
  Handle_System_Keys(0);
  EXPECT_EQ(The_Runtime_State.scene_index, 1);
}

TEST_F(Hot_Keys, ReloadKeyOnlyInTestPlay) {
  Write_Minimal_Game(); // the reload reads the game's data files again
  The_Input_State.f11_new = 1;
  Handle_System_Keys(0);
  EXPECT_EQ(The_Runtime_State.reload_flag, 0); // outside test play F11 switches the screen
  The_Run_Settings.test_play = 1;
  Handle_System_Keys(0);
  EXPECT_EQ(The_Runtime_State.reload_flag, 1);
  EXPECT_EQ(The_Runtime_State.clear_screen_request, 1);
  The_Run_Settings.test_play = 0;
}

TEST_F(Hot_Keys, ClipboardKeyTakesTheHighlightedChoice) {
  Start_Screen(32, 32);
  The_Config_Settings.ClipBoard_Use = 1;
  The_Config_Settings.SelectedText_to_ClipBoard_F2 = 1;
  The_Runtime_State.choice_text_slots[3] = "Third choice";
  The_Runtime_State.choice_value = 3;
  The_Input_State.f2_new = 1;
  Handle_System_Keys(0);
  std::string copied = Clipboard_Get_Text();
  if (copied.empty()) GTEST_SKIP() << "no clipboard on this video driver";
  EXPECT_EQ(copied, "Third choice");
}
