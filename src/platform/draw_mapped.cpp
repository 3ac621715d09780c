// Rows of affine draws (rotated, zoomed, stretched and tiled graphs): each
// target pixel's sample is taken from the graph and blended in the same pass,
// over only the part of the row that the graph can reach. The plain loop here
// handles the edges of the graph and every repeat; the inside of a row goes to
// the vector kernels.
#include <algorithm>

#include "platform/graph_internal.h"

namespace {

int64_t Floor_Div(int64_t a, int64_t b) {
  int64_t q = a / b;
  if (a % b != 0 && (a < 0) != (b < 0)) --q;
  return q;
}

int64_t Ceil_Div(int64_t a, int64_t b) { return -Floor_Div(-a, b); }

// Narrows the steps [*first, *last) to those i with lo <= v + i * u <= hi.
void Keep_Between(int64_t v, int64_t u, int64_t lo, int64_t hi, int* first, int* last) {
  if (u == 0) {
    if (v < lo || v > hi) *last = *first;
    return;
  }
  int64_t a = u > 0 ? Ceil_Div(lo - v, u) : Ceil_Div(hi - v, u);
  int64_t b = u > 0 ? Floor_Div(hi - v, u) : Floor_Div(lo - v, u);
  if (a > *first) *first = int(std::min<int64_t>(a, *last));
  if (b + 1 < *last) *last = int(std::max<int64_t>(b + 1, *first));
}

int64_t Repeat(int64_t c, int size, int repeat) {
  if (repeat == Repeat_Pad) return std::clamp<int64_t>(c, 0, size - 1);
  c %= size;
  return c < 0 ? c + size : c;
}

uint32_t Fetch(const Mapped_Source& m, int64_t x, int64_t y) {
  if (m.repeat == Repeat_None) {
    if (x < 0 || y < 0 || x >= m.width || y >= m.height) return 0;
  } else {
    x = Repeat(x, m.width, m.repeat);
    y = Repeat(y, m.height, m.repeat);
  }
  return m.pixels[y * m.pitch + x] | (m.opaque ? 0xFF000000u : 0u);
}

uint32_t Sample(const Mapped_Source& m, int64_t x, int64_t y) {
  if (!m.bilinear) return Fetch(m, (x - 1) >> 16, (y - 1) >> 16);
  x -= 32768, y -= 32768;
  uint32_t dx = uint32_t(x >> 9) & 127, dy = uint32_t(y >> 9) & 127;
  int64_t x1 = x >> 16, y1 = y >> 16;
  uint32_t tl = Fetch(m, x1, y1), tr = Fetch(m, x1 + 1, y1), bl = Fetch(m, x1, y1 + 1),
           br = Fetch(m, x1 + 1, y1 + 1);
  uint32_t out = 0;
  for (int c = 0; c < 32; c += 8) {
    uint32_t top = ((tl >> c) & 255) * (128 - dx) + ((tr >> c) & 255) * dx;
    uint32_t bottom = ((bl >> c) & 255) * (128 - dx) + ((br >> c) & 255) * dx;
    out |= ((top * (128 - dy) + bottom * dy) >> 14) << c;
  }
  return out;
}

} // namespace

void Mapped_Row(uint32_t* dst, int n, int64_t x, int64_t y, const Mapped_Source& m, const Blend_Params& bp,
                const uint8_t* mask) {
  const int64_t w = int64_t(m.width) << 16, h = int64_t(m.height) << 16;
  int first = 0, last = n;
  if (m.padded) {
    Keep_Between(x, m.ux, 32768, w - 32769, &first, &last);
    Keep_Between(y, m.uy, 32768, h - 32769, &first, &last);
    if (first < last && !mask)
      first += Mapped_Vector(dst + first, last - first, x + first * m.ux, y + first * m.uy, m, bp);
    for (int i = first; i < last; ++i)
      if (!mask || !mask[i]) dst[i] = Blend_Pixel(Sample(m, x + i * m.ux, y + i * m.uy), dst[i], bp);
    return;
  }
  if (m.repeat == Repeat_None) {
    // Samples that can see the graph: nearest within it, bilinear within half a pixel of it.
    int64_t lo = m.bilinear ? -32768 : 1, grow = m.bilinear ? 32767 : 0;
    Keep_Between(x, m.ux, lo, w + grow, &first, &last);
    Keep_Between(y, m.uy, lo, h + grow, &first, &last);
    if (first >= last) return;
  }
  // Samples whose pixels all lie within the graph.
  int inner_first = first, inner_last = last;
  if (m.bilinear) {
    Keep_Between(x, m.ux, 32768, w - 32769, &inner_first, &inner_last);
    Keep_Between(y, m.uy, 32768, h - 32769, &inner_first, &inner_last);
  } else {
    Keep_Between(x, m.ux, 1, w, &inner_first, &inner_last);
    Keep_Between(y, m.uy, 1, h, &inner_first, &inner_last);
  }
  if (inner_first >= inner_last || mask) inner_first = inner_last = last;
  // Samples at the edges: from the clear-bordered ring by the vector kernels
  // when there is one, else one at a time.
  auto edge = [&](int a, int b) {
    if (m.edges && !mask && a < b)
      a += Mapped_Vector(dst + a, b - a, x + a * m.ux + 65536, y + a * m.uy + 65536, *m.edges, bp);
    for (int i = a; i < b; ++i)
      if (!mask || !mask[i]) dst[i] = Blend_Pixel(Sample(m, x + i * m.ux, y + i * m.uy), dst[i], bp);
  };
  edge(first, inner_first);
  int done = inner_first;
  if (inner_first < inner_last)
    done += Mapped_Vector(dst + inner_first, inner_last - inner_first, x + inner_first * m.ux,
                          y + inner_first * m.uy, m, bp);
  edge(done, last);
}
