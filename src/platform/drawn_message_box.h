// A message box drawn into the game's own window with the player's own
// fonts, for when the desktop cannot show one (an X display without the
// helper programs or fonts its boxes need).
#pragma once

#include <string>
#include <vector>

struct Drawn_Message_Box {
  std::string caption;
  std::vector<std::string> lines; // the text, wrapped to the screen
  int buttons = 0;                // Message_Box_Ok, Message_Box_Ok_Cancel or Message_Box_Yes_No
  int selected = 0;               // 0 the first button (OK, Yes), 1 the second (Cancel, No)
};

// Lays out `text` for the current screen size, wrapping long lines.
Drawn_Message_Box Drawn_Message_Box_Layout(const std::string& text, const std::string& caption, int buttons,
                                           int font);
// Draws the box over a dimmed copy of `frame` (a graph of the screen's size)
// into the back buffer.
void Drawn_Message_Box_Draw(const Drawn_Message_Box& box, int frame, int font);
// Shows the box in the game's window and waits for an answer (Enter or
// Space choose the selected button, Escape cancels, the arrow keys and Tab
// move the selection, a click chooses a button: pressed and released on it).
// A key or mouse button held when the box opens does not act in it. Closing
// the window, or a request to end the player, cancels, and the player then
// ends. The game's frame and drawing state are as before afterwards. Returns
// the answer, or 0 when the window cannot draw it.
int Drawn_Message_Box_Run(const std::string& text, const std::string& caption, int buttons);
