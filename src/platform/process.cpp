#include "platform/process.h"
#include "platform/thread_start.h"
#include "platform/window.h"

#include <SDL_hints.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define PLAYER_LEAK_CHECK_AT_END 1
#endif
#elif defined(__SANITIZE_ADDRESS__)
#define PLAYER_LEAK_CHECK_AT_END 1
#endif
#if PLAYER_LEAK_CHECK_AT_END
#include <sanitizer/lsan_interface.h>
#endif

extern char** environ;

std::atomic<int> Process_End_Flags{0};

namespace {

std::function<void(int)> exit_hook;
void (*program_ending)() = nullptr;
bool ending_begun = false;
Process_Launcher launcher;

constexpr int Requested = Process_End_Asked | Process_End_Closed;
// The requests to end, then the faults of the surroundings, which are ignored.
constexpr int Signals_Asking_To_End[] = {SIGTERM, SIGINT, SIGHUP, SIGXCPU};
constexpr int Signals_Of_Faults[] = {SIGPIPE, SIGXFSZ, SIGTTOU, SIGTTIN};
constexpr size_t Request_Count = std::size(Signals_Asking_To_End);
constexpr size_t Signal_Count = Request_Count + std::size(Signals_Of_Faults);

int Caught_Signal(size_t i) {
  return i < Request_Count ? Signals_Asking_To_End[i] : Signals_Of_Faults[i - Request_Count];
}

// The actions the signals had before the player took them over (the
// program's start's, however often they were caught since).
struct Action_Before {
  struct sigaction action = {};
  bool kept = false;
};
Action_Before actions_before[Signal_Count];

// The end of the process itself, the program's own done: nothing more is
// written, the leak check of a sanitizer build is made (which an exit
// would make after the destructors), and the process is gone.
[[noreturn]] void End_Now(int code) {
  // Only the player's own streams: one a library keeps may be held by a
  // thread that waits for ever (a sound output that takes nothing more).
  std::fflush(stdout);
  std::fflush(stderr);
#if PLAYER_LEAK_CHECK_AT_END
  __lsan_do_leak_check();
#endif
  _exit(code);
}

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
// its handler runs, and is taken as the handler returns). One that comes
// while a program takes the process's place ends it there: its writes are
// made, and the program would never see the request.
extern "C" void On_Termination_Request(int signal) {
  const int64_t since = Note_Request(Process_End_Asked);
  if (Process_End_Flags.load() & Process_End_Replacing) _exit(0);
  if (since < Process_End_Grace_Ms) return;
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

// A program handed something (a page, a file) is the desktop's: it runs in
// a session of its own (the player's terminal and its Ctrl+C do not reach
// it), with every signal at its default and none blocked, and with none of
// the player's files open (its window's connection goes when the player
// ends): its standard input, output and error are /dev/null, so that a
// reader of the player's output (`play | tee log`) is done when the player
// ends, however long the program runs on. The started program, or 0 when it
// cannot be started.
pid_t Start_Handed_Over(char* const* argv) {
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;
  if (posix_spawnattr_init(&attributes) != 0) return 0;
  if (posix_spawn_file_actions_init(&actions) != 0) {
    posix_spawnattr_destroy(&attributes);
    return 0;
  }
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  const bool ready = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK |
                                                               POSIX_SPAWN_SETSIGDEF) == 0 &&
                     posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
                     posix_spawnattr_setsigdefault(&attributes, &all) == 0 &&
                     posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
                     posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0) == 0 &&
                     posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0) == 0 &&
                     posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0;
  pid_t pid = 0;
  const bool started = ready && posix_spawnp(&pid, argv[0], &actions, &attributes, argv, environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return started ? pid : 0;
}

// Waits for the end of the child `pid`, so that it does not stay behind as
// an ended process; its wait status (-1: none).
int Collect_End(pid_t pid) {
  int status = -1;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

// The first program handed something that failed, until it is taken. Made
// once and never destroyed: the threads that collect the programs' ends run
// on while the process ends.
struct Failed_Handover {
  std::mutex mutex;
  std::vector<std::string> arguments;
  std::atomic<bool> noted{false};
};
Failed_Handover& failed_handover = *new Failed_Handover;

void Note_Failed_Handover(const std::vector<std::string>& arguments) {
  std::lock_guard<std::mutex> lock(failed_handover.mutex);
  if (failed_handover.noted.load()) return;
  failed_handover.arguments = arguments;
  failed_handover.noted = true;
}

// Runs `work` on a thread of its own, which ends with it. The thread is born
// with every signal blocked, so that a request to end reaches the player's
// own threads. False when no thread can be made.
template <class Work> bool Run_Apart(Work&& work) {
  std::thread thread;
  if (!Start_Thread(thread, std::forward<Work>(work))) return false;
  thread.detach();
  return true;
}

} // namespace

