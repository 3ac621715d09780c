// A game that restarts itself (1001, or 10001 with sub-code 14) starts the
// executable the player runs, whatever became of its file meanwhile: a new
// build put in its place, or the file removed. A restart that cannot be made
// (the file may no longer be run) is reported, and the player ends through
// its shutdown with status 1, its writes made, no new player in its place.
// Real Game processes, each started from a copy of the executable in its own
// game folder, headless, side by side.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/event_writer.h"
#include "support/game_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

enum class File_Change { None, Replaced, Removed, Not_Runnable };

struct Restart_Case {
  const char* name;
  File_Change change;
  bool extended; // 10001 sub-code 14, else 1001
};

const Restart_Case Cases[] = {
    {"1001, the executable as it was", File_Change::None, false},
    {"1001, a new build put in the executable's place", File_Change::Replaced, false},
    {"1001, the executable's file removed", File_Change::Removed, false},
    {"1001, the executable may no longer be run", File_Change::Not_Runnable, false},
    {"10001/14, a new build put in the executable's place", File_Change::Replaced, true},
    {"10001/14, the executable's file removed", File_Change::Removed, true},
    {"10001/14, the executable may no longer be run", File_Change::Not_Runnable, true},
};

constexpr int32_t Save_Variable = 2000003;

struct Restart_Run {
  const Restart_Case* c = nullptr;
  std::string folder;
  pid_t pid = -1;
  int status = -1;
  std::string restarted_name; // the restarted player's process name
  ~Restart_Run() {
    if (pid > 0 && kill(pid, SIGKILL) == 0) waitpid(pid, nullptr, 0);
  }
};

// Waits until `path` exists or the player `pid` ended; whether it exists.
bool Wait_For_File(const std::string& path, pid_t pid, Clock::time_point limit) {
  while (!std::filesystem::exists(path) && Clock::now() < limit) {
    siginfo_t info{};
    if (waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == pid) break; // it ended
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::filesystem::exists(path);
}

struct Restart_Test : Game_Folder_Test {
  // The game: a parallel common event marks that it runs and, once the
  // test's "Restart" is there, writes the row's value into save 1 and
  // restarts.
  void Write_Game(const Restart_Run& run, int32_t value) {
    const std::vector<Event_Command> wait_for_restart = Until_File_Exists(3000001, "Restart");
    Common_Event_List list;
    list.Resize(1);
    list[0].start = 0x23; // parallel, always
    list[0].commands = {Make_Event_Command(1000, {1}, {"Running"})};
    list[0].commands.insert(list[0].commands.end(), wait_for_restart.begin(), wait_for_restart.end());
    // In the restart's own frame: the value still waits for its write.
    list[0].commands.push_back(Make_Event_Command(222, {value, 1, Save_Variable}));
    list[0].commands.push_back(run.c->extended ? Make_Event_Command(10001, {14}) : Make_Event_Command(1001));
    list[0].commands.push_back(Make_Event_Command(Event_Command_End_Code));
    Database system = Start_Map_System_Database();
    Add_Plain_Types(system);
    ASSERT_TRUE(Write_Small_Game(run.folder, list, Default_Game_Dat(), system));
    std::filesystem::copy_file(GAME_EXECUTABLE, run.folder + "Game");
  }

  // The game the restart starts: it marks that it runs, and waits.
  static void Write_Restarted_Game(const Restart_Run& run) {
    Common_Event_List list;
    list.Resize(1);
    list[0].start = 0x23;
    list[0].commands = {Make_Event_Command(1000, {1}, {"Restarted"}), Make_Event_Command(180, {216000}),
                        Make_Event_Command(Event_Command_End_Code)};
    ASSERT_TRUE(Write_Common_Event_Dat(run.folder + "Data/BasicData/CommonEvent.dat", list));
  }

  // The copy of the executable in the run's folder, started there headless,
  // its standard error into stderr.txt.
  static pid_t Start_Player(const Restart_Run& run) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    if (chdir(run.folder.c_str()) != 0) _exit(120);
    const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err >= 0) dup2(err, 2);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) std::signal(signal, SIG_DFL);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    execl((run.folder + "Game").c_str(), "Game", static_cast<char*>(nullptr));
    _exit(121);
  }

  // What becomes of the executable's file while the player runs it.
  static void Change_The_File(const Restart_Run& run) {
    const std::string game = run.folder + "Game";
    switch (run.c->change) {
    case File_Change::None: break;
    case File_Change::Replaced:
      std::filesystem::copy_file(GAME_EXECUTABLE, run.folder + "Game.new");
      std::filesystem::rename(run.folder + "Game.new", game);
      break;
    case File_Change::Removed: std::filesystem::remove(game); break;
    case File_Change::Not_Runnable:
      std::filesystem::permissions(game,
                                   std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
      break;
    }
  }
};

} // namespace

