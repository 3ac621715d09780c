// The debug text commands and the download and address command.
#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "catalog/message_catalog.h"
#include "data/common_event.h"
#include "data/file_utils.h"
#include "data/game_settings.h"
#include "data/text_convert.h"
#include "game_folder_fixture.h"
#include "pictures/picture_list.h"
#include "platform/clipboard.h"
#include "platform/graph.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/system.h"
#include "platform/window.h"
#include "shell/debug_window.h"
#include "shell/download.h"
#include "shell/game_ini.h"
#include "support/demo_png.h"
#include "support/http_test_server.h"
#include "support/scoped_env.h"
#include "variables/variable_store.h"

namespace {

struct Debug_Text_Test : Interpreter_Test {
  void SetUp() override {
    Interpreter_Test::SetUp();
    Message_Language = 1;
    Debug_Window_Visible = 1;
    Current_Map_Event_Id = -1;
    Current_Common_Event_Id = -1;
    Message_Box_Record(true);
    Message_Box_Clear_Recorded();
  }
  void TearDown() override {
    Message_Box_Record(false);
    Interpreter_Test::TearDown();
  }
  void Run_Text(const std::string& text, int map_event = -1, int common_event = -1) {
    Script script;
    script.Add(106, 0, {}, {text}).End();
    Start_Main(script, map_event, common_event);
    Run_Frames(1);
  }
};

} // namespace

TEST_F(Debug_Text_Test, SwitchesTheWatchesAndLogsTheSwitch) {
  Picture_Watch_Ids = {5, 9};
  Run_Text("PictureWatch:5");
  EXPECT_EQ(Picture_Watch_Ids, (std::set<int32_t>{9}));
  Run_Text("PictureWatch:ON=\\v[1]");
  EXPECT_EQ(Picture_Watch_Ids, (std::set<int32_t>{0, 9}));
  Run_Text("ValWatch:ON=1600003", -1, 12);
  EXPECT_EQ(Value_Watch_Ids, (std::set<int32_t>{15001203}));
  Run_Text("ValWatch:ON=1100004", 7);
  Run_Text("ValWatch:ON=9190002", 7);
  EXPECT_EQ(Value_Watch_Ids, (std::set<int32_t>{1000074, 9100072, 15001203}));
  Run_Text("ValWatch:OFF=15001203");
  EXPECT_EQ(Value_Watch_Ids, (std::set<int32_t>{1000074, 9100072}));
  EXPECT_EQ(Debug_Log, "# End picture number watch 5\r\n# Start picture number watch 0\r\n"
                       "# Start variable watch=> 15001203\r\n# Start variable watch=> 1000074\r\n"
                       "# Start variable watch=> 9100072\r\n# Stop variable watch=> 15001203\r\n");
  EXPECT_TRUE(errors.reports.empty());
  // A self variable of the map event in a script without one.
  Run_Text("ValWatch:ON=1100001");
  EXPECT_EQ(errors.reports.size(), 1u);
  EXPECT_EQ(Value_Watch_Ids.size(), 2u);
}

TEST_F(Debug_Text_Test, WritesPlainTextWithItsPlaceAndShowsBoxes) {
  The_Variable_Store.Set_Number(2000001, 42);
  Debug_Window_Dirty = 0;
  Run_Text("v=\\v[1]\nnext", 3, 5);
  EXPECT_EQ(Debug_Log, "v=42\r\nnext -->[MapEv3/Cmn5/Line0]\r\n");
  EXPECT_EQ(Debug_Window_Dirty, 1);
  Debug_Log.clear();
  Run_Text("MessageBox:hello \\v[1]", 3, 5);
  ASSERT_EQ(Message_Box_Recorded().size(), 1u);
  EXPECT_EQ(Message_Box_Recorded()[0].text, "hello 42");
  EXPECT_EQ(Message_Box_Recorded()[0].caption, "Message");
  EXPECT_EQ(Debug_Log, "MessageBox:hello 42 -->[MapEv3/Cmn5/Line0]\r\n");
  Debug_Log.clear();
  Run_Text(" MessageBox:x", 3, 5); // not at the very start: plain text
  EXPECT_EQ(Message_Box_Recorded().size(), 1u);
  EXPECT_EQ(Debug_Log, " MessageBox:x -->[MapEv3/Cmn5/Line0]\r\n");
  Script clear;
  clear.Add(107).End();
  Start_Main(clear);
  Run_Frames(1);
  EXPECT_EQ(Debug_Log, "");

  // With the window closed only the watches change.
  Debug_Window_Visible = 0;
  Debug_Log = "kept";
  Run_Text("plain");
  Run_Text("PictureWatch:ON=4");
  Start_Main(clear);
  Run_Frames(1);
  EXPECT_EQ(Debug_Log, "kept");
  EXPECT_EQ(Picture_Watch_Ids, (std::set<int32_t>{4}));
}

