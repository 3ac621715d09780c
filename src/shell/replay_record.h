// The input replay: the eight logical keys of every frame, run-length coded,
// with the random seed they started from. The same seed and the same keys
// frame by frame reproduce a play.
//
// Entries (runs[i], values[i]):
//   1..240  a run: the input byte held for that many frames (value = the byte)
//   250     seed marker (value = the seed at that point)
//   251     seed check (value = the seed the generator must have there)
//   0       a run used up during playback
// The input byte packs bit 0 up, 1 down, 2 left, 3 right, 4 decision,
// 5 cancel, 6 sub, 7 extra.
#pragma once

#include "shell/globals.h"

#include <cstdint>
#include <vector>

struct Byte_Cursor;

struct Replay_Record {
  uint32_t current_input = 0; // input byte of the run being recorded
  int32_t run_length = 0;     // frames recorded with it so far (0 = no pending run)
  std::vector<uint8_t> runs;  // control byte per entry
  std::vector<int32_t> values;
  int32_t play_index = 0;    // entry being played
  int32_t frames_played = 0; // frames played back so far

  // Empty, then one seed marker with the game generator's current seed.
  Replay_Record();

  void Add_Seed_Marker(int seed);
  // The seed of the first seed marker, 0 when there is none.
  int First_Seed() const;
  void Flush_Run();
  // Records one frame.
  void Record_Input(bool up, bool down, bool left, bool right, bool decision, bool cancel, bool sub,
                    bool extra);
  // Plays one frame into the eight flags.
  void Play_Input(uint8_t* up, uint8_t* down, uint8_t* left, uint8_t* right, uint8_t* decision,
                  uint8_t* cancel, uint8_t* sub, uint8_t* extra);
  // The save part: 1, the entry count, the entries (the run being recorded
  // last); each entry its control byte and a one-byte value, or an int32
  // value for the seed entries.
  void Write_Save(Byte_Cursor& out) const;
  void Write_Save() const; // to the save cursor
  // Reads the save part: 1, entry count, entries (the record then plays from
  // its start); any other first byte leaves the record as it is. false when the bytes end early or the count
  // cannot fit in what is left (the cursor is then overrun).
  bool Read_Save(Byte_Cursor& in);
  bool Read_Save(); // from the save cursor

  bool operator==(const Replay_Record&) const = default;
};

// The live record.
// A replay is being played back; the playback has ended and waits for the
// frame loop to leave it.

// The seed a playback starts from: the value of the live record's first
// entry, or the generator's current seed when a loaded record holds none.
int Replay_First_Seed();

// Packs the input byte.
uint8_t Replay_Input_Byte(bool up, bool down, bool left, bool right, bool decision, bool cancel, bool sub,
                          bool extra);
