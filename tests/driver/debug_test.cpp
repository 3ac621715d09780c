#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "catalog/message_catalog.h"
#include "data/database.h"
#include "data/file_utils.h"
#include "driver/debug_viewers.h"
#include "driver/system_keys.h"
#include "interpreter/system_values.h"
#include "pictures/picture_list.h"
#include "platform/back_buffer.h"
#include "platform/font.h"
#include "platform/graph.h"
#include "platform/input.h"
#include "platform/window.h"
#include "shell/debug_window.h"
#include "shell/error_display.h"
#include "shell/globals.h"
#include "shell/run_settings.h"
#include "support/database_writer.h"
#include "support/demo_game.h"
#include "support/game_fixture.h"
#include "support/map_writer.h"
#include "support/small_game.h"
#include "text/text_codes.h"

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

namespace {

// A game whose system database has rows[k] named rows in type 14 + k (the
// normal variables of group k for k up to 9; type 24 is after the groups).
void Write_Game_With_Variable_Groups(Game_Folder_Test& test, const std::vector<int>& rows) {
  test.Write_Minimal_Game();
  Database system = Start_Map_System_Database();
  for (int type = 8; type < 14 + int(rows.size()); type++) {
    const int count = type >= 14 ? rows[size_t(type - 14)] : 0;
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> strings;
    for (int i = 0; i < count; i++) {
      names.push_back("d" + std::to_string(i));
      strings.push_back({"name" + std::to_string(type) + "_" + std::to_string(i)});
    }
    Add_Db_Type(system, "type" + std::to_string(type), {{"name", 2, 0}}, names,
                std::vector<std::vector<int32_t>>(size_t(count)), strings);
  }
  ASSERT_TRUE(Write_Database_Pair(test.folder, "BasicData/SysDataBase", system));
}

std::string Entry(int group, int row) {
  char text[64];
  std::snprintf(text, sizeof text, "■V%d-%.2i:    0(name%d_%d)", group, row, 14 + group, row);
  return text;
}

struct Viewer_Run {
  static int frames, picture_polls, variable_polls, reports;
  static std::vector<Variable_Line> lines;
  static int total;
};
int Viewer_Run::frames = 0, Viewer_Run::picture_polls = 0, Viewer_Run::variable_polls = 0,
    Viewer_Run::reports = 0, Viewer_Run::total = 0;
std::vector<Variable_Line> Viewer_Run::lines;

} // namespace

