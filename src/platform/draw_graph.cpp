// Drawing graphs onto the draw target: plain, region, stretched, rotated,
// four-corner, tiled and through a rule graph. Untransformed draws blend the
// source rows directly; affine draws sample and blend in one pass
// (draw_mapped.cpp); four-corner (perspective) draws let pixman resample the
// source into a scratch rectangle, which is then blended by the kernels of
// blend.cpp.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/graph.h"
#include "platform/graph_internal.h"

namespace {

// Scratch pixels reused by every draw; they only grow.
struct Scratch {
  std::vector<uint32_t> pixels;
  std::vector<uint8_t> mask;
  pixman_image_t* image = nullptr;
  int width = 0, height = 0;

  // A pixman image of at least w x h over `pixels`.
  pixman_image_t* Image(int w, int h) {
    if (!image || w > width || h > height) {
      if (image) pixman_image_unref(image);
      width = std::max(w, width);
      height = std::max(h, height);
      pixels.assign(std::size_t(width) * height, 0);
      image = pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height, pixels.data(), width * 4);
    }
    return image;
  }
  uint8_t* Mask_Scratch(int n) {
    if (int(mask.size()) < n) mask.resize(std::size_t(n));
    return mask.data();
  }
};

Scratch scratch;
std::vector<uint32_t> copy_rows; // a source that is also the target is copied here first
std::vector<uint32_t> edge_ring; // the edges of a bilinear draw's graph with a clear border
std::vector<uint32_t> row_buffer;

pixman_image_t* Source_View(Graph_Entry& g, bool trans) {
  std::shared_ptr<pixman_image_t>& view = trans ? g.view_alpha : g.view_opaque;
  if (!view)
    view.reset(pixman_image_create_bits(trans ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8, g.width, g.height,
                                        g.Row(0), g.Pitch() * 4),
               pixman_image_unref);
  return view.get();
}

struct Matrix {
  double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  Matrix operator*(const Matrix& o) const {
    Matrix r;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) r.m[i][j] = m[i][0] * o.m[0][j] + m[i][1] * o.m[1][j] + m[i][2] * o.m[2][j];
    return r;
  }
  static Matrix Translate(double x, double y) {
    Matrix r;
    r.m[0][2] = x;
    r.m[1][2] = y;
    return r;
  }
  static Matrix Scale(double x, double y) {
    Matrix r;
    r.m[0][0] = x;
    r.m[1][1] = y;
    return r;
  }
  // Clockwise on the screen (y grows downwards).
  static Matrix Rotate(double angle) {
    Matrix r;
    double c = std::cos(angle), s = std::sin(angle);
    r.m[0][0] = c;
    r.m[0][1] = -s;
    r.m[1][0] = s;
    r.m[1][1] = c;
    return r;
  }
  void Apply(double x, double y, double* ox, double* oy) const {
    double w = m[2][0] * x + m[2][1] * y + m[2][2];
    *ox = (m[0][0] * x + m[0][1] * y + m[0][2]) / w;
    *oy = (m[1][0] * x + m[1][1] * y + m[1][2]) / w;
  }
};

bool Invert(const Matrix& a, Matrix* out) {
  pixman_f_transform f, inv;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) f.m[i][j] = a.m[i][j];
  if (!pixman_f_transform_invert(&inv, &f)) return false;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out->m[i][j] = inv.m[i][j];
  return true;
}

void Blend_Rows_Onto(const Surface& s, int x, int y, const uint32_t* src, int w, int h, int pitch,
                     const Blend_Params& bp) {
  if (!Draw_State_Now.mask_active || !Mask_Screen_Exists()) { // nothing masked: one choice for all rows
    bool bright = bp.bright_r != 255 || bp.bright_g != 255 || bp.bright_b != 255;
    if (bp.Plain_Over()) {
      Over_Rows(s.Row(y) + x, s.pitch, src, pitch, w, h);
    } else if (bp.mode == 0 && !bp.trans && !bright) {
      Copy_Opaque_Rows(s.Row(y) + x, s.pitch, src, pitch, w, h);
    } else if (!Blend_Rows_Vector(s.Row(y) + x, s.pitch, src, pitch, w, h, bp)) {
      for (int j = 0; j < h; ++j) Blend_Row(s.Row(y + j) + x, src + std::size_t(j) * pitch, w, bp, nullptr);
    }
    return;
  }
  uint8_t* mask_scratch = scratch.Mask_Scratch(w);
  for (int j = 0; j < h; ++j)
    Blend_Row(s.Row(y + j) + x, src + std::size_t(j) * pitch, w, bp, Mask_Row(y + j, x, w, mask_scratch));
}

