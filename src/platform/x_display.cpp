// The player's handlers of Xlib's faults: a refused request, the window gone, the
// connection lost.
#include "platform/x_display.h"
#include "platform/process.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <SDL.h>
// Xlib's types, last: its macros (None, Status, Bool) would rename words above.
#include <SDL_syswm.h>

namespace {

using X_Error_Handler = int (*)(Display*, XErrorEvent*);
using X_IO_Error_Handler = int (*)(Display*);

void (*on_lost)() = nullptr;
// Xlib's own handler of a lost connection, for a loss that `on_lost` does
// not end; and the process that took the handlers over.
X_IO_Error_Handler xlib_io_error_handler = nullptr;
pid_t display_owner = 0;
// The X window of the game (0: none).
std::atomic<unsigned long> watched{0};
bool refusal_noted = false, window_gone_noted = false;

// Xlib has lost the display: the handler must not return into it. A copy
// of the player that shows a box has lost its own connection: it ends
// there, as its player ends, without the destructors of the player's
// objects.
extern "C" int On_Display_Lost(Display* display) {
  if (getpid() != display_owner) _exit(1);
  if (on_lost) on_lost();
  return xlib_io_error_handler ? xlib_io_error_handler(display) : 0;
}

// The server refused a request: what the request asked for is not done,
// and the player goes on (Xlib's own handler would end the process). No
// request of the display may be made from here.
extern "C" int On_Request_Refused(Display*, XErrorEvent* error) {
  if (getpid() != display_owner) _exit(1);
  const unsigned long window = watched.load();
  const bool window_gone = window != 0 && error->resourceid == window &&
                           (error->error_code == BadWindow || error->error_code == BadDrawable);
  if (window_gone) {
    Process_Request_End(Process_End_Closed);
    if (!window_gone_noted)
      std::fputs("The game's window was destroyed by another program: the player ends as when its "
                 "window is closed.\n",
                 stderr);
    window_gone_noted = true;
  } else if (!refusal_noted) {
    std::fprintf(
        stderr,
        "The display refused a request of the player (X error %d, request %d.%d): the player goes on "
        "without it. Later refusals are not reported.\n",
        int(error->error_code), int(error->request_code), int(error->minor_code));
    refusal_noted = true;
  }
  return 0;
}

// Whether the window library, not started yet, may run on X.
bool May_Run_On_X() {
  if (!std::getenv("DISPLAY")) return false;
  const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER); // the environment's too
  return !asked || !*asked || std::strstr(asked, "x11") != nullptr;
}

} // namespace

void X_Display_Catch_Faults(void (*lost)()) {
  on_lost = lost;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver ? std::strcmp(driver, "x11") != 0 : !May_Run_On_X()) return;
  // Held for the run: the handlers stay set in it while the window library
  // unloads and loads it again.
  static void* x11 = nullptr;
  if (!x11) x11 = dlopen("libX11.so.6", RTLD_LAZY);
  if (!x11) return;
  using Set_Error_Handler = X_Error_Handler (*)(X_Error_Handler);
  using Set_IO_Error_Handler = X_IO_Error_Handler (*)(X_IO_Error_Handler);
  auto set_error = reinterpret_cast<Set_Error_Handler>(dlsym(x11, "XSetErrorHandler"));
  auto set_io_error = reinterpret_cast<Set_IO_Error_Handler>(dlsym(x11, "XSetIOErrorHandler"));
  if (!set_error || !set_io_error) return;
  set_error(On_Request_Refused); // the one it replaces is never called: it ends the process
  const X_IO_Error_Handler before = set_io_error(On_Display_Lost);
  if (before != On_Display_Lost) xlib_io_error_handler = before;
  display_owner = getpid();
}

void X_Display_Watch_Window(SDL_Window* window) {
  unsigned long id = 0;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window && SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11)
    id = static_cast<unsigned long>(info.info.x11.window);
  watched = id;
}
