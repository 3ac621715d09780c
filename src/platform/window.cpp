#include "platform/window.h"

#include <pthread.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define WINDOW_LEAK_CHECK_AT_END 1
#endif
#elif defined(__SANITIZE_ADDRESS__)
#define WINDOW_LEAK_CHECK_AT_END 1
#endif
#if WINDOW_LEAK_CHECK_AT_END
#include <dlfcn.h>
#include <link.h>

#include <set>
#include <string>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include <SDL.h>

#include "platform/back_buffer.h"
#include "platform/clock.h"
#include "platform/debug_panel.h"
#include "platform/graph.h"
#include "platform/input.h"
#include "platform/movie.h"
#include "platform/process.h"
#include "platform/thread_start.h"
#include "platform/x_display.h"

namespace {

struct Window_Service {
  // Settings, kept across Library_End and Library_Init.
  int width = 640, height = 480, depth = 32, refresh = 60;
  bool windowed = true;
  std::string title;
  double scale_x = 1.0, scale_y = 1.0;
  bool resizable = false;
  int style = 7;
  int display = -1;
  int sampling = 0; // 0 linear, 1 nearest
  Screen_Restore_Callback restore = nullptr;
  Window_Message_Hook hook = nullptr;
  int hook_handled = 0;
  void* dialog = nullptr;
  Window_Dialog_Event_Handler dialog_handler = nullptr;
  std::atomic<Uint32> dialog_id{0}; // the dialog window whose events its handler takes (0: none)
  Window_Display_Lost_Handler display_lost = nullptr;
  bool run_in_background = false;
  int use_hardware = 1, device_option = 0, device_kind = 0, icon_id = 0;
  bool keep_frame = false;    // copy every presented frame (Screen_Keep_Presented_Frame)
  bool pause_allowed = false; // tests: pause while inactive also on the dummy driver

