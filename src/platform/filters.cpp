// Image filters applied in place: mono, blur, HSB, invert, level. Colour
// filters work on the straight colour and keep alpha; the blur works on the
// premultiplied pixels so that transparent pixels do not bleed colour.
#include <algorithm>
#include <cmath>

#include "platform/graph.h"
#include "platform/graph_internal.h"

namespace {

std::vector<uint32_t> line_in;

template <class F> void For_Each_Pixel(Graph_Entry& g, F f) {
  for (int y = 0; y < g.height; ++y) {
    uint32_t* row = g.Row(y);
    for (int x = 0; x < g.width; ++x) {
      uint32_t p = row[x];
      row[x] = p >> 24 == 255 ? f(p) : Premultiply(f(Unpremultiply(p))); // opaque: nothing to undo
    }
  }
}

inline uint32_t Pack(uint32_t a, int r, int g, int b) {
  return a << 24 | uint32_t(std::clamp(r, 0, 255)) << 16 | uint32_t(std::clamp(g, 0, 255)) << 8 |
         uint32_t(std::clamp(b, 0, 255));
}

std::vector<uint32_t> blur_copy;
std::vector<uint32_t> column_sums;
std::vector<uint64_t> row_sums;

// Rounded average of `count` values whose sum is `sum`, with inv = 65536 / count.
inline uint32_t Average(uint32_t sum, uint32_t inv) { return (sum * inv + 32768) >> 16; }

// One horizontal pass of a box average of radius r over a row, edges repeated.
void Box_Row(uint32_t* row, int n, int r) {
  // The row with r copies of its first pixel before it and r + 1 of its last
  // after it, and room for the vector loads past its end.
  line_in.resize(std::size_t(n) + 2 * std::size_t(r) + 1 + 4);
  for (int i = 0; i < r; ++i) line_in[std::size_t(i)] = row[0];
  std::copy(row, row + n, line_in.begin() + r);
  for (int i = 0; i <= r + 4; ++i) line_in[std::size_t(r + n + i)] = row[n - 1];
  row_sums.resize(std::size_t(n) + 2 * std::size_t(r) + 1 + 4);
  if (Box_Row_Vector(row, n, r, line_in.data(), row_sums.data())) return;
  const uint32_t inv = 65536 / uint32_t(2 * r + 1);
  uint32_t sum[4] = {0, 0, 0, 0};
  for (int i = 0; i < 2 * r + 1; ++i)
    for (int c = 0; c < 4; ++c) sum[c] += (line_in[std::size_t(i)] >> (8 * c)) & 255;
  for (int i = 0; i < n; ++i) {
    row[i] = Average(sum[0], inv) | Average(sum[1], inv) << 8 | Average(sum[2], inv) << 16 |
             Average(sum[3], inv) << 24;
    uint32_t leaving = line_in[std::size_t(i)], entering = line_in[std::size_t(i + 2 * r + 1)];
    for (int c = 0; c < 4; ++c) sum[c] += ((entering >> (8 * c)) & 255) - ((leaving >> (8 * c)) & 255);
  }
}

// One vertical pass over every column at once: the vector kernels take the
// leading columns, the rest go from a copy of their pixels.
void Box_Columns(Graph_Entry& g, int r) {
  const int h = g.height;
  const int x0 = Box_Columns_Vector(g.Row(0), g.Pitch(), g.width, h, r), w = g.width - x0;
  if (w <= 0) return;
  blur_copy.resize(std::size_t(w) * h);
  for (int y = 0; y < h; ++y)
    std::copy(g.Row(y) + x0, g.Row(y) + x0 + w, blur_copy.begin() + std::ptrdiff_t(y) * w);
  auto row = [&](int y) {
    return reinterpret_cast<const uint8_t*>(&blur_copy[std::size_t(std::clamp(y, 0, h - 1)) * w]);
  };
  column_sums.assign(std::size_t(w) * 4, 0);
  for (int y = -r; y <= r; ++y) {
    const uint8_t* in = row(y);
    for (int i = 0; i < w * 4; ++i) column_sums[std::size_t(i)] += in[i];
  }
  const uint32_t inv = 65536 / uint32_t(2 * r + 1);
  for (int y = 0; y < h; ++y) {
    uint8_t* out = reinterpret_cast<uint8_t*>(g.Row(y) + x0);
    for (int i = 0; i < w * 4; ++i) out[i] = uint8_t(Average(column_sums[std::size_t(i)], inv));
    const uint8_t *entering = row(y + r + 1), *leaving = row(y - r);
    for (int i = 0; i < w * 4; ++i) column_sums[std::size_t(i)] += uint32_t(entering[i]) - leaving[i];
  }
}

void Blur(Graph_Entry& g, int pixel_width, int strength) {
  strength = std::clamp(strength, 0, 1600);
  int max_radius = pixel_width >= 32 ? 16 : pixel_width >= 16 ? 8 : 4;
  double sigma = std::min(strength / 100.0, double(max_radius));
  if (sigma <= 0) return;
  // Three box passes whose widths approximate a Gaussian of this sigma.
  double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
  int lower = int(std::floor(ideal));
  if (lower % 2 == 0) --lower;
  int upper = lower + 2;
  int m =
      int(std::lround((12 * sigma * sigma - 3.0 * lower * lower - 12.0 * lower - 9) / (-4.0 * lower - 4)));
  for (int pass = 0; pass < 3; ++pass) {
    int r = ((pass < m ? lower : upper) - 1) / 2;
    if (r <= 0) continue;
    for (int y = 0; y < g.height; ++y) Box_Row(g.Row(y), g.width, r);
    Box_Columns(g, r);
  }
}

// Hue in sixths of a turn 0..6, saturation and lightness 0..1.
inline void To_Hsl(uint32_t p, float& h, float& s, float& l) {
  float r = float((p >> 16) & 255) * (1 / 255.0f), g = float((p >> 8) & 255) * (1 / 255.0f),
        b = float(p & 255) * (1 / 255.0f);
  float hi = std::max(r, std::max(g, b)), lo = std::min(r, std::min(g, b)), d = hi - lo;
  l = (hi + lo) * 0.5f;
  if (d <= 0) {
    h = s = 0;
    return;
  }
  s = l > 0.5f ? d / (2 - hi - lo) : d / (hi + lo);
  float inv = 1 / d;
  if (hi == r)
    h = (g - b) * inv + (g < b ? 6 : 0);
  else if (hi == g)
    h = (b - r) * inv + 2;
  else
    h = (r - g) * inv + 4;
}

// One channel at hue position t (sixths of a turn): p, rising to q over the
// first sixth, q, falling back over the fourth, p over the last two. The
// shape is min(t, 4 - t) held to 0..1, without branches.
inline float Hsl_Channel(float p, float q, float t) {
  if (t < 0) t += 6;
  if (t >= 6) t -= 6;
  return p + (q - p) * std::max(std::min(std::min(t, 4 - t), 1.0f), 0.0f);
}

inline uint32_t From_Hsl(uint32_t alpha, float h, float s, float l) {
  float r, g, b;
  if (s <= 0) {
    r = g = b = l;
  } else {
    float q = l < 0.5f ? l * (1 + s) : l + s - l * s, p = 2 * l - q;
    r = Hsl_Channel(p, q, h + 2);
    g = Hsl_Channel(p, q, h);
    b = Hsl_Channel(p, q, h - 2);
  }
  return Pack(alpha, int(r * 255 + 0.5f), int(g * 255 + 0.5f), int(b * 255 + 0.5f));
}

uint32_t Hsb_Pixel(uint32_t p, const Hsb_Params& f) {
  float h, s, l;
  To_Hsl(p, h, s, l);
  h = f.mode == 1 ? f.hue : h + f.hue;
  if (h >= 6) h -= 6;
  s = std::clamp(s * (1 + f.sat), 0.0f, 1.0f);
  l = f.bright < 0 ? l * (1 + f.bright) : l + (1 - l) * f.bright;
  return From_Hsl(p >> 24, h, s, l);
}

void Hsb_Filter(Graph_Entry& g, const Hsb_Params& f) {
  for (int y = 0; y < g.height; ++y) {
    uint32_t* row = g.Row(y);
    int x = 0, n = g.width;
    while (x < n) {
      x += Hsb_Row_Vector(row + x, n - x, f);
      // A group with translucent pixels, or the row's end, one pixel at a time.
      for (int end = std::min(n, x + 8); x < end; ++x) {
        uint32_t p = row[x];
        row[x] = p >> 24 == 255 ? Hsb_Pixel(p, f) : Premultiply(Hsb_Pixel(Unpremultiply(p), f));
      }
    }
  }
}

// Mono, one pixel: luma 0.299 r + 0.587 g + 0.114 b plus each channel's
// offset, in thousandths, rounded half away from zero; below zero gives 0.
inline int Mono_Channel(int luma, int offset) {
  int v = luma + offset;
  return v <= 0 ? 0 : std::min(255, (v + 500) / 1000);
}

uint32_t Mono_Pixel(uint32_t p, const Mono_Params& f) {
  int luma = 299 * int((p >> 16) & 255) + 587 * int((p >> 8) & 255) + 114 * int(p & 255);
  return Pack(p >> 24, Mono_Channel(luma, f.to_r), Mono_Channel(luma, f.to_g), Mono_Channel(luma, f.to_b));
}

void Mono_Filter(Graph_Entry& g, const Mono_Params& f) {
  for (int y = 0; y < g.height; ++y) {
    uint32_t* row = g.Row(y);
    int x = 0, n = g.width;
    while (x < n) {
      x += Mono_Row_Vector(row + x, n - x, f);
      // A group with translucent pixels, or the row's end, one pixel at a time.
      for (int end = std::min(n, x + 8); x < end; ++x) {
        uint32_t p = row[x];
        row[x] = p >> 24 == 255 ? Mono_Pixel(p, f) : Premultiply(Mono_Pixel(Unpremultiply(p), f));
      }
    }
  }
}

// Level, one pixel: each channel through its table.
inline uint32_t Level_Pixel(uint32_t p, const Level_Params& f) {
  return (p & 0xFF000000u) | f.red[(p >> 16) & 255] | f.green[(p >> 8) & 255] | f.blue[p & 255];
}

void Level_Filter(Graph_Entry& g, const Level_Params& f) {
  for (int y = 0; y < g.height; ++y) {
    uint32_t* row = g.Row(y);
    int x = 0, n = g.width;
    while (x < n) {
      x += Level_Row_Vector(row + x, n - x, f);
      for (int end = std::min(n, x + 8); x < end; ++x) {
        uint32_t p = row[x];
        row[x] = p >> 24 == 255 ? Level_Pixel(p, f) : Premultiply(Level_Pixel(Unpremultiply(p), f));
      }
    }
  }
}

} // namespace

