// A temporary game folder for starting the player in-process: headless, on
// the virtual clock, message boxes recorded, the process exit caught.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "data/common_event.h"
#include "data/database_files.h"
#include "data/file_layer.h"
#include "data/game_settings.h"
#include "data/save_manager.h"
#include "data/tile_set.h"
#include "driver/frame_meter.h"
#include "driver/game_main.h"
#include "driver/main_scene.h"
#include "platform/clock.h"
#include "platform/graph.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/window.h"
#include "shell/game_paths.h"
#include "shell/globals.h"
#include "support/common_event_writer.h"
#include "support/data_file_writer.h"
#include "support/database_writer.h"
#include "support/map_writer.h"
#include "support/small_game.h"
#include "support/test_folder.h"
#include "support/tile_set_writer.h"

struct Process_Ended {
  int code;
};

// The number that save `slot` of the game in `game` (a folder ending in "/")
// keeps for `id`, read by the player's own reader once the game's settings
// and databases are read, as a load in the game reads it (0 when there is
// no such save).
inline int32_t Read_Saved_Number(const std::string& game, int slot, int32_t id) {
  File_Layer_Term();
  The_Game_Paths.exe_folder = game;
  The_Game_Paths.data_folder = "Data/";
  File_Set_Game_Folder(game);
  Load_Game_Settings(game + "Data/BasicData/Game.dat", false);
  Load_Databases(false);
  The_Save_Manager = Save_Manager();
  return Read_Save_Number(slot, id, "Save/SaveData");
}

struct Game_Folder_Test : ::testing::Test {
  std::string folder, old_folder;

  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    folder = Enter_Test_Folder("shell_game", old_folder);
    ASSERT_FALSE(folder.empty());
    Start_Afresh();
    Message_Box_Record(true);
    Message_Box_Clear_Recorded();
    Process_Set_Exit_Hook([](int code) { throw Process_Ended{code}; });
    Frame_Loop_Test_Hook = nullptr;
  }

  // The world as a new process finds it, for the next Run_Game: the images
  // an earlier game left go, as the return to the title deletes them.
  void Start_Afresh() {
    if (Library_Is_Initialised()) Library_End();
    Graph_Delete_All(0);
    Soft_Image_Delete_All();
    Reset_World();
    File_Layer_Term(); // the game folder is the working folder until the player sets it
    Reset_Frame_Meter();
    The_Game_Settings = Game_Settings();
    Virtual_Clock_Enable(true, 1000000);
  }

  // The next case of a table that runs a game in each: the world afresh,
  // no message box recorded and no scripted key held.
  void Start_Next_Case() {
    Start_Afresh();
    Message_Box_Clear_Recorded();
    Input_Script_Clear_Keys();
  }

  void TearDown() override {
    Frame_Loop_Test_Hook = nullptr;
    if (Library_Is_Initialised()) Library_End();
    Process_Release_Termination(); // the player's handlers go with its game
    Process_Set_Exit_Hook(nullptr);
    Message_Box_Record(false);
    Virtual_Clock_Enable(false);
    File_Layer_Term();
    Leave_Test_Folder(folder, old_folder);
  }

  // Data/BasicData with Game.dat, CommonEvent.dat, TileSetData.dat and the
  // three databases; the start map is an empty map at `start_map`.
  void Write_Minimal_Game(const Game_Dat_Fixture& game = Default_Game_Dat(),
                          const std::string& start_map = "MapData/Start.mps") {
    ASSERT_TRUE(Write_Small_Game(folder, {}, game, start_map));
  }

  void Write_File(const std::string& name, const std::string& text) {
    ASSERT_TRUE(Write_Fixture_File(folder + name, text));
  }
  std::string Read_File(const std::string& name) { return Read_Fixture_File(folder + name); }

  // Runs the program (Game_Play) with the arguments; the exit code.
  int Run_Game(std::vector<std::string> args = {}) {
    args.insert(args.begin(), "Game");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    try {
      Game_Play(int(args.size()), argv.data());
    } catch (const Process_Ended& ended) {
      return ended.code;
    }
    return -100;
  }

  bool Box_Shown_With(const std::string& part) {
    for (auto& box : Message_Box_Recorded())
      if (box.text.find(part) != std::string::npos || box.caption.find(part) != std::string::npos)
        return true;
    return false;
  }
};
