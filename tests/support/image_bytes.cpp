/*
 * Builds small image files in memory whose headers can declare other sizes than their data has.
 * PNGs are chunks around a zlib stream, with big-endian numbers; TIFFs are one directory and a
 * strip, little-endian. For JPEGs libjpeg encodes a real picture, whose frame header is then
 * patched.
 */
#include "support/image_bytes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <zlib.h>

namespace {

void Put_Be32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 3; i >= 0; --i) v.push_back(uint8_t(x >> (8 * i)));
}

// The length counts the data alone, while the CRC covers the type and the data.
void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  Put_Be32(out, uint32_t(data.size()));
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  Put_Be32(out, uint32_t(crc32(0, body.data(), uInt(body.size()))));
}

void Put_Le(std::vector<uint8_t>& v, uint32_t x, int bytes) {
  for (int i = 0; i < bytes; ++i) v.push_back(uint8_t(x >> (8 * i)));
}

} // namespace

std::vector<uint8_t> Png_Bytes(uint32_t width, uint32_t height, int depth, int colour_type,
                               const std::vector<uint8_t>& rows, int header_window_bits) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  Put_Be32(header, width);
  Put_Be32(header, height);
  // The three zeros are the compression, filter and interlace methods.
  header.insert(header.end(), {uint8_t(depth), uint8_t(colour_type), 0, 0, 0});
  Chunk(out, "IHDR", header);
  // The worst-case size; compress2 replaces it with the real one, to which the buffer is then cut.
  uLongf packed_size = compressBound(uLong(rows.size()));
  std::vector<uint8_t> packed(packed_size);
  compress2(packed.data(), &packed_size, rows.data(), uLong(rows.size()), 9);
  packed.resize(packed_size);
  if (header_window_bits >= 8 && header_window_bits <= 15) {
    // The low four bits name deflate and the high four the window bits less 8, so 9 gives 0x18.
    packed[0] = uint8_t(0x08 | (header_window_bits - 8) << 4);
    packed[1] = uint8_t(packed[1] & 0xE0);
    // A zlib header read as a big-endian number must divide by 31. For 08 C0, 2240 leaves 8, so 23
    // is added and the header becomes 08 D7 (2263 = 73 * 31). The outer remainder adds 0 when it
    // divides already.
    packed[1] = uint8_t(packed[1] + (31 - (packed[0] * 256 + packed[1]) % 31) % 31);
  }
  Chunk(out, "IDAT", packed);
  Chunk(out, "IEND", {});
  return out;
}

std::vector<uint8_t> Png_Declaring(uint32_t width, uint32_t height) {
  // A filter byte and eight pixels.
  return Png_Bytes(width, height, 8, 0, std::vector<uint8_t>(9, 0));
}

std::vector<uint8_t> Tiff_Declaring(uint32_t width, uint32_t height, uint16_t compression,
                                    uint32_t strip_bytes) {
  struct Entry {
    uint16_t tag, type;
    uint32_t value;
  };
  // TIFF wants the entries in ascending order of tag.
  const Entry entries[] = {
      {256, 4, width},      {257, 4, height}, {258, 3, 8},      {259, 3, compression}, {262, 3, 1},
      {273, 4, 0 /*data*/}, {277, 3, 1},      {278, 4, height}, {279, 4, strip_bytes},
  };
  uint32_t count = sizeof entries / sizeof entries[0];
  // File header, entry count, nine entries of 12 bytes and the next-directory offset: the strip
  // starts at 122.
  uint32_t data_at = 8 + 2 + count * 12 + 4;
  std::vector<uint8_t> out = {'I', 'I', 42, 0};
  Put_Le(out, 8, 4);
  Put_Le(out, count, 2);
  for (const Entry& e : entries) {
    Put_Le(out, e.tag, 2);
    Put_Le(out, e.type, 2);
    Put_Le(out, 1, 4);
    // Little-endian order puts a 16-bit value in the first two bytes of the field, where readers
    // look for it.
    Put_Le(out, e.tag == 273 ? data_at : e.value, 4);
  }
  Put_Le(out, 0, 4); // no next directory
  out.resize(out.size() + 16, 0x55);
  return out;
}

std::vector<uint8_t> Jpeg_Declaring(uint16_t width, uint16_t height) {
  jpeg_compress_struct info;
  jpeg_error_mgr error;
  info.err = jpeg_std_error(&error);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long length = 0;
  // libjpeg allocates this buffer and leaves it to the caller, hence the copy and the free below.
  jpeg_mem_dest(&info, &buffer, &length);
  info.image_width = info.image_height = 16;
  info.input_components = 1;
  info.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&info);
  jpeg_start_compress(&info, TRUE);
  uint8_t row[16] = {};
  while (info.next_scanline < 16) {
    JSAMPROW rows[1] = {row};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::vector<uint8_t> out(buffer, buffer + length);
  std::free(buffer);
  // The baseline frame header: FF C0, its length, the precision, then the
  // height and the width, big-endian.
  for (size_t i = 0; i + 9 < out.size(); ++i)
    if (out[i] == 0xFF && out[i + 1] == 0xC0) {
      // A height of 300 is stored as 01 2C; the coded data stays 16 x 16.
      out[i + 5] = uint8_t(height >> 8), out[i + 6] = uint8_t(height);
      out[i + 7] = uint8_t(width >> 8), out[i + 8] = uint8_t(width);
      break;
    }
  return out;
}
