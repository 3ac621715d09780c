// Inside the compositor: pixel stores, the graph table, the drawing state and
// the blend kernels shared by the graph draws, the primitives and the fonts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <pixman.h>

// The pixels of one image; shared by a graph and the regions derived from it.
struct Pixel_Store {
  std::vector<uint32_t> pixels; // premultiplied 0xAARRGGBB
  int width = 0, height = 0;
};

// One live graph: a rectangle of a store.
struct Graph_Entry {
  std::shared_ptr<Pixel_Store> store;
  int x0 = 0, y0 = 0, width = 0, height = 0;
  bool drawable = false;
  bool alpha = true; // a target with alpha clears to transparent
  bool is_blend = false;
  // Cached pixman views of the rectangle, made on first transformed draw.
  std::shared_ptr<pixman_image_t> view_alpha;  // a8r8g8b8
  std::shared_ptr<pixman_image_t> view_opaque; // x8r8g8b8
  const uint32_t* Row(int y) const { return store->pixels.data() + std::size_t(y0 + y) * store->width + x0; }
  uint32_t* Row(int y) { return store->pixels.data() + std::size_t(y0 + y) * store->width + x0; }
  int Pitch() const { return store->width; }
  void Drop_Views();
};

// The current draw target as memory.
struct Surface {
  uint32_t* pixels = nullptr;
  int width = 0, height = 0, pitch = 0;
  const Pixel_Store* store = nullptr;
  bool alpha = false;
  uint32_t* Row(int y) const { return pixels + std::size_t(y) * pitch; }
};

// Everything a blend needs, taken from the drawing state at the call.
struct Blend_Params {
  int mode = 0;    // normalised: 0, 1, 2, 3, 10, 11 (unknown modes become 1)
  int param = 255; // 0..255
  int bright_r = 255, bright_g = 255, bright_b = 255;
  bool trans = true;
  bool Plain_Over() const {
    return trans && (mode == 0 || (mode == 1 && param == 255)) && bright_r == 255 && bright_g == 255 &&
           bright_b == 255;
  }
};

struct Draw_State {
  int target = -2;
  int mode = 0, param = 255;
  int bright_r = 255, bright_g = 255, bright_b = 255;
  int filter_mode = 0;
  bool mask_active = false;
  int create_option_a = 0, create_option_b = 0, create_option_c = 0;
};

extern Draw_State Draw_State_Now;

// Largest side of a graph in pixels.
constexpr int Graph_Max_Side = 16384;

// The back buffer (draw target -2).
Graph_Entry& Back_Buffer_Entry();
bool Mask_Screen_Exists();
// The graph behind a handle, or nullptr.
Graph_Entry* Find_Graph(int handle);
// A new handle (for graphs, soft images and masks alike; never reused).
int Next_Handle();
// Adds a graph made elsewhere (fonts, filters) and returns its handle.
int Add_Graph(Graph_Entry entry);
std::shared_ptr<Pixel_Store> Make_Store(int width, int height, uint32_t fill);
// The draw target, or false when it is invalid or empty.
bool Current_Surface(Surface* out);
Blend_Params Current_Blend(bool trans);
// The mask row for target pixels x..x+n-1 of row y, or nullptr when nothing
// there is masked (mask off, no mask screen, or outside it). `scratch` holds
// at least n bytes.
const uint8_t* Mask_Row(int y, int x, int n, uint8_t* scratch);

// Blend kernels. `mask` may be nullptr; a 1 there leaves the pixel.
void Blend_Row(uint32_t* dst, const uint32_t* src, int n, const Blend_Params& bp, const uint8_t* mask);
// A solid colour (premultiplied, opaque 0xFFRRGGBB) over n pixels.
void Blend_Row_Solid(uint32_t* dst, uint32_t colour, int n, const Blend_Params& bp, const uint8_t* mask);
// A solid colour through an 8-bit coverage row (glyphs, rule transitions).
void Blend_Row_Coverage(uint32_t* dst, uint32_t colour, const uint8_t* coverage, int n,
                        const Blend_Params& bp, const uint8_t* mask);
// Plain premultiplied OVER, d := s + d * (1 - sa), vectorised.
void Over_Row(uint32_t* dst, const uint32_t* src, int n);

// Blends a source rectangle of pixels onto the current target at (x, y),
// clipped; `src` rows are `pitch` words apart.
int Blend_Pixels_At(int64_t x, int64_t y, const uint32_t* src, int width, int height, int pitch, bool trans);

// Draws premultiplied pixels that are not a graph (text runs), scaled and
// rotated clockwise about the pivot, which lands on (x, y).
int Draw_Pixels_Rotated(const uint32_t* pixels, int width, int height, int pitch, float x, float y,
                        float pivot_x, float pivot_y, double scale_x, double scale_y, double angle);

// Image files.
bool Read_Whole_File(const std::string& path, std::vector<uint8_t>* bytes);
// Decodes PNG, JPEG, BMP or TIFF into a premultiplied store; nullptr on failure.
std::shared_ptr<Pixel_Store> Decode_Image(const uint8_t* bytes, std::size_t size);
// Encodes straight-alpha rows of a rectangle; true on success.
bool Encode_Png_Bytes(std::vector<uint8_t>& bytes, const uint32_t* pixels, int width, int height, int pitch,
                      int level, bool keep_alpha);
bool Encode_Jpeg_Bytes(std::vector<uint8_t>& bytes, const uint32_t* pixels, int width, int height, int pitch,
                       int quality, bool subsample);

// Straight <-> premultiplied.
uint32_t Premultiply(uint32_t argb);
uint32_t Unpremultiply(uint32_t argb);

// x * y / 255 rounded, for 0..255 operands.
inline uint32_t Mul_255(uint32_t x, uint32_t y) {
  uint32_t t = x * y + 128;
  return (t + (t >> 8)) >> 8;
}
