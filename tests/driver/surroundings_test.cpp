// What the player's surroundings do to it rather than ask of it ends no
// game: a standard output and error that lead into a pipe whose reader has
// gone, a display that goes while the player writes to it, a sound output
// that goes, a download's connection that the other end cuts, a write past
// the file-size limit, a terminal the player runs in the background of, a
// display that refuses a request (a window title or a clipboard text longer
// than it takes, a request on the player's window that another client
// destroyed).
// The write that meets the fault fails and the path that made it goes on:
// the game plays on, and a request or the lost display ends it through its
// shutdown (Game.ini and a value a script wrote into a save reach their
// files). The programs the player starts get every signal at its default.
// The Game executable runs as a terminal or a desktop starts it, players
// side by side, on private X servers or headless.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/x_server.h"
#include "support/child_processes.h"
#include "support/event_writer.h"
#include "support/game_fixture.h"
#include "support/http_test_server.h"
#include "support/machine_delay.h"
#include "support/movie_writer.h"
#include "support/soundfont_writer.h"

#if PLAYER_TEST_X11
// Xlib last: its macros (None, Status, Bool) would rename the player's words.
#include "platform/x_desktop.h"
#endif

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Bounds of what the player must do, of its own time (the time a loaded
// machine keeps it waiting for a processor is not its own: see
// support/machine_delay.h), and wide: its start (seconds of a sanitized
// start, players side by side); its going on past the fault (a frame or a
// transfer of a few MiB on the loopback); its end once asked (the shutdown
// takes well under a second, the exit after it may take seconds there).
constexpr auto Start_Limit = seconds(60);
constexpr auto Go_On_Limit = seconds(30);
constexpr auto End_Limit = seconds(10);
// Time for a player to reach the wait after the command the test let run
// (the box, the report, a frame).
constexpr auto Settle = milliseconds(700);

// The normal variable the game writes into save 1 (a value of its own in
// each row) and, past a fault, into save 2.
constexpr int32_t Save_Variable = 2000003;
// String variables of the scripts, and the first of the strings a save keeps.
constexpr int32_t Letters = 3000001, Found = 3000002, Name = 3000003;
constexpr int32_t Saved_Strings = 3000010;

// A file-size limit (`ulimit -f`) that the start, Game.ini, the report log
// and the small saves keep well within, and the writes past it well past.
constexpr rlim_t File_Size_Limit = 256 << 10;
constexpr size_t Past_The_Limit = 1 << 20;

// How a process ended, for failures.
std::string Status_Text(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status))
    return "killed by signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
  return "wait status " + std::to_string(status);
}

// The set of signals a line "NAME:\tHEX" of /proc/PID/status gives (bit
// n-1 for signal n); all ones when there is no such line.
uint64_t Signal_Set(const std::string& status, const std::string& name) {
  const size_t at = status.find(name + ":\t");
  return at == std::string::npos ? ~uint64_t(0)
                                 : std::strtoull(status.c_str() + at + name.size() + 2, nullptr, 16);
}

// The state letter of /proc/PID/stat ('T': stopped), or 0.
char Process_State(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return 0;
  const size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() ? 0 : line[close + 2];
}

// How often `part` stands in `text`.
int Count_Of(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Whether the process `pid` runs (an ended one not yet reaped does not).
bool Lives(pid_t pid) {
  const char state = pid > 0 ? Process_State(pid) : 0;
  return state != 0 && state != 'Z' && state != 'X';
}

// The processor time the process `pid` has used, in whole seconds.
long Processor_Seconds_Of(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long user = 0, system = 0;
  for (int n = 3; fields >> field; ++n) {
    if (n == 14) user = std::stol(field);
    if (n == 15) {
      system = std::stol(field);
      break;
    }
  }
  return (user + system) / sysconf(_SC_CLK_TCK);
}

// 30,000 letters drawn at random (a save that packed its strings would not
// shrink them) into `Letters`, and from there into 40 strings of save 1 (a
// save keeps each string under 32 KiB): a save of more than a MiB.
std::vector<Event_Command> Large_Save() {
  std::string letters(30000, 'a');
  std::minstd_rand random(7);
  for (char& c : letters) c = char('a' + random() % 26);
  std::vector<Event_Command> commands = {Make_Event_Command(122, {Letters, 0, 0}, {letters})};
  for (int32_t i = 0; i < 40; ++i)
    commands.push_back(Make_Event_Command(222, {Letters, 1, Saved_Strings + i}));
  return commands;
}

Event_Command Mark(const std::string& name) { return Make_Event_Command(1000, {1}, {name}); }
Event_Command Frames(int count) { return Make_Event_Command(180, {count}); }
constexpr int An_Hour = 216000; // of frames
// Sound command 140: the music file `name` plays, looped.
Event_Command Play_Music(const std::string& name) {
  return Make_Event_Command(140, {2 << 24, 0, 0, 0, 0, 0, 0}, {name});
}
Event_Command Show_Movie(const std::string& name) {
  return Make_Event_Command(150, {0, 1, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0}, {name});
}
const Event_Command Desktop_Box = Make_Event_Command(106, {}, {"MessageBox:Saved."});

// Two seconds of a tone as a WAV file, 22,050 samples a second.
std::string Tone_Wav() {
  constexpr uint32_t Rate = 22050, Samples = Rate * 2;
  std::string out;
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(char(uint8_t(v >> (8 * i))));
  };
  auto u16 = [&](uint16_t v) { out.push_back(char(uint8_t(v))), out.push_back(char(uint8_t(v >> 8))); };
  out += "RIFF";
  u32(36 + Samples * 2);
  out += "WAVEfmt ";
  u32(16), u16(1), u16(1), u32(Rate), u32(Rate * 2), u16(2), u16(16);
  out += "data";
  u32(Samples * 2);
  for (uint32_t i = 0; i < Samples; ++i) u16(uint16_t(int16_t((i / 25) % 2 ? 6000 : -6000)));
  return out;
}

// The game in `game`: its first parallel common event marks that it runs,
// writes `value` into save 1 (written to the file when the step ends) and
// goes on with `commands`; the second leaves a mark in Ticks/ every ten
// frames. It runs in the background (its window needs no focus: players
// share a desktop).
void Write_Game(const std::string& game, int32_t value, const std::vector<Event_Command>& commands,
                bool midi = false) {
  std::filesystem::remove_all(game);
  std::filesystem::create_directories(game + "Save");
  std::filesystem::create_directories(game + "Ticks");
  Common_Event_List list;
  list.Resize(2);
  list[0].start = 0x23; // parallel, always
  list[0].commands = {Mark("Running"), Make_Event_Command(222, {value, 1, Save_Variable})};
  list[0].commands.insert(list[0].commands.end(), commands.begin(), commands.end());
  list[0].commands.push_back(Make_Event_Command(Event_Command_End_Code));
  list[1].start = 0x23;
  list[1].commands = {Frames(10), Make_Event_Command(121, {2000000, 1, 0, 0x100}), Mark("Ticks/\\v[0]"),
                      Make_Event_Command(Event_Command_End_Code)};
  Game_Dat_Fixture settings = Default_Game_Dat();
  settings.bytes[Byte_Run_In_Background] = 1;
  if (midi) settings.bytes[Byte_Use_Midi] = 1; // its soundfont is silent.sf2
  // The start map's database, with the items of music, background sound
  // and effects that sounds by name read.
  const Database system = Maps_System_Database({"MapData/Start.mps", "MapData/Start.mps"}, 1, 2, 3);
  ASSERT_TRUE(Write_Small_Game(game, list, settings, system));
  ASSERT_TRUE(Write_Fixture_File(game + "Data/BGM/tone.wav", Tone_Wav()));
  if (midi) ASSERT_TRUE(Write_Fixture_File(game + "silent.sf2", Silent_Soundfont_Bytes()));
}

