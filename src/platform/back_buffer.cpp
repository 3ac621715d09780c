// Placeholder back buffer until the drawing service owns it.
#include "platform/back_buffer.h"

#include <cstddef>
#include <vector>

namespace {
std::vector<uint32_t> buffer;
int buffer_width = 0, buffer_height = 0;
} // namespace

bool Back_Buffer_Resize(int width, int height) {
  if (width <= 0 || height <= 0) return false;
  buffer.assign(std::size_t(width) * height, 0xFF000000u);
  buffer_width = width;
  buffer_height = height;
  return true;
}

Pixel_View Back_Buffer_View() { return {buffer.data(), buffer_width, buffer_height, buffer_width}; }
