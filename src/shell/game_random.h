// The two random generators of the player.
//
// Game_Random is the game's own generator: event scripts, variable operations
// and random character movement draw from it; its state is saved with the
// variables and recorded by the input replay.
//
// Crt_Srand / Crt_Rand are the C run-time generator that the data-file
// descrambler, the save-file seeds, the protected database projects and the
// loading screen rely on: state := state * 214013 + 2531011 (mod 2^32), the
// result is bits 16 to 30 of the new state (0 to 32767). One state per thread.
#pragma once

#include <cstdint>

// Mode 0: advance and return the new state (1 to 2,000,000,000).
// Mode 2: state := value, return it. Any other mode: return the state.
// A resulting state of 0 is replaced by the tick count, which is returned.
// The first call seeds the state from the tick count.
// The game's generator: seeded from the millisecond counter at its first use.
struct Game_Random_State {
  uint32_t state = 0;
  bool seeded = false;

  bool operator==(const Game_Random_State&) const = default;
};

int Game_Random(int mode, int value = 0);

// Forgets the seed so that the next Game_Random call seeds from the tick count
// again (a fresh process; used by tests).
void Game_Random_Forget_Seed();

void Crt_Srand(uint32_t seed);
int Crt_Rand();
