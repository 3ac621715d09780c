/*
 * Runs downloads against a small HTTP server inside the test program and checks the saved files,
 * the string variables, the published counters and the error log. Start_Download begins a transfer
 * that a worker carries out, and Poll_Download, called as the game step would, takes over its
 * progress and result. One download runs at a time, with its state in globals, so a test polls
 * until idle before it starts the next or reads the outcome. The fixture gives each test its own
 * folder and puts the globals back.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zip.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "catalog/message_catalog.h"
#include "platform/http.h"
#include "shell/download.h"
#include "shell/game_ini.h"
#include "shell/game_paths.h"
#include "shell/globals.h"
#include "shell/run_settings.h"
#include "shell/runtime_state.h"
#include "support/http_test_server.h"
#include "support/test_folder.h"
#include "text/text_codes.h"
#include "variables/variable_store.h"

namespace {

// A missing file reads as an empty string, so an empty error log in these tests means that nothing
// was reported, whether or not the file exists.
std::string Read_File(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A zip archive in memory, written with minizip into a temporary file.
std::string Make_Zip(const std::vector<std::pair<std::string, std::string>>& entries) {
  // The process number keeps test programs running side by side from writing the same archive.
  std::string path =
      (std::filesystem::temp_directory_path() / ("dl_zip_" + std::to_string(getpid()))).string();
  zipFile zip = zipOpen64(path.c_str(), 0);
  for (auto& [name, data] : entries) {
    // A name ending in "/" with empty data makes a folder entry.
    zip_fileinfo info{};
    zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 0);
    zipWriteInFileInZip(zip, data.data(), unsigned(data.size()));
    zipCloseFileInZip(zip);
  }
  // Closing writes the archive's directory at its end, so the bytes can't be read back before
  // this.
  zipClose(zip, nullptr);
  std::string bytes = Read_File(path);
  std::filesystem::remove(path);
  return bytes;
}

// Holds what has to be put back after a test: the former working folder and the message language.
// The other globals are set to fixed values on both sides of the test.
struct Download_Test : ::testing::Test {
  std::string folder, old_folder;
  int saved_language = 0;

  void SetUp() override {
    folder = Enter_Test_Folder("download", old_folder);
    ASSERT_FALSE(folder.empty());
    Reset_World();
    The_Game_Paths.exe_folder = folder;
    The_Config_Settings.Proxy = "NO"; // straight to the local server, whatever the environment says
    The_Run_Settings.test_play = 0;
    saved_language = Message_Language;
    // The reports looked for below are mostly the English ones, which this language selects.
    Message_Language = 1;
    // 512 MiB; one test lowers it, so it is set again in TearDown as well.
    Download_Body_Limit = int64_t(512) << 20;
  }

  void TearDown() override {
    // A download that a failed test left running is stopped and its end taken over first, before
    // the world is reset and its folder is left.
    Stop_Download();
    Poll_Download();
    Message_Language = saved_language;
    The_Config_Settings.Proxy.clear();
    The_Run_Settings.test_play = 0;
    Download_Body_Limit = int64_t(512) << 20;
    Reset_World();
    Leave_Test_Folder(folder, old_folder);
  }

  // Polls as the game step does until the download has been finished.
  static void Poll_Until_Idle() {
    // The time limit turns a hanging transfer into a failure instead of a test run that never
    // ends.
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (The_Download_State.busy && std::chrono::steady_clock::now() < give_up) {
      Poll_Download();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    Poll_Download();
    // A fatal check in a helper leaves just the helper; the calling test goes on and its own
    // checks run on the unfinished state.
    ASSERT_FALSE(The_Download_State.busy);
  }

  std::string Error_Log() const { return Read_File(folder + "Game_ErrorLog.txt"); }

  // Looks at file names and not at whole paths, through all subfolders. Searching for "_tmp"
  // anywhere in the name also finds the numbered ones, such as t.txt_tmp7.
  bool No_Temporary_Files() const {
    for (auto& e : std::filesystem::recursive_directory_iterator(folder))
      if (e.path().filename().string().find("_tmp") != std::string::npos) return false;
    return true;
  }
};

} // namespace

TEST(Download_Names, File_Name_From_The_Url) {
  struct Case {
    const char* url;
    const char* name;
  };
  // An empty name stands for a URL that can't name a file: dots alone, a backslash, a colon or a
  // control character. The query is cut off before the last slash is looked for, so "a.txt?x=1/y"
  // gives a.txt and not y. Percent codes stay as written, so "%2F" makes no separator. The literal
  // with \x01 is split because the hex escape would otherwise take in the b.
  const Case cases[] = {
      {"http://h/a.txt", "a.txt"},
      {"http://h/d/a.txt?x=1/y", "a.txt"},
      {"http://h/d/", "index.htm"},
      {"http://h/", "index.htm"},
      {"http://h/d/?q=1", "index.htm"},
      {"http://h/..", ""},
      {"http://h/.", ""},
      {"http://h/a\\..\\..\\x.exe", ""},
      {"http://h/C:x", ""},
      {"http://h/a\x01"
       "b",
       ""},
      {"http://h/a%2F..", "a%2F.."},
  };
  for (const Case& c : cases) EXPECT_EQ(Download_File_Name(c.url), c.name) << c.url;
}

TEST_F(Download_Test, Get_Saves_The_Body_In_The_Destination) {
  Test_Server server({{"/files/a.txt", Reply("hello")}, {"/d/", Reply("<html>")}});
  int wait = 0;
  // The destination ends in "/", so the file's name comes from the URL. The wait flag reads 1 as
  // soon as the start returns and 0 once a poll has taken over the result.
  ASSERT_TRUE(Start_Download(server.Url("/files/a.txt?v=2"), "dl/", false, 0, &wait, false, "", false));
  EXPECT_EQ(wait, 1);
  // While a download is busy a second start answers false and sends nothing; the server sees a
  // single request below.
  EXPECT_FALSE(Start_Download(server.Url("/files/a.txt"), "dl/", false, 0, nullptr, false, "", false));
  Poll_Until_Idle();
  EXPECT_EQ(wait, 0);
  EXPECT_EQ(Read_File(folder + "dl/a.txt"), "hello");
  EXPECT_EQ(Download_Published.status, 1);
  EXPECT_EQ(Download_Published.received, 5);
  EXPECT_EQ(Download_Published.expected, 5);
  // This value is the HTTP status code, while the published status is 1 for success, 0 while
  // running and -1 for failure.
  EXPECT_EQ(The_Runtime_State.download_value, 200);
  auto seen = server.Seen();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  // The query is sent to the server although it plays no part in the file name.
  EXPECT_EQ(seen[0].path, "/files/a.txt?v=2");
  EXPECT_EQ(seen[0].headers["user-agent"], "MARL RPG EDITOR");
  EXPECT_EQ(seen[0].headers["accept"], "*/*");
  EXPECT_TRUE(No_Temporary_Files());

  // A destination file names the file whatever the URL says; a path ending
  // in "/" is saved as index.htm.
  ASSERT_TRUE(Start_Download(server.Url("/files/a.txt"), "save/b.txt", false, 0, nullptr, false, "", false));
  Poll_Until_Idle();
  EXPECT_EQ(Read_File(folder + "save/b.txt"), "hello");
  ASSERT_TRUE(Start_Download(server.Url("/d/"), "", false, 0, nullptr, false, "", false));
  Poll_Until_Idle();
  EXPECT_EQ(Read_File(folder + "index.htm"), "<html>");
  EXPECT_EQ(Error_Log(), "");
}

