#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "data/archive_keys.h"
#include "map/current_map.h"
#include "platform/input.h"
#include "platform/sound.h"
#include "shell/game_ini.h"
#include "shell/game_paths.h"
#include "shell/globals.h"
#include "shell/run_settings.h"
#include "shell/runtime_state.h"
#include "shell/screen_metrics.h"
#include "support/archive_writer.h"
#include "support/file_faults.h"
#include "support/game_fixture.h"

namespace {

struct Command_Case {
  std::string line;
  int test_play;
  const char* data_folder;
  bool debug_window;
};

// The frame-skip level a Game.ini text holds.
std::string Frame_Skip_In(const std::string& ini) {
  const std::string key = "FrameSkip=";
  const size_t at = ini.find(key);
  return at == std::string::npos ? std::string("<none>") : ini.substr(at + key.size(), 1);
}

} // namespace

TEST(Startup_Command_Line, TokensAsTheStartUpExaminesThem) {
  std::string forty_blanks;
  for (int i = 0; i < 40; i++) forty_blanks += "x ";
  std::string long_folder(300, 'a');
  const Command_Case cases[] = {
      {"", 0, "Data/", false},
      {"-f MyData", 0, "MyData/", false},
      {"Test_Of_Main", 1, "Data/", false},
      {"-f", 0, "/", false},
      {"  Test_Of_Main   -f  Other  Use_Debug_Window", 1, "Other/", true},
      {forty_blanks + "Test_Of_Main", 0, "Data/", false}, // the 41st token is not seen
      {forty_blanks.substr(2) + "Test_Of_Main", 1, "Data/", false},
  };
  for (auto& c : cases) {
    The_Run_Settings.test_play = 0;
    The_Game_Paths.data_folder = "Data/";
    bool debug = Apply_Command_Line(Split_Command_Line(c.line));
    EXPECT_EQ(The_Run_Settings.test_play, c.test_play) << c.line;
    EXPECT_EQ(The_Game_Paths.data_folder, c.data_folder) << c.line;
    EXPECT_EQ(debug, c.debug_window) << c.line;
  }
  The_Game_Paths.data_folder = "Data/";
  Apply_Command_Line(Split_Command_Line("-f " + long_folder));
  EXPECT_EQ(The_Game_Paths.data_folder, "/"); // an over-long folder name names nothing
  EXPECT_EQ(Split_Command_Line(std::string(60 * 2, 'a').replace(1, 118, std::string(118, ' '))).size(), 2u);
  std::string many;
  for (int i = 0; i < 60; i++) many += "t ";
  EXPECT_EQ(Split_Command_Line(many).size(), 50u);
  The_Game_Paths.data_folder = "Data/";
  The_Run_Settings.test_play = 0;
}

namespace {

struct Screen_Case {
  int width, height, free_size, scale_byte, chip_byte, frame_rate;
  int screen_width, screen_height, window_scale, chip_size, frame_interval;
};

} // namespace

TEST(Startup_Screen_Mode, WindowSizeChipAndFrameIntervalFromGameDat) {
  const Screen_Case cases[] = {
      {320, 240, 1, 1, 0x20, 60, 640, 480, 2, 32, 1},  // 320 x 240 doubled
      {320, 240, 0, 3, 0x20, 60, 960, 720, 3, 32, 1},  // scale byte without the doubling rule
      {640, 480, 1, 1, 0x30, 30, 640, 480, 1, 48, 2},  // 30 frames per second
      {640, 480, 0, 0, 0x28, 0, 640, 480, 1, 40, 60},  // scale 0 taken as 1; frame rate 0
      {800, 600, 0, -2, 0x25, 20, 800, 600, 1, 32, 3}, // negative scale; unknown chip keeps 32
      {400, 300, 0, 2, 0x10, 60, 800, 600, 2, 16, 1},
      {640, 480, 0, 1, 0x20, 61, 640, 480, 1, 32, 1}, // above 60: run at 60
      {640, 480, 0, 1, 0x20, 127, 640, 480, 1, 32, 1},
      {640, 480, 0, 1, 0x20, -128, 640, 480, 1, 32, 60}, // a stored 128 reads as -128, below 1
  };
  for (auto& c : cases) {
    Game_Settings s;
    s.byte_settings[Byte_Free_Screen_Size] = int8_t(c.free_size);
    s.byte_settings[Byte_Window_Scale] = int8_t(c.scale_byte);
    s.byte_settings[Byte_Chip_Size] = int8_t(c.chip_byte);
    s.byte_settings[Byte_Frame_Rate] = int8_t(c.frame_rate);
    s.word_settings[Word_Screen_Width] = int16_t(c.width);
    s.word_settings[Word_Screen_Height] = int16_t(c.height);
    The_Game_Settings = s;
    The_Screen_Metrics.chip_size = 32;
    Apply_Screen_Settings();
    EXPECT_EQ(The_Screen_Metrics.width, c.screen_width) << c.width << "x" << c.height;
    EXPECT_EQ(The_Screen_Metrics.height, c.screen_height) << c.width << "x" << c.height;
    EXPECT_EQ(The_Screen_Metrics.scale, c.window_scale) << c.scale_byte;
    EXPECT_EQ(The_Screen_Metrics.chip_size, c.chip_size) << c.chip_byte;
    EXPECT_EQ(The_Screen_Metrics.frame_interval, c.frame_interval) << c.frame_rate;
  }
  The_Game_Settings = Game_Settings();
  Reset_World();
}

