// The screen values start-up sets from Game.dat and Game.ini.
#pragma once

struct Screen_Metrics {
  int width = 640;        // window width in output pixels: the base width times scale
  int height = 480;       // window height in output pixels
  int scale = 1;          // game pixels are multiplied by this at every drawing call; 1 or more
  int chip_size = 32;     // map chip size in pixels: 16, 32, 40 or 48
  int frame_interval = 1; // 60 / the game's frame rate, in sixtieths of a second
  int filter_mode = 0;    // sampling mode of scaled and rotated draws (Game.dat byte 18)

  bool operator==(const Screen_Metrics&) const = default;
};
