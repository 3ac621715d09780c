// A desktop box and the end of the player: a player that shows a box on a
// private X server is asked to end (or killed); the player and every process
// of its box are gone within a second.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/message_box.h"
#include "platform/process.h"
#include "support/child_processes.h"
#include "x_server.h"

namespace {

using Clock = std::chrono::steady_clock;

// Whether `pid` (a child of this process, or an orphan it adopted) has ended
// by `deadline`; reaps it.
bool Ends_By(pid_t pid, Clock::time_point deadline) {
  while (true) {
    const pid_t done = waitpid(pid, nullptr, WNOHANG);
    if (done == pid || (done < 0 && errno == ECHILD && kill(pid, 0) != 0)) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Orphans of the player come to this process while it is set, so that the
// test sees (and reaps) them.
class Scoped_Subreaper {
public:
  Scoped_Subreaper() {
    prctl(PR_GET_CHILD_SUBREAPER, &old_);
    prctl(PR_SET_CHILD_SUBREAPER, 1);
  }
  ~Scoped_Subreaper() { prctl(PR_SET_CHILD_SUBREAPER, old_); }

private:
  int old_ = 0;
};

} // namespace

TEST(Message_Box_Process_Test, APlayerAskedToEndOrKilledWhileABoxIsOpenEndsWithItsBox) {
  X_Server server;
  if (!server.Started()) GTEST_SKIP() << "no X server can be started here (Xvfb)";
  Scoped_Subreaper subreaper;
  struct Case {
    int signal_number;
    const char* name;
  };
  const Case cases[] = {{SIGTERM, "a termination request"}, {SIGINT, "an interrupt"}, {SIGKILL, "a kill"}};
  for (const Case& c : cases) {
    const pid_t player = fork();
    ASSERT_GE(player, 0);
    if (player == 0) {
      // The player at start-up, with its report on the desktop.
      setenv("DISPLAY", server.Display().c_str(), 1);
      setenv("SDL_VIDEODRIVER", "x11", 1);
      Process_Catch_Termination();
      Message_Box_Record(false);
      Message_Box("Map file Data/MapData/Village.mps does not exist", "Read Error", Message_Box_Ok);
      _exit(0);
    }
    // The box is up: the player has forked the process that shows it, or
    // shows it itself; give it time to map its window.
    std::vector<pid_t> box;
    const Clock::time_point wait_for_box = Clock::now() + std::chrono::seconds(5);
    while (box.empty() && Clock::now() < wait_for_box) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      box = Children_Of(player);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // A box that cannot be shown (an X server without the core fonts the
    // window library draws it with, xfonts-base) does not wait.
    if (waitpid(player, nullptr, WNOHANG) == player)
      GTEST_SKIP() << "no desktop box can be shown on this X server";

    kill(player, c.signal_number);
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(1);
    const bool player_ended = Ends_By(player, deadline);
    EXPECT_TRUE(player_ended) << c.name << ": the player goes on with its box open";
    for (pid_t p : box) EXPECT_TRUE(Ends_By(p, deadline)) << c.name << ": its box stays behind";
    // Nothing is left for the next case.
    if (!player_ended) kill(player, SIGKILL), waitpid(player, nullptr, 0);
    for (pid_t p : box)
      if (kill(p, 0) == 0) kill(p, SIGKILL), waitpid(p, nullptr, 0);
  }
}
