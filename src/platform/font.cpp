// Font handles, the default font, the glyph cache and text drawing.
//
// A font handle points at a glyph set shared by every handle of the same face,
// size, anti-aliasing, outline width and weight. A glyph is rasterised once
// per set, with its outline (the glyph's coverage widened by a disc of the
// outline width) made at the same time; drawing then only composites.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <freetype/ftoutln.h>

#include "platform/font.h"
#include "platform/font_internal.h"
#include "platform/graph.h"
#include "platform/graph_internal.h"

namespace {

long glyphs_rasterised = 0;

struct Glyph {
  int left = 0, top = 0, width = 0, height = 0; // bitmap from the pen; top = rows above the baseline
  int advance = 0;                              // 26.6 pixels
  std::vector<uint8_t> coverage;                // width x height
  std::vector<uint8_t> edge;                    // (width + 2e) x (height + 2e) when outlined
  // The glyph and its outline as premultiplied pixels in the last two colours
  // they were drawn in, so that steady text only composites.
  struct Tinted {
    uint32_t colour = 0;
    bool ready = false;
    std::vector<uint32_t> pixels;
  };
  mutable Tinted body[2], outline[2];
  mutable uint8_t body_last = 0, outline_last = 0;
};

// The coverage in a colour, from the two-entry cache of a glyph.
const uint32_t* Tinted_Pixels(Glyph::Tinted (&slots)[2], uint8_t& last, const std::vector<uint8_t>& coverage,
                              uint32_t colour) {
  colour |= 0xFF000000u;
  for (uint8_t i = 0; i < 2; ++i)
    if (slots[i].ready && slots[i].colour == colour) {
      last = i;
      return slots[i].pixels.data();
    }
  uint8_t use = last ^ 1;
  Glyph::Tinted& slot = slots[use];
  slot.colour = colour;
  slot.ready = true;
  slot.pixels.resize(coverage.size());
  for (std::size_t i = 0; i < coverage.size(); ++i) {
    uint32_t c = coverage[i], out = 0;
    if (c == 255)
      out = colour;
    else if (c)
      for (int shift = 0; shift < 32; shift += 8) out |= Mul_255((colour >> shift) & 255, c) << shift;
    slot.pixels[i] = out;
  }
  last = use;
  return slot.pixels.data();
}

struct Glyph_Set {
  Face_Choice face;
  int size = 16, edge = 0;
  bool anti_aliased = false, bold = false;
  int ascent = 0; // baseline below the top of the line, pixels
  Glyph ascii[128];
  bool ascii_ready[128] = {};
  std::unordered_map<char32_t, Glyph> others;

  const Glyph& Get(char32_t c) {
    if (c < 128) {
      if (!ascii_ready[c]) {
        Rasterise(c, ascii[c]);
        ascii_ready[c] = true;
      }
      return ascii[c];
    }
    auto it = others.find(c);
    if (it != others.end()) return it->second;
    Glyph& g = others[c];
    Rasterise(c, g);
    return g;
  }

