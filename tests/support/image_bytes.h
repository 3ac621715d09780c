// Image files written byte by byte for the decoder tests and fuzz seeds:
// PNGs of any depth and colour type (optionally with a zlib header naming a
// smaller window than the stream uses), and small JPEGs and TIFFs whose
// header declares more than the file holds.
#pragma once

#include <cstdint>
#include <vector>

// A PNG of the given IHDR fields over `rows` (each row with its filter byte
// first). `header_window_bits` 8..15 rewrites the zlib header's window size
// after compressing with the full 32 KiB window; 0 keeps the true header.
std::vector<uint8_t> Png_Bytes(uint32_t width, uint32_t height, int depth, int colour_type,
                               const std::vector<uint8_t>& rows, int header_window_bits = 0);

// A PNG that declares width x height 8-bit grey pixels but holds one short
// row of image data.
std::vector<uint8_t> Png_Declaring(uint32_t width, uint32_t height);

// A 16 x 16 baseline JPEG whose frame header declares width x height.
std::vector<uint8_t> Jpeg_Declaring(uint16_t width, uint16_t height);

// A grey 8-bit TIFF that declares width x height pixels in one strip of
// `strip_bytes` bytes (the strip itself holds only a few) with `compression`.
std::vector<uint8_t> Tiff_Declaring(uint32_t width, uint32_t height, uint16_t compression,
                                    uint32_t strip_bytes);
