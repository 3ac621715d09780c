// The debug panel: a second, small window of our own beside the game window
// that shows a read-only text (the tail of the debug log), a hint line and a
// "save" button. It is drawn with the software renderer and our fonts and is
// served by the game window's message pump (Message_Process).
//
// Without a display (SDL's dummy driver, or no desktop session) no window is
// made and every call is harmless; the caller keeps its text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Size of the panel in pixels: the text view on top, a bar with the hint and
// the button below it.
constexpr int Debug_Panel_Width = 200;
constexpr int Debug_Panel_Height = 480;
constexpr int Debug_Panel_Bar_Height = 32;
// One "character" of horizontal scrolling, in pixels.
constexpr int Debug_Panel_Char_Width = 6;

struct Debug_Panel_Callbacks {
  void (*on_close)() = nullptr; // the close box was pressed
  void (*on_save)() = nullptr;  // the save button (or Ctrl+S / S) was pressed
};

// Opens the panel at (x, y) in desktop pixels with a UTF-8 title, hint and
// button label. false when there is no display (nothing is shown) or the
// window could not be made. The focus stays with the game window.
bool Debug_Panel_Open(int x, int y, const std::string& title, const std::string& hint,
                      const std::string& button, Debug_Panel_Callbacks callbacks);
void Debug_Panel_Close();
bool Debug_Panel_Is_Open();
// Replaces the shown UTF-8 text ("\r\n" or "\n" line ends), scrolls to its
// last line and keeps the horizontal scroll position; redraws the panel.
void Debug_Panel_Set_Text(const std::string& text);
// Horizontal scroll in pixels, and the first line shown.
int Debug_Panel_Scroll_X();
int Debug_Panel_First_Line();
// Lines that fit in the text view.
int Debug_Panel_Visible_Lines();

// The monitor rectangle to place it: the usable bounds of the display that
// holds the game window; all zero when unknown.
void Debug_Panel_Monitor_Rect(int* left, int* top, int* right, int* bottom);

// The panel as last drawn (0xAARRGGBB rows, Debug_Panel_Width wide); false
// when it has not been drawn.
bool Debug_Panel_Read_Pixels(std::vector<uint32_t>& pixels, int* width, int* height);

// Tests: lets the panel open on the dummy driver too (it is then a hidden
// window that is still drawn and still receives events).
void Debug_Panel_Test_Allow_Headless(bool on);
// Queues an event for the panel as the user would cause it; the next
// Message_Process delivers it. kind: 0 close box, 1 click on the button,
// 2 wheel one notch up, 3 wheel one notch right.
void Debug_Panel_Test_Send(int kind);
