/*
 * Opens the debug log panel without a visible display and checks its place, scrolling, buttons and
 * pixels. The text lives in the global Debug_Log, and a change to it reaches Debug_View and the
 * panel through Debug_Window_Refresh. User actions are stood in for by numbers given to
 * Debug_Panel_Test_Send, whose effects are checked after Message_Process has run. The headless
 * switch has to be on before Debug_Window_Open, or no panel comes into being.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "catalog/message_catalog.h"
#include "platform/debug_panel.h"
#include "platform/font.h"
#include "platform/graph.h"
#include "shell/debug_window.h"
#include "shell/globals.h"
#include "support/game_fixture.h"
#include "support/screen_golden.h"

namespace {

// The panel is closed while the headless switch is still on and the library's test folder still
// stands; then the switch goes back off, so that the next test starts without a panel.
struct Debug_Panel : Game_Folder_Test {
  void SetUp() override {
    Game_Folder_Test::SetUp();
    ASSERT_EQ(Library_Init(), 0);
  }
  void TearDown() override {
    Debug_Window_Close();
    Debug_Panel_Test_Allow_Headless(false);
    Game_Folder_Test::TearDown();
  }
  static std::string Lines(int from, int to) {
    std::string log;
    for (int i = from; i <= to; i++) log += "line " + std::to_string(i) + "\r\n";
    return log;
  }
};

} // namespace

TEST_F(Debug_Panel, NoDisplayKeepsTheLogAndShowsNothing) {
  Debug_Window_Open();
  EXPECT_EQ(Debug_Window_Visible, 1);
  // The visible flag is the shell's own state: it reads 1 here although there is no panel, so it
  // can't stand in for Debug_Panel_Is_Open.
  EXPECT_FALSE(Debug_Panel_Is_Open());
  Debug_Log = "kept\r\n";
  Debug_Window_Refresh();
  EXPECT_EQ(Debug_View.text, "kept\r\n");
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  EXPECT_FALSE(Debug_Panel_Read_Pixels(pixels, &w, &h));
}

TEST_F(Debug_Panel, StandsBesideTheGameWindowOnItsMonitor) {
  Debug_Panel_Test_Allow_Headless(true);
  Debug_Window_Open();
  ASSERT_TRUE(Debug_Panel_Is_Open());
  int x = 0, y = 0, w = 0, h = 0, left = 0, top = 0, right = 0, bottom = 0;
  Window_Get_Position(&x, &y);
  Window_Get_Client_Size(&w, &h);
  Debug_Panel_Monitor_Rect(&left, &top, &right, &bottom);
  ASSERT_GT(right, left);
  // The panel starts 2 pixels right of the client area but leaves 200 pixels up to the monitor's
  // right edge. On a monitor from 0 to 1920, a game window at 0 with width 640 gives 642; one at
  // 1300 would give 1942 and is held at 1720.
  EXPECT_EQ(Debug_View.x, std::max(left, std::min(x + w + 2, right - 200)));
  EXPECT_EQ(Debug_View.y, y);
}

TEST_F(Debug_Panel, ScrollsToTheEndAndKeepsTheHorizontalPosition) {
  Debug_Panel_Test_Allow_Headless(true);
  Debug_Window_Open();
  ASSERT_TRUE(Debug_Panel_Is_Open());
  // Lines wide enough to scroll sideways.
  Debug_Log = Lines(1, 80) + std::string(120, 'w') + "\r\n";
  Debug_Window_Refresh();
  int visible = Debug_Panel_Visible_Lines();
  ASSERT_GT(visible, 5);
  int lines = 82; // 80 lines, the wide one and the empty line after the last line end
  // The view stands at the end when the last line is the lowest one shown: with 20 visible lines
  // the first would be 82 - 20 = 62.
  EXPECT_EQ(Debug_Panel_First_Line(), lines - visible);
  EXPECT_EQ(Debug_Panel_Scroll_X(), 0);
  // The wheel, through the game window's message pump.
  Debug_Panel_Test_Send(3);
  // The two events together move the view three characters sideways and three lines up; nothing is
  // checked until the pump has run.
  Debug_Panel_Test_Send(2);
  EXPECT_EQ(Message_Process(), 0);
  EXPECT_EQ(Debug_Panel_Scroll_X(), 3 * Debug_Panel_Char_Width);
  EXPECT_EQ(Debug_Panel_First_Line(), lines - visible - 3);
  Debug_Log += "one more\r\n";
  Debug_Window_Refresh();
  // The log now has 83 lines. A refresh goes back to the end even though the wheel had moved up,
  // while the sideways position stays.
  EXPECT_EQ(Debug_Panel_First_Line(), lines + 1 - visible);
  EXPECT_EQ(Debug_Panel_Scroll_X(), 3 * Debug_Panel_Char_Width);
  // Debug_View counts the sideways position in characters, the panel in pixels.
  EXPECT_EQ(Debug_View.scroll_x, 3);
  // The panel's events never reach the game: no key, no close request.
  EXPECT_EQ(Window_Check_Close_Request(0), 0);
}

TEST_F(Debug_Panel, ButtonSavesTheLogAndCloseBoxClosesOnlyThePanel) {
  Debug_Panel_Test_Allow_Headless(true);
  Debug_Window_Open();
  ASSERT_TRUE(Debug_Panel_Is_Open());
  Debug_Log = "saved\r\ntext";
  Debug_Window_Refresh();
  Debug_Panel_Test_Send(1);
  // Event 1 has the log written to DebugLog.txt; event 0 further down closes the panel. The zero
  // from Message_Process shows that neither ends the game.
  EXPECT_EQ(Message_Process(), 0);
  EXPECT_EQ(Read_File("DebugLog.txt"), "saved\r\ntext");
  std::string log = Debug_Log;
  Debug_Panel_Test_Send(0);
  EXPECT_EQ(Message_Process(), 0);
  EXPECT_FALSE(Debug_Panel_Is_Open());
  EXPECT_EQ(Debug_Window_Visible, 0);
  EXPECT_EQ(Window_Check_Close_Request(0), 0);
  EXPECT_EQ(Debug_Log, log); // closing keeps the log
}

TEST_F(Debug_Panel, SurvivesTheGameDeletingEveryGraph) {
  Debug_Panel_Test_Allow_Headless(true);
  Debug_Window_Open();
  ASSERT_TRUE(Debug_Panel_Is_Open());
  // The game may drop its graphs and fonts at any time, so the panel must still draw after both
  // calls without a new open.
  Graph_Delete_All();
  Font_Delete_All();
  Debug_Log = "after\r\n";
  Debug_Window_Refresh();
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  ASSERT_TRUE(Debug_Panel_Read_Pixels(pixels, &w, &h));
  EXPECT_EQ(w, Debug_Panel_Width);
  EXPECT_EQ(Draw_Get_Screen(), Back_Buffer_Screen); // the game's target is kept
}

TEST_F(Debug_Panel, GoldenPicture) {
  Debug_Panel_Test_Allow_Headless(true);
  Debug_Window_Open();
  ASSERT_TRUE(Debug_Panel_Is_Open());
  Debug_Log = Lines(1, 40) + "Error: event 3, line 12\r\n";
  Debug_Window_Refresh();
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  ASSERT_TRUE(Debug_Panel_Read_Pixels(pixels, &w, &h));
  EXPECT_TRUE(Matches_Shell_Golden("debug_panel", pixels, w, h));
}

TEST_F(Debug_Panel, TheHintFitsBesideTheButtonInEachLanguage) {
  Debug_Panel_Test_Allow_Headless(true);
  const int saved = Message_Language;
  for (int language : {0, 1}) {
    Message_Language = language;
    // The language is set before the open and the window is closed at the end of the pass, so the
    // hint is drawn anew for each language.
    Debug_Window_Open();
    ASSERT_TRUE(Debug_Panel_Is_Open());
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    ASSERT_TRUE(Debug_Panel_Read_Pixels(pixels, &w, &h));
    auto at = [&](int x, int y) { return pixels[size_t(y) * w + x] & 0xFFFFFFu; };
    // The hint's sunken box: its top edge runs grey up to its right end.
    const int box_top = h - Debug_Panel_Bar_Height + 3;
    // Stays -1 when no such edge is found, which the check against 40 then catches.
    int box_right = -1;
    for (int x = 3; x + 1 < w; ++x)
      if (at(x, box_top) == 0xA0A0A0u && at(x + 1, box_top) != 0xA0A0A0u) {
        box_right = x;
        break;
      }
    ASSERT_GT(box_right, 40) << language;
    // Looks for the rightmost black pixel between the box's edges. An empty box leaves -1 and
    // fails the first check below.
    int ink_right = -1;
    for (int y = box_top + 1; y < h - 4; ++y)
      for (int x = 3; x < box_right; ++x)
        if (at(x, y) == 0) ink_right = std::max(ink_right, x);
    EXPECT_GT(ink_right, 40) << language << ": the hint is drawn";
    // At least one clear column is left before the edge: with box_right at 200 the ink may reach
    // 198.
    EXPECT_LT(ink_right, box_right - 1) << language << ": the hint ends inside its box";
    // Just the bottom rows are compared, so the log area above can't affect these pictures.
    const std::vector<uint32_t> bar(pixels.end() - size_t(w) * Debug_Panel_Bar_Height, pixels.end());
    EXPECT_TRUE(Matches_Shell_Golden(language == 0 ? "debug_panel_bar_ja" : "debug_panel_bar_en", bar, w,
                                     Debug_Panel_Bar_Height));
    Debug_Window_Close();
  }
  Message_Language = saved;
}