TEST_F(Download_Test, Post_Sends_Its_Content_And_A_Text_Reaches_The_String_Variable) {
  // Answers with the content type and the body it received, joined by "|", so that one string
  // variable shows both.
  auto echo = [](int fd, const Seen_Request& r) {
    std::string body = r.headers.at("content-type") + "|" + r.body;
    Test_Server::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                              body);
  };
  // The two bytes at /sjis are "あ" in CP932. They are fetched with the last argument true, unlike
  // the other downloads here.
  Test_Server server({{"/post", echo}, {"/sjis", Reply("\x82\xA0")}});
  ASSERT_TRUE(Start_Download(server.Url("/post"), "", true, 3000005, nullptr, true, "a=1&b=2", false));
  Poll_Until_Idle();
  // With no content type named in the text, the form type is sent.
  EXPECT_EQ(The_Variable_Store.Get_String(3000005), "application/x-www-form-urlencoded|a=1&b=2");
  ASSERT_TRUE(Start_Download(server.Url("/post"), "", true, 3000006, nullptr, true,
                             "dropped<<CONTENT>>text/plain<<CONTENT_END>>x=y", false));
  Poll_Until_Idle();
  // The text between the two marks becomes the content type and what follows the end mark the
  // body. What stands before the first mark is not sent.
  EXPECT_EQ(The_Variable_Store.Get_String(3000006), "text/plain|x=y");
  EXPECT_EQ(server.Seen().at(0).method, "POST");
  // No file is written for a text; a text in the game's code page is converted.
  ASSERT_TRUE(Start_Download(server.Url("/sjis"), "", true, 3000007, nullptr, false, "", true));
  Poll_Until_Idle();
  EXPECT_EQ(The_Variable_Store.Get_String(3000007), "あ");
  EXPECT_FALSE(std::filesystem::exists(folder + "sjis"));
  EXPECT_FALSE(std::filesystem::exists(folder + "post"));
}

