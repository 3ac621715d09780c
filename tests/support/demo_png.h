// A small RGBA canvas that the demo game's images are drawn on, written as PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Demo_Canvas {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels; // 0xAARRGGBB, row by row

  Demo_Canvas(int w, int h, uint32_t fill = 0);
  void Set(int x, int y, uint32_t argb) {
    if (x >= 0 && y >= 0 && x < width && y < height) pixels[size_t(y) * width + x] = argb;
  }
  uint32_t Get(int x, int y) const { return pixels[size_t(y) * width + x]; }
  void Fill_Rect(int x, int y, int w, int h, uint32_t argb);
  void Frame_Rect(int x, int y, int w, int h, uint32_t argb);
  void Fill_Circle(int cx, int cy, int r, uint32_t argb);
  // Writes the canvas as an 8-bit RGBA PNG, creating its folders; false on failure.
  bool Save_Png(const std::string& path) const;
};

// Mixes two colours, t from 0 (a) to 256 (b).
uint32_t Demo_Mix(uint32_t a, uint32_t b, int t);
