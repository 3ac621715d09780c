// Real players, for the tests that play the test build's Game executable
// as a person plays it on a private X server: started as a terminal starts
// a program, in a game folder of its own, and watched until it ends, with
// the player's own time apart from what a loaded machine adds
// (support/machine_delay.h). Beside them: a server that takes a download's
// request and never answers, an opener of pages that runs until the test
// lets it end, and the script that holds a game until the test makes a
// file in its folder.
//
// Include it last: it brings Xlib (platform/x_desktop.h), whose macros
// (None, Status, Bool) would rename the player's words.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/x_server.h"
#include "support/data_file_writer.h"
#include "support/event_writer.h"
#include "support/machine_delay.h"

#include "platform/x_desktop.h"

extern char** environ;

// A server that takes the connection and the request and never answers: a
// download waits on it until its stall timeout.
class Silent_Server {
public:
  Silent_Server() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd_, 16) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    port_ = ntohs(address.sin_port);
  }
  ~Silent_Server() {
    if (fd_ >= 0) close(fd_);
  }
  Silent_Server(const Silent_Server&) = delete;
  Silent_Server& operator=(const Silent_Server&) = delete;
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

private:
  int fd_ = -1;
  int port_ = 0;
};

// The desktop's opener of pages, in place of xdg-open: it runs until the
// game folder's "opener_holds" goes (as a browser the opener runs until it
// is closed), and never outlives the test's folder.
inline const char* const Held_Opener = "#!/bin/sh\n"
                                       "while [ -e opener_holds ]; do sleep 0.05; done\n";

// Puts the held opener in the game folder's bin/ (the player finds it
// first on its search path) and lets it hold.
inline void Write_Held_Opener(const std::string& game) {
  std::filesystem::create_directories(game + "bin");
  Write_Fixture_File(game + "bin/xdg-open", Held_Opener);
  std::filesystem::permissions(game + "bin/xdg-open", std::filesystem::perms::owner_all);
  Write_Fixture_File(game + "opener_holds", "h");
}

// How a player is started.
struct Player_Start {
  std::string folder;  // its game folder (ending in "/"), its working folder
  std::string display; // ":N"
  std::string program = GAME_EXECUTABLE;
  std::vector<std::string> arguments; // after the program's name
  std::string search_path;            // PATH; empty: the game folder's bin/ before the test's own
  bool own_process_group = false;     // a group of its own, as a terminal's job has
  // Where its standard output and error go: a pipe's write end (as `play |
  // tee log` has it), or when not given, stdout.txt and stderr.txt in the
  // game folder.
  int output = -1;
  // The sanitizers' leak check as the player ends; off, the time to its
  // exit is the player's own.
  bool leak_check = false;
  std::string leak_suppressions; // a suppressions file for the leak check
  std::vector<std::pair<std::string, std::string>> extra_environment;
};

