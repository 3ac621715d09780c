// What the sound manager's sources share: the sound-mode gate, reading a
// sound file of the game, and the handle bookkeeping.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Sound_Manager;

// The "SEandBGM" setting lets the kind play (0 none, 1 effects, 2 music, 3 all).
bool Sound_Mode_Allows(int kind);
// Reads a file named relative to the data folder (archives first); false for
// a name that is empty, leaves the game folder or cannot be read.
bool Read_Sound_File(const std::string& name, std::vector<uint8_t>& bytes);
// The load hints of the kind: music streams, effects decode at once.
void Sound_Load_Settings(int kind);
// base x percent / 100 in 64 bits, kept within 1 .. INT32_MAX Hz.
int Scaled_Frequency(int base, int percent);
// Drops the frequency and loop points kept for a handle.
void Forget_Handle(Sound_Manager& m, int handle);
// Stops and deletes a handle and drops what is kept for it.
void Delete_Sound_Handle(Sound_Manager& m, int handle);
// The key of a database row of the type that names no file, among the
// failed sounds (file keys all begin with the data folder's path).
std::string Blank_Sound_Row_Key(int type, int row);
// Notes that the load of `key` failed; true the first time since the
// sounds were released, when the failure is to be reported.
bool First_Sound_Failure(Sound_Manager& m, const std::string& key);
