// The screenshot keys through real X key events: a private X server, the
// game's window on it, and key presses sent through the server's test
// extension as a keyboard would send them.
#include <gtest/gtest.h>

#if PLAYER_TEST_X11
#include "platform/input.h"
#include "platform/window.h"
#include "x_game_window.h" // last: Xlib's macros

TEST(X_Keys_Test, PrintScreenScrollLockAndPauseReachTheKeyTableFromRealXEvents) {
  X_Game_Window w(640, 480);
  if (!w.Server_Started()) GTEST_SKIP() << "no X server can be started here (Xvfb)";
  ASSERT_TRUE(w.Open());
  ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");

  struct Case {
    KeySym key;
    int index;
    const char* name;
  };
  const Case cases[] = {
      {XK_Print, Key_Sysrq, "Print Screen"},
      {XK_Scroll_Lock, Key_Scroll, "Scroll Lock"},
      {XK_Pause, Key_Pause, "Pause"},
      {XK_F8, Key_F8, "F8"},
  };
  for (const Case& c : cases) {
    ASSERT_NE(XKeysymToKeycode(w.X(), c.key), 0) << c.name << " has no key on the server's keyboard";
    Input_Taps_Read();
    w.Key(c.key, true);
    EXPECT_TRUE(X_Game_Window::Pump_Until([&] {
      uint8_t table[256] = {};
      Key_Get_State_All(table);
      return table[c.index] != 0;
    })) << c.name;
    w.Key(c.key, false);
    for (int i = 0; i < 10; ++i) Message_Process();
    Input_Taps_Read();
  }
}
#else
TEST(X_Keys_Test, PrintScreenScrollLockAndPauseReachTheKeyTableFromRealXEvents) {
  GTEST_SKIP() << "built without Xlib's test extension (libxtst-dev)";
}
#endif
