// The text rules of older game data, each run at the versions on both sides
// of its line: the layout of version 202 and below (empty lines, \mx as a
// character), \ay below 220, ruby reveal and turned text below
// 230, the message's start delay from 315, and the choice window's geometry
// before 230 by chip class.
#include <cmath>

#include "data/event_command.h"
#include "interpreter/system_values.h"
#include "text/text_codes.h"
#include "window_fixture.h"

namespace {

std::string E(int code, int value = 0) { return Make_Escape(code, value); }

using Text_Version_Test = Text_Layout_Test;

// Version 202 and below: a line without characters does not move the pen
// down by its height, and \mx counts as a character of its line.
TEST_F(Text_Version_Test, EmptyLinesAndPenMovesOfVersion202) {
  const std::string move = E(Escape_Move_X, 5000 + 5);
  struct Case {
    std::string text;
    int version;
    int sizes, spacings; // the top of the last line: so many sizes and line spacings (6)
  };
  const Case cases[] = {
      {"a\n\nb", 202, 1, 1},
      {"a\n\nb", 203, 2, 1},
      {"a\n" + move + "\nb", 202, 2, 2},
      {"a\n" + move + "\nb", 203, 2, 2},
  };
  for (const Case& c : cases) {
    Use_Version(c.version);
    Text_Box box = Box(c.text);
    box.Measure(nullptr, nullptr);
    ASSERT_EQ(box.line_tops.size(), 3u) << c.version;
    EXPECT_EQ(box.line_tops[2], c.sizes * size + c.spacings * 6) << c.version << " " << c.text.size();
  }
}

// \ay leaves the line without a height from 220 on; before, it keeps the
// height the line had before its last glyph.
TEST_F(Text_Version_Test, PenYKeepsTheLineHeightBelow220) {
  for (int version : {219, 220}) {
    Use_Version(version);
    Text_Box box =
        Box(E(Escape_Size, 2 * size) + "a" + E(Escape_Size, size) + "b" + E(Escape_Pen_Y, 5000) + "\nc");
    box.Measure(nullptr, nullptr);
    ASSERT_EQ(box.line_tops.size(), 2u);
    EXPECT_EQ(box.line_heights[0], version < 220 ? 2 * size : 0) << version;
    EXPECT_EQ(box.line_tops[1], (version < 220 ? 2 * size : size) + 6) << version;
  }
}

// From 230 on a ruby's base is revealed character by character and the ruby
// costs nothing of the reveal counter; older data draws the whole base at
// once and counts it against the counter.
TEST_F(Text_Version_Test, RubyRevealOfVersion230) {
  for (int version : {229, 230}) {
    Use_Version(version);
    Text_Box box = Box("x" + E(Escape_Ruby) + "あいう,yz]c");
    box.show_at_once = false;
    box.Set_Text();
    box.shown = 2;
    std::vector<std::string> drawn;
    for (const Text_Draw_Call& call : Draw(box)) drawn.push_back(call.text);
    const std::vector<std::string> expected = version >= 230
                                                  ? std::vector<std::string>{"x", "あ"}
                                                  : std::vector<std::string>{"x", "あ", "い", "う", "y", "z"};
    EXPECT_EQ(drawn, expected) << version;
    EXPECT_DOUBLE_EQ(box.shown, version >= 230 ? 2.0 : 7.0) << version;
  }
}

// Text turns about the box position only from 230 on.
TEST_F(Text_Version_Test, TextTurnsFromVersion230) {
  Set_Colours(2);
  for (int version : {229, 230}) {
    Use_Version(version);
    Screen_Clear();
    Text_Box box = Box("IIIIII");
    Draw_Text(box, false, 1.0, 1.0, 0.0);
    Draw_Text(box, true, 1.0, 1.0, std::acos(-1.0) / 2);
    int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 320; ++x)
        if (Graph_Get_Pixel(Back_Buffer_Screen, x, y) & 0xFFFFFF) {
          left = std::min(left, x), right = std::max(right, x);
          top = std::min(top, y), bottom = std::max(bottom, y);
        }
    ASSERT_GE(right, 0) << version;
    if (version >= 230)
      EXPECT_GT(bottom - top, right - left) << "turned a quarter";
    else
      EXPECT_GT(right - left, bottom - top) << "not turned";
  }
}

using Text_Version_Window_Test = Window_Test;

