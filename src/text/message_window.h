// The message window and the choice window as the runtime shell reaches them.
#pragma once

#include "shell/globals.h"

#include <string>

struct Message_Window {
  std::string text;
  int state = 0;
  bool forced_close = false;

  void Close(); // clears the text, the window state and the forced-close flag
  void Reset(); // releases and reloads the window graphic, resets the state
  void Update();
  void Draw();
};

struct Choice_Window {
  std::string text;
  int state = 0;
  bool forced_close = false;

  void Close();
  void Load_Window_Image(); // from system database type 10
  // Per-frame update; stores the highlighted choice (-1 none) in the runtime state.
  void Update();
  void Draw();
};

// The scene's message and choice windows, set by the Map_Screen when built.
struct Window_Link_Pair {
  Message_Window* message = nullptr;
  Choice_Window* choice = nullptr;

  bool operator==(const Window_Link_Pair&) const = default;
};