  // Live state.
  bool initialised = false;
  bool started_video = false;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  int texture_width = 0, texture_height = 0;
  // Headless (the dummy driver) nobody sees the window: a flip uploads
  // nothing, and the frame goes to the renderer only when it is read back.
  bool headless = false;
  bool upload_pending = false;
  bool active = true;
  bool maximized = false;
  pthread_t thread{}; // the thread that opened the window, the only one that may pump it
  // Counts the times the window's events were read (on its thread only).
  std::atomic<uint32_t> serves{0};
  Present_Rect rect;
  Presented_Frame frame;
  int64_t last_flip_us = -1;    // clock at the last flip, for the movies
  bool repaint_pending = false; // the window was uncovered or restored since the last present
};

Window_Service service;

// While the window is open (and seen: not headless), the watcher notes each
// look interval in which the window was not served once: the next test of a
// request to end then reads its events itself. It is made once and never
// destroyed, so an exit from anywhere leaves no thread to join.
struct Serve_Watcher {
  std::thread thread;
  std::mutex mutex;
  std::condition_variable wake;
  bool stop = false;
};
Serve_Watcher& watcher = *new Serve_Watcher;

void Watch_Serves() {
  uint32_t seen = service.serves.load(std::memory_order_relaxed);
  std::unique_lock lock(watcher.mutex);
  while (!watcher.wake.wait_for(lock, std::chrono::milliseconds(Window_Look_Interval_Ms),
                                [] { return watcher.stop; })) {
    const uint32_t now = service.serves.load(std::memory_order_relaxed);
    if (now == seen) Process_Look_For_Close();
    seen = now;
  }
}

void Start_Watcher() {
  watcher.stop = false;
  Start_Thread(watcher.thread, Watch_Serves); // without it, only the window's own looks see a close
}

void Stop_Watcher() {
  if (!watcher.thread.joinable()) return;
  {
    std::lock_guard lock(watcher.mutex);
    watcher.stop = true;
  }
  watcher.wake.notify_one();
  watcher.thread.join();
}

void Note_Served() {
  service.serves.store(service.serves.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

// Every event as the window library queues it, on the thread that queues
// it: a close of the game's window (not of the dialog window, whose handler
// takes it), or the library's quit, asks the program to end at once, before
// any pump hands the event out.
int Note_Queued_Event(void*, SDL_Event* event) {
  const bool close = event->type == SDL_WINDOWEVENT && event->window.event == SDL_WINDOWEVENT_CLOSE &&
                     (event->window.windowID == 0 || event->window.windowID != service.dialog_id.load());
  if (close || event->type == SDL_QUIT) Process_Request_End(Process_End_Closed);
  return 1;
}

void Update_Dialog_Id() {
  service.dialog_id = service.dialog && service.dialog_handler
                          ? SDL_GetWindowID(static_cast<SDL_Window*>(service.dialog))
                          : 0;
}

// The display went away (Xlib's handler of a lost connection, which must
// not return into it): nothing of the window library may be touched again,
// so the window service forgets the window and every later call of it is
// harmless.
void Forget_The_Display() {
  service.initialised = service.started_video = false;
  service.window = nullptr;
  service.renderer = nullptr;
  service.texture = nullptr;
  Process_Request_End(Process_End_Asked);
  if (service.display_lost) service.display_lost();
}

bool Is_Dummy_Driver() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && std::strcmp(driver, "dummy") == 0;
}

int Window_Pixel_Width() { return std::max(1, int(std::lround(service.width * service.scale_x))); }
int Window_Pixel_Height() { return std::max(1, int(std::lround(service.height * service.scale_y))); }

int Display_Index() {
  int count = SDL_GetNumVideoDisplays();
  if (service.display < 0 || service.display >= count) return 0;
  return service.display;
}

void Call_Hook(uintptr_t command) {
  if (service.hook) service.hook(service.window, Window_Message_System_Command, command, 0);
}

bool Make_Texture() {
  if (service.texture) SDL_DestroyTexture(service.texture);
  service.texture = nullptr;
  if (!service.renderer) return false;
  service.texture = SDL_CreateTexture(service.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                      service.width, service.height);
  service.texture_width = service.texture ? service.width : 0;
  service.texture_height = service.texture ? service.height : 0;
  return service.texture != nullptr;
}

#if WINDOW_LEAK_CHECK_AT_END
// The libraries loaded now, by their paths.
std::set<std::string> Loaded_Libraries() {
  std::set<std::string> names;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) {
        if (info->dlpi_name && *info->dlpi_name)
          static_cast<std::set<std::string>*>(out)->insert(info->dlpi_name);
        return 0;
      },
      &names);
  return names;
}
#endif

// In a build with the leak check at the end of the process: the libraries
// that the window library loads as it starts (the GL driver and what it
// needs for the renderer, the session bus) stay loaded to the end.
// Unloaded as the window library ends, they would take with them the only
// pointers to the blocks they keep for the process's life, which the check
// would then report as the player's leaks.
struct Keep_Window_Libraries {
#if WINDOW_LEAK_CHECK_AT_END
  std::set<std::string> before = Loaded_Libraries();
  ~Keep_Window_Libraries() {
    for (const std::string& name : Loaded_Libraries())
      if (!before.count(name)) dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
  }
#endif
};

bool Make_Renderer() {
  if (service.texture) SDL_DestroyTexture(service.texture);
  service.texture = nullptr;
  if (service.renderer) SDL_DestroyRenderer(service.renderer);
  service.renderer = SDL_CreateRenderer(service.window, -1, SDL_RENDERER_ACCELERATED);
  if (!service.renderer) service.renderer = SDL_CreateRenderer(service.window, -1, SDL_RENDERER_SOFTWARE);
  // The renderer may have made the window anew.
  X_Display_Watch_Window(service.window);
  if (!service.renderer) return false;
  return Make_Texture();
}

void Apply_Window_Size() {
  if (!service.window || !service.windowed || service.maximized) return;
  SDL_SetWindowSize(service.window, Window_Pixel_Width(), Window_Pixel_Height());
}

