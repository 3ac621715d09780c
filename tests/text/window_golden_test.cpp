// Golden frames of the demo game with its greeting: the message window while
// the text is shown, then the message with its open choice window; and the
// greeting of a game set to Japanese.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/window.h"
#include "support/demo_game.h"
#include "support/demo_run.h"
#include "support/screen_golden.h"

namespace {

struct Captured_Frame {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

// The frame the last flip presented (the one drawn in the previous step).
Captured_Frame Presented_Pixels() {
  const Presented_Frame& frame = Screen_Get_Presented_Frame();
  return {frame.width, frame.height, frame.pixels};
}

TEST(Window_Golden_Test, TheDemoGreetingShowsItsMessageAndThenItsChoices) {
  Captured_Frame message, choice;
  Demo_Run run = Run_Demo_Game(
      [&](const Demo_Run& r) {
        if (r.frames == 6) message = Presented_Pixels();
        if (r.frames < 40) return true;
        choice = Presented_Pixels();
        return false;
      },
      {.tag = "window_golden"});
  ASSERT_TRUE(run.made);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(run.boxes.empty());
  for (const std::string& report : run.reports) ADD_FAILURE() << report;
  EXPECT_TRUE(Matches_Shell_Golden("demo_message", message.pixels, message.width, message.height));
  EXPECT_TRUE(Matches_Shell_Golden("demo_choice", choice.pixels, choice.width, choice.height));
}

// A game whose Game.dat sets the Japanese message language greets in Japanese
// on a Japanese desktop (elsewhere the player shows a Japanese game in English).
TEST(Window_Golden_Test, TheJapaneseDemoGreetsInJapanese) {
  const char* old = getenv("LC_ALL");
  const std::string saved = old ? old : "";
  setenv("LC_ALL", "ja_JP.UTF-8", 1);
  Captured_Frame choice;
  Demo_Run run = Run_Demo_Game(
      [&](const Demo_Run& r) {
        if (r.frames < 40) return true;
        choice = Presented_Pixels();
        return false;
      },
      {.tag = "window_golden_ja", .language = Demo_Japanese});
  if (old)
    setenv("LC_ALL", saved.c_str(), 1);
  else
    unsetenv("LC_ALL");
  ASSERT_TRUE(run.made);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_TRUE(run.boxes.empty());
  for (const std::string& report : run.reports) ADD_FAILURE() << report;
  EXPECT_TRUE(Matches_Shell_Golden("demo_choice_japanese", choice.pixels, choice.width, choice.height));
}

} // namespace
