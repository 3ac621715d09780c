/*
 * Shows text in a second SDL window, with a bar below it holding a hint and a button. One shared
 * state holds the window, the graph, the fonts, the split lines and the scroll position. Opening
 * registers an event handler; key, wheel and expose events lead to a redraw, which paints into a
 * graph through the game's own drawing calls and then copies that graph to the window. Because
 * those calls share the game's drawing state, each redraw saves it first and restores it
 * afterwards. Text can be set only while the panel is open, since opening and closing both clear
 * the lines.
 */
#include "platform/debug_panel.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <SDL.h>

#include "platform/font.h"
#include "platform/graph.h"
#include "platform/window.h"

namespace {

constexpr int Text_Height = Debug_Panel_Height - Debug_Panel_Bar_Height; // the text view
constexpr int Font_Size = 12;                                            // pixels
constexpr int Line_Height = 14;                                          // pixels a line of the text view
constexpr int Margin = 3;                               // pixels between the view's edge and the text
constexpr int Button_Width = 52;                        // pixels at least, at the bar's right end
constexpr int Button_Padding = 12;                      // pixels around the button's label
constexpr int Smallest_Hint_Size = 8;                   // pixels: a long hint shrinks down to this
constexpr int Wheel_Lines = 3;                          // lines a wheel notch scrolls
constexpr int Right_Slack = 8 * Debug_Panel_Char_Width; // scroll room past the longest line

// For graph and font handles -1 means none. hint_font may hold the same handle as font, so code
// that deletes it compares the two first; otherwise one font would be deleted twice.
// allow_headless is the one setting that opening and closing leave alone.
struct Panel {
  bool allow_headless = false;
  bool open = false;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int graph = -1; // our drawing of the panel
  int font = -1;
  int hint_font = -1; // the hint's size: the panel's, or smaller so that it fits
  std::string hint, button;
  Debug_Panel_Callbacks callbacks;
  std::vector<std::string> lines;
  int first_line = 0;
  int scroll_x = 0; // pixels
  int widest = 0;   // pixels of the longest line
  // Set once the graph holds a finished picture, even if no renderer exists to show it; reading
  // the pixels back depends on it.
  bool drawn = false;
};

Panel panel;

// SDL reports no driver until its video part is running, so a null name counts as no display, like
// the two drivers that show nothing.
bool Has_Display() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver) return false;
  if (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0) return false;
  return true;
}

// The last full page begins here: with 20 lines and 13 visible the result is 7, and with 5 lines
// it is 0, so short text can't scroll.
int Max_First_Line() { return std::max(0, int(panel.lines.size()) - Debug_Panel_Visible_Lines()); }
int Max_Scroll_X() { return std::max(0, panel.widest + Right_Slack - Debug_Panel_Width); }

// Must run after a change to the lines, to widest or to either position, because both limits are
// computed from the current values.
void Clamp_Scroll() {
  panel.first_line = std::clamp(panel.first_line, 0, Max_First_Line());
  panel.scroll_x = std::clamp(panel.scroll_x, 0, Max_Scroll_X());
}

// Returns whether there is a graph to draw into. A missing font is no failure: the callers then
// leave the text out and still draw the boxes.
bool Ensure_Resources() {
  // The game may delete every graph or font (a screen-mode change, a reset):
  // make ours again then.
  int w = 0, h = 0;
  if (panel.graph == -1 || Graph_Get_Size(panel.graph, &w, &h) != 0)
    panel.graph = Graph_Make_Drawable(Debug_Panel_Width, Debug_Panel_Height, 0);
  if (panel.font == -1 || !Font_Is_Valid(panel.font)) {
    panel.font = Font_Create("", Font_Size, 4, 0);
    if (panel.font != -1) panel.widest = 0;
    // The hint's font was chosen by measuring against the panel's font, so the choice is dropped
    // along with it and Hint_Font makes it again at the next redraw.
    if (panel.hint_font != -1 && panel.hint_font != panel.font) Font_Delete(panel.hint_font);
    panel.hint_font = -1;
  }
  return panel.graph != -1;
}

