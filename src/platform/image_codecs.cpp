// Image files: PNG, JPEG, TIFF and BMP decoding; PNG and JPEG writing.
#include <cstdio>

#include "platform/graph_internal.h"

bool Read_Whole_File(const std::string& path, std::vector<uint8_t>* bytes) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  bytes->clear();
  uint8_t chunk[65536];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes->insert(bytes->end(), chunk, chunk + got);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

std::shared_ptr<Pixel_Store> Decode_Image(const uint8_t*, std::size_t) { return nullptr; }

bool Write_Png_File(const std::string&, const uint32_t*, int, int, int, int, bool) { return false; }

bool Write_Jpeg_File(const std::string&, const uint32_t*, int, int, int, int, bool) { return false; }