// The source of a bilinear draw's edge samples: `m`'s pixels with a clear
// border of one pixel, in padded coordinates (a pixel further right and
// down), of which only the two outer rows and columns of each side are
// written; two more pixels before and after may be read. Pixels of an opaque
// draw get their alpha here.
Mapped_Source Edge_Ring(const Mapped_Source& m) {
  const int w = m.width, h = m.height, pw = w + 2, ph = h + 2;
  edge_ring.resize(std::size_t(pw) * ph + 4);
  uint32_t* padded = edge_ring.data() + 2;
  const uint32_t force = m.opaque ? 0xFF000000u : 0u;
  auto source = [&](int y) { return m.pixels + std::ptrdiff_t(y) * m.pitch; };
  auto full_row = [&](int padded_row, const uint32_t* from) {
    uint32_t* to = padded + std::size_t(padded_row) * pw;
    to[0] = to[pw - 1] = 0;
    for (int i = 0; i < w; ++i) to[i + 1] = from[i] | force;
  };
  std::fill_n(edge_ring.begin(), pw + 2, 0u);        // the slack and the clear row above
  std::fill_n(edge_ring.end() - pw - 2, pw + 2, 0u); // the clear row below and the slack
  full_row(1, source(0));
  full_row(h, source(h - 1));
  for (int y = 1; y < h - 1; ++y) {
    uint32_t* to = padded + std::size_t(y + 1) * pw;
    const uint32_t* from = source(y);
    to[0] = to[pw - 1] = 0;
    to[1] = from[0] | force;
    to[w] = from[w - 1] | force;
  }
  Mapped_Source ring = m;
  ring.pixels = padded;
  ring.width = pw, ring.height = ph, ring.pitch = pw;
  ring.opaque = false;
  ring.slack = true;
  ring.edges = nullptr;
  return ring;
}

// A bound of the target rectangle as a pixel, held to +-10^9 (a NaN is -10^9)
// before it becomes an int, so that a far-off or undefined bound draws nothing.
int Pixel_Bound(double v) {
  if (!(v > -1e9)) return -1000000000;
  return v < 1e9 ? int(v) : 1000000000;
}