  void Rasterise(char32_t c, Glyph& g);
  void Make_Edge(Glyph& g) const;
};

void Glyph_Set::Rasterise(char32_t c, Glyph& g) {
  ++glyphs_rasterised;
  g = Glyph();
  g.advance = size * 32; // half the size when nothing can be drawn
  if (c < 0x20 || !face.face) return;
  FT_Face use = face.face;
  FT_UInt index = FT_Get_Char_Index(use, c);
  for (int i = 0; !index; ++i) {
    FT_Face other = Fallback_Face(i);
    if (!other) break;
    if (FT_UInt found = FT_Get_Char_Index(other, c)) use = other, index = found;
  }
  if (!index) use = face.face; // the face's own "missing" glyph
  if (FT_Set_Pixel_Sizes(use, 0, FT_UInt(size)) != 0) return;
  FT_GlyphSlot slot = use->glyph;
  FT_Pos extra = 0;
  // Loads and renders the glyph; false when it cannot. `shaped` tells
  // whether the glyph has an outline to fill (a space has none).
  auto render = [&](FT_Int32 load, FT_Render_Mode mode, bool* shaped) {
    if (FT_Load_Glyph(use, index, load) != 0) return false;
    *shaped = slot->format == FT_GLYPH_FORMAT_OUTLINE && slot->outline.n_contours > 0;
    if (bold && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
      extra = std::max<FT_Pos>(32, FT_Pos(size) * 64 / 24);
      FT_Outline_Embolden(&slot->outline, extra);
    }
    return FT_Render_Glyph(slot, mode) == 0;
  };
  bool shaped = false;
  if (!render(FT_LOAD_DEFAULT | (anti_aliased ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO),
              anti_aliased ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO, &shaped))
    return;
  // A stroke thinner than a pixel (the underscore of a Japanese gothic face
  // at 10 to 16 pixels) can be hinted down to no row at all: it is drawn as
  // the monochrome hinter places it, one whole row, else unhinted.
  for (FT_Int32 load : {FT_Int32(FT_LOAD_TARGET_MONO), FT_Int32(FT_LOAD_NO_HINTING | FT_LOAD_TARGET_MONO)})
    if (shaped && (slot->bitmap.rows == 0 || slot->bitmap.width == 0) &&
        !render(load, FT_RENDER_MODE_MONO, &shaped))
      return;
  const FT_Bitmap& bitmap = slot->bitmap;
  g.advance = int(slot->advance.x + extra);
  g.left = slot->bitmap_left;
  g.top = slot->bitmap_top;
  g.width = int(bitmap.width);
  g.height = int(bitmap.rows);
  g.coverage.assign(std::size_t(g.width) * g.height, 0);
  for (int y = 0; y < g.height; ++y) {
    const uint8_t* row =
        bitmap.buffer + (bitmap.pitch >= 0 ? std::ptrdiff_t(y) * bitmap.pitch
                                           : std::ptrdiff_t(g.height - 1 - y) * -bitmap.pitch);
    uint8_t* out = &g.coverage[std::size_t(y) * g.width];
    for (int x = 0; x < g.width; ++x) {
      if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
        out[x] = (row[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
      else if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY)
        out[x] = uint8_t(bitmap.num_grays == 256 ? row[x] : row[x] * 255 / std::max(1, bitmap.num_grays - 1));
    }
  }
  if (edge > 0) Make_Edge(g);
}

// The outline: every pixel within the outline width of a covered pixel,
// taking the strongest coverage in reach.
void Glyph_Set::Make_Edge(Glyph& g) const {
  int e = edge, w = g.width + 2 * e, h = g.height + 2 * e;
  g.edge.assign(std::size_t(w) * h, 0);
  if (g.coverage.empty()) return;
  std::vector<std::pair<int, int>> disc;
  for (int dy = -e; dy <= e; ++dy)
    for (int dx = -e; dx <= e; ++dx)
      if (dx * dx + dy * dy <= e * e + e) disc.push_back({dx, dy});
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x) {
      uint8_t c = g.coverage[std::size_t(y) * g.width + x];
      if (!c) continue;
      for (auto [dx, dy] : disc) {
        uint8_t& out = g.edge[std::size_t(y + e + dy) * w + (x + e + dx)];
        out = std::max(out, c);
      }
    }
}

struct Font_Entry {
  std::shared_ptr<Glyph_Set> set;
  int size = 16, thickness = 5, type = 0, edge = 0;
};

int next_font_handle = 1;
std::unordered_map<int, Font_Entry> fonts;
std::map<std::tuple<FT_Face, int, int, bool, bool>, std::weak_ptr<Glyph_Set>> glyph_sets;

struct Default_Font {
  std::string name;
  int size = 16, thickness = 5, type = 0, edge = 1, option = 0;
  int handle = -1;
} default_font;

std::vector<uint8_t> mask_scratch;
std::vector<uint32_t> run_pixels; // a text run drawn before scaling or rotating

bool Edged_Type(int type) { return type == 1 || type == 2 || (type & 1); }
bool Anti_Aliased_Type(int type) { return (type & 0x30) != 0; }

Font_Entry* Find_Font(int handle) {
  if (handle <= 0) return nullptr;
  auto it = fonts.find(handle);
  return it == fonts.end() ? nullptr : &it->second;
}

// Next code point of UTF-8 text; malformed bytes read as U+FFFD one at a time.
char32_t Next_Char(const char*& p, const char* end) {
  uint8_t b = uint8_t(*p++);
  if (b < 0x80) return b;
  int extra = b >= 0xF0 && b < 0xF5 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 && b < 0xE0 ? 1 : -1;
  if (extra < 0 || end - p < extra) return 0xFFFD;
  char32_t c = b & (0x3F >> extra);
  for (int i = 0; i < extra; ++i) {
    uint8_t n = uint8_t(p[i]);
    if ((n & 0xC0) != 0x80) return 0xFFFD;
    c = c << 6 | (n & 0x3F);
  }
  p += extra;
  if (c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return 0xFFFD;
  return c;
}

int Line_Height(const Font_Entry& f) { return f.set->size + 2 * f.set->edge; }

// The width of a text as its characters come, line by line: a line feed
// starts a new line, other control characters take no room.
struct Text_Pen {
  const Font_Entry& f;
  long pen = 0, widest = 0; // 26.6 fixed point

  void Add(char32_t c) {
    if (c == '\n') {
      widest = std::max(widest, pen);
      pen = 0;
    } else if (c >= 0x20) {
      pen += f.set->Get(c).advance;
    }
  }
  // Width of the widest line so far, pixels.
  int Width() const { return int((std::max(widest, pen) + 32) >> 6); }
};

// Width of the widest line, pixels.
int Text_Width(const Font_Entry& f, const char* text, std::size_t length) {
  const char *p = text, *end = text + length;
  Text_Pen pen{f};
  while (p < end) pen.Add(Next_Char(p, end));
  return pen.Width();
}

void Blit(const Surface& s, const Blend_Params& bp, bool use_mask, const uint32_t* pixels, int w, int h,
          int x, int y) {
  int x1 = std::max(x, 0), x2 = std::min(x + w, s.width);
  int y1 = std::max(y, 0), y2 = std::min(y + h, s.height);
  if (x1 >= x2 || y1 >= y2) return;
  int n = x2 - x1;
  if (int(mask_scratch.size()) < n) mask_scratch.resize(std::size_t(n));
  for (int row = y1; row < y2; ++row) {
    const uint8_t* mask = use_mask ? Mask_Row(row, x1, n, mask_scratch.data()) : nullptr;
    Blend_Row(s.Row(row) + x1, pixels + std::size_t(row - y) * w + (x1 - x), n, bp, mask);
  }
}

// Draws text with its top left at (x, y) onto a surface: outlines first, then
// the glyphs over them. The rest of a line right of the surface, and the lines
// under it, are not walked: no glyph drawn from there could reach it.
void Draw_Run(const Surface& s, const Blend_Params& bp, bool use_mask, int x, int y, const Font_Entry& f,
              const char* text, std::size_t length, uint32_t colour, uint32_t edge_colour) {
  Glyph_Set& set = *f.set;
  int e = set.edge;
  // A glyph reaches at most this far left of its pen and above its line.
  const int64_t reach = 2 * (int64_t(set.size) + e);
  for (int pass = e > 0 ? 0 : 1; pass < 2; ++pass) {
    const char *p = text, *end = text + length;
    long pen = 0;
    int line_y = y;
    while (p < end) {
      if (line_y - reach > s.height) break;
      if (x + ((int64_t(pen) + 32) >> 6) - reach > s.width) {
        const void* feed = std::memchr(p, '\n', std::size_t(end - p));
        if (!feed) break;
        p = static_cast<const char*>(feed);
      }
      char32_t c = Next_Char(p, end);
      if (c == '\n') {
        pen = 0;
        line_y += Line_Height(f);
        continue;
      }
      if (c < 0x20) continue;
      const Glyph& g = set.Get(c);
      int gx = x + e + int((pen + 32) >> 6) + g.left, gy = line_y + e + set.ascent - g.top;
      if (pass == 0 && !g.edge.empty())
        Blit(s, bp, use_mask, Tinted_Pixels(g.outline, g.outline_last, g.edge, edge_colour), g.width + 2 * e,
             g.height + 2 * e, gx - e, gy - e);
      if (pass == 1 && !g.coverage.empty())
        Blit(s, bp, use_mask, Tinted_Pixels(g.body, g.body_last, g.coverage, colour), g.width, g.height, gx,
             gy);
      pen += g.advance;
    }
  }
}

int Line_Count(const char* text, std::size_t length) {
  return 1 + int(std::count(text, text + length, '\n'));
}

// Whole lines drawn again and again (status texts, menus, a message on screen)
// are kept as finished pictures: a line is composed once and then costs one
// image blit. Keyed by glyph set, colours and text; the least recently used
// of a few dozen entries gives way.
struct Run {
  std::shared_ptr<Glyph_Set> set; // held, so that its address cannot come back for another set
  uint32_t colour = 0, edge_colour = 0;
  uint64_t hash = 0;
  std::string text;
  std::vector<uint32_t> pixels;
  int width = 0, height = 0, margin = 0;
  uint64_t used = 0;
};
constexpr int Run_Slots = 48;
// Lines longer than this (in bytes) or pictures larger than this are drawn glyph by glyph.
constexpr std::size_t Run_Max_Text = 512;
constexpr int Run_Max_Pixels = 1 << 18;
Run runs[Run_Slots];
uint64_t run_clock = 0;

uint64_t Run_Hash(const char* text, std::size_t length, uint32_t colour, uint32_t edge_colour) {
  uint64_t h = 1469598103934665603ull ^ (uint64_t(colour) << 32 | edge_colour);
  for (std::size_t i = 0; i < length; ++i) h = (h ^ uint8_t(text[i])) * 1099511628211ull;
  return h;
}

const Run* Find_Or_Make_Run(const Font_Entry& f, const char* text, std::size_t length, uint32_t colour,
                            uint32_t edge_colour) {
  uint64_t hash = Run_Hash(text, length, colour, edge_colour);
  Run* oldest = &runs[0];
  for (Run& r : runs) {
    if (r.set == f.set && r.hash == hash && r.colour == colour && r.edge_colour == edge_colour &&
        r.text.size() == length && std::memcmp(r.text.data(), text, length) == 0) {
      r.used = ++run_clock;
      return &r;
    }
    if (r.used < oldest->used) oldest = &r;
  }
  int margin = f.set->size / 2 + 1;
  int w = Text_Width(f, text, length) + 2 * f.set->edge + 2 * margin;
  int h = Line_Height(f) * Line_Count(text, length) + 2 * margin;
  if (int64_t(w) * h > Run_Max_Pixels) return nullptr;
  Run& r = *oldest;
  r.set = f.set;
  r.hash = hash;
  r.colour = colour;
  r.edge_colour = edge_colour;
  r.text.assign(text, length);
  r.width = w;
  r.height = h;
  r.margin = margin;
  r.pixels.assign(std::size_t(w) * h, 0);
  r.used = ++run_clock;
  Surface picture;
  picture.pixels = r.pixels.data();
  picture.width = picture.pitch = w;
  picture.height = h;
  picture.alpha = true;
  Draw_Run(picture, Blend_Params(), false, margin, margin, f, text, length, colour, edge_colour);
  return &r;
}

int Draw_Text(int x, int y, const char* text, std::size_t length, uint32_t colour, int font,
              uint32_t edge_colour) {
  Font_Entry* f = Find_Font(font);
  Surface s;
  if (!f || !Current_Surface(&s)) return -1;
  Blend_Params bp = Current_Blend(true);
  // A composed line blends like its glyphs in these modes (alpha over alpha).
  bool composable = bp.mode == 0 || bp.mode == 1;
  // One character (the text layout draws glyph by glyph) uses the glyph's own tinted pixels.
  const char* second = text;
  if (length) Next_Char(second, text + length);
  bool several = second < text + length;
  if (composable && several && length <= Run_Max_Text)
    if (const Run* run = Find_Or_Make_Run(*f, text, length, colour, edge_colour)) {
      Blit(s, bp, true, run->pixels.data(), run->width, run->height, x - run->margin, y - run->margin);
      return 0;
    }
  Draw_Run(s, bp, true, x, y, *f, text, length, colour, edge_colour);
  return 0;
}

// The run drawn into `run_pixels` (premultiplied, transparent around it),
// then mapped onto the target.
int Draw_Text_Mapped(float x, float y, double scale_x, double scale_y, float pivot_x, float pivot_y,
                     double angle, const char* text, std::size_t length, uint32_t colour, int font,
                     uint32_t edge_colour) {
  Font_Entry* f = Find_Font(font);
  Surface target;
  if (!f || !Current_Surface(&target)) return -1;
  int w = Text_Width(*f, text, length) + 2 * f->set->edge + f->set->size / 2 + 2;
  int h = Line_Height(*f) * Line_Count(text, length) + f->set->size / 4 + 1;
  w = std::min(w, Graph_Max_Side);
  h = std::min(h, Graph_Max_Side);
  run_pixels.assign(std::size_t(w) * h, 0);
  Surface run;
  run.pixels = run_pixels.data();
  run.width = run.pitch = w;
  run.height = h;
  run.alpha = true;
  Blend_Params plain;
  Draw_Run(run, plain, false, 0, 0, *f, text, length, colour, edge_colour);
  return Draw_Pixels_Rotated(run_pixels.data(), w, h, w, x, y, pivot_x, pivot_y, scale_x, scale_y, angle);
}

int Make_Font(const std::string& face_name, int size, int thickness, int type, int edge_size) {
  Face_Choice face = Resolve_Face(face_name, thickness >= 7);
  if (!face.face) return -1;
  Font_Entry entry;
  entry.size = std::clamp(size, 1, 512);
  // A face that cannot draw at this size (a bitmap font without it) makes no
  // font: its text would show nothing.
  if (!FT_IS_SCALABLE(face.face) && FT_Set_Pixel_Sizes(face.face, 0, FT_UInt(entry.size)) != 0) return -1;
  entry.thickness = std::clamp(thickness, 0, 9);
  entry.type = type;
  entry.edge = Edged_Type(type) ? std::clamp(edge_size, 0, 9) : 0;
  bool aa = Anti_Aliased_Type(type), bold = face.embolden;
  auto key = std::make_tuple(face.face, entry.size, entry.edge, aa, bold);
  std::shared_ptr<Glyph_Set> set = glyph_sets[key].lock();
  if (!set) {
    set = std::make_shared<Glyph_Set>();
    set->face = face;
    set->size = entry.size;
    set->edge = entry.edge;
    set->anti_aliased = aa;
    set->bold = bold;
    FT_Face f = face.face;
    long ascender = f->ascender, descender = f->descender;
    if (ascender - descender <= 0) ascender = f->units_per_EM, descender = 0;
    set->ascent = int(std::lround(double(entry.size) * ascender / double(ascender - descender)));
    glyph_sets[key] = set;
  }
  entry.set = std::move(set);
  int handle = next_font_handle++;
  fonts.emplace(handle, std::move(entry));
  return handle;
}

int Default_Handle() {
  if (!Find_Font(default_font.handle))
    default_font.handle = Make_Font(default_font.name, default_font.size, default_font.thickness,
                                    default_font.type, default_font.edge);
  return default_font.handle;
}

void Default_Changed() {
  if (default_font.handle > 0) Font_Delete(default_font.handle);
  default_font.handle = -1;
}

} // namespace

int Font_Create(const std::string& face, int size, int thickness, int type, int, int edge_size, int, int) {
  return Make_Font(face.empty() ? default_font.name : face, size <= 0 ? default_font.size : size,
                   thickness < 0 ? default_font.thickness : thickness, type < 0 ? default_font.type : type,
                   edge_size < 0 ? default_font.edge : edge_size);
}

int Font_Delete(int font) {
  auto it = font > 0 ? fonts.find(font) : fonts.end();
  if (it == fonts.end()) return -1;
  fonts.erase(it);
  return 0;
}

int Font_Delete_All() {
  for (Run& r : runs) r = Run();
  fonts.clear();
  glyph_sets.clear();
  default_font.handle = -1;
  return 0;
}

int Font_Is_Valid(int font) { return Find_Font(font) ? 1 : 0; }
int Font_Uses_Texture_Cache(int font) { return Find_Font(font) ? 1 : -1; }

int Font_Get_Size(int font) {
  Font_Entry* f = Find_Font(font);
  return f ? f->size : -1;
}

int Font_Get_Line_Height(int font) {
  Font_Entry* f = Find_Font(font);
  return f ? Line_Height(*f) : -1;
}

int Font_Set_Default_Size(int size) {
  if (size <= 0) return -1;
  if (size != default_font.size) default_font.size = size, Default_Changed();
  return 0;
}
int Font_Get_Default_Size() { return default_font.size; }

int Font_Set_Default_Name(const std::string& face, int) {
  if (face != default_font.name) default_font.name = face, Default_Changed();
  return 0;
}

int Font_Set_Default_Thickness(int thickness) {
  thickness = std::clamp(thickness, 0, 9);
  if (thickness != default_font.thickness) default_font.thickness = thickness, Default_Changed();
  return 0;
}

int Font_Set_Default_Type(int type) {
  if (type < 0) return -1;
  if (type != default_font.type) default_font.type = type, Default_Changed();
  return 0;
}

int Font_Set_Default_Edge_Size(int edge_size) {
  edge_size = std::clamp(edge_size, 0, 9);
  if (edge_size != default_font.edge) default_font.edge = edge_size, Default_Changed();
  return 0;
}

int Font_Set_Default_Option(int option) {
  default_font.option = option;
  return 0;
}

int Font_Get_Default_Handle() { return Default_Handle(); }

int Font_Get_String_Width(const std::string& text, int font) {
  Font_Entry* f = Find_Font(font);
  return f ? Text_Width(*f, text.data(), text.size()) : -1;
}

size_t Font_Get_String_Fit(const std::string& text, size_t from, int width, int font) {
  Font_Entry* f = Find_Font(font);
  if (!f || from >= text.size()) return text.size();
  // As Text_Width walks the piece alone: a character that a piece's end cuts
  // short decodes as the same replacement there as in the whole text.
  const char *begin = text.data(), *p = begin + from, *end = begin + text.size();
  Text_Pen pen{*f};
  size_t fit = from;
  while (p < end) {
    pen.Add(Next_Char(p, end));
    if (p < end && (uint8_t(*p) & 0xC0) == 0x80) continue; // no character starts here
    if (pen.Width() > width) break;
    fit = size_t(p - begin);
  }
  return fit;
}

int Draw_Get_String_Width(const std::string& text) { return Font_Get_String_Width(text, Default_Handle()); }

int Draw_String(int x, int y, const std::string& text, unsigned int colour, unsigned int edge_colour) {
  return Draw_Text(x, y, text.data(), text.size(), colour, Default_Handle(), edge_colour);
}

int Draw_Format_String(int x, int y, unsigned int colour, const char* format, ...) {
  if (!format) return -1;
  char buffer[2048];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0) return -1;
  return Draw_Text(x, y, buffer, std::min<std::size_t>(std::size_t(n), sizeof buffer - 1), colour,
                   Default_Handle(), 0);
}