void Process_Run_Ending() {
  // An end begun from within the program's end (its display lost as it ends
  // the window library) ends the process: what was left of the program's end
  // is what may not be touched any more.
  if (program_ending && !ending_begun) {
    ending_begun = true;
    program_ending();
  }
}

void Process_Exit(int code) {
  Process_Run_Ending();
  if (exit_hook) exit_hook(code);
  End_Now(code);
}

void Process_Set_Ending(void (*ending)()) {
  program_ending = ending;
  ending_begun = false;
}

void Process_Set_Exit_Hook(std::function<void(int)> hook) { exit_hook = std::move(hook); }

void Process_Catch_Termination() {
  // The window library would otherwise turn these signals into a close event
  // that only the next frame sees.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  Process_Forget_Requests();
  struct sigaction asking = {}, ignored = {};
  asking.sa_handler = On_Termination_Request;
  sigemptyset(&asking.sa_mask);
  asking.sa_flags = SA_RESTART;
  ignored.sa_handler = SIG_IGN;
  sigemptyset(&ignored.sa_mask);
  for (size_t i = 0; i < Signal_Count; ++i) {
    struct sigaction before = {};
    sigaction(Caught_Signal(i), nullptr, &before);
    const bool plain = !(before.sa_flags & SA_SIGINFO);
    if (!(plain && before.sa_handler == On_Termination_Request) && !actions_before[i].kept)
      actions_before[i] = {before, true};
    if (i < Request_Count && plain && before.sa_handler == SIG_IGN) continue;
    sigaction(Caught_Signal(i), i < Request_Count ? &asking : &ignored, nullptr);
  }
}

void Process_Release_Termination() {
  for (size_t i = 0; i < Signal_Count; ++i) {
    if (!actions_before[i].kept) continue;
    sigaction(Caught_Signal(i), &actions_before[i].action, nullptr);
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
  // A thread of its own starts the program and then waits for its end, so
  // that no frame waits for it; the caller waits only for the answer whether
  // it started. No thread, no program.
  const std::vector<char*> argv = Argument_Vector(arguments);
  std::promise<pid_t> started;
  std::future<pid_t> answer = started.get_future();
  const bool made = Run_Apart([&argv, started = std::move(started), handed = arguments]() mutable {
    const int64_t start_ms = Monotonic_Ms();
    const pid_t pid = Start_Handed_Over(argv.data());
    started.set_value(pid); // argv, the caller's, may go from here on
    if (pid <= 0) return;
    const int status = Collect_End(pid);
    const bool failed =
        status != -1 && (WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0));
    if (failed && Monotonic_Ms() - start_ms < Process_Handover_Failure_Ms) Note_Failed_Handover(handed);
  });
  return made && answer.get() > 0;
}

bool Process_Take_Failed_Handover(std::vector<std::string>& arguments) {
  if (!failed_handover.noted.load(std::memory_order_relaxed)) return false;
  std::lock_guard<std::mutex> lock(failed_handover.mutex);
  arguments = std::move(failed_handover.arguments);
  failed_handover.arguments.clear();
  failed_handover.noted = false;
  return true;
}

void Process_Keep_Absolute_Search_Path() {
  const char* search = std::getenv("PATH");
  if (!search) return;
  std::string kept;
  for (std::string_view folders = search;;) {
    const size_t end = std::min(folders.find(':'), folders.size());
    const std::string_view folder = folders.substr(0, end);
    if (!folder.empty() && folder.front() == '/') kept.append(kept.empty() ? "" : ":").append(folder);
    if (end == folders.size()) break;
    folders.remove_prefix(end + 1);
  }
  // With no folder left, the system's own ones (an empty path would name
  // the working folder).
  if (kept.empty())
    unsetenv("PATH");
  else
    setenv("PATH", kept.c_str(), 1);
}

void Process_Take_Name(const char* program) {
  char name[16] = {};
  if (!program || prctl(PR_GET_NAME, name) != 0 || std::string_view(name) != "exe") return;
  const char* slash = std::strrchr(program, '/');
  const char* base = slash ? slash + 1 : program;
  if (*base) prctl(PR_SET_NAME, base); // its first 15 bytes
}

void Process_Collect_Inherited_Programs() {
  std::ifstream children("/proc/self/task/" + std::to_string(getpid()) + "/children");
  for (pid_t pid = 0; children >> pid;) Run_Apart([pid] { Collect_End(pid); });
}

bool Process_Replace(const std::string& program, const std::vector<std::string>& arguments) {
  if (program.empty() || arguments.empty()) return false;
  std::fflush(stdout);
  std::vector<char*> argv = Argument_Vector(arguments);
  // One change of the flags orders this against every request: one noted
  // before it keeps this process, one after it sees the mark and ends this
  // process there.
  if (Process_End_Flags.fetch_or(Process_End_Replacing) & Requested) return false;
  const bool replaced =
      launcher.replace ? launcher.replace(program, arguments) : (execv(program.c_str(), argv.data()), false);
  Process_End_Flags.fetch_and(~Process_End_Replacing);
  return replaced;
}