TEST_F(Game_Folder_Test, NoGameDataIsReportedAndGameIniStaysUntouched) {
  const std::string settings = "[DEFAULT]\r\nStart=0\r\nWindowModeFlag=0\r\nProxy=my.proxy\r\n# mine\r\n";
  Write_File("Game.ini", settings);
  EXPECT_EQ(Run_Game(), 1);
  EXPECT_TRUE(Box_Shown_With(" Data/"));
  EXPECT_FALSE(Box_Shown_With(folder)) << "named by the machine's path";
  EXPECT_EQ(Read_File("Game.ini"), settings);
  EXPECT_FALSE(Library_Is_Initialised());
}

TEST_F(Game_Folder_Test, NoGameDataInAnEmptyFolderWritesNoGameIni) {
  EXPECT_EQ(Run_Game({"-f", "Elsewhere"}), 1);
  EXPECT_TRUE(Box_Shown_With(" Elsewhere/"));
  EXPECT_FALSE(Box_Shown_With(folder)) << "named by the machine's path";
  EXPECT_FALSE(std::filesystem::exists(folder + "Game.ini"));
}

TEST_F(Game_Folder_Test, DamagedGameDataIsShownAndTheProcessFails) {
  struct Case {
    const char* name;
    uint8_t game_dat_format, common_format, common_trailer;
    const char* shown; // part of the message box's text
  };
  const Case cases[] = {
      {"Game.dat format byte 0xC1", 0xC1, 0x90, 0x90, "Game.dat"},
      {"CommonEvent.dat format byte 0x91", 0xC2, 0x91, 0x90, "CommonEvent.dat"},
      {"CommonEvent.dat trailer 0xC9", 0xC2, 0x90, 0xC9, "CommonEvent.dat"},
  };
  for (const Case& c : cases) {
    Reset_World();
    Message_Box_Clear_Recorded();
    Game_Dat_Fixture game = Default_Game_Dat();
    game.format_byte = c.game_dat_format;
    Write_Minimal_Game(game);
    Common_Event_Write_Options options;
    options.format = c.common_format, options.trailer = c.common_trailer;
    ASSERT_TRUE(
        Write_Common_Event_Dat(folder + "Data/BasicData/CommonEvent.dat", Common_Event_List(), options));
    EXPECT_EQ(Run_Game(), 1) << c.name;
    EXPECT_TRUE(Box_Shown_With(c.shown)) << c.name;
    if (Library_Is_Initialised()) Library_End();
  }
}