namespace {

struct Download_Command_Test : Game_Folder_Test {
  void SetUp() override {
    Game_Folder_Test::SetUp();
    Message_Language = 1;
    The_Config_Settings.Proxy = "NO";
    The_Game_Settings.text_encoding = 1;
    The_Variable_Store.String_Variables.assign(10, std::string());
    Common_Events.Resize(13);
    The_Variable_Store.Reset();
    The_Variable_Store.Variable_Sets[0].assign(10, 0);
    The_Variable_Store.String_Variables.assign(10, std::string());
  }
  void TearDown() override {
    Stop_Download();
    Poll_Download();
    The_Config_Settings.Proxy.clear();
    Game_Folder_Test::TearDown();
  }
  void Run_Download(std::vector<int32_t> args, std::vector<std::string> strings) {
    Script script;
    script.Add(260, 0, std::move(args), std::move(strings)).End();
    Start_Main(script, -1, 12);
    Run_Frames(1);
  }
  // Polls the download until it has ended (at most a few seconds).
  static void Finish() {
    for (int i = 0; i < 500 && The_Download_State.busy; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      Poll_Download();
    }
  }
};

} // namespace

TEST_F(Download_Command_Test, OpensOnlyWebAddressesThroughTheLauncher) {
  std::vector<std::vector<std::string>> spawned;
  Process_Launcher launcher;
  launcher.spawn = [&](const std::vector<std::string>& arguments) {
    spawned.push_back(arguments);
    return true;
  };
  Process_Set_Launcher(launcher);
  Run_Download({0, -4}, {"https://example.org/a?b=\"1\";rm -rf ~"});
  Run_Download({0, -1}, {"http://example.org/"});
  Run_Download({0, -4}, {"ftp://example.org/"});
  Run_Download({0, -1}, {"file:///etc/passwd"});
  Run_Download({0, -4, 4}, {"http://h/p?a=1"});
  Process_Set_Launcher(Process_Launcher{});
  ASSERT_EQ(spawned.size(), 3u);
  EXPECT_EQ(spawned[0], (std::vector<std::string>{"xdg-open", "https://example.org/a?b=\"1\";rm -rf ~"}));
  EXPECT_EQ(spawned[1], (std::vector<std::string>{"xdg-open", "http://example.org/"}));
  EXPECT_EQ(spawned[2], (std::vector<std::string>{"xdg-open", "http://h/p?613D31"}));
  EXPECT_EQ(errors.reports.size(), 2u);
  EXPECT_EQ(errors.reports[0].line2, "ftp://example.org/");
}

