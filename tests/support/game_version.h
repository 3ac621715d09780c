// The game-data version a test's game runs at, set the way a game gets it:
// from its Game.dat, read by the game's own reader.
#pragma once

#include <cstdint>

// Writes a Game.dat holding the running settings (every byte, 16-bit and
// text setting as they are now) with 16-bit setting 15 := `version`, UTF-8
// unless `utf8` is false, and reads it back into The_Game_Settings. False
// when the reader refused it.
bool Read_Game_Dat_Version(int version, bool utf8 = true);
