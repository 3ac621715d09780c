/*
 * Draws shapes into a canvas of 32-bit pixels and writes it out as a PNG through libpng. The
 * shapes place their pixels with Set, which drops those outside the canvas, so a shape may hang
 * over an edge. Get has no such check and needs coordinates inside the canvas, as the writer's
 * loops give it.
 */
#include "support/demo_png.h"

#include <png.h>

#include <cstdio>
#include <filesystem>

Demo_Canvas::Demo_Canvas(int w, int h, uint32_t fill) : width(w), height(h), pixels(size_t(w) * h, fill) {}

void Demo_Canvas::Fill_Rect(int x, int y, int w, int h, uint32_t argb) {
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i) Set(i, j, argb);
}

void Demo_Canvas::Frame_Rect(int x, int y, int w, int h, uint32_t argb) {
  for (int i = x; i < x + w; ++i) Set(i, y, argb), Set(i, y + h - 1, argb);
  for (int j = y; j < y + h; ++j) Set(x, j, argb), Set(x + w - 1, j, argb);
}

// The centre pixel counts, so the circle is 2r + 1 pixels across and a radius of 0 draws one
// pixel.
void Demo_Canvas::Fill_Circle(int cx, int cy, int r, uint32_t argb) {
  for (int j = -r; j <= r; ++j)
    for (int i = -r; i <= r; ++i)
      if (i * i + j * j <= r * r) Set(cx + i, cy + j, argb);
}

uint32_t Demo_Mix(uint32_t a, uint32_t b, int t) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    int ca = int((a >> shift) & 0xFF), cb = int((b >> shift) & 0xFF);
    // Alpha is mixed like the colours. The shift rounds down: 0 and 255 at t = 128 give 127. At t
    // = 256 the result is exactly b, which 255 would miss.
    out |= uint32_t((ca * (256 - t) + cb * t) >> 8) << shift;
  }
  return out;
}

bool Demo_Canvas::Save_Png(const std::string& path) const {
  std::error_code error;
  std::filesystem::path p(path);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), error);
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(size_t(width) * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint32_t c = Get(x, y);
      // The file wants the bytes as R, G, B, A whatever the host's byte order: 0xFF102030 becomes
      // 10 20 30 FF.
      row[size_t(x) * 4 + 0] = png_byte(c >> 16);
      row[size_t(x) * 4 + 1] = png_byte(c >> 8);
      row[size_t(x) * 4 + 2] = png_byte(c);
      row[size_t(x) * 4 + 3] = png_byte(c >> 24);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Closing flushes what stdio still holds, so a failed last write shows up here.
  return std::fclose(file) == 0;
}
