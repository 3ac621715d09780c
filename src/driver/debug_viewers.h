// The test-play viewers: the picture viewer (F7) lists every picture with its
// place, source, motion and the events that last showed and moved it; the
// variable viewer (F9) lists the variables with their names. Both stop the
// game while open and draw over a frozen copy of the screen.
#pragma once

#include "shell/globals.h"

#include <string>
#include <vector>

void Show_Picture_Viewer();
void Show_Variable_Viewer(int reset_offset);
// The variable viewer's page bar; nothing when total is 0.
void Draw_Scroll_Bar(int first, int last, int total);

// Pictures per page of the picture viewer (at least 1) for a screen height
// and line height.
int Pictures_Per_Page(int screen_height, int line_height);
// The last page for a number of listed pictures (0 when there are none).
int Picture_Viewer_Last_Page(int listed, int per_page);
// The first line of a picture's block, in the default font. The text of a
// string picture shows in plain form; of a long one only as much is turned
// plain as reaches past the right edge of the screen: the rest could not
// show on the line.
std::string Picture_Viewer_Head_Line(int index);
// The footer: pictures listed up to this page, of how many.
std::string Picture_Viewer_Footer(int shown, int listed);

// One line of the variable viewer: a group heading or an entry.
struct Variable_Line {
  bool heading;
  std::string text;
};
// The groups of normal variables the variable viewer lists (system-database
// types 14 to 23).
constexpr int Variable_Viewer_Groups = 10;
// Every line of the variable viewer in order; `total` counts the entries.
std::vector<Variable_Line> Variable_Viewer_Lines(int* total);

// The page the picture viewer showed last.
