// The game's window on a private X server, for the tests of real X events:
// the test's own connection to the server is the person at it, who presses
// keys and mouse buttons through the server's test extension as a keyboard
// and a mouse send them, and looks at what the screen shows. The game's
// window has the keyboard, as a window manager gives it on a click.
//
// Only where Xlib's test extension was found (PLAYER_TEST_X11). Include it
// after the player's headers: Xlib's macros (None, Status, Bool) would
// rename the player's words.
#pragma once

#include <SDL.h>
#include <SDL_syswm.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/window.h"
#include "support/scoped_env.h"
#include "x_server.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

class X_Game_Window {
public:
  // The window library started on the server at a screen of width x height
  // (window size scale 1). Open() is false where no server comes up.
  X_Game_Window(int width, int height)
      : display_("DISPLAY", server_.Started() ? server_.Display().c_str() : ""),
        driver_("SDL_VIDEODRIVER", "x11"), renderer_("SDL_RENDER_DRIVER", "software"),
        framebuffer_("SDL_FRAMEBUFFER_ACCELERATION", "0") {
    if (!server_.Started()) return;
    Library_End();
    Screen_Set_Mode(width, height, 32, 60);
    Window_Set_Size_Scale(1.0);
    ChangeWindowMode(true);
    if (Library_Init() != 0) return;
    x_ = XOpenDisplay(server_.Display().c_str());
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    auto* window = static_cast<SDL_Window*>(Window_Get_Main_Handle());
    if (!x_ || !XTestQueryExtension(x_, &event_base, &error_base, &major, &minor) || !window ||
        !SDL_GetWindowWMInfo(window, &info))
      return;
    game_ = info.info.x11.window;
    for (int i = 0; i < 50; ++i) Message_Process();
    Focus(game_);
    Pump_For(std::chrono::milliseconds(200));
  }
  ~X_Game_Window() {
    if (x_) XCloseDisplay(x_);
    Library_End();
  }
  X_Game_Window(const X_Game_Window&) = delete;
  X_Game_Window& operator=(const X_Game_Window&) = delete;

  bool Server_Started() const { return server_.Started(); }
  // The window is up on the server and the test can send it events.
  bool Open() const { return game_ != 0; }
  // The test's connection; one thread at a time uses it.
  Display* X() const { return x_; }
  Window Game() const { return game_; }

  // A key of the keyboard (an X key symbol) goes down or up.
  void Key(KeySym key, bool down) {
    XTestFakeKeyEvent(x_, XKeysymToKeycode(x_, key), down ? True : False, CurrentTime);
    XSync(x_, False);
  }
  // The keyboard to `window` (None: to no window), as a window manager
  // gives it on a click.
  void Focus(Window window) {
    XSetInputFocus(x_, window, RevertToParent, CurrentTime);
    XSync(x_, False);
  }
  // A key held down repeats after `delay_ms`, then every `interval_ms`.
  void Set_Key_Repeat(int delay_ms, int interval_ms) {
    XAutoRepeatOn(x_);
    XkbSetAutoRepeatRate(x_, XkbUseCoreKbd, unsigned(delay_ms), unsigned(interval_ms));
    XSync(x_, False);
  }
  // The pointer to (x, y) of `window`.
  void Move_To(Window window, int x, int y) {
    int root_x = 0, root_y = 0;
    Window child = 0;
    XTranslateCoordinates(x_, window, DefaultRootWindow(x_), x, y, &root_x, &root_y, &child);
    XTestFakeMotionEvent(x_, DefaultScreen(x_), root_x, root_y, CurrentTime);
    XSync(x_, False);
  }
  // Mouse button 1 (left), 2 (middle) or 3 (right) goes down or up.
  void Button(unsigned button, bool down) {
    XTestFakeButtonEvent(x_, button, down ? True : False, CurrentTime);
    XSync(x_, False);
  }

  // The colours (0xRRGGBB) the screen shows over `window`, row by row; empty
  // when it cannot be read.
  std::vector<uint32_t> Pixels(Window window, int* width, int* height) {
    std::vector<uint32_t> pixels;
    XWindowAttributes at;
    if (!XGetWindowAttributes(x_, window, &at) || at.map_state != IsViewable) return pixels;
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(x_, window, DefaultRootWindow(x_), 0, 0, &x, &y, &child);
    XImage* image = XGetImage(x_, DefaultRootWindow(x_), x, y, unsigned(at.width), unsigned(at.height),
                              AllPlanes, ZPixmap);
    if (!image) return pixels;
    *width = at.width, *height = at.height;
    pixels.resize(size_t(at.width) * size_t(at.height));
    for (int row = 0; row < at.height; ++row)
      for (int column = 0; column < at.width; ++column)
        pixels[size_t(row) * size_t(at.width) + size_t(column)] =
            uint32_t(XGetPixel(image, column, row)) & 0xFFFFFF;
    XDestroyImage(image);
    return pixels;
  }

  // The viewable top-level window titled `title` (a title of plain ASCII),
  // 0 when there is none.
  Window Window_Named(const std::string& title) {
    Window root = 0, parent = 0, *children = nullptr, found = 0;
    unsigned count = 0;
    if (!XQueryTree(x_, DefaultRootWindow(x_), &root, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
      XWindowAttributes at;
      XTextProperty name{};
      // The title's bytes, in whichever encoding it was stored: ASCII reads the same in each.
      if (children[i] != game_ && XGetWindowAttributes(x_, children[i], &at) && at.map_state == IsViewable &&
          XGetWMName(x_, children[i], &name) && name.value &&
          title == std::string(reinterpret_cast<const char*>(name.value), name.nitems))
        found = children[i];
      if (name.value) XFree(name.value);
    }
    if (children) XFree(children);
    return found;
  }

  // Serves the game's window (pumps its events) for `time`.
  static void Pump_For(std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    do {
      Message_Process();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < end);
  }
  // Serves the game's window until `seen` says so, for up to five seconds.
  static bool Pump_Until(const std::function<bool()>& seen) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!seen()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      Message_Process();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

private:
  X_Server server_;
  Scoped_Env display_, driver_;
  // The window library's own software renderer, presenting through the X
  // server's images: no GL driver is loaded in the test's process (the
  // window library unloads it at its end, and the leak check would count the
  // blocks that it keeps).
  Scoped_Env renderer_, framebuffer_;
  Display* x_ = nullptr;
  Window game_ = 0;
};