TEST_F(Download_Test, Failures_Of_The_Server) {
  // Announces 1000 bytes but sends 10, so the length is what shows the body to be incomplete.
  auto early = [](int fd, const Seen_Request&) {
    Test_Server::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nonly ten b");
  };
  auto more = [](int fd, const Seen_Request&) {
    Test_Server::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n12345 and more than announced");
  };
  // Without a length the body ends where the connection closes, so closing is no interruption
  // here.
  auto no_length = [](int fd, const Seen_Request&) {
    Test_Server::Send(fd, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(10000, 'z'));
  };
  Test_Server server({{"/early.bin", early}, {"/more.txt", more}, {"/open.txt", no_length}});

  // A 404 fails without a report; its status code stays readable.
  ASSERT_TRUE(Start_Download(server.Url("/missing.txt"), "", false, 0, nullptr, false, "", false));
  Poll_Until_Idle();
  EXPECT_EQ(Download_Published.status, -1);
  EXPECT_EQ(The_Runtime_State.download_value, 404);
  EXPECT_FALSE(std::filesystem::exists(folder + "missing.txt"));
  // Read before the next download, which does add a report to the same log.
  EXPECT_EQ(Error_Log(), "");

  // A server that closes early: reported as interrupted, nothing kept.
  ASSERT_TRUE(Start_Download(server.Url("/early.bin"), "", false, 0, nullptr, false, "", false));
  Poll_Until_Idle();
  EXPECT_EQ(Download_Published.status, -1);
  EXPECT_FALSE(std::filesystem::exists(folder + "early.bin"));
  EXPECT_NE(Error_Log().find("The download of file early.bin was interrupted"), std::string::npos)
      << Error_Log();

  // More bytes than announced: the announced body is kept.
  ASSERT_TRUE(Start_Download(server.Url("/more.txt"), "", false, 0, nullptr, false, "", false));
  Poll_Until_Idle();
  EXPECT_EQ(Read_File(folder + "more.txt"), "12345");

  // No length: the whole body, and the expected size reads -1.
  ASSERT_TRUE(Start_Download(server.Url("/open.txt"), "", false, 0, nullptr, false, "", false));
  Poll_Until_Idle();
  EXPECT_EQ(Read_File(folder + "open.txt"), std::string(10000, 'z'));
  EXPECT_EQ(Download_Published.expected, -1);
  // Nothing is left at the end even though the expected size was never known.
  EXPECT_EQ(Download_Published.remaining, 0);
  EXPECT_TRUE(No_Temporary_Files());
}

TEST_F(Download_Test, Refused_Requests_Are_Reported_And_Leave_It_Idle) {
  // Has no replies to give; it is there to show that a refused request never reaches a server.
  Test_Server server({});
  The_Run_Settings.test_play = 1;
  // The start answers true although nothing was begun: false is kept for a download already
  // running. A caller has to look at the busy flag to tell the two apart.
  EXPECT_TRUE(Start_Download(server.Url("/a.txt"), "../up/", false, 0, nullptr, false, "", false));
  EXPECT_FALSE(The_Download_State.busy);
  EXPECT_NE(Error_Log().find("[ダウンロード] ﾃｽﾄ専用ｴﾗｰ"), std::string::npos);
  The_Run_Settings.test_play = 0;
  // Removes the test play report, so that the next look at the log shows just the calls in
  // between.
  std::filesystem::remove(folder + "Game_ErrorLog.txt");
  // A drive or an absolute path is refused as well, but outside test play this leaves no report.
  EXPECT_TRUE(Start_Download(server.Url("/a.txt"), "C:/x/", false, 0, nullptr, false, "", false));
  EXPECT_TRUE(Start_Download(server.Url("/a.txt"), "/tmp/", false, 0, nullptr, false, "", false));
  EXPECT_EQ(Error_Log(), "");
  // The backslashes leave no usable file name. Unlike a refused destination, this is reported
  // outside test play too.
  EXPECT_TRUE(Start_Download(server.Url("/x\\..\\..\\evil.exe"), "", false, 0, nullptr, false, "", false));
  EXPECT_FALSE(The_Download_State.busy);
  EXPECT_NE(Error_Log().find("No file name is given in the URL"), std::string::npos);
  EXPECT_TRUE(server.Seen().empty());
  EXPECT_FALSE(std::filesystem::exists(folder + "../up"));
}

