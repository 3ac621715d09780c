// The seam between the drawing service, which owns the back buffer the game
// draws into, and the window service, which presents it once a frame.
#pragma once

#include <cstdint>

// Pixels are 0xAARRGGBB words, row after row, `pitch` words a row.
struct Pixel_View {
  const uint32_t* pixels = nullptr;
  int width = 0, height = 0, pitch = 0;
};

// Drawing service: (re)creates the back buffer (draw target -2) at the game's size.
bool Back_Buffer_Resize(int width, int height);
// Drawing service: drops the back buffer and the mask screen; until the next
// resize there is none, as before the window was opened.
void Back_Buffer_Release();
// Drawing service: the back buffer as it stands.
Pixel_View Back_Buffer_View();
// Drawing service: puts a whole frame of the back buffer's size into it
// (rows of `width` words); false when the sizes differ.
bool Back_Buffer_Replace(const uint32_t* pixels, int width, int height);
