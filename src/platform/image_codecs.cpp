// Image files: PNG, JPEG, TIFF and BMP decoding; PNG and JPEG writing.
// Every decoder bounds the image size before it allocates and reports a
// damaged file as a failure.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include "data/file_layer.h"
#include "platform/graph_internal.h"

namespace {

// Largest image in pixels (the side limit squared would be 1 GiB of pixels).
constexpr uint64_t Max_Image_Pixels = uint64_t(1) << 26;

bool Size_Allowed(uint64_t width, uint64_t height) {
  return width > 0 && height > 0 && width <= uint64_t(Graph_Max_Side) && height <= uint64_t(Graph_Max_Side) &&
         width * height <= Max_Image_Pixels;
}

// --- PNG ---

std::shared_ptr<Pixel_Store> Decode_Png(const uint8_t* bytes, std::size_t size) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes, size)) return nullptr;
  if (!Size_Allowed(image.width, image.height)) {
    png_image_free(&image);
    return nullptr;
  }
  image.format = PNG_FORMAT_BGRA; // 0xAARRGGBB words on a little-endian machine
  auto store = Make_Store(int(image.width), int(image.height), 0);
  if (!png_image_finish_read(&image, nullptr, store->pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return nullptr;
  }
  for (auto& p : store->pixels) p = Premultiply(p);
  return store;
}

// --- JPEG ---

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
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || !Size_Allowed(info.image_width, info.image_height)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  store = Make_Store(int(info.output_width), int(info.output_height), 0xFF000000u);
  row.resize(std::size_t(info.output_width) * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW rows[1] = {row.data()};
    int y = int(info.output_scanline);
    if (jpeg_read_scanlines(&info, rows, 1) != 1) break;
    uint32_t* out = store->pixels.data() + std::size_t(y) * store->width;
    for (int x = 0; x < store->width; ++x)
      out[x] = 0xFF000000u | (uint32_t(row[x * 3]) << 16) | (uint32_t(row[x * 3 + 1]) << 8) | row[x * 3 + 2];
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
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
  std::shared_ptr<Pixel_Store> store;
  if (Size_Allowed(width, height)) {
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
  } else if (compression != 0) {
    return nullptr; // run-length forms are not read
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

// Images are game files: read through the archive-aware file layer.
bool Read_Whole_File(const std::string& path, std::vector<uint8_t>* bytes) {
  return File_Read_All(path, *bytes);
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
