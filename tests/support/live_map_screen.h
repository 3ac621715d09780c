// A map screen of a game folder made for the test, stepped as the frame loop
// steps it. The test writes its maps into the folder's Data/MapData, names
// them in a system database of map files and sets the runtime record's
// target; the screen enters that map at its first step.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "data/database.h"
#include "map/map_screen.h"

struct Live_Map_Screen {
  std::string folder; // "<temp>/<tag>_<pid>/", the game's folder while the test runs
  std::unique_ptr<Map_Screen> screen;

  // Makes the folder, empty but for Data/MapData, and the game's folder.
  void Make_Game_Folder(const std::string& tag);
  // A system database of maps: map i, named names[i], reads files[i] (below
  // the data folder), with no music, no sound and no looping.
  static Database Map_Files_Database(const std::vector<std::string>& names,
                                     const std::vector<std::string>& files);
  // The screen, on a map of one empty tile set, no map entered yet; it
  // draws the frame when `draw_flag` is 1.
  void Open_Screen(int draw_flag);
  // One pass of the frame loop: the devices read, then the game step.
  void Step();
  void Steps(int n);
  // The screen goes and the folder with it.
  void Close();
};
