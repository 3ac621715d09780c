// When the display goes away while the player has a file half-written (a
// download waiting for the rest of its file, a save whose new file is not
// yet in its place), the player ends through its shutdown's writes with
// status 1 and leaves no temporary file behind: the download's is removed
// with the download, and the one of a write the display cut short (which
// the player never returns to) is abandoned; the target keeps what it held
// until the shutdown's own write of it. The player runs in a copy of the
// test's process on a private X server, which the test ends.
#include <gtest/gtest.h>

#if PLAYER_TEST_X11
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "driver/main_scene.h"
#include "platform/process.h"
#include "platform/x_server.h"
#include "support/event_writer.h"
#include "support/game_fixture.h"
#include "support/http_test_server.h"
#include "support/temporaries.h"
#include "support/write_step_fault.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t Save_Variable = 2000003, Value = 4711;

} // namespace

TEST_F(Game_Folder_Test, ADisplayLostWithAFileHalfWrittenLeavesNoTemporaryFile) {
  // A server that sends the head of a long file and then nothing more, until
  // the test is done.
  static std::atomic<bool> done;
  done = false;
  Test_Server server({{"/long.bin", [](int fd, const Seen_Request&) {
                         Test_Server::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n" +
                                                   std::string(4096, 'x'));
                         while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(20));
                       }}});
  struct Done {
    ~Done() { done = true; }
  } done_at_the_end;
  enum Half_Written { Download, Save_Write };
  struct Case {
    const char* name;
    Half_Written what;
  };
  const Case cases[] = {
      {"a download waiting for the rest of its file", Download},
      {"a save written as the display goes: its new file flushed, not yet in its place", Save_Write},
  };
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    X_Server x;
    if (!x.Started()) GTEST_SKIP() << "no X server can be started here (Xvfb)";
    Common_Event_List list;
    list.Resize(1);
    list[0].start = 0x23; // parallel, always
    // The save is there (written whole at the first step's end) before the
    // value the test looks for is written into it.
    list[0].commands = {Make_Event_Command(222, {Value - 1, 1, Save_Variable}), Make_Event_Command(180, {5}),
                        Make_Event_Command(222, {Value, 1, Save_Variable})};
    if (c.what == Download)
      list[0].commands.push_back(Make_Event_Command(260, {2, 0}, {server.Url("/long.bin"), ""}));
    list[0].commands.push_back(Make_Event_Command(1000, {1}, {"Running"}));
    list[0].commands.push_back(Make_Event_Command(180, {216000}));
    list[0].commands.push_back(Make_Event_Command(Event_Command_End_Code));
    Database system = Start_Map_System_Database();
    Add_Plain_Types(system);
    ASSERT_TRUE(Write_Small_Game(folder, list, Default_Game_Dat(), system)) << c.name;
    std::filesystem::create_directories(folder + "Save");
    const pid_t x_pid = x.Pid();
    const pid_t player = fork();
    ASSERT_GE(player, 0) << c.name;
    if (player == 0) {
      setenv("DISPLAY", x.Display().c_str(), 1);
      setenv("SDL_VIDEODRIVER", "x11", 1);
      // The process ends where the player ends it, its end done.
      Process_Set_Exit_Hook([](int code) { _exit(code); });
      Message_Box_Record(false); // a report of the player reaches its standard error
      // Once the save is there, the display goes as the save's next new file
      // is flushed, and the write then looks at the window, as a long write
      // does between its pieces.
      static pid_t server;
      static std::unique_ptr<Write_Step_Fault> cut;
      server = x_pid;
      if (c.what == Save_Write)
        Frame_Loop_Test_Hook = [] {
          if (cut) return;
          cut = std::make_unique<Write_Step_Fault>("Save", "SaveData01.sav", Write_Step::Flush, [] {
            kill(server, SIGKILL);
            std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the server is gone
            Process_Look_For_Close();
            Process_Work_Goes_On();
          });
        };
      Run_Game();
      _exit(100);
    }
    const Clock::time_point limit = Clock::now() + std::chrono::seconds(60);
    int status = -1;
    if (c.what == Download) {
      const std::string temporary = folder + "long.bin_tmp";
      while (!std::filesystem::exists(temporary) && Clock::now() < limit &&
             waitpid(player, &status, WNOHANG) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      EXPECT_TRUE(std::filesystem::exists(temporary)) << c.name << ": the download made no temporary file";
      kill(x_pid, SIGKILL);
    }
    while (status == -1 && waitpid(player, &status, WNOHANG) == 0 && Clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (status == -1) kill(player, SIGKILL), waitpid(player, nullptr, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << c.name << ": ended with status " << status;
    const std::vector<std::string> left = Temporaries_In(folder);
    EXPECT_TRUE(left.empty()) << c.name << ": " << left.front() << " was left";
    EXPECT_EQ(Read_Saved_Number(folder, 1, Save_Variable), Value)
        << c.name << ": the value did not reach its save";
    EXPECT_NE(Read_Fixture_File(folder + "Game.ini").find("Start=0\r\n"), std::string::npos)
        << c.name << ": Game.ini was not written at the end";
  }
}
#else
TEST(Game_Folder_Test, ADisplayLostWithAFileHalfWrittenLeavesNoTemporaryFile) {
  GTEST_SKIP() << "built without Xlib (libx11-dev)";
}
#endif