void Output_Size(int* w, int* h) {
  *w = *h = 0;
  if (service.renderer && SDL_GetRendererOutputSize(service.renderer, w, h) == 0 && *w > 0 && *h > 0) return;
  if (service.window) SDL_GetWindowSize(service.window, w, h);
  if (*w <= 0 || *h <= 0) {
    *w = Window_Pixel_Width();
    *h = Window_Pixel_Height();
  }
}

void Update_Present_Rect() {
  int ow, oh;
  Output_Size(&ow, &oh);
  service.rect = Screen_Compute_Present_Rect(ow, oh, service.width, service.height);
}

// Puts a frame of the game's size into the texture (made anew for a new size).
void Upload_Frame(const uint32_t* pixels, int width, int height, int pitch) {
  if (!service.texture || service.texture_width != width || service.texture_height != height) {
    service.width = width;
    service.height = height;
    Make_Texture();
  }
  if (service.texture) SDL_UpdateTexture(service.texture, nullptr, pixels, pitch * 4);
}

// Headless the last flip's frame reaches the texture only when it is shown:
// the kept frame, else the back buffer as it stands.
void Upload_Pending_Frame() {
  if (!service.upload_pending) return;
  const Presented_Frame& f = service.frame;
  if (service.keep_frame && !f.pixels.empty()) {
    Upload_Frame(f.pixels.data(), f.width, f.height, f.width);
  } else {
    Pixel_View view = Back_Buffer_View();
    if (view.pixels) Upload_Frame(view.pixels, view.width, view.height, view.pitch);
  }
  service.upload_pending = false;
}

// Draws the last uploaded frame into the renderer's target, letterboxed.
void Render_Frame() {
  SDL_SetRenderDrawColor(service.renderer, 0, 0, 0, 255);
  SDL_RenderClear(service.renderer);
  Update_Present_Rect();
  if (!service.texture) return;
  SDL_SetTextureScaleMode(service.texture,
                          service.sampling == 1 ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
  SDL_Rect dst{service.rect.x, service.rect.y, service.rect.width, service.rect.height};
  SDL_RenderCopy(service.renderer, service.texture, nullptr, &dst);
}

// Presents the last flipped frame again (the window was uncovered while the
// game waits): no game frame runs.
void Repaint_Last_Frame() {
  service.repaint_pending = false;
  if (!service.renderer || service.frame.flip_count == 0) return;
  Upload_Pending_Frame();
  if (!service.texture) return;
  Render_Frame();
  SDL_RenderPresent(service.renderer);
  ++service.frame.present_count;
}

// The window an event belongs to (0: none, or the application).
Uint32 Event_Window_Id(const SDL_Event& event) {
  switch (event.type) {
  case SDL_WINDOWEVENT: return event.window.windowID;
  case SDL_KEYDOWN:
  case SDL_KEYUP: return event.key.windowID;
  case SDL_TEXTINPUT: return event.text.windowID;
  case SDL_TEXTEDITING: return event.edit.windowID;
  case SDL_MOUSEMOTION: return event.motion.windowID;
  case SDL_MOUSEBUTTONDOWN:
  case SDL_MOUSEBUTTONUP: return event.button.windowID;
  case SDL_MOUSEWHEEL: return event.wheel.windowID;
  default: return 0;
  }
}

// `take`, when given, receives the input events in place of the game.
void Handle_Window_Event(const SDL_Event& event, const std::function<void(const void*)>& take = {}) {
  if (service.dialog && service.dialog_handler) {
    Uint32 id = Event_Window_Id(event);
    if (id != 0 && id == SDL_GetWindowID(static_cast<SDL_Window*>(service.dialog))) {
      service.dialog_handler(&event);
      return;
    }
  }
  switch (event.type) {
  case SDL_QUIT: break; // noted as it was queued
  case SDL_WINDOWEVENT:
    switch (event.window.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED: service.active = true; break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      service.active = false;
      Input_Release_All();
      break;
    case SDL_WINDOWEVENT_MAXIMIZED:
      if (!service.maximized) Call_Hook(Window_Command_Maximize);
      service.maximized = true;
      break;
    case SDL_WINDOWEVENT_RESTORED:
      if (service.maximized) Call_Hook(Window_Command_Restore);
      service.maximized = false;
      service.repaint_pending = true;
      break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SHOWN: service.repaint_pending = true; break;
    default: break;
    }
    break;
  case SDL_RENDER_TARGETS_RESET:
  case SDL_RENDER_DEVICE_RESET:
    if (event.type == SDL_RENDER_DEVICE_RESET)
      Make_Renderer();
    else
      Make_Texture();
    if (service.restore) service.restore();
    break;
  default:
    if (take) {
      Input_Handle_Taken_Event(&event);
      take(&event);
    } else {
      Input_Handle_Event(&event);
    }
    break;
  }
}

// Handles the events that are there, then presents the last frame again
// where the window was uncovered. A wait that takes the input (a box) asks
// `done` before every event, and takes none after the one that ends it: the
// person meant those for the game. True when it so ended.
bool Serve_Pending_Events(const std::function<bool()>& done, const std::function<void(const void*)>& take) {
  const bool asks_each = take && done;
  bool finished = asks_each && done();
  SDL_Event event;
  while (!finished && SDL_PollEvent(&event)) {
    Handle_Window_Event(event, take);
    finished = asks_each && done();
  }
  Note_Served();
  if (service.repaint_pending) Repaint_Last_Frame();
  return finished;
}

// A game that does not run in the background stops while its window has no
// focus (never headless, where no window has it).
bool Pauses_Without_Focus() {
  return !service.run_in_background && (service.pause_allowed || !Is_Dummy_Driver());
}

} // namespace

