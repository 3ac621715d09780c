// Reference pictures of the tests (golden PNGs, files a test wrote beside its
// game), read straight from disk: they are no files of a game, so they do not
// go through the game's file layer, which keeps to the game folder.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/graph.h"

// The picture as a graph, or -1 when the file is missing or no image.
inline int Load_Reference_Graph(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return -1;
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty()) return -1;
  return Graph_Create_From_Image_Memory(bytes.data(), bytes.size());
}
