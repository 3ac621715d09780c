// A request to end that comes while the player starts is acted on between
// the pieces of the start's long steps (each private font, each file of the
// staging folder's merge and each MiB of it, each database): the player goes
// straight to its shutdown, rather than end only once the whole step is
// done, by which time a second request after the grace would have killed it
// (with the start marker left in Game.ini, or a temporary file of the merge
// left behind). What a merge cut short did not move stays staged, whole,
// for the next start; the temporary a killed player's merge left is gone at
// the next start. Real Game processes, headless, each in a game folder of
// its own; the pieces each step takes are seen as the player opens their
// files. The second request comes after the grace of the player's own time
// (the time a loaded machine keeps it waiting for a processor is not its
// own: see support/machine_delay.h).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "support/event_writer.h"
#include "support/game_fixture.h"
#include "support/machine_delay.h"
#include "support/temporaries.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

// A collection of ten faces: registering it takes the player a while.
const char* const Large_Font = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
constexpr int Font_Count = 120;
// The staging folder's files: each one's merge (a copy of 32 MiB, flushed
// to the disk) takes the player a while.
constexpr int Staged_Count = 8;
constexpr size_t Staged_Size = size_t(32) << 20;
// The system database's rows of long texts: 96 MiB to read and check.
constexpr int Long_Rows = 96;
constexpr size_t Long_Text_Size = size_t(1) << 20;

std::string Numbered(const char* pattern, int n) {
  char name[32];
  std::snprintf(name, sizeof name, pattern, n);
  return name;
}

// The start's long steps.
enum class Step { Fonts, Staging_Merge, Databases };
struct Start_Row {
  Step step;
  const char* name;
  // Where the step's files lie (below the game folder) and their names in
  // the order the step takes them.
  std::string watched;
  std::vector<std::string> pieces;
  // The request comes once the player has opened this piece.
  size_t asked_at;
  // Whether the start has read Game.ini before the step (the shutdown then
  // writes it, its start marker cleared); else the file is left alone.
  bool reads_game_ini;
};

std::vector<std::string> Font_Names() {
  std::vector<std::string> names;
  for (int n = 0; n < Font_Count; ++n) names.push_back(Numbered("f%03d.ttc", n));
  return names;
}
std::vector<std::string> Staged_Names() {
  std::vector<std::string> names;
  for (int n = 0; n < Staged_Count; ++n) names.push_back(Numbered("part%d.bin", n));
  return names;
}

const Start_Row Rows[] = {
    {Step::Fonts, "registering 120 private fonts of the game folder", "", Font_Names(), 4, true},
    {Step::Staging_Merge,
     "merging a staging folder of eight files of 32 MiB into the data folder, after a player killed "
     "in its merge left a temporary file",
     "Data/_NetDownloadData/Big/", Staged_Names(), 1, false},
    {Step::Databases,
     "reading the three databases, the system one of 96 MiB",
     "Data/BasicData/",
     {"SysDataBase.dat", "DataBase.dat", "CDataBase.dat"},
     0,
     true},
};

// The files opened in a folder, as the system reports them.
class Opened_Files {
public:
  explicit Opened_Files(const std::string& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0 && inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_CREATE) < 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~Opened_Files() {
    if (fd_ >= 0) close(fd_);
  }
  Opened_Files(const Opened_Files&) = delete;
  Opened_Files& operator=(const Opened_Files&) = delete;
  bool Watching() const { return fd_ >= 0; }
  // The names opened (or made) since the last call, waiting up to `wait`
  // for the first.
  std::vector<std::string> Take(milliseconds wait) {
    std::vector<std::string> names;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, int(wait.count())) <= 0) return names;
    alignas(inotify_event) char buffer[16384];
    for (ssize_t n; (n = read(fd_, buffer, sizeof buffer)) > 0;)
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0) names.emplace_back(event->name);
        at += ssize_t(sizeof(inotify_event) + event->len);
      }
    return names;
  }

private:
  int fd_;
};

// A player left running (a failed case) is killed and reaped.
struct Reaper {
  pid_t pid = 0;
  ~Reaper() {
    if (pid > 0 && kill(pid, SIGKILL) == 0) waitpid(pid, nullptr, 0);
  }
};

pid_t Start_Player(const std::string& game) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (chdir(game.c_str()) != 0) _exit(120);
  const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (err >= 0) dup2(err, 2);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) std::signal(signal, SIG_DFL);
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  execl(GAME_EXECUTABLE, "Game", static_cast<char*>(nullptr));
  _exit(121);
}

// The index of `name` among the row's pieces, or -1.
int Piece_Of(const Start_Row& row, const std::string& name) {
  for (size_t i = 0; i < row.pieces.size(); ++i)
    if (row.pieces[i] == name) return int(i);
  return -1;
}

} // namespace

