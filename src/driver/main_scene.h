// The scene object and the main loop: the reset block, the dispatch on the
// scene index (1 frame loop, 0 back to the title, -1 end) and the way out.
#pragma once

#include <optional>

#include "map/map_screen.h"

using Scene_Function = void (*)(Map_Screen&);

struct Main_Scene {
  Map_Screen map_screen;
  Scene_Function Scene_Table[2];

  Main_Scene();
  // Runs the scene table's entry for the scene index (only 0 and 1 are run).
  void Dispatch();
  void Release() { map_screen.Release(); }
};

void Empty_Function(Map_Screen&);
void Run_Game_Scene(Map_Screen& screen);

// Rebuilds every live object and loads the game data. The first pass outside
// test play does not read the databases again.
void Run_Reset_Block(Main_Scene& scene, bool first_pass);
// The main loop from the first reset block on; returns Game_Main's result.
int Run_Main_Loop(std::optional<Main_Scene>& scene);

// Called once per frame-loop pass after the hot keys (tests script the
// frames through it); null normally.
extern void (*Frame_Loop_Test_Hook)();
