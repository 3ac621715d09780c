// Image files: PNG, JPEG, TIFF and BMP decoding; PNG and JPEG writing.
// Every decoder bounds the image size before it allocates and reports a
// damaged file as a failure.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include "platform/graph.h"
#include "platform/graph_internal.h"

namespace {

// Largest image in pixels a game can use: 67,108,864 (8192 x 8192, or a
// 16384 x 4096 panorama), 256 MiB of pixels. Larger files are refused; below
// that a file is refused by what its bytes can hold (Plausible), before its
// pixels are allocated.
constexpr uint64_t Max_Image_Pixels = uint64_t(8192) * 8192;

bool Size_Allowed(uint64_t width, uint64_t height) {
  return width > 0 && height > 0 && width <= uint64_t(Graph_Max_Side) && height <= uint64_t(Graph_Max_Side) &&
         width * height <= Max_Image_Pixels;
}

// Deflate packs at most 1,032 bytes into one: a PNG, a deflated TIFF or a
// run-length BMP whose declared bytes need more than that from the file is
// damaged, and is refused before its pixels are allocated.
constexpr uint64_t Max_Deflate_Ratio = 1032;

bool Plausible(uint64_t raw_bytes, uint64_t file_bytes, uint64_t ratio) {
  return raw_bytes <= file_bytes * ratio;
}

// --- PNG ---

struct Png_Source {
  const uint8_t* bytes;
  std::size_t size, at;
};

void Png_Read(png_structp png, png_bytep out, png_size_t n) {
  auto* src = static_cast<Png_Source*>(png_get_io_ptr(png));
  if (n > src->size - src->at) png_error(png, "cut short");
  std::memcpy(out, src->bytes + src->at, n);
  src->at += n;
}
void Png_Fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void Png_Quiet(png_structp, png_const_charp) {}

// Samples are taken as sRGB as they stand (no gamma chunk is applied), 16-bit
// samples rounded to 8 bits. The inflate window is always the largest, so a
// stream whose header names a smaller window than its distances use still reads.
std::shared_ptr<Pixel_Store> Decode_Png(const uint8_t* bytes, std::size_t size) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Png_Fail, Png_Quiet);
  if (!png) return nullptr;
  png_infop info = png_create_info_struct(png);
  Png_Source source{bytes, size, 0};
  std::shared_ptr<Pixel_Store> store;
  std::vector<png_bytep> rows;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return nullptr;
  }
  png_set_read_fn(png, &source, Png_Read);
#ifdef PNG_MAXIMUM_INFLATE_WINDOW
  png_set_option(png, PNG_MAXIMUM_INFLATE_WINDOW, PNG_OPTION_ON);
#endif
  png_read_info(png, info);
  png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
  int depth = png_get_bit_depth(png, info), type = png_get_color_type(png, info);
  uint64_t raw = (uint64_t(width) * png_get_channels(png, info) * uint64_t(depth) + 7) / 8 + 1;
  if (!Size_Allowed(width, height) || !Plausible(raw * height, size, Max_Deflate_Ratio)) {
    png_destroy_read_struct(&png, &info, nullptr);
    return nullptr;
  }
  if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (depth == 16) png_set_scale_16(png);
  if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER); // no effect where alpha is present
  png_set_bgr(png);                            // B, G, R, A bytes: 0xAARRGGBB words
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != std::size_t(width) * 4) png_error(png, "unexpected layout");
  store = Make_Store(int(width), int(height), 0);
  rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y)
    rows[y] = reinterpret_cast<png_bytep>(store->pixels.data() + std::size_t(y) * width);
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  for (auto& p : store->pixels) p = Premultiply(p);
  return store;
}

// --- JPEG ---

// Pixels one byte of entropy-coded data can give at most: a Huffman-coded
// block needs a bit or more for every 64 pixels of luma; arithmetic coding
// packs flat blocks much tighter.
constexpr uint64_t Max_Jpeg_Huffman_Ratio = 1024;
constexpr uint64_t Max_Jpeg_Arithmetic_Ratio = 65536;

