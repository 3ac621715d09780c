// Reading and writing image files: PNG and JPEG round trips, BMP forms read
// by our own reader, TIFF, large images, and damaged files.
#include <atomic>
#include <fstream>
#include <iterator>

#include <jpeglib.h>
#include <tiffio.h>

#include "draw_fixture.h"
#include "support/fixture_bytes.h"
#include "support/image_bytes.h"

namespace {

// Builds image files in memory, by hand or through libjpeg, and checks what the loader makes of
// them: sizes, pixel values, or -1 for refused input. Most tests are tables of named cases that go
// through Load_Bytes; others write real files to a temporary folder and load them by path. Every
// test starts from Fresh_Drawing. The last two also run loads inside Largest_Allocation, which
// shares two atomics with an allocation hook to learn how big a block the loader asks for.
std::vector<uint8_t> Read_File(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Low byte first, the order BMP headers use: 0x00112233 is stored as 33 22 11 00.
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
  // Pixels start after the 14-byte file header, the 40-byte info header and four bytes per palette
  // entry, so a palette of two gives 62.
  uint32_t offset = 14 + 40 + uint32_t(palette.size()) * 4;
  Put32(v, offset + uint32_t(rows.size()));
  Put32(v, 0);
  Put32(v, offset);
  Put32(v, 40);
  Put32(v, uint32_t(width));
  // A negative height survives the cast as two's complement: -2 becomes FE FF FF FF, which a BMP
  // reader takes as two rows stored top-down.
  Put32(v, uint32_t(height));
  Put16(v, 1);
  Put16(v, uint32_t(bits));
  Put32(v, 0); // no compression
  Put32(v, uint32_t(rows.size()));
  Put32(v, 2835);
  Put32(v, 2835);
  Put32(v, uint32_t(palette.size()));
  Put32(v, 0);
  // Written low byte first, 0x00RRGGBB lands as blue, green, red, zero, which is the palette order
  // of the format.
  for (uint32_t c : palette) Put32(v, c);
  v.insert(v.end(), rows.begin(), rows.end());
  return v;
}

// The same BMP with run-length pixels (`compression` 1: 8-bit, 2: 4-bit).
std::vector<uint8_t> Rle_Bmp(int width, int height, int bits, const std::vector<uint32_t>& palette,
                             const std::vector<uint8_t>& codes) {
  std::vector<uint8_t> v = Bmp(width, height, bits, palette, codes);
  // Byte 30 is the low byte of the compression field, 14 + 16 bytes in, which Bmp left at zero.
  // Any depth other than 8 gets 2, and the 24-bit refusal case relies on that.
  v[30] = bits == 8 ? 1 : 2;
  return v;
}

// A JPEG of one flat colour given as four inks (0 is no ink) in `space`
// (JCS_CMYK or JCS_YCCK); with `adobe` the inks are stored inverted under an
// Adobe marker, as ink files usually are.
std::vector<uint8_t> Ink_Jpeg(J_COLOR_SPACE space, bool adobe, const uint8_t ink[4]) {
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long length = 0;
  // With a null buffer and zero length libjpeg allocates the output itself and grows it as needed;
  // the memory then belongs to this function.
  jpeg_mem_dest(&info, &buffer, &length);
  info.image_width = 16;
  info.image_height = 16;
  info.input_components = 4;
  info.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&info);
  // This must follow jpeg_set_defaults, which picks a colour space of its own from the input. It
  // also sets the Adobe marker flag, so the next line has to come after it or its choice would be
  // overwritten.
  jpeg_set_colorspace(&info, space);
  info.write_Adobe_marker = adobe ? TRUE : FALSE;
  jpeg_set_quality(&info, 95, TRUE);
  jpeg_start_compress(&info, TRUE);
  uint8_t row[16 * 4];
  // One row serves all 16 scanlines. In the inverted form no ink is stored as 255 and full ink as
  // 0.
  for (int x = 0; x < 16; ++x)
    for (int c = 0; c < 4; ++c) row[x * 4 + c] = adobe ? uint8_t(255 - ink[c]) : ink[c];
  // jpeg_write_scanlines advances next_scanline itself, which is what ends this loop.
  while (info.next_scanline < 16) {
    JSAMPROW rows[1] = {row};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // Copied only after jpeg_finish_compress, which flushes the last bytes and sets the final
  // length, and before the buffer is freed.
  std::vector<uint8_t> out(buffer, buffer + length);
  std::free(buffer);
  return out;
}

int Load_Bytes(const std::vector<uint8_t>& bytes) {
  return Graph_Create_From_Image_Memory(bytes.data(), bytes.size());
}

// An RGB JPEG of width x height whose red rises along x and green along y.
std::vector<uint8_t> Gradient_Jpeg(int width, int height) {
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long length = 0;
  jpeg_mem_dest(&info, &buffer, &length);
  info.image_width = JDIMENSION(width);
  info.image_height = JDIMENSION(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row(size_t(width) * 3);
  while (info.next_scanline < info.image_height) {
    for (int x = 0; x < width; ++x) {
      // Dividing by width - 1 makes the last column exactly 255, which the corner check of the
      // large images depends on. Width and height must both be at least 2 here.
      row[size_t(x) * 3] = uint8_t(x * 255 / (width - 1));
      row[size_t(x) * 3 + 1] = uint8_t(info.next_scanline * 255 / (height - 1));
      row[size_t(x) * 3 + 2] = 64;
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<uint8_t> out(buffer, buffer + length);
  std::free(buffer);
  return out;
}

// A grey 8-bit PNG of width x height whose grey rises along x.
std::vector<uint8_t> Gradient_Png(uint32_t width, uint32_t height) {
  // Each PNG row is led by one filter byte, hence width + 1. The size_t casts keep the products
  // for large images out of 32-bit arithmetic.
  std::vector<uint8_t> rows(size_t(width + 1) * height);
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = rows.data() + size_t(width + 1) * y;
    row[0] = 0; // no filter
    // For a width of 8192 this spreads 0 to 8191 over 0 to 255, each grey lasting 32 pixels.
    // Beyond that width the cast would wrap back to 0.
    for (uint32_t x = 0; x < width; ++x) row[1 + x] = uint8_t(x >> 5);
  }
  return Png_Bytes(width, height, 8, 0, rows);
}

// The largest single allocation made while `load` runs, where the address
// sanitizer lets us watch them (-1 in other builds).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*))
    __attribute__((weak));
// Atomic because the hook runs on whichever thread allocates, not just the one that runs the load.
std::atomic<bool> watching{false};
std::atomic<size_t> largest{0};
void Note_Allocation(const volatile void*, size_t size) {
  if (!watching.load(std::memory_order_relaxed)) return;
  size_t seen = largest.load(std::memory_order_relaxed);
  // A failed exchange reloads `seen` with the current maximum, so the loop ends once this size is
  // stored or another thread has stored one at least as large. Nothing here may allocate, since
  // that would enter the hook again.
  while (size > seen && !largest.compare_exchange_weak(seen, size)) {
  }
}
void Note_Free(const volatile void*) {}
template <class Load> int64_t Largest_Allocation(Load load) {
  // The weak symbol is null without the sanitizer, and the test before the call keeps it from
  // being called then. The static is per instantiation, so each distinct callable installs the
  // hooks once; seeing an allocation twice does not change the maximum.
  static const bool hooked = __sanitizer_install_malloc_and_free_hooks &&
                             __sanitizer_install_malloc_and_free_hooks(Note_Allocation, Note_Free);
  // Reset before watching starts, so that neither an earlier load nor the test's own setup counts.
  largest = 0;
  watching = true;
  load();
  watching = false;
  // Callers with a lower bound must rule out -1 first; an upper bound simply passes on it.
  return hooked ? int64_t(largest.load()) : -1;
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
  // The half-transparent pixel may be off by 2, while the opaque and the empty ones must come back
  // exactly.
  EXPECT_TRUE(Near_Pixel(Graph_Get_Pixel(back, 1, 0), 0x80008000u, 2));
  EXPECT_EQ(Graph_Get_Pixel(back, 0, 1), 0u);
  EXPECT_EQ(Graph_Get_Pixel(back, 2, 1), 0xFF0000FFu);
  // A sub-rectangle, and a graph without alpha saved opaque.
  int opaque = Graph_Make_Drawable(4, 4, 0);
  std::string part_path = folder.File("part.png");
  // The arguments are corners with the right and bottom excluded: 1,1 to 3,4 gives a picture of 2
  // x 3.
  ASSERT_EQ(Graph_Save_Png(opaque, 1, 1, 3, 4, part_path), 0);
  int part = Graph_Load(part_path);
  Graph_Get_Size(part, &w, &h);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 3);
  EXPECT_EQ(Graph_Get_Pixel(part, 0, 0), 0xFF000000u);
  // The same bytes from memory, and a reload into the handle.
  auto bytes = Read_File(part_path);
  EXPECT_GT(Load_Bytes(bytes), 0);
  // The handle keeps its number but takes the new picture's size, going from 2 x 3 to 3 x 2.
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
    // Both samples sit well away from the colour edge at x = 8, where JPEG loss is strongest, and
    // 12 allows for what remains.
    EXPECT_TRUE(Near_Pixel(Graph_Get_Pixel(g, 2, 8), 0xFFFF0000u, 12));
    EXPECT_TRUE(Near_Pixel(Graph_Get_Pixel(g, 13, 8), 0xFF0000FFu, 12));
  }
  // The second pass overwrote the first, so these are the bytes of the capture with sampling 1.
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
  // Rows are padded to four bytes, so two 24-bit pixels take 6 + 2. Packed pixels start at the
  // high bits: 0xA0 in the 1-bit case is 1, 0, 1, which makes both corners red.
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
  // Two rows of 6 bytes padded to 8 make 16 bytes, a complete file. Dropping the last 4 removes
  // real pixel bytes as well as padding.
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
  // The huge BMP has 2^60 pixels, a count that wraps to 0 in 32 bits, so a size check done in
  // 32-bit arithmetic would miss it.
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
  // Four different colours, so that a flip, a mirror or swapped channels would each put a wrong
  // colour in some corner.
  uint8_t rows[2][6] = {{255, 0, 0, 0, 255, 0}, {0, 0, 255, 255, 255, 255}};
  for (int y = 0; y < 2; ++y) TIFFWriteScanline(tiff, rows[y], uint32_t(y), 0);
  // Closing writes the directory that describes the image; loading the path earlier would find an
  // incomplete file.
  TIFFClose(tiff);
  int g = Graph_Load(path);
  ASSERT_GT(g, 0);
  EXPECT_EQ(Graph_Get_Pixel(g, 0, 0), 0xFFFF0000u);
  EXPECT_EQ(Graph_Get_Pixel(g, 1, 0), 0xFF00FF00u);
  EXPECT_EQ(Graph_Get_Pixel(g, 0, 1), 0xFF0000FFu);
  EXPECT_EQ(Graph_Get_Pixel(g, 1, 1), 0xFFFFFFFFu);
}

TEST(Draw_Image_File, PngDepthsReadAsSrgb) {
  Fresh_Drawing();
  // 16-bit samples without colour chunks are sRGB values: 0x8080 reads as 0x80.
  struct Case {
    const char* what;
    int depth, type;
    std::vector<uint8_t> row;
    uint32_t pixel;
  } cases[] = {
      {"16-bit grey", 16, 0, {0, 0x80, 0x80}, 0xFF808080u},
      {"16-bit grey and alpha", 16, 4, {0, 0x40, 0x40, 0xFF, 0xFF}, 0xFF404040u},
      {"16-bit RGB", 16, 2, {0, 0x80, 0x80, 0x20, 0x20, 0xFF, 0xFF}, 0xFF8020FFu},
      {"16-bit RGBA at half alpha", 16, 6, {0, 0xFF, 0xFF, 0, 0, 0, 0, 0x80, 0x00}, 0x80FF0000u},
      {"8-bit RGB", 8, 2, {0, 0x12, 0x34, 0x56}, 0xFF123456u},
      {"2-bit grey", 2, 0, {0, 0x80}, 0xFFAAAAAAu},
  };
  // Each row begins with a zero filter byte. The 2-bit sample is the top two bits of 0x80, value 2
  // of 3, which scales to 2 * 255 / 3 = 170, or 0xAA.
  for (auto& c : cases) {
    int g = Load_Bytes(Png_Bytes(1, 1, c.depth, c.type, c.row));
    ASSERT_GT(g, 0) << c.what;
    EXPECT_TRUE(Near_Pixel(Graph_Get_Pixel(g, 0, 0), c.pixel, 1))
        << c.what << std::hex << " got " << Graph_Get_Pixel(g, 0, 0);
  }
}

TEST(Draw_Image_File, PngWithShortWindowHeaderLoads) {
  Fresh_Drawing();
  // 64 x 64 grey rows whose second half repeats the first: the stream refers
  // back 2 KiB while its header names a 256-byte window.
  std::vector<uint8_t> noise = Random_Bytes(64 * 32, 5), rows;
  // With its filter byte a row is 65 bytes, so row 32 repeats row 0 from 32 * 65 = 2080 bytes
  // back, far outside a 256-byte window.
  for (int y = 0; y < 64; ++y) {
    rows.push_back(0);
    rows.insert(rows.end(), noise.begin() + (y % 32) * 64, noise.begin() + (y % 32) * 64 + 64);
  }
  // The values are window sizes as powers of two: 15 is an honest 32 KiB, 8 the 256 bytes that are
  // too few.
  for (int bits : {15, 8}) {
    int g = Load_Bytes(Png_Bytes(64, 64, 8, 0, rows, bits));
    ASSERT_GT(g, 0) << bits;
    // Row 0 lies in the first half; rows 40 and 63 lie in the repeated half, where a wrong back
    // reference would show.
    for (int y : {0, 40, 63}) {
      uint8_t v = noise[(y % 32) * 64 + 7];
      EXPECT_EQ(Graph_Get_Pixel(g, 7, y), 0xFF000000u | v << 16 | v << 8 | v) << bits << " row " << y;
    }
  }
}

TEST(Draw_Image_File, InkJpegsBecomeRgb) {
  Fresh_Drawing();
  // Inks are in the order cyan, magenta, yellow, black. Full magenta and yellow leave only red;
  // black at 128 leaves 255 - 128 = 127, the 0x7F expected below.
  const uint8_t red[4] = {0, 255, 255, 0}, grey[4] = {0, 0, 0, 128}, blue[4] = {255, 255, 0, 0};
  struct Case {
    const char* what;
    J_COLOR_SPACE space;
    bool adobe;
    const uint8_t* ink;
    uint32_t pixel;
  } cases[] = {
      {"CMYK under an Adobe marker (inverted)", JCS_CMYK, true, red, 0xFFFF0000u},
      {"YCCK under an Adobe marker (inverted)", JCS_YCCK, true, blue, 0xFF0000FFu},
      {"YCCK half black", JCS_YCCK, true, grey, 0xFF7F7F7Fu},
      {"plain CMYK without a marker", JCS_CMYK, false, red, 0xFFFF0000u},
      {"plain CMYK half black", JCS_CMYK, false, grey, 0xFF7F7F7Fu},
  };
  for (auto& c : cases) {
    int g = Load_Bytes(Ink_Jpeg(c.space, c.adobe, c.ink));
    ASSERT_GT(g, 0) << c.what;
    EXPECT_TRUE(Near_Pixel(Graph_Get_Pixel(g, 8, 8), c.pixel, 8))
        << c.what << std::hex << " got " << Graph_Get_Pixel(g, 8, 8);
  }
}

TEST(Draw_Image_File, RunLengthBmps) {
  Fresh_Drawing();
  const std::vector<uint32_t> palette = {0x000000u, 0xFF0000u, 0x00FF00u, 0x0000FFu};
  // `none` marks pixels the codes never reach, which must stay fully transparent rather than take
  // palette entry 0.
  const uint32_t R = 0xFFFF0000u, G = 0xFF00FF00u, B = 0xFF0000FFu, none = 0u;
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    std::vector<uint32_t> top_row; // the top row, left to right
    std::vector<uint32_t> bottom_row;
  } cases[] = {
      {"RLE8 runs, absolute run, delta and end of bitmap",
       Rle_Bmp(4, 3, 8, palette, {4, 1, 0, 0,                   // bottom row: four red, end of line
                                  0, 3, 2, 3, 2, 0, 1, 1, 0, 0, // absolute green blue green (padded), one red
                                  0, 2, 2, 0, 2, 3, 0, 1}),     // move right 2, two blue, end of bitmap
       {none, none, B, B},
       {R, R, R, R}},
      {"RLE4 runs alternate their two indexes; absolute nibbles",
       Rle_Bmp(7, 1, 4, palette, {4, 0x12, 0, 3, 0x31, 0x20, 0, 1}),
       {R, G, R, G, B, R, G},
       {R, G, R, G, B, R, G}},
      {"runs past the right edge are cut", Rle_Bmp(2, 1, 8, palette, {9, 3, 0, 1}), {B, B}, {B, B}},
      {"delta below the last row ends the image",
       Rle_Bmp(2, 2, 8, palette, {2, 1, 0, 2, 0, 9, 2, 2}),
       {none, none},
       {R, R}},
      {"absolute run longer than the bytes left",
       Rle_Bmp(2, 1, 8, palette, {1, 2, 0, 200, 1, 1}),
       {G, none},
       {G, none}},
      {"codes cut in the middle", Rle_Bmp(2, 1, 8, palette, {2, 3, 0}), {B, B}, {B, B}},
  };
  // BMP rows run upwards, so in the first case the delta acts on the third stored row, the top
  // one: it skips x 0 and 1, then two blues fill x 2 and 3. In the RLE4 case 4, 0x12 gives 1 2 1 2
  // and the absolute nibbles add 3 1 2.
  for (auto& c : cases) {
    int g = Load_Bytes(c.file);
    ASSERT_GT(g, 0) << c.what;
    int w = 0, h = 0;
    Graph_Get_Size(g, &w, &h);
    // Fatal on a mismatch, because the loop below indexes the expected rows by x up to the loaded
    // width.
    ASSERT_EQ(w, int(c.top_row.size())) << c.what;
    for (int x = 0; x < w; ++x) {
      EXPECT_EQ(Graph_Get_Pixel(g, x, 0), c.top_row[x]) << c.what << " top x " << x;
      // For one-row images this is the same row as the top, which is why those cases list it
      // twice.
      EXPECT_EQ(Graph_Get_Pixel(g, x, h - 1), c.bottom_row[x]) << c.what << " bottom x " << x;
    }
  }
  // Run-length codes in forms that do not have them are refused.
  EXPECT_EQ(Load_Bytes(Rle_Bmp(2, 1, 24, {}, {2, 1, 0, 1})), -1);
}

