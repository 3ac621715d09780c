// A request to end the program (SIGTERM, as a desktop's logout or `timeout`
// sends) ends the player through its ordinary shutdown: between the commands
// of a script that never lets its frame end, and between frames.
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <optional>

#include "catalog/message_catalog.h"
#include "data/save_file.h"
#include "pictures/picture_list.h"
#include "platform/process.h"
#include "shell/error_display.h"
#include "shell/globals.h"
#include "shell/runtime_state.h"
#include "support/file_faults.h"
#include "support/game_fixture.h"
#include "support/termination_request.h"
#include "text/choice_window.h"
#include "text/message_window.h"
#include "text/text_draw.h"
#include "variables/variable_store.h"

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
// of it, nor of a message shown at once or a choice, and the player ends
// through its shutdown.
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
    bool picture;
  } cases[] = {
      {"a picture shown", show(0), true},
      {"a picture shown after a frame", show(1), true},
      {"a message", Command(101, {}, {"\\>" + text}), false},
      {"a choice", Command(102, {2}, {text, "no"}), false},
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
    static bool reported;
    reported = false;
    Set_Error_Report_Listener([](const std::string& line1, const std::string& line2, const std::string&) {
      if ((line1 + line2).find("missing.png") == std::string::npos || Process_Termination_Requested()) return;
      reported = true;
      std::raise(SIGTERM);
    });
    // The lines the message and the choice window hold at the end of the
    // frame of the request.
    static size_t window_lines;
    window_lines = 0;
    Frame_Loop_Test_Hook = [] {
      if (!reported) return;
      if (Window_Links.message) window_lines += Window_Links.message->text_box.line_widths.size();
      if (Window_Links.choice) window_lines += Window_Links.choice->text_box.line_widths.size();
    };
    std::vector<Text_Draw_Call> calls;
    Text_Draw_Trace = &calls;
    EXPECT_EQ(Run_Game(), 0) << c.name;
    Text_Draw_Trace = nullptr;
    Frame_Loop_Test_Hook = nullptr;
    Set_Error_Report_Listener(nullptr);
    size_t glyphs = 0;
    for (const Text_Draw_Call& call : calls) glyphs += call.kind == 0;
    EXPECT_TRUE(reported) << c.name << ": the text was not laid out";
    EXPECT_EQ(glyphs, 0u) << c.name << ": drawn after the request";
    EXPECT_EQ(window_lines, 0u) << c.name << ": laid out after the request";
    EXPECT_NE(Read_File("Game.ini").find("Start=0\r\n"), std::string::npos) << c.name << ": the shutdown ran";
    if (!c.picture) continue;
    const Picture* p = The_Picture_List.Find(1);
    ASSERT_NE(p, nullptr) << c.name;
    EXPECT_EQ(p->width, 0) << c.name << ": laid out after the request";
    EXPECT_EQ(p->height, 0) << c.name;
    EXPECT_TRUE(p->text_box.line_widths.empty()) << c.name;
  }
}

