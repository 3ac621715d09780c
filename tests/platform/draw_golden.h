// Golden pictures: the back buffer compared with a PNG in tests/platform/golden/.
// With PLAYER_UPDATE_GOLDEN=1 in the environment the PNG is (re)written instead.
#pragma once

#include <cstdlib>
#include <filesystem>

#include "draw_fixture.h"
#include "support/reference_image.h"

// Takes the back buffer as it stands, so the scene must be fully drawn before the call. In update
// mode it saves the picture and succeeds without comparing. Otherwise it loads the stored picture,
// checks the size first and then requires every pixel to match exactly, with no tolerance. On a
// difference it saves the screen in the test temp folder and reports how many pixels differ and
// where.
inline ::testing::AssertionResult Matches_Golden(const std::string& name) {
  std::string path = std::string(TEST_SOURCE_DIR) + "/golden/" + name + ".png";
  Pixel_View screen = Back_Buffer_View();
  const char* update = std::getenv("PLAYER_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    Graph_Save_Png(Back_Buffer_Screen, 0, 0, screen.width, screen.height, path, 9);
    return ::testing::AssertionSuccess() << "written";
  }
  int golden = Load_Reference_Graph(path);
  if (golden <= 0) return ::testing::AssertionFailure() << "no golden picture " << path;
  int w = 0, h = 0;
  Graph_Get_Size(golden, &w, &h);
  if (w != screen.width || h != screen.height)
    return ::testing::AssertionFailure() << name << ": size " << w << "x" << h << " differs";
  int differing = 0, first_x = -1, first_y = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (Graph_Get_Pixel(golden, x, y) != Screen_Pixel(x, y)) {
        // The count is zero only at the first mismatch, so this keeps the topmost differing row's
        // leftmost pixel.
        if (!differing) first_x = x, first_y = y;
        ++differing;
      }
  Graph_Delete(golden);
  if (differing) {
    std::string got = std::string(::testing::TempDir()) + name + "_got.png";
    Graph_Save_Png(Back_Buffer_Screen, 0, 0, w, h, got, 6);
    return ::testing::AssertionFailure() << name << ": " << differing << " pixels differ, first at "
                                         << first_x << "," << first_y << "; this run's picture: " << got;
  }
  return ::testing::AssertionSuccess();
}