// On a desktop with no program on the search path to open pages and files,
// the first page a script opens (or the first debug log the debug window
// saves) is reported, naming it, and the game goes on; whatever the player
// hands to the desktop afterwards is not reported again in the run.
TEST_F(Download_Command_Test, APageNoProgramOpensIsReportedOnceAndTheGameGoesOn) {
  const std::string no_opener = game + "/bin"; // the search path's one folder, which holds nothing
  std::filesystem::create_directories(no_opener);
  const Scoped_Env driver("SDL_VIDEODRIVER", "x11");
  const Scoped_Env display("DISPLAY", ":0"); // never reached: no program runs
  const Scoped_Env path("PATH", no_opener.c_str());
  ASSERT_TRUE(System_Has_Display()) << "the opener is looked for on the desktop";

  enum class Hand { Page, Page_Minus_4, Log };
  struct Case {
    const char* name;
    std::vector<Hand> hands; // in this order, the first reported
    std::string reported;    // what the report names
  };
  const Case cases[] = {
      {"a page (-1) first", {Hand::Page, Hand::Page_Minus_4, Hand::Log, Hand::Page}, "http://example.org/1"},
      {"a page (-4) first", {Hand::Page_Minus_4, Hand::Page, Hand::Log}, "https://example.org/4"},
      {"the saved log first", {Hand::Log, Hand::Page, Hand::Page_Minus_4, Hand::Log}, "DebugLog.txt"},
  };
  const std::string nothing_opens =
      Message_Text(u"ページやファイルを開くプログラムを起動できません（デスクトップがないか、xdg-open "
                   u"がないか起動できません）。次のものは開かれませんでした（この報告は一度だけです）");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    int saved_logs = 0;
    for (Hand hand : c.hands) {
      if (hand == Hand::Log) {
        Debug_Log = "a line\r\n";
        EXPECT_TRUE(Save_Debug_Log());
        ++saved_logs;
        continue;
      }
      // The script goes on past the page.
      Script script;
      script
          .Add(260, 0, {0, hand == Hand::Page ? -1 : -4},
               {hand == Hand::Page ? "http://example.org/1" : "https://example.org/4"})
          .Set(2000001, 1)
          .End();
      The_Variable_Store.Set_Number(2000001, 0);
      Start_Main(script, 3);
      Run_Frames(1);
      EXPECT_EQ(Var(1), 1) << "the script did not go on";
    }
    EXPECT_EQ(errors.Count(nothing_opens), 1);
    for (const Error_Report& report : errors.reports)
      if (report.line1 == nothing_opens) {
        EXPECT_EQ(report.line2, c.reported);
        if (c.hands.front() != Hand::Log)
          EXPECT_NE(report.line3.find("Map Ev 3"), std::string::npos) << report.line3;
      }
    // Nothing else was reported but the debug window's notice that it saved the log.
    EXPECT_EQ(int(errors.reports.size()), 1 + saved_logs);
  }
}

namespace {

// The bytes a server reads for a request's path: each %XX the byte XX.
std::string Percent_Decoded(const std::string& path) {
  std::string out;
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '%' && i + 2 < path.size() && std::isxdigit((unsigned char)path[i + 1]) &&
        std::isxdigit((unsigned char)path[i + 2])) {
      out += char(std::stoi(path.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += path[i];
    }
  }
  return out;
}

} // namespace

