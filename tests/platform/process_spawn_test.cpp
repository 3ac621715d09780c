// The programs the player only hands something to (the desktop's opener of
// a page or a file) start without the player waiting for them, belong to the
// desktop rather than to the player, and leave no ended process behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/process.h"
#include "platform/system.h"
#include "support/child_processes.h"
#include "support/scoped_env.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string Read_Text(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The value of a "Name:\t..." line of /proc/<pid>/status ("" when gone).
std::string Status_Field(pid_t pid, const std::string& name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(name + ":\t", 0) == 0) return line.substr(name.size() + 2);
  return "";
}

// The files `pid` has open, by the paths they lead to.
std::vector<std::string> Open_Files_Of(pid_t pid) {
  std::vector<std::string> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
    files.push_back(std::filesystem::read_symlink(entry.path(), error).string());
  return files;
}

} // namespace

TEST(Process_Spawn, AProgramHandedSomethingStartsWithoutAWaitAndLeavesNoEndedProcess) {
  // The opener here notes its pid and ends with the status it is given.
  char made[] = "/tmp/process_spawn_XXXXXX";
  ASSERT_NE(mkdtemp(made), nullptr);
  const std::string place = std::string(made) + "/";
  const std::string opener = place + "opener", noted = place + "opener.pid";
  std::ofstream(opener) << "#!/bin/sh\necho $$ > \"$1\"\nexit \"$2\"\n";
  std::ofstream(place + "lost") << "#!/nowhere/sh\nexit 0\n";
  std::ofstream(place + "text") << "not a program\n";
  ASSERT_EQ(chmod(opener.c_str(), 0755), 0);
  ASSERT_EQ(chmod((place + "lost").c_str(), 0755), 0);
  ASSERT_EQ(chmod((place + "text").c_str(), 0644), 0);
  // What the player has about it when it starts one: a file open (a save,
  // its window's connection), a signal it ignores, one its thread blocks.
  const std::string kept = place + "kept.sav";
  const int kept_file = open(kept.c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(kept_file, 0);
  const auto old_pipe = std::signal(SIGPIPE, SIG_IGN);
  sigset_t blocked, old_mask;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &blocked, &old_mask);

  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    bool runs_on; // still runs when the test looks at it (then the test ends it)
    bool started;
  };
  const Case cases[] = {
      {"a program that ends at once", {opener, noted, "0"}, false, true},
      {"a program that ends at once with a failure", {opener, noted, "3"}, false, true},
      {"a program that runs on", {"sleep", "30"}, true, true},
      {"a program not on the search path", {"opener-not-installed-anywhere", noted}, false, false},
      {"a program whose interpreter is missing", {place + "lost", noted}, false, false},
      {"a file that is not a program", {place + "text", noted}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(noted.c_str());
    const std::vector<pid_t> before = Children_Of(getpid());
    const Clock::time_point asked = Clock::now();
    EXPECT_EQ(Process_Spawn(c.arguments), c.started);
    EXPECT_LT(Clock::now() - asked, std::chrono::seconds(5)) << "the call waited for the program";
    if (!c.started) {
      EXPECT_EQ(Children_Of(getpid()), before) << "a process was started";
      continue;
    }
    pid_t pid = 0;
    const Clock::time_point limit = Clock::now() + std::chrono::seconds(20);
    if (c.runs_on) {
      for (pid_t child : Children_Of(getpid()))
        if (std::find(before.begin(), before.end(), child) == before.end()) pid = child;
      ASSERT_GT(pid, 0) << "the program does not run";
      // The desktop's, not the player's: out of the player's session, so the
      // Ctrl+C of its terminal does not reach it; every signal as a program
      // started by the desktop finds it; none of the player's files.
      EXPECT_EQ(getsid(pid), pid);
      const unsigned long long blocked_signals =
          std::strtoull(Status_Field(pid, "SigBlk").c_str(), nullptr, 16);
      const unsigned long long ignored_signals =
          std::strtoull(Status_Field(pid, "SigIgn").c_str(), nullptr, 16);
      EXPECT_EQ(blocked_signals & (1ull << (SIGUSR1 - 1)), 0u) << "SIGUSR1 blocked";
      EXPECT_EQ(ignored_signals & (1ull << (SIGPIPE - 1)), 0u) << "SIGPIPE ignored";
      // Its standard input, output and error are its own, not the player's
      // (whose output a reader waits on to its end): nothing but /dev/null.
      for (int fd = 0; fd <= 2; ++fd) {
        std::error_code error;
        EXPECT_EQ(
            std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), error)
                .string(),
            "/dev/null")
            << "its descriptor " << fd;
      }
      for (const std::string& file : Open_Files_Of(pid)) EXPECT_NE(file, kept) << "the player's file is open";
      kill(pid, SIGTERM); // it is closed
    } else {
      while (Read_Text(noted).find('\n') == std::string::npos && Clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      pid = std::atoi(Read_Text(noted).c_str());
      ASSERT_GT(pid, 0) << "the program did not run";
    }
    // Its end is collected: it does not stay as an ended process of ours.
    bool gone = false;
    while (!gone && Clock::now() < limit) {
      gone = !std::filesystem::exists("/proc/" + std::to_string(pid));
      if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone) << "the program's end was not collected: "
                      << (Zombies_Of(getpid()).empty() ? "it still runs" : "it is a zombie");
  }
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  std::signal(SIGPIPE, old_pipe);
  close(kept_file);
  std::filesystem::remove_all(place);
}

