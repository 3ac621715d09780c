// The window service: library life, the window and its screen mode, the
// message pump and presenting the back buffer. Built on SDL2; with SDL's
// dummy video driver (or no display at all) every call works headless.
//
// Calls made before Library_Init or after Library_End are harmless: setters
// keep their value for the next window, queries answer defaults.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// ---- Library life -------------------------------------------------------

// Opens the window at the screen mode set before. 0 on success, -1 on failure.
int Library_Init();
// Closes the window and releases the video and controller layers. 0.
int Library_End();
bool Library_Is_Initialised();
// The screen as the library's start leaves it: while the window is open a
// black back buffer of the screen mode's size and no mask screen; before
// Library_Init (and after Library_End) no back buffer at all. The drawing
// state goes back to its defaults.
void Screen_Reset_Back_Buffer();

// ---- Screen mode and window --------------------------------------------

// The game's screen in pixels (the back buffer size); depth 16 or 32 and the
// refresh rate are noted (the frame is always 32-bit). 0, or -1 for a bad size.
int Screen_Set_Mode(int width, int height, int depth, int refresh_rate);
// The mode set last (640 x 480, 32 bits, 60 Hz until set).
void Screen_Get_Mode(int* width, int* height, int* depth);
// true: a window; false: full screen on the chosen display. 0.
int ChangeWindowMode(bool windowed);
bool Window_Is_Windowed();
// UTF-8 title of the window. 0.
int Window_Set_Text(const std::string& title);
const std::string& Window_Get_Text();
// Window size as a multiple of the screen mode; y < 0 means the same as x. 0.
int Window_Set_Size_Scale(double x, double y = -1.0);
// The horizontal window size scale.
double Window_Get_Size_Scale();
// Whether the player may resize the window by hand (the frame then letterboxes). 0.
int Window_Set_Size_Change_Enable(int enable, int keep_aspect);
// Window style: 7 normal framed window, 2 the borderless style of a maximised
// game window. 0.
int Window_Set_Style_Mode(int mode);
// Window position in desktop pixels (top-left of the client area).
int Window_Get_Position(int* x, int* y);
int Window_Set_Position(int x, int y);
// Window size in pixels (the area the frame is presented into).
void Window_Get_Client_Size(int* width, int* height);
// Maximise and restore, as the system commands of a window's menu.
int Window_Maximize();
int Window_Restore();
bool Window_Is_Maximized();
// Keeps the cursor inside the window (true) or frees it. 0.
int Window_Clip_Cursor(bool on);

// Messages the window hook receives; it answers 0 to let the window go on.
constexpr unsigned Window_Message_System_Command = 0x0112;
constexpr uintptr_t Window_Command_Maximize = 0xF030;
constexpr uintptr_t Window_Command_Restore = 0xF120;
using Window_Message_Hook = intptr_t (*)(void* window, unsigned message, uintptr_t first, intptr_t second);
// The hook sees every system command the window receives (maximise, restore).
int Window_Set_Message_Hook(Window_Message_Hook hook);
int Window_Hook_Set_Handled(int handled);
// The native main window (an SDL_Window*), nullptr before Library_Init.
void* Window_Get_Main_Handle();
// A dialog window the message pump serves as well (nullptr: none). 0.
int Window_Set_Dialog_Window(void* window);
// Receives the dialog window's events (an SDL_Event*) in place of the game
// window: its close box, keys and mouse never reach the game. nullptr: none.
using Window_Dialog_Event_Handler = void (*)(const void* event);
int Window_Set_Dialog_Event_Handler(Window_Dialog_Event_Handler handler);

// Pumps the window's events into the input state; a window that was
// uncovered or restored gets the last frame again. Non-zero when the program
// must end (Window_Must_End). Unless the game runs in the background, it
// waits while the window has no focus (not in headless runs), through
// Window_Wait_Us.
int Message_Process();
// Whether the program must end: a request to end came (a signal, the
// display lost) or the window was asked to close. The one answer every pump
// and wait gives; scripts and long work ask the same (Process_Work_Goes_On).
bool Window_Must_End();
// A close is noted as the window library queues it, so every pump sees it
// at once. While the window goes unserved for Window_Look_Interval_Ms (a
// frame whose scripts or one command run long), the next test of a request
// to end reads the window's events through this (they stay queued for the
// next pump): false on a thread other than the window's, which cannot.
constexpr int Window_Look_Interval_Ms = 100;
bool Window_Look_For_Close();
// Called, on the thread that found it, when the connection to the display
// is lost (the desktop's server ended, or it cut the player off): it must
// not return, as nothing of the window library may be touched again. The
// player writes what it keeps and ends. nullptr: Xlib's own end (status 1).
using Window_Display_Lost_Handler = void (*)();
int Window_Set_Display_Lost_Handler(Window_Display_Lost_Handler handler);

