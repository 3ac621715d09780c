// Reading and writing image files: PNG and JPEG round trips, BMP forms read
// by our own reader, TIFF, and damaged files.
#include <fstream>
#include <iterator>

#include <tiffio.h>

#include "draw_fixture.h"

namespace {

std::vector<uint8_t> Read_File(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}
void Put16(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(uint8_t(x));
  v.push_back(uint8_t(x >> 8));
}

// A BMP with a 40-byte header; `rows` are the pixel rows as stored (bottom-up
// when height > 0), each padded by the caller.
std::vector<uint8_t> Bmp(int width, int height, int bits, const std::vector<uint32_t>& palette,
                         const std::vector<uint8_t>& rows) {
  std::vector<uint8_t> v = {'B', 'M'};
  uint32_t offset = 14 + 40 + uint32_t(palette.size()) * 4;
  Put32(v, offset + uint32_t(rows.size()));
  Put32(v, 0);
  Put32(v, offset);
  Put32(v, 40);
  Put32(v, uint32_t(width));
  Put32(v, uint32_t(height));
  Put16(v, 1);
  Put16(v, uint32_t(bits));
  Put32(v, 0); // no compression
  Put32(v, uint32_t(rows.size()));
  Put32(v, 2835);
  Put32(v, 2835);
  Put32(v, uint32_t(palette.size()));
  Put32(v, 0);
  for (uint32_t c : palette) Put32(v, c);
  v.insert(v.end(), rows.begin(), rows.end());
  return v;
}

int Load_Bytes(const std::vector<uint8_t>& bytes) {
  return Graph_Create_From_Image_Memory(bytes.data(), bytes.size());
}

} // namespace

TEST(Draw_Image_File, PngRoundTripKeepsAlphaAndColour) {
  Fresh_Drawing();
  Temp_Folder folder;
  int g = Graph_Make_Drawable(3, 2, 1);
  Put_Pixel(g, 0, 0, 0xFFFF0000u);
  Put_Pixel(g, 1, 0, 0x80008000u);
  Put_Pixel(g, 2, 1, 0xFF0000FFu);
  std::string path = folder.File("picture.png");
  ASSERT_EQ(Graph_Save_Png(g, 0, 0, 3, 2, path, 6), 0);
  int back = Graph_Load(path);
  ASSERT_GT(back, 0);
  int w = 0, h = 0;
  Graph_Get_Size(back, &w, &h);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(Graph_Get_Pixel(back, 0, 0), 0xFFFF0000u);
  EXPECT_TRUE(Near_Pixel(Graph_Get_Pixel(back, 1, 0), 0x80008000u, 2));
  EXPECT_EQ(Graph_Get_Pixel(back, 0, 1), 0u);
  EXPECT_EQ(Graph_Get_Pixel(back, 2, 1), 0xFF0000FFu);
  // A sub-rectangle, and a graph without alpha saved opaque.
  int opaque = Graph_Make_Drawable(4, 4, 0);
  std::string part_path = folder.File("part.png");
  ASSERT_EQ(Graph_Save_Png(opaque, 1, 1, 3, 4, part_path), 0);
  int part = Graph_Load(part_path);
  Graph_Get_Size(part, &w, &h);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 3);
  EXPECT_EQ(Graph_Get_Pixel(part, 0, 0), 0xFF000000u);
  // The same bytes from memory, and a reload into the handle.
  auto bytes = Read_File(part_path);
  EXPECT_GT(Load_Bytes(bytes), 0);
  EXPECT_EQ(Graph_Reload(folder.File("picture.png"), part), 0);
  Graph_Get_Size(part, &w, &h);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(Graph_Save_Png(g, 0, 0, 3, 2, folder.File("no/such/folder.png")), -1);
}

TEST(Draw_Image_File, JpegScreenCaptureRoundTrip) {
  Fresh_Drawing(16, 16);
  Temp_Folder folder;
  Draw_Box(0, 0, 8, 16, 0xFF0000, 1);
  Draw_Box(8, 0, 16, 16, 0x0000FF, 1);
  std::string path = folder.File("shot.jpg");
  for (int sampling : {0, 1}) {
    ASSERT_EQ(Draw_Screen_Save_Jpeg(0, 0, 16, 16, path, 95, sampling), 0);
    int g = Graph_Load(path);
    ASSERT_GT(g, 0);
    EXPECT_TRUE(Near_Pixel(Graph_Get_Pixel(g, 2, 8), 0xFFFF0000u, 12));
    EXPECT_TRUE(Near_Pixel(Graph_Get_Pixel(g, 13, 8), 0xFF0000FFu, 12));
  }
  auto bytes = Read_File(path);
  bytes.resize(bytes.size() / 3); // a cut-off file decodes what it has or fails, never crashes
  Load_Bytes(bytes);
}

