#include "platform/drawn_message_box.h"

#include <SDL.h>

#include <algorithm>

#include "platform/back_buffer.h"
#include "platform/font.h"
#include "platform/graph.h"
#include "platform/message_box.h"
#include "platform/window.h"

namespace {

constexpr int Font_Size = 16;      // pixels
constexpr int Padding = 12;        // pixels between the box's edge and its contents
constexpr int Caption_Height = 24; // pixels of the caption bar
constexpr int Button_Width = 88;   // pixels
constexpr int Button_Height = 26;  // pixels
constexpr int Button_Gap = 12;     // pixels between the two buttons
constexpr int Screen_Margin = 16;  // pixels the box keeps from the screen's edges

const unsigned Dim_Colour = 0x000000, Box_Colour = 0xF0F0F0, Border_Colour = 0x404040,
               Caption_Colour = 0x2B4F80, Caption_Text = 0xFFFFFF, Body_Text = 0x101010,
               Button_Colour = 0xDDDDDD, Selected_Colour = 0x7FA7D9;

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
  int line_height = 0;
  int button_y = 0, button_x[2] = {0, 0};
};

int Screen_Width() { return Back_Buffer_View().width; }
int Screen_Height() { return Back_Buffer_View().height; }

int Button_Count(const Drawn_Message_Box& box) { return Message_Box_Button_Count(box.buttons); }

// The offset after the UTF-8 character starting at `at`.
size_t Next_Character(const std::string& text, size_t at) {
  ++at;
  while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  return at;
}

// Splits after a space, or else at a character boundary, so that each piece
// fits `width` pixels. Each piece is measured once, forward from its start:
// it ends where the width runs out.
void Wrap_Line(const std::string& line, int width, int font, std::vector<std::string>& out) {
  size_t start = 0;
  while (true) {
    size_t cut = Font_Get_String_Fit(line, start, width, font);
    if (cut >= line.size()) break;
    if (cut == start) cut = Next_Character(line, start); // one character wider than the box: keep it whole
    // Between words where the piece has a space; the space stays at the line's end.
    for (size_t space = cut - 1; space > start; --space)
      if (line[space] == ' ') {
        cut = space + 1;
        break;
      }
    out.push_back(line.substr(start, cut - start));
    start = cut;
  }
  out.push_back(line.substr(start));
}

Geometry Place(const Drawn_Message_Box& box, int font) {
  Geometry g;
  g.line_height = std::max(Font_Get_Line_Height(font), Font_Size);
  int buttons = Button_Count(box);
  int widest = buttons * Button_Width + (buttons - 1) * Button_Gap;
  widest = std::max(widest, Font_Get_String_Width(box.caption, font));
  for (auto& line : box.lines) widest = std::max(widest, Font_Get_String_Width(line, font));
  g.width = std::min(widest + 2 * Padding, Screen_Width() - 2 * Screen_Margin);
  g.height =
      Caption_Height + Padding + int(box.lines.size()) * g.line_height + Padding + Button_Height + Padding;
  g.x = (Screen_Width() - g.width) / 2;
  g.y = std::max(0, (Screen_Height() - g.height) / 2);
  g.button_y = g.y + g.height - Padding - Button_Height;
  int row = buttons * Button_Width + (buttons - 1) * Button_Gap;
  for (int i = 0; i < buttons; ++i)
    g.button_x[i] = g.x + (g.width - row) / 2 + i * (Button_Width + Button_Gap);
  return g;
}

void Draw_Centred(int x1, int x2, int y, const std::string& text, unsigned colour, int font) {
  Font_Draw_String(x1 + (x2 - x1 - Font_Get_String_Width(text, font)) / 2, y, text, colour, font);
}

// Which button a click at a window position lands on, or -1.
int Button_At(const Drawn_Message_Box& box, int font, int window_x, int window_y) {
  int x = 0, y = 0;
  Screen_Window_To_Game(window_x, window_y, &x, &y);
  Geometry g = Place(box, font);
  for (int i = 0; i < Button_Count(box); ++i)
    if (x >= g.button_x[i] && x < g.button_x[i] + Button_Width && y >= g.button_y &&
        y < g.button_y + Button_Height)
      return i;
  return -1;
}

int Answer_Of(const Drawn_Message_Box& box, int button) { return Message_Box_Answer_Of(box.buttons, button); }

} // namespace

Drawn_Message_Box Drawn_Message_Box_Layout(const std::string& text, const std::string& caption, int buttons,
                                           int font) {
  Drawn_Message_Box box;
  box.caption = caption;
  box.buttons = buttons;
  int width = std::max(1, Screen_Width() - 2 * Screen_Margin - 2 * Padding);
  size_t start = 0;
  while (true) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    Wrap_Line(line, width, font, box.lines);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return box;
}

