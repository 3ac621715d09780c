// Builds the demo game folder:
//   make_demo_game OUTPUT_FOLDER [--japanese] [--data-version N]
// (--japanese sets Game.dat's message language to Japanese; --data-version
// writes an older game-data version into Game.dat than the newest).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/demo_game.h"

int main(int argc, char** argv) {
  bool japanese = false, usable = argc >= 2;
  int data_version = Demo_Newest_Data_Version;
  for (int i = 2; usable && i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--japanese") {
      japanese = true;
    } else if (arg == "--data-version" && i + 1 < argc) {
      char* end = nullptr;
      const long value = std::strtol(argv[++i], &end, 10);
      usable = *end == '\0' && value >= 0 && value <= 32767;
      data_version = int(value);
    } else {
      usable = false;
    }
  }
  if (!usable) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER [--japanese] [--data-version N]\n", argv[0]);
    return 2;
  }
  std::string error;
  if (!Make_Demo_Game(argv[1], &error, japanese ? Demo_Japanese : Demo_English, data_version)) {
    std::fprintf(stderr, "make_demo_game: cannot write %s\n", error.c_str());
    return 1;
  }
  std::printf("demo game written to %s\n", argv[1]);
  return 0;
}