TEST_F(Game_Folder_Test, EveryStartThatCannotGoOnIsShownPrintedOnceAndLogged) {
  // A start that cannot go on shows its report in a box and appends it to
  // Game_ErrorLog.txt, once. Without a display the box is written to
  // standard error: once, however the report reached the box; each line ends
  // in "\n", never "\r\n", and the report ends in one "\n". The error log
  // keeps its "\r\n".
  struct Case {
    const char* name;
    const char* removed = nullptr; // removed from the small game
    const char* written = nullptr; // written with the bytes below
    const char* bytes = "";
    uint8_t game_dat_format = 0xC2; // Game.dat as written
    uint8_t common_format = 0x90;   // CommonEvent.dat as written
    uint8_t common_trailer = 0x90;
    const char* closed = nullptr; // a folder closed to the player (chmod 000)
    bool two_blank_lines = false; // the text has "\n\r\n\r" of its own
    const char* shown;            // once in the box, on standard error and in the log
  };
  const Case cases[] = {
      {.name = "no game data", .removed = "Data", .shown = " Data/"},
      {.name = "an archive named after the data folder that is none",
       .removed = "Data",
       .written = "Data.marl",
       .bytes = "no archive at all",
       .shown = "Data.marl"},
      {.name = "no Game.dat", .removed = "Data/BasicData/Game.dat", .shown = "Data/BasicData/Game.dat"},
      {.name = "Game.dat format byte 0xC1", .game_dat_format = 0xC1, .shown = "Game.dat"},
      {.name = "a Data folder the player cannot read", .closed = "Data", .shown = "Data/BasicData/Game.dat"},
      {.name = "no DataBase.dat",
       .removed = "Data/BasicData/DataBase.dat",
       .two_blank_lines = true,
       .shown = "Data/BasicData/DataBase.dat"},
      {.name = "a damaged DataBase.dat",
       .written = "Data/BasicData/DataBase.dat",
       .bytes = "x",
       .shown = "Data/BasicData/DataBase.dat"},
      {.name = "a damaged CDataBase.dat",
       .written = "Data/BasicData/CDataBase.dat",
       .bytes = "x",
       .shown = "Data/BasicData/CDataBase.dat"},
      {.name = "a damaged SysDataBase.dat",
       .written = "Data/BasicData/SysDataBase.dat",
       .bytes = "x",
       .shown = "Data/BasicData/SysDataBase.dat"},
      {.name = "a damaged DataBase.project",
       .written = "Data/BasicData/DataBase.project",
       .bytes = "x",
       .shown = "Data/BasicData/DataBase.project"},
      {.name = "no CommonEvent.dat",
       .removed = "Data/BasicData/CommonEvent.dat",
       .shown = "Failed to read the common event data"},
      {.name = "CommonEvent.dat format byte 0x91", .common_format = 0x91, .shown = "CommonEvent.dat"},
      {.name = "CommonEvent.dat trailer 0xC9", .common_trailer = 0xC9, .shown = "CommonEvent.dat"},
      {.name = "a missing start map", .removed = "Data/MapData/Start.mps", .shown = "Start.mps"},
  };
  auto count = [](const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  };
  for (const Case& c : cases) {
    // Recorded, the box is kept; headless, it goes to standard error only.
    for (bool recorded : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (recorded ? ", the box" : ", standard error"));
      Reset_World();
      Message_Box_Clear_Recorded();
      for (const auto& entry : std::filesystem::directory_iterator(folder))
        std::filesystem::remove_all(entry);
      Game_Dat_Fixture game = Default_Game_Dat();
      game.format_byte = c.game_dat_format;
      Write_Minimal_Game(game);
      Common_Event_Write_Options options;
      options.format = c.common_format, options.trailer = c.common_trailer;
      ASSERT_TRUE(
          Write_Common_Event_Dat(folder + "Data/BasicData/CommonEvent.dat", Common_Event_List(), options));
      if (c.removed) std::filesystem::remove_all(folder + c.removed);
      if (c.written) Write_File(c.written, c.bytes);
      if (HasFatalFailure()) return;
      Message_Box_Record(recorded);
      testing::internal::CaptureStderr();
      int code = 0;
      if (c.closed) {
        const std::string closed = folder + c.closed;
        const File_Permissions_Hold as_any_user;
        ASSERT_EQ(chmod(closed.c_str(), 0), 0);
        code = Run_Game();
        chmod(closed.c_str(), 0755);
      } else {
        code = Run_Game();
      }
      const std::string console = testing::internal::GetCapturedStderr();
      Message_Box_Record(true);
      if (Library_Is_Initialised()) Library_End();
      EXPECT_EQ(code, 1);
      if (recorded) {
        int boxes = 0;
        for (const Recorded_Message_Box& box : Message_Box_Recorded()) boxes += count(box.text, c.shown);
        EXPECT_EQ(boxes, 1) << (Message_Box_Recorded().empty() ? "" : Message_Box_Recorded()[0].text);
      } else {
        EXPECT_EQ(count(console, c.shown), 1) << console;
        EXPECT_EQ(console.find('\r'), std::string::npos) << console;
        ASSERT_FALSE(console.empty());
        EXPECT_EQ(console.back(), '\n');
        EXPECT_EQ(console.find(c.two_blank_lines ? "\n\n\n\n" : "\n\n\n"), std::string::npos) << console;
      }
      const std::string log = Read_File("Game_ErrorLog.txt");
      EXPECT_EQ(count(log, c.shown), 1) << log;
      for (size_t at = log.find('\n'); at != std::string::npos; at = log.find('\n', at + 1))
        EXPECT_TRUE(at > 0 && log[at - 1] == '\r') << log;
    }
  }
}