// The marks the frame counter left.
int Ticks_Of(const std::string& game) {
  int count = 0;
  std::error_code error;
  for (auto it = std::filesystem::directory_iterator(game + "Ticks", error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error))
    ++count;
  return count;
}

// Files in `folder` whose names hold `part`.
std::vector<std::string> Files_Named(const std::string& folder, const std::string& part) {
  std::vector<std::string> found;
  std::error_code error;
  for (auto it = std::filesystem::directory_iterator(folder, error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error))
    if (it->path().filename().string().find(part) != std::string::npos)
      found.push_back(it->path().filename().string());
  return found;
}

// What the player is started with beyond its game folder.
struct Player_Start {
  std::string folder;
  std::string display;         // "": headless
  std::string audio = "dummy"; // SDL_AUDIODRIVER
  std::string audio_file;      // SDL_DISKAUDIOFILE
  int output = -1;             // standard output and error (else stderr.txt)
  int terminal = -1;           // standard input, output and error (a terminal)
  rlim_t file_size_limit = RLIM_INFINITY;
  std::string soundfont; // PLAYER_SOUNDFONT
  // Its user's limit of processes and threads (ulimit -u), which the
  // user's processes and threads reach: run by root, the player runs as the
  // ordinary `user`, whom the limit binds. No leak check then: it stops the
  // player's threads from a thread of its own.
  rlim_t thread_limit = RLIM_INFINITY;
  uid_t user = 0;
};

// A user that no one else is, for the test process's row `row`: its tasks
// are the player's, and the test's sleepers for it.
uid_t Private_User(int row) { return uid_t(200000 + (getpid() % 100000) * 2 + row); }

// Whether `user` reaches the Game executable and the test's fonts: a tree
// built in a folder only its owner may enter (as `mktemp -d` makes one)
// holds them out of its reach.
bool User_Reaches_The_Player(uid_t user) {
  const pid_t child = fork();
  if (child == 0) {
    const char* fonts = std::getenv("FONTCONFIG_FILE");
    if (setgid(user) != 0 || setuid(user) != 0) _exit(1);
    _exit(access(GAME_EXECUTABLE, X_OK) == 0 && (!fonts || access(fonts, R_OK) == 0) ? 0 : 1);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The tasks (processes and threads) of `user` on the system.
rlim_t Tasks_Of_User(uid_t user) {
  rlim_t tasks = 0;
  std::error_code error;
  for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
    struct stat info;
    if (stat(process.path().c_str(), &info) != 0 || info.st_uid != user) continue;
    for (const auto& task : std::filesystem::directory_iterator(process.path() / "task", error)) {
      (void)task;
      ++tasks;
    }
  }
  return tasks;
}

// Processes of `user` that do nothing, as many as it takes for its tasks to
// reach `limit`; they end with the test.
std::vector<pid_t> Fill_Tasks_Of_User(uid_t user, rlim_t limit) {
  std::vector<pid_t> sleepers;
  for (rlim_t tasks = Tasks_Of_User(user); tasks < limit; ++tasks) {
    const pid_t pid = fork();
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getuid() != user && (setgid(user) != 0 || setuid(user) != 0)) _exit(1);
      for (;;) pause();
    }
    if (pid < 0) break;
    sleepers.push_back(pid);
  }
  return sleepers;
}