// The button is as wide as its label needs (at least Button_Width).
int Button_Width_Now() {
  int label = panel.font != -1 ? Font_Get_String_Width(panel.button, panel.font) : 0;
  // A label of 30 pixels gives 42, raised to 52; one of 70 gives 82. The upper limit keeps half
  // the bar for the hint. std::clamp needs its bounds in order, so the panel must be at least 104
  // pixels wide.
  return std::clamp(label + Button_Padding, Button_Width, Debug_Panel_Width / 2);
}

// The room for the hint between the bar's left edge and the button.
int Hint_Right() { return Debug_Panel_Width - Button_Width_Now() - 4; }

// The font of the hint: the panel's when the hint fits the room left of the
// button, else the largest smaller size at which it fits.
int Hint_Font() {
  // The choice is kept between redraws, so a new hint or button label needs hint_font reset to -1,
  // as opening does.
  if (panel.font == -1) return -1;
  if (panel.hint_font != -1 && Font_Is_Valid(panel.hint_font)) return panel.hint_font;
  // The hint is drawn from x = 4, and 2 pixels stay free before the right edge of its box.
  const int room = Hint_Right() - 4 - 2;
  panel.hint_font = panel.font;
  // Each pass measures the current font before making the next smaller one. With room for 200
  // pixels and widths of 230 at size 12, 210 at 11 and 190 at 10, it stops at 10. At size 8 it
  // stops even if the hint is still too wide.
  for (int size = Font_Size - 1;
       size >= Smallest_Hint_Size && Font_Get_String_Width(panel.hint, panel.hint_font) > room; --size) {
    if (panel.hint_font != panel.font) Font_Delete(panel.hint_font);
    panel.hint_font = Font_Create("", size, 4, 0);
    // If a smaller font can't be made, the panel's own font serves, although the hint is too wide
    // in it.
    if (panel.hint_font == -1) return panel.hint_font = panel.font;
  }
  return panel.hint_font;
}

// Needs the font to exist already, so Ensure_Resources comes before it. Without a font the width
// stays 0.
void Measure() {
  panel.widest = 0;
  if (panel.font == -1) return;
  for (auto& line : panel.lines)
    panel.widest = std::max(panel.widest, Font_Get_String_Width(line, panel.font));
}