TEST_F(Game_Folder_Test, ViewersOpenOnlyInTestPlay) {
  // F7 in the third frame, F9 in the eighth; inside a viewer, Escape and
  // Enter go down and up by turns, so every page is left. The variable
  // viewer lists the ten groups of types 14 to 23: an empty group does not
  // end the list, and type 24 is no group.
  struct Case {
    const char* name;
    bool test_play;
    std::vector<int> rows; // of types 14, 15, ...
    std::vector<std::string> entries;
  };
  const std::vector<int> all_ten = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 4};
  std::vector<std::string> one_each;
  for (int g = 0; g < 10; g++) one_each.push_back(Entry(g, 0));
  const Case cases[] = {
      {"no test play", false, {3, 0, 2, 0, 0, 0, 0, 0, 0, 0, 4}, {}},
      {"an empty group", true, {3, 0, 2}, {Entry(0, 0), Entry(0, 1), Entry(0, 2), Entry(2, 0), Entry(2, 1)}},
      {"all ten groups and type 24", true, all_ten, one_each},
  };
  Input_Script_Enable(true);
  Set_Error_Report_Listener(
      [](const std::string&, const std::string&, const std::string&) { Viewer_Run::reports++; });
  for (const Case& c : cases) {
    Write_Game_With_Variable_Groups(*this, c.rows);
    if (HasFatalFailure()) break;
    Viewer_Run::frames = Viewer_Run::picture_polls = Viewer_Run::variable_polls = Viewer_Run::reports = 0;
    Viewer_Run::lines.clear();
    Viewer_Run::total = 0;
    Input_Script_Clear_Keys();
    Frame_Loop_Test_Hook = [] {
      const int frame = ++Viewer_Run::frames;
      Window_Test_Set_Active(true); // the keys are read while the window is active
      Input_Script_Set_Key(Key_F7, frame == 3);
      Input_Script_Set_Key(Key_F9, frame == 8);
      Input_Script_Set_Key(Key_Escape, false);
      Input_Script_Set_Key(Key_Return, false);
      if (frame == 14) Window_Test_Request_Close();
    };
    System_Keys_Wait_Hook = [] {
      const bool variables = Viewer_Run::frames >= 8;
      int& polls = variables ? Viewer_Run::variable_polls : Viewer_Run::picture_polls;
      if (++polls == 1 && variables) Viewer_Run::lines = Variable_Viewer_Lines(&Viewer_Run::total);
      Input_Script_Set_Key(Key_F7, false);
      Input_Script_Set_Key(Key_F9, false);
      Input_Script_Set_Key(Key_Escape, polls % 2 == 0);
      Input_Script_Set_Key(Key_Return, polls % 2 == 0);
      if (polls > 60) Window_Test_Request_Close();
    };
    std::vector<std::string> args;
    if (c.test_play) args.push_back("Test_Of_Main");
    EXPECT_EQ(Run_Game(args), 0) << c.name;
    if (Library_Is_Initialised()) Library_End();
    EXPECT_EQ(Viewer_Run::frames, 14) << c.name << ": the viewers were left and the game went on";
    if (!c.test_play) {
      EXPECT_EQ(Viewer_Run::picture_polls, 0) << c.name;
      EXPECT_EQ(Viewer_Run::variable_polls, 0) << c.name;
      continue;
    }
    EXPECT_GE(Viewer_Run::picture_polls, 1) << c.name;
    EXPECT_GE(Viewer_Run::variable_polls, 1) << c.name;
    EXPECT_LE(Viewer_Run::variable_polls, 60) << c.name;
    EXPECT_EQ(Viewer_Run::reports, 0) << c.name;
    EXPECT_EQ(Viewer_Run::total, int(c.entries.size())) << c.name;
    std::vector<std::string> entries;
    for (const Variable_Line& line : Viewer_Run::lines)
      if (!line.heading) entries.push_back(line.text);
    EXPECT_EQ(entries, c.entries) << c.name;
  }
  Frame_Loop_Test_Hook = nullptr;
  System_Keys_Wait_Hook = nullptr;
  Set_Error_Report_Listener(nullptr);
  Input_Script_Clear_Keys();
  Input_Script_Enable(false);
  The_Run_Settings.test_play = 0;
}

namespace {

// A game whose start map's event doubles a string of 16 bytes with a line
// feed sixteen times, to 1 MiB, and shows it as string picture 1.
void Write_Game_With_A_Long_String_Picture(Game_Folder_Test& test) {
  test.Write_Minimal_Game();
  Map_Data map;
  map.Init_Layers();
  Event_Page page;
  page.conditions.trigger = 1; // starts by itself while variable 0 is 0
  page.conditions.ops[0] = 0x21;
  page.conditions.left[0] = 2000000;
  page.conditions.right[0] = 0;
  page.commands = {Make_Event_Command(122, {3000001, 0, 0}, {"Dragon\nslayer!!!"})};
  for (int i = 0; i < 16; ++i) page.commands.push_back(Make_Event_Command(122, {3000001, 0x101, 3000001}));
  page.commands.push_back(
      Make_Event_Command(150, {2 << 4, 1, 0, 1, 1, 1, 255, 0, 40, 100, 0, 0, 0x646464, 0}, {"\\s[1]"}));
  page.commands.push_back(Make_Event_Command(121, {2000000, 1, 0, 0}));
  page.commands.push_back(Make_Event_Command(0));
  Map_Event_Data e;
  e.head.id = 1;
  e.pages = {page};
  e.head.page_count = 1;
  map.events = {e};
  map.info.event_count = 1;
  ASSERT_TRUE(Write_Map_File(test.folder + "Data/MapData/Start.mps", map));
  Database system = Plain_System_Database();
  ASSERT_TRUE(Write_Database_Pair(test.folder, "BasicData/SysDataBase", system));
}

struct Long_Picture_Run {
  static int frames, polls;
  static size_t source_bytes, line_bytes;
  static std::string line;
  static bool same_pixels;
};
int Long_Picture_Run::frames = 0, Long_Picture_Run::polls = 0;
size_t Long_Picture_Run::source_bytes = 0, Long_Picture_Run::line_bytes = 0;
std::string Long_Picture_Run::line;
bool Long_Picture_Run::same_pixels = false;

// The back buffer with `line` drawn at (0, 0) on black, in the viewer's font.
std::vector<uint32_t> Drawn_Line(const std::string& line) {
  Draw_Set_Screen(Back_Buffer_Screen);
  Draw_Box(0, 0, The_Screen_Metrics.width, The_Screen_Metrics.height, 0, 1);
  Draw_String(0, 0, line, 0xFFFFFFFF);
  const Pixel_View v = Back_Buffer_View();
  std::vector<uint32_t> pixels;
  for (int y = 0; y < v.height; ++y)
    pixels.insert(pixels.end(), v.pixels + size_t(y) * v.pitch, v.pixels + size_t(y) * v.pitch + v.width);
  return pixels;
}

} // namespace