// In the forked child: the player as a terminal starts it (every signal at
// its default, none blocked), its sanitizers' reports into files of its
// folder; it does not come back.
[[noreturn]] void Exec_Player(const Player_Start& start) {
  if (chdir(start.folder.c_str()) != 0) _exit(120);
  if (start.terminal >= 0) {
    for (int fd = 0; fd < 3; ++fd) dup2(start.terminal, fd);
  } else {
    const int err = start.output >= 0 ? start.output : open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err >= 0) dup2(err, 2);
    if (start.output >= 0) dup2(start.output, 1);
  }
  for (int signal = 1; signal < NSIG; ++signal)
    if (signal != SIGKILL && signal != SIGSTOP) std::signal(signal, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  const rlimit no_core = {0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  if (start.display.empty()) {
    unsetenv("DISPLAY");
    setenv("SDL_VIDEODRIVER", "dummy", 1);
  } else {
    setenv("DISPLAY", start.display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
  }
  setenv("SDL_AUDIODRIVER", start.audio.c_str(), 1);
  if (!start.audio_file.empty()) setenv("SDL_DISKAUDIOFILE", start.audio_file.c_str(), 1);
  if (!start.soundfont.empty()) setenv("PLAYER_SOUNDFONT", start.soundfont.c_str(), 1);
  const std::string path = start.folder + "bin:" + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin");
  setenv("PATH", path.c_str(), 1);
  // The leak check at the exit as well: a player on X leaves no block lost.
  const std::string reports = "log_path=" + start.folder + "sanitizer";
  const bool limited = start.thread_limit != RLIM_INFINITY;
  setenv("ASAN_OPTIONS", ((limited ? "detect_leaks=0:" : "detect_leaks=1:") + reports).c_str(), 1);
  setenv("UBSAN_OPTIONS", ("print_stacktrace=1:" + reports).c_str(), 1);
  // Last: the limit holds for the player's writes, not for the setting up.
  if (start.file_size_limit != RLIM_INFINITY) {
    const rlimit limit = {start.file_size_limit, start.file_size_limit};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  if (limited) {
    // The GL driver of a desktop without a graphics processor (Mesa's
    // llvmpipe) would wait for ever for the threads it could not make: it
    // draws on the thread that asks.
    setenv("LP_NUM_THREADS", "0", 1);
    if (start.user != getuid() && (setgid(start.user) != 0 || setuid(start.user) != 0)) _exit(122);
    const rlimit limit = {start.thread_limit, start.thread_limit};
    setrlimit(RLIMIT_NPROC, &limit);
  }
  execl(GAME_EXECUTABLE, "Game", static_cast<char*>(nullptr));
  _exit(121);
}

// The sanitizers' reports the player left in its folder, "" when none.
std::string Sanitizer_Reports(const std::string& folder) {
  std::string text;
  for (const std::string& name : Files_Named(folder, "sanitizer."))
    text += name + ":\n" + Read_Fixture_File(folder + name);
  return text;
}

// A server that takes a connection, reads the head of its request and then
// resets it, while the player still sends the body.
class Resetting_Server {
public:
  Resetting_Server() {
    listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listen_fd_ < 0 || bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listen_fd_, 4) != 0 ||
        getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~Resetting_Server() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    if (listen_fd_ >= 0) close(listen_fd_);
  }
  Resetting_Server(const Resetting_Server&) = delete;
  Resetting_Server& operator=(const Resetting_Server&) = delete;
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  int Resets() const { return resets_; }

private:
  void Serve() {
    while (!stopping_) {
      pollfd p{listen_fd_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::string head;
      char buffer[4096];
      while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        pollfd in{fd, POLLIN, 0};
        if (poll(&in, 1, 5000) <= 0) break;
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        head.append(buffer, size_t(n));
      }
      // The sender fills the buffers and waits in its send; then the reset.
      std::this_thread::sleep_for(milliseconds(200));
      const linger reset = {1, 0};
      setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
      close(fd);
      ++resets_;
    }
  }

  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> resets_{0};
  std::thread thread_;
};

// A display between the player and a private X server: a stand-in of the
// test, on a display number of its own, relays every connection the player
// opens (the bytes and the descriptors passed with them) to the server. On
// cue it cuts them, one of two ways:
//  - Write_Side: the player's writes fail (EPIPE, and SIGPIPE), while its
//    reads see nothing of it (what the server sends still comes): the lost
//    display meets the player as a write, as when its server went between
//    the player's reads;
//  - Whole: the connection is closed both ways, as when the server ends;
//    the player's next read or write meets it.
class X_Relay {
public:
  enum class Cut { Write_Side, Whole };

  explicit X_Relay(const std::string& server_display)
      : server_path_("/tmp/.X11-unix/X" + server_display.substr(1)) {
    // A display number no server holds: its lock file, as an X server makes
    // it, keeps servers that start meanwhile off it; the socket is in the
    // abstract namespace, where Xlib looks first.
    for (int number = 600; number < 1000 && listen_fd_ < 0; ++number) {
      const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
      int lock_fd = open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
      if (lock_fd < 0 && Lock_Is_Stale(lock)) {
        unlink(lock.c_str());
        lock_fd = open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
      }
      if (lock_fd < 0) continue;
      char pid[16];
      const int length = std::snprintf(pid, sizeof pid, "%10d\n", int(getpid()));
      const bool noted = write(lock_fd, pid, size_t(length)) == length;
      close(lock_fd);
      const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
      std::memcpy(address.sun_path + 1, name.data(), name.size());
      const socklen_t size = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
      if (noted && fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
          listen(fd, 8) == 0) {
        listen_fd_ = fd;
        lock_ = lock;
        display_ = ":" + std::to_string(number);
        break;
      }
      if (fd >= 0) close(fd);
      unlink(lock.c_str());
    }
    if (listen_fd_ >= 0) accepting_ = std::thread([this] { Accept(); });
  }
  ~X_Relay() {
    stopping_ = true;
    if (accepting_.joinable()) accepting_.join();
    std::vector<std::unique_ptr<Link>> links;
    {
      std::lock_guard<std::mutex> hold(lock_links_);
      links.swap(links_);
    }
    for (auto& link : links) {
      shutdown(link->player, SHUT_RDWR);
      shutdown(link->server, SHUT_RDWR);
      for (std::thread& relay : link->relays) relay.join();
      close(link->player);
      close(link->server);
    }
    if (listen_fd_ >= 0) close(listen_fd_);
    if (!lock_.empty()) unlink(lock_.c_str());
  }
  X_Relay(const X_Relay&) = delete;
  X_Relay& operator=(const X_Relay&) = delete;

  bool Started() const { return listen_fd_ >= 0; }
  // ":N", for the player's DISPLAY.
  const std::string& Display() const { return display_; }
  // Cuts every connection the player has; connections it opens later are
  // closed as they come.
  void Cut_Off(Cut how) {
    std::lock_guard<std::mutex> hold(lock_links_);
    cut_ = true;
    for (auto& link : links_) Cut_Link(*link, how);
  }

private:
  // A lock whose process has ended (a test killed before its end).
  static bool Lock_Is_Stale(const std::string& lock) {
    const std::string text = Read_Fixture_File(lock);
    const long pid = std::strtol(text.c_str(), nullptr, 10);
    return pid > 0 && kill(pid_t(pid), 0) != 0 && errno == ESRCH;
  }

  struct Link {
    int player = -1, server = -1;
    std::vector<std::thread> relays;
  };

  static void Cut_Link(Link& link, Cut how) {
    if (how == Cut::Write_Side) {
      shutdown(link.player, SHUT_RD);
    } else {
      shutdown(link.player, SHUT_RDWR);
      shutdown(link.server, SHUT_RDWR);
    }
  }

  void Accept() {
    while (!stopping_) {
      pollfd p{listen_fd_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      const int player = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (player < 0) continue;
      const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::memcpy(address.sun_path, server_path_.c_str(), server_path_.size() + 1);
      std::lock_guard<std::mutex> hold(lock_links_);
      if (cut_ || server < 0 || connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(player);
        if (server >= 0) close(server);
        continue;
      }
      auto link = std::make_unique<Link>();
      link->player = player;
      link->server = server;
      link->relays.emplace_back([this, player, server] { Relay(player, server); });
      link->relays.emplace_back([this, player, server] { Relay(server, player); });
      links_.push_back(std::move(link));
    }
  }

  // Relays from `from` to `to` until either side ends; a natural end is
  // passed on (the player's or the server's close), a cut is not.
  void Relay(int from, int to) {
    std::vector<char> bytes(1 << 16);
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 32)];
    for (;;) {
      iovec in{bytes.data(), bytes.size()};
      msghdr message{};
      message.msg_iov = &in;
      message.msg_iovlen = 1;
      message.msg_control = control;
      message.msg_controllen = sizeof control;
      const ssize_t got = recvmsg(from, &message, MSG_CMSG_CLOEXEC);
      if (got <= 0) break;
      std::vector<int> passed;
      for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS)
          for (size_t i = 0; i < (c->cmsg_len - CMSG_LEN(0)) / sizeof(int); ++i)
            passed.push_back(reinterpret_cast<int*>(CMSG_DATA(c))[i]);
      bool sent = true;
      for (size_t done = 0; sent && done < size_t(got);) {
        iovec out{bytes.data() + done, size_t(got) - done};
        msghdr forward{};
        forward.msg_iov = &out;
        forward.msg_iovlen = 1;
        alignas(cmsghdr) char forward_control[CMSG_SPACE(sizeof(int) * 32)];
        if (done == 0 && !passed.empty()) {
          forward.msg_control = forward_control;
          forward.msg_controllen = CMSG_SPACE(sizeof(int) * passed.size());
          cmsghdr* c = CMSG_FIRSTHDR(&forward);
          c->cmsg_level = SOL_SOCKET;
          c->cmsg_type = SCM_RIGHTS;
          c->cmsg_len = CMSG_LEN(sizeof(int) * passed.size());
          std::memcpy(CMSG_DATA(c), passed.data(), sizeof(int) * passed.size());
        }
        const ssize_t put = sendmsg(to, &forward, MSG_NOSIGNAL);
        if (put <= 0)
          sent = false;
        else
          done += size_t(put);
      }
      for (int fd : passed) close(fd);
      if (!sent) break;
    }
    std::lock_guard<std::mutex> hold(lock_links_);
    if (!cut_ && !stopping_) shutdown(to, SHUT_WR);
  }

  std::string server_path_, display_, lock_;
  int listen_fd_ = -1;
  std::atomic<bool> stopping_{false};
  bool cut_ = false; // under lock_links_
  std::mutex lock_links_;
  std::vector<std::unique_ptr<Link>> links_;
  std::thread accepting_;
};

// One player of a table: its game folder, how it was started and how it ended.
struct Player_Run {
  std::string name;   // the row, for failures
  std::string folder; // its game folder, the player's working folder
  int32_t value = 0;  // what its script writes into save 1
  pid_t pid = -1;     // the player while it is not reaped, then 0
  pid_t leader = -1;  // the terminal's session leader that started it, if any
  pid_t server = -1;  // an X server of its own it waits on, for the whole run
  int leader_reports = -1;
  int status = 0;
  bool ended = false;
  Clock::time_point asked;
  Machine_Delay since_asked; // the player's time from the request on

  Player_Run() = default;
  Player_Run(const Player_Run&) = delete;
  Player_Run& operator=(const Player_Run&) = delete;
  // A player left running (a failed case) is killed and reaped; only it:
  // a pid of 0 or less would name other processes.
  ~Player_Run() {
    if (pid > 0 && kill(pid, SIGKILL) == 0 && leader <= 0) waitpid(pid, nullptr, 0);
    if (leader > 0) waitpid(leader, nullptr, 0); // it ends once its player has
    if (leader_reports >= 0) close(leader_reports);
  }

  std::string File(const std::string& name) const { return Read_Fixture_File(folder + name); }
  bool Has(const std::string& name) const { return std::filesystem::exists(folder + name); }

