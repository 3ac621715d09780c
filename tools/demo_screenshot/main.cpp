// Plays the demo game headless into the village after its greeting, takes a
// screenshot with the player's own screenshot key (Print Screen) and copies
// the file it wrote to OUTPUT: demo_screenshot OUTPUT.png
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "driver/system_keys.h"
#include "platform/input.h"
#include "support/demo_run.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
    return 2;
  }
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  const std::filesystem::path output = std::filesystem::absolute(argv[1]);
  constexpr int Shot_Frame = 260;
  bool copied = false;
  // The notice of the screenshot waits for the decision key: tap it.
  System_Keys_Wait_Hook = [] {
    static bool down = false;
    down = !down;
    Input_Script_Set_Key(Key_Sysrq, false);
    Input_Script_Set_Key(Key_Return, down);
  };
  Demo_Run run = Run_Demo_Game(
      [&](const Demo_Run& r) {
        // The greeting answered, then a few steps up the village path.
        if (r.frames < 160) Input_Script_Set_Key(Key_Return, r.frames % 6 == 0);
        Input_Script_Set_Key(Key_Up, r.frames >= 170 && r.frames < 200);
        Input_Script_Set_Key(Key_Sysrq, r.frames == Shot_Frame);
        if (r.frames < Shot_Frame + 10) return true;
        for (const auto& entry : std::filesystem::directory_iterator("."))
          if (entry.path().filename().string().rfind("ScreenShot_", 0) == 0) {
            std::error_code failed;
            std::filesystem::copy_file(entry.path(), output,
                                       std::filesystem::copy_options::overwrite_existing, failed);
            copied = !failed;
          }
        return false;
      },
      {.tag = "demo_screenshot"});
  System_Keys_Wait_Hook = nullptr;
  for (const std::string& report : run.reports) std::fprintf(stderr, "report: %s\n", report.c_str());
  if (!copied) {
    std::fprintf(stderr, "no screenshot was written\n");
    return 1;
  }
  std::printf("%s\n", output.string().c_str());
  return 0;
}
