// A private X server for the tests that need real X events: Xvfb on a
// display number it finds free, started for the test and ended with it.
// Where Xvfb is not installed or does not come up, Started() is false and
// the test skips.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

// The core fonts the server offers its clients: those installed on the
// machine, or only the two built into the server ("fixed" and "cursor"), as
// on a desktop without the font packages.
enum class X_Fonts { Installed, Built_In_Only };

class X_Server {
public:
  explicit X_Server(X_Fonts fonts = X_Fonts::Installed) {
    const char* const places[] = {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"};
    std::string program;
    for (const char* place : places)
      if (access(place, X_OK) == 0) program = place;
    if (program.empty()) return;
    // The server picks a display number no other server holds and writes it
    // to the pipe once clients can connect: test programs that run side by
    // side never start two servers for one number, nor take another's.
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) return;
    std::vector<std::string> args = {program, "-displayfd", "3", "-nolisten",
                                     "tcp",   "-screen",    "0", "800x600x24"};
    if (fonts == X_Fonts::Built_In_Only) args.insert(args.end(), {"-fp", "built-ins"});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
    pid_t pid = 0;
    const bool spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(ready[1]);
    if (!spawned) {
      close(ready[0]);
      return;
    }
    // Up within a minute (the number and a line end; a second on a quiet
    // machine, many more on a loaded one starting many servers), or not at
    // all.
    std::string number;
    pollfd wait_for{ready[0], POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      if (poll(&wait_for, 1, 100) <= 0) continue;
      char buffer[16];
      const ssize_t got = read(ready[0], buffer, sizeof buffer);
      if (got <= 0) break; // the server ended without a display
      number.append(buffer, size_t(got));
    }
    close(ready[0]);
    if (number.find('\n') != std::string::npos &&
        number.find_first_not_of("0123456789\n") == std::string::npos) {
      display_ = ":" + number.substr(0, number.find('\n'));
      pid_ = pid;
    } else {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  ~X_Server() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  X_Server(const X_Server&) = delete;
  X_Server& operator=(const X_Server&) = delete;

  bool Started() const { return pid_ > 0; }
  // ":N", for DISPLAY.
  const std::string& Display() const { return display_; }
  // The server's process, for a test that ends it from elsewhere (a copy of
  // its own process).
  pid_t Pid() const { return pid_; }

private:
  pid_t pid_ = -1;
  std::string display_;
};