struct Jpeg_Error {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

void Jpeg_Fail(j_common_ptr info) { std::longjmp(reinterpret_cast<Jpeg_Error*>(info->err)->jump, 1); }
void Jpeg_Silent(j_common_ptr, int) {}
void Jpeg_No_Output(j_common_ptr) {}

// Decodes into `store` (allocated once the header is read); false on failure.
bool Decode_Jpeg_Into(const uint8_t* bytes, std::size_t size, std::shared_ptr<Pixel_Store>& store) {
  jpeg_decompress_struct info;
  Jpeg_Error error;
  info.err = jpeg_std_error(&error.mgr);
  error.mgr.error_exit = Jpeg_Fail;
  error.mgr.emit_message = Jpeg_Silent;
  error.mgr.output_message = Jpeg_No_Output;
  std::vector<uint8_t> row;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes, static_cast<unsigned long>(size));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || !Size_Allowed(info.image_width, info.image_height) ||
      !Plausible(uint64_t(info.image_width) * info.image_height, size,
                 info.arith_code ? Max_Jpeg_Arithmetic_Ratio : Max_Jpeg_Huffman_Ratio)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  // Ink files (CMYK, and YCCK which the library turns into CMYK) are made RGB
  // here. With an Adobe marker the inks are stored inverted (255 is no ink).
  bool ink = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  bool inverted = ink && info.saw_Adobe_marker;
  info.out_color_space = ink ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&info);
  int components = ink ? 4 : 3;
  if (info.output_components != components) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  store = Make_Store(int(info.output_width), int(info.output_height), 0xFF000000u);
  row.resize(std::size_t(info.output_width) * components);
  while (info.output_scanline < info.output_height) {
    JSAMPROW rows[1] = {row.data()};
    int y = int(info.output_scanline);
    if (jpeg_read_scanlines(&info, rows, 1) != 1) break;
    uint32_t* out = store->pixels.data() + std::size_t(y) * store->width;
    for (int x = 0; x < store->width; ++x) {
      const uint8_t* c = row.data() + x * components;
      uint32_t r = c[0], g = c[1], b = c[2];
      if (ink) {
        uint32_t k = inverted ? c[3] : 255u - c[3];
        if (!inverted) r = 255u - r, g = 255u - g, b = 255u - b;
        r = (r * k + 127) / 255, g = (g * k + 127) / 255, b = (b * k + 127) / 255;
      }
      out[x] = 0xFF000000u | r << 16 | g << 8 | b;
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

std::shared_ptr<Pixel_Store> Decode_Jpeg(const uint8_t* bytes, std::size_t size) {
  std::shared_ptr<Pixel_Store> store;
  if (!Decode_Jpeg_Into(bytes, size, store)) return nullptr;
  return store;
}

// --- TIFF ---

struct Tiff_Memory {
  const uint8_t* bytes;
  uint64_t size, at;
};

tsize_t Tiff_Read(thandle_t h, tdata_t buffer, tsize_t n) {
  auto* m = static_cast<Tiff_Memory*>(h);
  if (n < 0) return 0;
  uint64_t count = std::min<uint64_t>(uint64_t(n), m->size - std::min(m->at, m->size));
  std::memcpy(buffer, m->bytes + m->at, count);
  m->at += count;
  return tsize_t(count);
}
tsize_t Tiff_Write(thandle_t, tdata_t, tsize_t) { return 0; }
toff_t Tiff_Seek(thandle_t h, toff_t offset, int whence) {
  auto* m = static_cast<Tiff_Memory*>(h);
  uint64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->at : m->size;
  m->at = base + offset;
  return m->at;
}
int Tiff_Close(thandle_t) { return 0; }
toff_t Tiff_Size(thandle_t h) { return static_cast<Tiff_Memory*>(h)->size; }
int Tiff_Map(thandle_t, tdata_t*, toff_t*) { return 0; }
void Tiff_Unmap(thandle_t, tdata_t, toff_t) {}
void Tiff_Quiet(const char*, const char*, va_list) {}

std::shared_ptr<Pixel_Store> Decode_Tiff(const uint8_t* bytes, std::size_t size) {
  TIFFSetErrorHandler(Tiff_Quiet);
  TIFFSetWarningHandler(Tiff_Quiet);
  Tiff_Memory memory{bytes, size, 0};
  TIFF* tiff = TIFFClientOpen("memory", "rm", &memory, Tiff_Read, Tiff_Write, Tiff_Seek, Tiff_Close,
                              Tiff_Size, Tiff_Map, Tiff_Unmap);
  if (!tiff) return nullptr;
  uint32_t width = 0, height = 0;
  uint16_t compression = COMPRESSION_NONE, bits = 1, samples = 1;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  // What the file can hold: uncompressed samples take their own bytes; fax
  // and JBIG coding need a bit or more for each row; any other coding gives
  // at most 4,096 bytes of samples for each byte of the file.
  uint64_t raw =
      (uint64_t(width) * std::max<uint16_t>(bits, 1) * std::max<uint16_t>(samples, 1) + 7) / 8 * height;
  bool plausible;
  switch (compression) {
  case COMPRESSION_NONE: plausible = raw <= size; break;
  case COMPRESSION_CCITTRLE:
  case COMPRESSION_CCITTFAX3:
  case COMPRESSION_CCITTFAX4:
  case COMPRESSION_CCITTRLEW:
  case COMPRESSION_JBIG: plausible = uint64_t(height) <= uint64_t(size) * 8; break;
  default: plausible = Plausible(raw, size, 4096); break;
  }
  std::shared_ptr<Pixel_Store> store;
  if (Size_Allowed(width, height) && plausible) {
    std::vector<uint32_t> raster(std::size_t(width) * height);
    if (TIFFReadRGBAImageOriented(tiff, width, height, raster.data(), ORIENTATION_TOPLEFT, 0)) {
      store = Make_Store(int(width), int(height), 0);
      for (std::size_t i = 0; i < raster.size(); ++i) {
        uint32_t p = raster[i]; // premultiplied ABGR (red in the low byte)
        store->pixels[i] = (p & 0xFF00FF00u) | ((p & 0xFF) << 16) | ((p >> 16) & 0xFF);
      }
    }
  }
  TIFFClose(tiff);
  return store;
}

// --- BMP ---

uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Value of a bit-field mask scaled to 0..255; 255 for an empty mask.
uint32_t Field(uint32_t value, uint32_t mask) {
  if (!mask) return 255;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  uint32_t max = mask >> shift;
  return ((value & mask) >> shift) * 255 / max;
}

// Run-length pixels (8 or 4 bits an index) into `store`: runs, absolute runs
// padded to 16 bits, end of line, delta moves and end of bitmap. Pixels the
// codes skip, and runs past the right edge, stay transparent; the codes stop at
// the last row or the end of the bytes.
void Decode_Bmp_Runs(const uint8_t* p, std::size_t n, int bits, const std::vector<uint32_t>& palette,
                     bool top_down, Pixel_Store& store) {
  int64_t x = 0, y = 0; // y counts rows in file order
  auto put = [&](uint32_t index) {
    if (x < store.width && y < store.height) {
      int64_t row = top_down ? y : store.height - 1 - y;
      store.pixels[std::size_t(row) * store.width + std::size_t(x)] =
          index < palette.size() ? palette[index] : 0xFF000000u;
    }
    ++x;
  };
  std::size_t at = 0;
  while (at + 2 <= n && y < store.height) {
    uint8_t count = p[at], value = p[at + 1];
    at += 2;
    if (count > 0) {
      for (int i = 0; i < count && x < store.width; ++i)
        put(bits == 8 ? value : (i % 2 ? value & 15 : value >> 4));
      continue;
    }
    if (value == 0) { // end of line
      x = 0;
      ++y;
    } else if (value == 1) { // end of bitmap
      break;
    } else if (value == 2) { // delta: right and up (down the file's rows)
      if (at + 2 > n) break;
      x += p[at];
      y += p[at + 1];
      at += 2;
    } else { // absolute run of `value` indexes
      std::size_t length = bits == 8 ? value : (value + 1u) / 2;
      if (at + length > n) break;
      for (int i = 0; i < value; ++i)
        put(bits == 8 ? p[at + i] : (i % 2 ? p[at + i / 2] & 15 : p[at + i / 2] >> 4));
      at += (length + 1) & ~std::size_t(1);
    }
  }
}

std::shared_ptr<Pixel_Store> Decode_Bmp(const uint8_t* bytes, std::size_t size) {
  if (size < 26) return nullptr;
  uint32_t data_offset = Le32(bytes + 10), header_size = Le32(bytes + 14);
  if (header_size < 12 || 14 + uint64_t(header_size) > size) return nullptr;
  int64_t width, height;
  int bits, compression = 0;
  uint32_t colours_used = 0;
  bool core = header_size == 12;
  if (core) {
    width = Le16(bytes + 18);
    height = int16_t(Le16(bytes + 20));
    bits = Le16(bytes + 24);
  } else {
    if (header_size < 40) return nullptr;
    width = int32_t(Le32(bytes + 18));
    height = int32_t(Le32(bytes + 22));
    bits = Le16(bytes + 28);
    compression = int(Le32(bytes + 30));
    colours_used = Le32(bytes + 46);
  }
  bool top_down = height < 0;
  if (top_down) height = -height;
  if (!Size_Allowed(uint64_t(std::max<int64_t>(width, 0)), uint64_t(height))) return nullptr;
  uint32_t masks[4] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0};
  if (bits == 16) masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
  if (compression == 3 || compression == 6) { // bit fields
    if (header_size >= 52) {
      for (int i = 0; i < 3; ++i) masks[i] = Le32(bytes + 54 + 4 * i);
      if (header_size >= 56) masks[3] = Le32(bytes + 66);
    } else {
      if (14 + uint64_t(header_size) + 12 > size) return nullptr;
      for (int i = 0; i < 3; ++i) masks[i] = Le32(bytes + 14 + header_size + 4 * i);
    }
  } else if (compression == 1 || compression == 2) { // run-length: 8-bit and 4-bit forms
    if (bits != (compression == 1 ? 8 : 4) || core) return nullptr;
  } else if (compression != 0) {
    return nullptr;
  }
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return nullptr;
  // Palette.
  std::vector<uint32_t> palette;
  if (bits <= 8) {
    uint32_t count = colours_used ? std::min<uint32_t>(colours_used, 1u << bits) : 1u << bits;
    uint64_t at = 14 + uint64_t(header_size), entry = core ? 3 : 4;
    if (at + count * entry > size) return nullptr;
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* c = bytes + at + i * entry;
      palette.push_back(0xFF000000u | uint32_t(c[2]) << 16 | uint32_t(c[1]) << 8 | c[0]);
    }
  }
  if (compression == 1 || compression == 2) {
    if (data_offset > size ||
        !Plausible(uint64_t(width) * uint64_t(height), size - data_offset, Max_Deflate_Ratio))
      return nullptr;
    auto store = Make_Store(int(width), int(height), 0);
    Decode_Bmp_Runs(bytes + data_offset, size - data_offset, bits, palette, top_down, *store);
    return store;
  }
  uint64_t row_bytes = ((uint64_t(width) * bits + 31) / 32) * 4;
  if (data_offset > size || row_bytes * uint64_t(height) > size - data_offset) return nullptr;
  // A plain 32-bit file's fourth byte is alpha unless it is zero throughout.
  bool plain_32 = bits == 32 && compression == 0;
  if (plain_32) masks[3] = 0xFF000000u;
  auto store = Make_Store(int(width), int(height), 0);
  bool any_alpha = false;
  for (int64_t y = 0; y < height; ++y) {
    const uint8_t* row = bytes + data_offset + row_bytes * uint64_t(y);
    uint32_t* out = store->pixels.data() + std::size_t(top_down ? y : height - 1 - y) * store->width;
    for (int64_t x = 0; x < width; ++x) {
      uint32_t p;
      if (bits <= 8) {
        uint32_t index = bits == 8   ? row[x]
                         : bits == 4 ? (row[x / 2] >> (x % 2 ? 0 : 4)) & 15
                                     : (row[x / 8] >> (7 - x % 8)) & 1;
        p = index < palette.size() ? palette[index] : 0xFF000000u;
      } else if (bits == 24) {
        const uint8_t* c = row + x * 3;
        p = 0xFF000000u | uint32_t(c[2]) << 16 | uint32_t(c[1]) << 8 | c[0];
      } else {
        uint32_t v = bits == 16 ? Le16(row + x * 2) : Le32(row + x * 4);
        uint32_t a = masks[3] ? Field(v, masks[3]) : 255;
        if (masks[3] && (v & masks[3])) any_alpha = true;
        p = a << 24 | Field(v, masks[0]) << 16 | Field(v, masks[1]) << 8 | Field(v, masks[2]);
      }
      out[x] = p;
    }
  }
  if (masks[3] && bits > 8)
    for (auto& p : store->pixels) p = any_alpha ? Premultiply(p) : (p | 0xFF000000u);
  return store;
}