TEST(Draw_Image_File, BmpForms) {
  Fresh_Drawing();
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    int width, height;
    uint32_t top_left, bottom_right;
  } cases[] = {
      {"24-bit bottom-up",
       Bmp(2, 2, 24, {}, {0, 0, 255, 0, 255, 0, 0, 0, /*top:*/ 255, 0, 0, 255, 255, 255, 0, 0}), 2, 2,
       0xFF0000FFu, 0xFF00FF00u},
      {"24-bit top-down", Bmp(2, -2, 24, {}, {255, 0, 0, 255, 255, 255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0}), 2,
       2, 0xFF0000FFu, 0xFF00FF00u},
      {"8-bit palette", Bmp(2, 1, 8, {0x00112233u, 0x00445566u}, {1, 0, 0, 0}), 2, 1, 0xFF445566u,
       0xFF112233u},
      {"4-bit palette", Bmp(3, 1, 4, {0x000000u, 0xFFFFFFu}, {0x10, 0x00, 0, 0}), 3, 1, 0xFFFFFFFFu,
       0xFF000000u},
      {"1-bit palette", Bmp(3, 1, 1, {0x000000u, 0xFF0000u}, {0xA0, 0, 0, 0}), 3, 1, 0xFFFF0000u,
       0xFFFF0000u},
      {"32-bit with zero alpha bytes is opaque", Bmp(1, 1, 32, {}, {0x30, 0x20, 0x10, 0}), 1, 1, 0xFF102030u,
       0xFF102030u},
      {"32-bit with alpha", Bmp(1, 1, 32, {}, {0, 0, 255, 0x80}), 1, 1, 0x80FF0000u, 0x80FF0000u},
  };
  for (auto& c : cases) {
    int g = Load_Bytes(c.file);
    ASSERT_GT(g, 0) << c.what;
    int w = 0, h = 0;
    Graph_Get_Size(g, &w, &h);
    EXPECT_EQ(w, c.width) << c.what;
    EXPECT_EQ(h, c.height) << c.what;
    EXPECT_TRUE(Near_Pixel(Graph_Get_Pixel(g, 0, 0), c.top_left, 1)) << c.what;
    EXPECT_TRUE(Near_Pixel(Graph_Get_Pixel(g, w - 1, h - 1), c.bottom_right, 1)) << c.what;
  }
}

TEST(Draw_Image_File, DamagedFilesFail) {
  Fresh_Drawing();
  auto good = Bmp(2, 2, 24, {}, std::vector<uint8_t>(16, 0));
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  } cases[] = {
      {"BMP cut short", std::vector<uint8_t>(good.begin(), good.end() - 4)},
      {"BMP of huge size", Bmp(1 << 30, 1 << 30, 24, {}, {0, 0, 0, 0})},
      {"BMP of zero width", Bmp(0, 2, 24, {}, {0, 0, 0, 0})},
      {"BMP with 7 bits", Bmp(1, 1, 7, {}, {0, 0, 0, 0})},
      {"PNG signature only", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13}},
      {"JPEG markers only", {0xFF, 0xD8, 0xFF, 0xD9, 0, 0, 0, 0, 0, 0}},
      {"TIFF header only", {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0}},
  };
  for (auto& c : cases) EXPECT_EQ(Load_Bytes(c.file), -1) << c.what;
}

TEST(Draw_Image_File, TiffFromLibtiff) {
  Fresh_Drawing();
  Temp_Folder folder;
  std::string path = folder.File("picture.tif");
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tiff, nullptr);
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 2);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 2);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  uint8_t rows[2][6] = {{255, 0, 0, 0, 255, 0}, {0, 0, 255, 255, 255, 255}};
  for (int y = 0; y < 2; ++y) TIFFWriteScanline(tiff, rows[y], uint32_t(y), 0);
  TIFFClose(tiff);
  int g = Graph_Load(path);
  ASSERT_GT(g, 0);
  EXPECT_EQ(Graph_Get_Pixel(g, 0, 0), 0xFFFF0000u);
  EXPECT_EQ(Graph_Get_Pixel(g, 1, 0), 0xFF00FF00u);
  EXPECT_EQ(Graph_Get_Pixel(g, 0, 1), 0xFF0000FFu);
  EXPECT_EQ(Graph_Get_Pixel(g, 1, 1), 0xFFFFFFFFu);
}