// Draws the graph mapped by `forward` (graph pixels -> target pixels) within
// the target rectangle [bx1, bx2) x [by1, by2).
int Draw_Mapped(Graph_Entry& g, const Matrix& forward, bool trans, pixman_repeat_t repeat, double bx1,
                double by1, double bx2, double by2) {
  Surface s;
  if (!Current_Surface(&s)) return -1;
  int x1 = std::max(0, Pixel_Bound(std::floor(bx1))), y1 = std::max(0, Pixel_Bound(std::floor(by1)));
  int x2 = std::min(s.width, Pixel_Bound(std::ceil(bx2))),
      y2 = std::min(s.height, Pixel_Bound(std::ceil(by2)));
  if (x1 >= x2 || y1 >= y2) return 0;
  Matrix inverse;
  if (!Invert(forward, &inverse)) return 0; // a zero scale draws nothing
  Matrix to_source = inverse * Matrix::Translate(x1, y1);
  pixman_f_transform ft;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) ft.m[i][j] = to_source.m[i][j];
  pixman_transform t;
  if (!pixman_transform_from_pixman_f_transform(&t, &ft)) return 0; // beyond fixed-point range
  int w = x2 - x1, h = y2 - y1;
  bool affine = t.matrix[2][0] == 0 && t.matrix[2][1] == 0 && t.matrix[2][2] == pixman_fixed_1;
  if (affine && Kernel_Path_Now != Kernel_Path::Pixman) {
    Mapped_Source m;
    m.pixels = g.Row(0);
    m.width = g.width;
    m.height = g.height;
    m.pitch = g.Pitch();
    m.opaque = !trans;
    m.bilinear = Draw_State_Now.filter_mode != 0;
    m.repeat = repeat == PIXMAN_REPEAT_PAD      ? Repeat_Pad
               : repeat == PIXMAN_REPEAT_NORMAL ? Repeat_Normal
                                                : Repeat_None;
    m.ux = t.matrix[0][0];
    m.uy = t.matrix[1][0];
    // The sample point of the box's first pixel centre, rounded as pixman does.
    int64_t x0 =
        t.matrix[0][2] + ((int64_t(t.matrix[0][0]) * 32768 + int64_t(t.matrix[0][1]) * 32768 + 0x8000) >> 16);
    int64_t y0 =
        t.matrix[1][2] + ((int64_t(t.matrix[1][0]) * 32768 + int64_t(t.matrix[1][1]) * 32768 + 0x8000) >> 16);
    Blend_Params bp = Current_Blend(true);
    Mapped_Kernel kernel;
    Mapped_Choose(m, bp, &kernel);
    if (kernel.row) m.kernel = &kernel;
    // Bilinear samples near the graph's edges see clear pixels beyond it,
    // which the vector kernels find in a copy with a clear border. A small
    // graph is copied whole, so that each row stays one run of the kernels;
    // a large one is read in place and only its outer pixels are copied into
    // a bordered ring for its edge samples (two more runs a row). A graph
    // drawn onto its own pixels is sampled from a copy as well.
    const bool bordered = kernel.row && m.bilinear && m.repeat == Repeat_None;
    const int64_t area = int64_t(g.width) * g.height;
    Mapped_Source ring;
    if (bordered && area <= 4 * int64_t(w) * h && area <= 256 * int64_t(h)) {
      int pw = g.width + 2, ph = g.height + 2;
      // Each pixel is written once: the clear rows above and below, the clear
      // ends of each row and the row itself; two more pixels before and after
      // let the kernels read around a block.
      copy_rows.resize(std::size_t(pw) * ph + 4);
      uint32_t* padded = copy_rows.data() + 2;
      std::fill_n(copy_rows.begin(), pw + 2, 0u);
      std::fill_n(copy_rows.end() - pw - 2, pw + 2, 0u);
      for (int j = 0; j < g.height; ++j) {
        const uint32_t* from = g.Row(j);
        uint32_t* to = padded + std::size_t(j + 1) * pw;
        to[0] = to[pw - 1] = 0;
        if (trans)
          std::memcpy(to + 1, from, std::size_t(g.width) * 4);
        else
          for (int i = 0; i < g.width; ++i) to[i + 1] = from[i] | 0xFF000000u;
      }
      m.pixels = padded;
      m.width = pw, m.height = ph, m.pitch = pw;
      m.opaque = false;
      m.padded = true;
      m.slack = true;
      x0 += 65536, y0 += 65536;
    } else {
      if (g.store.get() == s.store) {
        copy_rows.resize(std::size_t(g.width) * g.height);
        for (int j = 0; j < g.height; ++j)
          std::memcpy(&copy_rows[std::size_t(j) * g.width], g.Row(j), std::size_t(g.width) * 4);
        m.pixels = copy_rows.data();
        m.pitch = g.width;
      }
      if (bordered && 4 * (int64_t(g.width) + g.height + 4) <= int64_t(w) * h) {
        ring = Edge_Ring(m);
        ring.kernel = &kernel;
        m.edges = &ring;
      }
    }
    uint8_t* mask_scratch = scratch.Mask_Scratch(w);
    for (int j = 0; j < h; ++j)
      Mapped_Row(s.Row(y1 + j) + x1, w, x0 + j * int64_t(t.matrix[0][1]), y0 + j * int64_t(t.matrix[1][1]), m,
                 bp, Mask_Row(y1 + j, x1, w, mask_scratch));
    return 0;
  }
  pixman_image_t* temp = scratch.Image(w, h);
  pixman_image_t* src = Source_View(g, trans);
  if (!src || !temp) return -1;
  pixman_image_set_transform(src, &t);
  pixman_image_set_filter(
      src, Draw_State_Now.filter_mode == 0 ? PIXMAN_FILTER_NEAREST : PIXMAN_FILTER_BILINEAR, nullptr, 0);
  pixman_image_set_repeat(src, repeat);
  pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, temp, 0, 0, 0, 0, 0, 0, w, h);
  pixman_image_set_transform(src, nullptr);
  // The scratch may belong to the target only if the target were the scratch: never.
  Blend_Params bp = Current_Blend(true);
  Blend_Rows_Onto(s, x1, y1, scratch.pixels.data(), w, h, scratch.width, bp);
  return 0;
}