void Drawn_Message_Box_Draw(const Drawn_Message_Box& box, int frame, int font) {
  Draw_Set_Screen(Back_Buffer_Screen);
  Draw_Set_Bright(255, 255, 255);
  Draw_Set_Blend_Mode(Blend_None, 255);
  Draw_Graph(0, 0, frame, 0);
  Draw_Set_Blend_Mode(Blend_Alpha, 128);
  Draw_Box(0, 0, Screen_Width(), Screen_Height(), Dim_Colour, 1);
  Draw_Set_Blend_Mode(Blend_None, 255);

  Geometry g = Place(box, font);
  Draw_Box(g.x, g.y, g.x + g.width, g.y + g.height, Box_Colour, 1);
  Draw_Box(g.x, g.y, g.x + g.width, g.y + Caption_Height, Caption_Colour, 1);
  Draw_Box(g.x, g.y, g.x + g.width, g.y + g.height, Border_Colour, 0);
  int text_offset = (Caption_Height - g.line_height) / 2;
  Font_Draw_String(g.x + Padding, g.y + text_offset, box.caption, Caption_Text, font);
  int y = g.y + Caption_Height + Padding;
  for (auto& line : box.lines) {
    Font_Draw_String(g.x + Padding, y, line, Body_Text, font);
    y += g.line_height;
  }
  for (int i = 0; i < Button_Count(box); ++i) {
    int x = g.button_x[i];
    Draw_Box(x, g.button_y, x + Button_Width, g.button_y + Button_Height,
             i == box.selected ? Selected_Colour : Button_Colour, 1);
    Draw_Box(x, g.button_y, x + Button_Width, g.button_y + Button_Height, Border_Colour, 0);
    Draw_Centred(x, x + Button_Width, g.button_y + (Button_Height - g.line_height) / 2,
                 Message_Box_Label_Of(box.buttons, i), Body_Text, font);
  }
}

int Drawn_Message_Box_Run(const std::string& text, const std::string& caption, int buttons) {
  if (!Library_Is_Initialised() || Screen_Width() <= 0 || Screen_Height() <= 0) return 0;
  int font = Font_Create("", Font_Size, 4, 0);
  int frame = Graph_Make(Screen_Width(), Screen_Height(), 1);
  if (font == -1 || frame == -1) {
    if (font != -1) Font_Delete(font);
    if (frame != -1) Graph_Delete(frame);
    return 0;
  }
  // Keep the game's frame and drawing state to put them back afterwards.
  int target = Draw_Get_Screen(), mode = 0, param = 0, r = 0, gr = 0, b = 0;
  Draw_Get_Blend_Mode(&mode, &param);
  Draw_Get_Bright(&r, &gr, &b);
  Draw_Set_Screen(Back_Buffer_Screen);
  Draw_Screen_Copy_To_Graph(0, 0, Screen_Width(), Screen_Height(), frame);

  Drawn_Message_Box box = Drawn_Message_Box_Layout(text, caption, buttons, font);
  int answer = 0;
  bool redraw = true;
  int pressed = -1; // the button the left button went down on in the box, -1 none
  // The box's keys and clicks; the window's own events (a close, an
  // uncovering) are served by the wait. A key or button held since before
  // the box does not act in it: neither the key's repeats nor the button's
  // release.
  auto take = [&](const void* input) {
    const SDL_Event& event = *static_cast<const SDL_Event*>(input);
    switch (event.type) {
    case SDL_KEYDOWN:
      if (event.key.repeat) break;
      switch (event.key.keysym.sym) {
      case SDLK_RETURN:
      case SDLK_KP_ENTER:
      case SDLK_SPACE: answer = Answer_Of(box, box.selected); break;
      case SDLK_ESCAPE: answer = Answer_Of(box, Button_Count(box) - 1); break;
      case SDLK_LEFT:
      case SDLK_RIGHT:
      case SDLK_TAB:
        box.selected = (box.selected + 1) % Button_Count(box);
        redraw = true;
        break;
      default: break;
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (event.button.button == SDL_BUTTON_LEFT)
        pressed = Button_At(box, font, event.button.x, event.button.y);
      break;
    case SDL_MOUSEBUTTONUP:
      if (event.button.button == SDL_BUTTON_LEFT) {
        const int button = Button_At(box, font, event.button.x, event.button.y);
        if (button >= 0 && button == pressed) answer = Answer_Of(box, button);
        pressed = -1;
      }
      break;
    default: break;
    }
  };
  while (answer == 0) {
    if (redraw) {
      Drawn_Message_Box_Draw(box, frame, font);
      Screen_Flip();
      redraw = false;
    }
    // Asked to end, or the window closed: the box cancels, and the player
    // goes on to its end.
    if (!Window_Wait_Us(
            Window_Wait_Forever, [&] { return answer != 0 || redraw; }, take))
      answer = Answer_Of(box, Button_Count(box) - 1);
  }

  Draw_Set_Blend_Mode(Blend_None, 255);
  Draw_Set_Bright(255, 255, 255);
  Draw_Graph(0, 0, frame, 0);
  Screen_Flip();
  Draw_Set_Screen(target);
  Draw_Set_Blend_Mode(mode, param);
  Draw_Set_Bright(r, gr, b);
  Graph_Delete(frame);
  Font_Delete(font);
  return answer;
}
