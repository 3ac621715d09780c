// A fresh world in a temporary folder for the text tests: reports go to the
// folder's error log, which the tests read back.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "data/file_layer.h"
#include "data/game_settings.h"
#include "platform/message_box.h"
#include "shell/game_paths.h"
#include "shell/globals.h"
#include "shell/run_settings.h"
#include "shell/screen_metrics.h"
#include "support/test_folder.h"

struct Text_Test : ::testing::Test {
  std::string folder, old_folder;

  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    folder = Enter_Test_Folder("text", old_folder);
    ASSERT_FALSE(folder.empty());
    Reset_World();
    File_Layer_Term(); // the game folder is the working folder until a test sets it
    The_Game_Settings = Game_Settings();
    Message_Box_Record(true);
    Message_Box_Clear_Recorded();
  }
  void TearDown() override {
    Message_Box_Record(false);
    Reset_World();
    File_Layer_Term();
    The_Game_Settings = Game_Settings();
    Leave_Test_Folder(folder, old_folder);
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
