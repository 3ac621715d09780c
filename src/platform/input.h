// Raw input: the keyboard's key table, game controllers and the mouse, as
// the window's event pump (Message_Process) last saw them. Tests script the
// same state by hand (see the end of this file) or push SDL events.
#pragma once

#include <cstdint>
#include <vector>

// Accepted and remembered; it changes nothing here.
int Input_Set_Option(int option);

// ---- Keyboard -----------------------------------------------------------

// Key table indexes (the classic PC keyboard scan-code table): 0x01 Escape,
// 0x1C Enter, 0x39 Space, 0xC8 up arrow and so on. Every key the player
// reads has an entry; SDL scancodes map onto them (Key_Index_From_Scancode).
enum Key_Index : int {
  Key_Escape = 0x01,
  Key_1 = 0x02,
  Key_0 = 0x0B,
  Key_Minus = 0x0C,
  Key_Equals = 0x0D,
  Key_Back = 0x0E,
  Key_Tab = 0x0F,
  Key_Q = 0x10,
  Key_W = 0x11,
  Key_E = 0x12,
  Key_R = 0x13,
  Key_T = 0x14,
  Key_Y = 0x15,
  Key_U = 0x16,
  Key_I = 0x17,
  Key_O = 0x18,
  Key_P = 0x19,
  Key_Left_Bracket = 0x1A,
  Key_Right_Bracket = 0x1B,
  Key_Return = 0x1C,
  Key_Left_Control = 0x1D,
  Key_A = 0x1E,
  Key_S = 0x1F,
  Key_D = 0x20,
  Key_F = 0x21,
  Key_G = 0x22,
  Key_H = 0x23,
  Key_J = 0x24,
  Key_K = 0x25,
  Key_L = 0x26,
  Key_Semicolon = 0x27,
  Key_Apostrophe = 0x28,
  Key_Grave = 0x29,
  Key_Left_Shift = 0x2A,
  Key_Backslash = 0x2B,
  Key_Z = 0x2C,
  Key_X = 0x2D,
  Key_C = 0x2E,
  Key_V = 0x2F,
  Key_B = 0x30,
  Key_N = 0x31,
  Key_M = 0x32,
  Key_Comma = 0x33,
  Key_Period = 0x34,
  Key_Slash = 0x35,
  Key_Right_Shift = 0x36,
  Key_Multiply = 0x37,
  Key_Left_Alt = 0x38,
  Key_Space = 0x39,
  Key_Capital = 0x3A,
  Key_F1 = 0x3B,
  Key_F2 = 0x3C,
  Key_F3 = 0x3D,
  Key_F4 = 0x3E,
  Key_F5 = 0x3F,
  Key_F6 = 0x40,
  Key_F7 = 0x41,
  Key_F8 = 0x42,
  Key_F9 = 0x43,
  Key_F10 = 0x44,
  Key_Numlock = 0x45,
  Key_Scroll = 0x46,
  Key_Numpad7 = 0x47,
  Key_Numpad8 = 0x48,
  Key_Numpad9 = 0x49,
  Key_Subtract = 0x4A,
  Key_Numpad4 = 0x4B,
  Key_Numpad5 = 0x4C,
  Key_Numpad6 = 0x4D,
  Key_Add = 0x4E,
  Key_Numpad1 = 0x4F,
  Key_Numpad2 = 0x50,
  Key_Numpad3 = 0x51,
  Key_Numpad0 = 0x52,
  Key_Decimal = 0x53,
  Key_Oem_102 = 0x56,
  Key_F11 = 0x57,
  Key_F12 = 0x58,
  Key_Kana = 0x70,
  Key_Yen = 0x7D,
  Key_Convert = 0x79,
  Key_No_Convert = 0x7B,
  Key_Circumflex = 0x90,
  Key_At = 0x91,
  Key_Colon = 0x92,
  Key_Kanji = 0x94,
  Key_Numpad_Enter = 0x9C,
  Key_Right_Control = 0x9D,
  Key_Divide = 0xB5,
  Key_Sysrq = 0xB7,
  Key_Right_Alt = 0xB8,
  Key_Pause = 0xC5,
  Key_Home = 0xC7,
  Key_Up = 0xC8,
  Key_Prior = 0xC9,
  Key_Left = 0xCB,
  Key_Right = 0xCD,
  Key_End = 0xCF,
  Key_Down = 0xD0,
  Key_Next = 0xD1,
  Key_Insert = 0xD2,
  Key_Delete = 0xD3,
  Key_Left_Windows = 0xDB,
  Key_Right_Windows = 0xDC,
  Key_Apps = 0xDD,
};