TEST_F(Game_Folder_Test, ARequestWhileThePlayerStartsEndsItBetweenTheStepsOfItsStart) {
  for (const Start_Row& row : Rows) {
    SCOPED_TRACE(row.name);
    const std::string game = folder + "game" + std::to_string(int(row.step)) + "/";
    Common_Event_List list;
    list.Resize(1);
    list[0].start = 0x23; // parallel, always
    list[0].commands = {Make_Event_Command(1000, {1}, {"Running"}),
                        Make_Event_Command(Event_Command_End_Code)};
    Database system = Plain_System_Database();
    if (row.step == Step::Databases) {
      std::vector<std::vector<std::string>> texts;
      for (int r = 0; r < Long_Rows; ++r) texts.push_back({std::string(Long_Text_Size, char('a' + r % 26))});
      Add_Db_Type(system, "long texts", {{"text", 2, 0}}, std::vector<std::string>(Long_Rows, "t"),
                  std::vector<std::vector<int32_t>>(Long_Rows), texts);
    }
    ASSERT_TRUE(Write_Small_Game(game, list, Default_Game_Dat(), system));
    if (row.step == Step::Fonts)
      for (const std::string& name : row.pieces) {
        std::error_code error;
        std::filesystem::create_hard_link(Large_Font, game + name, error);
        if (error) GTEST_SKIP() << "the font cannot be linked into the test's folder: " << error.message();
      }
    if (row.step == Step::Staging_Merge) {
      // A download brought new parts for the game's folder of them.
      std::filesystem::create_directories(game + row.watched);
      std::filesystem::create_directories(game + "Data/Big");
      for (size_t i = 0; i < row.pieces.size(); ++i)
        ASSERT_TRUE(
            Write_Fixture_File(game + row.watched + row.pieces[i], std::string(Staged_Size, char('a' + i))));
      // A player killed while it merged them (as `kill -9` or a crash ends
      // it) leaves the temporary file of the part it was copying.
      Opened_Files made(game + "Data/Big");
      ASSERT_TRUE(made.Watching());
      Reaper killed{Start_Player(game)};
      bool copying = false;
      for (const Clock::time_point limit = Clock::now() + seconds(60); !copying && Clock::now() < limit;)
        for (const std::string& name : made.Take(milliseconds(100)))
          copying = copying || name.find(".~wtmp-") != std::string::npos;
      ASSERT_TRUE(copying) << "the killed player did not begin the merge\n"
                           << Read_Fixture_File(game + "stderr.txt");
      kill(killed.pid, SIGKILL);
      waitpid(killed.pid, nullptr, 0);
      killed.pid = 0;
      ASSERT_FALSE(Temporaries_In(game + "Data/Big").empty()) << "the killed player left no temporary file";
    }

    Opened_Files opened(game + row.watched);
    ASSERT_TRUE(opened.Watching());
    Reaper player{Start_Player(game)};
    ASSERT_GT(player.pid, 0);
    // The request comes once the player has opened the row's piece; a second
    // one comes after the grace, as a desktop's logout sends it again.
    int highest = -1, status = -1;
    const Clock::time_point start_limit = Clock::now() + seconds(60);
    while (highest < int(row.asked_at) && Clock::now() < start_limit &&
           waitpid(player.pid, &status, WNOHANG) == 0)
      for (const std::string& name : opened.Take(milliseconds(20)))
        highest = std::max(highest, Piece_Of(row, name));
    ASSERT_GE(highest, int(row.asked_at)) << "the player did not reach the step\n"
                                          << Read_Fixture_File(game + "stderr.txt");
    Machine_Delay since;
    since.Begin(player.pid);
    kill(player.pid, SIGTERM);
    const Clock::time_point asked = Clock::now();
    const int highest_asked = highest;
    bool again = false;
    Clock::time_point sampled = asked;
    while (waitpid(player.pid, &status, WNOHANG) == 0) {
      for (const std::string& name : opened.Take(milliseconds(1)))
        highest = std::max(highest, Piece_Of(row, name));
      if (Clock::now() >= sampled + milliseconds(20)) since.Sample(), sampled = Clock::now();
      if (!again && since.Own_Time_Until_Now() > milliseconds(Process_End_Grace_Ms + 200)) {
        kill(player.pid, SIGTERM);
        again = true;
      }
      if (Clock::now() > asked + seconds(60)) kill(player.pid, SIGKILL);
    }
    player.pid = 0;
    for (const std::string& name : opened.Take(milliseconds(0)))
      highest = std::max(highest, Piece_Of(row, name));

    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the player ended with status " << status
        << (again ? ", after a second request (" + since.Describe() + ")" : "") << "\n"
        << Read_Fixture_File(game + "stderr.txt");
    // The piece under way when the request came may be finished, and the
    // next one begun; none after that.
    EXPECT_LE(highest, highest_asked + 1) << "the start went on with its step after the request";
    const std::string ini = Read_Fixture_File(game + "Game.ini");
    EXPECT_EQ(ini.find("Start=1"), std::string::npos) << "Game.ini keeps the start marker";
    if (row.reads_game_ini)
      EXPECT_NE(ini.find("Start=0\r\n"), std::string::npos) << "Game.ini was not written";
    else
      EXPECT_FALSE(std::filesystem::exists(game + "Game.ini")) << "the start went on to Game.ini";
    EXPECT_FALSE(std::filesystem::exists(game + "Running")) << "the game ran";
    EXPECT_EQ(Temporaries_In(game), std::vector<std::string>()) << "temporary files left";
    if (row.step == Step::Staging_Merge) {
      // Each part is either merged or still staged, whole; what was not
      // merged stays for the next start.
      int staged = 0;
      for (const std::string& name : row.pieces) {
        const std::string merged_file = game + "Data/Big/" + name, staged_file = game + row.watched + name;
        const bool merged = std::filesystem::exists(merged_file), kept = std::filesystem::exists(staged_file);
        EXPECT_NE(merged, kept) << name
                                << (merged ? " is merged and staged" : " is neither merged nor staged");
        if (merged || kept)
          EXPECT_EQ(std::filesystem::file_size(merged ? merged_file : staged_file), Staged_Size) << name;
        staged += kept;
      }
      EXPECT_GT(staged, 0) << "the whole staging folder was merged after the request";
    }
  }
}
