// The picture watch of test play: debug-log lines for the operations on the
// picture numbers that the debug text command watches, written only while the
// debug window is open.
#pragma once

#include <cstdint>
#include <string>

// The watch kinds of delayed operations.
enum Picture_Watch_Kind : int { Watch_Setup = 0, Watch_Move = 1, Watch_Erase = 2 };

// One watched picture's line, unconverted: "# PictureWatch=> 5 <Move>", a line
// break, four blanks and the place of the running command.
std::string Picture_Watch_Line(int32_t id, const std::string& word);
// Appends a line (UTF-8) to the debug log in the game's code page with its
// line break and asks the window to show the log again.
void Append_Picture_Watch_Line(const std::string& line);
// One line for every watched picture in first..last, in ascending order.
void Trace_Picture_Watch(int32_t first, int32_t last, const std::string& word);
// The line kept with a delayed operation of picture `id` in test play, or an
// empty text when the picture is not watched (or the window is closed).
std::string Log_Picture_Watch(int32_t id, int kind);
