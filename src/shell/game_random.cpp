#include "shell/game_random.h"

#include "platform/clock.h"

namespace {

uint32_t game_state = 0;
bool game_seeded = false;

thread_local uint32_t crt_state = 1;

} // namespace

int Game_Random(int mode, int value) {
  if (!game_seeded) {
    game_state = Tick_Count();
    game_seeded = true;
  }
  if (mode == 0) {
    do {
      game_state = uint32_t((uint64_t(game_state) * 16807u) % 2147483647u);
    } while (game_state > 2000000000u);
  } else if (mode == 2) {
    game_state = uint32_t(value);
  }
  if (game_state == 0) {
    game_state = Tick_Count();
    return int(game_state);
  }
  return int(game_state);
}

void Game_Random_Forget_Seed() {
  game_seeded = false;
  game_state = 0;
}

void Crt_Srand(uint32_t seed) { crt_state = seed; }

int Crt_Rand() {
  crt_state = crt_state * 214013u + 2531011u;
  return int((crt_state >> 16) & 0x7fff);
}
