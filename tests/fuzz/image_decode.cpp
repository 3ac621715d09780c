// Image decoding of untrusted bytes: PNG, JPEG, BMP and TIFF through one entry.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include "data/image_files.h"
#include "fuzz/fuzz_seeds.h"
#include "platform/graph.h"
#include "support/image_bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int g = Graph_Create_From_Image_Memory(data, size);
  if (g > 0) Graph_Delete(g);
  return 0;
}

std::vector<std::string> Fuzz_Seeds() {
  std::vector<std::string> seeds;
  Back_Buffer_Resize(8, 8);
  Draw_Box(0, 0, 4, 8, 0xFF8040, 1);
  int g = Graph_Make_Drawable(8, 8, 1);
  Draw_Screen_Copy_To_Graph(0, 0, 8, 8, g);
  std::string base = "/tmp/fuzz_image_seed_" + std::to_string(getpid());
  std::string png = base + ".png", jpg = base + ".jpg";
  Graph_Save_Png(g, 0, 0, 8, 8, png);
  Draw_Screen_Save_Jpeg(0, 0, 8, 8, jpg);
  for (const auto& path : {png, jpg}) {
    std::ifstream in(path, std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
  }
  // A 2 x 1 24-bit BMP.
  std::string bmp = {'B', 'M', 62, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  40,
                     0,   0,   0,  2, 0, 0, 0, 1, 0, 0, 0,  1, 0, 24, 0};
  bmp.resize(54, '\0');
  bmp += std::string("\x10\x20\x30\x40\x50\x60\0\0", 8);
  seeds.push_back(bmp);
  // Files declaring far more pixels than their bytes can hold (refused before
  // the pixels are allocated), and a short-window PNG.
  auto keep = [&](const std::vector<uint8_t>& v) { seeds.emplace_back(v.begin(), v.end()); };
  keep(Png_Declaring(8192, 8192));
  keep(Jpeg_Declaring(8192, 8192));
  keep(Tiff_Declaring(4000, 4000, 8, 16));
  keep(Tiff_Declaring(1024, 16384, 4, 16));
  keep(Png_Bytes(4, 4, 8, 0, std::vector<uint8_t>(20, 1), 8));
  // A 4 x 2 run-length BMP: a run, an absolute run, a delta and the end.
  std::string rle = bmp.substr(0, 54);
  rle[18] = 4, rle[22] = 2, rle[28] = 8, rle[30] = 1, rle[46] = 2;
  rle[10] = 54 + 8;
  rle += std::string("\x00\x00\xFF\x00\x00\xFF\x00\x00", 8);
  rle += std::string("\x04\x01\x00\x00\x00\x03\x01\x00\x01\x00\x00\x02\x01\x01\x00\x01", 16);
  seeds.push_back(rle);
  Graph_Delete_All();
  return seeds;
}
