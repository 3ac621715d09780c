// The demo game's sounds, made from code: the village music (an Ogg Vorbis
// file with loop tags, encoded by oggenc from vorbis-tools), the house's tune
// (a Standard MIDI File) and four short sound effects as WAV files.
#pragma once

#include <string>

#include "data/database.h"

// Sound rows of the demo's system database.
constexpr int Demo_Music_Row = 0;       // BGM: the village music
constexpr int Demo_House_Music_Row = 1; // BGM: the house's MIDI tune
constexpr int Demo_Decision_Sound = 0;  // SE rows: decision, cursor, cancel
constexpr int Demo_Cursor_Sound = 1;
constexpr int Demo_Cancel_Sound = 2;
constexpr int Demo_Bump_Sound = 3; // the player walks into a villager

// The loop of the village music, in samples at 44,100 a second: a two-second
// opening that plays once, then six seconds that repeat.
constexpr int Demo_Music_Loop_Start = 88200;
constexpr int Demo_Music_Loop_Length = 264600;

// Appends the BGM, BGS and SE types (system database types 1, 2, 3).
void Add_Demo_Sound_Types(Database& db);
// Writes the sound files below the data folder; false when one cannot be
// written. Without oggenc the music is written as WAV data (no loop tags).
bool Write_Demo_Sounds(const std::string& data_folder, std::string* failed);