// The Game executable, started as a terminal starts it: every signal at
// its default and none blocked, in the game folder, its standard output
// and error where `how` says, on `display` with the window library's X
// driver and no sound device. The process, or -1.
inline pid_t Start_Real_Player(const Player_Start& how) {
  // Everything the new process needs is made before the fork: between the
  // fork and the exec the test's other threads' locks are not to be taken.
  std::vector<std::string> arguments = {"Game"};
  arguments.insert(arguments.end(), how.arguments.begin(), how.arguments.end());
  const char* test_path = std::getenv("PATH");
  const char* asan = std::getenv("ASAN_OPTIONS");
  std::vector<std::pair<std::string, std::string>> set = {
      {"DISPLAY", how.display},
      {"PATH", !how.search_path.empty() ? how.search_path
                                        : how.folder + "bin:" + (test_path ? test_path : "/usr/bin:/bin")},
      {"SDL_VIDEODRIVER", "x11"},
      {"SDL_AUDIODRIVER", "dummy"},
      {"ASAN_OPTIONS", std::string(asan ? asan : "") + (asan ? ":" : "") +
                           (how.leak_check ? "detect_leaks=1" : "detect_leaks=0")},
  };
  if (!how.leak_suppressions.empty())
    set.push_back({"LSAN_OPTIONS", "suppressions=" + how.leak_suppressions + ":print_suppressions=0"});
  set.insert(set.end(), how.extra_environment.begin(), how.extra_environment.end());
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    bool replaced = false;
    for (const auto& [name, value] : set) replaced = replaced || text.rfind(name + "=", 0) == 0;
    if (!replaced) environment.push_back(text);
  }
  for (const auto& [name, value] : set) environment.push_back(name + "=" + value);
  std::vector<char*> argv, envp;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string out = how.folder + "stdout.txt", err = how.folder + "stderr.txt";

  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (how.own_process_group) setpgid(0, 0);
  if (chdir(how.folder.c_str()) != 0) _exit(120);
  const int out_fd = how.output >= 0 ? how.output : open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err_fd = how.output >= 0 ? how.output : open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out_fd >= 0) dup2(out_fd, 1);
  if (err_fd >= 0) dup2(err_fd, 2);
  struct sigaction plain = {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  for (int signal = 1; signal < NSIG; ++signal) sigaction(signal, &plain, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execve(how.program.c_str(), argv.data(), envp.data());
  _exit(121);
}

// One real player: its game folder, its desktop, its process, and its own
// time from the request to end it.
struct Real_Player {
  using Clock = std::chrono::steady_clock;

  std::string name;   // what it plays and how it is ended, for failures
  std::string folder; // its game folder, the player's working folder
  std::unique_ptr<X_Desktop> desk;
  pid_t pid = -1;    // the player until it is reaped, then 0
  pid_t player = -1; // the player's pid, which stays
  Window window = 0;
  Machine_Delay machine; // from the request on
  bool ended = false;
  int status = 0;
  Clock::duration to_end{}; // the player's own time from the request to its end

  Real_Player() = default;
  Real_Player(const Real_Player&) = delete;
  Real_Player& operator=(const Real_Player&) = delete;
  // A player left running (a failed case) is killed and reaped; only it:
  // a pid of 0 or less would name other processes.
  ~Real_Player() {
    if (pid > 0 && kill(pid, SIGKILL) == 0) waitpid(pid, nullptr, 0);
  }

  bool Start(const Player_Start& how) {
    pid = player = Start_Real_Player(how);
    return pid > 0;
  }
  std::string File(const std::string& file) const { return Read_Fixture_File(folder + file); }

  // Sends `signal` to the player (to its process group), while it runs:
  // never to a pid of 0 or less, which would name the test's own processes.
  bool Signal(int signal) const { return pid > 0 && kill(pid, signal) == 0; }
  bool Signal_Group(int signal) const { return pid > 0 && kill(-pid, signal) == 0; }

  // The request to end it is made now (or has just been made).
  void Note_Request() { machine.Begin(pid); }

  // Samples its time and notes whether it ended.
  void Watch() {
    if (ended || pid <= 0) return;
    machine.Sample();
    if (waitpid(pid, &status, WNOHANG) == pid) {
      pid = 0; // reaped
      ended = true;
      to_end = machine.Own_Time_Until_Now();
    }
  }
  // Whether it ended by itself (it is reaped then: nothing is left to kill).
  bool Ended_By_Itself() {
    if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid) pid = 0, ended = true;
    return ended;
  }

  // Watches it until it ends or `limit` of its own time passed since the
  // request, looking at it every 10 ms; `meanwhile` is called each time.
  // The player's time is its own: on a machine that keeps it waiting for a
  // processor, more time passes (at most ten times the limit).
  template <class Meanwhile> bool Wait_For_End(Clock::duration limit, Meanwhile meanwhile) {
    const Clock::time_point give_up = machine.Started() + 10 * limit;
    while (!ended && machine.Own_Time_Until_Now() < limit && Clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      Watch();
      if (!ended) meanwhile();
    }
    return ended;
  }
  bool Wait_For_End(Clock::duration limit) {
    return Wait_For_End(limit, [] {});
  }

  // Waits until `done()` holds, looking every `every`, within `limit` of
  // the player's own time from now on (on a machine that keeps it waiting,
  // more time passes, at most ten times the limit); false when it does not,
  // or the player ended first. `looked` says what its time was made of.
  template <class Done>
  bool Comes_Within_Own_Time(Clock::duration limit, Done done,
                             std::chrono::milliseconds every = std::chrono::milliseconds(20)) {
    looked.Begin(pid);
    bool ended_first = false;
    const bool held = Holds_Within_Own_Time(
        looked, limit, [&] { return done() || (ended_first = Ended_By_Itself()); }, every);
    return held && !ended_first;
  }

  // The person clicks the game's window (`width` pixels wide) until its
  // script leaves the mark `running` in the game folder, as a window the
  // player shows as it starts (the debug window) may take the focus; false
  // when it does not within `limit` of the player's own time.
  bool Click_Until_Running(const std::string& running, Clock::duration limit, int width = 640) {
    return Comes_Within_Own_Time(
        limit,
        [&] {
          for (const X_Desktop::Shown& shown : desk->Windows_Of(pid))
            if (shown.width == width) desk->Focus(window = shown.window);
          return window != 0 && std::filesystem::exists(folder + running);
        },
        std::chrono::milliseconds(250));
  }
  Machine_Delay looked; // from the start of the last own-time wait on

  // Its own time from the request to the last write of a file of its
  // folder (negative when the file is not there).
  Clock::duration Own_Time_Until_Written(const std::string& file) const {
    return machine.Own_Time_Until_Written(folder + file);
  }
};
