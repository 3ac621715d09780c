#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "catalog/message_catalog.h"
#include "interpreter/event_interpreter.h"
#include "pictures/screen_state.h"
#include "platform/clock.h"
#include "platform/font.h"
#include "platform/graph.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "platform/window.h"
#include "shell/error_display.h"
#include "shell/game_paths.h"
#include "shell/globals.h"
#include "shell/input_state.h"
#include "shell/runtime_state.h"
#include "shell/screen_metrics.h"

namespace {

// A running scene in a game folder of its own, headless, on the virtual clock.
struct Error_Display_Test : ::testing::Test {
  std::string folder, old_folder;
  int saved_language = 0;

  void SetUp() override {
    char buffer[4096];
    old_folder = getcwd(buffer, sizeof buffer) ? buffer : "/tmp";
    folder =
        (std::filesystem::temp_directory_path() / ("error_display_" + std::to_string(getpid()))).string() +
        "/";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    ASSERT_EQ(chdir(folder.c_str()), 0);
    Reset_World();
    saved_language = Message_Language;
    Message_Language = 1;
    The_Game_Paths.exe_folder = folder;
    The_Screen_Metrics.width = 640;
    The_Screen_Metrics.scale = 1;
    The_Runtime_State.scene_index = 1;
    Virtual_Clock_Enable(true, 1000000);
    Input_Script_Enable(true);
    Message_Box_Record(true);
    Message_Box_Clear_Recorded();
    Current_Map_Event_Id = 3;
    Current_Common_Event_Id = 5;
    Current_Line = 7;
  }

  void TearDown() override {
    Input_Script_Enable(false);
    Virtual_Clock_Enable(false);
    Message_Box_Record(false);
    Message_Language = saved_language;
    Current_Map_Event_Id = -1;
    Current_Common_Event_Id = -1;
    Current_Line = 0;
    Reset_World();
    ASSERT_EQ(chdir(old_folder.c_str()), 0);
    std::filesystem::remove_all(folder);
  }

