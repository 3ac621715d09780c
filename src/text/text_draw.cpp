#include "text/text_draw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "catalog/message_catalog.h"
#include "data/database.h"
#include "data/file_utils.h"
#include "data/game_settings.h"
#include "data/graphic_cache.h"
#include "pictures/screen_state.h"
#include "platform/font.h"
#include "platform/graph.h"
#include "platform/process.h"
#include "shell/error_display.h"
#include "shell/game_ini.h"
#include "shell/game_paths.h"
#include "shell/globals.h"
#include "shell/run_settings.h"
#include "shell/screen_metrics.h"
#include "text/choice_window.h"
#include "text/font_tables.h"
#include "text/long_text.h"
#include "text/text_box.h"
#include "text/text_codes.h"
#include "variables/variable_store.h"

std::vector<Text_Draw_Call>* Text_Draw_Trace = nullptr;

namespace {

constexpr int Ruby_Colour = 13;
constexpr int Icon_Limit = 10000;
constexpr int Default_Anti_Alias = 2; // automatic: the font tables' default
// A text is laid out in pieces of this many characters: a request to end the
// program, asked before the first and between them, stops a long one.
constexpr int Layout_Piece = 4096;

std::string Format_Int(const char* format, int value) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

// A region of an image in pixels; empty when nothing is to be drawn.
struct Region {
  int x = 0, y = 0, width = 0, height = 0;
  bool whole = true;
};

// Reads the number after `marker` in a tag, 0 when absent.
int Tag_Number(const std::string& tag, const char* marker, size_t from = 0) {
  size_t at = tag.find(marker, from);
  if (at == std::string::npos) return 0;
  return Leading_Number(tag.substr(at + std::char_traits<char>::length(marker)));
}

// A grid number of an <ANIME> or <DIV> tag: 1 to 9,999, as four digits hold.
int Grid_Number(const std::string& tag, const char* marker, size_t from = 0) {
  return std::clamp(Tag_Number(tag, marker, from), 1, 9999);
}

// The cell of a grid of columns x rows, numbered row by row from 0, clamped
// into the image.
Region Grid_Cell(int image_w, int image_h, int columns, int rows, int cell) {
  Region r;
  r.whole = false;
  columns = std::max(columns, 1);
  rows = std::max(rows, 1);
  r.width = image_w / columns;
  r.height = image_h / rows;
  cell = int(std::clamp<int64_t>(cell, 0, int64_t(columns) * rows - 1));
  r.x = (cell % columns) * r.width;
  r.y = (cell / columns) * r.height;
  return r;
}

struct Layout {
  Text_Box& box;
  const bool draw;
  double scale_x, scale_y, angle;
  Font_Tables& fonts = The_Font_Tables;
  const int version = The_Game_Settings.Word(Word_Data_Version);
  const int thickness = Text_Font_Thickness();
  int percent = 100;
  int first_unit = 2; // the layout unit of a window at scale 1
  int alignment = 0;  // 0 left, 1 centre, 2 right
  bool instant = false;
  int image_percent = 100;
  int line_start_x = 0;
  int shadow_offset = 0;
  int spacing_override = -1000000;
  int anti_alias = Default_Anti_Alias;
  int spacing_adjust = 0; // \-[n]
  int characters = 0;     // on this line
  int h = 0;              // the line's height value
  int last_glyph_h = 0;   // h before the last glyph
  bool stopped = false;
  int characters_seen = 0; // of every loop over the text, for the pieces
  bool abandoned = false;  // a request to end the program stopped the layout
  int char_spacing = int(int8_t(The_Game_Settings.Byte(Byte_Text_Drawing)));

  Layout(Text_Box& b, bool d, double sx, double sy, double a)
      : box(b), draw(d), scale_x(sx), scale_y(sy), angle(a) {}

  // True once the program is asked to end, looked at before the first
  // character and after each piece.
  bool Abandoned() {
    if (!abandoned && characters_seen++ % Layout_Piece == 0 && !Process_Work_Goes_On()) abandoned = true;
    return abandoned;
  }

  int Font_Handle(int size) {
    return fonts.Create_Font_Handle(box.font_slot, Units(size), thickness, box.edge_width, anti_alias);
  }

  int Align_Offset() const {
    if (alignment == 0 || box.line < 0 || size_t(box.line) >= box.line_ends.size()) return 0;
    return int((box.widest_end - box.line_ends[size_t(box.line)]) * alignment * scale_x * 0.5);
  }