// The key table index of an SDL scancode (SDL_Scancode value), 0 for a key
// the table has no entry for.
int Key_Index_From_Scancode(int sdl_scancode);
// Fills the 256-entry table: 1 = down, 0 = up. A key that went down since
// the last Input_Taps_Read reads as down until the next one, even when it
// was released again (or the focus went) in between, however many event
// pumps ran. 0, or -1 for a null table.
int Key_Get_State_All(uint8_t table[256]);
// Whether Print Screen is down right now (also while the window has no focus).
bool Key_Is_Print_Screen_Down();

// ---- Game controllers ---------------------------------------------------

// A pad in the classic joystick state layout (80 bytes): axes -1000..1000
// (y grows downward) after the dead zone, hat angles in hundredths of a
// degree clockwise from up (-1 centred), buttons 0 or 128.
struct Joypad_State {
  int32_t x = 0, y = 0, z = 0, rx = 0, ry = 0, rz = 0;
  int32_t slider[2] = {0, 0};
  int32_t pov[4] = {-1, -1, -1, -1};
  uint8_t buttons[32] = {};

  bool operator==(const Joypad_State&) const = default;
};
static_assert(sizeof(Joypad_State) == 80);

// A pad in the modern controller layout (26 bytes): 16 button bytes (d-pad
// up, down, left, right, start, back, left stick, right stick, left
// shoulder, right shoulder, guide, -, A, B, X, Y; 1 = down), triggers
// 0..255 and the sticks -32768..32767 (y grows upward).
struct Joypad_Xinput_State {
  uint8_t buttons[16] = {};
  uint8_t left_trigger = 0, right_trigger = 0;
  int16_t thumb_lx = 0, thumb_ly = 0, thumb_rx = 0, thumb_ry = 0;

  bool operator==(const Joypad_Xinput_State&) const = default;
};
static_assert(sizeof(Joypad_Xinput_State) == 26);

// Pad numbers start at 1 (pad 1 is the first controller connected).
int Joypad_Get_Count();
// Fills the state; a missing pad reads as zeroes with the hats at -1. 0, or -1 with no pad.
int Joypad_Get_State(int pad, Joypad_State* state);
// Direction and button bits: down 0x1, left 0x2, right 0x4, up 0x8 (d-pad
// or stick), button n (1-based) at bit n + 3: 0x10, 0x20, ... Pad buttons
// in order: A, B, X, Y, left shoulder, right shoulder, back, start, left
// stick, right stick, (11, 12 left for the triggers), guide, misc, paddles.
int Joypad_Get_Input_Bits(int pad);
// 0 when the pad is a modern controller (every SDL game controller is), -1 otherwise.
int Joypad_Get_Xinput_State(int pad, Joypad_Xinput_State* state);
// Dead zone of the pad's sticks as a fraction 0..1 of the full range
// (default 0.35). 0, or -1 for a bad fraction.
int Joypad_Set_Dead_Zone(int pad, double zone);
double Joypad_Get_Dead_Zone(int pad);

// ---- Mouse --------------------------------------------------------------

// Cursor position in screen-mode pixels: the window position through the
// same scaling and letterboxing as the presented frame. 0.
int Mouse_Get_Position(int* x, int* y);
// Held buttons: 1 left, 2 right, 4 middle; a button pressed since the last
// Input_Taps_Read counts as held until the next one.
int Mouse_Get_Buttons();
// Wheel notches turned since the last clearing call (positive away from
// the user); clear 1 resets the count.
int Mouse_Get_Wheel(int clear);
int Mouse_Get_Visible();
int Mouse_Set_Visible(int visible);

