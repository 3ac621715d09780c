// One frame of the game on the map screen: the map to enter, a pending data
// reload, the updates in the order of the game-data version, and the drawing
// when the frame loop asked for it.
#pragma once

#include <string>
#include <vector>

struct Map_Screen;

void Game_Step(Map_Screen& screen);
// Carries out a map change asked for by an event command or the reset block.
void Apply_Map_Change(Map_Screen& screen);

// While set, every call the game step makes is appended by name (tests).
extern std::vector<std::string>* Game_Step_Trace;