  bool Rotated() const { return angle != 0.0; }

  // `report`: a failing call is reported with the text and the character.
  void Draw_String(int kind, const std::string& s, double gx, double gy, uint32_t colour, uint32_t edge,
                   int font, bool report) {
    if (Text_Draw_Trace) {
      Text_Draw_Call call;
      call.kind = kind;
      call.text = s;
      call.x = float(gx);
      call.y = float(gy);
      call.colour = colour;
      call.edge_colour = edge;
      call.font = font;
      Text_Draw_Trace->push_back(call);
    }
    int result;
    if (Rotated())
      result = Font_Draw_String_Rotated(box.x, box.y, scale_x, scale_y, float((box.x - gx) / scale_x),
                                        float((box.y - gy) / scale_y), angle, s, colour, font, edge);
    else if (scale_x == 1.0 && scale_y == 1.0)
      result = Font_Draw_String(int(gx), int(gy), s, colour, font, edge);
    else
      result = Font_Draw_String_Scaled_F(float(gx), float(gy), scale_x, scale_y, s, colour, font, edge);
    if (result == -1 && report) Show_Error_Box(true, "Can't Draw Message.", box.source, s);
  }

  // Shadow first, then the glyph, at screen position (gx, gy). The base
  // characters of a ruby are drawn without reports. The shadow's offset is in
  // game pixels: a window scale of 2 draws it two screen pixels away.
  void Draw_Glyph_At(const std::string& s, double gx, double gy, int font, bool report = true) {
    if (shadow_offset > 0) {
      uint32_t shadow = box.Color_At(box.shadow_colour);
      const double offset = double(shadow_offset) * Window_Scale();
      Draw_String(1, s, gx + offset, gy + offset, shadow, shadow, font, report);
    }
    Draw_String(0, s, gx, gy, box.Color_At(box.colour), box.Color_At(box.edge_colour), font, report);
  }

  // Game pixels in screen pixels: the window scale.
  static int Window_Scale() { return std::max(The_Screen_Metrics.scale, 1); }

  // `n` game pixels (a font size, a pen code's distance, a line's height
  // above a glyph, a spacing) in layout units; with a divisor of 4, half of
  // them. A window at scale N shows what the window at scale 1 shows, N
  // times larger, in the layout of every game version: the units of scale
  // 1, rounded as scale 1 rounds them (the pixelated font mode's halved unit
  // drops half units), times the window scale.
  int First_Units(int n, int divisor = 2) const { return (first_unit * n) / divisor; }
  int Units(int n, int divisor = 2) const { return Window_Scale() * First_Units(n, divisor); }

  int Spacing_Cut(int n) const { return Units(std::min(n, 2) * char_spacing, 4) + Units(spacing_adjust); }

  void Glyph(const std::string& s, int n) {
    last_glyph_h = h;
    h = std::max(box.font_size, h);
    const int font = Font_Handle(box.font_size);
    ++characters;
    bool place = true;
    if (draw) {
      const double gx = box.x + Align_Offset() + box.pen_x * scale_x;
      const double gy = box.y + (Units(h - box.font_size) + box.pen_y) * scale_y;
      const double margin =
          -(box.font_size * std::max(scale_x, scale_y) + 2.0 * The_Screen_Metrics.chip_size) *
          The_Screen_Metrics.scale;
      const bool off_screen = !Rotated() && (gx < margin || gx > The_Screen_Metrics.width || gy < margin ||
                                             gy > The_Screen_Metrics.height);
      if (font <= 0) {
        // No face could be made: that was reported once when the font was made.
        place = true;
      } else if (!off_screen) {
        if (!The_Config_Settings.SoftModeFlag &&
            (Font_Uses_Texture_Cache(font) != 1 || !Font_Is_Valid(font))) {
          std::string line1 = Message_Text(u"次の文字がキャッシュできませんでした。サイズを小さくしてください"
                                           u" =>　文字「%s」 フォントサイズ %d");
          char buffer[1024];
          std::snprintf(buffer, sizeof buffer, line1.c_str(), s.c_str(), box.font_size);
          Show_Error_Box(true, buffer, "", "");
          place = false;
        } else {
          Draw_Glyph_At(s, gx, gy, font);
        }
      }
    }
    // A character the glyph cache refused moves neither the pen nor the line tables.
    if (!place) return;
    int width = font > 0 ? Font_Get_String_Width(s, font) : 0;
    if (width < 0) width = 0;
    // An outlined space is wider by 2 at a window scale of 1, and by as
    // many game pixels at the others.
    box.pen_x += width + (box.edge_width != 0 && s == " " ? 2 * Window_Scale() : 0) - Spacing_Cut(n);
    if (!draw) box.Record_Line(h);
    // A choice box keeps one line height per choice: the lines of a choice
    // text that holds a line break are not choices of their own.
    if (box.choice_layout) box.line_heights.resize(size_t(Choice_List_Count()), 0);
  }

