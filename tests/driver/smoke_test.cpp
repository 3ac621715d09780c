// The Game executable itself: its entry point starts the player in the
// folder it is started in.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "support/event_writer.h"
#include "support/game_fixture.h"

namespace {

using Smoke = Game_Folder_Test;

// Starts the executable in `folder` with standard error into "stderr.txt";
// the process id, or -1.
pid_t Start_Game_Executable(const std::string& folder) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (chdir(folder.c_str()) != 0) _exit(120);
  const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (err >= 0) dup2(err, 2);
  execl(GAME_EXECUTABLE, "Game", static_cast<char*>(nullptr));
  _exit(121);
}

// The exit code, or -1 when it did not end within the time.
int Wait_For_Exit(pid_t pid, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

} // namespace

TEST_F(Smoke, EntryPointLinks) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  // A folder without game data: the start-up reports it and ends with 1.
  pid_t pid = Start_Game_Executable(folder);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(Wait_For_Exit(pid, std::chrono::seconds(60)), 1) << Read_File("stderr.txt");
  EXPECT_FALSE(Read_File("stderr.txt").empty()) << "the report reaches standard error without a display";

  // A small game whose parallel common event makes a folder runs until the
  // desktop asks the player to end (SIGTERM), then shuts down normally: the
  // start marker in Game.ini is 0.
  Write_Minimal_Game();
  Common_Event_List list;
  list.Resize(1);
  list[0].start = 0x23; // parallel, always
  list[0].commands = {Make_Event_Command(1000, {1}, {"Running"}), Make_Event_Command(Event_Command_End_Code)};
  ASSERT_TRUE(Write_Common_Event_Dat(folder + "Data/BasicData/CommonEvent.dat", list));
  pid = Start_Game_Executable(folder);
  ASSERT_GT(pid, 0);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!std::filesystem::exists(folder + "Running") && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(std::filesystem::exists(folder + "Running")) << "the game's script ran";
  kill(pid, SIGTERM);
  EXPECT_EQ(Wait_For_Exit(pid, std::chrono::seconds(60)), 0) << Read_File("stderr.txt");
  EXPECT_NE(Read_File("Game.ini").find("Start=0\r\n"), std::string::npos) << Read_File("Game.ini");
}