// ---- Library life -------------------------------------------------------

int Library_Init() {
  if (service.initialised) return 0;
  const Keep_Window_Libraries keep;
  // A close noted was of the window before (it stays noted past its end,
  // which may come before the player ends): the new window has none.
  Process_Forget_Close();
  Uint32 systems = SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS;
  // Without a desktop session (and no driver asked for) run headless rather
  // than reach for the GPU or the console.
  if (!std::getenv("SDL_VIDEODRIVER") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
  // Pads are read whatever window has the focus; the input layer decides
  // what counts while the game window is inactive (headless runs have no focus).
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  X_Display_Catch_Faults(Forget_The_Display);
  if (SDL_InitSubSystem(systems) != 0) {
    // No display: carry on headless.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    if (SDL_InitSubSystem(systems) != 0 && SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
      return -1;
  }
  service.started_video = true;
  SDL_AddEventWatch(Note_Queued_Event, nullptr);
  X_Display_Catch_Faults(Forget_The_Display);
  // Shown once its renderer is made: the library may make the window anew
  // for it, and a close of the first one would be lost with it.
  Uint32 flags = SDL_WINDOW_HIDDEN;
  if (service.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (service.style == 2) flags |= SDL_WINDOW_BORDERLESS;
  if (!service.windowed) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  int display = Display_Index();
  service.window = SDL_CreateWindow(service.title.c_str(), SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                                    SDL_WINDOWPOS_CENTERED_DISPLAY(display), Window_Pixel_Width(),
                                    Window_Pixel_Height(), flags);
  if (!service.window) {
    SDL_DelEventWatch(Note_Queued_Event, nullptr);
    SDL_QuitSubSystem(systems);
    service.started_video = false;
    return -1;
  }
  Make_Renderer(); // without a renderer the frame is still kept for read-back
  SDL_ShowWindow(service.window);
  if (!Back_Buffer_Resize(service.width, service.height)) {
    Library_End();
    return -1;
  }
  service.headless = Is_Dummy_Driver();
  service.upload_pending = false;
  service.initialised = true;
  service.active = true;
  service.maximized = false;
  service.thread = pthread_self();
  service.frame = Presented_Frame{};
  service.last_flip_us = -1;
  service.repaint_pending = false;
  service.rect =
      Screen_Compute_Present_Rect(Window_Pixel_Width(), Window_Pixel_Height(), service.width, service.height);
  Input_Library_Init();
  Update_Dialog_Id();
  if (!service.headless) Start_Watcher();
  return 0;
}

int Library_End() {
  if (!service.initialised && !service.started_video) return 0;
  // A close that reached the window is noted before the window goes (a
  // restart that gives it back then ends rather than start anew).
  if (service.initialised) Window_Look_For_Close();
  Stop_Watcher();
  Input_Library_End();
  Debug_Panel_Close(); // the panel's window goes with the video layer
  X_Display_Watch_Window(nullptr);
  if (service.texture) SDL_DestroyTexture(service.texture);
  if (service.renderer) SDL_DestroyRenderer(service.renderer);
  if (service.window) SDL_DestroyWindow(service.window);
  service.texture = nullptr;
  service.renderer = nullptr;
  service.window = nullptr;
  SDL_DelEventWatch(Note_Queued_Event, nullptr);
  if (service.started_video) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS);
  service.started_video = false;
  service.initialised = false;
  return 0;
}

bool Library_Is_Initialised() { return service.initialised; }

void Screen_Reset_Back_Buffer() {
  Back_Buffer_Release();
  if (service.initialised) Back_Buffer_Resize(service.width, service.height);
  Draw_Reset_State();
}

// ---- Screen mode and window --------------------------------------------

int Screen_Set_Mode(int width, int height, int depth, int refresh_rate) {
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return -1;
  service.width = width;
  service.height = height;
  service.depth = depth == 16 ? 16 : 32;
  service.refresh = refresh_rate > 0 ? refresh_rate : 60;
  if (!service.initialised) return 0;
  if (!Back_Buffer_Resize(width, height)) return -1;
  Make_Texture();
  Apply_Window_Size();
  return 0;
}

void Screen_Get_Mode(int* width, int* height, int* depth) {
  if (width) *width = service.width;
  if (height) *height = service.height;
  if (depth) *depth = service.depth;
}

int ChangeWindowMode(bool windowed) {
  service.windowed = windowed;
  if (!service.window) return 0;
  SDL_SetWindowFullscreen(service.window, windowed ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  if (windowed) Apply_Window_Size();
  return 0;
}

bool Window_Is_Windowed() { return service.windowed; }

int Window_Set_Text(const std::string& title) {
  service.title = title;
  if (service.window) SDL_SetWindowTitle(service.window, title.c_str());
  return 0;
}

const std::string& Window_Get_Text() { return service.title; }

int Window_Set_Size_Scale(double x, double y) {
  if (!(x > 0) || x > 64) return -1;
  if (y < 0) y = x;
  if (!(y > 0) || y > 64) return -1;
  service.scale_x = x;
  service.scale_y = y;
  Apply_Window_Size();
  return 0;
}

double Window_Get_Size_Scale() { return service.scale_x; }

int Window_Set_Size_Change_Enable(int enable, int) {
  service.resizable = enable != 0;
  if (service.window) SDL_SetWindowResizable(service.window, service.resizable ? SDL_TRUE : SDL_FALSE);
  return 0;
}

int Window_Set_Style_Mode(int mode) {
  service.style = mode;
  if (service.window) SDL_SetWindowBordered(service.window, mode == 2 ? SDL_FALSE : SDL_TRUE);
  return 0;
}

int Window_Get_Position(int* x, int* y) {
  int px = 0, py = 0;
  if (service.window) SDL_GetWindowPosition(service.window, &px, &py);
  if (x) *x = px;
  if (y) *y = py;
  return service.window ? 0 : -1;
}

int Window_Set_Position(int x, int y) {
  if (!service.window) return -1;
  SDL_SetWindowPosition(service.window, x, y);
  return 0;
}

void Window_Get_Client_Size(int* width, int* height) {
  int w, h;
  if (service.window) {
    Output_Size(&w, &h);
  } else {
    w = Window_Pixel_Width();
    h = Window_Pixel_Height();
  }
  if (width) *width = w;
  if (height) *height = h;
}

int Window_Maximize() {
  if (!service.window) return -1;
  Call_Hook(Window_Command_Maximize);
  SDL_MaximizeWindow(service.window);
  service.maximized = true;
  return 0;
}

int Window_Restore() {
  if (!service.window) return -1;
  Call_Hook(Window_Command_Restore);
  SDL_RestoreWindow(service.window);
  service.maximized = false;
  Apply_Window_Size();
  return 0;
}

bool Window_Is_Maximized() { return service.maximized; }

int Window_Clip_Cursor(bool on) {
  if (service.window) SDL_SetWindowMouseGrab(service.window, on ? SDL_TRUE : SDL_FALSE);
  return 0;
}

int Window_Set_Message_Hook(Window_Message_Hook hook) {
  service.hook = hook;
  return 0;
}

int Window_Hook_Set_Handled(int handled) {
  service.hook_handled = handled;
  return 0;
}

void* Window_Get_Main_Handle() { return service.window; }

int Window_Set_Dialog_Window(void* window) {
  service.dialog = window;
  Update_Dialog_Id();
  return 0;
}

int Window_Set_Dialog_Event_Handler(Window_Dialog_Event_Handler handler) {
  service.dialog_handler = handler;
  Update_Dialog_Id();
  return 0;
}

bool Window_Must_End() { return Process_Termination_Requested(); }

bool Window_Look_For_Close() {
  if (!service.initialised) return true; // no window: nothing to look at
  if (!pthread_equal(pthread_self(), service.thread)) return false;
  SDL_PumpEvents(); // a close is noted as it is queued; the events wait for the next pump
  Note_Served();
  return true;
}

int Window_Set_Display_Lost_Handler(Window_Display_Lost_Handler handler) {
  service.display_lost = handler;
  return 0;
}

int Message_Process() {
  if (!service.initialised) return Window_Must_End() ? -1 : 0;
  Serve_Pending_Events({}, {});
  // Without the focus the game's frames stop here until it comes back.
  if (!service.active && Pauses_Without_Focus())
    Window_Wait_Us(Window_Wait_Forever, [] { return service.active || !Pauses_Without_Focus(); });
  return Window_Must_End() ? -1 : 0;
}

bool Window_Wait_Us(int64_t us, const std::function<bool()>& done,
                    const std::function<void(const void*)>& take) {
  const int64_t deadline = us == Window_Wait_Forever ? us : Time_Get_Now_Us() + std::max<int64_t>(0, us);
  for (;;) {
    const bool answered = service.initialised && Serve_Pending_Events(done, take);
    if (Window_Must_End()) return false;
    if (answered || (done && done())) return true;
    const int64_t left =
        deadline == Window_Wait_Forever ? Window_Wait_Slice_Us : deadline - Time_Get_Now_Us();
    if (left <= 0) return true;
    const int64_t slice = std::min(left, Window_Wait_Slice_Us);
    // Without a window, or on a virtual clock (its waits take no real time),
    // the time passes on the clock; else the wait ends at the next event,
    // left to the next pass: a wait that takes the input asks `done` before
    // it (the wait may have ended meanwhile, as a box's process does).
    if (!service.initialised || Virtual_Clock_Enabled())
      Time_Wait_Us(slice);
    else
      SDL_WaitEventTimeout(nullptr, int((slice + 999) / 1000));
  }
}

bool Window_Is_Active() { return service.initialised && service.active; }

int Window_Check_Close_Request(int clear) {
  const int requested = (Process_End_Flags.load() & Process_End_Closed) ? 1 : 0;
  if (clear) Process_Forget_Close();
  return requested;
}

// ---- Displays -----------------------------------------------------------

int Screen_Get_Display_Count() {
  if (!service.started_video) return 1;
  return std::max(1, SDL_GetNumVideoDisplays());
}

int Screen_Select_Display(int index) {
  service.display = index < 0 ? -1 : index;
  if (service.window && service.windowed) {
    int d = Display_Index();
    SDL_SetWindowPosition(service.window, SDL_WINDOWPOS_CENTERED_DISPLAY(d),
                          SDL_WINDOWPOS_CENTERED_DISPLAY(d));
  }
  return 0;
}

int Screen_Get_Selected_Display() { return service.display; }

int Screen_Get_Refresh_Rate() {
  if (!service.started_video) return 60;
  SDL_DisplayMode mode;
  if (SDL_GetCurrentDisplayMode(Display_Index(), &mode) != 0 || mode.refresh_rate <= 0) return 60;
  return mode.refresh_rate;
}

int Screen_Get_Desktop_Depth() {
  if (!service.started_video) return 32;
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(Display_Index(), &mode) != 0) return 32;
  int bits = SDL_BITSPERPIXEL(mode.format);
  if (bits == 24 && SDL_BYTESPERPIXEL(mode.format) == 4) bits = 32; // 8 bits of padding per pixel
  return bits > 0 ? bits : 32;
}

void Screen_Get_Desktop_Size(int* width, int* height) {
  int w = 1920, h = 1080;
  SDL_Rect r;
  if (service.started_video && SDL_GetDisplayUsableBounds(Display_Index(), &r) == 0 && r.w > 0 && r.h > 0) {
    w = r.w;
    h = r.h;
  }
  if (width) *width = w;
  if (height) *height = h;
}

// ---- Presenting ---------------------------------------------------------

int Screen_Flip() {
  if (!service.initialised) return 0;
  // Movies move on by the time since the last flip, for the next frame's drawing.
  const int64_t now_us = Time_Get_Now_Us();
  Movie_Advance_All(service.last_flip_us < 0 ? 0 : now_us - service.last_flip_us);
  service.last_flip_us = now_us;
  Pixel_View view = Back_Buffer_View();
  ++service.frame.flip_count;
  service.repaint_pending = false;
  if (!view.pixels || view.width <= 0 || view.height <= 0) return 0;
  if (service.keep_frame) {
    service.frame.width = view.width;
    service.frame.height = view.height;
    service.frame.pixels.resize(size_t(view.width) * view.height);
    for (int y = 0; y < view.height; ++y)
      std::memcpy(&service.frame.pixels[size_t(y) * view.width], view.pixels + size_t(y) * view.pitch,
                  size_t(view.width) * 4);
  }
  if (!service.renderer) return 0;
  if (service.headless) {
    service.upload_pending = true;
    Update_Present_Rect();
    return 0;
  }
  Upload_Frame(view.pixels, view.width, view.height, view.pitch);
  Render_Frame();
  SDL_RenderPresent(service.renderer);
  ++service.frame.present_count;
  return 0;
}

int Screen_Set_Fullscreen_Scaling(int mode, int) {
  service.sampling = mode == 1 ? 1 : 0;
  return 0;
}

int Screen_Get_Fullscreen_Scaling() { return service.sampling; }

int Screen_Set_Restore_Callback(Screen_Restore_Callback callback) {
  service.restore = callback;
  return 0;
}

Present_Rect Screen_Compute_Present_Rect(int window_width, int window_height, int game_width,
                                         int game_height) {
  Present_Rect r;
  if (window_width <= 0 || window_height <= 0 || game_width <= 0 || game_height <= 0) return r;
  int64_t ww = window_width, wh = window_height, gw = game_width, gh = game_height;
  if (ww * gh <= wh * gw) {
    r.width = window_width;
    r.height = int(std::max<int64_t>(1, (ww * gh + gw / 2) / gw));
  } else {
    r.height = window_height;
    r.width = int(std::max<int64_t>(1, (wh * gw + gh / 2) / gh));
  }
  r.x = (window_width - r.width) / 2;
  r.y = (window_height - r.height) / 2;
  return r;
}

Present_Rect Screen_Get_Present_Rect() {
  if (!service.initialised)
    return Screen_Compute_Present_Rect(Window_Pixel_Width(), Window_Pixel_Height(), service.width,
                                       service.height);
  int ow, oh;
  Output_Size(&ow, &oh);
  return Screen_Compute_Present_Rect(ow, oh, service.width, service.height);
}

void Screen_Window_To_Game(int window_x, int window_y, int* game_x, int* game_y) {
  Present_Rect r = Screen_Get_Present_Rect();
  auto map = [](int v, int origin, int extent, int size) {
    if (extent <= 0) return v;
    int64_t d = int64_t(v - origin) * size;
    // Floor division, so that a point left of the frame maps below 0.
    int64_t q = d / extent;
    if (d % extent != 0 && d < 0) --q;
    return int(q);
  };
  if (game_x) *game_x = map(window_x, r.x, r.width, service.width);
  if (game_y) *game_y = map(window_y, r.y, r.height, service.height);
}

const Presented_Frame& Screen_Get_Presented_Frame() { return service.frame; }

bool Screen_Read_Presented_Frame(std::vector<uint32_t>& pixels, int* width, int* height) {
  if (!service.initialised || service.frame.flip_count == 0) return false;
  if (service.keep_frame && !service.frame.pixels.empty()) {
    pixels = service.frame.pixels;
    *width = service.frame.width;
    *height = service.frame.height;
    return true;
  }
  // Read back from the texture the frame was uploaded to, at its own size
  // (headless a flip uploads nothing, and the back buffer may be half drawn).
  if (!service.renderer || !service.texture || service.upload_pending) return false;
  const int w = service.texture_width, h = service.texture_height;
  SDL_Texture* copy =
      SDL_CreateTexture(service.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
  if (!copy) return false;
  SDL_BlendMode blend = SDL_BLENDMODE_NONE;
  SDL_GetTextureBlendMode(service.texture, &blend);
  SDL_SetTextureBlendMode(service.texture, SDL_BLENDMODE_NONE);
  pixels.assign(size_t(w) * h, 0);
  bool read =
      SDL_SetRenderTarget(service.renderer, copy) == 0 &&
      SDL_RenderCopy(service.renderer, service.texture, nullptr, nullptr) == 0 &&
      SDL_RenderReadPixels(service.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), w * 4) == 0;
  SDL_SetRenderTarget(service.renderer, nullptr);
  SDL_SetTextureBlendMode(service.texture, blend);
  SDL_DestroyTexture(copy);
  if (!read) {
    pixels.clear();
    return false;
  }
  *width = w;
  *height = h;
  return true;
}

void Screen_Keep_Presented_Frame(bool on) { service.keep_frame = on; }

bool Screen_Read_Window_Pixels(std::vector<uint32_t>& pixels, int* width, int* height) {
  if (!service.renderer || service.frame.flip_count == 0) return false;
  Upload_Pending_Frame();
  if (!service.texture) return false;
  Render_Frame();
  int ow, oh;
  Output_Size(&ow, &oh);
  pixels.assign(size_t(ow) * oh, 0);
  if (SDL_RenderReadPixels(service.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), ow * 4) != 0) {
    pixels.clear();
    return false;
  }
  if (width) *width = ow;
  if (height) *height = oh;
  return true;
}