// Every text the player hands out of the process for a script, in a game of
// the code page (Shift-JIS), a UTF-8 game, and a UTF-8 game whose 260s keep
// their texts in UTF-8 (flag bits 1 and 5), for an address in ASCII, one
// with a character beyond it, one without a query and one whose query holds
// a second '?': a download sends its address and a POST body in the game's
// code page unless they stay in UTF-8, a query (after the first '?') or a
// body in hex as the hexadecimal of those bytes, and a body that names its
// own content type under that type; the browser reads the address in UTF-8,
// as the desktop does, and its query in hex carries the bytes the download
// sends, byte for byte; the clipboard and the window title a script sets
// get its text in UTF-8.
TEST_F(Download_Command_Test, EveryTextHandedOutOfThePlayerCarriesTheBytesOfItsGame) {
  Test_Server server({{"/p", Reply("ok")}});
  std::vector<std::string> opened;
  Process_Launcher launcher;
  launcher.spawn = [&](const std::vector<std::string>& arguments) {
    opened.push_back(arguments.size() == 2 && arguments[0] == "xdg-open" ? arguments[1] : "?");
    return true;
  };
  Process_Set_Launcher(launcher);
  The_Config_Settings.ClipBoard_Use = 1;
  const std::string old_clipboard = Clipboard_Get_Text(), old_title = Window_Get_Text();
  constexpr int32_t Post = 16, Hex_Body = 64, Hex_Query = 4, Status = 3000002;
  struct Game {
    const char* name;
    int text_encoding;
    int32_t keep; // flag bits of the 260s
  };
  const Game games[] = {
      {"a code-page game", 0, 0}, {"a UTF-8 game", 1, 0}, {"a UTF-8 game with the keep bits", 1, 2 | 32}};
  struct Text {
    const char* name;
    std::string rest; // the address after the server's, and the body
  };
  const Text texts[] = {
      {"ASCII", "/p?a=1&b=x"}, {"non-ASCII", "/p?n=あ"}, {"no ?", "/p/ページ"}, {"two ?", "/p?n=あ?m=い"}};
  enum Row {
    Download_Address,
    Download_Hex_Query,
    Post_Body,
    Post_Hex_Body,
    Post_Body_With_Its_Type,
    Browser_Address,
    Browser_Hex_Query,
    Clipboard_Text,
    Window_Title,
  };
  const std::pair<Row, const char*> rows[] = {
      {Download_Address, "a download's address"},
      {Download_Hex_Query, "its hex query"},
      {Post_Body, "a POST body"},
      {Post_Hex_Body, "its hex"},
      {Post_Body_With_Its_Type, "a POST body that names its content type"},
      {Browser_Address, "the browser's address"},
      {Browser_Hex_Query, "its hex query"},
      {Clipboard_Text, "the clipboard a script sets"},
      {Window_Title, "the window title a script sets"},
  };
  ASSERT_EQ(Utf8_To_Code_Page("jpn_jpn.932", "n=あ"), std::string("n=\x82\xA0"));
  for (const Game& g : games) {
    The_Game_Settings.text_encoding = g.text_encoding;
    // The bytes a download sends for a text of the script.
    auto sent = [&g](const std::string& text) {
      return g.keep ? text : std::string(Utf8_To_Code_Page("jpn_jpn.932", text.c_str()));
    };
    for (const Text& t : texts) {
      const size_t mark = t.rest.find('?');
      const std::string before = t.rest.substr(0, mark);
      const std::string hex_query =
          mark == std::string::npos ? "" : "?" + Text_To_Hex(sent(t.rest.substr(mark + 1)));
      std::string downloaded_hex_query; // what the download sent after its '?'
      for (const auto& [row, row_name] : rows) {
        SCOPED_TRACE(std::string(g.name) + ", " + t.name + ", " + row_name);
        errors.reports.clear();
        const size_t seen_before = server.Seen().size(), opened_before = opened.size();
        std::string handed, expected;
        switch (row) {
        case Download_Address:
        case Download_Hex_Query:
        case Post_Body:
        case Post_Hex_Body:
        case Post_Body_With_Its_Type: {
          const bool post = row == Post_Body || row == Post_Hex_Body || row == Post_Body_With_Its_Type;
          const int32_t flags = g.keep | (row == Download_Hex_Query ? Hex_Query : 0) | (post ? Post : 0) |
                                (row == Post_Hex_Body ? Hex_Body : 0);
          const std::string typed_type =
              row == Post_Body_With_Its_Type ? "<<CONTENT>>text/plain<<CONTENT_END>>" : "";
          Run_Download({1, Status, flags}, {server.Url(post ? "/p" : t.rest), "", typed_type + t.rest});
          Finish();
          const auto seen = server.Seen();
          ASSERT_EQ(seen.size(), seen_before + 1);
          const Seen_Request& request = seen.back();
          if (!post) {
            // The library sends the bytes of a path beyond ASCII as %XX,
            // which the server reads as those bytes.
            handed = Percent_Decoded(request.path);
            expected = row == Download_Address ? sent(t.rest) : sent(before) + hex_query;
            if (row == Download_Hex_Query && mark != std::string::npos)
              downloaded_hex_query = request.path.substr(request.path.find('?'));
            break;
          }
          EXPECT_EQ(request.method, "POST");
          EXPECT_EQ(request.headers.at("content-type"),
                    row == Post_Body_With_Its_Type ? "text/plain" : "application/x-www-form-urlencoded");
          handed = request.body;
          expected = row == Post_Hex_Body ? Text_To_Hex(sent(t.rest)) : sent(t.rest);
          break;
        }
        case Browser_Address:
        case Browser_Hex_Query:
          Run_Download(
              {0, row == Browser_Address ? -1 : -4, g.keep | (row == Browser_Hex_Query ? Hex_Query : 0)},
              {server.Url(t.rest), ""});
          ASSERT_EQ(opened.size(), opened_before + 1);
          handed = opened.back();
          expected = server.Url(row == Browser_Address ? t.rest : before + hex_query);
          if (row == Browser_Hex_Query && mark != std::string::npos)
            EXPECT_EQ(handed.substr(handed.find('?')), downloaded_hex_query) << "the download's query";
          break;
        case Clipboard_Text:
          Start_Main(Script().Add(122, 0, {9900057, 0, 0}, {t.rest}).End());
          Run_Frames(1);
          handed = Clipboard_Get_Text();
          expected = t.rest;
          break;
        case Window_Title:
          Start_Main(Script().Add(122, 0, {9900060, 0, 0}, {t.rest}).End());
          Run_Frames(1);
          handed = Window_Get_Text();
          expected = t.rest;
          break;
        }
        EXPECT_EQ(Text_To_Hex(handed), Text_To_Hex(expected)) << handed;
        EXPECT_TRUE(errors.reports.empty()) << errors.reports.front().All();
      }
    }
  }
  // The page of the report: the query of "n=あ" in a code-page game.
  The_Game_Settings.text_encoding = 0;
  Run_Download({0, -4, Hex_Query}, {"http://h/p?n=あ", ""});
  EXPECT_EQ(opened.back(), "http://h/p?6E3D82A0");
  Process_Set_Launcher(Process_Launcher{});
  The_Config_Settings.ClipBoard_Use = 0;
  Clipboard_Set_Text(old_clipboard);
  Window_Set_Text(old_title);
}

