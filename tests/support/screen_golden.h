// Golden pictures of whole screens: pixels compared with a PNG in the
// calling test folder's golden/. With PLAYER_UPDATE_GOLDEN=1 in the environment the PNG
// is written instead (only then); a missing picture otherwise fails.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/image_files.h"
#include "platform/graph.h"
#include "support/reference_image.h"

// Writes 0x..RRGGBB pixels as an opaque PNG through a graph of our own.
inline bool Write_Golden_Png(const std::vector<uint32_t>& pixels, int width, int height,
                             const std::string& path) {
  // Drawing goes to the current screen in the current blend mode, both shared state, so they are
  // read before the switch and put back before the save; the caller's drawing then goes on as it
  // was.
  int graph = Graph_Make_Drawable(width, height, 0);
  if (graph == -1) return false;
  int target = Draw_Get_Screen(), mode = 0, param = 0;
  Draw_Get_Blend_Mode(&mode, &param);
  Draw_Set_Screen(graph);
  Draw_Set_Blend_Mode(Blend_None, 255);
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) Draw_Pixel(x, y, pixels[size_t(y) * width + x] & 0xFFFFFF);
  Draw_Set_Screen(target);
  Draw_Set_Blend_Mode(mode, param);
  // Graph_Save_Png gives 0 on success; the result is held so that the graph is deleted after a
  // failed save too.
  bool saved = Graph_Save_Png(graph, 0, 0, width, height, path, 9) == 0;
  Graph_Delete(graph);
  return saved;
}

// Only the exact text "1" turns updating on; unset, "0" or "true" leave the tests comparing.
inline bool Updating_Golden_Pictures() {
  const char* update = std::getenv("PLAYER_UPDATE_GOLDEN");
  return update && std::string(update) == "1";
}

inline std::string Shell_Golden_Path(const std::string& name) {
  return std::string(TEST_SOURCE_DIR) + "/golden/" + name + ".png";
}

// Compares the pixels with the golden picture `name`, never writing it.
inline ::testing::AssertionResult
Equals_Shell_Golden(const std::string& name, const std::vector<uint32_t>& pixels, int width, int height) {
  // The width is widened to size_t before the product, and a vector longer than the picture
  // passes, its extra pixels unread. This check keeps the pixel index y * w + x below in range.
  if (width <= 0 || height <= 0 || pixels.size() < size_t(width) * height)
    return ::testing::AssertionFailure() << name << ": no picture to compare";
  const std::string path = Shell_Golden_Path(name);
  int golden = Load_Reference_Graph(path);
  if (golden <= 0) return ::testing::AssertionFailure() << "no golden picture " << path;
  int w = 0, h = 0;
  Graph_Get_Size(golden, &w, &h);
  // The sizes must agree before a pixel is compared, since the loop walks the golden picture's
  // size over the caller's vector.
  if (w != width || h != height) {
    Graph_Delete(golden);
    return ::testing::AssertionFailure() << name << ": size " << w << "x" << h << " differs";
  }
  // Rows are scanned from the top, so the first difference is the leftmost one of the topmost
  // differing row. The mask drops the top byte, so alpha alone makes no difference.
  int differing = 0, first_x = -1, first_y = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if ((Graph_Get_Pixel(golden, x, y) & 0xFFFFFF) != (pixels[size_t(y) * w + x] & 0xFFFFFF)) {
        if (!differing) first_x = x, first_y = y;
        ++differing;
      }
  Graph_Delete(golden);
  if (differing) {
    std::string got = std::string(::testing::TempDir()) + name + "_got.png";
    Write_Golden_Png(pixels, width, height, got);
    return ::testing::AssertionFailure() << name << ": " << differing << " pixels differ, first at "
                                         << first_x << "," << first_y << "; this run's picture: " << got;
  }
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult
Matches_Shell_Golden(const std::string& name, const std::vector<uint32_t>& pixels, int width, int height) {
  // Past this line the golden picture is overwritten without being read, so an update run succeeds
  // whatever the pixels are.
  if (!Updating_Golden_Pictures()) return Equals_Shell_Golden(name, pixels, width, height);
  if (width <= 0 || height <= 0 || pixels.size() < size_t(width) * height)
    return ::testing::AssertionFailure() << name << ": no picture to compare";
  const std::string path = Shell_Golden_Path(name);
  if (!Write_Golden_Png(pixels, width, height, path))
    return ::testing::AssertionFailure() << "cannot write " << path;
  return ::testing::AssertionSuccess() << "written";
}