int Draw_Mapped_Rect(Graph_Entry& g, const Matrix& forward, bool trans, pixman_repeat_t repeat) {
  double xs[4], ys[4];
  forward.Apply(0, 0, &xs[0], &ys[0]);
  forward.Apply(g.width, 0, &xs[1], &ys[1]);
  forward.Apply(g.width, g.height, &xs[2], &ys[2]);
  forward.Apply(0, g.height, &xs[3], &ys[3]);
  for (int i = 0; i < 4; ++i)
    if (!std::isfinite(xs[i]) || !std::isfinite(ys[i])) return 0;
  return Draw_Mapped(g, forward, trans, repeat, *std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4),
                     *std::max_element(xs, xs + 4), *std::max_element(ys, ys + 4));
}

Graph_Entry pixels_entry; // wraps the pixels of Draw_Pixels_Rotated

} // namespace

int Draw_Pixels_Rotated(const uint32_t* pixels, int width, int height, int pitch, float x, float y,
                        float pivot_x, float pivot_y, double scale_x, double scale_y, double angle) {
  if (width <= 0 || height <= 0) return 0;
  if (!pixels_entry.store) pixels_entry.store = std::make_shared<Pixel_Store>();
  Pixel_Store& store = *pixels_entry.store;
  store.width = width;
  store.height = height;
  store.pixels.resize(std::size_t(width) * height);
  for (int j = 0; j < height; ++j)
    std::memcpy(&store.pixels[std::size_t(j) * width], pixels + std::size_t(j) * pitch,
                std::size_t(width) * 4);
  pixels_entry.width = width;
  pixels_entry.height = height;
  Matrix forward = Matrix::Translate(x, y) * Matrix::Rotate(angle) * Matrix::Scale(scale_x, scale_y) *
                   Matrix::Translate(-pivot_x, -pivot_y);
  int result = Draw_Mapped_Rect(pixels_entry, forward, true, PIXMAN_REPEAT_NONE);
  pixels_entry.Drop_Views();
  return result;
}

int Blend_Pixels_At(int64_t x, int64_t y, const uint32_t* src, int width, int height, int pitch, bool trans) {
  Surface s;
  if (!Current_Surface(&s)) return -1;
  int64_t sx = 0, sy = 0, w = width, h = height;
  if (x < 0) sx = -x, w += x, x = 0;
  if (y < 0) sy = -y, h += y, y = 0;
  w = std::min<int64_t>(w, s.width - x);
  h = std::min<int64_t>(h, s.height - y);
  if (w <= 0 || h <= 0) return 0;
  src += std::size_t(sy) * pitch + std::size_t(sx);
  // A source inside the target's own pixels is copied first.
  const uint32_t* store_begin = s.pixels;
  const uint32_t* store_end = s.pixels + std::size_t(s.height) * s.pitch;
  if (src + std::size_t(h - 1) * pitch + w > store_begin && src < store_end) {
    copy_rows.resize(std::size_t(w * h));
    for (int64_t j = 0; j < h; ++j)
      std::memcpy(&copy_rows[std::size_t(j * w)], src + std::size_t(j) * pitch, std::size_t(w) * 4);
    src = copy_rows.data();
    pitch = int(w);
  }
  Blend_Rows_Onto(s, int(x), int(y), src, int(w), int(h), pitch, Current_Blend(trans));
  return 0;
}

int Draw_Graph(int x, int y, int graph, int trans) {
  Graph_Entry* g = Find_Graph(graph);
  if (!g) return -1;
  return Blend_Pixels_At(x, y, g->Row(0), g->width, g->height, g->Pitch(), trans != 0);
}

int Draw_Graph_F(float x, float y, int graph, int trans) {
  return Draw_Graph(int(std::lround(x)), int(std::lround(y)), graph, trans);
}

int Draw_Graph_Region(int x, int y, int src_x, int src_y, int width, int height, int graph, int trans) {
  Graph_Entry* g = Find_Graph(graph);
  if (!g) return -1;
  int64_t dx = x, dy = y, sx = src_x, sy = src_y;
  int64_t x2 = std::min<int64_t>(sx + width, g->width), y2 = std::min<int64_t>(sy + height, g->height);
  if (sx < 0) dx -= sx, sx = 0;
  if (sy < 0) dy -= sy, sy = 0;
  if (sx >= x2 || sy >= y2) return 0;
  return Blend_Pixels_At(dx, dy, g->Row(int(sy)) + sx, int(x2 - sx), int(y2 - sy), g->Pitch(), trans != 0);
}

