// A game folder of its own for tests of the commands that reach files: the
// game folder entered as the working folder, a folder beside it that no
// command may touch (with a secret file), and links in the game folder that
// lead into it.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "data/file_layer.h"
#include "interpreter_harness.h"
#include "shell/game_paths.h"
#include "shell/globals.h"
#include "shell/run_settings.h"

struct Game_Folder_Test : Interpreter_Test {
  std::string root, game, outside, old_folder;

  void SetUp() override {
    Interpreter_Test::SetUp();
    char buffer[4096];
    old_folder = getcwd(buffer, sizeof buffer) ? buffer : "/tmp";
    char pattern[] = "/tmp/game_folder_XXXXXX";
    root = mkdtemp(pattern);
    game = root + "/game";
    outside = root + "/outside";
    std::filesystem::create_directories(game + "/Data/BasicData");
    std::filesystem::create_directories(game + "/deep");
    std::filesystem::create_directories(outside + "/sub");
    Write(outside + "/secret.txt", "SECRET");
    Write(outside + "/sub/secret.txt", "SECRET");
    symlink(outside.c_str(), (game + "/linkdir").c_str());   // absolute link out
    symlink("../outside", (game + "/out").c_str());          // relative link out
    symlink("../../outside", (game + "/deep/link").c_str()); // a link deeper in
    symlink((outside + "/secret.txt").c_str(), (game + "/secret_link.txt").c_str());
    symlink((outside + "/missing").c_str(), (game + "/dangling").c_str());
    ASSERT_EQ(chdir(game.c_str()), 0);
    File_Layer_Term();
    File_Set_Game_Folder(game);
    The_Game_Paths.exe_folder = game + "/";
    The_Game_Paths.data_folder = "Data/";
    The_Game_Paths.data_folder_path = game + "/Data/";
    The_Run_Settings.test_play = 1;
  }

  void TearDown() override {
    File_Layer_Term();
    (void)chdir(old_folder.c_str());
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    Interpreter_Test::TearDown();
  }

  // Runs one command as the main script for a few frames.
  void Run_Command(int32_t code, std::vector<int32_t> args, std::vector<std::string> strings,
                   int frames = 2) {
    Script script;
    script.Add(code, 0, std::move(args), std::move(strings));
    script.End();
    Start_Main(script);
    Run_Frames(frames);
  }

  static void Write(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
  }

  // Everything outside the game folder that a command could reach: each
  // entry of the test's root but the game folder, with its content.
  std::map<std::string, std::string> Outside_Snapshot() const {
    std::map<std::string, std::string> seen;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      const std::string path = it->path().string();
      if (path == game || path.rfind(game + "/", 0) == 0) {
        if (it->is_directory() && !it->is_symlink()) it.disable_recursion_pending();
        continue;
      }
      seen[path] = it->is_regular_file() ? Read(path) : "<folder>";
    }
    return seen;
  }
};
