// A fresh world in a temporary folder for the text tests: reports go to the
// folder's error log, which the tests read back.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "data/game_settings.h"
#include "platform/message_box.h"
#include "shell/globals.h"
#include "shell/game_paths.h"
#include "shell/run_settings.h"
#include "shell/screen_metrics.h"

struct Text_Test : ::testing::Test {
  std::string folder, old_folder;

  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    char buffer[4096];
    old_folder = getcwd(buffer, sizeof buffer) ? buffer : "/tmp";
    folder = (std::filesystem::temp_directory_path() /
              ("text_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                 .string() +
             "/";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    ASSERT_EQ(chdir(folder.c_str()), 0);
    Reset_World();
    The_Game_Settings = Game_Settings();
    Message_Box_Record(true);
    Message_Box_Clear_Recorded();
  }
  void TearDown() override {
    Message_Box_Record(false);
    Reset_World();
    The_Game_Settings = Game_Settings();
    if (chdir(old_folder.c_str()) != 0) return;
    std::filesystem::remove_all(folder);
  }
  // What was reported so far; the log is emptied.
  std::string Take_Reports() {
    std::ifstream in(folder + "Game_ErrorLog.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    std::filesystem::remove(folder + "Game_ErrorLog.txt");
    return text.str();
  }
};