int Draw_Graph_Stretched(int x1, int y1, int x2, int y2, int graph, int trans) {
  Graph_Entry* g = Find_Graph(graph);
  if (!g) return -1;
  int64_t w = int64_t(x2) - x1, h = int64_t(y2) - y1;
  if (w == g->width && h == g->height) return Draw_Graph(x1, y1, graph, trans);
  if (w == 0 || h == 0) return 0;
  Matrix forward = Matrix::Translate(x1, y1) * Matrix::Scale(double(w) / g->width, double(h) / g->height);
  return Draw_Mapped(*g, forward, trans != 0, PIXMAN_REPEAT_PAD, std::min(x1, x2), std::min(y1, y2),
                     std::max(x1, x2), std::max(y1, y2));
}

int Draw_Graph_Stretched_F(float x1, float y1, float x2, float y2, int graph, int trans) {
  Graph_Entry* g = Find_Graph(graph);
  if (!g) return -1;
  if (x1 == x2 || y1 == y2) return 0;
  if (x1 == std::floor(x1) && y1 == std::floor(y1) && x2 == std::floor(x2) && y2 == std::floor(y2) &&
      std::fabs(x1) < 1e9 && std::fabs(y1) < 1e9 && std::fabs(x2) < 1e9 && std::fabs(y2) < 1e9)
    return Draw_Graph_Stretched(int(x1), int(y1), int(x2), int(y2), graph, trans);
  Matrix forward = Matrix::Translate(x1, y1) * Matrix::Scale((x2 - x1) / g->width, (y2 - y1) / g->height);
  return Draw_Mapped_Rect(*g, forward, trans != 0, PIXMAN_REPEAT_NONE);
}

int Draw_Graph_Rotated_F(float cx, float cy, double scale, double angle, int graph, int trans, int flip) {
  Graph_Entry* g = Find_Graph(graph);
  if (!g) return -1;
  Matrix forward = Matrix::Translate(cx, cy) * Matrix::Rotate(angle) *
                   Matrix::Scale(flip ? -scale : scale, scale) *
                   Matrix::Translate(-g->width / 2.0, -g->height / 2.0);
  return Draw_Mapped_Rect(*g, forward, trans != 0, PIXMAN_REPEAT_NONE);
}

int Draw_Graph_Rotated_Pivot(float x, float y, float pivot_x, float pivot_y, double scale_x, double scale_y,
                             double angle, int graph, int trans, int flip) {
  Graph_Entry* g = Find_Graph(graph);
  if (!g) return -1;
  Matrix forward = Matrix::Translate(x, y) * Matrix::Rotate(angle) *
                   Matrix::Scale(flip ? -scale_x : scale_x, scale_y) * Matrix::Translate(-pivot_x, -pivot_y);
  return Draw_Mapped_Rect(*g, forward, trans != 0, PIXMAN_REPEAT_NONE);
}

int Draw_Graph_Rotated_Pivot_Fast(float x, float y, float pivot_x, float pivot_y, float scale_x,
                                  float scale_y, float angle, int graph, int trans, int flip) {
  return Draw_Graph_Rotated_Pivot(x, y, pivot_x, pivot_y, scale_x, scale_y, angle, graph, trans, flip);
}

