// Where the game is: the executable's folder, the data folder and the command
// line the program was started with.
#pragma once

#include <string>
#include <vector>

struct Game_Paths {
  std::string data_folder = "Data/"; // relative; the folder after "-f" followed by "/"
  std::string data_folder_path;      // exe_folder + data_folder; images, sounds and masks open from here
  std::string exe_folder;            // the game folder, absolute, with a trailing "/"
  std::string command_line;          // the arguments joined by blanks
  std::vector<std::string> arguments; // as started, the program's name first; restarts use it

  bool operator==(const Game_Paths&) const = default;
};