TEST_F(Download_Command_Test, DownloadsIntoTheGameFolderAndExpandsTheTextOnTheMainThread) {
  The_Variable_Store.Set_Number(2000001, 7);
  Test_Server server({{"/files/a.txt", Reply("value \\v[1]")}, {"/q", Reply("q")}});
  // Into a file of the game folder.
  Run_Download({2, 0}, {server.Url("/files/a.txt"), "Save/"});
  EXPECT_EQ(Main().Download_Pending, 1);
  Finish();
  EXPECT_EQ(Read(game + "/Save/a.txt"), "value \\v[1]");
  EXPECT_EQ(Main().Download_Pending, 0);
  // Into a string variable: the codes are expanded when polled.
  Run_Download({1, 3000002}, {server.Url("/files/a.txt"), ""});
  Finish();
  EXPECT_EQ(The_Variable_Store.Get_String(3000002), "value 7");
  // The query hex-encoded; a status ID of the common event's slots.
  Run_Download({1, 1600007, 4}, {server.Url("/q?a=1"), ""});
  EXPECT_EQ(The_Download_State.string_variable, 15001207);
  Finish();
  EXPECT_EQ(The_Variable_Store.Get_String(15001207), "q");
  auto seen = server.Seen();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2].path, "/q?613D31");
  EXPECT_TRUE(errors.reports.empty());
  // A target outside the game folder starts nothing.
  for (const char* target : {"../x.txt", "linkdir/x.txt", "/tmp/x.txt"})
    Run_Download({0, 0}, {server.Url("/files/a.txt"), target});
  EXPECT_FALSE(The_Download_State.busy);
  EXPECT_EQ(server.Seen().size(), 3u);
  EXPECT_EQ(errors.reports.size(), 3u);
}