// A request to end that comes while a long text is copied on its way to a
// layout (when the copy first reads a page a mebibyte and a half into the
// text) stops every copy, comparison and search between its pieces: nothing
// reads the text far before or past that page (a piece may be copied either
// way), nothing of it is drawn, and the player
// ends through its shutdown. The text is a string variable of 4 MB shown as
// a string picture at once, or after a frame (it then waits in the picture's
// queue and is copied from there), as a message and as a choice.
TEST_F(Termination_Test, ARequestWhileALongTextIsCopiedStopsTheCopiesBetweenPieces) {
  constexpr int32_t Long = 3000002, Ready = 2000001;
  constexpr size_t Request_At = (size_t(3) << 20) / 2;
  const Event_Command show_at_once =
      Command(150, {0x20, 1, 0, 0, 0, 0, 255, 0, 0, 100, 0, 0, 0x646464, 0}, {"\\s[2]"});
  const Event_Command show_after_a_frame =
      Command(150, {0x20, 1, 0, 0, 0, 0, 255, 0, 0, 100, 0, 0, 0x646464, 1}, {"\\s[2]"});
  // The long text as the request finds it: the string variable's, or the one
  // picture 1's queue holds.
  auto variable = [] { return The_Variable_Store.Kept_String(Long); };
  auto queued = []() -> const std::string* {
    const Picture* p = The_Picture_List.Find(1);
    return p && !p->delay_texts.empty() && !p->delay_texts[0].empty() ? &p->delay_texts[0][0] : nullptr;
  };
  struct Case {
    const char* name;
    std::vector<Event_Command> before, after; // the commands before and after the frame the request waits for
    const std::string* (*text)();
  } cases[] = {
      {"a string picture shown at once", {}, {show_at_once}, variable},
      {"a string picture shown after a frame", {show_after_a_frame}, {}, queued},
      {"a message", {}, {Command(101, {}, {"\\s[2]"})}, variable},
      {"a choice", {}, {Command(102, {2}, {"\\s[2]", "no"})}, variable},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    // Long := 4,096,000 letters, as a game makes a long text: 1,000 doubled
    // twelve times.
    std::vector<Event_Command> script = {Command(122, {Long, 0, 0}, {std::string(1000, 'x')}),
                                         Command(179, {12}), Command(122, {Long, 1 | (1 << 8), Long}, {}, 1),
                                         Command(498)};
    script.insert(script.end(), c.before.begin(), c.before.end());
    script.push_back(Command(121, {Ready, 1, 0, 0}));
    script.push_back(Command(180, {1}));
    script.insert(script.end(), c.after.begin(), c.after.end());
    script.insert(script.end(),
                  {Command(170), Command(180, {1}, {}, 1), Command(498), Command(Event_Command_End_Code)});
    Common_Event_List list;
    list.Resize(1);
    list[0].start = 0x23; // parallel, always
    list[0].commands = script;
    ASSERT_TRUE(Write_Small_Game(folder, list, Default_Game_Dat(), Plain_System_Database())) << c.name;
    static std::optional<Termination_Requested_At_Touch> request;
    static const std::string* (*text)();
    static int frames;
    text = c.text;
    frames = 0;
    Frame_Loop_Test_Hook = [] {
      if (++frames == 600) Window_Test_Request_Close(); // the request never came
      const std::string* t = text();
      if (request || The_Variable_Store.Get_Number(Ready) != 1 || !t) return;
      request.emplace(
          t->data() + Request_At,
          std::initializer_list<const void*>{t->data() + (Request_At / 3), t->data() + t->size() - 4096});
    };
    std::vector<Text_Draw_Call> calls;
    Text_Draw_Trace = &calls;
    EXPECT_EQ(Run_Game(), 0) << c.name;
    Text_Draw_Trace = nullptr;
    Frame_Loop_Test_Hook = nullptr;
    const bool made = request.has_value();
    request.reset();
    EXPECT_TRUE(made) << c.name << ": the text was not made";
    EXPECT_TRUE(Termination_Requested_At_Touch::Touched()) << c.name << ": the text was never copied";
    EXPECT_FALSE(Termination_Requested_At_Touch::Watched_Touched())
        << c.name << ": the text was read on after the request";
    size_t glyphs = 0;
    for (const Text_Draw_Call& call : calls) glyphs += call.kind == 0 && call.text == "x";
    EXPECT_EQ(glyphs, 0u) << c.name << ": drawn after the request";
    EXPECT_NE(Read_File("Game.ini").find("Start=0\r\n"), std::string::npos) << c.name << ": the shutdown ran";
  }
}

namespace {

// The ending that comes at the start's first wait that it can come in, and
// the player's clock then and when the player ended.
struct Start_Ending {
  static inline bool close = false; // the window's close button, else SIGTERM
  static inline int64_t asked_us = -1;
  static void At_Wait() {
    if (asked_us >= 0) return;
    if (close) {
      if (!Library_Is_Initialised()) return; // no window to close yet
      Window_Test_Request_Close();
    } else {
      std::raise(SIGTERM);
    }
    asked_us = Time_Get_Now_Us();
  }
};

} // namespace