// Draws the panel into our graph and presents it in the panel's window. The
// game's drawing state is kept as it was.
void Redraw() {
  if (!panel.open || !Ensure_Resources()) return;
  // These values are read before anything is changed and put back after the last drawing call; a
  // new setting changed in between needs the same treatment.
  int target = Draw_Get_Screen(), mode = 0, param = 0, r = 255, g = 255, b = 255;
  Draw_Get_Blend_Mode(&mode, &param);
  Draw_Get_Bright(&r, &g, &b);
  int mask = Mask_Screen_Is_Active();
  int filter = Draw_Get_Filter_Mode();
  Mask_Screen_Set_Active(0);
  Draw_Set_Screen(panel.graph);
  Draw_Set_Blend_Mode(Blend_None, 255);
  Draw_Set_Bright(255, 255, 255);

  const unsigned white = Color_From_Rgb(255, 255, 255), black = Color_From_Rgb(0, 0, 0);
  const unsigned face = Color_From_Rgb(240, 240, 240), shadow = Color_From_Rgb(160, 160, 160);
  Draw_Box(0, 0, Debug_Panel_Width, Text_Height, white, 1);
  if (panel.font != -1) {
    int visible = Debug_Panel_Visible_Lines();
    // An empty line draws nothing but still takes up its row. Scrolling sideways moves the start
    // of the text left, past the view's edge.
    for (int i = 0; i < visible && panel.first_line + i < int(panel.lines.size()); i++) {
      const std::string& line = panel.lines[size_t(panel.first_line + i)];
      if (!line.empty())
        Font_Draw_String(Margin - panel.scroll_x, Margin + i * Line_Height, line, black, panel.font);
    }
  }
  // The text view's frame, then the bar: the hint in a sunken box, the button.
  Draw_Box(0, 0, Debug_Panel_Width, Text_Height, shadow, 0);
  // The bar is filled after the text, so whatever a line drew below the view is covered.
  Draw_Box(0, Text_Height, Debug_Panel_Width, Debug_Panel_Height, face, 1);
  int bar_y = Text_Height + 3, bar_h = Debug_Panel_Bar_Height - 6;
  const int button_width = Button_Width_Now(), hint_right = Hint_Right();
  Draw_Box(2, bar_y, hint_right, bar_y + bar_h, shadow, 0);
  if (int hint_font = Hint_Font(); hint_font != -1)
    Font_Draw_String(4, bar_y + (bar_h - Font_Get_Line_Height(hint_font)) / 2, panel.hint, black, hint_font);
  // The button is drawn over the end of a hint that is still too long.
  Draw_Box(hint_right, bar_y, Debug_Panel_Width, Debug_Panel_Height, face, 1);
  Draw_Box(Debug_Panel_Width - button_width - 2, bar_y, Debug_Panel_Width - 2, bar_y + bar_h, shadow, 1);
  // Inset by one pixel on each side, this leaves the darker box beneath visible as a border.
  Draw_Box(Debug_Panel_Width - button_width - 1, bar_y + 1, Debug_Panel_Width - 3, bar_y + bar_h - 1,
           Color_From_Rgb(225, 225, 225), 1);
  if (panel.font != -1) {
    int bw = Font_Get_String_Width(panel.button, panel.font);
    int ty = bar_y + (bar_h - Font_Get_Line_Height(panel.font)) / 2;
    // Centres the label in the button: at a width of 52 and a label of 30, the text starts 43
    // pixels from the panel's right edge, with 11 pixels free on either side.
    Font_Draw_String(Debug_Panel_Width - button_width / 2 - 2 - bw / 2, ty, panel.button, black, panel.font);
  }

  Draw_Set_Screen(target);
  Draw_Set_Blend_Mode(mode, param);
  Draw_Set_Bright(r, g, b);
  Draw_Set_Filter_Mode(filter);
  Mask_Screen_Set_Active(mask);
  panel.drawn = true;

  // Without a renderer the picture stays in the graph, where Debug_Panel_Read_Pixels can still
  // fetch it.
  if (!panel.renderer) return;
  Pixel_View view = Graph_View(panel.graph);
  // Made at the first redraw and reused until the panel closes.
  if (!panel.texture)
    panel.texture = SDL_CreateTexture(panel.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                      Debug_Panel_Width, Debug_Panel_Height);
  if (!panel.texture || !view.pixels) return;
  // The view counts its pitch in pixels of four bytes, while SDL wants bytes.
  SDL_UpdateTexture(panel.texture, nullptr, view.pixels, view.pitch * 4);
  SDL_RenderClear(panel.renderer);
  SDL_RenderCopy(panel.renderer, panel.texture, nullptr, nullptr);
  SDL_RenderPresent(panel.renderer);
}

// Callers may pass steps that overshoot, as Home and End do with the full line count, because
// clamping comes before the redraw.
void Scroll(int lines, int pixels) {
  panel.first_line += lines;
  panel.scroll_x += pixels;
  Clamp_Scroll();
  Redraw();
}

