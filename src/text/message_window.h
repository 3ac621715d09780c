// The message window: shows the text the show-message command leaves in the
// runtime state, reveals it at the message speed, holds at pauses and at the
// end until the player presses a key (with the animated key-wait cursor of
// system database type 10, row 0), and on closing releases the waiting
// interpreter. It draws no frame of its own, only the text and the cursor.
#pragma once

#include "shell/globals.h"
#include <cstdint>

#include <string>

#include "text/choice_window.h"
#include "text/text_box.h"

struct Message_Window {
  Text_Box text_box;
  uint8_t open = 0;    // from picking up a pending text until Close
  uint8_t waiting = 0; // waits for a key; the key-wait cursor is shown
  int32_t cursor_graph = -1;
  int32_t placed = 0;      // the text has been placed
  int32_t start_delay = 0; // updates left before the text is placed and shown
  int32_t cursor_tick = 0; // 0 .. 5 x cursor_frames - 1
  int32_t cursor_frames = 1;
  int32_t cursor_width = 0, cursor_height = 0; // the whole cursor image
  uint8_t cursor_loaded = 0;

  Message_Window();
  ~Message_Window();
  Message_Window(const Message_Window&) = delete;
  Message_Window& operator=(const Message_Window&) = delete;

  // Reloads the cursor and returns to closed without telling the interpreter.
  void Reset();
  // Ends the message and releases the waiting interpreter.
  void Close();
  // Takes the pending text into the box and measures it.
  void Layout();
  void Place_Text();
  void Update();
  void Draw();
};

// Where the message window places its text, in output pixels: a set
// position (game pixels) times the window scale; the default of -1 is 1/40
// of the screen width across and 9.5/15 of the screen height down, taken of
// the output screen so that the default sits at the same place at every
// window scale.
void Message_Text_Position(const int32_t message_position[2], float* x, float* y);

// A key that moves a message on this frame: decision or cancel newly pressed,
// or (when the screen state lets the mouse act) the left button.
bool Message_Key_Pressed();

// The scene's message and choice windows, set by the Map_Screen when built.
struct Window_Link_Pair {
  Message_Window* message = nullptr;
  Choice_Window* choice = nullptr;

  bool operator==(const Window_Link_Pair&) const = default;
};
