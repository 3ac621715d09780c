// The requests to end the program, as a terminal, a desktop and a person at
// them send them: a further request while the player ends leaves its
// shutdown alone, one that comes after the grace ends it at once, and a
// signal the player was started ignoring stays ignored.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/process.h"

namespace {

using Clock = std::chrono::steady_clock;

// A process that catches the requests to end (as the player does when it
// starts, after `hup_ignored` made it start as `nohup` starts a program),
// writes 'r' to `told` once a request is seen, and then never ends by
// itself: its shutdown hangs.
pid_t Start_Hung_Process(bool hup_ignored, int told) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (hup_ignored) signal(SIGHUP, SIG_IGN);
  Process_Catch_Termination();
  if (write(told, "g", 1) != 1) _exit(120);
  for (bool seen = false;; usleep(5000))
    if (!seen && Process_Termination_Requested()) seen = write(told, "r", 1) == 1;
}

} // namespace

TEST(Process_End, FurtherRequestsWithinTheGraceLeaveTheShutdownAloneAndOneAfterItEndsAtOnce) {
  constexpr int After_Grace_Ms = int(Process_End_Grace_Ms) + 200;
  struct Case {
    const char* name;
    bool hup_ignored;                         // started as `nohup` starts it
    std::vector<std::pair<int, int>> signals; // ms after the first, signal
    bool requested;                           // the process saw a request
    int ended_by;                             // the signal that ended it at once, or 0: it goes on
  };
  const Case cases[] = {
      {"SIGTERM and SIGHUP 10 ms later, as a session ends", false, {{0, SIGTERM}, {10, SIGHUP}}, true, 0},
      {"two SIGTERMs 30 ms apart", false, {{0, SIGTERM}, {30, SIGTERM}}, true, 0},
      {"three SIGINTs within the grace", false, {{0, SIGINT}, {100, SIGINT}, {2500, SIGINT}}, true, 0},
      {"SIGTERM, and another after the grace",
       false,
       {{0, SIGTERM}, {After_Grace_Ms, SIGTERM}},
       true,
       SIGTERM},
      {"SIGHUP, and SIGINT after the grace", false, {{0, SIGHUP}, {After_Grace_Ms, SIGINT}}, true, SIGINT},
      {"SIGHUP to a process started ignoring it", true, {{0, SIGHUP}}, false, 0},
      {"SIGTERM to a process started ignoring SIGHUP", true, {{0, SIGTERM}}, true, 0},
  };
  struct Run {
    pid_t pid = -1;
    int told = -1;
  };
  std::vector<Run> runs;
  for (const Case& c : cases) {
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    Run run;
    run.pid = Start_Hung_Process(c.hup_ignored, pipe_ends[1]);
    close(pipe_ends[1]);
    run.told = pipe_ends[0];
    ASSERT_GT(run.pid, 0) << c.name;
    char ready = 0;
    ASSERT_EQ(read(run.told, &ready, 1), 1) << c.name;
    runs.push_back(run);
  }
  // Every process gets its signals on one timeline.
  const Clock::time_point start = Clock::now();
  std::vector<std::pair<int, size_t>> timeline; // ms, case
  for (size_t i = 0; i < std::size(cases); ++i)
    for (size_t k = 0; k < cases[i].signals.size(); ++k) timeline.push_back({cases[i].signals[k].first, i});
  std::sort(timeline.begin(), timeline.end());
  std::vector<size_t> sent(std::size(cases), 0);
  for (const auto& [at_ms, i] : timeline) {
    std::this_thread::sleep_until(start + std::chrono::milliseconds(at_ms));
    kill(runs[i].pid, cases[i].signals[sent[i]++].second);
  }
  // A process ended at once has ended within a moment of its last signal.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    int status = 0;
    const bool ended = waitpid(runs[i].pid, &status, WNOHANG) == runs[i].pid;
    if (!ended) {
      kill(runs[i].pid, SIGKILL);
      waitpid(runs[i].pid, nullptr, 0);
    }
    EXPECT_EQ(ended, c.ended_by != 0) << c.name;
    if (ended) EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.ended_by) << c.name << ": " << status;
    char seen = 0;
    const bool requested = read(runs[i].told, &seen, 1) == 1 && seen == 'r';
    EXPECT_EQ(requested, c.requested) << c.name;
    close(runs[i].told);
  }
}

// A test that plays a game in its own process catches the requests for a
// while, as the player does, and then gives the signals back: each has the
// action it had before (its default, ignored as `nohup` starts a program, or
// a handler of the program's own), however often it was caught meanwhile,
// and no request is left over.
TEST(Process_End, ReleasedSignalsHaveTheirActionsOfBeforeAgain) {
  struct Start {
    const char* name;
    void (*handler)(int);
  };
  static volatile std::sig_atomic_t own_handler_ran = 0;
  const Start starts[] = {
      {"at its default", SIG_DFL},
      {"ignored", SIG_IGN},
      {"with a handler of the program's own", [](int) { own_handler_ran = 1; }},
  };
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP})
    for (const Start& start : starts) {
      const std::string name = std::string(strsignal(signal_number)) + ", " + start.name;
      struct sigaction first = {}, kept = {}, after = {};
      first.sa_handler = start.handler;
      sigemptyset(&first.sa_mask);
      ASSERT_EQ(sigaction(signal_number, &first, &kept), 0) << name;
      Process_Catch_Termination();
      Process_Catch_Termination(); // caught again, as each game of a test catches them
      if (start.handler != SIG_IGN) {
        std::raise(signal_number);
        EXPECT_TRUE(Process_Termination_Requested()) << name;
      }
      Process_Release_Termination();
      sigaction(signal_number, nullptr, &after);
      EXPECT_EQ(after.sa_handler, start.handler) << name;
      EXPECT_FALSE(Process_Termination_Requested()) << name << ": a request was left over";
      sigaction(signal_number, &kept, nullptr);
    }
  EXPECT_EQ(own_handler_ran, 0) << "the program's own handler ran while the requests were caught";
}