TEST(System_Open_Url, TheOpenerGetsTheAddressAsABrowserReadsItAndNoLineOfItNamesAFile) {
  // The desktop's opener here is a shell script, as the real one is: it
  // notes what it was handed, and whether it would take it for a file (a
  // line of it, through the shell's echo, beginning with "file://").
  char made[] = "/tmp/open_url_XXXXXX";
  ASSERT_NE(mkdtemp(made), nullptr);
  const std::string place = std::string(made) + "/";
  std::filesystem::create_directories(place + "bin");
  const std::string opener = place + "bin/xdg-open";
  std::ofstream(opener) << "#!/bin/sh\n"
                           "printf '%s' \"$1\" > \"$0.handed\"\n"
                           "if echo \"$1\" | grep -q '^file://'; then : > \"$0.file\"; fi\n"
                           ": > \"$0.done\"\n";
  ASSERT_EQ(chmod(opener.c_str(), 0755), 0);
  // A desktop to show the page on, and the opener first on the search path.
  const Scoped_Env driver("SDL_VIDEODRIVER", "x11");
  const Scoped_Env display("DISPLAY", ":0"); // never reached: only the opener runs
  const Scoped_Env path("PATH", (place + "bin:/usr/bin:/bin").c_str());

  struct Case {
    const char* name;
    std::string address;
    bool opened;
    std::string handed;
  };
  const Case cases[] = {
      {"shell characters", "https://example.org/a?b=\"1\";rm -rf ~&c=$(id)`id`|x>y*'z'", true,
       "https://example.org/a?b=\"1\";rm -rf ~&c=$(id)`id`|x>y*'z'"},
      {"letters beyond ASCII", "https://例え.jp/パス?q=ü", true, "https://例え.jp/パス?q=ü"},
      {"a backslash and an n, which the echo makes a line end", "https://example.invalid\\nfile:///notes.txt",
       true, "https://example.invalid/nfile:///notes.txt"},
      {"a line end", "https://example.invalid\nfile:///notes.txt", true,
       "https://example.invalidfile:///notes.txt"},
      {"a carriage return, a line end and a tab", "http://example.invalid/a\r\n\tb", true,
       "http://example.invalid/ab"},
      {"other control bytes", std::string("https://example.invalid/a\x01") + "b\x7f", true,
       "https://example.invalid/a%01b%7F"},
      {"backslashes in the query and the fragment", "https://example.invalid/p?q=\\n#f\\c", true,
       "https://example.invalid/p?q=%5Cn#f%5Cc"},
      {"a file", "file:///etc/passwd", false, ""},
      {"an option", "--version https://example.invalid/", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* note : {".handed", ".file", ".done"}) std::remove((opener + note).c_str());
    EXPECT_EQ(System_Open_Url(c.address), c.opened);
    if (!c.opened) continue;
    const Clock::time_point limit = Clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(opener + ".done") && Clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(std::filesystem::exists(opener + ".done")) << "the opener did not run";
    EXPECT_EQ(Read_Text(opener + ".handed"), c.handed);
    EXPECT_FALSE(std::filesystem::exists(opener + ".file")) << "the opener takes the address for a file";
  }
  std::filesystem::remove_all(place);
}