TEST(Draw_Image_File, ImagesDeclaringMoreThanTheirBytesAreRefused) {
  Fresh_Drawing();
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  } cases[] = {
      {"PNG of 74 bytes declaring 8192 x 8192", Png_Declaring(8192, 8192)},
      {"PNG declaring 4096 x 4096 in a few bytes", Png_Declaring(4096, 4096)},
      {"PNG declaring 8192 x 4096 in a few bytes", Png_Declaring(8192, 4096)},
      {"JPEG of 16 x 16 declaring 8192 x 8192", Jpeg_Declaring(8192, 8192)},
      {"uncompressed TIFF declaring 4000 x 4000", Tiff_Declaring(4000, 4000, COMPRESSION_NONE, 16000000)},
      {"deflated TIFF declaring 4000 x 4000", Tiff_Declaring(4000, 4000, COMPRESSION_ADOBE_DEFLATE, 16)},
      {"fax TIFF declaring 16384 rows", Tiff_Declaring(1024, 16384, COMPRESSION_CCITTFAX4, 16)},
      {"RLE8 BMP declaring 4096 x 4096", Rle_Bmp(4096, 4096, 8, {0xFF0000u}, {0, 1})},
  };
  for (auto& c : cases) {
    // Zero is neither the refusal nor a valid handle, so the check below cannot pass unless the
    // load really ran.
    int g = 0;
    // Refused before the pixels are allocated: nothing near their size is asked for.
    int64_t most = Largest_Allocation([&] { g = Load_Bytes(c.file); });
    EXPECT_EQ(g, -1) << c.what;
    // At four bytes a pixel even the smallest of these images would need 64 million bytes, far
    // above this 1 MiB bound. Without the hooks the value is -1 and only the refusal is tested.
    EXPECT_LT(most, 1 << 20) << c.what;
  }
  // What a game can use still loads.
  EXPECT_GT(Load_Bytes(Png_Bytes(2048, 1, 8, 0, std::vector<uint8_t>(2049, 0))), 0);
}