  // Whether the player has ended, its status then noted.
  bool Poll_End() {
    if (ended) return true;
    if (leader > 0) {
      int reported = 0;
      if (read(leader_reports, &reported, sizeof reported) != ssize_t(sizeof reported)) return false;
      status = reported;
      waitpid(leader, nullptr, 0);
      leader = pid = 0;
    } else if (waitpid(pid, &status, WNOHANG) == pid) {
      pid = 0;
    } else {
      return false;
    }
    ended = true;
    return true;
  }
  bool Stopped() const { return pid > 0 && Process_State(pid) == 'T'; }

  // Waits until `done` holds, while the player runs and is not stopped;
  // false, with the failure, when it does not by `limit` or the player ends
  // or stops first.
  template <class Done> bool Wait_For(const char* what, Clock::duration limit, Done done) {
    Machine_Delay since;
    since.Begin(pid, server);
    const Clock::time_point end = Clock::now() + 10 * limit; // on a loaded machine, at most
    for (;;) {
      if (done()) return true;
      if (Poll_End()) {
        ADD_FAILURE() << name << ": the player ended before " << what << ": " << Status_Text(status) << "\n"
                      << Diagnostics();
        return false;
      }
      if (Stopped()) {
        ADD_FAILURE() << name << ": the player was stopped before " << what;
        return false;
      }
      if (since.Own_Time_Until_Now() >= limit || Clock::now() >= end) {
        ADD_FAILURE() << name << ": " << what << " did not come (" << since.Describe() << ")\n"
                      << Diagnostics();
        return false;
      }
      std::this_thread::sleep_for(milliseconds(20));
      since.Sample();
    }
  }
  bool Settles() {
    const Clock::time_point until = Clock::now() + Settle;
    return Wait_For("it settled", Settle + seconds(1), [&] { return Clock::now() >= until; });
  }
  // The end is asked for now.
  void Note_Asked() {
    asked = Clock::now();
    since_asked.Begin(pid, server);
  }
  // Whether the player's time since it was asked to end is within End_Limit.
  bool Within_End_Limit() {
    since_asked.Sample();
    // A player that has ended waits for the terminal's session leader to
    // report its status: that time is the test's.
    const char state = leader > 0 && !ended_unreported ? Process_State(pid) : 0;
    if (leader > 0 && (state == 'Z' || (state == 0 && kill(pid, 0) != 0))) ended_unreported = true;
    return (ended_unreported || since_asked.Own_Time_Until_Now() < End_Limit) &&
           Clock::now() < asked + 10 * End_Limit;
  }
  bool ended_unreported = false; // the player gone, its leader's report not read yet
  // Waits for the end it was asked for.
  bool Wait_For_End() {
    while (!Poll_End() && Within_End_Limit()) std::this_thread::sleep_for(milliseconds(10));
    if (!ended)
      ADD_FAILURE() << name << ": the player still runs " << End_Limit.count()
                    << " s of its own time after its end came (" << since_asked.Describe() << ")"
                    << (Stopped() ? " (stopped)" : "");
    return ended;
  }
  std::string Diagnostics() const {
    return File("stderr.txt") + File("Game_ErrorLog.txt") + Sanitizer_Reports(folder);
  }

  // The ending the test expected: the exit status, Game.ini written at the
  // end, the value in save 1's file, no sanitizer report.
  void Expect_Ended_Through_Its_Shutdown(int expected_status) {
    if (!ended) return;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == expected_status)
        << name << ": " << Status_Text(status) << ", not exit status " << expected_status << "\n"
        << Diagnostics();
    EXPECT_NE(File("Game.ini").find("Start=0\r\n"), std::string::npos)
        << name << ": Game.ini was not written at the end";
    EXPECT_EQ(Read_Saved_Number(folder, 1, Save_Variable), value)
        << name << ": the value written into save 1 did not reach its file";
    EXPECT_EQ(Sanitizer_Reports(folder), "") << name;
  }
};

// The player started as a job in the background of a terminal: a session
// leader of the test's (as a shell) has the terminal `slave` as its
// controlling terminal, with TOSTOP set, and starts the player in a process
// group of its own, which is not the terminal's foreground group; the
// leader stays its parent (the group is not orphaned) and reports the
// player's pid and then its wait status through a pipe.
bool Start_In_The_Background(Player_Run& run, Player_Start start, const std::string& slave) {
  int reports[2];
  if (pipe2(reports, O_CLOEXEC) != 0) return false;
  const pid_t leader = fork();
  if (leader < 0) return false;
  if (leader == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    std::signal(SIGHUP, SIG_IGN); // the leader outlives its terminal's hangup
    setsid();
    const int terminal = open(slave.c_str(), O_RDWR); // the session's controlling terminal
    // Nothing else of the test's stays open here (the other players' pipes).
    for (int fd = 3; fd < 4096; ++fd)
      if (fd != terminal && fd != reports[1]) close(fd);
    termios modes{};
    if (terminal < 0 || tcgetattr(terminal, &modes) != 0) _exit(122);
    modes.c_lflag |= TOSTOP;
    if (tcsetattr(terminal, TCSANOW, &modes) != 0) _exit(123);
    const pid_t player = fork();
    if (player == 0) {
      setpgid(0, 0);
      start.terminal = terminal;
      Exec_Player(start);
    }
    setpgid(player, player);
    if (write(reports[1], &player, sizeof player) != ssize_t(sizeof player)) _exit(124);
    int status = 0;
    while (waitpid(player, &status, 0) < 0 && errno == EINTR) {
    }
    if (write(reports[1], &status, sizeof status) != ssize_t(sizeof status)) _exit(125);
    _exit(0);
  }
  close(reports[1]);
  run.leader = leader;
  run.leader_reports = reports[0];
  pid_t player = 0;
  pollfd p{reports[0], POLLIN, 0};
  if (poll(&p, 1, 10000) <= 0 || read(reports[0], &player, sizeof player) != ssize_t(sizeof player))
    return false;
  run.pid = player;
  fcntl(reports[0], F_SETFL, O_NONBLOCK);
  return true;
}

struct Surroundings : Game_Folder_Test {};

#if PLAYER_TEST_X11
// Another client of the display destroys `window`, as any client may.
void Destroy_From_Another_Client(const std::string& display, Window window) {
  ::Display* other = XOpenDisplay(display.c_str());
  if (!other) return;
  XDestroyWindow(other, window);
  XSync(other, False);
  XCloseDisplay(other);
}
#endif

// The faults a player's surroundings bring, rather than a request: what the
// system sends for them (SIGPIPE, SIGXFSZ, SIGTTOU, SIGTTIN) and the writes
// that meet them.
enum class Fault {
  Pipe_Box,
  Pipe_Save_Report,
  Pipe_Display_Lost,
  Pipe_No_Sound_Device,
  Sound_Output_Gone,
  Post_Reset,
  Save_Past_Limit,
  Download_Past_Limit,
  Archive_Past_Limit,
  Background_Terminal,
  Opener_Signals,
  Processor_Time_Limit,
  Long_Title,
  Long_Clipboard,
  Window_Destroyed,
  No_Threads_From_The_Start,
  No_Threads_In_Play,
};

struct Fault_Row {
  Fault fault;
  const char* name;
};

