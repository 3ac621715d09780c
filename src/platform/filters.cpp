// Image filters applied in place: mono, blur, HSB, invert, level. Colour
// filters work on the straight colour and keep alpha; the blur works on the
// premultiplied pixels so that transparent pixels do not bleed colour.
#include <algorithm>
#include <cmath>

#include "platform/graph.h"
#include "platform/graph_internal.h"

namespace {

std::vector<uint32_t> line_in, line_out;

template <class F> void For_Each_Pixel(Graph_Entry& g, F f) {
  for (int y = 0; y < g.height; ++y) {
    uint32_t* row = g.Row(y);
    for (int x = 0; x < g.width; ++x) row[x] = Premultiply(f(Unpremultiply(row[x])));
  }
}

inline uint32_t Pack(uint32_t a, int r, int g, int b) {
  return a << 24 | uint32_t(std::clamp(r, 0, 255)) << 16 | uint32_t(std::clamp(g, 0, 255)) << 8 |
         uint32_t(std::clamp(b, 0, 255));
}

// One pass of a box average of radius r over n pixels `stride` words apart,
// edges repeated.
void Box_Pass(uint32_t* data, int n, int stride, int r) {
  line_in.resize(std::size_t(n));
  for (int i = 0; i < n; ++i) line_in[std::size_t(i)] = data[std::size_t(i) * stride];
  auto at = [&](int i) { return line_in[std::size_t(std::clamp(i, 0, n - 1))]; };
  int64_t sum[4] = {0, 0, 0, 0};
  for (int i = -r; i <= r; ++i)
    for (int c = 0; c < 4; ++c) sum[c] += (at(i) >> (c * 8)) & 255;
  int64_t width = 2 * r + 1;
  for (int i = 0; i < n; ++i) {
    uint32_t out = 0;
    for (int c = 0; c < 4; ++c) out |= uint32_t((sum[c] + width / 2) / width) << (c * 8);
    data[std::size_t(i) * stride] = out;
    uint32_t leaving = at(i - r), entering = at(i + r + 1);
    for (int c = 0; c < 4; ++c)
      sum[c] += int64_t((entering >> (c * 8)) & 255) - int64_t((leaving >> (c * 8)) & 255);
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
    for (int y = 0; y < g.height; ++y) Box_Pass(g.Row(y), g.width, 1, r);
    for (int x = 0; x < g.width; ++x) Box_Pass(g.Row(0) + x, g.height, g.Pitch(), r);
  }
}

// Hue in degrees 0..360, saturation and lightness 0..1.
void To_Hsl(uint32_t p, double& h, double& s, double& l) {
  double r = ((p >> 16) & 255) / 255.0, g = ((p >> 8) & 255) / 255.0, b = (p & 255) / 255.0;
  double hi = std::max({r, g, b}), lo = std::min({r, g, b}), d = hi - lo;
  l = (hi + lo) / 2;
  if (d == 0) {
    h = s = 0;
    return;
  }
  s = l > 0.5 ? d / (2 - hi - lo) : d / (hi + lo);
  if (hi == r)
    h = (g - b) / d + (g < b ? 6 : 0);
  else if (hi == g)
    h = (b - r) / d + 2;
  else
    h = (r - g) / d + 4;
  h *= 60;
}

uint32_t From_Hsl(uint32_t alpha, double h, double s, double l) {
  auto channel = [](double p, double q, double t) {
    t -= std::floor(t);
    if (t < 1.0 / 6) return p + (q - p) * 6 * t;
    if (t < 0.5) return q;
    if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
  };
  double r, g, b;
  if (s == 0) {
    r = g = b = l;
  } else {
    double q = l < 0.5 ? l * (1 + s) : l + s - l * s, p = 2 * l - q, t = h / 360;
    r = channel(p, q, t + 1.0 / 3);
    g = channel(p, q, t);
    b = channel(p, q, t - 1.0 / 3);
  }
  return Pack(alpha, int(std::lround(r * 255)), int(std::lround(g * 255)), int(std::lround(b * 255)));
}

} // namespace

int Graph_Apply_Filter(int graph, int type, int a, int b, int c, int d, int e) {
  Graph_Entry* g = graph == Back_Buffer_Screen ? &Back_Buffer_Entry() : Find_Graph(graph);
  if (!g || !g->store) return -1;
  switch (type) {
  case Filter_Mono: {
    int cb = std::clamp(a, -255, 255), cr = std::clamp(b, -255, 255);
    For_Each_Pixel(*g, [&](uint32_t p) {
      double y = 0.299 * ((p >> 16) & 255) + 0.587 * ((p >> 8) & 255) + 0.114 * (p & 255);
      return Pack(p >> 24, int(std::lround(y + 1.402 * cr)), int(std::lround(y - 0.344 * cb - 0.714 * cr)),
                  int(std::lround(y + 1.772 * cb)));
    });
    return 0;
  }
  case Filter_Blur: Blur(*g, a, b); return 0;
  case Filter_Hsb: {
    // Saturation and brightness -255..255: 0 keeps, -255 gives grey / black,
    // 255 doubles the saturation / gives white. Mode 1 sets the hue.
    int mode = a;
    double hue = b, sat = std::clamp(c, -255, 255) / 255.0, bright = std::clamp(d, -255, 255) / 255.0;
    For_Each_Pixel(*g, [&](uint32_t p) {
      double h, s, l;
      To_Hsl(p, h, s, l);
      h = mode == 1 ? hue : h + hue;
      h = std::fmod(std::fmod(h, 360) + 360, 360);
      s = std::clamp(s * (1 + sat), 0.0, 1.0);
      l = bright < 0 ? l * (1 + bright) : l + (1 - l) * bright;
      return From_Hsl(p >> 24, h, s, l);
    });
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
    For_Each_Pixel(*g, [&](uint32_t p) {
      return (p & 0xFF000000u) | uint32_t(table[(p >> 16) & 255]) << 16 |
             uint32_t(table[(p >> 8) & 255]) << 8 | table[p & 255];
    });
    return 0;
  }
  default: return -1;
  }
}
