// The desktop of a private X server as a window manager would handle it for
// the person at it, for the tests that play real player processes there: it
// finds a process's windows, gives them the focus, presses keys through the
// server's test extension, covers, minimises and closes windows, and cuts a
// program off its connection.
//
// Only where Xlib's test extension was found (PLAYER_TEST_X11). Include it
// after the player's headers: Xlib's macros (None, Status, Bool) would
// rename the player's words.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

class X_Desktop {
public:
  using Clock = std::chrono::steady_clock;

  explicit X_Desktop(const std::string& display) : x_(XOpenDisplay(display.c_str())) {
    XSetErrorHandler(Ignore_Errors); // a window may go away between two requests
  }
  ~X_Desktop() {
    if (x_) XCloseDisplay(x_);
  }
  X_Desktop(const X_Desktop&) = delete;
  X_Desktop& operator=(const X_Desktop&) = delete;
  bool Open() const { return x_ != nullptr; }

  // The mapped top-level windows the process `pid` shows, with their widths.
  struct Shown {
    Window window;
    int width;
  };
  std::vector<Shown> Windows_Of(pid_t pid) {
    std::vector<Shown> shown;
    const Atom pid_atom = XInternAtom(x_, "_NET_WM_PID", False);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(x_, DefaultRootWindow(x_), &root, &parent, &children, &count)) return shown;
    for (unsigned i = 0; i < count; ++i) {
      Atom type = 0;
      int format = 0;
      unsigned long items = 0, after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(x_, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                             &after, &data) == Success &&
          data && items == 1 && format == 32 && pid_t(*reinterpret_cast<unsigned long*>(data)) == pid) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(x_, children[i], &attributes) && attributes.map_state == IsViewable)
          shown.push_back({children[i], attributes.width});
      }
      if (data) XFree(data);
    }
    if (children) XFree(children);
    return shown;
  }

  // The top-level window the process `pid` shows now (mapped), or 0.
  Window Shown_Window(pid_t pid) {
    const std::vector<Shown> shown = Windows_Of(pid);
    return shown.empty() ? 0 : shown.front().window;
  }

  // The window of `pid` `width` pixels wide (any width: 0), once it is
  // mapped; 0 when none is shown by `deadline`.
  Window Window_Of(pid_t pid, Clock::time_point deadline, int width = 0) {
    for (;;) {
      for (const Shown& s : Windows_Of(pid))
        if (width == 0 || s.width == width) return s.window;
      if (Clock::now() >= deadline) return 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  // The mapped top-level windows that `owner` owns (their WM_TRANSIENT_FOR
  // names it): the boxes a program shows over its window, whichever process
  // shows them.
  std::vector<Window> Boxes_Over(Window owner) {
    std::vector<Window> boxes;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (owner == 0 || !XQueryTree(x_, DefaultRootWindow(x_), &root, &parent, &children, &count)) return boxes;
    for (unsigned i = 0; i < count; ++i) {
      Window for_window = 0;
      XWindowAttributes attributes;
      if (XGetTransientForHint(x_, children[i], &for_window) && for_window == owner &&
          XGetWindowAttributes(x_, children[i], &attributes) && attributes.map_state == IsViewable)
        boxes.push_back(children[i]);
    }
    if (children) XFree(children);
    return boxes;
  }

  // The keyboard focus to `window`, as a click on it gives.
  void Focus(Window window) {
    XSetInputFocus(x_, window, RevertToParent, CurrentTime);
    XSync(x_, False);
  }

  // A key pressed and let go on `window`, which gets the focus for it.
  void Tap(Window window, KeySym key) {
    Focus(window);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const KeyCode code = XKeysymToKeycode(x_, key);
    XTestFakeKeyEvent(x_, code, True, CurrentTime);
    XSync(x_, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(150)); // held across a few of the player's polls
    XTestFakeKeyEvent(x_, code, False, CurrentTime);
    XSync(x_, False);
  }

  // Another program's window takes the focus.
  void Focus_Another_Window() {
    if (!other_) {
      other_ = XCreateSimpleWindow(x_, DefaultRootWindow(x_), 0, 0, 200, 150, 0, 0, 0xFFFFFF);
      XMapRaised(x_, other_);
      XSync(x_, False);
    }
    Focus(other_);
  }

  // Another program's white window is dragged over all of `window` (the
  // focus stays), then away again.
  void Cover(Window window) {
    XWindowAttributes at;
    XGetWindowAttributes(x_, window, &at);
    cover_ = XCreateSimpleWindow(x_, DefaultRootWindow(x_), at.x, at.y, unsigned(at.width),
                                 unsigned(at.height), 0, 0, 0xFFFFFF);
    XMapRaised(x_, cover_);
    XSync(x_, False);
  }
  void Uncover() {
    XDestroyWindow(x_, cover_);
    XSync(x_, False);
    cover_ = 0;
  }

  // The colour (0xRRGGBB) the screen shows at the middle of `window`.
  uint32_t Middle_Colour(Window window) {
    XWindowAttributes at;
    if (!XGetWindowAttributes(x_, window, &at)) return 0;
    // Read from the screen (the root window), whichever window shows there.
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(x_, window, DefaultRootWindow(x_), at.width / 2, at.height / 2, &x, &y, &child);
    XImage* image = XGetImage(x_, DefaultRootWindow(x_), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0;
    const uint32_t colour = uint32_t(XGetPixel(image, 0, 0)) & 0xFFFFFF;
    XDestroyImage(image);
    return colour;
  }

  // Minimised from its title bar: the window is unmapped, and the focus
  // leaves it.
  void Minimise(Window window) {
    XUnmapWindow(x_, window);
    XSync(x_, False);
  }

  // The close button of the window's frame: the window is asked to close.
  void Press_Close(Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(x_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(x_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(x_, window, False, NoEventMask, &event);
    XSync(x_, False);
  }

  // The desktop cuts the window's program off its connection, as xkill or
  // a window manager's forced close does.
  void Cut_Off(Window window) {
    XKillClient(x_, window);
    XSync(x_, False);
  }

private:
  static int Ignore_Errors(Display*, XErrorEvent*) { return 0; }

  Display* x_;
  Window other_ = 0, cover_ = 0;
};