const Fault_Row Fault_Rows[] = {
    {Fault::Pipe_Box,
     "standard output and error into a pipe whose reader ended: a box a script shows (its text to "
     "standard error first), then SIGTERM"},
    {Fault::Pipe_Save_Report,
     "standard output and error into a pipe whose reader ended: a save that cannot be written "
     "(reported again on standard error at the shutdown), then SIGTERM"},
    {Fault::Pipe_Display_Lost,
     "standard output and error into a pipe whose reader ended: the display lost (its X "
     "server ended; the handler's last line to standard error)"},
    {Fault::Pipe_No_Sound_Device,
     "standard output and error into a pipe whose reader ended before the start: no sound "
     "device (reported at the start), then SIGTERM"},
    {Fault::Sound_Output_Gone,
     "the sound output gone: SDL's disk driver writing into a FIFO whose reader ends, music "
     "playing, then SIGTERM"},
    {Fault::Post_Reset,
     "a download's connection reset by the server while the player sends its POST, then SIGTERM"},
    {Fault::Save_Past_Limit, "a save past the file-size limit (ulimit -f), then SIGTERM"},
    {Fault::Download_Past_Limit, "a downloaded file past the file-size limit, then SIGTERM"},
    {Fault::Archive_Past_Limit,
     "a downloaded archive past the file-size limit (its temporary file), then SIGTERM"},
    {Fault::Background_Terminal,
     "in the background of its terminal (TOSTOP; standard input the terminal too): a box a "
     "script shows writes to standard error there, then SIGTERM"},
    {Fault::Opener_Signals,
     "the desktop's opener of a page (260 with -1) notes its signals' dispositions, then SIGTERM"},
    {Fault::Processor_Time_Limit,
     "past its limit of processor time (ulimit -t) in a frame of long scripts: the system's SIGXCPU "
     "asks it to end"},
    {Fault::Long_Title,
     "a script sets a window title of 16 MiB, longer than the display takes (it refuses the "
     "request), then SIGTERM"},
    {Fault::Long_Clipboard,
     "a script puts a text of 16 MiB on the clipboard, longer than the display takes (it refuses the "
     "request), then SIGTERM"},
#if PLAYER_TEST_X11
    {Fault::Window_Destroyed,
     "its window destroyed by another client of the display while a name entry is open in a "
     "parallel event: the player ends as at a close"},
#endif
    {Fault::No_Threads_From_The_Start,
     "at its user's limit of processes and threads (ulimit -u) from the start: the window's watcher, "
     "the MIDI soundfont's loader and the sound's puller go without, then SIGTERM"},
    {Fault::No_Threads_In_Play,
     "its user's limit of processes and threads (ulimit -u) reached in play: streamed music's "
     "decoder, a download's worker and the sound's close at the end go without, then SIGTERM"},
};

// Once the test says "go", sets the system string `id` to a text of 16 MiB
// (1 KiB doubled 14 times), then marks that the script went on. Each
// doubling has a frame of its own, and the setting one more: the scripts of
// no frame near the 10 s after which the game stops them as a runaway, on a
// machine that gives the player a small share of its processors.
std::vector<Event_Command> Set_Long_System_String(int32_t id) {
  constexpr int32_t Letters = 3000004;
  std::vector<Event_Command> script = Until_File_Exists(Found, "go");
  script.insert(script.end(), {Make_Event_Command(122, {Letters, 0, 0}, {std::string(1024, 'x')}),
                               Make_Event_Command(179, {14}),
                               Make_Event_Command(122, {Letters, 1 | (1 << 8), Letters}, {}, 1),
                               Make_Event_Command(180, {1}, {}, 1), Make_Event_Command(498),
                               Make_Event_Command(122, {id, 1, Letters}), Mark("Past")});
  return script;
}
constexpr int32_t System_String_Clipboard = 9900057, System_String_Title = 9900060;

// The script of the row after the value is written into save 1.
std::vector<Event_Command> Script_Of(Fault fault, int32_t later_value, const Resetting_Server& resetting,
                                     const Test_Server& large) {
  std::vector<Event_Command> script;
  auto add = [&](const std::vector<Event_Command>& commands) {
    script.insert(script.end(), commands.begin(), commands.end());
  };
  // A small value into save 2, written when the step ends, and a mark once it is.
  const std::vector<Event_Command> later = {Make_Event_Command(222, {later_value, 2, Save_Variable}),
                                            Frames(1), Mark("Past")};
  switch (fault) {
  case Fault::Pipe_Box: add(Until_File_Exists(Found, "go")), add({Desktop_Box}); break;
  case Fault::Pipe_Save_Report:
    // A save whose name is a folder's: it cannot be read (reported in the
    // window, where the report waits) nor written; a wait that holds the
    // step leaves its write to the shutdown, which reports it on standard
    // error.
    add(Until_File_Exists(Found, "go"));
    add({Make_Event_Command(122, {Name, 0, 0}, {"Save/Folder.sav"}),
         Make_Event_Command(222, {1, Name, Save_Variable}), Make_Event_Command(1000, {5, 600000}, {""})});
    break;
  case Fault::Pipe_Display_Lost:
  case Fault::Pipe_No_Sound_Device:
  case Fault::Opener_Signals: break;
  case Fault::Sound_Output_Gone: add({Play_Music("BGM/tone.wav")}); break;
  case Fault::Post_Reset:
    add({Make_Event_Command(260, {2, 0, 16}, {resetting.Url("/post.txt"), "", std::string(4 << 20, 'p')}),
         Mark("Past")});
    break;
  case Fault::Save_Past_Limit:
    add({Frames(1), Mark("First")});
    add(Until_File_Exists(Found, "go"));
    add(Large_Save());
    add({Frames(1)});
    add(later);
    break;
  case Fault::Download_Past_Limit:
    add({Frames(1), Make_Event_Command(260, {2, 0}, {large.Url("/big.bin"), ""})});
    add(later);
    break;
  case Fault::Archive_Past_Limit:
    add({Frames(1), Make_Event_Command(260, {2, -5}, {large.Url("/pack.zip"), "Pack/"})});
    add(later);
    break;
  case Fault::Background_Terminal: add({Desktop_Box, Mark("Past")}); break;
  case Fault::Processor_Time_Limit: {
    // Copies of a text of a million letters, frame after frame, until the
    // limit comes.
    constexpr int32_t Letters = 3000004, Copy = 3000005;
    add(Until_File_Exists(Found, "go"));
    add({Make_Event_Command(122, {Letters, 0, 0}, {std::string(1000, 'x')}), Make_Event_Command(179, {10}),
         Make_Event_Command(122, {Letters, 1 | (1 << 8), Letters}, {}, 1), Make_Event_Command(498),
         Mark("Past"), Make_Event_Command(170), Make_Event_Command(179, {100}, {}, 1),
         Make_Event_Command(122, {Copy, 1, Letters}, {}, 2), Make_Event_Command(498, {}, {}, 1), Frames(1),
         Make_Event_Command(498)});
    break;
  }
  case Fault::Long_Title: add(Set_Long_System_String(System_String_Title)); break;
  case Fault::Long_Clipboard: add(Set_Long_System_String(System_String_Clipboard)); break;
  case Fault::No_Threads_In_Play: add(Until_File_Exists(Found, "go")); [[fallthrough]];
  case Fault::No_Threads_From_The_Start:
    add({Play_Music("BGM/tone.wav"), Make_Event_Command(260, {2, 0}, {large.Url("/big.bin"), ""}), Frames(1),
         Mark("Past")});
    break;
  case Fault::Window_Destroyed:
    // A name entry the person never answers (its cancel allowed).
    add({Make_Event_Command(122, {Found, 3 | 0x1000, 8}, {}), Mark("Past")});
    break;
  }
  if (fault == Fault::Opener_Signals)
    add({Make_Event_Command(260, {0, -1}, {"http://example.invalid/", ""})});
  add({Frames(An_Hour)});
  return script;
}

} // namespace

