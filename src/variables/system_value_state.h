// What the system values keep besides the saved records, and their outside
// world: the clock, the clipboard and the window, reached through a table of
// services that tests replace by doubles. The values themselves
// (interpreter/system_values.h) are read through the variable store's
// readers.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

#include "shell/globals.h"

constexpr int System_Value_Count = 142;       // values 0..141
constexpr int System_String_Count = 68;       // strings 1..67
constexpr int System_String_First_Write = 10; // strings below are read only
// The smallest window scale a script may set, in percent.
constexpr int Window_Scale_Min_Percent = 10;

// What the system values keep that no saved record holds; reset with the
// other live objects.
struct System_Value_State {
  int32_t clock_utc = 0;            // value 75: the clock reads UTC
  int32_t clock_offset_seconds = 0; // value 83: added to the clock
  int32_t map_beyond_edges = 0;     // value 139
  int32_t clipboard_consent = 0;    // 0 not asked yet, 1 allowed, -1 refused for this run
  std::string game_clipboard_text;  // string 57 as the game set it
  bool game_clipboard_set = false;
  bool startup_text_forgotten = false; // the start-up clipboard text no longer hides the clipboard

  bool operator==(const System_Value_State&) const = default;
};

// The outside world of the system values. Every entry has a working default
// over the platform; tests replace entries and restore the defaults.
struct System_Value_Services {
  std::function<int64_t()> now_seconds;                                  // seconds since 1970 UTC
  std::function<bool(int64_t seconds, bool utc, std::tm& out)> calendar; // broken-down time
  std::function<std::string()> clipboard_get;
  std::function<bool(const std::string&)> clipboard_set;
  std::function<bool(const std::string& text, const std::string& caption)> ask_yes_no;
  std::function<bool()> window_active;
  std::function<void(const std::string&)> window_set_title;
  // Serves the window's waiting messages once (long work between frames).
  std::function<void()> pump_messages;
  std::function<double()> window_scale;
  std::function<void(double)> window_set_scale;
  std::function<void(int*, int*)> desktop_size;
  std::function<void(int x, int y)> warp_mouse; // window pixels
  std::function<void(bool)> show_pointer;
  // Screen mode 0 window, 1 virtual full screen, 2 full screen. The driver
  // installs its switch (which reloads the graphics); the default only
  // changes the window mode.
  std::function<void(int)> set_screen_mode;
  std::function<int()> screen_mode;
};

System_Value_Services& The_System_Value_Services();
// Puts every service back to its platform default.
void Reset_System_Value_Services();