  bool Line_Was_Recorded() const {
    const size_t l = size_t(std::max(box.line, 0));
    if (box.choice_layout) return l < box.line_heights.size() && box.line_heights[l] != 0;
    return l < box.line_widths.size() && box.line_widths[l] != 0;
  }

  void New_Line() {
    box.pen_x = line_start_x;
    if (version > 202 || characters > 0) {
      if (!box.choice_layout && h == 0 && version > 202) h = box.font_size;
      box.pen_y += Units(h);
    }
    if (Line_Was_Recorded()) {
      int chip = int(int8_t(The_Game_Settings.Byte(Byte_Chip_Size)));
      const int f = chip < 33 ? chip : 32;
      if (spacing_override == -1000000) {
        const int spacing = int(
            int8_t(The_Game_Settings.Byte(box.choice_layout ? Byte_Text_Spacing_2 : Byte_Text_Spacing_1)));
        box.pen_y += Units(spacing * f / 32);
      } else {
        box.pen_y += Window_Scale() * ((First_Units(spacing_override) * f) / 32);
      }
    }
    box.line += 1;
    h = box.choice_layout ? 0 : box.font_size;
    characters = 0;
    if (!draw) {
      const size_t need = size_t(box.line) + 1;
      for (auto* table : {&box.line_widths, &box.line_tops, &box.line_heights, &box.line_ends})
        if (table->size() < need) table->resize(need, 0);
      // A choice line holds its height only once a glyph or an image is
      // laid out on it: an empty choice keeps 0 and cannot be selected.
      // Heights are game pixels at every window scale, as the glyphs' are.
      box.line_heights[size_t(box.line)] =
          box.choice_layout ? 0 : (box.font_size * box.unit) / (2 * Window_Scale());
    }
  }

  // Revealed up to byte position p?
  bool Revealed(int p) const { return int64_t(box.shown) + box.skipped >= p; }

  void Draw_Picture(int graph, const std::string& name, int width, int height, const Region& region,
                    bool sharp) {
    h = std::max(h, height);
    // Sizes are in game pixels, as glyph sizes are: drawn at the window
    // scale, as the pen advances. The pixelated font mode's doubled scales
    // draw them at twice that, as they do at a window scale of 1.
    const int image_unit = Window_Scale();
    if (draw && graph > 0 && width > 0 && height > 0 && region.width > 0 && region.height > 0) {
      const double gx = box.x + Align_Offset() + box.pen_x * scale_x;
      const double gy = box.y + (box.pen_y + (h - height) * image_unit) * scale_y;
      const double w = width * image_unit * scale_x, hh = height * image_unit * scale_y;
      const bool off_screen = !Rotated() && (gx + w < 0 || gx > The_Screen_Metrics.width || gy + hh < 0 ||
                                             gy > The_Screen_Metrics.height);
      if (!off_screen) {
        int source = graph;
        if (!region.whole)
          source = Graph_Derive_Region(region.x, region.y, region.width, region.height, graph);
        if (sharp) Draw_Set_Filter_Mode(0);
        if (Text_Draw_Trace) {
          Text_Draw_Call call;
          call.kind = 2;
          call.text = name;
          call.x = float(gx);
          call.y = float(gy);
          call.width = float(w);
          call.height = float(hh);
          Text_Draw_Trace->push_back(call);
        }
        if (Rotated()) {
          // The box position stays put; the image turns about it.
          const double sx = w / std::max(region.width, 1);
          const double sy = hh / std::max(region.height, 1);
          Draw_Graph_Rotated_Pivot(box.x, box.y, float((box.x - gx) / sx), float((box.y - gy) / sy), sx, sy,
                                   angle, source, 1);
        } else
          Draw_Graph_Stretched_F(float(gx), float(gy), float(gx + w), float(gy + hh), source, 1);
        if (sharp && !box.nearest_after_image) Draw_Set_Filter_Mode(The_Screen_Metrics.filter_mode);
        if (source != graph) Graph_Delete(source);
      }
    }
    // The pen moves past the drawn width: the pixelated font mode's halved
    // unit takes the width twice.
    const int advance_width = percent == 200 ? 2 * width : width;
    box.pen_x += Units(advance_width) - Units(spacing_adjust);
    ++characters;
    if (!draw) box.Record_Line(h);
  }

