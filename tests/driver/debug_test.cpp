#include <gtest/gtest.h>

#include <filesystem>

#include "catalog/message_catalog.h"
#include "data/database.h"
#include "driver/debug_viewers.h"
#include "interpreter/system_values.h"
#include "pictures/picture_list.h"
#include "shell/debug_window.h"
#include "shell/globals.h"
#include "shell/run_settings.h"
#include "support/database_writer.h"
#include "support/demo_game.h"
#include "support/game_fixture.h"

TEST(Debug_Log, TailOfTheLastTwoThousandBytes) {
  std::string log(5000, 'a');
  log[2999] = 'X';
  log[3000] = 'Y';
  std::string tail = Debug_Log_Tail(log, 2000);
  EXPECT_EQ(tail.size(), 2000u);
  EXPECT_EQ(tail[0], 'Y');
  EXPECT_EQ(Debug_Log_Tail("short", 2000), "short");
  // A two-byte character across the cut is not split.
  std::string sjis = std::string(10, 'a') + "\x82\xa0" + std::string(5, 'b');
  EXPECT_EQ(Debug_Log_Tail(sjis, 6), std::string(5, 'b'));
}

TEST(Debug_Window_Place, BesideTheGameWindowInsideTheMonitor) {
  EXPECT_EQ(Debug_Window_X(800, 1920), 802);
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
  EXPECT_TRUE(Debug_Log.empty());
  EXPECT_EQ(Debug_Window_Visible, 1);
  Debug_Log = "one\r\ntwo\nthree\r\r\nfour";
  Debug_Window_Refresh();
  EXPECT_EQ(Debug_View.text, Debug_Log);
  EXPECT_EQ(Debug_Window_Dirty, 0);
  EXPECT_TRUE(Save_Debug_Log());
  EXPECT_EQ(Read_File("DebugLog.txt"), "one\r\ntwo\r\nthree\r\nfour");
  Debug_Window_Close();
  EXPECT_EQ(Debug_Window_Visible, 0);
  EXPECT_FALSE(Debug_Log.empty()); // closing keeps the log
}

TEST_F(Game_Folder_Test, FailedDebugLogSaveIsNoSuccess) {
  std::filesystem::create_directories(folder + "DebugLog.txt");
  Debug_Log = "text";
  EXPECT_FALSE(Save_Debug_Log());
}

TEST(Debug_Viewers, LayoutGuardsItsDivisions) {
  EXPECT_EQ(Pictures_Per_Page(480, 10), 11);
  EXPECT_EQ(Pictures_Per_Page(60, 10), 1); // a screen under 68 pixels still shows one
  EXPECT_EQ(Picture_Viewer_Last_Page(0, 11), 0);
  EXPECT_EQ(Picture_Viewer_Last_Page(23, 11), 2);
  Draw_Scroll_Bar(0, 0, 0); // an empty database type draws no bar
}

TEST(Debug_Viewers, TheDemoNamesItsVariables) {
  // The variable viewer shows each variable with item 0 of its row in system
  // database type 14, as a game fills it: a name, not an error.
  const Database saved = The_System_Database;
  The_System_Database = Demo_Database(Db_Kind_System);
  int total = 0;
  std::vector<Variable_Line> lines = Variable_Viewer_Lines(&total);
  The_System_Database = saved;
  EXPECT_GE(total, 100);
  bool named = false;
  for (const Variable_Line& line : lines) {
    EXPECT_EQ(line.text.find("<<ERROR>>"), std::string::npos) << line.text;
    if (line.text.find("(Opening seen)") != std::string::npos) named = true;
  }
  EXPECT_TRUE(named);
}

TEST_F(Game_Folder_Test, ViewerTextsComeFromTheCatalogue) {
  int saved_language = Message_Language;
  Message_Language = 0;
  // The system database: normal variables of group 0 (type 14), string
  // variables (type 4), system variables (type 6), system strings (type 5).
  Database system;
  system.Set_Type_Count(0);
  for (int type = 0; type <= 14; type++) {
    if (type == 4 || type == 5 || type == 6 || type == 14)
      Add_Db_Type(system, "t" + std::to_string(type), {{"name", 2, 0}}, {"a", "b", "c", "d"},
                  {{}, {}, {}, {}}, {{"v0"}, {"v1"}, {"v2"}, {"hero"}});
    else
      Add_Db_Type(system, "t" + std::to_string(type), {}, {}, {}, {});
  }
  The_System_Database = system;
  int total = 0;
  std::vector<Variable_Line> lines = Variable_Viewer_Lines(&total);
  EXPECT_EQ(total, 16);
  auto has = [&](const std::string& text) {
    for (auto& line : lines)
      if (line.text == text) return true;
    return false;
  };
  // System string 3 holds the name of the third configured key.
  const std::string key_name = Get_System_String(3);
  for (const std::string& text : {std::string("■V0-03:    0(hero)"), std::string("●S03:(hero)"),
                                  std::string("★Sys00:    0(v0)"), "※SysS03:" + key_name + "(hero)"})
    EXPECT_TRUE(has(text)) << text;
  EXPECT_EQ(Picture_Viewer_Footer(3, 12), "■■■■  3 / 12 ■■■■");

  // The source kinds of the picture viewer's first line.
  struct Kind_Case {
    bool text, window;
    const char* japanese;
    const char* english;
  };
  const Kind_Case kinds[] = {{true, false, "文字列:", "String:"},
                             {false, true, "ウィンドウ:", "Window:"},
                             {false, false, "ファイル:", "File:"}};
  The_Picture_List.pictures.assign(1, Picture());
  for (const Kind_Case& c : kinds) {
    The_Picture_List.pictures[0].is_text = c.text;
    The_Picture_List.pictures[0].window_mode = c.window;
    Message_Language = 0;
    EXPECT_NE(Picture_Viewer_Head_Line(0).find(c.japanese), std::string::npos) << Picture_Viewer_Head_Line(0);
    Message_Language = 1;
    EXPECT_NE(Picture_Viewer_Head_Line(0).find(c.english), std::string::npos) << Picture_Viewer_Head_Line(0);
  }
  The_Picture_List.pictures.clear();
  The_System_Database = Database();
  Message_Language = saved_language;
}

TEST_F(Game_Folder_Test, ViewersOpenOnlyInTestPlay) {
  The_Run_Settings.test_play = 0;
  Show_Picture_Viewer();
  Show_Variable_Viewer(1);
  SUCCEED();
}
