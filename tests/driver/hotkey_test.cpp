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
#include "support/common_event_writer.h"
#include "support/event_writer.h"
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

namespace {

// What the clipboard key met in a game: the keys and the mouse of each frame
// come from the row being played.
struct Clipboard_Play {
  static inline int frames = 0, downs = 0;
  static inline bool mouse_on_picture = false;
  static inline std::string copied;
  static void Frame() {
    const int frame = ++frames;
    Window_Test_Set_Active(true); // the keys are read while the window is active
    // Down taps from frame 40 on, F2 at frame 60: the list has opened by then.
    Input_Script_Set_Key(Key_Down, frame >= 40 && frame < 40 + 2 * downs && (frame - 40) % 2 == 0);
    Input_Script_Set_Key(Key_F2, frame == 60);
    Input_Script_Set_Mouse(mouse_on_picture ? 105 : 630, mouse_on_picture ? 108 : 10, 0);
    if (frame == 62) {
      copied = Clipboard_Get_Text();
      Window_Test_Request_Close();
    }
  }
};

} // namespace

// F2 copies what the player has in view: the highlighted choice of an open
// list, else the text of the last text picture under the mouse that was
// drawn visible, both as plain text; with neither, or with the key or the
// clipboard switched off in Game.ini, the clipboard keeps its text.
TEST_F(Hot_Keys, ClipboardKeyTakesTheHighlightedChoiceElseTheTextPictureUnderTheMouse) {
  struct Case {
    const char* name;
    std::string ini;         // Game.ini's clipboard lines
    bool choices;            // the script shows its choices after its pictures
    int32_t picture_opacity; // of text picture 2 at (100, 100); -1 none
    bool mouse_on_picture;
    int downs; // Down taps in the list
    std::string copied;
  };
  const std::string both_on = "ClipBoard_Use=1\r\nSelectedText_to_ClipBoard_F2=1\r\n";
  const Case cases[] = {
      {"the first choice", both_on, true, -1, false, 0, "Tea"},
      {"the second choice, plain", both_on, true, -1, false, 1, "Blade Ken \\ 2"},
      {"the third choice, a backslash in its ruby", both_on, true, -1, false, 2, "A\\B Water"},
      {"a choice over a text picture under the mouse", both_on, true, 255, true, 2, "A\\B Water"},
      {"the text picture under the mouse, plain", both_on, false, 255, true, 0, "Lantern \\ lit"},
      {"a text picture away from the mouse", both_on, false, 255, false, 0, "kept"},
      {"a text picture drawn invisible", both_on, false, 0, true, 0, "kept"},
      {"the key switched off", "ClipBoard_Use=1\r\nSelectedText_to_ClipBoard_F2=0\r\n", true, -1, false, 0,
       "kept"},
      {"the clipboard switched off", "ClipBoard_Use=0\r\nSelectedText_to_ClipBoard_F2=1\r\n", true, -1, false,
       0, "kept"},
  };
  Input_Script_Enable(true);
  for (const Case& c : cases) {
    Write_Minimal_Game();
    Write_File("Game.ini", "[DEFAULT]\r\nStart=0\r\nWindowModeFlag=1\r\n" + c.ini);
    // Common event 0 starts by itself while variable 0 is 0.
    Common_Event_List list;
    list.Resize(1);
    list[0].start = 0x21;
    std::vector<Event_Command>& commands = list[0].commands;
    commands.clear();
    if (c.picture_opacity >= 0)
      commands.push_back(Make_Event_Command(
          150, {0x20, 2, 0, 0, 0, 0, c.picture_opacity, 100, 100, 100, 0, 0, 0x646464, 0, 2},
          {"Lantern \\\\ lit"}));
    if (c.choices)
      commands.push_back(
          Make_Event_Command(102, {3}, {"Tea", "Blade \\r[Ken,ken] \\\\ 2", "\\r[A\\\\B,x] Water"}));
    else
      commands.push_back(Make_Event_Command(180, {100000}));
    commands.push_back(Make_Event_Command(121, {2000000, 1, 0, 0}));
    commands.push_back(Make_Event_Command(Event_Command_End_Code));
    ASSERT_TRUE(Write_Common_Event_Dat(folder + "Data/BasicData/CommonEvent.dat", list));
    Clipboard_Set_Text("kept");
    Input_Script_Clear_Keys();
    Clipboard_Play::frames = 0;
    Clipboard_Play::downs = c.downs;
    Clipboard_Play::mouse_on_picture = c.mouse_on_picture;
    Clipboard_Play::copied.clear();
    Frame_Loop_Test_Hook = Clipboard_Play::Frame;
    EXPECT_EQ(Run_Game(), 0) << c.name;
    if (Library_Is_Initialised()) Library_End();
    EXPECT_EQ(Clipboard_Play::frames, 62) << c.name;
    EXPECT_EQ(Clipboard_Play::copied, c.copied) << c.name;
  }
  Frame_Loop_Test_Hook = nullptr;
}
