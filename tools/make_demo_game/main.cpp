// Builds the demo game folder: make_demo_game OUTPUT_FOLDER [--japanese]
// (--japanese sets Game.dat's message language to Japanese).
#include <cstdio>
#include <string>

#include "support/demo_game.h"

int main(int argc, char** argv) {
  const bool japanese = argc == 3 && std::string(argv[2]) == "--japanese";
  if (argc != 2 && !japanese) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER [--japanese]\n", argv[0]);
    return 2;
  }
  std::string error;
  if (!Make_Demo_Game(argv[1], &error, japanese ? Demo_Japanese : Demo_English)) {
    std::fprintf(stderr, "make_demo_game: cannot write %s\n", error.c_str());
    return 1;
  }
  std::printf("demo game written to %s\n", argv[1]);
  return 0;
}
