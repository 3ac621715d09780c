/*
 * Encodes a rectangle of a graph or of the current draw screen as PNG or JPEG into a buffer local
 * to the call, then hands that buffer to the file layer in one write. The functions differ in the
 * encoder they call and share Write for the result.
 */
#include "data/image_files.h"

#include <cstdint>
#include <vector>

#include "data/file_layer.h"
#include "platform/graph.h"

namespace {

// A failed encode skips the file write, so nothing reaches the path.
int Write(int encoded, const std::string& path, const std::vector<uint8_t>& bytes) {
  return encoded == 0 && File_Write_Whole(path, bytes) ? 0 : -1;
}

} // namespace

int Graph_Save_Png(int graph, int x1, int y1, int x2, int y2, const std::string& path, int level) {
  std::vector<uint8_t> bytes;
  return Write(Graph_Encode_Png(graph, x1, y1, x2, y2, bytes, level), path, bytes);
}

int Graph_Save_Jpeg(int graph, int x1, int y1, int x2, int y2, const std::string& path, int quality,
                    int sampling_flag) {
  std::vector<uint8_t> bytes;
  return Write(Graph_Encode_Jpeg(graph, x1, y1, x2, y2, bytes, quality, sampling_flag), path, bytes);
}

int Draw_Screen_Save_Png(int x1, int y1, int x2, int y2, const std::string& path, int level) {
  std::vector<uint8_t> bytes;
  return Write(Draw_Screen_Encode_Png(x1, y1, x2, y2, bytes, level), path, bytes);
}

int Draw_Screen_Save_Jpeg(int x1, int y1, int x2, int y2, const std::string& path, int quality,
                          int sampling_flag) {
  std::vector<uint8_t> bytes;
  return Write(Draw_Screen_Encode_Jpeg(x1, y1, x2, y2, bytes, quality, sampling_flag), path, bytes);
}
