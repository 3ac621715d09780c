// Shared set-up of the drawing tests: a fresh compositor with a small back
// buffer, and graphs filled from straight-alpha colours.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "data/file_layer.h"
#include "data/image_files.h"
#include "platform/graph.h"
#include "platform/graph_internal.h"

inline void Fresh_Drawing(int width = 32, int height = 32) {
  Graph_Delete_All();
  Soft_Image_Delete_All();
  Mask_Delete_All();
  Mask_Screen_Delete();
  Draw_Reset_State();
  Back_Buffer_Resize(width, height);
}

// Sets one pixel of a graph (or the back buffer, -2) from a straight 0xAARRGGBB.
inline void Put_Pixel(int graph, int x, int y, uint32_t argb) {
  Graph_Entry* g = graph == Back_Buffer_Screen ? &Back_Buffer_Entry() : Find_Graph(graph);
  ASSERT_NE(g, nullptr);
  g->Row(y)[x] = Premultiply(argb);
}

inline void Fill_Graph(int graph, uint32_t argb) {
  int w = 0, h = 0;
  Graph_Get_Size(graph, &w, &h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) Put_Pixel(graph, x, y, argb);
}

// A loaded-image-like graph (not drawable) of one colour.
inline int Solid_Graph(int width, int height, uint32_t argb) {
  int g = Graph_Make_Drawable(width, height, 1);
  Fill_Graph(g, argb);
  Find_Graph(g)->drawable = false;
  return g;
}

// Channels within `tolerance` of each other.
inline ::testing::AssertionResult Near_Pixel(uint32_t got, uint32_t want, int tolerance = 1) {
  for (int c = 0; c < 32; c += 8) {
    int a = int((got >> c) & 255), b = int((want >> c) & 255);
    if (std::abs(a - b) > tolerance) {
      char text[64];
      std::snprintf(text, sizeof text, "got %08X, want %08X", got, want);
      return ::testing::AssertionFailure() << text;
    }
  }
  return ::testing::AssertionSuccess();
}

inline uint32_t Screen_Pixel(int x, int y) { return Graph_Get_Pixel(Back_Buffer_Screen, x, y); }

// A temporary folder for files written by a test, removed at its end.
// A folder for image files, the game folder while it lives: images load
// through the game's file layer, which reads only the game folder.
struct Temp_Folder {
  std::string path;
  Temp_Folder() {
    char pattern[] = "/tmp/draw_test_XXXXXX";
    path = mkdtemp(pattern);
    File_Set_Game_Folder(path);
  }
  ~Temp_Folder() {
    File_Layer_Term();
    std::error_code error;
    std::filesystem::remove_all(path, error);
  }
  std::string File(const std::string& name) const { return path + "/" + name; }
};
