#include "shell/game_main.h"

int Game_Main(int, char**) { return 0; }
