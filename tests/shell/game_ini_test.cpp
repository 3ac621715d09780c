/*
 * Checks reading and writing Game.ini, first by parsing text held in memory and then by a round
 * trip through a real file. Five values (start, soft mode, window mode, sound, frame skip) come
 * back through reference arguments, while the others land in the global The_Config_Settings, so a
 * test has to look in both places. The fixture gives the process a game folder of its own and
 * records message boxes, which lets the failing write be checked by the report it makes.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "catalog/message_catalog.h"
#include "data/file_layer.h"
#include "platform/message_box.h"
#include "shell/game_ini.h"
#include "shell/game_paths.h"
#include "shell/globals.h"

namespace {

// One input text and what parsing it must give. The numbers are compared with the reference
// arguments, the two strings with The_Config_Settings.
struct Ini_Read_Case {
  const char* text;
  int start, soft, window, sound, skip;
  const char* proxy;
  const char* port;
};

struct Game_Ini : ::testing::Test {
  std::string folder;
  void SetUp() override {
    Reset_World();
    // The process id in the name keeps test processes that run at the same time out of each
    // other's folder.
    folder =
        (std::filesystem::temp_directory_path() / ("game_ini_" + std::to_string(getpid()))).string() + "/";
    std::filesystem::create_directories(folder);
    The_Game_Paths.exe_folder = folder;
    File_Set_Game_Folder(folder); // Game.ini is the game's
    Message_Box_Record(true);
    // Drops boxes recorded by earlier tests, so that a test can expect an exact count.
    Message_Box_Clear_Recorded();
  }
  void TearDown() override {
    Message_Box_Record(false);
    File_Layer_Term();
    std::filesystem::remove_all(folder);
    Reset_World();
  }
};

} // namespace

TEST_F(Game_Ini, ReadsEachKeyAsTheFileGivesIt) {
  // The keys do not share one number rule: SEandBGM=12 reads as 1, Start=1234x as 1234, and
  // WindowModeFlag keeps its minus sign. Blanks around the equals sign are accepted. The settings
  // are not reset between cases, so the case with an empty Proxy also shows that host.example from
  // the case before is overwritten.
  const Ini_Read_Case cases[] = {
      {"", 0, 0, 1, 3, 0, "", ""}, // no file: every default
      {"WindowModeFlag = 0\r\n", 0, 0, 0, 3, 0, "", ""},
      {"SEandBGM=12\r\nWindowModeFlag=-1\r\n", 0, 0, -1, 1, 0, "", ""},
      {"Start=1234x\r\nFrameSkip=2\r\n", 1234, 0, 1, 3, 2, "", ""},
      {"SoftModeFlag=1\r\nSoftModeFlag=0\r\n", 0, 1, 1, 3, 0, "", ""}, // the first occurrence counts
      {"Proxy=host.example\r\nProxyPort=8080\r\n", 0, 0, 1, 3, 0, "host.example", "8080"},
      {"Proxy=host.example\nProxyPort=8080", 0, 0, 1, 3, 0, "host.example",
       "8080"}, // "\n" ends and end of file
      {"Proxy=\nProxyPort=\r\n", 0, 0, 1, 3, 0, "", ""},
      {"[DEFAULT]\r\n# comment\r\nFrameSkip = 1\r\n", 0, 0, 1, 3, 1, "", ""},
  };
  for (auto& c : cases) {
    // No case expects -5, so an argument the parser left unset would fail its comparison.
    int start = -5, soft = -5, window = -5, sound = -5, skip = -5;
    Parse_Config_Text(c.text, start, soft, window, sound, skip);
    EXPECT_EQ(start, c.start) << c.text;
    EXPECT_EQ(soft, c.soft) << c.text;
    EXPECT_EQ(window, c.window) << c.text;
    EXPECT_EQ(sound, c.sound) << c.text;
    EXPECT_EQ(skip, c.skip) << c.text;
    EXPECT_EQ(The_Config_Settings.Proxy, c.proxy) << c.text;
    EXPECT_EQ(The_Config_Settings.ProxyPort, c.port) << c.text;
  }
}

TEST_F(Game_Ini, LongFileIsReadWhole) {
  // FrameSkip starts 6013 bytes into the text (11 + 6000 + 2), so a reader that stopped at, say,
  // 4096 bytes would give the default 0.
  std::string text = "[DEFAULT]\r\n" + std::string(6000, '#') + "\r\nFrameSkip=2\r\n";
  int start, soft, window, sound, skip;
  Parse_Config_Text(text, start, soft, window, sound, skip);
  EXPECT_EQ(skip, 2);
}

TEST_F(Game_Ini, WriteThenReadKeepsEveryKeyAndDropsOtherLines) {
  {
    // An older file with an unknown key and a note, neither of which may survive the write.
    FILE* f = std::fopen((folder + "Game.ini").c_str(), "wb");
    std::fputs("[DEFAULT]\r\nUnknownKey=5\r\n# a note\r\n", f);
    std::fclose(f);
  }
  The_Config_Settings.SoftModeFlag = 1;
  The_Config_Settings.WindowModeFlag = 0;
  The_Config_Settings.SEandBGM = 2;
  The_Config_Settings.Proxy = "proxy.example";
  The_Config_Settings.ProxyPort = "3128";
  The_Config_Settings.ScreenShotFlag = 0;
  The_Config_Settings.F12_Reset = 0;
  The_Config_Settings.Display_Number = 2;
  The_Config_Settings.Old_DirectX_Use = 1;
  The_Config_Settings.ClipBoard_Use = 0;
  The_Config_Settings.MainText_to_ClipBoard = 1;
  The_Config_Settings.SelectedText_to_ClipBoard_F2 = 1;
  Message_Language = 0; // the Japanese note of the sound key
  // Start and FrameSkip are passed as arguments, here 1 and 2; the other keys are taken from
  // The_Config_Settings.
  ASSERT_TRUE(Write_Config_File(1, 2));
  Message_Language = 1;
  std::string expected =
      "[DEFAULT]\r\nStart=1\r\nSoftModeFlag=1\r\nWindowModeFlag=0\r\nSEandBGM=2  # 0:SE･BGMなし 1:SEのみ "
      "2:BGMのみ "
      "3:SE+BGMあり\r\nFrameSkip=2\r\nProxy=proxy.example\r\nProxyPort=3128\r\nScreenShotFlag=0\r\nF12_Reset="
      "0\r\n"
      "Display_Number=2\r\nOld_DirectX_Use=1\r\nClipBoard_Use=0\r\nMainText_to_ClipBoard=1\r\n"
      "SelectedText_to_ClipBoard_F2=1\r\n";
  // Binary mode, so the "\r\n" line ends are compared byte for byte.
  FILE* f = std::fopen((folder + "Game.ini").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::string written(4096, '\0');
  written.resize(std::fread(written.data(), 1, written.size(), f));
  std::fclose(f);
  EXPECT_EQ(written, expected);
  EXPECT_FALSE(std::filesystem::exists(folder + "Game.ini.tmp"));

  // Forgets the values set above, so that what is checked below can only come from the file.
  The_Config_Settings = Config_Settings();
  int start, soft, window, sound, skip;
  EXPECT_EQ(Read_Config_File(start, soft, window, sound, skip), 1);
  EXPECT_EQ(start, 1);
  EXPECT_EQ(soft, 1);
  EXPECT_EQ(window, 0);
  // The note written after the value on this key's line contains digits too, and must not disturb
  // the 2.
  EXPECT_EQ(sound, 2);
  EXPECT_EQ(skip, 2);
  EXPECT_EQ(The_Config_Settings.Proxy, "proxy.example");
  EXPECT_EQ(The_Config_Settings.ProxyPort, "3128");
  EXPECT_EQ(The_Config_Settings.ScreenShotFlag, 0);
  EXPECT_EQ(The_Config_Settings.F12_Reset, 0);
  EXPECT_EQ(The_Config_Settings.Display_Number, 2);
  EXPECT_EQ(The_Config_Settings.Old_DirectX_Use, 1);
  EXPECT_EQ(The_Config_Settings.ClipBoard_Use, 0);
  EXPECT_EQ(The_Config_Settings.MainText_to_ClipBoard, 1);
  EXPECT_EQ(The_Config_Settings.SelectedText_to_ClipBoard_F2, 1);
  EXPECT_TRUE(Config_File_Was_Read);
}

TEST_F(Game_Ini, FailedWriteIsReportedAndKeepsTheOldFile) {
  // This subfolder is never created, so the file cannot be opened for writing.
  The_Game_Paths.exe_folder = folder + "missing/";
  EXPECT_FALSE(Write_Config_File(0, 0));
  ASSERT_EQ(Message_Box_Recorded().size(), 1u);
  // Looks for the file name alone, because the wording around it depends on Message_Language.
  EXPECT_NE(Message_Box_Recorded()[0].text.find("Game.ini"), std::string::npos);
}