  void Icon(int n, bool sharp) {
    if (n >= Icon_Limit || n < 0 || size_t(n) >= fonts.icon_graphs.size()) return;
    const int graph = fonts.icon_graphs[size_t(n)];
    if (graph <= 0) return;
    int iw = 0, ih = 0;
    if (Graph_Get_Size(graph, &iw, &ih) != 0) return;
    const int w = size_t(n) < fonts.icon_widths.size() ? fonts.icon_widths[size_t(n)] : iw;
    const int hh = size_t(n) < fonts.icon_heights.size() ? fonts.icon_heights[size_t(n)] : ih;
    Region whole;
    whole.width = w;
    whole.height = hh;
    Draw_Picture(graph, "icon" + std::to_string(n), w * image_percent / 100, hh * image_percent / 100, whole,
                 sharp);
  }

  void Image(bool sharp) {
    const size_t close = box.text.find(']', size_t(box.parse_pos));
    const size_t end = close == std::string::npos ? box.text.size() : close;
    std::string name =
        Escape_Forms_To_Text(box.text.substr(size_t(box.parse_pos), end - size_t(box.parse_pos)));
    box.parse_pos = int32_t(close == std::string::npos ? box.text.size() : close + 1);
    std::string tag;
    if (!name.empty() && name[0] == '<') {
      size_t gt = name.find('>');
      if (gt != std::string::npos) {
        tag = name.substr(0, gt + 1);
        const bool known = (tag.rfind("<CUT/X", 0) == 0 && name.size() >= 14) ||
                           (tag.rfind("<ANIME/X", 0) == 0 && name.size() >= 14) ||
                           (tag.rfind("<DIV/X", 0) == 0 && name.size() >= 12);
        if (known)
          name = name.substr(gt + 1);
        else
          tag.clear();
      }
    }
    if (!draw) box.measured_images.insert(name);
    // A missing image is reported once until the graphics are released, not
    // at every frame or every text that shows it: the cache remembers the
    // names that failed.
    const bool failed_before = The_Graphic_Cache.failed_names.count(name) != 0;
    if (!LoadGraphic(1, 1, 0, name) && !failed_before) {
      std::string location = Message_Text(u"処理地点:【");
      if (box.event_map_event != -1)
        location += Format_Int(Message_Text(u"マップEv %d "), box.event_map_event);
      if (box.event_common_event != -1)
        location += Format_Int(Message_Text(u"コモンEv %d "), box.event_common_event);
      location += Format_Int(Message_Text(u"行 %d 】"), box.event_line);
      Show_Error_Box(true,
                     Message_Text(u"【エラー】\\i,\\iS,\\img,\\imgSで指定されたファイルが見つかりません！"),
                     name, location);
    }
    const int graph = The_Graphic_Cache.Handle(The_Graphic_Cache.Slot_Of(name), 0);
    int iw = 0, ih = 0;
    if (graph <= 0 || Graph_Get_Size(graph, &iw, &ih) != 0) return;
    Region region;
    region.width = iw;
    region.height = ih;
    if (tag.rfind("<CUT/X", 0) == 0) {
      // The region is clamped into the image; an empty one draws nothing.
      int x1 = std::clamp(Tag_Number(tag, "/X"), 0, iw), x2 = std::clamp(Tag_Number(tag, "-"), 0, iw);
      size_t y_at = tag.find("/Y");
      int y1 = std::clamp(Tag_Number(tag, "/Y"), 0, ih);
      int y2 = y_at == std::string::npos ? 0 : std::clamp(Tag_Number(tag, "-", y_at), 0, ih);
      region.whole = false;
      region.x = x1;
      region.y = y1;
      region.width = x2 - x1;
      region.height = y2 - y1;
    } else if (!tag.empty()) {
      // Authors build these tags from variables: every number is held to
      // what its four digits can say, so the grid never overflows.
      const int a = Grid_Number(tag, "/X");
      const size_t y_at = tag.find("/Y");
      const int b = Grid_Number(tag, "/Y");
      const int c = y_at == std::string::npos ? 1 : Grid_Number(tag, "/", y_at + 2);
      const int64_t cells = std::max<int64_t>(int64_t(a) * b, 1);
      int cell;
      if (tag.rfind("<ANIME/X", 0) == 0)
        cell = int((The_Screen_State.text_option / c) % cells);
      else
        cell = int(std::clamp<int64_t>(c, 1, cells) %
                   cells); // the last number past the grid wraps to the first cell
      region = Grid_Cell(iw, ih, a, b, cell);
    }
    if (region.width <= 0 || region.height <= 0) return;
    Draw_Picture(graph, name, region.width * image_percent / 100, region.height * image_percent / 100, region,
                 sharp);
  }

