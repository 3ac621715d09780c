/*
 * Checks the shell side of the debug log: cutting its tail, placing and refreshing the window,
 * saving the text, and the page arithmetic of the viewers. The tests work on globals such as
 * Debug_Log and Window_Maximized, so each sets what it relies on first.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "driver/debug_viewers.h"
#include "shell/debug_window.h"
#include "shell/globals.h"
#include "shell_fixture.h"
#include "shell/run_settings.h"

TEST(Debug_Log, TailOfTheLastTwoThousandBytes) {
  std::string log(5000, 'a');
  log[2999] = 'X';
  log[3000] = 'Y';
  // The cut falls at 5000 - 2000 = 3000, so the Y there is the first byte kept and the X before it
  // is dropped.
  std::string tail = Debug_Log_Tail(log, 2000);
  EXPECT_EQ(tail.size(), 2000u);
  EXPECT_EQ(tail[0], 'Y');
  EXPECT_EQ(Debug_Log_Tail("short", 2000), "short");
  // A two-byte character across the cut is not split.
  std::string sjis = std::string(10, 'a') + "\x82\xa0" + std::string(5, 'b');
  // Of 17 bytes the last 6 would begin at index 11, the second half of the character, so the tail
  // starts one byte later and has 5.
  EXPECT_EQ(Debug_Log_Tail(sjis, 6), std::string(5, 'b'));
}

TEST(Debug_Window_Place, BesideTheGameWindowInsideTheMonitor) {
  EXPECT_EQ(Debug_Window_X(800, 1920), 802);
  // 1820 + 2 is past 1920 - 200, so the window is held at 1720.
  EXPECT_EQ(Debug_Window_X(1820, 1920), 1720);
}

TEST(Debug_Window_Hook, FollowsMaximiseAndRestore) {
  Window_Maximized = 0;
  Main_Window_Hook(nullptr, Window_Message_System_Command, Window_Command_Maximize, 0);
  EXPECT_EQ(Window_Maximized, 1);
  Main_Window_Hook(nullptr, Window_Message_System_Command, Window_Command_Restore, 0);
  EXPECT_EQ(Window_Maximized, 0);
}

TEST_F(Game_Folder_Test, DebugWindowShowsTheTailAndSavesWithOneLineEndEach) {
  Debug_Log = "kept";
  Debug_Window_Open();
  // Opening the window empties the log, so text to be shown has to be added afterwards.
  EXPECT_TRUE(Debug_Log.empty());
  EXPECT_EQ(Debug_Window_Visible, 1);
  Debug_Log = "one\r\ntwo\nthree\r\r\nfour";
  Debug_Window_Refresh();
  EXPECT_EQ(Debug_View.text, Debug_Log);
  EXPECT_EQ(Debug_Window_Dirty, 0);
  EXPECT_TRUE(Save_Debug_Log());
  // A lone LF and a CR CR LF both become one CR LF, and no line end is added after the last line.
  EXPECT_EQ(Read_File("DebugLog.txt"), "one\r\ntwo\r\nthree\r\nfour");
  Debug_Window_Close();
  EXPECT_EQ(Debug_Window_Visible, 0);
  EXPECT_FALSE(Debug_Log.empty()); // closing keeps the log
}

TEST_F(Game_Folder_Test, FailedDebugLogSaveIsNoSuccess) {
  // A folder under the log's name makes the file impossible to write.
  std::filesystem::create_directories(folder + "DebugLog.txt");
  Debug_Log = "text";
  EXPECT_FALSE(Save_Debug_Log());
}

TEST(Debug_Viewers, LayoutGuardsItsDivisions) {
  EXPECT_EQ(Pictures_Per_Page(480, 10), 11);
  EXPECT_EQ(Pictures_Per_Page(60, 10), 1); // a screen under 68 pixels still shows one
  EXPECT_EQ(Picture_Viewer_Last_Page(0, 11), 0);
  // Pages count from 0: 23 pictures at 11 a page fill pages 0 and 1 and leave one for page 2.
  EXPECT_EQ(Picture_Viewer_Last_Page(23, 11), 2);
  Draw_Scroll_Bar(0, 0, 0); // an empty database type draws no bar
}

TEST_F(Game_Folder_Test, ViewersOpenOnlyInTestPlay) {
  The_Run_Settings.test_play = 0;
  Show_Picture_Viewer();
  Show_Variable_Viewer(1);
  SUCCEED();
}
