// The message window's state machine with scripted keys: placing, reveal
// speed, the wait for a key, pauses, the closing code, forced closing, the
// key-wait cursor and its animation.
#include "data/graphic_cache.h"
#include "text/text_expand.h"
#include "window_fixture.h"

namespace {

using Message_Window_Test = Window_Test;

std::string Expand(const std::string& typed) {
  return Expand_Text_Codes(-1, -1, -1, false, false, nullptr, nullptr, false, typed);
}

TEST_F(Message_Window_Test, OpensAtTheDefaultPlaceRevealsAtTheSpeedAndClosesOnAKey) {
  Message_Window window;
  Queue_Message("Hello there"); // 11 bytes at 120 per 30 frames: 4 a frame
  Frame(&window, nullptr);
  EXPECT_EQ(window.open, 1);
  EXPECT_EQ(The_Runtime_State.window_active, 1);
  EXPECT_FLOAT_EQ(window.text_box.x, 8.0f);   // 320 / 40
  EXPECT_FLOAT_EQ(window.text_box.y, 152.0f); // 240 x 9.5 / 15
  EXPECT_EQ(window.start_delay, 1);
  Frame(&window, nullptr); // the start delay runs out
  EXPECT_EQ(window.start_delay, 0);
  // A key while the text is being revealed neither closes nor hurries it.
  Frame(&window, nullptr, 1);
  EXPECT_DOUBLE_EQ(window.text_box.shown, 4.0);
  EXPECT_EQ(window.open, 1);
  Frame(&window, nullptr);
  EXPECT_FALSE(window.text_box.Is_Fully_Shown());
  EXPECT_EQ(window.waiting, 0);
  Frame(&window, nullptr);
  EXPECT_TRUE(window.text_box.Is_Fully_Shown());
  EXPECT_EQ(window.waiting, 1);
  EXPECT_EQ(The_Runtime_State.message_complete, 1);
  for (int i = 0; i < 30; ++i) Frame(&window, nullptr); // waits as long as no key comes
  EXPECT_EQ(window.open, 1);
  EXPECT_EQ(owner.Waiting_Message, 1);
  Frame(&window, nullptr, 0, 1); // the cancel key closes too
  EXPECT_EQ(window.open, 0);
  EXPECT_EQ(owner.Waiting_Message, 0);
  EXPECT_TRUE(The_Runtime_State.pending_message_text.empty());
  EXPECT_EQ(The_Runtime_State.message_link, nullptr);
  EXPECT_EQ(The_Runtime_State.window_active, 0);
}

TEST_F(Message_Window_Test, APauseHoldsUntilAKeyAndTheClosingCodeNeedsNone) {
  Message_Window window;
  Queue_Message(Expand("One\\!Two"));
  int frames = 0;
  while (!window.text_box.paused && frames < 60) Frame(&window, nullptr), ++frames;
  ASSERT_EQ(window.text_box.paused, 1);
  for (int i = 0; i < 10; ++i) Frame(&window, nullptr);
  EXPECT_EQ(window.text_box.paused, 1);
  EXPECT_EQ(window.waiting, 1);
  Frame(&window, nullptr, 1);
  EXPECT_EQ(window.text_box.paused, 0);
  EXPECT_EQ(window.open, 1); // the key released the pause, it did not close
  frames = 0;
  while (!window.text_box.Is_Fully_Shown() && frames < 60) Frame(&window, nullptr), ++frames;
  EXPECT_EQ(window.open, 1);

  Message_Window closing;
  Queue_Message(Expand("Bye\\^"));
  frames = 0;
  do {
    Frame(&closing, nullptr);
    ++frames;
  } while (closing.open && frames < 60);
  EXPECT_EQ(closing.open, 0); // no key was pressed
  EXPECT_LT(frames, 10);
  EXPECT_EQ(owner.Waiting_Message, 0);
}

TEST_F(Message_Window_Test, ForcedCloseEndsAMessageUnlessChoicesCameWithIt) {
  Message_Window window;
  Queue_Message("Stop");
  Frame(&window, nullptr);
  Frame(&window, nullptr);
  The_Runtime_State.message_forced_close = 1;
  Frame(&window, nullptr);
  EXPECT_EQ(window.open, 0);
  EXPECT_EQ(owner.Waiting_Message, 0);
  EXPECT_EQ(The_Runtime_State.message_forced_close, 0);

  Queue_Message("With choices");
  The_Runtime_State.choices_with_message = 1;
  for (int i = 0; i < 10; ++i) Frame(&window, nullptr, i == 9 ? 1 : 0);
  The_Runtime_State.message_forced_close = 1;
  Frame(&window, nullptr, 1);
  EXPECT_EQ(window.open, 1); // neither the flag nor a key closes it
  EXPECT_EQ(window.waiting, 0);
  The_Runtime_State.close_with_choice = 1; // the choice list closed
  Frame(&window, nullptr);
  EXPECT_EQ(window.open, 0);
  EXPECT_EQ(The_Runtime_State.close_with_choice, 0);
}

TEST_F(Message_Window_Test, TheKeyCursorShowsEachOfFourFramesForFiveUpdates) {
  Message_Window window;
  ASSERT_EQ(window.cursor_loaded, 1);
  EXPECT_EQ(window.cursor_frames, 4);
  EXPECT_EQ(window.cursor_width, 16);
  The_Screen_State.message_sizes[0] = 100;
  Queue_Message("A");
  Frame(&window, nullptr);
  for (int i = 0; i < 3; ++i) Frame(&window, nullptr);
  ASSERT_EQ(window.waiting, 1);
  std::vector<int> ticks;
  for (int i = 0; i < 21; ++i) {
    Screen_Clear();
    Frame(&window, nullptr);
    ticks.push_back(window.cursor_tick);
    // The frame of the tick, at the centre x 100 and 240 x 14.2 / 15 = 227 down.
    EXPECT_EQ(Graph_Get_Pixel(Back_Buffer_Screen, 100, 230) & 0xFFFFFF,
              Key_Cursor_Colours[window.cursor_tick / 5] & 0xFFFFFF)
        << "tick " << window.cursor_tick;
  }
  EXPECT_EQ(ticks[size_t(20)], ticks[0]);                                 // a cycle of 20 updates
  EXPECT_EQ(Graph_Get_Pixel(Back_Buffer_Screen, 91, 230) & 0xFFFFFF, 0u); // left edge 100 - 8
}

TEST_F(Message_Window_Test, ACursorThatFailsToLoadShowsNoneButTheWindowStillWaits) {
  Set_Images("missing.png", 4, "cursor.png", 1);
  Message_Window window;
  EXPECT_EQ(window.cursor_loaded, 0);
  EXPECT_EQ(window.cursor_graph, -1);
  Queue_Message("A");
  for (int i = 0; i < 10; ++i) Frame(&window, nullptr);
  EXPECT_EQ(window.open, 1);
  EXPECT_EQ(window.waiting, 1);
  Frame(&window, nullptr, 1);
  EXPECT_EQ(window.open, 0);
}

TEST_F(Message_Window_Test, AMouseClickActsAsAKeyOnlyWhenTheScreenStateAllowsIt) {
  Message_Window window;
  Queue_Message("A");
  for (int i = 0; i < 5; ++i) Frame(&window, nullptr);
  The_Input_State.mouse_left_new = 1;
  Frame(&window, nullptr);
  EXPECT_EQ(window.open, 1);
  The_Screen_State.window_update_value = 1;
  The_Input_State.mouse_left_new = 1;
  Frame(&window, nullptr);
  EXPECT_EQ(window.open, 0);
}

TEST_F(Message_Window_Test, ResetReturnsToClosedWithoutReleasingTheInterpreter) {
  Message_Window window;
  Queue_Message("A");
  Frame(&window, nullptr);
  window.Reset();
  EXPECT_EQ(window.open, 0);
  EXPECT_EQ(window.placed, 0);
  EXPECT_EQ(owner.Waiting_Message, 1);
}

// A missing image in a message is reported once, not at every frame it
// stays on the screen nor in the next message that shows it; once the
// graphics were released it is reported again.
TEST_F(Message_Window_Test, AMissingImageIsReportedOnceUntilTheGraphicsAreReleased) {
  auto text_reports = [this] {
    const std::string log = Take_Reports();
    int n = 0;
    for (size_t at = log.find("\\img,\\imgS"); at != std::string::npos; at = log.find("\\img,\\imgS", at + 1))
      ++n;
    return n;
  };
  Message_Window window;
  for (int message = 0; message < 3; ++message) {
    if (message == 2) Release_All_Graphics();
    Queue_Message(Expand("Look: \\img[Picture/none.png] and \\img[Picture/gone.png]"));
    for (int i = 0; i < 30; ++i) Frame(&window, nullptr);
    EXPECT_EQ(window.waiting, 1);
    EXPECT_EQ(text_reports(), message == 1 ? 0 : 2) << "message " << message;
    Frame(&window, nullptr, 1);
    EXPECT_EQ(window.open, 0);
  }
}

} // namespace