// The start's waits (its notice of missing loading images, the loading
// screen's fades, its notice that a value watch turns the fast common events
// off) serve the window: a request to end, or a close, ends the wait it
// comes in and leaves every wait after it no time. The start goes on to the
// main loop, which ends the player through its shutdown; that pause is then
// the only time waited. Here the request comes while the start's box about
// the last start that did not finish waits for its answer, the close at the
// start's first wait once the window is there.
TEST_F(Termination_Test, ARequestOrACloseDuringTheStartsWaitsLeavesThemNoTime) {
  constexpr int64_t Shutdown_Pause_Us = 100000; // the shutdown's own pause
  struct Case {
    const char* name;
    const char* loading_image; // Game.dat's loading background
    std::vector<Event_Command> commands;
    std::vector<std::string> arguments;
  } cases[] = {
      {"the notice of a missing loading image", "Picture/missing.png", {}, {}},
      {"the loading screen's fades", "", {}, {}},
      {"the notice that a value watch turns the fast common events off in test play",
       "",
       {Command(106, {}, {"ValWatch: 2000000"})},
       {"Test_Of_Main"}},
  };
  for (const Case& c : cases)
    for (bool close : {false, true}) {
      const std::string name = std::string(c.name) + (close ? ", the window closed" : ", asked to end");
      TearDown();
      SetUp();
      Game_Dat_Fixture game = Default_Game_Dat();
      game.texts[Text_Loading_Background] = c.loading_image;
      Common_Event_List list;
      list.Resize(1);
      list[0].commands = c.commands;
      list[0].commands.push_back(Command(Event_Command_End_Code));
      ASSERT_TRUE(Write_Small_Game(folder, list, game, Plain_System_Database())) << name;
      Write_File("Game.ini", "[DEFAULT]\r\nStart=1\r\n");
      Message_Box_Record(true, Message_Box_Answer_Ok, 1000); // answered after a millisecond
      Start_Ending::close = close;
      Start_Ending::asked_us = -1;
      Virtual_Clock_Set_Wait_Hook(Start_Ending::At_Wait);
      int64_t ended_us = -1;
      Process_Set_Exit_Hook([&ended_us](int code) {
        ended_us = Time_Get_Now_Us();
        throw Process_Ended{code};
      });
      static int frames;
      frames = 0;
      Frame_Loop_Test_Hook = [] { ++frames; };
      EXPECT_EQ(Run_Game(c.arguments), 0) << name;
      Virtual_Clock_Set_Wait_Hook(nullptr);
      ASSERT_GE(Start_Ending::asked_us, 0) << name << ": the start never waited";
      EXPECT_EQ(frames, 0) << name << ": the game ran";
      EXPECT_LE(ended_us - Start_Ending::asked_us, Shutdown_Pause_Us)
          << name << ": the player waited " << (ended_us - Start_Ending::asked_us) / 1000
          << " ms after it was asked to end";
      EXPECT_NE(Read_File("Game.ini").find("Start=0\r\n"), std::string::npos) << name << ": the shutdown ran";
    }
}

