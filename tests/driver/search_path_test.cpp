// No program the player starts is a file of the game's folder, the player's
// working folder, whatever the search path it was started with: an empty
// entry ("PATH=$EXTRA:$PATH" with nothing in EXTRA makes one) or a relative
// one names that folder, or a folder in it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "support/game_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;
using Search_Path = Game_Folder_Test;

// A display no X server serves: the desktop's box is asked for, and the
// window cannot open.
constexpr const char* Unserved_Display = ":65001";

// The Game executable in `game` with `path` as its search path; its exit
// status, or -1 when it did not end within a minute.
int Run_Player(const std::string& game, const std::string& path) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(game.c_str()) != 0) _exit(120);
    const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err >= 0) dup2(err, 2);
    setenv("PATH", path.c_str(), 1);
    setenv("DISPLAY", Unserved_Display, 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    execl(GAME_EXECUTABLE, "Game", static_cast<char*>(nullptr));
    _exit(121);
  }
  if (pid < 0) return -1;
  const Clock::time_point limit = Clock::now() + std::chrono::seconds(60);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) != pid) {
    if (Clock::now() >= limit) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST_F(Search_Path, NoProgramThePlayerStartsIsAFileOfTheGameFolder) {
  if (std::filesystem::exists(std::string("/tmp/.X11-unix/X") + (Unserved_Display + 1)))
    GTEST_SKIP() << "an X server serves " << Unserved_Display;
  // The game folder holds no game: the start reports it in the desktop's
  // box, which the window library shows through a box program it looks for
  // on the search path, and ends. The folder and a folder in it hold a
  // program of that name that leaves a mark.
  std::filesystem::create_directories(folder + "bin");
  for (const std::string at : {"", "bin/"}) {
    const std::string program = folder + at + "zenity";
    std::ofstream(program) << "#!/bin/sh\n: > '" << folder << "ran'\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  }
  const std::string system = "/usr/bin:/bin";
  struct Case {
    const char* name;
    std::string path;
  };
  const Case cases[] = {
      {"an empty entry first", ":" + system},         {"an empty entry last", system + ":"},
      {"an empty entry between", "/usr/bin::/bin"},   {"an empty search path", ""},
      {"the working folder as \".\"", ".:" + system}, {"a folder in the working folder", "bin:" + system},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(folder + "ran");
    EXPECT_EQ(Run_Player(folder, c.path), 1) << Read_File("stderr.txt");
    EXPECT_FALSE(std::filesystem::exists(folder + "ran")) << "the game folder's program ran";
  }
}
