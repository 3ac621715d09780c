// A desktop box and the end of the player: a player that shows a box on a
// private X server is asked to end (or killed); the player and every process
// of its box are gone within a second of their own time (the time a loaded
// machine keeps them waiting for a processor is not theirs: see
// support/machine_delay.h).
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
#include "support/machine_delay.h"
#include "x_server.h"

namespace {

using Clock = std::chrono::steady_clock;

// Whether `pid` (a child of this process, or an orphan it adopted) has ended
// within `limit` of the own time of the player that `since` follows (begun
// as it was asked to end); reaps it.
bool Ends_Within(pid_t pid, Machine_Delay& since, Clock::duration limit) {
  return Holds_Within_Own_Time(since, limit, [&] {
    const pid_t done = waitpid(pid, nullptr, WNOHANG);
    return done == pid || (done < 0 && errno == ECHILD && kill(pid, 0) != 0);
  });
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

// In a forked child: the player's side of a box, on the test's X server,
// with its termination handlers and boxes shown for real.
void Become_A_Player_On(const X_Server& server) {
  setenv("DISPLAY", server.Display().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  Process_Catch_Termination();
  Message_Box_Record(false);
}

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
      Become_A_Player_On(server);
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

    Machine_Delay since;
    since.Begin(player);
    kill(player, c.signal_number);
    const bool player_ended = Ends_Within(player, since, std::chrono::seconds(1));
    EXPECT_TRUE(player_ended) << c.name << ": the player goes on with its box open (" << since.Describe()
                              << ")";
    for (pid_t p : box)
      EXPECT_TRUE(Ends_Within(p, since, std::chrono::seconds(1)))
          << c.name << ": its box stays behind (" << since.Describe() << ")";
    // Nothing is left for the next case.
    if (!player_ended) kill(player, SIGKILL), waitpid(player, nullptr, 0);
    for (pid_t p : box)
      if (kill(p, 0) == 0) kill(p, SIGKILL), waitpid(p, nullptr, 0);
  }
}

// While the player's box is open, another of its threads starts a program
// (here a fork that waits a little and ends with status 7). That program is
// not the box's: it is neither tied to the thread that started it (the
// thread ends before it) nor taken for the box, and a request to end still
// ends the box and the player.
TEST(Message_Box_Process_Test, AProgramAnotherThreadStartsWhileABoxIsOpenIsNotTheBoxs) {
  X_Server server;
  if (!server.Started()) GTEST_SKIP() << "no X server can be started here (Xvfb)";
  Scoped_Subreaper subreaper;
  constexpr int Program_Status = 7, Program_Killed = 3, No_Program = 4;
  const pid_t player = fork();
  ASSERT_GE(player, 0);
  if (player == 0) {
    Become_A_Player_On(server);
    pid_t program = -1;
    std::thread starter([&program] {
      // Once the box's process is up, a program is started; this thread then ends.
      const Clock::time_point limit = Clock::now() + std::chrono::seconds(5);
      while (Children_Of(getpid()).empty() && Clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (Children_Of(getpid()).empty()) return; // no box to be shown
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      program = fork();
      if (program == 0) {
        const timespec pause = {0, 400 * 1000 * 1000};
        nanosleep(&pause, nullptr);
        _exit(Program_Status);
      }
    });
    Message_Box("Map file Data/MapData/Village.mps does not exist", "Read Error", Message_Box_Ok);
    starter.join();
    if (program <= 0) _exit(No_Program);
    int status = 0;
    if (waitpid(program, &status, 0) != program) _exit(No_Program);
    _exit(WIFEXITED(status) && WEXITSTATUS(status) == Program_Status ? 0 : Program_Killed);
  }
  // The box is up and the program started (its thread ended) before the
  // player is asked to end.
  const Clock::time_point wait_for_box = Clock::now() + std::chrono::seconds(5);
  while (Children_Of(player).size() < 2 && Clock::now() < wait_for_box &&
         waitpid(player, nullptr, WNOHANG) == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  int status = 0;
  if (waitpid(player, &status, WNOHANG) == player) {
    if (WIFEXITED(status) && WEXITSTATUS(status) == No_Program)
      GTEST_SKIP() << "no desktop box can be shown on this X server";
    FAIL() << "the player ended before it was asked to, with status " << status;
  }
  Machine_Delay since;
  since.Begin(player);
  kill(player, SIGTERM);
  const bool ended = Holds_Within_Own_Time(since, std::chrono::seconds(2),
                                           [&] { return waitpid(player, &status, WNOHANG) == player; });
  if (!ended) {
    kill(player, SIGKILL);
    waitpid(player, nullptr, 0);
    FAIL() << "the player goes on with its box open";
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the program was " << (WEXITSTATUS(status) == Program_Killed ? "killed" : "not started")
      << " (status " << status << ")";
}