// The message's start delay is the delay its command captured from 315 on;
// before, the screen state's value when the window takes the message.
TEST_F(Text_Version_Window_Test, TheStartDelayIsTheCapturedOneFrom315) {
  for (int version : {314, 315}) {
    Use_Version(version);
    The_Runtime_State.scene_index = 1;
    Message_Window window;
    Set_System_Variable(10, 6);
    Event_Command show;
    show.args = {101};
    show.strings = {"Hello"};
    Event_Command end;
    end.args = {Event_Command_End_Code};
    owner.Own_Commands = {show, end};
    owner.Start(&owner.Own_Commands, -1, -1);
    owner.Run();
    ASSERT_EQ(The_Runtime_State.captured_message_delay, 6);
    Set_System_Variable(10, 2); // another script changes the delay before the window takes the message
    Frame(&window, nullptr);
    EXPECT_EQ(window.open, 1);
    EXPECT_EQ(window.start_delay, version >= 315 ? 6 : 2) << version;
    window.Close();
  }
}

// Before 230 the choice window is 26 pixels wider and taller than its text,
// the text is placed by the chip size, and the cursor's and the frame's
// rectangles follow the chip class (the frame's bottom from 228 on also for
// 40-pixel chips). Offsets: text from (x, y); cursor left from x, right
// from x + width, top from y + the line's top, bottom from y + the line's
// top + its height; frame left from x, right from x + width, bottom from
// y + height.
TEST_F(Text_Version_Window_Test, ChoiceGeometryBefore230ByChipClass) {
  struct Case {
    int version, chip;
    int extra; // added to the text's width and height
    int text_dx, text_dy;
    int left, right, top, bottom;
    int frame_left, frame_right, frame_bottom;
  };
  const Case cases[] = {
      {230, 16, 0, 0, 14, -4, 4, 11, 17, -14, 14, 28}, {230, 48, 0, 0, 14, -4, 4, 11, 17, -14, 14, 28},
      {229, 16, 26, 8, 8, 6, -15, 7, 9, -1, -8, -10},  {229, 32, 26, 14, 14, 10, -9, 12, 15, 0, 3, 2},
      {229, 40, 26, 18, 18, 16, -3, 16, 19, 0, 13, 8}, {229, 48, 26, 21, 21, 15, 2, 19, 22, 0, 16, 12},
      {228, 40, 26, 18, 18, 16, -3, 16, 19, 0, 13, 8}, {227, 40, 26, 18, 18, 16, -3, 16, 19, 0, 13, 2},
      {227, 32, 26, 14, 14, 10, -9, 12, 15, 0, 3, 2},
  };
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.version) + " chip " + std::to_string(c.chip);
    Use_Version(c.version);
    The_Runtime_State.scene_index = 1;
    The_Screen_Metrics.chip_size = c.chip;
    Choice_Window window;
    Show_Choices({"A", "B"});
    for (int i = 0; i < 5; ++i) Frame(nullptr, &window);
    ASSERT_EQ(window.open, 1) << what;
    const Text_Box& box = window.text_box;
    ASSERT_GE(box.line_tops.size(), 2u);
    EXPECT_EQ(window.width, 10 + c.extra) << what;
    EXPECT_EQ(window.height, 2 * size + 6 + c.extra) << what;
    EXPECT_EQ(window.x, c.chip * 10 - window.width / 2) << what;
    EXPECT_EQ(window.y, 170 - window.height / 2) << what;
    EXPECT_FLOAT_EQ(box.x, float(window.x + c.text_dx)) << what;
    EXPECT_FLOAT_EQ(box.y, float(window.y + c.text_dy)) << what;
    for (int i = 0; i < 2; ++i) {
      const Choice_Rect r = window.Choice_Rectangle(i);
      const int t = box.line_tops[size_t(i)], h = box.line_heights[size_t(i)];
      EXPECT_EQ(r.left - window.x, c.left) << what << " choice " << i;
      EXPECT_EQ(r.right - (window.x + window.width), c.right) << what;
      EXPECT_EQ(r.top - (window.y + t), c.top) << what;
      EXPECT_EQ(r.bottom - (window.y + t + h), c.bottom) << what;
    }
    const Choice_Rect f = window.Frame_Rectangle();
    EXPECT_EQ(f.left - window.x, c.frame_left) << what;
    EXPECT_EQ(f.right - (window.x + window.width), c.frame_right) << what;
    EXPECT_EQ(f.top, window.y) << what;
    EXPECT_EQ(f.bottom - (window.y + window.height), c.frame_bottom) << what;
    Frame(nullptr, &window, 1);
    EXPECT_EQ(owner.Branch_States[0], 2) << what;
  }
}

} // namespace
