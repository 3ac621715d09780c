// Plays the demo game in-process, headless, as the tests and the soak tool
// need it: the game is written into a private temporary folder (made once a
// process for each language and data version, then copied), the player starts
// there with scripted input, and every pass of the frame loop calls `frame`
// with the run so far (its `frames` counts the passes, this one included);
// it returns false to close the window.
// Reports and message boxes are collected instead of shown, the process
// exit is caught, and afterwards the world is reset and the folder removed.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "support/demo_game.h"

struct Demo_Run {
  bool made = false;                // the game folder was written
  int exit_code = -100;             // the code the player ended with (0 normally)
  int frames = 0;                   // frame-loop passes run
  std::vector<std::string> reports; // error reports, their lines joined by newlines
  std::vector<Recorded_Message_Box> boxes;
};

struct Demo_Run_Options {
  std::string tag = "demo";  // part of the temporary folder's name
  bool virtual_clock = true; // frames as fast as they can be drawn; false: paced to real time
  int language = 1;          // Game.dat's message language (Demo_English; Demo_Japanese 0)
  int data_version = Demo_Newest_Data_Version; // Game.dat's game-data version
  // Changes to the game once it is written (the folder's path ends in "/"),
  // before the player starts; false ends the run unplayed.
  std::function<bool(const std::string& folder)> prepare = nullptr;
};

Demo_Run Run_Demo_Game(const std::function<bool(const Demo_Run& run)>& frame,
                       const Demo_Run_Options& options = {});