// Takes an untyped pointer that must point to an SDL_Event. It doesn't check which window an event
// belongs to.
void Handle_Event(const void* raw) {
  const SDL_Event& event = *static_cast<const SDL_Event*>(raw);
  switch (event.type) {
  case SDL_WINDOWEVENT:
    // A close callback replaces the default closing, so the panel stays open unless the callback
    // closes it.
    if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
      if (panel.callbacks.on_close)
        panel.callbacks.on_close();
      else
        Debug_Panel_Close();
    } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED) {
      Redraw();
    }
    break;
  case SDL_MOUSEWHEEL: {
    // With Shift held, the vertical wheel scrolls sideways and its horizontal part is ignored.
    bool sideways = (SDL_GetModState() & KMOD_SHIFT) != 0;
    // A flipped wheel reports both axes with the opposite sign; undoing that gives one direction
    // for all mice. One notch up is then y = 1 and moves first_line from 10 to 7.
    int y = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
    int x = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.x : event.wheel.x;
    if (sideways)
      Scroll(0, -y * Wheel_Lines * Debug_Panel_Char_Width);
    else
      Scroll(-y * Wheel_Lines, x * Wheel_Lines * Debug_Panel_Char_Width);
    break;
  }
  case SDL_MOUSEBUTTONDOWN:
    // The area that reacts is larger than the drawn button: it spans the bar's full height and
    // runs on to the panel's right edge.
    if (event.button.button == SDL_BUTTON_LEFT &&
        event.button.x >= Debug_Panel_Width - Button_Width_Now() - 2 && event.button.y >= Text_Height &&
        panel.callbacks.on_save)
      panel.callbacks.on_save();
    break;
  case SDL_KEYDOWN: {
    // One line less than a full page, so a line of the old page stays in view; at least 1, so the
    // keys still move in a tiny view.
    int page = std::max(1, Debug_Panel_Visible_Lines() - 1);
    switch (event.key.keysym.sym) {
    case SDLK_UP: Scroll(-1, 0); break;
    case SDLK_DOWN: Scroll(1, 0); break;
    case SDLK_PAGEUP: Scroll(-page, 0); break;
    case SDLK_PAGEDOWN: Scroll(page, 0); break;
    case SDLK_HOME: Scroll(-int(panel.lines.size()), 0); break;
    case SDLK_END: Scroll(int(panel.lines.size()), 0); break;
    case SDLK_LEFT: Scroll(0, -Debug_Panel_Char_Width); break;
    case SDLK_RIGHT: Scroll(0, Debug_Panel_Char_Width); break;
    case SDLK_s:
      if (panel.callbacks.on_save) panel.callbacks.on_save();
      break;
    default: break;
    }
    break;
  }
  default: break;
  }
}

} // namespace

// Returns false with the panel closed if there is no usable display or the window can't be made. A
// panel that was already open is closed first, even when the new one then fails.
bool Debug_Panel_Open(int x, int y, const std::string& title, const std::string& hint,
                      const std::string& button, Debug_Panel_Callbacks callbacks) {
  if (panel.open) Debug_Panel_Close();
  if (!Library_Is_Initialised() || !(Has_Display() || panel.allow_headless)) return false;
  Uint32 flags = SDL_WINDOW_SKIP_TASKBAR | SDL_WINDOW_UTILITY;
  flags |= Has_Display() ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
  panel.window = SDL_CreateWindow(title.c_str(), x, y, Debug_Panel_Width, Debug_Panel_Height, flags);
  if (!panel.window) return false;
  // The result isn't a condition for success: a null renderer only means that nothing is
  // presented.
  panel.renderer = SDL_CreateRenderer(panel.window, -1, SDL_RENDERER_SOFTWARE);
  panel.hint = hint;
  panel.button = button;
  if (panel.hint_font != -1 && panel.hint_font != panel.font) Font_Delete(panel.hint_font);
  panel.hint_font = -1;
  panel.callbacks = callbacks;
  panel.lines.clear();
  panel.first_line = panel.scroll_x = panel.widest = 0;
  panel.drawn = false;
  // Must be set before the Redraw below, which does nothing while the panel is closed.
  panel.open = true;
  Window_Set_Dialog_Window(panel.window);
  Window_Set_Dialog_Event_Handler(Handle_Event);
  // The game window keeps the focus.
  if (auto* main = static_cast<SDL_Window*>(Window_Get_Main_Handle()); main && Has_Display())
    SDL_RaiseWindow(main);
  Redraw();
  return true;
}

// Does nothing when already closed. The handler and the window are unregistered before the window
// is destroyed, so no event is passed on for a window that is gone.
void Debug_Panel_Close() {
  if (!panel.open) return;
  Window_Set_Dialog_Event_Handler(nullptr);
  Window_Set_Dialog_Window(nullptr);
  // The order matters: the texture belongs to the renderer and the renderer to the window, so each
  // goes before its owner.
  if (panel.texture) SDL_DestroyTexture(panel.texture);
  if (panel.renderer) SDL_DestroyRenderer(panel.renderer);
  if (panel.window) SDL_DestroyWindow(panel.window);
  panel.texture = nullptr;
  panel.renderer = nullptr;
  panel.window = nullptr;
  if (panel.graph != -1) Graph_Delete(panel.graph);
  if (panel.hint_font != -1 && panel.hint_font != panel.font) Font_Delete(panel.hint_font);
  if (panel.font != -1) Font_Delete(panel.font);
  panel.graph = panel.font = panel.hint_font = -1;
  panel.open = false;
  panel.drawn = false;
  panel.lines.clear();
}

