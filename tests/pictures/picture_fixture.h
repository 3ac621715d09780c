// A fresh world for the picture tests: a temporary game folder with images
// written at test time, a small back buffer, and a record of every report.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <filesystem>
#include <string>
#include <vector>

#include "data/file_layer.h"
#include "pictures/picture_list.h"
#include "pictures/screen_state.h"
#include "platform/back_buffer.h"
#include "platform/graph.h"
#include "shell/error_display.h"
#include "shell/game_paths.h"
#include "shell/globals.h"
#include "shell/input_state.h"
#include "shell/screen_metrics.h"
#include "support/demo_png.h"
#include "support/reference_image.h"

// Gives every picture test a world of its own and a record of the errors reported in it. SetUp
// resets the global state, moves the process into a new temporary folder and installs a listener
// that appends to this list; TearDown undoes this. In between, a test writes its images with
// Image, shows them with Show and looks at the global picture list, the reports or the back
// buffer. The golden comparison reads that back buffer, so the drawing must be done before it is
// called. The list is a static inside an inline function, so all sources of the test program share
// one.
inline std::vector<std::string>& Picture_Reports() {
  static std::vector<std::string> reports;
  return reports;
}

struct Picture_Test : ::testing::Test {
  // The working directory belongs to the whole process, so the old one is kept for TearDown to
  // return to.
  std::filesystem::path folder, old_cwd;

  void SetUp() override {
    Reset_World();
    Graph_Delete_All();
    Draw_Reset_State();
    Back_Buffer_Resize(320, 240);
    The_Screen_Metrics.width = 320;
    The_Screen_Metrics.height = 240;
    The_Screen_Metrics.scale = 1;
    The_Screen_Metrics.frame_interval = 1;
    old_cwd = std::filesystem::current_path();
    // Process number and test name keep tests that run side by side out of each other's folders.
    folder = std::filesystem::temp_directory_path() /
             ("picture_test_" + std::to_string(::getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier run with the same process number may have left; a folder that does
    // not exist is no error.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "Data");
    std::filesystem::current_path(folder);
    // Ends in a slash because folder and file names are joined by plain concatenation.
    The_Game_Paths.exe_folder = folder.string() + "/";
    The_Game_Paths.data_folder = "Data/";
    File_Layer_Term();
    File_Set_Game_Folder(The_Game_Paths.exe_folder);
    Picture_Reports().clear();
    // Captures nothing, since the list is static. The three parts become one entry, so a search
    // finds text in any of them.
    Set_Error_Report_Listener([](const std::string& a, const std::string& b, const std::string& c) {
      Picture_Reports().push_back(a + "\n" + b + "\n" + c);
    });
  }
  // The listener goes first, so that nothing reported during the clean-up is recorded. The working
  // directory is restored before the folder is removed, or the process would stand in a deleted
  // directory.
  void TearDown() override {
    Set_Error_Report_Listener(nullptr);
    The_Picture_List.Clear(true);
    File_Layer_Term();
    std::filesystem::current_path(old_cwd);
    std::filesystem::remove_all(folder);
    Reset_World();
  }
  // An image of one colour with a darker border, so that cells and edges show.
  void Image(const std::string& name, int w, int h, uint32_t argb, uint32_t border = 0) {
    Demo_Canvas canvas(w, h, argb);
    // A border of 0 means none.
    if (border) canvas.Frame_Rect(0, 0, w, h, border);
    // A failed assertion returns from Image only; the test that called it runs on, already marked
    // as failed.
    ASSERT_TRUE(canvas.Save_Png((folder / "Data" / name).string()));
  }
  // Counts reports, not occurrences: a report that holds the text twice counts once.
  static int Reports_With(const std::string& part) {
    int n = 0;
    for (const std::string& r : Picture_Reports())
      if (r.find(part) != std::string::npos) n++;
    return n;
  }
  // Shows picture `id` from a file with the defaults of a plain show.
  static Picture& Show(int32_t id, const std::string& name, int x = 0, int y = 0, int frames = 0, int anchor = 0,
                       int opacity = 255, int divisions_x = 1, int divisions_y = 1) {
    Show_Pictures(id, id, name, divisions_x, divisions_y, x, y, 1, opacity, 0, frames, 100, 100, 0, anchor,
                  Picture_Neutral_Colour, 0, 0, 0);
    // Relies on the show leaving an entry even when the file cannot be loaded. Use the reference
    // only until the list changes, as pictures are stored in it by value.
    return *The_Picture_List.Find(id);
  }
};

// The back buffer against tests/pictures/golden/<name>.png (opaque colour
// compared); PLAYER_UPDATE_GOLDEN=1 writes the PNG instead.
inline ::testing::AssertionResult Matches_Picture_Golden(const std::string& name) {
  std::string path = std::string(TEST_SOURCE_DIR) + "/golden/" + name + ".png";
  Pixel_View screen = Back_Buffer_View();
  const char* update = std::getenv("PLAYER_UPDATE_GOLDEN");
  // Only the exact value "1" rewrites the golden; the result is then a success without any
  // comparison.
  if (update && std::string(update) == "1") {
    std::vector<uint8_t> bytes;
    Graph_Encode_Png(Back_Buffer_Screen, 0, 0, screen.width, screen.height, bytes, 9);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return ::testing::AssertionFailure() << "cannot write " << path;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return ::testing::AssertionSuccess();
  }
  int golden = Load_Reference_Graph(path);
  if (golden <= 0) return ::testing::AssertionFailure() << "no golden picture " << path;
  int w = 0, h = 0, differing = 0;
  Graph_Get_Size(golden, &w, &h);
  if (w != screen.width || h != screen.height) return ::testing::AssertionFailure() << "size differs";
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The pitch is counted in pixels here and may exceed the width, so rows must be stepped by
      // it. Setting the alpha bits on both sides leaves only the colour to differ.
      uint32_t s = screen.pixels[size_t(y) * size_t(screen.pitch) + size_t(x)] | 0xFF000000u;
      if ((Graph_Get_Pixel(golden, x, y) | 0xFF000000u) != s) ++differing;
    }
  Graph_Delete(golden);
  if (differing) return ::testing::AssertionFailure() << name << ": " << differing << " pixels differ";
  return ::testing::AssertionSuccess();
}
