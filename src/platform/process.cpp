#include "platform/process.h"
#include "platform/window.h"

#include <SDL_hints.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

extern char** environ;

std::atomic<int> Process_End_Flags{0};

namespace {

std::function<void(int)> exit_hook;
Process_Launcher launcher;

constexpr int Requested = Process_End_Asked | Process_End_Closed;
constexpr int Signals_Asking_To_End[] = {SIGTERM, SIGINT, SIGHUP};
constexpr size_t Signal_Count = sizeof Signals_Asking_To_End / sizeof Signals_Asking_To_End[0];

// The actions the signals had before the handler below took them over (the
// program's start's, however often they were caught since).
struct Action_Before {
  struct sigaction action = {};
  bool kept = false;
};
Action_Before actions_before[Signal_Count];

// When the first request came, on the monotonic clock in ms (-1: none yet).
std::atomic<int64_t> first_request_ms{-1};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<int64_t>::is_always_lock_free,
              "read and written in signal handlers");

int64_t Monotonic_Ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now); // safe in a signal handler
  return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Notes the request; the ms since the first one (0 for the first).
int64_t Note_Request(Process_End_Bit why) {
  const int64_t now = Monotonic_Ms();
  int64_t first = -1;
  const int64_t since = first_request_ms.compare_exchange_strong(first, now) ? 0 : now - first;
  Process_End_Flags.fetch_or(why);
  return since;
}

// A request that comes within the grace only asks again; one after it ends
// the process by the signal's default action (the signal is blocked while
// its handler runs, and is taken as the handler returns).
extern "C" void On_Termination_Request(int signal) {
  if (Note_Request(Process_End_Asked) < Process_End_Grace_Ms) return;
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  raise(signal);
}

// Looks at the window's events when the watcher asked for it and nothing
// has asked the program to end yet (on another thread the look waits for
// the window's own).
void Look_If_Due() {
  const int flags = Process_End_Flags.load(std::memory_order_relaxed);
  if (!(flags & Process_End_Look) || (flags & Requested)) return;
  Process_End_Flags.fetch_and(~Process_End_Look);
  if (!Window_Look_For_Close()) Process_End_Flags.fetch_or(Process_End_Look);
}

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

void Process_Exit_At_Once(int code) {
  std::fflush(nullptr);
  _exit(code);
}

void Process_Set_Exit_Hook(std::function<void(int)> hook) { exit_hook = std::move(hook); }

void Process_Catch_Termination() {
  // The window library would otherwise turn these signals into a close event
  // that only the next frame sees.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  Process_Forget_Requests();
  struct sigaction action = {};
  action.sa_handler = On_Termination_Request;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < Signal_Count; ++i) {
    struct sigaction before = {};
    sigaction(Signals_Asking_To_End[i], nullptr, &before);
    const bool plain = !(before.sa_flags & SA_SIGINFO);
    if (!(plain && before.sa_handler == On_Termination_Request) && !actions_before[i].kept)
      actions_before[i] = {before, true};
    if (plain && before.sa_handler == SIG_IGN) continue;
    sigaction(Signals_Asking_To_End[i], &action, nullptr);
  }
}

void Process_Release_Termination() {
  for (size_t i = 0; i < Signal_Count; ++i) {
    if (!actions_before[i].kept) continue;
    sigaction(Signals_Asking_To_End[i], &actions_before[i].action, nullptr);
    actions_before[i].kept = false;
  }
  Process_Forget_Requests();
}

bool Process_End_Is_Requested() {
  Look_If_Due();
  return (Process_End_Flags.load() & Requested) != 0;
}

bool Process_End_Lets_Work_Go_On() {
  Look_If_Due();
  const int flags = Process_End_Flags.load();
  return !(flags & Requested) || (flags & Process_End_Ending);
}

void Process_Request_End(Process_End_Bit why) { Note_Request(why); }

void Process_Forget_Close() { Process_End_Flags.fetch_and(~(Process_End_Closed | Process_End_Look)); }

void Process_Look_For_Close() { Process_End_Flags.fetch_or(Process_End_Look); }

void Process_Begin_Ending() { Process_End_Flags.fetch_or(Process_End_Ending); }

void Process_Forget_Requests() {
  Process_End_Flags = 0;
  first_request_ms = -1;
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
