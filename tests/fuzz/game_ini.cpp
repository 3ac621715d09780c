// Fuzzes the reading of Game.ini's text: any text gives settings, and the
// text written from them reads back as the same settings.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_seeds.h"
#include "shell/game_ini.h"

std::vector<std::string> Fuzz_Seeds() {
  The_Config_Settings = Config_Settings();
  return {Format_Config_Text(0, 0), Format_Config_Text(1, 2),
          "[DEFAULT]\r\nStart=-99999999999\nSoftModeFlag=x\nProxy=\nProxyPort=8080\r\n", "Start=1"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  The_Config_Settings = Config_Settings();
  int start = 0, soft = 0, window = 0, sound = 0, skip = 0;
  Parse_Config_Text(std::string(reinterpret_cast<const char*>(data), size), start, soft, window, sound, skip);
  const std::string written = Format_Config_Text(start, skip);
  int start2 = 0, soft2 = 0, window2 = 0, sound2 = 0, skip2 = 0;
  Parse_Config_Text(written, start2, soft2, window2, sound2, skip2);
  if (start2 != start || skip2 != skip) __builtin_trap(); // the written file must read back
  The_Config_Settings = Config_Settings();
  return 0;
}