// A picture shows an image that a download then replaces: the worker writes
// the file, and from the next frame on the picture shows the new image.
TEST_F(Download_Command_Test, APictureOfADownloadedFileShowsTheNewFile) {
  constexpr uint32_t Old = 0xFF0000FF, New = 0xFF00FF00;
  std::filesystem::create_directories(game + "/Data/Picture");
  ASSERT_TRUE(Demo_Canvas(4, 4, Old).Save_Png(game + "/Data/Picture/pic.png"));
  ASSERT_TRUE(Demo_Canvas(4, 4, New).Save_Png(game + "/new.png"));
  Test_Server server({{"/files/pic.png", Reply(Read(game + "/new.png"), "image/png")}});
  Script show;
  show.Add(150, 0, {0, 1, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0}, {"Picture/pic.png"}).End();
  Start_Main(show);
  Run_Frames(1);
  const Picture* p = The_Picture_List.Find(1);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Graph_Get_Pixel(p->graph, 1, 1), Old);
  Run_Download({2, 0}, {server.Url("/files/pic.png"), "Data/Picture/"});
  Finish();
  EXPECT_EQ(Read(game + "/Data/Picture/pic.png"), Read(game + "/new.png"));
  Update_Pictures(); // the frame's picture update
  p = The_Picture_List.Find(1);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Graph_Get_Pixel(p->graph, 1, 1), New);
  EXPECT_TRUE(errors.reports.empty());
}

TEST_F(Download_Command_Test, RefusesASecondDownloadWhileOneRuns) {
  std::atomic<bool> release{false};
  Test_Server server({{"/slow", [&](int fd, const Seen_Request&) {
                         while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                         Test_Server::Send(
                             fd, "HTTP/1.1 200 OK\r\nContent-Length: 4\r\nConnection: close\r\n\r\nslow");
                       }}});
  Run_Download({0, 0}, {server.Url("/slow"), "first.txt"});
  EXPECT_TRUE(The_Download_State.busy);
  Run_Download({0, 0}, {server.Url("/slow"), "second.txt"});
  ASSERT_EQ(errors.reports.size(), 1u);
  EXPECT_EQ(errors.reports[0].line2, server.Url("/slow"));
  release = true;
  Finish();
  EXPECT_EQ(Read(game + "/first.txt"), "slow");
  EXPECT_FALSE(Exists(game + "/second.txt"));
}

TEST_F(Download_Command_Test, TheWaitFollowsAMovedInterpreterAndForgetsADestroyedOne) {
  std::atomic<bool> release{false};
  Test_Server server({{"/slow", [&](int fd, const Seen_Request&) {
                         while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                         Test_Server::Send(
                             fd, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
                       }}});
  Event_Command command;
  command.args = {260, 2, 0};
  command.strings = {server.Url("/slow"), "moved.txt"};
  auto start = [&](Event_Interpreter& e) {
    e.Current_Command = &command;
    e.Command_Download_Or_Open_Url();
    e.Current_Command = nullptr;
  };
  {
    Event_Interpreter first;
    start(first);
    EXPECT_EQ(first.Download_Pending, 1);
    Event_Interpreter second = std::move(first);
    EXPECT_EQ(The_Download_State.wait_flag, &second.Download_Pending);
    release = true;
    Finish();
    EXPECT_EQ(second.Download_Pending, 0);
  }
  release = false;
  command.strings[1] = "gone.txt";
  auto doomed = std::make_unique<Event_Interpreter>();
  start(*doomed);
  EXPECT_EQ(The_Download_State.wait_flag, &doomed->Download_Pending);
  doomed.reset(); // the poll must not write into it afterwards
  EXPECT_EQ(The_Download_State.wait_flag, nullptr);
  release = true;
  Finish();
  EXPECT_EQ(Read(game + "/gone.txt"), "ok");
}
