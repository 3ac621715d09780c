// The choice window's state machine with scripted keys and mouse: opening
// delay, fade and blink, cursor wrap past empty choices, decision, cancel,
// the extra keys, forced close, the mouse, a list with a message, and lists
// whose count does not match their lines.
#include <climits>

#include "interpreter/system_values.h"
#include "window_fixture.h"

namespace {

using Choice_Window_Test = Window_Test;

// Opens the queued list and runs its four updates of opening delay.
void Open_List(Window_Test& t, Choice_Window& window) {
  t.Frame(nullptr, &window);
  for (int i = 0; i < 4; ++i) t.Frame(nullptr, &window);
}

TEST_F(Choice_Window_Test, OpensAfterTheDelayFadesInAndBlinks) {
  Choice_Window window;
  ASSERT_EQ(window.frame_loaded, 1);
  ASSERT_EQ(window.cursor_loaded, 1);
  Queue_Choices("Yes\nNo\n", 2, -1);
  Frame(nullptr, &window);
  EXPECT_EQ(window.cursor_alpha, 252);
  EXPECT_EQ(window.open, 1);
  EXPECT_EQ(window.placed, 1);
  EXPECT_EQ(window.open_delay, 4);
  EXPECT_EQ(The_Runtime_State.window_active, 1);
  std::vector<int> alphas, cursor;
  for (int i = 0; i < 8; ++i) {
    Frame(nullptr, &window);
    alphas.push_back(window.alpha);
    cursor.push_back(window.cursor_alpha);
  }
  EXPECT_EQ(alphas, (std::vector<int>{0, 0, 0, 0, 64, 128, 192, 255}));
  EXPECT_EQ(cursor, (std::vector<int>{249, 246, 243, 240, 237, 234, 231, 228}));
  EXPECT_EQ(The_Runtime_State.choice_value, 0);
  // Centred on 10 chips across, 170 down; the text one margin lower.
  EXPECT_EQ(window.x, 160 - window.width / 2);
  EXPECT_EQ(window.y, 170 - window.height / 2);
  EXPECT_FLOAT_EQ(window.text_box.y, float(window.y + The_Screen_State.choice_spacing[1]));
}

// A choice a game hides by an empty text can never be chosen: the list
// opens past it, the cursor steps over it both ways (wrapping to the last
// choice that has text), and the mouse over its place picks no empty choice.
TEST_F(Choice_Window_Test, EmptyChoicesAreSkippedWhenOpeningMovingAndUnderTheMouse) {
  struct Case {
    std::vector<std::string> texts;
    int32_t opened;                                // the choice selected when the list opens
    std::vector<std::pair<int32_t, int32_t>> keys; // direction, then the selection
  };
  const Case cases[] = {
      {{"Yes", "", "No"}, 0, {{2, 2}, {2, 0}, {8, 2}, {8, 0}}},
      {{"Yes", "No"}, 0, {{8, 1}, {2, 0}, {2, 1}, {2, 0}}},
      {{"", "Yes", "No"}, 1, {{8, 2}, {2, 1}, {8, 2}}},
      {{"First", "", "Third", "Fourth", ""}, 0, {{8, 3}, {2, 0}, {2, 2}}},
  };
  for (const Case& c : cases) {
    const std::string name = c.texts[0] + "|" + c.texts[1];
    Choice_Window window;
    sounds.clear();
    Show_Choices(c.texts);
    Open_List(*this, window);
    ASSERT_EQ(window.open, 1) << name;
    EXPECT_EQ(window.selected, c.opened) << name;
    for (const auto& [direction, selected] : c.keys) {
      Frame(nullptr, &window, 0, 0, direction);
      EXPECT_EQ(window.selected, selected) << name << " after " << direction;
      EXPECT_EQ(The_Runtime_State.choice_value, selected) << name;
    }
    // The mouse down the whole window never selects an empty choice.
    The_Screen_State.window_update_value = 1;
    const Choice_Rect frame = window.Frame_Rectangle();
    The_Input_State.mouse_x = (frame.left + frame.right) / 2;
    for (int y = frame.top - 4; y <= frame.bottom + 4; ++y) {
      The_Input_State.mouse_y = y;
      Frame(nullptr, &window);
      ASSERT_FALSE(c.texts[size_t(window.selected)].empty()) << name << " mouse at " << y;
    }
    The_Screen_State.window_update_value = 0;
    const int32_t picked = window.selected;
    Frame(nullptr, &window, 1);
    EXPECT_EQ(window.open, 0) << name;
    EXPECT_EQ(owner.Branch_States[0], picked + 2) << name; // the selection + 2
    EXPECT_EQ(owner.Waiting_Message, 0);
    EXPECT_EQ(sounds.size(), c.keys.size() + 1) << name; // the cursor moves and the decision
    EXPECT_TRUE(The_Runtime_State.pending_choice_text.empty());
    EXPECT_EQ(The_Runtime_State.choice_link, nullptr);
  }
}

// The choice result (system value 20) is the selection only while a list is
// open; once it closes it is -1 again.
TEST_F(Choice_Window_Test, TheChoiceResultIsMinusOneOnceTheListCloses) {
  Choice_Window window;
  EXPECT_EQ(Get_System_Variable(20), -1);
  Show_Choices({"Tea", "Coffee"});
  Open_List(*this, window);
  Frame(nullptr, &window, 0, 0, 2);
  EXPECT_EQ(Get_System_Variable(20), 1);
  Frame(nullptr, &window, 1);
  EXPECT_EQ(owner.Branch_States[0], 3);
  Frame(nullptr, &window);
  EXPECT_EQ(Get_System_Variable(20), -1);
  for (int i = 0; i < 3; ++i) Frame(nullptr, &window);
  EXPECT_EQ(Get_System_Variable(20), -1);
}

TEST_F(Choice_Window_Test, CancelAndTheExtraKeysByTheListsSettings) {
  struct Case {
    const char* name;
    int cancel, options;
    uint8_t cancel_key, left, right;
    int32_t branch; // -1: the list stays open
  };
  const Case cases[] = {
      {"cancel not allowed", -1, 0, 1, 0, 0, -1},         {"cancel gives its value", 1, 0, 1, 0, 0, 3},
      {"left without option bit 0", -1, 0, 0, 1, 0, -1},  {"left with option bit 0", -1, 1, 0, 1, 0, 100},
      {"right without option bit 1", -1, 1, 0, 0, 1, -1}, {"right with option bit 1", -1, 2, 0, 0, 1, 101},
  };
  for (const Case& c : cases) {
    Choice_Window window;
    owner.Branch_States[1] = -1;
    sounds.clear();
    Queue_Choices("A\nB\n", 2, c.cancel, c.options);
    Open_List(*this, window);
    The_Input_State.left_new = c.left;
    The_Input_State.right_new = c.right;
    Frame(nullptr, &window, 0, c.cancel_key);
    EXPECT_EQ(owner.Branch_States[1], c.branch) << c.name;
    EXPECT_EQ(window.open, c.branch == -1 ? 1 : 0) << c.name;
    EXPECT_EQ(sounds, c.branch == -1 ? std::vector<int32_t>{} : std::vector<int32_t>{3}) << c.name;
    window.Close();
  }
}

TEST_F(Choice_Window_Test, AForcedCloseGivesOneHundredOnlyWithOptionBitTwo) {
  for (int options : {0, 4}) {
    Choice_Window window;
    Queue_Choices("A\nB\n", 2, -1, options);
    The_Screen_State.choice_open_value = 1;
    Open_List(*this, window);
    EXPECT_EQ(window.selected, 1);
    The_Runtime_State.choice_forced_close = 1;
    Frame(nullptr, &window);
    EXPECT_EQ(window.open, 0);
    EXPECT_EQ(owner.Branch_States[1], options ? 102 : 3);
    EXPECT_EQ(The_Runtime_State.choice_forced_close, 0);
  }
}

TEST_F(Choice_Window_Test, TheMouseSelectsTheChoiceUnderItAndClicks) {
  Choice_Window window;
  Queue_Choices("Apples\nPears\nPlums\n", 3, 0);
  Open_List(*this, window);
  const Choice_Rect second = window.Choice_Rectangle(1);
  The_Input_State.mouse_x = (second.left + second.right) / 2;
  The_Input_State.mouse_y = (second.top + second.bottom) / 2;
  Frame(nullptr, &window);
  EXPECT_EQ(window.selected, 0); // the mouse acts only when the screen state lets it
  The_Screen_State.window_update_value = 1;
  Frame(nullptr, &window);
  EXPECT_EQ(window.selected, 1);
  The_Input_State.mouse_left_new = 1;
  Frame(nullptr, &window);
  EXPECT_EQ(owner.Branch_States[1], 3);
  EXPECT_EQ(sounds, (std::vector<int32_t>{1}));
}

TEST_F(Choice_Window_Test, AListWithAMessageWaitsForItAndClosesIt) {
  Message_Window message;
  Choice_Window window;
  Event_Interpreter& o = owner;
  Queue_Message("Pick one");
  Queue_Choices("A\nB\n", 2, -1);
  The_Runtime_State.choices_with_message = 1;
  The_Runtime_State.Link_Message_Window(1, &o);
  Frame(&message, &window);
  EXPECT_EQ(window.open, 0); // the message is still being shown
  EXPECT_EQ(The_Runtime_State.choice_value, -1);
  int frames = 0;
  while (!window.open && frames < 30) Frame(&message, &window), ++frames;
  ASSERT_EQ(window.open, 1);
  EXPECT_EQ(message.open, 1);
  for (int i = 0; i < 4; ++i) Frame(&message, &window);
  Frame(&message, &window, 0, 0, 2);
  Frame(&message, &window, 1);
  EXPECT_EQ(window.open, 0);
  EXPECT_EQ(message.open, 0); // closed with the list in the same step
  EXPECT_EQ(owner.Branch_States[1], 3);
  EXPECT_EQ(The_Runtime_State.choices_with_message, 0);
}

// A damaged command: a count of 0, or more choices than lines, never
// divides by zero nor reads outside the line tables.
TEST_F(Choice_Window_Test, ACountThatDoesNotMatchTheLinesStaysInsideTheTables) {
  for (int count : {0, 5, 15}) {
    Choice_Window window;
    Queue_Choices("Only\n", count, -1);
    The_Screen_State.choice_open_value = 4;
    Open_List(*this, window);
    for (int32_t direction : {8, 8, 2, 2, 2}) Frame(nullptr, &window, 0, 0, direction);
    EXPECT_GE(window.selected, 0) << count;
    EXPECT_LT(size_t(window.selected), window.text_box.line_heights.size()) << count;
    const int32_t picked = window.selected;
    Frame(nullptr, &window, 1);
    EXPECT_EQ(owner.Branch_States[1], picked + 2) << count;
  }
}

// A choice text holding a line break lays out more lines than there are
// choices: the lines past the count are not choices and do not make the
// window taller.
TEST_F(Choice_Window_Test, LinesPastTheChoiceCountDoNotMakeTheWindowTaller) {
  int32_t heights[2] = {};
  const char* texts[2] = {"A\nB\n", "A\nB\nC\n"};
  for (int i = 0; i < 2; ++i) {
    Choice_Window window;
    Queue_Choices(texts[i], 2, -1);
    Open_List(*this, window);
    heights[i] = window.height;
    window.Close();
  }
  EXPECT_GT(heights[0], 0);
  EXPECT_EQ(heights[1], heights[0]);
}

// A reload that brings a cursor of fewer frames starts its animation over,
// and a tick past the frames draws the last frame.
TEST_F(Choice_Window_Test, TheCursorFrameStaysInsideTheFramesAfterAReload) {
  Demo_Canvas four(12, 48, 0xFF00FF00);
  ASSERT_TRUE(four.Save_Png(folder + "Data/cursor4.png"));
  Set_Images("key.png", 4, "cursor4.png", 4);
  Choice_Window window;
  EXPECT_EQ(window.cursor_graphs.size(), size_t(1 + 4 * 9));
  window.cursor_tick = 19;
  Set_Images("key.png", 4, "cursor.png", 1);
  window.Load_Window_Image();
  EXPECT_EQ(window.cursor_tick, 0);
  EXPECT_EQ(window.cursor_graphs.size(), size_t(10));
  Queue_Choices("A\nB\n", 2, -1);
  The_Screen_State.choice_place_flag = 0;
  Open_List(*this, window);
  window.cursor_tick = 19;
  Frame(nullptr, &window); // draws frame 0, not cells 28 .. 36
  const Choice_Rect r = window.Choice_Rectangle(0);
  EXPECT_NE(Graph_Get_Pixel(Back_Buffer_Screen, r.left + 2, r.top + 2) & 0xFFFFFF, 0u);
}

TEST_F(Choice_Window_Test, ACursorTooShortForItsFramesIsReported) {
  Set_Images("key.png", 4, "cursor.png", 8); // 12 pixels for 24 rows of cells
  Choice_Window window;
  const std::string reports = Take_Reports();
  EXPECT_NE(reports.find("type 10"), std::string::npos) << reports;
  EXPECT_NE(reports.find("choice cursor"), std::string::npos) << reports;
  EXPECT_EQ(window.cursor_cell_height, 0);
  Queue_Choices("A\nB\n", 2, -1);
  Open_List(*this, window);
  Frame(nullptr, &window);
  Frame(nullptr, &window, 1);
  EXPECT_EQ(owner.Branch_States[1], 2);
}

TEST(Choice_Cursor_Blend, AValueThatNamesNoModeDrawsAsAlpha) {
  struct Case {
    int32_t draw_value;
    int mode;
  };
  const Case cases[] = {{-1, Blend_None},       {0, Blend_Alpha},           {1, Blend_Add},
                        {2, Blend_Subtract},    {9, Blend_Inverted_Source}, {10, Blend_Multiply},
                        {3, Blend_Alpha},       {-5, Blend_Alpha},          {1000, Blend_Alpha},
                        {INT_MAX, Blend_Alpha}, {INT_MIN, Blend_Alpha}};
  for (const Case& c : cases) EXPECT_EQ(Choice_Cursor_Blend_Mode(c.draw_value), c.mode) << c.draw_value;
}

} // namespace
