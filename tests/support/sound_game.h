// The offline mixer and a game folder for the sound manager's tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "data/file_layer.h"
#include "data/game_settings.h"
#include "platform/midi.h"
#include "platform/sound.h"
#include "shell/game_ini.h"
#include "shell/game_paths.h"
#include "shell/globals.h"
#include "shell/run_settings.h"
#include "support/game_version.h"

// Starts the offline mixer at `rate` (no MIDI library) and makes `folder`
// the game folder with an empty Data/: data version 250, music and effects on.
inline void Start_Offline_Sound_Game(const std::string& folder, int rate) {
  Midi_Unload_Library();
  Sound_Shutdown();
  Sound_Config config;
  config.offline = true;
  config.rate = rate;
  ASSERT_EQ(Sound_Init(config), 0);
  ASSERT_TRUE(Read_Game_Dat_Version(250));
  The_Config_Settings.SEandBGM = 3;
  The_Run_Settings.midi_enabled = 0;
  std::filesystem::create_directories(std::filesystem::path(folder) / "Data");
  File_Set_Game_Folder(folder + "/");
  The_Game_Paths.exe_folder = folder + "/";
  The_Game_Paths.data_folder = "Data/";
  The_Game_Paths.data_folder_path = folder + "/Data/";
}