TEST_F(Game_Folder_Test, TheStartRemovesTheTemporaryFilesOfWritesThatAKilledPlayerLeft) {
  // A player killed during its start (or its saves) leaves the temporary
  // file of the write it was making beside the target: Game.ini's in the
  // game folder, a save's in Save/. The next start removes them, and only
  // them: the user's own files of a like name stay.
  Write_Minimal_Game();
  const std::string mark = File_Temporary_Mark;
  const std::vector<std::string> left = {"Game.ini" + mark + "0123456789abcdef",
                                         "Save/SaveData01.sav" + mark + "fedcba9876543210"};
  const std::vector<std::string> kept = {"notes.txt" + mark + "mine", "Save/SaveData02.sav",
                                         "Data" + mark + "0123456789abcdef.txt"};
  for (const std::string& name : left) Write_File(name, "[DEFAULT]\r\nStart=1\r\n");
  for (const std::string& name : kept) Write_File(name, "the user's");
  static int frames;
  frames = 0;
  Frame_Loop_Test_Hook = [] {
    if (++frames == 2) Window_Test_Request_Close();
  };
  EXPECT_EQ(Run_Game(), 0);
  for (const std::string& name : left) EXPECT_FALSE(std::filesystem::exists(folder + name)) << name;
  for (const std::string& name : kept) EXPECT_EQ(Read_File(name), "the user's") << name;
  EXPECT_NE(Read_File("Game.ini").find("Start=0"), std::string::npos);
}

TEST_F(Game_Folder_Test, StartUpFilesThatAreThereButCannotBeReadSaySo) {
  // A folder stands where the file should be: the box gives the system's
  // reason, not "not found".
  for (const char* name : {"Game.dat", "CommonEvent.dat", "DataBase.dat"}) {
    Reset_World();
    Message_Box_Clear_Recorded();
    Write_Minimal_Game();
    const std::string path = folder + "Data/BasicData/" + name;
    std::filesystem::remove(path);
    std::filesystem::create_directories(path);
    EXPECT_EQ(Run_Game(), 1) << name;
    EXPECT_TRUE(Box_Shown_With("Is a directory")) << name;
    EXPECT_TRUE(Box_Shown_With(name)) << name;
    if (Library_Is_Initialised()) Library_End();
    std::filesystem::remove_all(path);
  }
}

TEST_F(Game_Folder_Test, AFolderThePlayerCannotReadIsReportedAsUnreadable) {
  // The data folder, or a folder below it, is closed to the player (chmod
  // 000, as for a player run by another user): the box names the first file
  // the start needs from it and says that it cannot be read and why, not
  // that it was not found.
  struct Case {
    const char* closed; // the folder
    const char* file;   // named in the box
  };
  const Case cases[] = {{"Data", "Data/BasicData/Game.dat"},
                        {"Data/BasicData", "Data/BasicData/Game.dat"},
                        {"Data/MapData", "Data/MapData/Start.mps"}};
  for (const Case& c : cases) {
    Reset_World();
    Message_Box_Clear_Recorded();
    Write_Minimal_Game();
    const std::string closed = folder + c.closed;
    int code = 0;
    {
      const File_Permissions_Hold as_any_user;
      ASSERT_EQ(chmod(closed.c_str(), 0), 0) << c.closed;
      code = Run_Game();
      chmod(closed.c_str(), 0755);
    }
    EXPECT_EQ(code, 1) << c.closed;
    EXPECT_TRUE(Box_Shown_With(std::string("The file ") + c.file + " cannot be read (Permission denied)"))
        << c.closed << ": " << (Message_Box_Recorded().empty() ? "" : Message_Box_Recorded()[0].text);
    EXPECT_FALSE(Box_Shown_With("Cannot locate")) << c.closed;
    EXPECT_FALSE(Box_Shown_With("does not exist")) << c.closed;
    if (Library_Is_Initialised()) Library_End();
  }
}