  // Consumes the characters up to `stop` (included) from parse_pos; their
  // text without the stop character, and how many characters it holds.
  std::string Take_Characters(char stop, int* bytes, int* count) {
    *bytes = *count = 0;
    const std::string& t = box.text;
    const size_t from = size_t(box.parse_pos);
    size_t end = from;
    while (size_t(box.parse_pos) < t.size() && !Abandoned()) {
      const char c = t[size_t(box.parse_pos)];
      int n = std::min<int>(Utf8_Char_Bytes(uint8_t(c)), int(t.size()) - box.parse_pos);
      *bytes += n;
      box.parse_pos += n;
      if (c == stop) break;
      end = size_t(box.parse_pos);
      ++*count;
    }
    return t.substr(from, end - from);
  }

  // The length of the character at `at` of `s`, within it.
  static size_t Char_Length(const std::string& s, size_t at) {
    return std::min(size_t(Utf8_Char_Bytes(uint8_t(s[at]))), s.size() - at);
  }

  void Ruby() {
    h = std::max(box.font_size, h);
    if (!draw) box.Record_Line(h);
    const int font = Font_Handle(box.font_size);
    if (version >= 230) box.skipped += 3;
    const int h0 = h, s0 = box.font_size, saved_colour = box.colour, saved_size = box.font_size;
    // The base stands on the line as a glyph of its size would: lowered by
    // the line's height above that size.
    const int drop = Units(h0 - s0);
    const int x0 = box.pen_x;
    const std::string& t = box.text;
    int base_bytes = 0;
    bool cut = false;
    // Base characters.
    while (size_t(box.parse_pos) < t.size() && !Abandoned()) {
      const char c = t[size_t(box.parse_pos)];
      const int n = std::min<int>(Utf8_Char_Bytes(uint8_t(c)), int(t.size()) - box.parse_pos);
      if (c == ',') {
        base_bytes += n;
        box.parse_pos += n;
        break;
      }
      if (draw && version >= 230 && !Revealed(box.parse_pos + n)) {
        cut = true;
        break;
      }
      const std::string s = t.substr(size_t(box.parse_pos), size_t(n));
      base_bytes += n;
      box.parse_pos += n;
      if (draw && font > 0) {
        const double gx = box.x + Align_Offset() + box.pen_x * scale_x;
        const double gy = box.y + (box.pen_y + drop) * scale_y;
        Draw_Glyph_At(s, gx, gy, font, false);
      }
      int width = font > 0 ? Font_Get_String_Width(s, font) : 0;
      const int advance = std::max(width, 0) - Spacing_Cut(n);
      if (advance > 0) box.pen_x += advance;
    }
    if (cut) {
      stopped = true;
      return;
    }
    const int x1 = box.pen_x, w = x1 - x0;
    int ruby_bytes = 0, count = 0;
    const std::string ruby_text = Take_Characters(']', &ruby_bytes, &count);
    if (abandoned) return;
    box.font_size = box.ruby_size;
    const int ruby_font = Font_Handle(box.ruby_size);
    const int r = ruby_font > 0 ? std::max(Font_Get_String_Width(ruby_text, ruby_font), 0) : 0;
    box.colour = Ruby_Colour;
    if (draw && ruby_font > 0 && count > 0) {
      const double ly = box.pen_y + drop - Units(box.ruby_size);
      const double gy = box.y + ly * scale_y;
      if (r > w) {
        const int lx = (x0 + x1) / 2 - r / 2;
        Draw_Glyph_At(ruby_text, box.x + Align_Offset() + lx * scale_x, gy, ruby_font);
      } else {
        size_t at = 0;
        for (int i = 0; i < count; ++i) {
          const size_t n = Char_Length(ruby_text, at);
          const std::string s = ruby_text.substr(at, n);
          at += n;
          const int wi = std::max(Font_Get_String_Width(s, ruby_font), 0);
          const int lx = x0 + int(double(i) * w / count) + ((w / count) - wi) / 2;
          Draw_Glyph_At(s, box.x + Align_Offset() + lx * scale_x, gy, ruby_font);
        }
      }
    }
    if (version >= 230) {
      // The closing bracket is counted in ruby_bytes already.
      box.skipped += ruby_bytes;
    } else {
      if (draw) box.shown = std::max(box.shown, double(box.parse_pos - base_bytes));
      box.skipped -= base_bytes;
    }
    box.colour = saved_colour;
    box.font_size = saved_size;
    ++characters;
    if (!draw) box.Record_Line(h);
  }

