#include "platform/process.h"
#include "platform/window.h"

#include <SDL_hints.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

extern char** environ;

volatile std::sig_atomic_t Process_Termination_Flag = 0;

namespace {

std::function<void(int)> exit_hook;
Process_Launcher launcher;

// The handler's first call only notes the request; it puts the default action
// back, so a second request ends the process.
extern "C" void On_Termination_Request(int) { Process_Termination_Flag = 1; }

std::vector<char*> Argument_Vector(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

} // namespace

void Process_Exit(int code) {
  if (exit_hook) exit_hook(code);
  std::fflush(nullptr);
  std::exit(code);
}

void Process_Set_Exit_Hook(std::function<void(int)> hook) { exit_hook = std::move(hook); }

void Process_Catch_Termination() {
  // The window library would otherwise turn these signals into a close event
  // that only the next frame sees.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  Process_Termination_Flag = 0;
  struct sigaction action = {};
  action.sa_handler = On_Termination_Request;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

void Process_Set_Launcher(Process_Launcher replacement) { launcher = std::move(replacement); }

bool Process_Launcher_Replaced() { return launcher.spawn || launcher.replace; }

bool Process_Spawn(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return false;
  if (launcher.spawn) return launcher.spawn(arguments);
  std::vector<char*> argv = Argument_Vector(arguments);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0 || pid <= 0) return false;
  // The window is served while the program runs (an opener may run a browser
  // until it is closed). Asked to end, or its window closed, the player stops
  // waiting and leaves the program running.
  int status = 0;
  bool reaped = false;
  auto ended = [&] {
    const pid_t result = waitpid(pid, &status, WNOHANG);
    reaped = result == pid;
    return result != 0;
  };
  if (!Window_Wait_Us(Window_Wait_Forever, ended)) return false;
  return reaped && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool Process_Replace(const std::string& program, const std::vector<std::string>& arguments) {
  if (program.empty() || arguments.empty()) return false;
  if (launcher.replace) return launcher.replace(program, arguments);
  std::fflush(nullptr);
  std::vector<char*> argv = Argument_Vector(arguments);
  execv(program.c_str(), argv.data());
  return false;
}