TEST_F(Game_Folder_Test, AStartMapThatCannotBeReadEndsTheGameWithFailure) {
  // The map is missing, or a folder stands in its place: the game cannot go
  // on, says why in a box and in the error log, and the process fails.
  struct Case {
    const char* name;
    bool folder;
    const char* reason; // in the box and the log
  };
  // The box names the file as the game's data does, in the game folder, not
  // the machine's path to it.
  const Case cases[] = {{"missing", false, "Map file Data/MapData/Start.mps does not exist"},
                        {"a folder", true, "Is a directory"}};
  for (const Case& c : cases) {
    Reset_World();
    Message_Box_Clear_Recorded();
    Write_Minimal_Game();
    std::filesystem::remove(folder + "Data/MapData/Start.mps");
    if (c.folder) std::filesystem::create_directories(folder + "Data/MapData/Start.mps");
    EXPECT_EQ(Run_Game(), 1) << c.name;
    EXPECT_TRUE(Box_Shown_With(c.reason)) << c.name;
    EXPECT_TRUE(Box_Shown_With("Data/MapData/Start.mps")) << c.name;
    EXPECT_FALSE(Box_Shown_With(folder)) << c.name;
    EXPECT_NE(Read_File("Game_ErrorLog.txt").find(c.reason), std::string::npos) << c.name;
    if (Library_Is_Initialised()) Library_End();
    std::filesystem::remove_all(folder + "Data/MapData/Start.mps");
  }
}

TEST_F(Game_Folder_Test, FrameRateAboveSixtyRunsAtSixtyAndIsLoggedOnce) {
  Game_Dat_Fixture game = Default_Game_Dat();
  game.bytes[Byte_Frame_Rate] = 100;
  Write_Minimal_Game(game);
  static int frames;
  frames = 0;
  Frame_Loop_Test_Hook = [] {
    if (++frames == 3) Window_Test_Request_Close();
  };
  EXPECT_EQ(Run_Game(), 0);
  EXPECT_EQ(The_Screen_Metrics.frame_interval, 1);
  std::string log = Read_File("Game_ErrorLog.txt");
  size_t at = log.find("100");
  EXPECT_NE(at, std::string::npos) << log;
  EXPECT_EQ(log.find("100", at + 1), std::string::npos) << log;
}

TEST_F(Game_Folder_Test, PackedGameWithAnotherKeyStringPlaysWhenTheKeyIsGiven) {
  // The whole data folder packed in a kind-10 archive under a key string of
  // the packager's own.
  const std::string key = "a-packager's-own-key-string";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string game_ini; // extra Game.ini lines
    int exit_code;
  };
  const Case cases[] = {
      {"no key given", {}, "", 1},
      {"on the command line", {"-key", "Kind10Key=" + key}, "", 0},
      {"in Game.ini", {}, "Kind10Key=" + key + "\r\n", 0},
      {"the command line over Game.ini", {"-key", "Kind10Key=" + key}, "Kind10Key=wrong\r\n", 0},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    ASSERT_EQ(chdir(folder.c_str()), 0);
    Reset_World();
    The_Config_Settings = Config_Settings();
    Message_Box_Clear_Recorded();
    Game_Dat_Fixture game = Default_Game_Dat();
    Write_Minimal_Game(game);
    Archive_Writer packed;
    packed.options.kind = 0; // kind 10
    packed.options.key_string = key;
    for (auto& entry : std::filesystem::recursive_directory_iterator(folder + "Data"))
      if (entry.is_regular_file())
        packed.Add_File(std::filesystem::relative(entry.path(), folder + "Data").string(),
                        Read_Fixture_File(entry.path().string()), Archive_Coding::Lz);
    std::filesystem::remove_all(folder + "Data");
    ASSERT_TRUE(packed.Write(folder + "Data.marl"));
    if (!c.game_ini.empty()) Write_File("Game.ini", "[DEFAULT]\r\n" + c.game_ini);
    static int frames;
    frames = 0;
    Frame_Loop_Test_Hook = [] {
      if (++frames == 2) Window_Test_Request_Close();
    };
    EXPECT_EQ(Run_Game(c.args), c.exit_code)
        << c.name << (Message_Box_Recorded().empty() ? "" : ": " + Message_Box_Recorded()[0].text);
    if (c.exit_code == 0) {
      EXPECT_EQ(frames, 2) << c.name << ": the game ran from the archive alone";
    }
    if (!c.game_ini.empty()) {
      EXPECT_NE(Read_File("Game.ini").find(c.game_ini), std::string::npos)
          << c.name << ": the key line is kept";
    }
    if (Library_Is_Initialised()) Library_End();
  }
  Archive_Keys_Reset();
  The_Config_Settings = Config_Settings();
}