// Every fault of the table, a player for each, side by side: the game meets
// it and goes on (its next command, a frame, a box or a program it starts),
// then SIGTERM (or the display's end) ends it through its shutdown.
TEST_F(Surroundings, AFaultOfThePlayersSurroundingsFailsTheWriteThatMeetsItAndTheGameGoesOn) {
  X_Server desktop;
  if (!desktop.Started()) GTEST_SKIP() << "no X server can be started here (Xvfb)";
#if PLAYER_TEST_X11
  X_Desktop desk(desktop.Display());
  ASSERT_TRUE(desk.Open());
#endif
  Resetting_Server resetting;
  Test_Server large({{"/big.bin", Reply(std::string(Past_The_Limit, 'b'), "application/octet-stream")},
                     {"/pack.zip", Reply(std::string(Past_The_Limit, 'z'), "application/zip")}});

  struct Run : Player_Run {
    const Fault_Row* row = nullptr;
    Player_Start start;
    int32_t later_value = 0;
    int pipe_reader = -1, pipe_writer = -1; // the player's standard output and error
    int sound_reader = -1;
    size_t sound_bytes = 0;
    int terminal = -1; // the terminal's master side
    std::string terminal_text;
    std::unique_ptr<X_Server> own_server;
    std::string first_save;      // save 1's file before the write past the limit
    unsigned long window = 0;    // the player's X window
    std::vector<pid_t> sleepers; // processes of its user that fill its limit of tasks
    ~Run() {
      for (pid_t sleeper : sleepers) kill(sleeper, SIGKILL), waitpid(sleeper, nullptr, 0);
      for (int fd : {pipe_reader, pipe_writer, sound_reader})
        if (fd >= 0) close(fd);
      if (pid > 0) kill(pid, SIGKILL); // before the terminal goes
      if (terminal >= 0) close(terminal);
    }
    // Takes what the terminal and the pipe hold, so that neither fills.
    void Drain() {
      char buffer[4096];
      for (ssize_t n; terminal >= 0 && (n = read(terminal, buffer, sizeof buffer)) > 0;)
        terminal_text.append(buffer, size_t(n));
      for (ssize_t n; pipe_reader >= 0 && (n = read(pipe_reader, buffer, sizeof buffer)) > 0;) {
      }
    }
    void Close_Pipe_Reader() {
      Drain();
      if (pipe_reader >= 0) close(pipe_reader);
      pipe_reader = -1;
    }
  };
  std::vector<std::unique_ptr<Run>> runs;
  for (const Fault_Row& row : Fault_Rows) {
    if ((row.fault == Fault::No_Threads_From_The_Start || row.fault == Fault::No_Threads_In_Play) &&
        getuid() == 0 && !User_Reaches_The_Player(Private_User(0))) {
      std::fprintf(stderr, "Left out, as an ordinary user cannot reach the player built here: %s\n",
                   row.name);
      continue;
    }
    auto run = std::make_unique<Run>();
    const size_t i = runs.size();
    run->row = &row;
    run->name = row.name;
    run->folder = folder + "player" + std::to_string(i) + "/";
    run->value = 100 + int32_t(i);
    run->later_value = 500 + int32_t(i);
    Write_Game(run->folder, run->value, Script_Of(row.fault, run->later_value, resetting, large),
               row.fault == Fault::No_Threads_From_The_Start);
    if (HasFatalFailure()) return;
    Player_Start& start = run->start;
    start.folder = run->folder;
    switch (row.fault) {
    case Fault::Pipe_Box:
    case Fault::Pipe_Save_Report:
    case Fault::Pipe_Display_Lost:
    case Fault::Pipe_No_Sound_Device: {
      int ends[2];
      ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
      run->pipe_reader = ends[0];
      run->pipe_writer = start.output = ends[1];
      fcntl(run->pipe_reader, F_SETFL, O_NONBLOCK);
      if (row.fault == Fault::Pipe_No_Sound_Device) {
        start.audio = "no_such_driver";
        run->Close_Pipe_Reader();
      }
      if (row.fault == Fault::Pipe_Display_Lost) {
        run->own_server = std::make_unique<X_Server>();
        ASSERT_TRUE(run->own_server->Started());
        start.display = run->own_server->Display();
      } else if (row.fault != Fault::Pipe_No_Sound_Device) {
        start.display = desktop.Display();
      }
      if (row.fault == Fault::Pipe_Save_Report)
        std::filesystem::create_directories(run->folder + "Save/Folder.sav");
      break;
    }
    case Fault::Sound_Output_Gone: {
      start.audio = "disk";
      start.audio_file = run->folder + "sound.fifo";
      ASSERT_EQ(mkfifo(start.audio_file.c_str(), 0600), 0);
      run->sound_reader = open(start.audio_file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(run->sound_reader, 0);
      break;
    }
    case Fault::Save_Past_Limit:
    case Fault::Download_Past_Limit:
    case Fault::Archive_Past_Limit: start.file_size_limit = File_Size_Limit; break;
    case Fault::Background_Terminal:
      run->terminal = open("/dev/ptmx", O_RDWR | O_NOCTTY | O_CLOEXEC);
      ASSERT_GE(run->terminal, 0);
      ASSERT_EQ(grantpt(run->terminal), 0);
      ASSERT_EQ(unlockpt(run->terminal), 0);
      fcntl(run->terminal, F_SETFL, O_NONBLOCK);
      break;
    case Fault::Opener_Signals: {
      start.display = desktop.Display();
      std::filesystem::create_directories(run->folder + "bin");
      // The opener reads its own status with the shell's builtins: a
      // program it started would see the shell's mask while it forks.
      std::ofstream(run->folder + "bin/xdg-open")
          << "#!/bin/sh\nwhile read -r name value; do\n  case $name in SigBlk:|SigIgn:) printf '%s\\t%s\\n' "
             "\"$name\" \"$value\";; esac\ndone < /proc/self/status > '"
          << run->folder << "signals.part'\nmv '" << run->folder << "signals.part' '" << run->folder
          << "opener.signals'\n";
      std::filesystem::permissions(run->folder + "bin/xdg-open", std::filesystem::perms::owner_all);
      break;
    }
    case Fault::Post_Reset: break;
    case Fault::Processor_Time_Limit: break;
    case Fault::Long_Title:
    case Fault::Long_Clipboard:
      // The player's write waits until the display has taken in all 16 MiB
      // of the request it refuses: on a server of its own, which serves no
      // other player meanwhile.
      run->own_server = std::make_unique<X_Server>();
      ASSERT_TRUE(run->own_server->Started());
      start.display = run->own_server->Display();
      run->server = run->own_server->Pid();
      break;
    case Fault::Window_Destroyed: start.display = desktop.Display(); break;
    case Fault::No_Threads_From_The_Start:
    case Fault::No_Threads_In_Play:
      start.display = desktop.Display();
      start.soundfont = run->folder + "silent.sf2";
      // A user of its own when the test is root's: the other's tasks do
      // not count.
      start.user = getuid() != 0 ? getuid() : Private_User(row.fault == Fault::No_Threads_In_Play);
      // From the start, its user is past the limit; in play, it is filled
      // up to it once the game runs.
      start.thread_limit = row.fault == Fault::No_Threads_From_The_Start ? 0 : Tasks_Of_User(start.user) + 64;
      // The player's folder is its user's.
      if (getuid() == 0) {
        lchown(run->folder.c_str(), start.user, start.user);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(run->folder))
          lchown(entry.path().c_str(), start.user, start.user);
      }
      break;
    }
    runs.push_back(std::move(run));
  }

  for (auto& run : runs) {
    if (run->row->fault == Fault::Background_Terminal) {
      ASSERT_TRUE(Start_In_The_Background(*run, run->start, ptsname(run->terminal))) << run->name;
      continue;
    }
    run->pid = fork();
    if (run->pid == 0) Exec_Player(run->start);
    ASSERT_GT(run->pid, 0) << run->name;
    if (run->pipe_writer >= 0) close(run->pipe_writer), run->pipe_writer = -1; // the player's alone
  }

  // Each player runs its game, meets its fault and goes on.
  std::vector<Run*> going_on;
  for (auto& run : runs) {
    run->Drain();
    if (!run->Wait_For("the game's script ran", Start_Limit, [&] {
          run->Drain();
          return run->Has("Running");
        }))
      continue;
    // The start wrote Game.ini; only the shutdown writes it again.
    std::filesystem::remove(run->folder + "Game.ini");
    bool went_on = true;
    switch (run->row->fault) {
    case Fault::Pipe_Box:
      run->Close_Pipe_Reader();
      std::ofstream(run->folder + "go").put('g');
      // The box is the desktop's, in a process of its own.
      went_on = run->Wait_For("the box", Go_On_Limit, [&] { return !Children_Of(run->pid).empty(); });
      break;
    case Fault::Pipe_Save_Report:
      run->Close_Pipe_Reader();
      std::ofstream(run->folder + "go").put('g');
      went_on = run->Wait_For("the report of the save", Go_On_Limit,
                              [&] { return Count_Of(run->File("Game_ErrorLog.txt"), "Folder.sav") >= 1; });
      break;
    case Fault::Pipe_Display_Lost: run->Close_Pipe_Reader(); break;
    case Fault::Pipe_No_Sound_Device: break; // the start reported it
    case Fault::Sound_Output_Gone: {
      went_on = run->Wait_For("the sound in its output", Go_On_Limit, [&] {
        char buffer[8192];
        for (ssize_t n; (n = read(run->sound_reader, buffer, sizeof buffer)) > 0;)
          run->sound_bytes += size_t(n);
        return run->sound_bytes >= 32768;
      });
      close(run->sound_reader);
      run->sound_reader = -1;
      const int ticks = Ticks_Of(run->folder);
      went_on = went_on && run->Wait_For("60 frames after the output went", Go_On_Limit,
                                         [&] { return Ticks_Of(run->folder) >= ticks + 6; });
      break;
    }
    case Fault::Save_Past_Limit:
      went_on = run->Wait_For("the first save", Go_On_Limit, [&] { return run->Has("First"); });
      run->first_save = run->File("Save/SaveData01.sav");
      std::ofstream(run->folder + "go").put('g');
      went_on =
          went_on && run->Wait_For("the script's next save", Go_On_Limit, [&] { return run->Has("Past"); });
      break;
    case Fault::Post_Reset:
    case Fault::Download_Past_Limit:
    case Fault::Archive_Past_Limit:
    case Fault::No_Threads_From_The_Start:
      went_on = run->Wait_For("the script's next command", Go_On_Limit, [&] { return run->Has("Past"); });
      break;
    case Fault::Background_Terminal:
      went_on = run->Wait_For("the script's next command", Go_On_Limit, [&] {
        run->Drain();
        return run->Has("Past");
      });
      break;
    case Fault::Opener_Signals:
      went_on = run->Wait_For("the opener", Go_On_Limit, [&] { return run->Has("opener.signals"); });
      break;
    case Fault::No_Threads_In_Play: {
      run->sleepers = Fill_Tasks_Of_User(run->start.user, run->start.thread_limit);
      // A user of the test's own holds exactly its player's tasks and its
      // sleepers; the runner's own user holds its other programs as well.
      if (getuid() == 0)
        EXPECT_GE(Tasks_Of_User(run->start.user), run->start.thread_limit)
            << run->name << ": its user's tasks did not reach the limit";
      std::ofstream(run->folder + "go").put('g');
      went_on = run->Wait_For("the script's next command", Go_On_Limit, [&] { return run->Has("Past"); });
      break;
    }
    case Fault::Processor_Time_Limit:
      std::ofstream(run->folder + "go").put('g');
      went_on = run->Wait_For("the long scripts", Go_On_Limit, [&] { return run->Has("Past"); });
      break;
    case Fault::Long_Title:
    case Fault::Long_Clipboard: {
      // The refusal comes back with the display's next answer: frames past it.
      std::ofstream(run->folder + "go").put('g');
      went_on = run->Wait_For("the script's next command", Go_On_Limit, [&] { return run->Has("Past"); });
      const int ticks = Ticks_Of(run->folder);
      went_on = went_on && run->Wait_For("60 frames after the refused request", Go_On_Limit,
                                         [&] { return Ticks_Of(run->folder) >= ticks + 6; });
      break;
    }
    case Fault::Window_Destroyed: {
      // The entry waits; the frames go on around it.
      const int ticks = Ticks_Of(run->folder);
      went_on = run->Wait_For("60 frames with the entry open", Go_On_Limit,
                              [&] { return Ticks_Of(run->folder) >= ticks + 6; });
      went_on = went_on && !run->Has("Past");
#if PLAYER_TEST_X11
      run->window = desk.Window_Of(run->pid, Clock::now() + Go_On_Limit);
      EXPECT_NE(run->window, 0u) << run->name << ": the player's window was not found";
      went_on = went_on && run->window != 0;
#endif
      break;
    }
    }
    if (went_on) going_on.push_back(run.get());
  }

  // Each is ended as a desktop ends it, one after another; the one with a
  // limit of processor time as the system ends it: a second past the time
  // it has used (the system asks a program past its soft limit to end with
  // SIGXCPU, every second, and kills it at the hard one).
  for (Run* run : going_on) {
    run->Note_Asked();
    if (run->row->fault == Fault::Pipe_Display_Lost) run->own_server.reset();
#if PLAYER_TEST_X11
    else if (run->row->fault == Fault::Window_Destroyed)
      Destroy_From_Another_Client(desktop.Display(), run->window);
#endif
    else if (run->row->fault != Fault::Processor_Time_Limit)
      kill(run->pid, SIGTERM);
    else {
      const rlim_t used = rlim_t(Processor_Seconds_Of(run->pid));
      const rlimit limit = {used + 1, used + 120};
      EXPECT_EQ(prlimit(run->pid, RLIMIT_CPU, &limit, nullptr), 0) << run->name;
    }
    while (!run->Poll_End() && run->Within_End_Limit()) {
      run->Drain(); // the terminal takes what the shutdown writes there
      std::this_thread::sleep_for(milliseconds(10));
    }
    if (!run->Wait_For_End()) continue;
    run->Expect_Ended_Through_Its_Shutdown(run->row->fault == Fault::Pipe_Display_Lost ? 1 : 0);
    switch (run->row->fault) {
    case Fault::Save_Past_Limit:
      EXPECT_FALSE(run->first_save.empty()) << run->name;
      EXPECT_TRUE(run->File("Save/SaveData01.sav") == run->first_save)
          << run->name << ": the old save did not stay whole (" << run->File("Save/SaveData01.sav").size()
          << " bytes, " << run->first_save.size() << " before)";
      EXPECT_NE(run->File("Game_ErrorLog.txt").find("SaveData01"), std::string::npos)
          << run->name << ": the failed write was not reported\n"
          << run->File("Game_ErrorLog.txt");
      [[fallthrough]];
    case Fault::Download_Past_Limit:
    case Fault::Archive_Past_Limit:
      EXPECT_EQ(Read_Saved_Number(run->folder, 2, Save_Variable), run->later_value)
          << run->name << ": the save after the write past the limit did not reach its file";
      for (const char* left : {".~wtmp-", "_tmp", "big.bin"})
        for (const std::string& sub : {std::string(), std::string("Save/")})
          EXPECT_EQ(Files_Named(run->folder + sub, left), std::vector<std::string>())
              << run->name << ": left behind";
      break;
    case Fault::Pipe_Save_Report:
      EXPECT_GE(Count_Of(run->File("Game_ErrorLog.txt"), "Folder.sav"), 2)
          << run->name << ": the shutdown's report did not reach the log\n"
          << run->File("Game_ErrorLog.txt");
      break;
    case Fault::Post_Reset:
      EXPECT_GE(resetting.Resets(), 1) << run->name << ": the server saw no request";
      break;
    case Fault::Background_Terminal:
      run->Drain();
      EXPECT_NE(run->terminal_text.find("Saved."), std::string::npos)
          << run->name << ": the box's text did not reach the terminal:\n"
          << run->terminal_text;
      break;
    case Fault::Long_Title:
    case Fault::Long_Clipboard:
      EXPECT_EQ(Count_Of(run->File("stderr.txt"), "The display refused a request"), 1)
          << run->name << ": the refusal was not noted once\n"
          << run->File("stderr.txt");
      break;
    case Fault::Opener_Signals: {
      // The C library's posix_spawn leaves its own two signals (32 and 33,
      // which programs of that library set up themselves) ignored.
      constexpr uint64_t Library_Signals = (uint64_t(1) << 31) | (uint64_t(1) << 32);
      const std::string noted = run->File("opener.signals");
      EXPECT_EQ(Signal_Set(noted, "SigBlk"), 0u) << run->name << ": the opener has signals blocked\n"
                                                 << noted;
      EXPECT_EQ(Signal_Set(noted, "SigIgn") & ~Library_Signals, 0u)
          << run->name << ": the opener has signals ignored\n"
          << noted;
      break;
    }
    default: break;
    }
  }
}