void Png_Append(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
void Png_Flush(png_structp) {}

bool Encode_Png(std::vector<uint8_t>& out, const uint32_t* pixels, int width, int height, int pitch,
                int level, bool keep_alpha) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  std::vector<uint8_t> row(std::size_t(width) * 4);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_set_write_fn(png, &out, Png_Append, Png_Flush);
  png_set_compression_level(png, std::clamp(level, 0, 9));
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
               keep_alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    const uint32_t* in = pixels + std::size_t(y) * pitch;
    uint8_t* o = row.data();
    for (int x = 0; x < width; ++x) {
      uint32_t p = keep_alpha ? Unpremultiply(in[x]) : in[x];
      *o++ = uint8_t(p >> 16);
      *o++ = uint8_t(p >> 8);
      *o++ = uint8_t(p);
      if (keep_alpha) *o++ = uint8_t(p >> 24);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool Encode_Jpeg(std::vector<uint8_t>& out, const uint32_t* pixels, int width, int height, int pitch,
                 int quality, bool subsample) {
  jpeg_compress_struct info;
  Jpeg_Error error;
  info.err = jpeg_std_error(&error.mgr);
  error.mgr.error_exit = Jpeg_Fail;
  error.mgr.output_message = Jpeg_No_Output;
  unsigned char* buffer = nullptr;
  unsigned long length = 0;
  std::vector<uint8_t> row(std::size_t(width) * 3);
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &buffer, &length);
  info.image_width = JDIMENSION(width);
  info.image_height = JDIMENSION(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, std::clamp(quality, 0, 100), TRUE);
  // Chroma at half horizontal resolution with the flag, full resolution without.
  info.comp_info[0].h_samp_factor = subsample ? 2 : 1;
  info.comp_info[0].v_samp_factor = 1;
  jpeg_start_compress(&info, TRUE);
  for (int y = 0; y < height; ++y) {
    const uint32_t* in = pixels + std::size_t(y) * pitch;
    for (int x = 0; x < width; ++x) {
      uint32_t p = Unpremultiply(in[x]);
      row[x * 3] = uint8_t(p >> 16);
      row[x * 3 + 1] = uint8_t(p >> 8);
      row[x * 3 + 2] = uint8_t(p);
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  out.assign(buffer, buffer + length);
  std::free(buffer);
  return true;
}

} // namespace

namespace {
Graph_File_Reader Image_File_Reader = nullptr;

bool Read_From_Disk(const std::string& path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}
} // namespace

void Graph_Set_File_Reader(Graph_File_Reader reader) { Image_File_Reader = reader; }

bool Read_Whole_File(const std::string& path, std::vector<uint8_t>* bytes) {
  return Image_File_Reader ? Image_File_Reader(path, *bytes) : Read_From_Disk(path, *bytes);
}

std::shared_ptr<Pixel_Store> Decode_Image(const uint8_t* bytes, std::size_t size) {
  if (!bytes || size < 8) return nullptr;
  if (std::memcmp(bytes, "\x89PNG\r\n\x1a\n", 8) == 0) return Decode_Png(bytes, size);
  if (bytes[0] == 0xFF && bytes[1] == 0xD8) return Decode_Jpeg(bytes, size);
  if (bytes[0] == 'B' && bytes[1] == 'M') return Decode_Bmp(bytes, size);
  if ((bytes[0] == 'I' && bytes[1] == 'I' && bytes[2] == 42 && bytes[3] == 0) ||
      (bytes[0] == 'M' && bytes[1] == 'M' && bytes[2] == 0 && bytes[3] == 42))
    return Decode_Tiff(bytes, size);
  return nullptr;
}

bool Encode_Png_Bytes(std::vector<uint8_t>& bytes, const uint32_t* pixels, int width, int height, int pitch,
                      int level, bool keep_alpha) {
  bytes.clear();
  return Encode_Png(bytes, pixels, width, height, pitch, level, keep_alpha);
}

bool Encode_Jpeg_Bytes(std::vector<uint8_t>& bytes, const uint32_t* pixels, int width, int height, int pitch,
                       int quality, bool subsample) {
  bytes.clear();
  return Encode_Jpeg(bytes, pixels, width, height, pitch, quality, subsample);
}