// A report that comes once the game is over is written to the error log, but
// no band is drawn over the game and nobody is waited for: the player ends.
// Here a picture's text names a missing image, which the image loader
// reports first and the text's layout after it. While the first report is
// up, the desktop asks the player to end, or the player closes the window;
// with the close, the save slots written before the second report fail (a
// value was written into a save, and the save folder no longer takes
// files), and that failure's report is logged without its band as well.
TEST_F(Termination_Test, AReportAfterTheGameIsOverIsLoggedWithoutItsBand) {
  struct Case {
    const char* name;
    void (*at_first_report)(); // besides taking the listener away
    bool save_report;          // the save's failure was reported
  };
  static std::string save_folder;
  const Case cases[] = {
      {"asked to end", [] { std::raise(SIGTERM); }, false},
      {"the window closed, the save folder refusing files",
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
    EXPECT_EQ(shown.find(refused), std::string::npos) << c.name << ": a band was drawn";
    EXPECT_EQ(log.find(refused) != std::string::npos, c.save_report) << c.name << ":\n" << log;
    EXPECT_EQ(The_Runtime_State.scene_index, -1) << c.name;
    EXPECT_NE(Read_File("Game.ini").find("Start=0\r\n"), std::string::npos) << c.name << ": the shutdown ran";
  }
}

namespace {

// The commands that make save 1 longer than 16 MiB: its changeable
// database's rows hold strings of 16,384,000 and 512,000 letters, and the
// game saves there (220) before `after` runs.
std::vector<Event_Command> Long_Save_Then(const std::vector<Event_Command>& after) {
  constexpr int32_t Letters = 3000001, Few = 3000002, Row_0 = 1100000001, Row_1 = 1100000101;
  auto doubled = [](int32_t id, int32_t doublings) {
    return std::vector<Event_Command>{Command(122, {id, 0, 0}, {std::string(1000, 'x')}),
                                      Command(179, {doublings}), Command(122, {id, 1 | (1 << 8), id}, {}, 1),
                                      Command(498)};
  };
  std::vector<Event_Command> commands = doubled(Letters, 14);
  for (const Event_Command& command : doubled(Few, 9)) commands.push_back(command);
  for (const Event_Command& command :
       {Command(122, {Row_0, 1, Letters}), Command(122, {Row_1, 1, Few}), Command(220, {0, 1})})
    commands.push_back(command);
  commands.insert(commands.end(), after.begin(), after.end());
  commands.push_back(Command(Event_Command_End_Code));
  return commands;
}

// The changeable database whose rows Long_Save_Then fills.
bool Write_Long_Save_Database(const std::string& game) {
  Database changeable;
  Add_Db_Type(changeable, "rows", {{"number", 1, 0}, {"text", 2, 0}}, {"first", "second"}, {{0}, {0}},
              {{""}, {""}});
  return Write_Database_Pair(game, "BasicData/CDataBase", changeable);
}

} // namespace

// A value is written into a save longer than 16 MiB, and waits for the file
// while the step goes on; at the next report the player is asked to end, or
// its window is closed. The step's own write of the save is a long write,
// which the request stops, keeping the file as the save left it; the
// shutdown's write is the player's last, and finishes: the file holds the
// value.
TEST_F(Termination_Test, TheShutdownWritesASaveLongerThan16MiBToItsEnd) {
  constexpr int32_t Kept = 2000003, Value = 4321;
  struct Case {
    const char* name;
    void (*at_report)();
  };
  const Case cases[] = {
      {"asked to end", [] { std::raise(SIGTERM); }},
      {"the window closed", [] { Window_Test_Request_Close(); }},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    Common_Event_List list;
    list.Resize(1);
    list[0].start = 0x23; // parallel, always
    list[0].commands =
        Long_Save_Then({Command(222, {Value, 1, Kept}),
                        Command(150, {0, 1, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0}, {"Picture/missing.png"}),
                        Command(170), Command(180, {1}, {}, 1), Command(498)});
    ASSERT_TRUE(Write_Small_Game(folder, list, Default_Game_Dat(), Plain_System_Database())) << c.name;
    ASSERT_TRUE(Write_Long_Save_Database(folder)) << c.name;
    Process_Catch_Termination();
    static const Case* running;
    running = &c;
    Set_Error_Report_Listener([](const std::string& line1, const std::string& line2, const std::string&) {
      if ((line1 + line2).find("missing.png") == std::string::npos) return;
      Set_Error_Report_Listener(nullptr);
      running->at_report();
    });
    EXPECT_EQ(Run_Game(), 0) << c.name;
    Set_Error_Report_Listener(nullptr);
    std::error_code no_file;
    EXPECT_GT(std::filesystem::file_size(folder + "Save/SaveData01.sav", no_file), uint64_t(16) << 20)
        << c.name;
    EXPECT_EQ(Read_Saved_Number(folder, 1, Kept), Value) << c.name << ": the value did not reach the file";
    EXPECT_NE(Read_File("Game.ini").find("Start=0\r\n"), std::string::npos) << c.name << ": the shutdown ran";
  }
}

// A restart ends this player as its shutdown does, and then starts a new
// one in its place. Asked to end while it restarts, or its window closed,
// the player ends there: no new player starts, and the restart's writes
// finish. Here the request comes while the restart writes the saves: the
// value a script wrote into a save that is there but cut short is refused
// and reported, and the value written into save 1, longer than 16 MiB, is
// written after that report. A restart that does not write the saves asks
// first that Game.ini be written, and the request comes while its box
// says that Game.ini cannot be written.
TEST_F(Termination_Test, ARequestDuringARestartEndsThePlayerThereWithItsWritesFinished) {
  constexpr int32_t Kept = 2000003, Value = 4321, Name = 3000003;
  enum When { Nothing, Request_At_Report, Close_At_Report, Request_At_Box };
  struct Case {
    const char* name;
    std::vector<Event_Command> restart; // the restart, and what comes before it
    When when;
    bool restarted; // a new player took this one's place
  };
  const Case cases[] = {
      {"1001, nothing comes", {Command(1001)}, Nothing, true},
      {"1001, asked to end as its save reports", {Command(1001)}, Request_At_Report, false},
      {"1001, the window closed as its save reports", {Command(1001)}, Close_At_Report, false},
      {"10001 sub-code 14, asked to end as its box says Game.ini cannot be written",
       {Command(1000, {3}, {"Game.ini"}), Command(1000, {1}, {"Game.ini"}), Command(10001, {14})},
       Request_At_Box,
       false},
  };
  static When when;
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    when = c.when;
    Common_Event_List list;
    list.Resize(1);
    list[0].start = 0x23; // parallel, always
    list[0].commands = Long_Save_Then({Command(122, {Name, 0, 0}, {"Save/Cut.sav"}),
                                       Command(222, {Value, 1, Kept}), Command(222, {Value, Name, Kept})});
    list[0].commands.insert(list[0].commands.end() - 1, c.restart.begin(), c.restart.end());
    ASSERT_TRUE(Write_Small_Game(folder, list, Default_Game_Dat(), Plain_System_Database())) << c.name;
    ASSERT_TRUE(Write_Long_Save_Database(folder)) << c.name;
    // A save cut short after its marker: no save the player reads, and none
    // it writes over.
    std::filesystem::create_directories(folder + "Save");
    Write_File("Save/Cut.sav", std::string(20, '\0') + char(Save_Marker));
    // The box answers after a millisecond of the player's clock.
    Message_Box_Record(true, Message_Box_Answer_Ok, 1000);
    std::vector<std::string> restarts;
    Process_Launcher launcher;
    launcher.replace = [&restarts](const std::string& program, const std::vector<std::string>&) {
      restarts.push_back(program);
      return true; // the new player is in this one's place
    };
    Process_Set_Launcher(launcher);
    Set_Error_Report_Listener([](const std::string& line1, const std::string& line2, const std::string&) {
      if ((line1 + line2).find("Cut.sav") == std::string::npos) return;
      if (when == Request_At_Report) std::raise(SIGTERM);
      if (when == Close_At_Report) Window_Test_Request_Close();
    });
    Virtual_Clock_Set_Wait_Hook([] {
      if (when == Request_At_Box && !Message_Box_Recorded().empty() && !Process_Termination_Requested())
        std::raise(SIGTERM);
    });
    EXPECT_EQ(Run_Game(), 0) << c.name;
    Virtual_Clock_Set_Wait_Hook(nullptr);
    Set_Error_Report_Listener(nullptr);
    EXPECT_EQ(restarts.size(), c.restarted ? 1u : 0u) << c.name << ": a new player started";
    if (when == Request_At_Box) {
      EXPECT_TRUE(Box_Shown_With(
          Message_Text(u"Game.iniに書き込めませんでした。\r\nアクセス権限などをご確認下さい。")))
          << c.name;
      continue;
    }
    EXPECT_EQ(Read_Saved_Number(folder, 1, Kept), Value) << c.name << ": the value did not reach the file";
    EXPECT_EQ(Read_File("Save/Cut.sav"), std::string(20, '\0') + char(Save_Marker)) << c.name;
    EXPECT_NE(Read_File("Game.ini").find("Start=0\r\n"), std::string::npos) << c.name << ": Game.ini";
  }
}