// ---- Touch --------------------------------------------------------------

// One finger on a touch screen: screen-mode pixels (as the mouse) and the
// finger's identifier.
struct Touch_Point {
  int x = 0, y = 0;
  int id = 0;
};
// Fingers down now on every touch device.
int Touch_Get_Count();
// Finger `index` (0-based over all devices); 0, or -1 when there is none.
int Touch_Get_Point(int index, Touch_Point* point);

// ---- Scripted input (tests) ---------------------------------------------

// Raw controller values as SDL reports them, before the mapping above.
struct Pad_Raw_State {
  bool connected = false;
  int16_t left_x = 0, left_y = 0, right_x = 0, right_y = 0; // -32768..32767, y down
  int16_t left_trigger = 0, right_trigger = 0;              // 0..32767
  // In SDL's game controller button order: A, B, X, Y, back, guide, start,
  // left stick, right stick, left shoulder, right shoulder, d-pad up, down,
  // left, right, misc, paddles 1-4, touchpad.
  bool buttons[21] = {};
};
enum Pad_Raw_Button {
  Pad_A,
  Pad_B,
  Pad_X,
  Pad_Y,
  Pad_Back,
  Pad_Guide,
  Pad_Start,
  Pad_Left_Stick,
  Pad_Right_Stick,
  Pad_Left_Shoulder,
  Pad_Right_Shoulder,
  Pad_Dpad_Up,
  Pad_Dpad_Down,
  Pad_Dpad_Left,
  Pad_Dpad_Right,
  Pad_Misc,
  Pad_Paddle1,
  Pad_Paddle2,
  Pad_Paddle3,
  Pad_Paddle4,
  Pad_Touchpad,
};

// While scripting is on, the devices are not read: the key table, pads and
// mouse hold only what the script set. Turning it on or off clears it all.
void Input_Script_Enable(bool on);
bool Input_Script_Enabled();
// A key going down also reaches the active text entry line (text_input.h).
void Input_Script_Set_Key(int key_index, bool down);
void Input_Script_Clear_Keys();
// Pad `pad` (1-based, up to 4) takes these raw values.
void Input_Script_Set_Pad(int pad, const Pad_Raw_State& raw);
// Mouse at a window pixel (mapped like a real cursor) with buttons 1/2/4.
void Input_Script_Set_Mouse(int window_x, int window_y, int buttons);
void Input_Script_Add_Wheel(int notches);
void Input_Script_Set_Print_Screen(bool down);
// The fingers down, in screen-mode pixels.
void Input_Script_Set_Touches(const std::vector<Touch_Point>& points);

// Maps raw pad values to the two layouts (the dead zone is a fraction).
void Pad_Map_State(const Pad_Raw_State& raw, double dead_zone, Joypad_State* state);
void Pad_Map_Xinput(const Pad_Raw_State& raw, Joypad_Xinput_State* state);
int Pad_Map_Input_Bits(const Pad_Raw_State& raw, double dead_zone);

// Called by the window's event pump (window.cpp): SDL events into the state.
// A wheel turned while the window has no focus is dropped, and so are the
// repeats of a key that went down while a box took it (the key acts in the
// game once it is pressed again).
void Input_Handle_Event(const void* sdl_event);
// Called by the event pump for an input event that a wait takes in place of
// the game (a box's keys and clicks): what the devices stop doing (a key or
// button let go), where the pointer moved and the pads that come and go
// still reach the state, so that nothing reads held after the box and every
// pad is known; the presses, the wheel and the text are the box's.
void Input_Handle_Taken_Event(const void* sdl_event);
// Called on losing the focus: every key and button reads as released, and
// the wheel turned but not yet read is dropped.
void Input_Release_All();
// Called by the input state after it read the keys and buttons: a key or
// button pressed since the previous call reads as down until this call,
// even when it was released again before it was read.
void Input_Taps_Read();
void Input_Library_Init();
void Input_Library_End();