TEST_F(Download_Test, Stop_In_The_Middle_And_Progress_Counters) {
  // Declared before the server, so it is destroyed after it and the handler can read it for as
  // long as the server lives.
  std::atomic<bool> release{false};
  // At 1000 bytes every 2 milliseconds the announced 50000000 bytes take at least 100 seconds, far
  // beyond the 20 the loop below allows, so the download is sure to be still running at the stop.
  auto slow = [&release](int fd, const Seen_Request&) {
    Test_Server::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 50000000\r\n\r\n");
    std::string chunk(1000, 'x');
    while (!release && Test_Server::Send(fd, chunk))
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  };
  Test_Server server({{"/big.bin", slow}});
  int wait = 0;
  ASSERT_TRUE(Start_Download(server.Url("/big.bin"), "", false, 0, &wait, false, "", false));
  // Keeps the first count above zero. A later, larger one proves that progress is published during
  // the transfer and not just at its end.
  int first = -1;
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < give_up) {
    Poll_Download();
    if (first < 0 && Download_Published.received > 0) first = Download_Published.received;
    if (first > 0 && Download_Published.received > first) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_GT(first, 0);
  EXPECT_GT(Download_Published.received, first);
  EXPECT_EQ(Download_Published.expected, 50000000);
  EXPECT_EQ(Download_Published.status, 0);
  EXPECT_EQ(wait, 1);
  // The stop takes effect at once: the checks that follow read its results without another poll.
  Stop_Download();
  // Lets the handler end; its loop would also end when a send fails on the closed connection.
  release = true;
  EXPECT_FALSE(The_Download_State.busy);
  EXPECT_EQ(Download_Published.status, -1);
  EXPECT_EQ(wait, 0);
  EXPECT_FALSE(std::filesystem::exists(folder + "big.bin"));
  EXPECT_TRUE(No_Temporary_Files());
  // A stop asked for by the game is no error and leaves no report.
  EXPECT_EQ(Error_Log(), "");
}

TEST_F(Download_Test, A_Transfer_Looks_At_Its_Stop_Often_While_The_Server_Says_Nothing) {
  // The player's end stops a download whose server has not answered: the
  // stop is seen at the next poll, not at libcurl's progress call, which
  // comes once a second while no byte does.
  std::atomic<bool> release{false};
  auto silent = [&release](int, const Seen_Request&) {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  Test_Server server({{"/silent.txt", silent}});
  Http_Request request;
  request.url = server.Url("/silent.txt");
  request.proxy = "NO";
  using Clock = std::chrono::steady_clock;
  std::vector<Clock::time_point> polls;
  Http_Handlers handlers;
  // Notes the time of each call, then asks to stop once 1.5 seconds have passed since the first.
  // The time is stored before front() is read, so the first call compares it with itself and goes
  // on. The span is longer than a second so that calls coming once a second would show up as a
  // gap.
  handlers.cancelled = [&polls] {
    polls.push_back(Clock::now());
    return polls.back() - polls.front() > std::chrono::milliseconds(1500);
  };
  EXPECT_EQ(Http_Perform(request, handlers, nullptr), Http_Cancelled);
  // Set before the checks, since the handler waits for it and a failed check leaves the test.
  release = true;
  ASSERT_GE(polls.size(), 2u);
  Clock::duration longest{};
  // Takes the widest gap between neighbouring calls: calls at 0, 100 and 350 milliseconds give
  // 250, which passes the limit of 400.
  for (size_t i = 1; i < polls.size(); ++i) longest = std::max(longest, polls[i] - polls[i - 1]);
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(longest).count(), 400)
      << "the stop waited " << polls.size() << " polls";
}

TEST_F(Download_Test, Temporary_File_Retries_End) {
  Test_Server server({{"/t.txt", Reply("t")}});
  std::filesystem::create_directory(folder +
                                    "t.txt_tmp"); // folders stand where every temporary name would go
  // With the plain name above this blocks 100 names, up to t.txt_tmp99.
  for (int i = 1; i < 100; ++i) std::filesystem::create_directory(folder + "t.txt_tmp" + std::to_string(i));
  ASSERT_TRUE(Start_Download(server.Url("/t.txt"), "", false, 0, nullptr, false, "", false));
  Poll_Until_Idle();
  EXPECT_EQ(Download_Published.status, -1);
  EXPECT_NE(Error_Log().find("Network connection error: could not create a temporary file"),
            std::string::npos);
  // The temporary file is made before the request is sent, so a failure there costs no connection.
  EXPECT_TRUE(server.Seen().empty());
  EXPECT_FALSE(std::filesystem::exists(folder + "t.txt"));
  // The report names the temporary file as it lies in the game folder.
  EXPECT_NE(Error_Log().find("t.txt_tmp"), std::string::npos) << Error_Log();
  // The full path of the folder must not appear; the report uses a path relative to it.
  EXPECT_EQ(Error_Log().find(folder), std::string::npos) << Error_Log();
}