int Draw_Graph_Quad_F(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                      int graph, int trans) {
  Graph_Entry* g = Find_Graph(graph);
  if (!g) return -1;
  // The projective map of the unit square onto the four corners, then the
  // graph's size onto the unit square.
  double X[4] = {x1, x2, x3, x4}, Y[4] = {y1, y2, y3, y4};
  for (int i = 0; i < 4; ++i)
    if (!std::isfinite(X[i]) || !std::isfinite(Y[i])) return 0;
  double sx = X[0] - X[1] + X[2] - X[3], sy = Y[0] - Y[1] + Y[2] - Y[3];
  Matrix unit;
  if (std::fabs(sx) < 1e-9 && std::fabs(sy) < 1e-9) {
    unit.m[0][0] = X[1] - X[0], unit.m[0][1] = X[2] - X[1], unit.m[0][2] = X[0];
    unit.m[1][0] = Y[1] - Y[0], unit.m[1][1] = Y[2] - Y[1], unit.m[1][2] = Y[0];
  } else {
    double dx1 = X[1] - X[2], dx2 = X[3] - X[2], dy1 = Y[1] - Y[2], dy2 = Y[3] - Y[2];
    double det = dx1 * dy2 - dx2 * dy1;
    if (std::fabs(det) < 1e-12) return 0;
    double g13 = (sx * dy2 - dx2 * sy) / det, g23 = (dx1 * sy - sx * dy1) / det;
    unit.m[0][0] = X[1] - X[0] + g13 * X[1], unit.m[0][1] = X[3] - X[0] + g23 * X[3], unit.m[0][2] = X[0];
    unit.m[1][0] = Y[1] - Y[0] + g13 * Y[1], unit.m[1][1] = Y[3] - Y[0] + g23 * Y[3], unit.m[1][2] = Y[0];
    unit.m[2][0] = g13, unit.m[2][1] = g23, unit.m[2][2] = 1;
  }
  Matrix forward = unit * Matrix::Scale(1.0 / g->width, 1.0 / g->height);
  return Draw_Mapped(*g, forward, trans != 0, PIXMAN_REPEAT_NONE, *std::min_element(X, X + 4),
                     *std::min_element(Y, Y + 4), *std::max_element(X, X + 4), *std::max_element(Y, Y + 4));
}

int Draw_Graph_Tiled(int x1, int y1, int x2, int y2, int offset_x, int offset_y, double scale, double angle,
                     int graph, int trans) {
  Graph_Entry* g = Find_Graph(graph);
  if (!g) return -1;
  if (x1 >= x2 || y1 >= y2 || !(scale > 0)) return 0;
  // The tiling repeats, so the offset only matters within one tile (keeps the
  // transform inside pixman's fixed-point range).
  double ox = offset_x, oy = offset_y;
  if (angle == 0) ox = std::fmod(ox, g->width * scale), oy = std::fmod(oy, g->height * scale);
  Matrix forward = Matrix::Translate(double(x1) + ox, double(y1) + oy) * Matrix::Rotate(angle) *
                   Matrix::Scale(scale, scale);
  return Draw_Mapped(*g, forward, trans != 0, PIXMAN_REPEAT_NORMAL, x1, y1, x2, y2);
}

int Draw_Graph_With_Blend_Graph(int x, int y, int graph, int trans, int blend_graph, int border, int range) {
  Graph_Entry* g = Find_Graph(graph);
  Graph_Entry* rule = Find_Graph(blend_graph);
  if (!g || !rule) return -1;
  Surface s;
  if (!Current_Surface(&s)) return -1;
  border = std::clamp(border, 0, 255);
  range = std::clamp(range, 1, 255);
  int x1 = std::max(x, 0), y1 = std::max(y, 0);
  int x2 = int(std::min<int64_t>(int64_t(x) + g->width, s.width));
  int y2 = int(std::min<int64_t>(int64_t(y) + g->height, s.height));
  if (x1 >= x2 || y1 >= y2) return 0;
  int w = x2 - x1;
  row_buffer.resize(std::size_t(w));
  // The rule graph's grey level at 0 lies `shift` below the border.
  int shift = border * (255 + range) / 255 - range;
  Blend_Params bp = Current_Blend(true);
  uint8_t* mask_scratch = scratch.Mask_Scratch(w);
  for (int ty = y1; ty < y2; ++ty) {
    int gy = int(int64_t(ty) - y);
    const uint32_t* src = g->Row(gy);
    const uint32_t* rule_row = rule->Row(int(int64_t(gy) * rule->height / g->height));
    for (int i = 0; i < w; ++i) {
      int gx = int(int64_t(x1) - x + i);
      uint32_t p = src[gx];
      if (!trans) p |= 0xFF000000u;
      uint32_t grey = Unpremultiply(rule_row[int64_t(gx) * rule->width / g->width]) >> 8 & 255;
      int opacity = std::clamp((int(grey) - shift) * 255 / range, 0, 255);
      row_buffer[std::size_t(i)] = opacity == 255 ? p
                                   : opacity == 0
                                       ? 0
                                       : [&] {
                                           uint32_t out = 0;
                                           for (int c = 0; c < 32; c += 8)
                                             out |= Mul_255((p >> c) & 255, uint32_t(opacity)) << c;
                                           return out;
                                         }();
    }
    Blend_Row(s.Row(ty) + x1, row_buffer.data(), w, bp, Mask_Row(ty, x1, w, mask_scratch));
  }
  return 0;
}
