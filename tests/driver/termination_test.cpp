// A request to end the program (SIGTERM, as a desktop's logout or `timeout`
// sends) ends the player through its ordinary shutdown: between the commands
// of a script that never lets its frame end, and between frames.
#include <sys/stat.h>

#include <csignal>
#include <filesystem>

#include "catalog/message_catalog.h"
#include "pictures/picture_list.h"
#include "platform/process.h"
#include "shell/error_display.h"
#include "shell/runtime_state.h"
#include "support/file_faults.h"
#include "support/game_fixture.h"
#include "text/text_draw.h"

namespace {

Event_Command Command(int32_t code, std::vector<int32_t> args = {}, std::vector<std::string> strings = {},
                      uint8_t indent = 0) {
  Event_Command c;
  c.args = {code};
  c.args.insert(c.args.end(), args.begin(), args.end());
  c.strings = std::move(strings);
  c.indent = indent;
  return c;
}

struct Termination_Test : Game_Folder_Test {
  void TearDown() override {
    Process_Set_Launcher(Process_Launcher{});
    // The handlers of the in-process player go; no request is left over.
    Process_Catch_Termination();
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    Game_Folder_Test::TearDown();
  }

  // A game whose parallel common event runs `commands` from its first frame.
  void Write_Game_With(const std::vector<Event_Command>& commands) {
    Write_Minimal_Game();
    Common_Event_List list;
    list.Resize(1);
    list[0].start = 0x23; // parallel, always
    list[0].commands = commands;
    list[0].commands.push_back(Command(Event_Command_End_Code));
    ASSERT_TRUE(Write_Common_Event_Dat(folder + "Data/BasicData/CommonEvent.dat", list));
  }
};

} // namespace

// The desktop's request arrives while a command runs (here: while the browser
// is started): the script's next command does not run, and the endless loop
// after it keeps nothing from ending.
TEST_F(Termination_Test, ARequestDuringAScriptEndsThePlayerBeforeItsNextCommand) {
  Write_Game_With({
      Command(180, {0}), // the small game's report of its map settings comes after this one
      Command(260, {0, -1}, {"http://example.invalid/", ""}),
      Command(1000, {1}, {"after"}),
      Command(170),
      Command(121, {5, 1, 0, 0}, {}, 1),
      Command(498),
  });
  Process_Launcher launcher;
  launcher.spawn = [](const std::vector<std::string>&) {
    std::raise(SIGTERM);
    return true;
  };
  Process_Set_Launcher(launcher);
  static int frames;
  frames = 0;
  Frame_Loop_Test_Hook = [] { ++frames; };
  EXPECT_EQ(Run_Game(), 0);
  EXPECT_FALSE(std::filesystem::exists(folder + "after")) << "the command after the request ran";
  EXPECT_EQ(frames, 0) << "the frame of the request was the last to run";
  EXPECT_NE(Read_File("Game.ini").find("Start=0\r\n"), std::string::npos) << "the ordinary shutdown ran";
}

TEST_F(Termination_Test, ARequestBetweenFramesEndsThePlayerAtTheNextFrame) {
  Write_Game_With({Command(121, {5, 1, 0, 0})});
  static int frames;
  frames = 0;
  Frame_Loop_Test_Hook = [] {
    if (++frames == 2) std::raise(SIGTERM);
  };
  EXPECT_EQ(Run_Game(), 0);
  EXPECT_EQ(frames, 2);
}

