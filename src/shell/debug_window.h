// The debug window beside the game window: it shows the tail of the debug
// log (error reports and the texts event scripts write), and saves the whole
// log to "DebugLog.txt". Without a display it keeps the log and shows nothing.
#pragma once

#include <cstdint>
#include <set>
#include <string>

extern int Debug_Window_Visible; // the window exists; writers append only then
extern int Debug_Window_Dirty;   // the shown text must be refreshed
extern int Window_Maximized;     // the main window is maximised
// Variable IDs whose every store by a script is written to the log (the
// value watch), in ascending order; never saved.
extern std::set<int32_t> Value_Watch_Ids;

// What the window shows: the last 2,000 bytes of the log, scrolled to the end.
struct Debug_Window_View {
  std::string text;
  int x = 0, y = 0; // screen position of the window
  int scroll_x = 0; // horizontal scroll in characters
  int refreshes = 0;
};
extern Debug_Window_View Debug_View;

void Debug_Window_Open();
void Debug_Window_Close();
void Debug_Window_Request_Close();
void Debug_Window_Refresh();
// Writes the log to "DebugLog.txt" with "\r\n" line ends and opens it with
// the desktop's program; false (and no confirmation) when the write failed.
bool Save_Debug_Log();

// The last `count` bytes of the log, moved forward to a character start of
// the game's code page (never the middle of a two-byte character).
std::string Debug_Log_Tail(const std::string& log, size_t count);
// The debug window's x: right of the main window, kept 200 pixels inside the
// monitor's right edge.
int Debug_Window_X(int main_right, int monitor_right);

// The main window's message hook: follows maximise and restore.
intptr_t Main_Window_Hook(void* window, unsigned message, uintptr_t first, intptr_t second);