TEST_F(Game_Folder_Test, StartReachesTheGameSceneAndEndsWhenTheWindowCloses) {
  Game_Dat_Fixture game = Default_Game_Dat();
  game.words[Word_Screen_Width] = 320;
  game.words[Word_Screen_Height] = 240;
  game.bytes[Byte_Free_Screen_Size] = 1;
  game.bytes[Byte_Frame_Rate] = 30;
  Write_Minimal_Game(game);
  static int frames;
  static int scene_seen;
  static std::string marker_while_running;
  frames = 0;
  scene_seen = 0;
  Frame_Loop_Test_Hook = [] {
    scene_seen = The_Runtime_State.scene_index;
    if (++frames == 3) Window_Test_Request_Close();
  };
  EXPECT_EQ(Run_Game(), 0);
  EXPECT_EQ(frames, 3);
  EXPECT_EQ(scene_seen, 1);
  EXPECT_EQ(The_Screen_Metrics.width, 640);
  EXPECT_EQ(The_Screen_Metrics.height, 480);
  EXPECT_EQ(The_Screen_Metrics.scale, 2);
  EXPECT_EQ(The_Screen_Metrics.frame_interval, 2);
  std::string ini = Read_File("Game.ini");
  EXPECT_NE(ini.find("Start=0\r\n"), std::string::npos) << ini;
  EXPECT_FALSE(Box_Shown_With("前回の起動失敗")) << "no unfinished start to report";
}

// Files a game downloaded into its staging folder replace the shipped ones of
// the same name in any letter case, and so do its folders: the start reads
// the new map and the new files, and no second entry of a name is left.
TEST_F(Game_Folder_Test, DownloadedFilesReplaceShippedOnesOfTheSameNameInAnyLetterCase) {
  Write_Minimal_Game(Default_Game_Dat(), "MapData/Village.mps");
  Map_Data new_map;
  new_map.info.width = 30;
  new_map.info.height = 20;
  new_map.Init_Layers();
  ASSERT_TRUE(Write_Map_File(folder + "Data/_NetDownloadData/MapData/village.mps", new_map));
  struct Row {
    const char* shipped; // in the data folder
    const char* staged;  // in the staging folder
    const char* bytes;   // the staged file's
  };
  const Row rows[] = {
      {"Picture/Title.png", "picture/Title.png", "new title"},        // the folder in another case
      {"Picture/Face/Hero.png", "picture/FACE/hero.PNG", "new hero"}, // every part in another case
      {"BGM/Theme.ogg", "BGM/THEME.OGG", "new theme"},                // the file in another case
      {"", "picture/New.png", "new file"}, // a new file in a folder of another case
  };
  for (const Row& row : rows) {
    if (*row.shipped) Write_File(std::string("Data/") + row.shipped, "old");
    Write_File(std::string("Data/_NetDownloadData/") + row.staged, row.bytes);
  }
  static int map_width;
  static std::vector<std::string> read_back;
  map_width = 0;
  read_back.clear();
  Frame_Loop_Test_Hook = [] {
    map_width = The_Current_Map.Width();
    for (const char* name : {"Data/Picture/Title.png", "Data/Picture/Face/Hero.png", "Data/BGM/Theme.ogg",
                             "Data/Picture/New.png"}) {
      std::vector<uint8_t> bytes;
      read_back.push_back(File_Read_All(name, bytes) ? std::string(bytes.begin(), bytes.end()) : "<none>");
    }
    Window_Test_Request_Close();
  };
  EXPECT_EQ(Run_Game(), 0);
  EXPECT_EQ(map_width, 30) << "the downloaded map is the one read";
  EXPECT_EQ(read_back, (std::vector<std::string>{"new title", "new hero", "new theme", "new file"}));
  EXPECT_FALSE(std::filesystem::exists(folder + "Data/_NetDownloadData"));
  // No folder of the data folder holds two entries whose names differ only in case.
  std::vector<std::filesystem::path> folders = {folder + "Data"};
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder + "Data"))
    if (entry.is_directory()) folders.push_back(entry.path());
  for (const auto& place : folders) {
    std::map<std::string, std::string> seen;
    for (const auto& inner : std::filesystem::directory_iterator(place)) {
      const std::string name = inner.path().filename().string();
      std::string upper = name;
      for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
      EXPECT_TRUE(seen.emplace(upper, name).second)
          << place.string() << ": " << seen[upper] << " and " << name;
    }
  }
}