  static std::string Error_Log() {
    std::ifstream in("Game_ErrorLog.txt", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

} // namespace

TEST_F(Error_Display_Test, Report_In_A_Running_Frame_Is_Logged_Drawn_And_Waits) {
  Input_Script_Set_Key(Key_Return, true); // held: dismissed after 11 polls
  int64_t start = Time_Get_Now_Us();
  Show_Error_Box(false, "Bad file " + folder + "Data/x.png", folder + "Data/y", "line three");
  EXPECT_EQ(Time_Get_Now_Us() - start, 10 * 16000); // ten waits between the eleven polls
  EXPECT_EQ(Error_Log(), "Data/x.png\r\nData/y\r\nline three\r\n--------------------\r\n");
  EXPECT_EQ(The_Runtime_State.Last_Error_Text, "Data/x.png\nData/y\nline three");
  EXPECT_EQ(Debug_Log, "Data/x.png\r\nData/y\r\nline three -->[MapEv3/Cmn5/Line7]\r\n");
  EXPECT_EQ(The_Runtime_State.scene_index, 1);
  EXPECT_FALSE(Error_Box_Take_Pending_System_Keys());
}

TEST_F(Error_Display_Test, Band_Is_Dismissed_By_The_Logical_Decision_Input) {
  // Each input held: the band goes after eleven polls; an input that does not
  // decide leaves it until the headless wait gives up.
  struct Case {
    const char* name;
    int key;     // keyboard index, or -1
    bool pad_a;  // the pad's decision button (button 1)
    int config;  // the configured decision key code (144 + index is Z's default)
    bool forbid; // an event script forbids the decision key
    bool dismissed;
  };
  const Case cases[] = {
      {"keypad Enter", Key_Numpad_Enter, false, 144, false, true},
      {"pad decision button", -1, true, 144, false, true},
      {"configured key C", Key_C, false, 100 + Key_C, false, true},
      {"C not configured", Key_C, false, 144, false, false},
      {"Return while scripts forbid the decision key", Key_Return, false, 144, true, true},
      {"pad button while scripts forbid it", -1, true, 144, true, true},
  };
  ASSERT_EQ(Library_Init(), 0); // the pad is read while the window is active
  Window_Test_Set_Active(true);
  for (const Case& c : cases) {
    Input_Script_Clear_Keys();
    Pad_Raw_State pad;
    pad.connected = true;
    pad.buttons[Pad_A] = c.pad_a;
    Input_Script_Set_Pad(1, pad);
    if (c.key >= 0) Input_Script_Set_Key(c.key, true);
    The_Screen_State.key_codes[0] = c.config;
    The_Input_State.allow_decision = c.forbid ? 0 : 1;
    int64_t start = Time_Get_Now_Us();
    Show_Error_Box(false, "one", "", "");
    int64_t waited = Time_Get_Now_Us() - start;
    if (c.dismissed)
      EXPECT_EQ(waited, 10 * 16000) << c.name;
    else
      EXPECT_GT(waited, 30 * 16000) << c.name;
  }
  Library_End();
}

TEST_F(Error_Display_Test, Japanese_Debug_Log_Is_In_The_Games_Code_Page) {
  Message_Language = 0;
  Current_Map_Event_Id = -1;
  Input_Script_Set_Key(Key_Return, true);
  Show_Error_Box(false, "あ", "", "");
  EXPECT_EQ(Debug_Log, "\x82\xA0\r\n\r\n -->[\xBA\xD3\xDD"
                       "5/7\x8D\x73]\r\n");
}

TEST_F(Error_Display_Test, Headless_Run_Never_Waits_For_Nobody) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  Input_Script_Enable(false); // no display and no scripted player
  int64_t start = Time_Get_Now_Us();
  Show_Error_Box(false, "one", "two", "three");
  EXPECT_EQ(Time_Get_Now_Us(), start);
  EXPECT_NE(Error_Log().find("one"), std::string::npos);
  Input_Script_Enable(true); // scripted, but no key ever comes: the wait still ends
  Show_Error_Box(false, "again", "", "");
  EXPECT_GT(Time_Get_Now_Us(), start);
}

TEST_F(Error_Display_Test, F12_In_The_Wait_Is_Left_To_The_Frame_Loop) {
  Input_Script_Set_Key(Key_F12, true);
  int64_t start = Time_Get_Now_Us();
  Show_Error_Box(false, "one", "two", "three");
  EXPECT_EQ(Time_Get_Now_Us(), start);
  EXPECT_TRUE(Error_Box_Take_Pending_System_Keys());
  EXPECT_FALSE(Error_Box_Take_Pending_System_Keys());
  // Pressed under the band of a game that ends before its frame loop takes
  // it: the next game has nothing pending.
  Show_Error_Box(false, "four", "five", "six");
  Reset_World();
  EXPECT_FALSE(Error_Box_Take_Pending_System_Keys());
}

TEST_F(Error_Display_Test, Report_With_No_Scene_Still_Reaches_The_Log) {
  The_Runtime_State.scene_index = 0;
  testing::internal::CaptureStderr();
  Show_Error_Box(false, "start-up report", "b", "c");
  std::string console = testing::internal::GetCapturedStderr();
  EXPECT_NE(console.find("start-up report"), std::string::npos);
  EXPECT_EQ(Error_Log(), "start-up report\r\nb\r\nc\r\n--------------------\r\n");
  EXPECT_TRUE(Debug_Log.empty());
  EXPECT_TRUE(Message_Box_Recorded().empty());
}

// A report after which the player ends is logged and shown in its box,
// whether or not the game scene runs; no band is drawn and nobody waits.
TEST_F(Error_Display_Test, Fatal_Report_Is_Logged_And_Shown_In_Its_Box) {
  for (int scene : {1, 0}) {
    SCOPED_TRACE(scene);
    std::filesystem::remove(folder + "Game_ErrorLog.txt");
    Message_Box_Clear_Recorded();
    The_Runtime_State.scene_index = scene;
    const int64_t start = Time_Get_Now_Us();
    Show_Fatal_Error_Box("damaged data\r\nData/x.dat", "Error", Message_Box_Ok_Cancel);
    EXPECT_EQ(Time_Get_Now_Us(), start);
    ASSERT_EQ(Message_Box_Recorded().size(), 1u);
    EXPECT_EQ(Message_Box_Recorded()[0].text, "damaged data\r\nData/x.dat");
    EXPECT_EQ(Message_Box_Recorded()[0].caption, "Error");
    EXPECT_EQ(Message_Box_Recorded()[0].buttons, Message_Box_Ok_Cancel);
    EXPECT_EQ(Error_Log(), "damaged data\r\nData/x.dat\r\n--------------------\r\n");
    EXPECT_TRUE(Debug_Log.empty());
  }
}

// However long what a report names (a file name of megabytes that a game
// made), each of its lines, and a fatal report's text, reaches the log, the
// band and the message box cut to Report_Line_Limit bytes, ending with "…"
// at the start of a character; text within the bound is left whole. So
// while a scene runs and while none does.
TEST_F(Error_Display_Test, Every_Report_Is_Cut_To_Its_Bound) {
  const std::string ellipsis = "\xE2\x80\xA6";
  const size_t limit = Report_Line_Limit, kept = limit - ellipsis.size();
  const std::string a3 = "\xE3\x81\x82", smile4 = "\xF0\x9F\x98\x80";
  struct Case {
    const char* name;
    std::string line, reported;
  };
  const Case cases[] = {
      {"a line at the bound", std::string(limit, 'a'), std::string(limit, 'a')},
      {"a line of many lines within the bound", std::string(limit - 2, 'a') + "\nb",
       std::string(limit - 2, 'a') + "\nb"},
      {"one byte over", std::string(limit + 1, 'a'), std::string(kept, 'a') + ellipsis},
      {"a three-byte character across the cut", std::string(kept - 1, 'a') + a3 + "bbbb",
       std::string(kept - 1, 'a') + ellipsis},
      {"a four-byte character across the cut", std::string(kept - 2, 'a') + smile4 + "bbbb",
       std::string(kept - 2, 'a') + ellipsis},
      {"a character that ends at the cut", std::string(kept - 3, 'a') + a3 + "bbbb",
       std::string(kept - 3, 'a') + a3 + ellipsis},
      {"bytes that are no UTF-8", std::string(limit + 100, '\x80'), std::string(kept - 3, '\x80') + ellipsis},
      {"a name of 16 MiB", "Data/SE/" + std::string(size_t(16) << 20, 'x') + ".ogg",
       "Data/SE/" + std::string(kept - 8, 'x') + ellipsis},
  };
  Input_Script_Set_Key(Key_Return, true);
  for (const Case& c : cases)
    for (int scene : {1, 0}) {
      SCOPED_TRACE(std::string(c.name) + (scene ? ", in a scene" : ", before the scene"));
      std::filesystem::remove(folder + "Game_ErrorLog.txt");
      Message_Box_Clear_Recorded();
      The_Runtime_State.scene_index = scene;
      testing::internal::CaptureStderr();
      Show_Error_Box(false, c.line, c.line, c.line);
      Show_Fatal_Error_Box(c.line, "Error");
      testing::internal::GetCapturedStderr();
      auto crlf = [](std::string text) {
        for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2) text.insert(at, "\r");
        return text;
      };
      const std::string entry = crlf(c.reported) + "\r\n";
      EXPECT_TRUE(Error_Log() ==
                  entry + entry + entry + "--------------------\r\n" + entry + "--------------------\r\n")
          << Error_Log().size() << " bytes logged";
      if (scene == 1)
        EXPECT_TRUE(The_Runtime_State.Last_Error_Text == c.reported + "\n" + c.reported + "\n" + c.reported)
            << The_Runtime_State.Last_Error_Text.size() << " bytes shown";
      ASSERT_EQ(Message_Box_Recorded().size(), 1u);
      EXPECT_TRUE(Message_Box_Recorded()[0].text == c.reported) << Message_Box_Recorded()[0].text.size();
      Debug_Log.clear();
    }
}

TEST_F(Error_Display_Test, Location_Text_Names_The_Event_Line_And_Callers) {
  EXPECT_EQ(Get_Error_Location_Text(), "Process mark:[Map Ev 3 Common Ev 5 Line 7 ]");
  Event_Interpreter outer;
  outer.Map_Event_Id = 12;
  outer.Line = 4;
  outer.Child.resize(1);
  Event_Interpreter& inner = outer.Child[0];
  inner.Parent = &outer;
  inner.Common_Event_Id = 30;
  inner.Line = 9;
  The_Runtime_State.dispatched_interpreter = &inner;
  EXPECT_EQ(Get_Error_Location_Text(), "Process mark:[Common Ev 30 Line 9 ]       <=[ Ev12  line3 ]");
  EXPECT_EQ(Get_Call_Stack_Text(&inner, true), "Common30 line9 <- \r\nEv12  line3");
  EXPECT_EQ(Get_Call_Stack_Text(&inner, false), "Ev12  line3 -> \r\nCommon30 line9");
  The_Runtime_State.dispatched_interpreter = nullptr;
}

TEST_F(Error_Display_Test, Band_Is_Drawn_Over_The_Screen) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  Screen_Keep_Presented_Frame(true);
  ASSERT_EQ(Library_Init(), 0);
  Screen_Set_Mode(640, 480, 32, 60);
  bool fonts_draw = Draw_String(0, 0, "probe", 0) == 0; // without fonts the band is drawn without text
  Draw_Box(0, 0, 640, 480, Color_From_Rgb(200, 0, 0), 1);
  Input_Script_Enable(true);
  Input_Script_Set_Key(Key_Return, true);
  Show_Error_Box(false, std::string(300, 'W') + "end", "second line", "third line");
  const Presented_Frame& frame = Screen_Get_Presented_Frame();
  ASSERT_EQ(frame.width, 640);
  auto pixel = [&](int x, int y) { return frame.pixels[size_t(y) * 640 + x] & 0xFFFFFF; };
  EXPECT_EQ(pixel(5, 100), 0xC80000u); // above the band: the game screen
  uint32_t band = pixel(635, 280);     // inside the band: dark green over the red, nearly opaque
  EXPECT_LT(int(band >> 16), 40);
  EXPECT_GT(int((band >> 8) & 0xFF), 30);
  bool white = false;
  for (int y = 200; y < 230 && !white; ++y)
    for (int x = 10; x < 300 && !white; ++x) white = pixel(x, y) == 0xFFFFFF;
  if (fonts_draw) {
    EXPECT_TRUE(white) << "the first line is drawn in white";
  }
  Library_End();
}

TEST(Error_Box, Split_Point_Is_A_Character_Boundary) {
  struct Case {
    std::string line;
    size_t split;
  };
  const Case cases[] = {{"abcd", 2}, {"あいう", 3}, {"aあい", 1}, {"", 0}, {"ab\xE3\x81\x82", 2}};
  for (const Case& c : cases) EXPECT_EQ(Error_Box_Split_Point(c.line), c.split) << c.line;
}