TEST_F(Restart_Test, ARestartStartsTheExecutableItRunsOrIsReportedAndEndsThePlayer) {
  std::vector<std::unique_ptr<Restart_Run>> runs;
  for (const Restart_Case& c : Cases) {
    auto run = std::make_unique<Restart_Run>();
    run->c = &c;
    run->folder = folder + "game" + std::to_string(runs.size()) + "/";
    Write_Game(*run, 500 + int32_t(runs.size()));
    if (HasFatalFailure()) return;
    runs.push_back(std::move(run));
  }
  for (auto& run : runs) {
    run->pid = Start_Player(*run);
    ASSERT_GT(run->pid, 0) << run->c->name;
  }
  // Its start included, which takes seconds on a loaded machine.
  const Clock::time_point limit = Clock::now() + std::chrono::seconds(90);
  for (auto& run : runs) {
    ASSERT_TRUE(Wait_For_File(run->folder + "Running", run->pid, limit))
        << run->c->name << ": the game did not run\n"
        << Read_Fixture_File(run->folder + "stderr.txt");
    Change_The_File(*run);
    Write_Restarted_Game(*run);
    std::filesystem::remove(run->folder + "Game.ini");
    std::ofstream(run->folder + "Restart").put('r');
  }
  for (auto& run : runs) {
    const bool cannot = run->c->change == File_Change::Not_Runnable;
    if (!cannot && Wait_For_File(run->folder + "Restarted", run->pid, limit)) {
      std::ifstream(std::filesystem::path("/proc") / std::to_string(run->pid) / "comm") >>
          run->restarted_name;
      kill(run->pid, SIGTERM);
    }
    while (waitpid(run->pid, &run->status, WNOHANG) == 0 && Clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    run->pid = run->status == -1 ? run->pid : 0;
  }
  for (size_t i = 0; i < runs.size(); ++i) {
    const Restart_Run& run = *runs[i];
    const bool cannot = run.c->change == File_Change::Not_Runnable;
    const std::string stderr_text = Read_Fixture_File(run.folder + "stderr.txt");
    ASSERT_EQ(run.pid, 0) << run.c->name << ": the player still runs";
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == (cannot ? 1 : 0))
        << run.c->name << ": ended with status " << run.status << "\n"
        << stderr_text;
    EXPECT_EQ(std::filesystem::exists(run.folder + "Restarted"), !cannot)
        << run.c->name << ": " << (cannot ? "a new player started" : "no new player started") << "\n"
        << stderr_text;
    EXPECT_NE(Read_Fixture_File(run.folder + "Game.ini").find("Start=0\r\n"), std::string::npos)
        << run.c->name << ": Game.ini was not written at the end";
    EXPECT_EQ(Read_Saved_Number(run.folder, 1, Save_Variable), 500 + int32_t(i))
        << run.c->name << ": the value did not reach its save";
    if (cannot) {
      EXPECT_NE(Read_Fixture_File(run.folder + "Game_ErrorLog.txt").find("could not be restarted"),
                std::string::npos)
          << run.c->name << ": the failed restart was not reported";
      EXPECT_NE(stderr_text.find("could not be restarted"), std::string::npos) << run.c->name;
    } else {
      EXPECT_EQ(run.restarted_name, "Game") << run.c->name << ": the restarted player's process name";
    }
  }
}
