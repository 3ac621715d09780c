// Inside the compositor: pixel stores, the graph table, the drawing state and
// the blend kernels shared by the graph draws, the primitives and the fonts.
#pragma once

#include <cstddef>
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
// A handle's slot is its low bits, its slot's generation the bits above.
constexpr int Handle_Slot_Bits = 18;
// A new handle (for graphs, soft images and masks alike), never one that is
// live; -1 when every slot is live.
int Next_Handle();
// Gives back the handle of a graph, soft image or mask that was just deleted.
void Release_Handle(int handle);
// Adds a graph made elsewhere (fonts, filters) and returns its handle, or -1.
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
// n copies of one pixel value.
void Fill_Row(uint32_t* dst, int n, uint32_t value);
// Plain premultiplied OVER, d := s + d * (1 - sa), vectorised.
void Over_Row(uint32_t* dst, const uint32_t* src, int n);
// Rows of a draw with the transparency flag off in mode 0 without
// brightness: copies with alpha set.
void Copy_Opaque_Rows(uint32_t* dst, std::ptrdiff_t dst_pitch, const uint32_t* src, std::ptrdiff_t src_pitch,
                      int n, int rows);
// The same over `rows` rows (pitches in pixels).
void Over_Rows(uint32_t* dst, std::ptrdiff_t dst_pitch, const uint32_t* src, std::ptrdiff_t src_pitch, int n,
               int rows);

// One pixel of Blend_Row: brightness, transparency flag and mode.
uint32_t Blend_Pixel(uint32_t s, uint32_t d, const Blend_Params& bp);

struct Mapped_Source;

// The vector kernel of an affine draw, chosen once for all its rows, with its
// constants (see Mapped_Choose).
struct Mapped_Kernel {
  int (*row)(uint32_t* dst, int n, int64_t x, int64_t y, const Mapped_Source& m,
             const void* consts) = nullptr;
  alignas(32) unsigned char consts[256];
};

// How source pixels outside an affine draw's graph are found.
enum Mapped_Repeat : int { Repeat_None, Repeat_Pad, Repeat_Normal };

// The source of an affine draw. The sample point of a target pixel is in
// 16.16 fixed point of the graph's pixels; it moves by (ux, uy) per target
// pixel to the right.
struct Mapped_Source {
  const uint32_t* pixels = nullptr;
  int width = 0, height = 0, pitch = 0;
  bool opaque = false;   // drawn with the transparency flag off: its pixels count as opaque
  bool bilinear = false; // else nearest
  int repeat = Repeat_None;
  // A clear border of one pixel surrounds the picture and nothing beyond it
  // is sampled (Repeat_None, bilinear): every sample of the row is inside.
  bool padded = false;
  // Two pixels before the first and after the last may be read.
  bool slack = false;
  // Bilinear with Repeat_None, not padded: the source of the samples whose
  // pixels are not all within the graph, for the vector kernels: the graph's
  // outer pixels inside a clear border of one pixel, in coordinates one pixel
  // further right and down. nullptr: those samples are taken one at a time.
  const Mapped_Source* edges = nullptr;
  // The kernel chosen for the draw's rows, or nullptr to choose per row.
  const Mapped_Kernel* kernel = nullptr;
  int64_t ux = 0, uy = 0;
};

// One row of an affine draw: n target pixels from the sample point (x, y).
// Nearest takes the pixel holding the point (a point on a pixel edge goes to
// the pixel above and left); bilinear weighs the four pixels around it by
// 7-bit fractions, truncating; pixels outside the graph count as clear for
// Repeat_None. Only the part of the row whose samples can be seen is touched.
void Mapped_Row(uint32_t* dst, int n, int64_t x, int64_t y, const Mapped_Source& m, const Blend_Params& bp,
                const uint8_t* mask);

// Which kernels draw: the best the processor has, or one path by name (tests
// and benchmarks compare them). Pixman sends transformed draws through
// pixman's resampling and a second blending pass.
enum class Kernel_Path { Best, Plain, Sse2, Avx2, Pixman };
extern Kernel_Path Kernel_Path_Now;
bool Kernel_Path_Available(Kernel_Path path);

// The vector kernels of the chosen path; each returns how many leading pixels
// it did (0 on the plain path), the caller does the rest. No mask.
int Blend_Row_Vector(uint32_t* dst, const uint32_t* src, int n, const Blend_Params& bp);
int Blend_Solid_Vector(uint32_t* dst, uint32_t colour, int n, const Blend_Params& bp);
// Every pixel of `rows` rows of n pixels (pitches in pixels), by the mode's
// vector kernel chosen once; false on the plain path (nothing done).
bool Blend_Rows_Vector(uint32_t* dst, std::ptrdiff_t dst_pitch, const uint32_t* src, std::ptrdiff_t src_pitch,
                       int n, int rows, const Blend_Params& bp);
// The inside of an affine row, where every sample (all four pixels of a
// bilinear one) lies within the graph; by m.kernel when it is set.
int Mapped_Vector(uint32_t* dst, int n, int64_t x, int64_t y, const Mapped_Source& m, const Blend_Params& bp);
// Chooses the vector kernel for every row of an affine draw of `m` with `bp`
// (k->row stays nullptr on the plain path).
void Mapped_Choose(const Mapped_Source& m, const Blend_Params& bp, Mapped_Kernel* k);

// The HSB filter's settings.
struct Hsb_Params {
  int mode = 0;     // 1: the hue is set, else turned
  float hue = 0;    // sixths of a turn
  float sat = 0;    // -1..1
  float bright = 0; // -1..1
};
// The HSB filter over the leading groups of opaque pixels of a row, by the
// same float steps as the per-pixel form; returns where it stopped.
int Hsb_Row_Vector(uint32_t* row, int n, const Hsb_Params& f);

// The mono filter's offsets of the three channels in thousandths.
struct Mono_Params {
  int to_r = 0, to_g = 0, to_b = 0;
};
// The mono filter over the leading groups of opaque pixels of a row by the
// integer steps of the per-pixel form; returns where it stopped.
int Mono_Row_Vector(uint32_t* row, int n, const Mono_Params& f);

// The level filter's table per channel, each entry already in its channel's
// place of a pixel.
struct Level_Params {
  uint32_t red[256], green[256], blue[256];
};
// The level filter over the leading groups of opaque pixels of a row (the
// AVX2 path only, by gathers from the tables); returns where it stopped.
int Level_Row_Vector(uint32_t* row, int n, const Level_Params& f);

// The blur's horizontal box pass of radius r (1..16) over a row of n pixels:
// `line` is the row with r copies of its first pixel before it and r + 1 of
// its last after it, readable for 4 pixels more; `sums` holds n + 2r + 5
// words. False on the plain path (nothing done).
bool Box_Row_Vector(uint32_t* row, int n, int r, const uint32_t* line, uint64_t* sums);
// The vertical box pass over the leading columns of w x h pixels whose rows
// lie `pitch` pixels apart; returns the columns done (0 on the plain path).
int Box_Columns_Vector(uint32_t* pixels, std::ptrdiff_t pitch, int w, int h, int r);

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
