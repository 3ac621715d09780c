/*
 * Compares the picture viewer, the variable viewer and the information page with golden images on
 * a fixed 640 x 480 screen. SetUp prepares the screen, the scripted keys and a wait hook. While a
 * viewer runs, the hook copies the first presented frame into static members and then works the
 * keys that end it. The information page is drawn by a single call, so its test reads the back
 * buffer itself.
 */
#include <gtest/gtest.h>

#include "data/database.h"
#include "driver/debug_viewers.h"
#include "driver/frame_meter.h"
#include "driver/system_keys.h"
#include "pictures/picture_list.h"
#include "platform/graph.h"
#include "platform/input.h"
#include "platform/sound.h"
#include "shell/globals.h"
#include "shell/input_state.h"
#include "shell/run_settings.h"
#include "shell/screen_metrics.h"
#include "support/game_fixture.h"
#include "support/screen_golden.h"

namespace {

// A small game on a 640 x 480 screen in test play: a few pictures, named
// variables, and a frame of coloured boxes under the viewers.
struct Debug_Golden : Game_Folder_Test {
  // Static because the hook is a lambda without captures. The values outlive a test, so SetUp
  // resets them.
  static std::vector<uint32_t> shot;
  static int shot_w, shot_h, polls;

  void SetUp() override {
    Game_Folder_Test::SetUp();
    The_Screen_Metrics.width = 640;
    The_Screen_Metrics.height = 480;
    Screen_Set_Mode(640, 480, 32, 60);
    Screen_Keep_Presented_Frame(true);
    ASSERT_EQ(Library_Init(), 0);
    // As the start-up does: no graph of an earlier game is left (the
    // information page counts them).
    Graph_Delete_All(0);
    Window_Test_Set_Active(true);
    Draw_Set_Screen(Back_Buffer_Screen);
    The_Run_Settings.test_play = 1;
    Input_Script_Enable(true);
    Input_Script_Clear_Keys();
    The_Input_State = Input_State();
    shot.clear();
    shot_w = shot_h = polls = 0;
    // The viewers' first page is captured, then Escape / Enter leaves them.
    System_Keys_Wait_Hook = [] {
      // Poll 1 captures with both keys up. Even polls press them and odd polls release them, so a
      // viewer sees a new press at polls 2, 4 and so on. From poll 61 the window is asked to
      // close, which guards against a viewer that ignores the keys.
      ++polls;
      if (polls == 1) {
        const Presented_Frame& f = Screen_Get_Presented_Frame();
        shot = f.pixels;
        shot_w = f.width;
        shot_h = f.height;
      }
      Input_Script_Set_Key(0x01, polls % 2 == 0); // Escape
      Input_Script_Set_Key(0x1C, polls % 2 == 0); // Enter
      if (polls > 60) Window_Test_Request_Close();
    };
    Screen_Clear_Rect();
    // Eight boxes of 80 pixels cover the full width of 640, from green at the left to red at the
    // right; the last has red 210 and green 45.
    for (int i = 0; i < 8; i++)
      Draw_Box(i * 80, 0, i * 80 + 80, 480, Color_From_Rgb(30 * i, 255 - 30 * i, 120), 1);
  }
  // These globals outlive the fixture, so the hook, the keys and the test play switch are put back
  // before the base class cleans up.
  void TearDown() override {
    System_Keys_Wait_Hook = nullptr;
    Input_Script_Clear_Keys();
    Input_Script_Enable(false);
    The_Input_State = Input_State();
    The_Run_Settings.test_play = 0;
    The_System_Database = Database();
    Game_Folder_Test::TearDown();
  }
};
std::vector<uint32_t> Debug_Golden::shot;
int Debug_Golden::shot_w = 0, Debug_Golden::shot_h = 0, Debug_Golden::polls = 0;

} // namespace

TEST_F(Debug_Golden, PictureViewer) {
  The_Picture_List.pictures.resize(3);
  The_Picture_List.indexed_count = 3;
  // Position, opacity and the second shown_by value differ in each picture, so mixed-up rows
  // change the image. The third is at 400, 250 with opacity 155 and the value 4.
  for (int i = 0; i < 3; i++) {
    Picture& p = The_Picture_List.pictures[size_t(i)];
    p.id = i + 1;
    p.file_name = "Picture/p" + std::to_string(i) + ".png";
    p.x = 100 + 150 * i;
    p.y = 50 + 100 * i;
    p.width = 120;
    p.height = 90;
    p.opacity = 255 - 50 * i;
    p.shown_by[0] = 1;
    p.shown_by[1] = i + 2;
  }
  Show_Picture_Viewer();
  EXPECT_TRUE(Matches_Shell_Golden("picture_viewer", shot, shot_w, shot_h));
}

TEST_F(Debug_Golden, VariableViewer) {
  Database& system = The_System_Database;
  // Emptied first so that the types added below get indexes equal to their numbers, 0 to 14.
  system.Set_Type_Count(0);
  for (int type = 0; type < 15; type++) {
    std::vector<std::string> names;
    std::vector<std::vector<int32_t>> numbers;
    std::vector<std::vector<std::string>> strings;
    if (type == 4 || type == 5 || type == 6 || type == 14)
      for (int i = 0; i < 4; i++) {
        names.push_back("d" + std::to_string(i));
        // The only field has its text in strings; the empty row keeps numbers as long as names.
        numbers.push_back({});
        strings.push_back({"name" + std::to_string(type) + "_" + std::to_string(i)});
      }
    Add_Db_Type(system, "type" + std::to_string(type), {{"name", 2, 0}}, names, numbers, strings);
  }
  Show_Variable_Viewer(1);
  EXPECT_TRUE(Matches_Shell_Golden("variable_viewer", shot, shot_w, shot_h));
}

TEST_F(Debug_Golden, InformationPage) {
  The_Picture_List.pictures.resize(12);
  The_Picture_List.indexed_count = 12;
  The_Input_State.f8 = 1;
  // The audio line shows the output as opened: here offline, 44,100 Hz, 512 frames.
  Sound_Shutdown();
  Sound_Config audio;
  audio.offline = true;
  ASSERT_EQ(Sound_Init(audio), 0);
  Draw_Status_Overlay();
  // Closed before the checks below, since a failed ASSERT leaves the test at once.
  Sound_Shutdown();
  Pixel_View view = Back_Buffer_View();
  ASSERT_NE(view.pixels, nullptr);
  // Rows in the back buffer start pitch pixels apart, which may be more than the width, so they
  // are copied into a packed array for the comparison.
  std::vector<uint32_t> pixels(size_t(view.width) * view.height);
  for (int y = 0; y < view.height; y++)
    for (int x = 0; x < view.width; x++)
      pixels[size_t(y) * view.width + x] = view.pixels[size_t(y) * view.pitch + x];
  EXPECT_TRUE(Matches_Shell_Golden("information_page", pixels, view.width, view.height));
}