// A staged folder whose name the data folder holds as a file in another
// letter case, or a staged file whose name it holds as a folder, cannot go
// over it: the shipped entry stays as it was, no entry of the same name is
// made beside it, the staged one waits in the staging folder for the next
// start, and the game starts.
TEST_F(Game_Folder_Test, ADownloadedEntryOverAShippedOneOfTheOtherKindWaitsAndTheGameStarts) {
  struct Row {
    const char* what;
    const char* shipped; // in the data folder, holding "shipped"
    const char* staged;  // in the staging folder, holding "staged"
    const char* name;    // the name both share in any letter case
  };
  const Row rows[] = {
      {"a folder over a file", "picture", "Picture/Title.png", "PICTURE"},
      {"a file over a folder", "Sound/Theme.ogg", "sound", "SOUND"},
  };
  static int frames;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Reset_World();
    for (const auto& entry : std::filesystem::directory_iterator(folder)) std::filesystem::remove_all(entry);
    Write_Minimal_Game();
    const std::string shipped = std::string("Data/") + row.shipped;
    const std::string staged = std::string("Data/_NetDownloadData/") + row.staged;
    Write_File(shipped, "shipped");
    Write_File(staged, "staged");
    if (HasFatalFailure()) return;
    frames = 0;
    Frame_Loop_Test_Hook = [] {
      if (++frames == 3) Window_Test_Request_Close();
    };
    EXPECT_EQ(Run_Game(), 0);
    Frame_Loop_Test_Hook = nullptr;
    if (Library_Is_Initialised()) Library_End();
    EXPECT_EQ(frames, 3) << "the game ran";
    EXPECT_EQ(Read_File(shipped), "shipped");
    EXPECT_EQ(Read_File(staged), "staged") << "the staged entry waits for the next start";
    int sharing = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder + "Data")) {
      std::string upper = entry.path().filename().string();
      for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
      sharing += upper == row.name;
    }
    EXPECT_EQ(sharing, 1) << "an entry was made beside the shipped one";
  }
}

TEST_F(Game_Folder_Test, UnfinishedPreviousStartIsReportedAndForcesWindowMode) {
  Write_Minimal_Game();
  Write_File("Game.ini", "[DEFAULT]\r\nStart=1\r\nWindowModeFlag=0\r\n");
  Frame_Loop_Test_Hook = [] { Window_Test_Request_Close(); };
  EXPECT_EQ(Run_Game(), 0);
  EXPECT_EQ(The_Config_Settings.WindowModeFlag, 1);
  ASSERT_FALSE(Message_Box_Recorded().empty());
  EXPECT_EQ(Read_File("Game.ini").find("Start=1"), std::string::npos);
  EXPECT_NE(Read_File("Game.ini").find("WindowModeFlag=1\r\n"), std::string::npos);
}

TEST_F(Game_Folder_Test, SoftwareModeDoesNotWriteTheStartMarker) {
  Write_Minimal_Game();
  // A start in software mode keeps the marker it found: only the ends write 0.
  Write_File("Game.ini", "[DEFAULT]\r\nStart=0\r\nSoftModeFlag=1\r\n");
  static std::string during;
  during.clear();
  Frame_Loop_Test_Hook = [] { Window_Test_Request_Close(); };
  EXPECT_EQ(Run_Game(), 0);
  EXPECT_NE(Read_File("Game.ini").find("SoftModeFlag=1\r\n"), std::string::npos);
}

TEST_F(Game_Folder_Test, ReturnToTheTitleRunsTheResetBlockAgain) {
  Write_Minimal_Game();
  static int frames, passes_after_reset;
  frames = passes_after_reset = 0;
  Frame_Loop_Test_Hook = [] {
    ++frames;
    if (frames == 3) The_Runtime_State.scene_index = 0; // as the reset key does
    if (frames > 3 && The_Runtime_State.scene_index == 1) passes_after_reset++;
    if (frames == 6) Window_Test_Request_Close();
  };
  EXPECT_EQ(Run_Game(), 0);
  EXPECT_EQ(frames, 6);
  EXPECT_EQ(passes_after_reset, 3);
  EXPECT_EQ(The_Runtime_State.target_map, 1); // the start position read again from the system database
  EXPECT_EQ(The_Runtime_State.target_x, 4);
}

