// Boxes, lines, ovals, triangles and pixels in a solid colour, blended by the
// current blend mode. A pixel is covered when its centre lies inside the
// shape; right and bottom edges (x2, y2, a line's end point) are exclusive.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/graph.h"
#include "platform/graph_internal.h"

namespace {

std::vector<uint8_t> mask_scratch;

struct Painter {
  Surface s;
  Blend_Params bp;
  uint32_t colour = 0;
  bool ok = false;
  bool masked = false; // the mask screen is active: rows ask for their mask

  explicit Painter(unsigned int rgb) {
    ok = Current_Surface(&s);
    bp = Current_Blend(true);
    colour = 0xFF000000u | (rgb & 0xFFFFFFu);
    if (ok && int(mask_scratch.size()) < s.width) mask_scratch.resize(std::size_t(s.width));
    masked = Draw_State_Now.mask_active && Mask_Screen_Exists();
  }

  // Pixels x1..x2-1 of row y.
  void Span(int64_t y, int64_t x1, int64_t x2) {
    if (y < 0 || y >= s.height) return;
    x1 = std::max<int64_t>(x1, 0);
    x2 = std::min<int64_t>(x2, s.width);
    if (x1 >= x2) return;
    Blend_Row_Solid(s.Row(int(y)) + x1, colour, int(x2 - x1), bp,
                    masked ? Mask_Row(int(y), int(x1), int(x2 - x1), mask_scratch.data()) : nullptr);
  }

  void Rect(int x1, int y1, int x2, int y2) {
    y1 = std::max(y1, 0);
    y2 = std::min(y2, s.height);
    for (int y = y1; y < y2; ++y) Span(y, x1, x2);
  }

  // The first pixel whose centre lies at or right of x.
  static int Pixel_From(double x) { return int(std::ceil(std::clamp(x - 0.5, -1e9, 1e9))); }

  // A convex polygon by pixel centres.
  void Convex(const double* xs, const double* ys, int n) {
    double top = *std::min_element(ys, ys + n), bottom = *std::max_element(ys, ys + n);
    int y1 = std::max(0, Pixel_From(top)), y2 = std::min(s.height, Pixel_From(bottom));
    for (int y = y1; y < y2; ++y) {
      double cy = y + 0.5, left = 1e18, right = -1e18;
      for (int i = 0; i < n; ++i) {
        double ax = xs[i], ay = ys[i], bx = xs[(i + 1) % n], by = ys[(i + 1) % n];
        if ((cy < ay) == (cy < by)) continue; // the edge does not cross this row
        double x = ax + (cy - ay) * (bx - ax) / (by - ay);
        left = std::min(left, x);
        right = std::max(right, x);
      }
      if (left < right) Span(y, Pixel_From(left), Pixel_From(right));
    }
  }

  // One pixel wide, from (x1, y1) up to but not including (x2, y2).
  void Thin_Line(int x1, int y1, int x2, int y2) {
    int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
    int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1, err = dx + dy;
    while (x1 != x2 || y1 != y2) {
      Span(y1, x1, int64_t(x1) + 1);
      int e2 = 2 * err;
      if (e2 >= dy) err += dy, x1 += sx;
      if (e2 <= dx) err += dx, y1 += sy;
    }
  }
};

// Half width at pixel-centre row offset `dy` of an ellipse with radii rx, ry; negative outside.
double Half_Width(double rx, double ry, double dy) {
  if (rx <= 0 || ry <= 0 || std::fabs(dy) >= ry) return -1;
  double t = dy / ry;
  return rx * std::sqrt(1 - t * t);
}

} // namespace

