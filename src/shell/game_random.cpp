/*
 * Keeps two independent generators: one in the shared The_Game_Random, one in a per-thread state.
 */
#include "shell/game_random.h"

#include "platform/clock.h"
#include "shell/globals.h"

namespace {

thread_local uint32_t crt_state = 1;

} // namespace

int Game_Random(int mode, int value) {
  if (!The_Game_Random.seeded) {
    The_Game_Random.state = Tick_Count();
    The_Game_Random.seeded = true;
  }
  if (mode == 0) {
    do {
      // The product needs 64 bits. State 1 becomes 16807; results above 2000000000 are drawn
      // again.
      The_Game_Random.state = uint32_t((uint64_t(The_Game_Random.state) * 16807u) % 2147483647u);
    } while (The_Game_Random.state > 2000000000u);
  } else if (mode == 2) {
    The_Game_Random.state = uint32_t(value);
  }
  if (The_Game_Random.state == 0) {
    The_Game_Random.state = Tick_Count();
    return int(The_Game_Random.state);
  }
  return int(The_Game_Random.state);
}

void Game_Random_Forget_Seed() { The_Game_Random = Game_Random_State(); }

void Crt_Srand(uint32_t seed) { crt_state = seed; }

int Crt_Rand() {
  crt_state = crt_state * 214013u + 2531011u;
  // From state 1 the new state is 2745024, which gives 41.
  return int((crt_state >> 16) & 0x7fff);
}