// A download that cannot be put in place (a folder stands where the file
// goes) is reported naming the file as it lies in the game folder.
TEST_F(Download_Test, A_File_That_Cannot_Be_Placed_Is_Named_In_The_Game_Folder) {
  Test_Server server({{"/t.txt", Reply("t")}});
  // The transfer itself succeeds here, and the failure comes when the finished file is to take its
  // final name.
  std::filesystem::create_directories(folder + "dl/t.txt");
  ASSERT_TRUE(Start_Download(server.Url("/t.txt"), "dl/", false, 0, nullptr, false, "", false));
  Poll_Until_Idle();
  EXPECT_EQ(Download_Published.status, -1);
  EXPECT_TRUE(std::filesystem::is_directory(folder + "dl/t.txt"));
  EXPECT_NE(Error_Log().find("dl/t.txt"), std::string::npos) << Error_Log();
  EXPECT_EQ(Error_Log().find(folder), std::string::npos) << Error_Log();
  // The temporary file is cleared away after that failure too.
  EXPECT_TRUE(No_Temporary_Files());
}

TEST_F(Download_Test, Body_Past_The_Limit_Fails_As_Interrupted) {
  // The body of 20000 bytes goes past this after about a fifth. It counts as interrupted, so the
  // part received is not kept.
  Download_Body_Limit = 4096;
  Test_Server server({{"/big.txt", Reply(std::string(20000, 'b'))}});
  ASSERT_TRUE(Start_Download(server.Url("/big.txt"), "", false, 0, nullptr, false, "", false));
  Poll_Until_Idle();
  EXPECT_EQ(Download_Published.status, -1);
  EXPECT_FALSE(std::filesystem::exists(folder + "big.txt"));
  EXPECT_NE(Error_Log().find("interrupted"), std::string::npos);
}

TEST_F(Download_Test, Zip_Is_Unpacked_Into_The_Destination) {
  std::string zip =
      Make_Zip({{"pics/", ""}, {"pics/a.png", "PNG"}, {"a/b/c.txt", "deep"}, {"../x.txt", "out"}});
  Test_Server server({{"/pack.zip", Reply(zip, "application/zip")}});
  // Passes -5 where the plain file downloads pass 0 and the text downloads the number of a string
  // variable. The archive is unpacked into Data/ and is not itself kept.
  ASSERT_TRUE(Start_Download(server.Url("/pack.zip"), "Data/", false, -5, nullptr, false, "", false));
  Poll_Until_Idle();
  EXPECT_EQ(Download_Published.status, 1);
  EXPECT_EQ(Read_File(folder + "Data/pics/a.png"), "PNG");
  EXPECT_EQ(Read_File(folder + "Data/a/b/c.txt"), "deep");
  // Where "../x.txt" would land, counted from Data/. The entry is left out, and the download still
  // counts as a success.
  EXPECT_FALSE(std::filesystem::exists(folder + "x.txt"));
  EXPECT_FALSE(std::filesystem::exists(folder + "Data/pack.zip"));
  EXPECT_TRUE(No_Temporary_Files());
}

TEST_F(Download_Test, A_Received_Text_Is_Expanded_When_The_Game_Polls_It) {
  Test_Server server({{"/codes", Reply("n=\\v[1]\\E")}});
  // Ten sets of four zeros; \v[1] in the text shows the second value of the first set.
  The_Variable_Store.Variable_Sets.assign(10, std::vector<int32_t>(4, 0));
  The_Variable_Store.Variable_Sets[0][1] = 42;
  ASSERT_TRUE(Start_Download(server.Url("/codes"), "", true, 3000002, nullptr, false, "", false));
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Waits for the worker without polling, which would already expand the text. The change from 42
  // to 77 then falls between the end of the transfer and the poll.
  while (!The_Download_State.finished && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_TRUE(The_Download_State.finished);
  // The worker has ended; the value the text shows is the one at the poll.
  The_Variable_Store.Variable_Sets[0][1] = 77;
  Poll_Until_Idle();
  // The \E in the text has become the escape for the edge, so the codes are turned into the game's
  // own form and not just the numbers filled in.
  EXPECT_EQ(The_Variable_Store.Get_String(3000002), std::string("n=77") + Make_Escape(Escape_Edge_On));
}
