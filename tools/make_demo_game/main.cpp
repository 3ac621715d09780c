// Builds the demo game folder:
//   make_demo_game OUTPUT_FOLDER [--japanese] [--data-version N]
// (--japanese sets Game.dat's message language to Japanese; --data-version
// writes an older game-data version into Game.dat than the newest;
// --help or -h prints the usage).
#include <cstdio>
#include <string>
#include <vector>

#include "support/demo_game.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const Demo_Game_Arguments args = Read_Demo_Game_Arguments(arguments);
  const std::string usage = Demo_Game_Usage(argc > 0 ? argv[0] : "make_demo_game");
  if (args.outcome == Demo_Game_Arguments::Usage) {
    std::fputs(usage.c_str(), stdout);
    return 0;
  }
  if (args.outcome == Demo_Game_Arguments::Refused) {
    std::fputs(usage.c_str(), stderr);
    return 2;
  }
  std::string error;
  if (!Make_Demo_Game(args.folder, &error, args.language, args.data_version)) {
    std::fprintf(stderr, "make_demo_game: cannot write %s\n", error.c_str());
    return 1;
  }
  std::printf("demo game written to %s\n", args.folder.c_str());
  return 0;
}