namespace {

// What the player does when its display goes.
enum class Display_State { Movie, Music, Desktop_Box };
struct Display_Row {
  Display_State state;
  X_Relay::Cut cut;
  const char* name;
  int runs;
};
// The write side is cut only while the player writes on its own, every
// frame: a desktop's box waits for its reads alone, and the box's process
// as well.
const Display_Row Display_Rows[] = {
    {Display_State::Movie, X_Relay::Cut::Write_Side, "a movie playing, its writes to the display failing", 5},
    {Display_State::Movie, X_Relay::Cut::Whole, "a movie playing, its connection closed", 5},
    {Display_State::Music, X_Relay::Cut::Write_Side, "music playing, its writes to the display failing", 5},
    {Display_State::Music, X_Relay::Cut::Whole, "music playing, its connection closed", 5},
    {Display_State::Desktop_Box, X_Relay::Cut::Whole, "a desktop box shown, the connections closed", 2},
};

} // namespace

// The display goes on the test's cue while the player plays a movie or
// music, or shows a desktop box, each row several times, its players side
// by side: each ends through the lost display's writes with status 1,
// never by a signal, however the loss meets it.
TEST_F(Surroundings, ADisplayThatGoesWhileThePlayerWritesToItEndsThePlayerThroughItsWrites) {
  X_Server desktop;
  if (!desktop.Started()) GTEST_SKIP() << "no X server can be started here (Xvfb)";
  Movie_Fixture film;
  film.frame_count = 600; // twenty seconds
  const std::string film_file = folder + "film.ogv";
  ASSERT_TRUE(Write_Movie_File(film_file, film));

  for (const Display_Row& row : Display_Rows) {
    struct Run : Player_Run {
      std::unique_ptr<X_Relay> relay;
    };
    std::vector<std::unique_ptr<Run>> runs;
    for (int i = 0; i < row.runs; ++i) {
      auto run = std::make_unique<Run>();
      run->name = std::string(row.name) + ", run " + std::to_string(i + 1);
      run->folder = folder + "player" + std::to_string(i) + "/";
      run->value = 100 + i;
      std::vector<Event_Command> script;
      switch (row.state) {
      case Display_State::Movie:
        script = {Show_Movie("Picture/film.ogv"), Mark("Playing"), Frames(An_Hour)};
        break;
      case Display_State::Music:
        script = {Play_Music("BGM/tone.wav"), Mark("Playing"), Frames(An_Hour)};
        break;
      case Display_State::Desktop_Box: script = {Mark("Playing"), Desktop_Box}; break;
      }
      Write_Game(run->folder, run->value, script);
      if (HasFatalFailure()) return;
      std::filesystem::create_directories(run->folder + "Data/Picture");
      std::filesystem::copy_file(film_file, run->folder + "Data/Picture/film.ogv");
      run->relay = std::make_unique<X_Relay>(desktop.Display());
      ASSERT_TRUE(run->relay->Started()) << run->name;
      runs.push_back(std::move(run));
    }
    for (auto& run : runs) {
      Player_Start start;
      start.folder = run->folder;
      start.display = run->relay->Display();
      run->pid = fork();
      if (run->pid == 0) Exec_Player(start);
      ASSERT_GT(run->pid, 0) << run->name;
    }
    for (auto& run : runs) {
      if (!run->Wait_For("the game's script ran", Start_Limit, [&] { return run->Has("Playing"); })) continue;
      pid_t box = 0; // the desktop's box, in a process of its own
      if (row.state == Display_State::Desktop_Box && !run->Wait_For("the box", Go_On_Limit, [&] {
            const std::vector<pid_t> children = Children_Of(run->pid);
            return (box = children.empty() ? 0 : children.front()) != 0;
          }))
        continue;
      // Frames of the movie or the music drawn meanwhile.
      if (!run->Settles()) continue;
      // The start wrote Game.ini; only the end writes it again.
      std::filesystem::remove(run->folder + "Game.ini");
      run->Note_Asked();
      run->relay->Cut_Off(row.cut);
      if (!run->Wait_For_End()) continue;
      run->Expect_Ended_Through_Its_Shutdown(1);
      // The box's process goes with the player (the player's child, it is
      // not reaped here).
      while (Lives(box) && run->Within_End_Limit()) std::this_thread::sleep_for(milliseconds(20));
      EXPECT_FALSE(Lives(box)) << run->name << ": the box's process stays";
    }
    if (HasFatalFailure()) return;
  }
}