// The PNG pair brackets the limit: 8192 rows load, while one more row is refused although the file
// really holds its data.
TEST(Draw_Image_File, ValidImagesUpTo8192By8192Load) {
  Fresh_Drawing();
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    int width, height;
    bool loads;
  } cases[] = {
      {"JPEG of 5640 x 3172", Gradient_Jpeg(5640, 3172), 5640, 3172, true},
      {"PNG of 8192 x 8192", Gradient_Png(8192, 8192), 8192, 8192, true},
      {"PNG of 8192 x 8193", Gradient_Png(8192, 8193), 8192, 8193, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    int g = 0;
    int64_t most = Largest_Allocation([&] { g = Load_Bytes(c.file); });
    ASSERT_EQ(g > 0, c.loads);
    // Shows that the hook does see pixel memory, without which the small maximum in the refusal
    // test would prove nothing. The 8192 x 8192 picture needs at least 256 MiB in one block.
    if (most >= 0 && c.loads)
      EXPECT_GE(most, int64_t(c.width) * c.height * 4) << "the pixels are seen allocated";
    if (g <= 0) continue;
    int w = 0, h = 0;
    Graph_Get_Size(g, &w, &h);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    // The far corner holds what the file put there.
    uint32_t corner = Graph_Get_Pixel(g, w - 1, h - 1);
    // Red is 255 in the last column of both gradients; 240 leaves room for JPEG loss yet fails if
    // the end of the image was never decoded.
    EXPECT_GT((corner >> 16) & 255, 240u);
    // Freed inside the loop so that the pixels of one large picture are not held while the next
    // one loads.
    Graph_Delete(g);
  }
}
