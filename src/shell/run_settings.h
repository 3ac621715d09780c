// How this run plays: test play, the position-error marker, MIDI, the
// player's version and the Game.dat choices start-up made.
#pragma once

struct Run_Settings {
  int test_play = 0;         // 1 when a token is "Test_Of_Main"
  int debug_options = 0;     // bit 0: "Game_PosErrorStop.txt" was present in test play
  int midi_enabled = 0;      // 1 after Game.dat was read; 0 when MIDI cannot play
  int version_code = PLAYER_VERSION_MAJOR * 100 + PLAYER_VERSION_MINOR / 10; // major * 100 + minor / 10
  int run_in_background = 0; // Game.dat byte 19: the game runs on without the focus
  int position_error_reported = 0; // the variable-plus command's off-map position was reported (once a run)

  bool operator==(const Run_Settings&) const = default;
};