  // The code of the escape whose code byte was just passed; args at parse_pos.
  void Code(int code, size_t escape_at, size_t escape_size) {
    const int value = Escape_Value(box.text, escape_at);
    const int args = int(escape_size) - 3;
    box.parse_pos += args;
    box.skipped += args;
    switch (code) {
    case Escape_Backslash: Glyph("\\", 1); break;
    case Escape_Colour:
      box.colour =
          box.colours.empty() || size_t(value) < box.colours.size() ? value : int(box.colours.size()) - 1;
      break;
    case Escape_Size:
      box.font_size = Clamp_Font_Size(value);
      h = std::max(h, box.font_size);
      break;
    case Escape_Line_Height: h = value; break;
    case Escape_Edge_On: box.edge_width = 1; break;
    case Escape_Edge_Off: box.edge_width = 0; break;
    case Escape_Spacing: spacing_adjust = value; break;
    case Escape_Ruby: Ruby(); break;
    case Escape_Instant_Off: instant = false; break;
    case Escape_Instant_On: instant = true; break;
    case Escape_Speed:
      if (draw)
        box.speed = std::max(1, value == 0 || value == 65535 ? The_Screen_State.text_limit_value : value);
      break;
    case Escape_Wait:
      if (draw && box.wait_pos < box.parse_pos) {
        box.wait_timer = 16;
        box.wait_pos = box.parse_pos + 1;
      }
      break;
    case Escape_Pause:
      if (draw && !box.choice_layout && box.pause_pos < box.parse_pos) {
        box.pause_pos = box.parse_pos;
        box.paused = 1;
      }
      break;
    case Escape_No_Key:
      if (draw) box.end_without_key = 1;
      break;
    case Escape_Font: box.font_slot = std::clamp(value, 0, 3); break;
    case Escape_Line_Spacing: spacing_override = value - 1000; break;
    case Escape_Left: alignment = 0; break;
    case Escape_Centre: alignment = 1; break;
    case Escape_Right: alignment = 2; break;
    case Escape_Icon: Icon(value, false); break;
    case Escape_Icon_Sharp: Icon(value, true); break;
    case Escape_Image: Image(false); break;
    case Escape_Image_Sharp: Image(true); break;
    case Escape_Move_X:
    case Escape_Move_Y:
      (code == Escape_Move_X ? box.pen_x : box.pen_y) += Units(value - 5000);
      if (version <= 202) ++characters;
      if (!draw) box.Record_Line(h);
      break;
    case Escape_Anti_Alias_On: anti_alias = 1; break;
    case Escape_Anti_Alias_Off: anti_alias = 0; break;
    case Escape_Pen_X:
      box.pen_x = Units(value - 5000);
      if (!draw) box.Record_Line(h);
      break;
    case Escape_Pen_Y:
      box.pen_y = Units(value - 5000);
      h = version >= 220 ? 0 : last_glyph_h;
      if (!draw) box.Record_Line(h);
      break;
    case Escape_Edge_Colour: box.edge_colour = value - 1; break;
    case Escape_Edge_Width: box.edge_width = std::min(value, 9); break;
    case Escape_Shadow_Colour: box.shadow_colour = value - 1; break;
    case Escape_Image_Size: image_percent = value; break;
    case Escape_Line_Start: line_start_x = Units(value - 5000); break;
    case Escape_Size_Add:
      box.font_size = Clamp_Font_Size(box.font_size + value - 5000);
      h = std::max(h, box.font_size);
      break;
    case Escape_Shadow_On: shadow_offset = std::max(The_Screen_State.text_value, 1); break;
    case Escape_Shadow_Off: shadow_offset = 0; break;
    default: break;
    }
  }

