// One laid-out piece of escaped text with its drawing state: the message
// window, the choice window and every string picture own one. The owner sets
// `source` and calls Draw_Text (text_draw.h); the box keeps the line measures
// of the last measuring call, the colour list and the reveal counter.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

struct Text_Box {
  std::string text;             // working copy of the escaped text that is drawn
  std::string source;           // set by the owner
  std::string source_copy;      // source at the last Set_Text
  float x = 0, y = 0;           // screen position of the top-left corner, output pixels
  int32_t pen_x = 0, pen_y = 0; // layout pen relative to the box, in layout units
  int32_t line = 0;
  int32_t parse_pos = 0; // byte index of the next character to lay out
  int32_t colour = 0;    // index into colours
  int32_t font_size = 24;
  int32_t edge_width = 0; // outline width 0..9
  double speed = 240.0;   // reveal units per 30 sixtieths of a second
  double shown = 0.0;     // reveal counter; 1,000,000 shows everything at once
  bool show_at_once = false;
  std::vector<int32_t> line_widths;  // per line: pen x reached, normalised by unit
  std::vector<int32_t> line_tops;    // per line: top y, normalised by unit
  std::vector<int32_t> line_heights; // per line: largest font size or image height
  std::vector<int32_t> line_ends;    // per line: raw pen x at its widest point
  int32_t font_slot = 0;             // 0..3
  uint8_t choice_layout = 0;         // choice line spacing; no pauses
  uint8_t paused = 0;                // a \! pause holds the text
  uint8_t end_without_key = 0;       // set by \^
  int32_t wait_pos = 0;              // byte position just after the last \. wait
  int32_t wait_timer = 0;            // sixtieths of a second left of a \. wait
  int32_t pause_pos = 0;             // byte position of the last \! pause
  int32_t widest_end = 0;            // largest line_ends entry of the last layout
  int32_t skipped = 0;               // bytes of text that do not use the reveal counter
  int32_t unit = 1;                  // layout unit: twice the window scale (halved at 200 percent fonts)
  uint8_t colours_dirty = 1;         // rebuild colours at the next drawing
  int32_t edge_colour = -1;          // index into colours; -1 black
  int32_t shadow_colour = -1;
  std::vector<uint32_t> colours; // from the system database's colour table
  // 1: a sharp image leaves nearest sampling on (set by a sharp picture as
  // it draws its text)
  int32_t nearest_after_image = 0;
  int32_t ruby_size = 10;
  int32_t event_map_event = -1, event_common_event = -1, event_line = -1;
  // The names of the images (\img, \imgS) the last layout without drawing
  // (its measure) laid out.
  std::set<std::string> measured_images;

  Text_Box();

  void Set_Text();
  // Lays the text out without drawing; the widest line and the lowest line end.
  void Measure(int32_t* width, int32_t* height);
  void Advance();
  bool Is_Fully_Shown() const;
  bool Is_Shown_Up_To() const;
  void Mark_Dirty() { colours_dirty = 1; }
  uint32_t Color_At(int32_t index) const;
  void Record_Line(int32_t height);
  void Capture_Event_Location();

  bool operator==(const Text_Box&) const = default;
};

// The font thickness of drawn text.
int32_t Text_Font_Thickness();
// The font size limits of the window scale and the game-data version.
int32_t Clamp_Font_Size(int32_t size);
