// The screenshot keys through real X key events: a private X server, the
// game's window on it, and key presses sent through the server's test
// extension as a keyboard would send them.
#include <gtest/gtest.h>

#if PLAYER_TEST_X11
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/input.h"
#include "platform/window.h"
#include "x_server.h"

namespace {

// Sets an environment variable for the test's time and puts it back after.
class Scoped_Env {
public:
  Scoped_Env(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) had_ = true, old_ = old;
    setenv(name, value, 1);
  }
  ~Scoped_Env() {
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }

private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

// Pumps the window's events for up to a second until the key reads as down.
bool Key_Seen_Down(int index) {
  uint8_t table[256] = {};
  for (int i = 0; i < 100; ++i) {
    Message_Process();
    Key_Get_State_All(table);
    if (table[index]) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

} // namespace

TEST(X_Keys_Test, PrintScreenScrollLockAndPauseReachTheKeyTableFromRealXEvents) {
  X_Server server;
  if (!server.Started()) GTEST_SKIP() << "no X server can be started here (Xvfb)";
  Scoped_Env display("DISPLAY", server.Display().c_str());
  Scoped_Env driver("SDL_VIDEODRIVER", "x11");
  Library_End();
  Screen_Set_Mode(640, 480, 32, 60);
  Window_Set_Size_Scale(1.0);
  ChangeWindowMode(true);
  ASSERT_EQ(Library_Init(), 0);
  ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");

  Display* x = XOpenDisplay(server.Display().c_str());
  ASSERT_NE(x, nullptr);
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  ASSERT_TRUE(XTestQueryExtension(x, &event_base, &error_base, &major, &minor));
  // The game's window takes the keyboard, as a window manager gives it on a click.
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  auto* window = static_cast<SDL_Window*>(Window_Get_Main_Handle());
  ASSERT_TRUE(window && SDL_GetWindowWMInfo(window, &info));
  for (int i = 0; i < 50; ++i) Message_Process();
  XSetInputFocus(x, info.info.x11.window, RevertToParent, CurrentTime);
  XSync(x, False);
  for (int i = 0; i < 20; ++i) {
    Message_Process();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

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
    const KeyCode code = XKeysymToKeycode(x, c.key);
    ASSERT_NE(code, 0) << c.name << " has no key on the server's keyboard";
    Input_Taps_Read();
    XTestFakeKeyEvent(x, code, True, CurrentTime);
    XSync(x, False);
    EXPECT_TRUE(Key_Seen_Down(c.index)) << c.name;
    XTestFakeKeyEvent(x, code, False, CurrentTime);
    XSync(x, False);
    for (int i = 0; i < 10; ++i) Message_Process();
    Input_Taps_Read();
  }
  XCloseDisplay(x);
  Library_End();
}
#else
TEST(X_Keys_Test, PrintScreenScrollLockAndPauseReachTheKeyTableFromRealXEvents) {
  GTEST_SKIP() << "built without Xlib's test extension (libxtst-dev)";
}
#endif