  void Run() {
    Text_Box& b = box;
    if (b.source.empty()) return;
    // A long text is compared in pieces; asked to end meanwhile, the layout
    // is abandoned before it starts.
    bool same = false;
    if (!Compare_Long_Texts(b.source, b.source_copy, same)) {
      abandoned = true;
      if (!draw) Forget_Layout();
      return;
    }
    if (!same || b.text.empty()) b.Set_Text();
    // A measure lays the text out afresh: the tables of an earlier layout
    // (another font, size or window) would keep its wider lines.
    if (!draw) Clear_Line_Tables();
    percent = fonts.font_percent == 200 ? 200 : 100;
    scale_x *= percent / 100;
    scale_y *= percent / 100;
    if (version < 230) angle = 0.0;
    if (b.colours_dirty) {
      b.colours_dirty = 0;
      b.colours.clear();
      const int rows = std::max(The_System_Database.Data_Count(12), 0);
      for (int i = 0; i < rows; ++i) {
        auto channel = [&](int item) { return std::max(The_System_Database.Read_Number(12, i, item), 0); };
        b.colours.push_back(Color_From_Rgb(channel(0), channel(1), channel(2)));
      }
    }
    b.parse_pos = b.colour = b.font_slot = b.edge_width = b.pen_x = b.pen_y = b.line = b.skipped = 0;
    b.font_size = Clamp_Font_Size(The_Screen_State.text_size);
    b.edge_colour = b.shadow_colour = -1;
    first_unit = percent == 200 ? 1 : 2;
    b.unit = Window_Scale() * first_unit;
    fonts.Create_Font_Handle(0, b.font_size, thickness, 0, Default_Anti_Alias);
    shadow_offset = The_Screen_State.text_value;
    anti_alias = Default_Anti_Alias;

    const std::string& t = b.text;
    while (size_t(b.parse_pos) < t.size() && !stopped && !Abandoned()) {
      // The reveal holds only what is drawn: a measure takes in the whole
      // text, a wait or a pause under way included.
      if (draw && b.wait_timer > 0 && b.parse_pos >= b.wait_pos - 1) break;
      const size_t at = size_t(b.parse_pos);
      const unsigned char c = uint8_t(t[at]);
      const int n = std::min<int>(Utf8_Char_Bytes(c), int(t.size() - at));
      b.parse_pos += n;
      b.skipped += std::max(n - 2, 0);
      if (draw) {
        if (instant)
          b.shown = std::max(b.shown, double(b.parse_pos - b.skipped));
        else if (!Revealed(b.parse_pos))
          break;
      }
      if (draw && b.paused && b.pause_pos < b.parse_pos) break;
      if (c == 0x01) {
        const size_t size = Escape_Size_At(t, at);
        if (size == 0) break;    // a cut escape ends the text
        if (size == 1) continue; // a damaged marker is one byte of nothing
        b.parse_pos = int32_t(at + 3);
        b.skipped += 3;
        Code(uint8_t(t[at + 2]), at, size);
      } else if (c == '\n') {
        New_Line();
      } else if (c != '\r') {
        Glyph(t.substr(at, size_t(n)), n);
      }
    }
    if (abandoned && !draw) Forget_Layout();
  }

  // A measure cut short leaves no line tables that a later drawing could
  // take for the text's: the box is as if never laid out, and the next call
  // lays its text out from the start.
  void Forget_Layout() {
    Clear_Line_Tables();
    box.source_copy.clear();
  }

  void Clear_Line_Tables() {
    for (auto* table : {&box.line_widths, &box.line_tops, &box.line_heights, &box.line_ends}) table->clear();
    box.widest_end = 0;
  }
};

} // namespace

void Draw_Text(Text_Box& box, bool draw, double scale_x, double scale_y, double angle) {
  if (!draw) box.measured_images.clear();
  Layout layout(box, draw, scale_x, scale_y, angle);
  layout.Run();
}