int Font_Draw_String(int x, int y, const std::string& text, unsigned int colour, int font,
                     unsigned int edge_colour) {
  return Draw_Text(x, y, text.data(), text.size(), colour, font, edge_colour);
}

int Font_Draw_Format_String(int x, int y, unsigned int colour, int font, const char* format, ...) {
  if (!format) return -1;
  char buffer[2048];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0) return -1;
  return Draw_Text(x, y, buffer, std::min<std::size_t>(std::size_t(n), sizeof buffer - 1), colour, font, 0);
}

int Font_Draw_String_Scaled_F(float x, float y, double scale_x, double scale_y, const std::string& text,
                              unsigned int colour, int font, unsigned int edge_colour) {
  if (scale_x == 1.0 && scale_y == 1.0 && x == std::floor(x) && y == std::floor(y) && std::fabs(x) < 1e9 &&
      std::fabs(y) < 1e9)
    return Draw_Text(int(x), int(y), text.data(), text.size(), colour, font, edge_colour);
  return Draw_Text_Mapped(x, y, scale_x, scale_y, 0, 0, 0, text.data(), text.size(), colour, font,
                          edge_colour);
}

int Font_Draw_String_Rotated(float x, float y, double scale_x, double scale_y, float centre_x, float centre_y,
                             double angle, const std::string& text, unsigned int colour, int font,
                             unsigned int edge_colour) {
  return Draw_Text_Mapped(x, y, scale_x, scale_y, centre_x, centre_y, angle, text.data(), text.size(), colour,
                          font, edge_colour);
}

std::string Font_Get_Face_File(int font) {
  Font_Entry* f = Find_Font(font);
  return f ? Face_File(f->set->face.face) : std::string();
}

int Font_Clear_Glyph_Cache() {
  for (Run& r : runs) r = Run();
  for (auto& [handle, f] : fonts) {
    Glyph_Set& set = *f.set;
    set.others.clear();
    std::fill(std::begin(set.ascii_ready), std::end(set.ascii_ready), false);
  }
  return 0;
}

long Font_Glyphs_Rasterised() { return glyphs_rasterised; }