// The picture viewer (F7 in test play) lists a string picture of 1 MiB by
// the start of its text: its line holds what the screen can show of it and
// draws the same pixels as the whole text would, without the whole text
// turned plain for the line.
TEST_F(Game_Folder_Test, ThePictureViewerTurnsOnlyTheShownStartOfALongStringPicture) {
  Write_Game_With_A_Long_String_Picture(*this);
  if (HasFatalFailure()) return;
  Long_Picture_Run::frames = Long_Picture_Run::polls = 0;
  Long_Picture_Run::source_bytes = Long_Picture_Run::line_bytes = 0;
  Long_Picture_Run::line.clear();
  Long_Picture_Run::same_pixels = false;
  Input_Script_Enable(true);
  Input_Script_Clear_Keys();
  Frame_Loop_Test_Hook = [] {
    const int frame = ++Long_Picture_Run::frames;
    Window_Test_Set_Active(true); // the keys are read while the window is active
    const Picture* shown = The_Picture_List.Find(1);
    Input_Script_Set_Key(Key_F7, shown && Long_Picture_Run::polls == 0 && frame % 2 == 0);
    Input_Script_Set_Key(Key_Escape, false);
    if (Long_Picture_Run::polls > 0 || frame > 120) Window_Test_Request_Close();
  };
  System_Keys_Wait_Hook = [] {
    if (++Long_Picture_Run::polls == 1) {
      const Picture* shown = The_Picture_List.Find(1);
      const int index = int(shown - The_Picture_List.pictures.data());
      const std::string& source = shown->text_box.source;
      Long_Picture_Run::source_bytes = source.size();
      const std::string line = Picture_Viewer_Head_Line(index);
      Long_Picture_Run::line_bytes = line.size();
      Long_Picture_Run::line = line.substr(0, 200);
      // The whole line as it would be with all of the text.
      const size_t text_at = line.find("Dragon");
      if (text_at != std::string::npos) {
        const std::string whole =
            line.substr(0, text_at) + Replace_All(Escaped_To_Plain_Text(source), "\n", "\\n");
        Long_Picture_Run::same_pixels = Drawn_Line(line) == Drawn_Line(whole);
      }
    }
    Input_Script_Set_Key(Key_F7, false);
    Input_Script_Set_Key(Key_Escape, Long_Picture_Run::polls % 2 == 0);
    if (Long_Picture_Run::polls > 10) Window_Test_Request_Close();
  };
  EXPECT_EQ(Run_Game({"Test_Of_Main"}), 0);
  Frame_Loop_Test_Hook = nullptr;
  System_Keys_Wait_Hook = nullptr;
  Input_Script_Clear_Keys();
  Input_Script_Enable(false);
  ASSERT_GE(Long_Picture_Run::polls, 1) << "the viewer opened";
  EXPECT_EQ(Long_Picture_Run::source_bytes, size_t(1) << 20);
  EXPECT_NE(Long_Picture_Run::line.find("Dragon\\nslayer!!!Dragon\\nslayer!!!"), std::string::npos)
      << Long_Picture_Run::line;
  EXPECT_LT(Long_Picture_Run::line_bytes, size_t(64) << 10) << "the whole text was turned for the line";
  EXPECT_TRUE(Long_Picture_Run::same_pixels);
}