// ---- Settings without a Linux counterpart --------------------------------

int Screen_Set_Use_Hardware(int on) {
  service.use_hardware = on;
  return 0;
}
int Screen_Set_Device_Option(int option) {
  service.device_option = option;
  return 0;
}
int Screen_Set_Device_Kind(int kind) {
  service.device_kind = kind;
  return 0;
}
int Window_Set_Icon_Id(int id) {
  service.icon_id = id;
  return 0;
}
int Window_Set_Run_In_Background(int on) {
  service.run_in_background = on != 0;
  return 0;
}
bool Window_Get_Run_In_Background() { return service.run_in_background; }

// ---- Tests --------------------------------------------------------------

void Window_Test_Request_Close() {
  if (!service.initialised) return;
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = SDL_WINDOWEVENT_CLOSE;
  event.window.windowID = SDL_GetWindowID(service.window);
  SDL_PushEvent(&event);
}

void Window_Test_Set_Active(bool active) {
  if (!service.initialised) return;
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = active ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
  event.window.windowID = SDL_GetWindowID(service.window);
  SDL_PushEvent(&event);
  Message_Process();
}

void Window_Test_Allow_Pause(bool on) { service.pause_allowed = on; }

void Window_Test_Resize(int width, int height) {
  if (!service.window || width <= 0 || height <= 0) return;
  SDL_SetWindowSize(service.window, width, height);
  Message_Process();
}
