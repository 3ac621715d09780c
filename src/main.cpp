// The Game executable: the program's entry point on Linux.
#include "driver/game_main.h"

int main(int argc, char** argv) { Game_Play(argc, argv); }
