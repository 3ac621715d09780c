// The picture command: show, move and erase pictures, one number or a range,
// and drop their delayed operations.
// Each handler returns true when its command is done.
#include <algorithm>

#include "catalog/message_catalog.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/script_text.h"
#include "pictures/picture_list.h"
#include "pictures/picture_watch.h"
#include "text/text_codes.h"

bool Event_Interpreter::Command_Picture() {
  const int32_t flags = Argument(1);
  const int count = Argument_Count();
  const int operation = flags & 0xF, kind = (flags >> 4) & 0xF, blend = (flags >> 8) & 0xF;
  const int anchor = (flags >> 12) & 0xF, relative = ((flags >> 16) & 0xF) == 1 ? 1 : 0;
  const int zoom_mode = (flags >> 20) & 0xF;
  const bool range = flags & (1 << 24), linked = flags & (1 << 25), corners = flags & (1 << 26),
             tiled = flags & (1 << 27);
  // A missing operand reads as 0: Argument gives 0 past the command's end.
  auto number = [this](int n) { return Read_Number(Argument(n)); };
  int32_t colour = Picture_Neutral_Colour, delay = 0, zoom_x = 100, zoom_y = 100;
  if (operation == 0 || operation == 1) {
    if (count >= 14) {
      const int32_t word = Argument(13);
      if (word & 0x2000000) {
        int32_t rgb[3];
        for (int k = 0; k < 3; k++) rgb[k] = std::clamp(number(16 + k), 0, 200);
        colour = (rgb[0] << 16) | (rgb[1] << 8) | rgb[2];
      } else {
        colour = word;
      }
    }
    if (count >= 15) delay = number(14);
    switch (zoom_mode) {
    case 0: zoom_x = zoom_y = number(10); break;
    case 1: zoom_y = number(10); break;
    case 2: zoom_x = number(10); break;
    case 3: zoom_x = number(10), zoom_y = number(19); break;
    case 4: zoom_x = zoom_y = Picture_Unchanged; break;
    default: break;
    }
  } else if (operation == 2) {
    if (count >= 5) delay = number(4);
    colour = Picture_Keep_Tint;
  }
  int32_t first = number(2), last = first;
  int end_argument = operation <= 1 ? 15 : operation == 2 ? 6 : operation == 3 ? 3 : -1;
  if (range && end_argument > 0 && count > end_argument) {
    const int32_t end = number(end_argument);
    last = std::max(first, end);
    first = std::min(first, end);
  }
  // Show, move and erase take their frames from argument 3; a delay reset
  // has none (argument 3 is its range end, read above).
  const int32_t frames = operation <= 2 ? number(3) : 0;
  // The watch trace, before the operation runs.
  const char16_t* word = operation == 0   ? u"New"
                         : operation == 1 ? u"Move"
                         : operation == 2 ? u"Delete"
                         : operation == 3 ? u"Delay Reset"
                                          : nullptr;
  std::string watch_word = word ? std::string(Message_Text(word)) : std::string();
  if (operation <= 2 && delay >= 1) watch_word += "(D" + std::to_string(delay) + ")";
  Trace_Picture_Watch(first, last, watch_word);
  // Corner 1 is the X and Y the operation has read: each argument is read
  // once (a random-number ID draws once).
  auto four_corners = [&](int32_t x, int32_t y, int out[8]) {
    out[0] = x, out[1] = y;
    for (int k = 0; k < 6; k++) out[2 + k] = number(20 + k);
  };
  if (operation == 0) {
    const int setup_flags = blend + (tiled ? 512 : linked ? 256 : 0);
    const int dx = number(4), dy = number(5), pattern = number(6), opacity = number(7);
    const int x = number(8), y = number(9), angle = number(11);
    std::string name;
    switch (kind) {
    case 0:
    case 3: name = String_Argument(0); break;
    case 1: name = Escape_Forms_To_Text_Single_Line(Read_String(Argument(12))); break;
    case 4: name = Escape_Forms_To_Text(Read_String(Argument(12))); break;
    default: break;
    }
    if (kind == 0 || kind == 1 || kind == 3 || kind == 4) {
      if (corners) {
        int k[8];
        four_corners(x, y, k);
        Show_Pictures_Free_Transform(first, last, name, dx, dy, k, pattern, opacity, setup_flags, frames,
                                     Picture_Unchanged, Picture_Unchanged, Picture_Unchanged, anchor, colour,
                                     delay, relative);
      } else {
        Show_Pictures(first, last, name, dx, dy, x, y, pattern, opacity, setup_flags, frames, zoom_x, zoom_y,
                      angle, anchor, colour, delay, relative, kind >= 3 ? 1 : 0);
      }
    } else if (kind == 2) {
      // In the running script's context: its map, even after a transfer.
      const std::string text = Expand_Script_Text(*this, String_Argument(0));
      Show_Text_Pictures(first, last, text, x, y, pattern, opacity, setup_flags, frames, zoom_x, zoom_y,
                         angle, anchor, colour, delay, relative);
    }
  } else if (operation == 1) {
    const int pattern = number(6), opacity = number(7), x = number(8), y = number(9), angle = number(11);
    if (corners) {
      int k[8];
      four_corners(x, y, k);
      Move_Pictures_Free_Transform(first, last, k, pattern, opacity, blend, frames, Picture_Unchanged,
                                   Picture_Unchanged, Picture_Unchanged, colour, delay, relative);
    } else {
      Move_Pictures(first, last, x, y, pattern, opacity, blend, frames, zoom_x, zoom_y, angle, colour, delay,
                    relative);
    }
  } else if (operation == 2) {
    Erase_Pictures(first, last, frames, delay, colour);
  } else if (operation == 3) {
    Reset_Picture_Delays(first, last);
  }
  return true;
}