// The one wait of the player: every loop that waits for the player, the
// focus or a timer waits here. For up to `us` microseconds on the player's
// clock (Window_Wait_Forever: no limit) it serves the window: its events are
// handled as Message_Process handles them, and a window that was uncovered
// or restored gets the last frame again. True when the time is up or `done`
// says so (asked after the events that are there and after every slice);
// false as soon as the program must end, within a slice of the request or
// the close. `take`, when given, receives the input events (an SDL_Event*:
// keys, text, mouse, pads) in place of the game: a box's own keys. `done` is
// then asked after every event, and the events after the one that ends the
// wait are the game's. The releases, the pointer's moves and the pads that
// come and go reach the input state as well.
constexpr int64_t Window_Wait_Forever = INT64_MAX;
// A request to end does not wake a wait for window events: the wait looks
// at least this often.
constexpr int64_t Window_Wait_Slice_Us = 50000;
bool Window_Wait_Us(int64_t us, const std::function<bool()>& done = {},
                    const std::function<void(const void* event)>& take = {});
// Whether the window has the focus (input counts only then).
bool Window_Is_Active();
// 1 when the user asked to close the window (since it was opened); `clear`
// 1 forgets the request.
int Window_Check_Close_Request(int clear);

// ---- Displays -----------------------------------------------------------

int Screen_Get_Display_Count();
// Display for the full-screen mode and the window (0-based; -1 = the default).
int Screen_Select_Display(int index);
int Screen_Get_Selected_Display();
// Refresh rate of the display in Hz (60 when unknown).
int Screen_Get_Refresh_Rate();
// Colour depth of the desktop in bits (32 when unknown).
int Screen_Get_Desktop_Depth();
// Usable size of the display for a maximised window.
void Screen_Get_Desktop_Size(int* width, int* height);

// ---- Presenting ---------------------------------------------------------

// Presents the back buffer scaled to the window by the sampling setting,
// letterboxed and never out of aspect. 0.
int Screen_Flip();
// Sampling of the frame when it is scaled to the window or the full
// screen: mode 0 linear, 1 nearest (`flag` is unused). 0.
int Screen_Set_Fullscreen_Scaling(int mode, int flag);
int Screen_Get_Fullscreen_Scaling();
// Called after the window was recreated (a screen-mode change) so that the
// player reloads what it draws. nullptr: none.
using Screen_Restore_Callback = void (*)();
int Screen_Set_Restore_Callback(Screen_Restore_Callback callback);

// Where the frame lands in a window: the largest rectangle of the game's
// aspect that fits, centred (the rest is black).
struct Present_Rect {
  int x = 0, y = 0, width = 0, height = 0;
};
Present_Rect Screen_Compute_Present_Rect(int window_width, int window_height, int game_width,
                                         int game_height);
// The rectangle of the last Screen_Flip (or of the current window size).
Present_Rect Screen_Get_Present_Rect();
// Window pixel to screen-mode pixel through the present rectangle (may lie
// outside 0..width-1 when the point is on the black border).
void Screen_Window_To_Game(int window_x, int window_y, int* game_x, int* game_y);

// The frame that the last Screen_Flip presented, at the screen mode's size
// (0xAARRGGBB rows). Empty before the first flip.
struct Presented_Frame {
  std::vector<uint32_t> pixels;
  int width = 0, height = 0;
  int flip_count = 0;    // flips since Library_Init
  int present_count = 0; // frames shown in the window since Library_Init: the flips and the
                         // repaints of the last frame while the game waits without the focus
};
// The pixels are copied at every flip while keeping is on (off until a reader
// asks for it: the copy costs a frame's worth of memory traffic).
const Presented_Frame& Screen_Get_Presented_Frame();
void Screen_Keep_Presented_Frame(bool on);
// The frame that the last Screen_Flip presented, kept or read back from the
// window's renderer (nothing is copied per frame for this); false when
// there is none or it cannot be read.
bool Screen_Read_Presented_Frame(std::vector<uint32_t>& pixels, int* width, int* height);
// The window as presented (letterbox included), read back from the renderer;
// false when nothing can be read. Headless (the dummy video driver) the frame
// reaches the renderer only here: the kept frame while frames are kept, else
// the back buffer as it stands.
bool Screen_Read_Window_Pixels(std::vector<uint32_t>& pixels, int* width, int* height);

// ---- Settings the Windows library has and Linux does not need -----------
// Accepted and remembered; they change nothing here.
int Screen_Set_Use_Hardware(int on);
int Screen_Set_Device_Option(int option);
int Screen_Set_Device_Kind(int kind);
int Window_Set_Icon_Id(int id);
int Window_Set_Run_In_Background(int on);
bool Window_Get_Run_In_Background();

// ---- Tests --------------------------------------------------------------

// Queues a close request as if the window's close button was pressed; the
// next Message_Process reports the end.
void Window_Test_Request_Close();
// Sets the focus state as if the window gained or lost the focus.
void Window_Test_Set_Active(bool active);
// Lets Message_Process wait for the focus on the dummy driver too.
void Window_Test_Allow_Pause(bool on);
// Resizes the window as if the user dragged its frame.
void Window_Test_Resize(int width, int height);