int Graph_Apply_Filter(int graph, int type, int a, int b, int c, int d, int e) {
  Graph_Entry* g = graph == Back_Buffer_Screen ? &Back_Buffer_Entry() : Find_Graph(graph);
  if (!g || !g->store) return -1;
  switch (type) {
  case Filter_Mono: {
    int cb = std::clamp(a, -255, 255), cr = std::clamp(b, -255, 255);
    Mono_Params f;
    f.to_r = 1402 * cr;
    f.to_g = -(344 * cb + 714 * cr);
    f.to_b = 1772 * cb;
    Mono_Filter(*g, f);
    return 0;
  }
  case Filter_Blur: Blur(*g, a, b); return 0;
  case Filter_Hsb: {
    // Saturation and brightness -255..255: 0 keeps, -255 gives grey / black,
    // 255 doubles the saturation / gives white. Mode 1 sets the hue.
    Hsb_Params f;
    f.mode = a;
    double turns = std::fmod(std::fmod(double(b), 360.0) + 360.0, 360.0) / 60.0; // sixths of a turn
    f.hue = float(turns);
    f.sat = std::clamp(c, -255, 255) / 255.0f;
    f.bright = std::clamp(d, -255, 255) / 255.0f;
    Hsb_Filter(*g, f);
    return 0;
  }
  case Filter_Invert:
    For_Each_Pixel(*g, [](uint32_t p) { return (p & 0xFF000000u) | (~p & 0xFFFFFFu); });
    return 0;
  case Filter_Level: {
    int in_low = std::clamp(a, 0, 255), in_high = std::clamp(b, 0, 255);
    double gamma = c > 0 ? c / 100.0 : 1.0;
    int out_low = std::clamp(d, 0, 255), out_high = std::clamp(e, 0, 255);
    uint8_t table[256];
    for (int v = 0; v < 256; ++v) {
      double t = in_high > in_low ? std::clamp(double(v - in_low) / (in_high - in_low), 0.0, 1.0)
                                  : (v >= in_low ? 1.0 : 0.0);
      t = std::pow(t, 1 / gamma);
      table[v] = uint8_t(std::clamp(int(std::lround(out_low + (out_high - out_low) * t)), 0, 255));
    }
    Level_Params f;
    for (int v = 0; v < 256; ++v) {
      f.red[v] = uint32_t(table[v]) << 16;
      f.green[v] = uint32_t(table[v]) << 8;
      f.blue[v] = table[v];
    }
    Level_Filter(*g, f);
    return 0;
  }
  default: return -1;
  }
}
