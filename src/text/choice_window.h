// The choice window: shows the choice list of the show-choices command one
// choice per line in a nine-piece window frame, moves a blinking, animated
// cursor with the direction keys or the mouse, plays the cursor, decision
// and cancel sounds, and on closing writes the selection back to the waiting
// interpreter. A list that comes with a message waits until the message is
// fully shown, and closing the list closes the message.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "text/text_box.h"

// Special selections: the left key, the right key, a forced close.
constexpr int32_t Choice_Left_Key = 98;
constexpr int32_t Choice_Right_Key = 99;
constexpr int32_t Choice_Forced_Close = 100;

// The choices of the pending list as the window counts them: the runtime
// state's count, at least one and at most the ten slots.
int Choice_List_Count();

struct Choice_Rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0; // game pixels

  bool operator==(const Choice_Rect&) const = default;
};

struct Choice_Window {
  Text_Box text_box;
  int32_t fade_in = 0;                // the frame fades in
  uint8_t open = 0;                   // from picking up a pending list until Close
  std::vector<int32_t> frame_graphs;  // 0 the whole frame image, 1..9 its 3 x 3 cells row by row
  std::vector<int32_t> cursor_graphs; // 0 the whole cursor image, then nine cells per cursor frame
  int32_t frame_cell_width = 0, cursor_cell_width = 0, frame_cell_height = 0, cursor_cell_height = 0;
  int32_t cursor_frames = 1;     // frames stacked vertically in the cursor image
  int32_t cursor_tick = 0;       // 0 .. 5 x cursor_frames - 1
  int32_t cursor_base = -1;      // the whole cursor image
  int32_t alpha = 0;             // frame opacity 0..255
  int32_t blink_phase = 0;       // 0..139
  int32_t cursor_alpha = 0;      // 185..255
  int32_t selected = 0;          // the selected choice, or a special selection
  int32_t placed = 0;            // placed and drawn
  int32_t x = 0, y = 0;          // window position, game pixels
  int32_t width = 0, height = 0; // measured size of the choice text
  int32_t open_delay = 0;        // updates before the text shows and input is taken
  uint8_t frame_loaded = 0, cursor_loaded = 0;

  Choice_Window();
  ~Choice_Window();
  Choice_Window(const Choice_Window&) = delete;
  Choice_Window& operator=(const Choice_Window&) = delete;

  // Loads the frame and cursor images of system database type 10, rows 1 and 2.
  void Load_Window_Image();
  void Release_Images();
  // Takes the pending list into the box and measures it.
  void Open();
  void Place();
  void Update();
  void Draw();
  // Ends the list and hands the selection to the waiting interpreter.
  void Close();

  // The choices the window works with: the pending count, at least 1 and at
  // most the ten choice slots.
  int Count() const;
  // The line height of choice i, 0 for an empty choice or a line the
  // measure did not record.
  int32_t Line_Height(int i) const;
  // Where choice i lies (the cursor and the mouse test), game pixels.
  Choice_Rect Choice_Rectangle(int i) const;
  Choice_Rect Frame_Rectangle() const;
};

// The blend mode the choice cursor is drawn with for the screen state's
// cursor draw value; a value that names no blend mode draws as alpha.
int Choice_Cursor_Blend_Mode(int32_t draw_value);

// A cell of the system database's window images or sound effects; a row
// the game lacks reads empty (0), without blaming the script that runs.
std::string Window_System_Text(int type, int data, int item);
int32_t Window_System_Number(int type, int data, int item);

// When set, every sound row the choice window asks for is also recorded here.
extern std::vector<int32_t>* Choice_Sound_Trace;