int Draw_Box(int x1, int y1, int x2, int y2, unsigned int colour, int filled) {
  Painter p(colour);
  if (!p.ok) return -1;
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  if (x1 == x2 || y1 == y2) return 0;
  if (filled) {
    p.Rect(x1, y1, x2, y2);
  } else {
    p.Rect(x1, y1, x2, y1 + 1);
    if (y2 - 1 > y1) p.Rect(x1, y2 - 1, x2, y2);
    p.Rect(x1, y1 + 1, x1 + 1, y2 - 1);
    if (x2 - 1 > x1) p.Rect(x2 - 1, y1 + 1, x2, y2 - 1);
  }
  return 0;
}

int Draw_Line(int x1, int y1, int x2, int y2, unsigned int colour, int thickness) {
  Painter p(colour);
  if (!p.ok) return -1;
  int64_t reach = 4 * int64_t(p.s.width + p.s.height);
  bool long_line = std::abs(int64_t(x2) - x1) > reach || std::abs(int64_t(y2) - y1) > reach;
  if (thickness <= 1 && !long_line) {
    p.Thin_Line(x1, y1, x2, y2);
    return 0;
  }
  // A band of the thickness around the segment between pixel centres.
  double ax = x1 + 0.5, ay = y1 + 0.5, bx = x2 + 0.5, by = y2 + 0.5;
  double len = std::hypot(bx - ax, by - ay);
  if (len == 0) return 0;
  double half = std::max(thickness, 1) / 2.0;
  double nx = -(by - ay) / len * half, ny = (bx - ax) / len * half;
  double xs[4] = {ax + nx, bx + nx, bx - nx, ax - nx}, ys[4] = {ay + ny, by + ny, by - ny, ay - ny};
  p.Convex(xs, ys, 4);
  return 0;
}

int Draw_Oval(int cx, int cy, int rx, int ry, unsigned int colour, int filled, int thickness) {
  Painter p(colour);
  if (!p.ok) return -1;
  // Radii beyond any screen are held to a size that covers it.
  rx = int(std::min<int64_t>(std::abs(int64_t(rx)), 1 << 24));
  ry = int(std::min<int64_t>(std::abs(int64_t(ry)), 1 << 24));
  if (rx == 0 || ry == 0) return 0;
  // Centred on pixel (cx, cy), reaching rx pixels to either side.
  double ox = cx + 0.5, oy = cy + 0.5, orx = rx + 0.5, ory = ry + 0.5;
  double irx = orx - std::max(thickness, 1), iry = ory - std::max(thickness, 1);
  int y1 = int(std::max<int64_t>(int64_t(cy) - ry, 0)),
      y2 = int(std::min<int64_t>(int64_t(cy) + ry + 1, p.s.height));
  for (int y = y1; y < y2; ++y) {
    double dy = y + 0.5 - oy;
    double outer = Half_Width(orx, ory, dy);
    if (outer < 0) continue;
    int left = Painter::Pixel_From(ox - outer), right = Painter::Pixel_From(ox + outer);
    double inner = filled ? -1 : Half_Width(irx, iry, dy);
    if (inner < 0) {
      p.Span(y, left, right);
    } else {
      int in_left = Painter::Pixel_From(ox - inner), in_right = Painter::Pixel_From(ox + inner);
      p.Span(y, left, std::max(in_left, left + 1));
      p.Span(y, std::min(in_right, right - 1), right);
    }
  }
  return 0;
}

int Draw_Triangle(int x1, int y1, int x2, int y2, int x3, int y3, unsigned int colour, int filled) {
  Painter p(colour);
  if (!p.ok) return -1;
  if (filled) {
    double xs[3] = {double(x1), double(x2), double(x3)}, ys[3] = {double(y1), double(y2), double(y3)};
    p.Convex(xs, ys, 3);
  } else {
    Draw_Line(x1, y1, x2, y2, colour, 1);
    Draw_Line(x2, y2, x3, y3, colour, 1);
    Draw_Line(x3, y3, x1, y1, colour, 1);
  }
  return 0;
}

int Draw_Pixel(int x, int y, unsigned int colour) {
  Painter p(colour);
  if (!p.ok) return -1;
  p.Span(y, x, int64_t(x) + 1);
  return 0;
}