// A named pipe among the game's private fonts is no font file: the start
// neither waits on it nor hands it to the font library.
TEST_F(Game_Folder_Test, APipeNamedLikeAFontDoesNotHoldUpTheStart) {
  Write_Minimal_Game();
  const std::vector<std::string> pipes = {folder + "Font.ttf", folder + "Data/Other.ttc"};
  for (const std::string& pipe : pipes) ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0) << pipe;
  // Frees a start that waits on a pipe, so the test ends and says so.
  std::atomic<bool> stop{false};
  std::atomic<int> freed{0};
  std::thread watch([&] {
    while (!stop) {
      for (const std::string& pipe : pipes) {
        int fd = open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        ++freed;
        close(fd);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  });
  Frame_Loop_Test_Hook = [] { Window_Test_Request_Close(); };
  EXPECT_EQ(Run_Game(), 0);
  stop = true;
  watch.join();
  EXPECT_EQ(freed.load(), 0) << "the start waited on a pipe";
}

// Older games start with the old-text pair (up to version 202) and their
// volume curve (up to 210), as their Game.dat says.
TEST_F(Game_Folder_Test, OlderGamesStartWithTheirTextLayoutAndVolumeCurve) {
  struct Case {
    int version;
    int32_t pair[2];
    int curve;
  };
  const Case cases[] = {{202, {1, -1}, 1}, {203, {0, 0}, 1}, {210, {0, 0}, 1}, {211, {0, 0}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    Reset_World();
    Game_Dat_Fixture game = Default_Game_Dat();
    game.words[Word_Data_Version] = int16_t(c.version);
    Write_Minimal_Game(game);
    static int32_t pair[2];
    static int curve;
    Frame_Loop_Test_Hook = [] {
      pair[0] = The_Runtime_State.old_text_pair[0], pair[1] = The_Runtime_State.old_text_pair[1];
      curve = Sound_Get_Volume_Curve();
      Window_Test_Request_Close();
    };
    EXPECT_EQ(Run_Game(), 0);
    EXPECT_EQ(pair[0], c.pair[0]);
    EXPECT_EQ(pair[1], c.pair[1]);
    EXPECT_EQ(curve, c.curve);
    if (Library_Is_Initialised()) Library_End();
  }
}

// Game.ini keeps the frame-skip level it holds until the game applies one:
// the start writes it back as read, and so does the end of a start that
// fails before the game runs; once the game runs the level it plays at is
// kept, a change with F5 among it.
TEST_F(Game_Folder_Test, GameIniKeepsItsFrameSkipLevelUntilTheGameRunsAndThenTheLevelPlayed) {
  struct Case {
    const char* name;
    const char* level;          // FrameSkip= of Game.ini before the start
    bool damaged_common_events; // the start fails in the reset block
    int f5_presses;             // while running, on frames 2, 4, ...
    const char* while_running;  // FrameSkip= of Game.ini at frame 1; "" when no frame runs
    const char* at_end;         // after the process ended
    int code;
  };
  const Case cases[] = {
      {"a normal exit", "2", false, 0, "2", "2", 0},
      {"a start that fails on a damaged CommonEvent.dat", "2", true, 0, "", "2", 1},
      {"F5 once while running", "1", false, 1, "1", "2", 0},
      {"F5 twice while running", "2", false, 2, "2", "1", 0},
  };
  static int frames, presses;
  static std::string while_running, ini_path;
  ini_path = folder + "Game.ini";
  Input_Script_Enable(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start_Next_Case();
    Game_Dat_Fixture game = Default_Game_Dat();
    game.bytes[Byte_Key_F5] = 1;
    Write_Minimal_Game(game);
    if (c.damaged_common_events) {
      Common_Event_Write_Options options;
      options.format = 0x91;
      ASSERT_TRUE(
          Write_Common_Event_Dat(folder + "Data/BasicData/CommonEvent.dat", Common_Event_List(), options));
    }
    Write_File("Game.ini", std::string("[DEFAULT]\r\nStart=0\r\nFrameSkip=") + c.level + "\r\n");
    frames = 0;
    presses = c.f5_presses;
    while_running.clear();
    Frame_Loop_Test_Hook = [] {
      const int frame = ++frames;
      Window_Test_Set_Active(true); // the keys are read while the window is active
      if (frame == 1) while_running = Frame_Skip_In(Read_Fixture_File(ini_path));
      // Down on frames 2, 4, ...: each press a new one.
      Input_Script_Set_Key(Key_F5, frame % 2 == 0 && frame / 2 <= presses);
      if (frame == 2 * presses + 2) Window_Test_Request_Close();
    };
    EXPECT_EQ(Run_Game(), c.code);
    Frame_Loop_Test_Hook = nullptr;
    if (Library_Is_Initialised()) Library_End();
    EXPECT_EQ(while_running, c.while_running);
    EXPECT_EQ(Frame_Skip_In(Read_File("Game.ini")), c.at_end) << Read_File("Game.ini");
  }
  Input_Script_Clear_Keys();
  Input_Script_Enable(false);
}
