// A private X server for the tests that need real X events: Xvfb on a free
// display number, started for the test and ended with it. Where Xvfb is not
// installed or does not come up, Started() is false and the test skips.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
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
    // Twenty tries on numbers no server holds: those of a test's other
    // servers, and of other tests' running meanwhile, are passed over.
    for (int number = 70 + getpid() % 200, tries = 0; tries < 20 && number < 1000 && pid_ <= 0; ++number) {
      const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
      if (std::filesystem::exists(socket) ||
          std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock"))
        continue;
      ++tries;
      display_ = ":" + std::to_string(number);
      std::vector<std::string> args = {program, display_, "-nolisten", "tcp", "-screen", "0", "800x600x24"};
      if (fonts == X_Fonts::Built_In_Only) args.insert(args.end(), {"-fp", "built-ins"});
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 1, 0);
      posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 1, 0);
      pid_t pid = 0;
      const bool spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0;
      posix_spawn_file_actions_destroy(&actions);
      if (!spawned) return;
      // Up within five seconds, or another try on the next number.
      for (int wait = 0; wait < 100 && !std::filesystem::exists(socket); ++wait) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
          pid = -1;
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      if (pid > 0 && std::filesystem::exists(socket)) {
        pid_ = pid;
      } else if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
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

private:
  pid_t pid_ = -1;
  std::string display_;
};