bool Debug_Panel_Is_Open() { return panel.open; }

// Replaces the whole text and jumps to its end. "a\r\nb" becomes two lines without the carriage
// return, "a\n" becomes "a" and an empty line, and an empty text gives one empty line.
void Debug_Panel_Set_Text(const std::string& text) {
  if (!panel.open) return;
  panel.lines.clear();
  size_t start = 0;
  // The comparison includes the end of the text, which yields the empty line after a final line
  // break. After the last piece, start is one past the size and the loop ends.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    size_t stop = end;
    while (stop > start && text[stop - 1] == '\r') stop--;
    panel.lines.emplace_back(text, start, stop - start);
    start = end + 1;
  }
  Ensure_Resources();
  // Comes before the clamping, which takes its sideways limit from the longest line measured here.
  Measure();
  panel.first_line = Max_First_Line(); // to the end
  Clamp_Scroll();                      // the horizontal position stays where it can
  Redraw();
}

int Debug_Panel_Scroll_X() { return panel.scroll_x; }
int Debug_Panel_First_Line() { return panel.first_line; }
// Whole lines only: a text view 200 pixels high leaves 194 between its margins, which makes 13
// lines of 14 pixels.
int Debug_Panel_Visible_Lines() { return (Text_Height - 2 * Margin) / Line_Height; }

// Gives the usable area of the display that holds the main window, in desktop coordinates, with
// right and bottom just outside it. All four stay 0 when it can't be found, so callers must check
// for an empty rectangle.
void Debug_Panel_Monitor_Rect(int* left, int* top, int* right, int* bottom) {
  *left = *top = *right = *bottom = 0;
  auto* main = static_cast<SDL_Window*>(Window_Get_Main_Handle());
  if (!main) return;
  int display = SDL_GetWindowDisplayIndex(main);
  SDL_Rect r;
  if (display < 0 || SDL_GetDisplayUsableBounds(display, &r) != 0 || r.w <= 0 || r.h <= 0) return;
  *left = r.x;
  *top = r.y;
  *right = r.x + r.w;
  *bottom = r.y + r.h;
}

// On false the outputs are left untouched. On success the pixels are packed without gaps between
// rows.
bool Debug_Panel_Read_Pixels(std::vector<uint32_t>& pixels, int* width, int* height) {
  if (!panel.open || !panel.drawn) return false;
  Pixel_View view = Graph_View(panel.graph);
  if (!view.pixels) return false;
  pixels.resize(size_t(view.width) * view.height);
  // Copied row by row because a row of the graph may be longer in memory than its visible width.
  for (int y = 0; y < view.height; y++)
    std::memcpy(&pixels[size_t(y) * view.width], view.pixels + size_t(y) * view.pitch,
                size_t(view.width) * 4);
  *width = view.width;
  *height = view.height;
  return true;
}

void Debug_Panel_Test_Allow_Headless(bool on) { panel.allow_headless = on; }

// Queues the event rather than handling it, so its effect shows only once events are processed.
// Kind 0 closes, 1 clicks the button, 2 turns the wheel up and 3 turns it sideways; other values
// send a wheel event without movement.
void Debug_Panel_Test_Send(int kind) {
  if (!panel.open) return;
  SDL_Event event{};
  Uint32 id = SDL_GetWindowID(panel.window);
  switch (kind) {
  case 0:
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = id;
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    break;
  case 1:
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.windowID = id;
    event.button.button = SDL_BUTTON_LEFT;
    // Lies 26 pixels from the right edge, which is inside the button at its smallest width and so
    // at larger ones too.
    event.button.x = Debug_Panel_Width - Button_Width / 2;
    event.button.y = Text_Height + Debug_Panel_Bar_Height / 2;
    break;
  default:
    event.type = SDL_MOUSEWHEEL;
    event.wheel.windowID = id;
    event.wheel.y = kind == 2 ? 1 : 0;
    event.wheel.x = kind == 3 ? 1 : 0;
    event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    break;
  }
  SDL_PushEvent(&event);
}
