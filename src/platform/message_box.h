// Message boxes. With a display they are the desktop's boxes, or drawn in the
// game's own window when the desktop cannot show one; with no display, or
// while recording (tests), the text goes to standard error and is kept, and
// the call never blocks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum Message_Box_Buttons { Message_Box_Ok = 0, Message_Box_Ok_Cancel = 1, Message_Box_Yes_No = 2 };
enum Message_Box_Answer {
  Message_Box_Answer_Ok = 1,
  Message_Box_Answer_Cancel = 2,
  Message_Box_Answer_Yes = 6,
  Message_Box_Answer_No = 7,
};

// The answer of button 0 (the default) or 1 (the cancelling one) of a set.
int Message_Box_Answer_Of(int buttons, int button);
// The label of button 0 or 1 of a set.
const char* Message_Box_Label_Of(int buttons, int button);
// 1 or 2.
inline int Message_Box_Button_Count(int buttons) { return buttons == Message_Box_Ok ? 1 : 2; }

// Shows a box with UTF-8 text and caption; returns the answer (that of the
// first button, Ok or Yes, when it cannot ask).
int Message_Box(const std::string& text, const std::string& caption, int buttons = Message_Box_Ok);

struct Recorded_Message_Box {
  std::string text, caption;
  int buttons = 0;
};

// Recording: boxes are kept instead of shown; the answer is the one set,
// given after `answer_after_us` on the clock (a player who takes their time).
void Message_Box_Record(bool on, int answer = Message_Box_Answer_Ok, int64_t answer_after_us = 0);
const std::vector<Recorded_Message_Box>& Message_Box_Recorded();
void Message_Box_Clear_Recorded();

// Tests: boxes are drawn in the game's window, as when the desktop cannot
// show them, even headless.
void Message_Box_Test_Force_Drawn(bool on);
