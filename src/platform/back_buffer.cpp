// The back buffer: draw target -2, the frame the window service presents.
#include "platform/back_buffer.h"

#include <algorithm>

#include "platform/graph.h"
#include "platform/graph_internal.h"

// Keeps the single back buffer entry that drawing writes to and the window side reads through a
// view. Bad sizes are refused before anything changes, so the old buffer survives a false return.
// A new buffer starts opaque black.
bool Back_Buffer_Resize(int width, int height) {
  if (width <= 0 || height <= 0 || width > Graph_Max_Side || height > Graph_Max_Side) return false;
  Graph_Entry& back_buffer = Back_Buffer_Entry();
  back_buffer.Drop_Views();
  back_buffer.store = Make_Store(width, height, 0xFF000000u);
  back_buffer.x0 = back_buffer.y0 = 0;
  back_buffer.width = width;
  back_buffer.height = height;
  back_buffer.drawable = true;
  back_buffer.alpha = false;
  if (Mask_Screen_Exists()) Mask_Screen_Create(); // the mask screen follows the screen size
  return true;
}

void Back_Buffer_Release() {
  Graph_Entry& back_buffer = Back_Buffer_Entry();
  back_buffer.Drop_Views();
  back_buffer = Graph_Entry();
  Mask_Screen_Delete();
}

Pixel_View Back_Buffer_View() {
  const Graph_Entry& back_buffer = Back_Buffer_Entry();
  // Without a buffer the view has null pixels and zero sizes. Otherwise it points into the store
  // itself, so a resize or release ends its use.
  if (!back_buffer.store) return {};
  return {back_buffer.store->pixels.data(), back_buffer.width, back_buffer.height, back_buffer.Pitch()};
}

bool Back_Buffer_Replace(const uint32_t* pixels, int width, int height) {
  Graph_Entry& back_buffer = Back_Buffer_Entry();
  if (!back_buffer.store || !pixels || width != back_buffer.width || height != back_buffer.height)
    return false;
  // Copied row by row because the buffer's pitch may differ from its width.
  for (int y = 0; y < height; ++y)
    std::copy(pixels + std::size_t(y) * width, pixels + std::size_t(y + 1) * width, back_buffer.Row(y));
  return true;
}