// A sound output that stops taking what the player writes (a sound server
// that hangs: SDL's disk driver writing into a FIFO whose reader stays and
// reads no more) holds no end: SIGTERM ends the player through its
// shutdown.
TEST_F(Surroundings, ASoundOutputThatStopsTakingHoldsNoEnd) {
  Player_Run run;
  run.name = "a sound output that stops taking, music playing, then SIGTERM";
  run.folder = folder + "player/";
  run.value = 100;
  Write_Game(run.folder, run.value, {Play_Music("BGM/tone.wav"), Mark("Playing"), Frames(An_Hour)});
  if (HasFatalFailure()) return;
  Player_Start start;
  start.folder = run.folder;
  start.audio = "disk";
  start.audio_file = run.folder + "sound.fifo";
  ASSERT_EQ(mkfifo(start.audio_file.c_str(), 0600), 0);
  struct Reader {
    int fd;
    ~Reader() {
      if (fd >= 0) close(fd);
    }
  } reader{open(start.audio_file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)}; // it stays, and reads nothing
  ASSERT_GE(reader.fd, 0);
  run.pid = fork();
  if (run.pid == 0) Exec_Player(start);
  ASSERT_GT(run.pid, 0);
  // The FIFO fills within a fraction of a second of sound; the output then
  // takes nothing more.
  const bool playing =
      run.Wait_For("the music", Start_Limit, [&] { return run.Has("Playing"); }) &&
      run.Wait_For("60 frames with the output full", Go_On_Limit, [&] { return Ticks_Of(run.folder) >= 6; });
  if (playing) {
    // The start wrote Game.ini; only the shutdown writes it again.
    std::filesystem::remove(run.folder + "Game.ini");
    run.Note_Asked();
    kill(run.pid, SIGTERM);
    if (run.Wait_For_End()) run.Expect_Ended_Through_Its_Shutdown(0);
  }
}
