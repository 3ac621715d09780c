// Layout and drawing of a text box's escaped text: glyphs in the box's font
// slot, size, colour, outline and shadow, line breaks with the game's line
// spacing, alignment, icons and images in the text, ruby, and the waits,
// pauses and speed changes the reveal counter obeys. A measuring call (draw
// off) fills the box's line tables; drawing calls use them for alignment.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Text_Box;

void Draw_Text(Text_Box& box, bool draw, double scale_x, double scale_y, double angle);

// What a drawing call put on the screen, for tests: glyph strings (kind 0),
// their shadows (kind 1) and images and icons (kind 2), at screen positions.
struct Text_Draw_Call {
  int kind = 0;
  std::string text; // the glyph or string; the image name for kind 2
  float x = 0, y = 0;
  float width = 0, height = 0; // images: drawn size
  uint32_t colour = 0, edge_colour = 0;
  int font = -1;
};
// When set, every drawing call of Draw_Text is also recorded here.
extern std::vector<Text_Draw_Call>* Text_Draw_Trace;
