// A request to end that comes while the player starts is acted on between
// the start's long steps (each private font, each archive held in memory,
// each stage of the loading screen): the player goes straight to its
// shutdown, rather than end only once the whole start is done, by which
// time a second request after the grace would have killed it with the
// start marker left in Game.ini. A real Game process, headless, whose game
// folder holds many private fonts. The second request comes after the grace
// of the player's own time (the time a loaded machine keeps it waiting for
// a processor is not its own: see support/machine_delay.h).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <system_error>
#include <thread>

#include "support/event_writer.h"
#include "support/game_fixture.h"
#include "support/machine_delay.h"

namespace {

using Clock = std::chrono::steady_clock;

// A collection of ten faces: registering it takes the player a while.
const char* const Large_Font = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
constexpr int Font_Count = 120;

std::string Font_Name(int n) {
  char name[16];
  std::snprintf(name, sizeof name, "f%03d.ttc", n);
  return name;
}

// The numbers of the game's fonts that the player `pid` has in its memory
// now (the font library maps the files it reads).
void Note_Read_Fonts(pid_t pid, std::set<int>& seen) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  for (std::string line; std::getline(maps, line);) {
    const size_t slash = line.rfind('/');
    if (slash == std::string::npos) continue;
    const std::string name = line.substr(slash + 1);
    if (name.size() == 8 && name[0] == 'f' && name.ends_with(".ttc"))
      seen.insert(std::atoi(name.c_str() + 1));
  }
}

// A player left running (a failed case) is killed and reaped.
struct Reaper {
  pid_t pid;
  ~Reaper() {
    if (pid > 0 && kill(pid, SIGKILL) == 0) waitpid(pid, nullptr, 0);
  }
};

} // namespace

TEST_F(Game_Folder_Test, ARequestWhileThePlayerStartsEndsItBetweenTheStepsOfItsStart) {
  Common_Event_List list;
  list.Resize(1);
  list[0].start = 0x23; // parallel, always
  list[0].commands = {Make_Event_Command(1000, {1}, {"Running"}), Make_Event_Command(Event_Command_End_Code)};
  ASSERT_TRUE(Write_Small_Game(folder, list));
  for (int n = 0; n < Font_Count; ++n) {
    std::error_code error;
    std::filesystem::create_hard_link(Large_Font, folder + Font_Name(n), error);
    if (error) GTEST_SKIP() << "the font cannot be linked into the test's folder: " << error.message();
  }
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err >= 0) dup2(err, 2);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) std::signal(signal, SIG_DFL);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    execl(GAME_EXECUTABLE, "Game", static_cast<char*>(nullptr));
    _exit(121);
  }
  Reaper reaper{pid};
  // The request comes once the player registers its fifth font; a second
  // one comes after the grace, as a desktop's logout sends it again.
  std::set<int> seen;
  int status = -1;
  const Clock::time_point start_limit = Clock::now() + std::chrono::seconds(60);
  while (!seen.count(4) && Clock::now() < start_limit && waitpid(pid, &status, WNOHANG) == 0) {
    Note_Read_Fonts(pid, seen);
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  ASSERT_TRUE(seen.count(4)) << "the player registered no fonts\n" << Read_File("stderr.txt");
  Machine_Delay since;
  since.Begin(pid);
  kill(pid, SIGTERM);
  const Clock::time_point asked = Clock::now();
  const int highest_asked = *seen.rbegin();
  bool again = false;
  Clock::time_point sampled = asked;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    Note_Read_Fonts(pid, seen);
    if (Clock::now() >= sampled + std::chrono::milliseconds(20)) since.Sample(), sampled = Clock::now();
    if (!again && since.Own_Time_Until_Now() > std::chrono::milliseconds(Process_End_Grace_Ms + 200)) {
      kill(pid, SIGTERM);
      again = true;
    }
    if (Clock::now() > asked + std::chrono::seconds(60)) kill(pid, SIGKILL);
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  reaper.pid = 0;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the player ended with status " << status
      << (again ? ", after a second request (" + since.Describe() + ")" : "") << "\n"
      << Read_File("stderr.txt");
  // The font being registered when the request came may be finished, and
  // the next one begun; none after that.
  EXPECT_LE(*seen.rbegin(), highest_asked + 2) << "the start went on registering fonts after the request";
  EXPECT_NE(Read_File("Game.ini").find("Start=0\r\n"), std::string::npos)
      << "Game.ini keeps the start marker";
  EXPECT_FALSE(std::filesystem::exists(folder + "Running")) << "the game ran";
}