// A request to end that comes while a long text is laid out (here when the
// image it begins with is reported missing) stops the layout between its
// pieces. A picture laid out when shown, or after a frame's delay, keeps no
// size or line of a text half laid out, the drawing of that frame draws none
// of it, and the player ends through its shutdown.
TEST_F(Termination_Test, ARequestDuringALongLayoutStopsItBetweenPieces) {
  std::string lines;
  for (int i = 0; i < 300; ++i) lines += std::string(60, 'x') + "\n";
  const std::string text = "\\img[missing.png]" + lines;
  auto show = [&](int32_t delay) {
    return Command(150, {0x20, 1, 0, 0, 0, 0, 255, 0, 0, 100, 0, 0, 0x646464, delay}, {text});
  };
  struct Case {
    const char* name;
    Event_Command command;
  } cases[] = {
      {"a picture shown", show(0)},
      {"a picture shown after a frame", show(1)},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    Common_Event_List list;
    list.Resize(1);
    list[0].start = 0x23; // parallel, always
    list[0].commands = {c.command, Command(170), Command(180, {1}, {}, 1), Command(498),
                        Command(Event_Command_End_Code)};
    ASSERT_TRUE(Write_Small_Game(folder, list, Default_Game_Dat(), Plain_System_Database()));
    Process_Catch_Termination();
    Set_Error_Report_Listener([](const std::string& line1, const std::string& line2, const std::string&) {
      if ((line1 + line2).find("missing.png") != std::string::npos && !Process_Termination_Requested())
        std::raise(SIGTERM);
    });
    std::vector<Text_Draw_Call> calls;
    Text_Draw_Trace = &calls;
    EXPECT_EQ(Run_Game(), 0) << c.name;
    Text_Draw_Trace = nullptr;
    Set_Error_Report_Listener(nullptr);
    size_t glyphs = 0;
    for (const Text_Draw_Call& call : calls) glyphs += call.kind == 0;
    EXPECT_EQ(glyphs, 0u) << c.name << ": drawn after the request";
    const Picture* p = The_Picture_List.Find(1);
    ASSERT_NE(p, nullptr) << c.name;
    EXPECT_EQ(p->width, 0) << c.name << ": laid out after the request";
    EXPECT_EQ(p->height, 0) << c.name;
    EXPECT_TRUE(p->text_box.line_widths.empty()) << c.name;
    EXPECT_NE(Read_File("Game.ini").find("Start=0\r\n"), std::string::npos) << c.name << ": the shutdown ran";
  }
}

// A report that comes once the game is over is written to the error log, but
// no band is drawn over the game and nobody is waited for: the player ends.
// Here a picture's text names a missing image, which the image loader
// reports first and the text's layout after it. While the first report is
// up, the desktop asks the player to end; or the player closes the window
// while the save slots are written before the second report (a value was
// written into a save, and the save folder no longer takes files), which
// ends the game in the report of that failure.
TEST_F(Termination_Test, AReportAfterTheGameIsOverIsLoggedWithoutItsBand) {
  struct Case {
    const char* name;
    void (*at_first_report)(); // besides taking the listener away
    bool save_report;          // the save's failure was the last report shown
  };
  static std::string save_folder;
  const Case cases[] = {
      {"asked to end", [] { std::raise(SIGTERM); }, false},
      {"the window closed at the save's report",
       [] {
         chmod(save_folder.c_str(), 0555);
         Window_Test_Request_Close();
       },
       true},
  };
  static const Case* running;
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    save_folder = folder + "Save";
    running = &c;
    Common_Event_List list;
    list.Resize(1);
    list[0].start = 0x23; // parallel, always
    list[0].commands = {
        Command(220, {0, 3}),
        Command(222, {77, 3, 2000005}),
        Command(150, {0x20, 1, 0, 0, 0, 0, 255, 0, 0, 100, 0, 0, 0x646464, 0}, {"\\img[missing.png]"}),
        Command(170),
        Command(180, {1}, {}, 1),
        Command(498),
        Command(Event_Command_End_Code)};
    ASSERT_TRUE(Write_Small_Game(folder, list, Default_Game_Dat(), Plain_System_Database()));
    Process_Catch_Termination();
    // The image loader's report is the player's to see; it comes before the end.
    Set_Error_Report_Listener([](const std::string& line1, const std::string& line2, const std::string&) {
      if ((line1 + line2).find("missing.png") == std::string::npos) return;
      Set_Error_Report_Listener(nullptr);
      running->at_first_report();
    });
    int code = 0;
    {
      const File_Permissions_Hold as_any_user;
      code = Run_Game();
    }
    chmod(save_folder.c_str(), 0755);
    Set_Error_Report_Listener(nullptr);
    EXPECT_EQ(code, 0) << c.name;
    const std::string layout_report =
        Message_Text(u"【エラー】\\i,\\iS,\\img,\\imgSで指定されたファイルが見つかりません！");
    const std::string log = Read_File("Game_ErrorLog.txt");
    EXPECT_NE(log.find(layout_report + "\r\nmissing.png\r\n"), std::string::npos) << c.name << ":\n" << log;
    const std::string& shown = The_Runtime_State.Last_Error_Text;
    EXPECT_EQ(shown.find(layout_report), std::string::npos) << c.name << ": a band was drawn";
    EXPECT_EQ(Debug_Log.find("missing.png"), std::string::npos) << c.name;
    const std::string refused =
        Message_Text(u"エラー：セーブデータが保存できませんでした、ファイルのアクセス権限を確認してください");
    EXPECT_EQ(shown.find(refused) != std::string::npos, c.save_report) << c.name << ": " << shown;
    EXPECT_EQ(The_Runtime_State.scene_index, -1) << c.name;
    EXPECT_NE(Read_File("Game.ini").find("Start=0\r\n"), std::string::npos) << c.name << ": the shutdown ran";
  }
}
