/*
 * Holds one process-wide record of what the keyboard, mouse and game controllers are doing, and
 * answers questions about it. Input_Handle_Event writes keys, buttons, pointer and wheel into it,
 * while the query functions read it later, so the two sides meet only in that record. A press is
 * stored twice, as held state and as a latch that outlives the release; reads merge both, and
 * Input_Taps_Read drops the latches once they have been read. Controllers differ: events only open
 * and close their handles, and axes and buttons are fetched from SDL at the moment of the query,
 * then mapped to a layout. While scripting is on, the device queries answer from a separate set of
 * fields.
 */
#include "platform/input.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <SDL.h>

#include "platform/text_input.h"
#include "platform/window.h"

namespace {

constexpr int Max_Pads = 4;

// Live and scripted values sit in separate fields because the event pump goes on writing the live
// ones while a script runs; neither side overwrites the other.
struct Input_Service {
  int option = 0;
  // What the event pump saw.
  uint8_t keys[256] = {};
  uint8_t pressed_in_pump[256] = {}; // went down since the input state last read (a tap shorter than a frame)
  int mouse_x = 0, mouse_y = 0;      // window pixels
  int mouse_buttons = 0;
  int buttons_pressed_in_pump = 0; // the same for buttons: a touchpad tap sends press and release together
  // Adds up over events until Mouse_Get_Wheel clears it or Input_Release_All drops it.
  int wheel = 0;
  // Kept apart from SDL so that a choice made before the video system is up can be applied in
  // Input_Library_Init.
  bool cursor_visible = true;
  // Open handles owned by this list; pad number n is entry n - 1. Removing an entry moves the
  // later ones down, so after pad 1 is unplugged the former pad 2 answers as pad 1.
  std::vector<SDL_GameController*> pads;
  // Indexed by the pad number itself, so entry 0 is not used. The value belongs to the number, not
  // to the controller: it stays put when pads move down.
  double dead_zone[Max_Pads + 1] = {0.35, 0.35, 0.35, 0.35, 0.35};
  // Scripted input.
  bool script = false;
  uint8_t script_keys[256] = {};
  Pad_Raw_State script_pads[Max_Pads];
  int script_mouse_x = 0, script_mouse_y = 0, script_mouse_buttons = 0, script_wheel = 0;
  bool script_print_screen = false;
  std::vector<Touch_Point> script_touches;
};

Input_Service input;

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// One stick axis (-32768..32767) to -1000..1000 with the dead zone cut out
// and the rest spread over the whole range.
int Map_Axis(int raw, double dead_zone) {
  // Dividing by 32767 makes the positive end exactly 1000; -32768 truncates to -1000, so both ends
  // reach the full value.
  int v = Clamp(int((int64_t(raw) * 1000) / 32767), -1000, 1000);
  // Rounds to the nearest thousandth, so that a product landing just under a whole number is not
  // cut to the one below.
  int dz = int(dead_zone * 1000 + 0.5);
  if (dz <= 0) return v;
  // Also keeps the division below from dividing by zero.
  if (dz >= 1000) return 0;
  int a = v < 0 ? -v : v;
  if (a <= dz) return 0;
  // With a dead zone of 0.35, raw 16384 gives a = 500 and (500 - 350) * 1000 / 650 = 230, while
  // full deflection still gives 1000. The first step outside the zone, 351, gives 1, so a nonzero
  // result means the stick has left the zone.
  int out = int(int64_t(a - dz) * 1000 / (1000 - dz));
  return v < 0 ? -out : out;
}

// Opposite directions cancel before the angle is chosen: up, down and right together read as plain
// right, 9000. With nothing left the hat is centred, -1.
int Hat_Angle(bool up, bool down, bool left, bool right) {
  if (up && down) up = down = false;
  if (left && right) left = right = false;
  if (up) return right ? 4500 : (left ? 31500 : 0);
  if (down) return right ? 13500 : (left ? 22500 : 18000);
  if (right) return 9000;
  if (left) return 27000;
  return -1;
}

// Joystick button order of the classic layout, by SDL game controller button.
const int classic_button_of[21] = {
    0,              // A
    1,              // B
    2,              // X
    3,              // Y
    6,              // back
    12,             // guide
    7,              // start
    8,              // left stick
    9,              // right stick
    4,              // left shoulder
    5,              // right shoulder
    -1, -1, -1, -1, // d-pad: the hat
    13,             // misc
    14, 15, 16, 17, // paddles
    18,             // touchpad
};

// The one place that chooses between scripted and real pads. The output is reset first, so on an
// early return the caller holds a pad with connected false and everything at rest, which the
// mapping functions accept.
bool Raw_Pad(int pad, Pad_Raw_State* raw) {
  *raw = Pad_Raw_State{};
  if (pad < 1 || pad > Max_Pads) return false;
  if (input.script) {
    *raw = input.script_pads[pad - 1];
    return raw->connected;
  }
  if (size_t(pad) > input.pads.size()) return false;
  SDL_GameController* c = input.pads[pad - 1];
  // A pulled controller stays in the list until its removal event is handled, so a handle alone
  // does not prove that the pad is there.
  if (!c || !SDL_GameControllerGetAttached(c)) return false;
  raw->connected = true;
  raw->left_x = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
  raw->left_y = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY);
  raw->right_x = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX);
  raw->right_y = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY);
  raw->left_trigger = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
  raw->right_trigger = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
  // Two limits: 21 is the size of raw->buttons, and an SDL whose button list ends earlier must not
  // be asked for the rest, which then stay false.
  for (int b = 0; b < 21 && b < SDL_CONTROLLER_BUTTON_MAX; ++b)
    raw->buttons[b] = SDL_GameControllerGetButton(c, SDL_GameControllerButton(b)) != 0;
  return true;
}

// Takes a device index, which SDL may renumber as devices come and go; the comparison therefore
// uses the instance id, which stays with a device while it is connected.
void Open_Pad(int device_index) {
  // Joysticks for which SDL has no controller mapping are left out, so they get no pad number.
  if (!SDL_IsGameController(device_index)) return;
  // SDL announces the pads present at start as well: open each one once.
  SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device_index);
  for (SDL_GameController* p : input.pads) {
    SDL_Joystick* j = SDL_GameControllerGetJoystick(p);
    if (j && SDL_JoystickInstanceID(j) == id) return;
  }
  SDL_GameController* c = SDL_GameControllerOpen(device_index);
  if (c) input.pads.push_back(c);
}

// Takes an instance id, unlike Open_Pad. An id that was never opened matches nothing and changes
// nothing.
void Close_Pad(SDL_JoystickID id) {
  for (size_t i = 0; i < input.pads.size(); ++i) {
    SDL_Joystick* j = SDL_GameControllerGetJoystick(input.pads[i]);
    if (j && SDL_JoystickInstanceID(j) == id) {
      SDL_GameControllerClose(input.pads[i]);
      // The erase shifts the entries under the loop, so it must return here; one match is enough,
      // since Open_Pad refuses duplicates.
      input.pads.erase(input.pads.begin() + long(i));
      return;
    }
  }
}

// SDL scancode -> key table index (0 = no entry).
uint8_t scancode_table[SDL_NUM_SCANCODES];

// Runs its body once, on first use, so a scancode can be looked up before Input_Library_Init.
void Build_Scancode_Table() {
  static bool built = false;
  if (built) return;
  built = true;
  std::memset(scancode_table, 0, sizeof scancode_table);
  auto set = [](SDL_Scancode s, int k) { scancode_table[s] = uint8_t(k); };
  // SDL numbers letters alphabetically, the key table by keyboard row (Key_Q 0x10, Key_W 0x11), so
  // each letter has to be listed.
  const int letters[26] = {Key_A, Key_B, Key_C, Key_D, Key_E, Key_F, Key_G, Key_H, Key_I,
                           Key_J, Key_K, Key_L, Key_M, Key_N, Key_O, Key_P, Key_Q, Key_R,
                           Key_S, Key_T, Key_U, Key_V, Key_W, Key_X, Key_Y, Key_Z};
  for (int i = 0; i < 26; ++i) set(SDL_Scancode(SDL_SCANCODE_A + i), letters[i]);
  // Both numberings run in step here: i = 8 maps the 9 key to 0x02 + 8 = 0x0A.
  for (int i = 0; i < 9; ++i) set(SDL_Scancode(SDL_SCANCODE_1 + i), Key_1 + i);
  set(SDL_SCANCODE_0, Key_0);
  set(SDL_SCANCODE_RETURN, Key_Return);
  set(SDL_SCANCODE_ESCAPE, Key_Escape);
  set(SDL_SCANCODE_BACKSPACE, Key_Back);
  set(SDL_SCANCODE_TAB, Key_Tab);
  set(SDL_SCANCODE_SPACE, Key_Space);
  set(SDL_SCANCODE_MINUS, Key_Minus);
  set(SDL_SCANCODE_EQUALS, Key_Equals);
  set(SDL_SCANCODE_LEFTBRACKET, Key_Left_Bracket);
  set(SDL_SCANCODE_RIGHTBRACKET, Key_Right_Bracket);
  set(SDL_SCANCODE_BACKSLASH, Key_Backslash);
  set(SDL_SCANCODE_NONUSHASH, Key_Backslash);
  set(SDL_SCANCODE_SEMICOLON, Key_Semicolon);
  set(SDL_SCANCODE_APOSTROPHE, Key_Apostrophe);
  set(SDL_SCANCODE_GRAVE, Key_Grave);
  set(SDL_SCANCODE_COMMA, Key_Comma);
  set(SDL_SCANCODE_PERIOD, Key_Period);
  set(SDL_SCANCODE_SLASH, Key_Slash);
  set(SDL_SCANCODE_CAPSLOCK, Key_Capital);
  // The run ends at F10 (0x3B + 9 = 0x44); F11 and F12 lie elsewhere in the key table and are set
  // singly.
  for (int i = 0; i < 10; ++i) set(SDL_Scancode(SDL_SCANCODE_F1 + i), Key_F1 + i);
  set(SDL_SCANCODE_F11, Key_F11);
  set(SDL_SCANCODE_F12, Key_F12);
  set(SDL_SCANCODE_F13, 0x64);
  set(SDL_SCANCODE_F14, 0x65);
  set(SDL_SCANCODE_F15, 0x66);
  set(SDL_SCANCODE_PRINTSCREEN, Key_Sysrq);
  set(SDL_SCANCODE_SCROLLLOCK, Key_Scroll);
  set(SDL_SCANCODE_PAUSE, Key_Pause);
  set(SDL_SCANCODE_INSERT, Key_Insert);
  set(SDL_SCANCODE_HOME, Key_Home);
  set(SDL_SCANCODE_PAGEUP, Key_Prior);
  set(SDL_SCANCODE_DELETE, Key_Delete);
  set(SDL_SCANCODE_END, Key_End);
  set(SDL_SCANCODE_PAGEDOWN, Key_Next);
  set(SDL_SCANCODE_RIGHT, Key_Right);
  set(SDL_SCANCODE_LEFT, Key_Left);
  set(SDL_SCANCODE_DOWN, Key_Down);
  set(SDL_SCANCODE_UP, Key_Up);
  set(SDL_SCANCODE_NUMLOCKCLEAR, Key_Numlock);
  set(SDL_SCANCODE_KP_DIVIDE, Key_Divide);
  set(SDL_SCANCODE_KP_MULTIPLY, Key_Multiply);
  set(SDL_SCANCODE_KP_MINUS, Key_Subtract);
  set(SDL_SCANCODE_KP_PLUS, Key_Add);
  set(SDL_SCANCODE_KP_ENTER, Key_Numpad_Enter);
  // Key table order follows the pad's rows from the top (7 is 0x47, 1 is 0x4F), while SDL counts
  // from 1 upward.
  const int keypad[9] = {Key_Numpad1, Key_Numpad2, Key_Numpad3, Key_Numpad4, Key_Numpad5,
                         Key_Numpad6, Key_Numpad7, Key_Numpad8, Key_Numpad9};
  for (int i = 0; i < 9; ++i) set(SDL_Scancode(SDL_SCANCODE_KP_1 + i), keypad[i]);
  set(SDL_SCANCODE_KP_0, Key_Numpad0);
  set(SDL_SCANCODE_KP_PERIOD, Key_Decimal);
  set(SDL_SCANCODE_KP_EQUALS, 0x8D);
  set(SDL_SCANCODE_KP_COMMA, 0xB3);
  set(SDL_SCANCODE_NONUSBACKSLASH, Key_Oem_102);
  set(SDL_SCANCODE_APPLICATION, Key_Apps);
  set(SDL_SCANCODE_INTERNATIONAL1, 0x73); // the Japanese "\ _" key beside right Shift
  set(SDL_SCANCODE_INTERNATIONAL2, Key_Kana);
  set(SDL_SCANCODE_INTERNATIONAL3, Key_Yen);
  set(SDL_SCANCODE_INTERNATIONAL4, Key_Convert);
  set(SDL_SCANCODE_INTERNATIONAL5, Key_No_Convert);
  set(SDL_SCANCODE_LANG1, 0xF2); // Korean Hangul
  set(SDL_SCANCODE_LANG2, 0xF1); // Korean Hanja
  set(SDL_SCANCODE_LCTRL, Key_Left_Control);
  set(SDL_SCANCODE_LSHIFT, Key_Left_Shift);
  set(SDL_SCANCODE_LALT, Key_Left_Alt);
  set(SDL_SCANCODE_LGUI, Key_Left_Windows);
  set(SDL_SCANCODE_RCTRL, Key_Right_Control);
  set(SDL_SCANCODE_RSHIFT, Key_Right_Shift);
  set(SDL_SCANCODE_RALT, Key_Right_Alt);
  set(SDL_SCANCODE_RGUI, Key_Right_Windows);
  set(SDL_SCANCODE_MUTE, 0xA0);
  set(SDL_SCANCODE_VOLUMEDOWN, 0xAE);
  set(SDL_SCANCODE_VOLUMEUP, 0xB0);
}

} // namespace

int Input_Set_Option(int option) {
  input.option = option;
  return 0;
}

// ---- Keyboard -----------------------------------------------------------

int Key_Index_From_Scancode(int sdl_scancode) {
  Build_Scancode_Table();
  // Guards the array lookup; 0 doubles as "no key", which Input_Handle_Event relies on to skip the
  // event.
  if (sdl_scancode < 0 || sdl_scancode >= SDL_NUM_SCANCODES) return 0;
  return scancode_table[sdl_scancode];
}

int Key_Get_State_All(uint8_t table[256]) {
  if (!table) return -1;
  // Scripted keys have no latch: one set down and up again between two reads is not seen.
  if (input.script) {
    std::memcpy(table, input.script_keys, 256);
    return 0;
  }
  // A key pressed and released between two reads has keys 0 and pressed_in_pump 1, and still reads
  // as 1.
  for (int i = 0; i < 256; ++i) table[i] = (input.keys[i] | input.pressed_in_pump[i]) ? 1 : 0;
  return 0;
}

// Reads the held state without the latch, so a tap already released does not count. A script sets
// this through its own flag, not through the key table.
bool Key_Is_Print_Screen_Down() {
  return input.script ? input.script_print_screen : input.keys[Key_Sysrq] != 0;
}

// ---- Game controllers ---------------------------------------------------

void Pad_Map_State(const Pad_Raw_State& raw, double dead_zone, Joypad_State* state) {
  *state = Joypad_State{};
  // The reset above has already put the hats at -1, so a missing pad must leave here before
  // anything is mapped.
  if (!raw.connected) return;
  state->x = Map_Axis(raw.left_x, dead_zone);
  state->y = Map_Axis(raw.left_y, dead_zone);
  state->rx = Map_Axis(raw.right_x, dead_zone);
  state->ry = Map_Axis(raw.right_y, dead_zone);
  // Both triggers on one axis: left pulls towards +1000, right towards -1000.
  state->z = Clamp(
      int((int64_t(std::max<int>(0, raw.left_trigger)) - std::max<int>(0, raw.right_trigger)) * 1000 / 32767),
      -1000, 1000);
  // The d-pad fills only the first hat; the other three keep -1.
  state->pov[0] = Hat_Angle(raw.buttons[Pad_Dpad_Up], raw.buttons[Pad_Dpad_Down], raw.buttons[Pad_Dpad_Left],
                            raw.buttons[Pad_Dpad_Right]);
  // Moves each button to its classic slot: back is SDL button 4 and lands in slot 6. Slots 10 and
  // 11 stay 0, as the triggers go to the z axis instead.
  for (int b = 0; b < 21; ++b)
    if (raw.buttons[b] && classic_button_of[b] >= 0) state->buttons[classic_button_of[b]] = 128;
}

// Applies no dead zone: the sticks pass through at full resolution, and a caller has to cut out
// the drift near the centre.
void Pad_Map_Xinput(const Pad_Raw_State& raw, Joypad_Xinput_State* state) {
  *state = Joypad_Xinput_State{};
  if (!raw.connected) return;
  // Entry i names the raw button for output byte i; the -1 leaves byte 11 at 0.
  const int order[16] = {Pad_Dpad_Up,
                         Pad_Dpad_Down,
                         Pad_Dpad_Left,
                         Pad_Dpad_Right,
                         Pad_Start,
                         Pad_Back,
                         Pad_Left_Stick,
                         Pad_Right_Stick,
                         Pad_Left_Shoulder,
                         Pad_Right_Shoulder,
                         Pad_Guide,
                         -1,
                         Pad_A,
                         Pad_B,
                         Pad_X,
                         Pad_Y};
  for (int i = 0; i < 16; ++i)
    if (order[i] >= 0) state->buttons[i] = raw.buttons[order[i]] ? 1 : 0;
  auto trigger = [](int16_t t) {
    // Scales 0..32767 to 0..255, rounding down: a half-pulled trigger of 16384 gives 127. Negative
    // values count as released.
    return uint8_t(Clamp(int(int64_t(std::max<int>(0, t)) * 255 / 32767), 0, 255));
  };
  state->left_trigger = trigger(raw.left_trigger);
  state->right_trigger = trigger(raw.right_trigger);
  // Negating -32768 gives 32768, which does not fit in 16 bits; the clamp makes it 32767 instead
  // of letting it wrap to the opposite direction.
  auto flip = [](int16_t v) { return int16_t(Clamp(-int(v), -32768, 32767)); };
  state->thumb_lx = raw.left_x;
  state->thumb_ly = flip(raw.left_y);
  state->thumb_rx = raw.right_x;
  state->thumb_ry = flip(raw.right_y);
}

int Pad_Map_Input_Bits(const Pad_Raw_State& raw, double dead_zone) {
  if (!raw.connected) return 0;
  Joypad_State s;
  // Going through Pad_Map_State gives these bits the same dead zone and button order as the
  // joystick state.
  Pad_Map_State(raw, dead_zone, &s);
  int bits = 0;
  // The d-pad is read from the raw buttons, not from the hat, so opposite directions do not cancel
  // here and can set both bits. The stick needs only a sign test, because Map_Axis returns 0
  // inside the dead zone.
  if (raw.buttons[Pad_Dpad_Down] || s.y > 0) bits |= 0x1;
  if (raw.buttons[Pad_Dpad_Left] || s.x < 0) bits |= 0x2;
  if (raw.buttons[Pad_Dpad_Right] || s.x > 0) bits |= 0x4;
  if (raw.buttons[Pad_Dpad_Up] || s.y < 0) bits |= 0x8;
  // Four direction bits leave room for 28 buttons in 32 bits. Start, slot 7, becomes 0x10 << 7 =
  // 0x800.
  for (int i = 0; i < 28; ++i)
    if (s.buttons[i]) bits |= 0x10 << i;
  return bits;
}

int Joypad_Get_Count() {
  if (input.script) {
    // Gives the highest connected number rather than how many are connected: with only pad 3
    // scripted the answer is 3, so a loop from 1 to the count still reaches it.
    int n = 0;
    for (int i = 0; i < Max_Pads; ++i)
      if (input.script_pads[i].connected) n = i + 1;
    return n;
  }
  return int(input.pads.size());
}

int Joypad_Get_State(int pad, Joypad_State* state) {
  if (!state) return -1;
  Pad_Raw_State raw;
  bool ok = Raw_Pad(pad, &raw);
  // Maps even when the read failed, so the caller's state is overwritten with the resting values
  // and keeps nothing stale.
  Pad_Map_State(raw, Joypad_Get_Dead_Zone(pad), state);
  return ok ? 0 : -1;
}

int Joypad_Get_Input_Bits(int pad) {
  Pad_Raw_State raw;
  if (!Raw_Pad(pad, &raw)) return 0;
  return Pad_Map_Input_Bits(raw, Joypad_Get_Dead_Zone(pad));
}

int Joypad_Get_Xinput_State(int pad, Joypad_Xinput_State* state) {
  Pad_Raw_State raw;
  bool ok = Raw_Pad(pad, &raw);
  // A null state is allowed and merely asks whether the pad is there.
  if (state) Pad_Map_Xinput(raw, state);
  return ok ? 0 : -1;
}

int Joypad_Set_Dead_Zone(int pad, double zone) {
  // Written as a negated range test so that NaN, for which both comparisons are false, is refused
  // too.
  if (pad < 1 || pad > Max_Pads || !(zone >= 0.0 && zone <= 1.0)) return -1;
  input.dead_zone[pad] = zone;
  return 0;
}

double Joypad_Get_Dead_Zone(int pad) {
  // Joypad_Get_State asks for the dead zone even when the pad number is bad, so an out-of-range
  // number has to get a usable value.
  if (pad < 1 || pad > Max_Pads) return 0.35;
  return input.dead_zone[pad];
}

// ---- Mouse --------------------------------------------------------------

int Mouse_Get_Position(int* x, int* y) {
  int wx = input.script ? input.script_mouse_x : input.mouse_x;
  int wy = input.script ? input.script_mouse_y : input.mouse_y;
  // Converted at each read, not when the event arrives, so a change of scaling takes effect
  // without the mouse moving.
  Screen_Window_To_Game(wx, wy, x, y);
  return 0;
}

int Touch_Get_Count() {
  if (input.script) return int(input.script_touches.size());
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return 0;
  int count = 0;
  for (int d = 0; d < SDL_GetNumTouchDevices(); ++d)
    count += std::max(0, SDL_GetNumTouchFingers(SDL_GetTouchDevice(d)));
  return count;
}

int Touch_Get_Point(int index, Touch_Point* point) {
  if (!point || index < 0) return -1;
  // Scripted points are already in screen-mode pixels and skip the window conversion below.
  if (input.script) {
    if (size_t(index) >= input.script_touches.size()) return -1;
    *point = input.script_touches[size_t(index)];
    return 0;
  }
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return -1;
  for (int d = 0; d < SDL_GetNumTouchDevices(); ++d) {
    SDL_TouchID device = SDL_GetTouchDevice(d);
    int fingers = std::max(0, SDL_GetNumTouchFingers(device));
    // Turns the overall index into one within a device: with 2 fingers on the first device and 3
    // on the second, index 3 becomes 1, the second finger of the second device.
    if (index >= fingers) {
      index -= fingers;
      continue;
    }
    SDL_Finger* finger = SDL_GetTouchFinger(device, index);
    // The point has not been written yet, so the caller's value survives this failure.
    if (!finger) return -1;
    // Finger positions are fractions of the window, whose frame is centred.
    Present_Rect r = Screen_Get_Present_Rect();
    // Centring makes the margins on opposite sides equal, so the window size follows from the
    // frame: x = 100 and width = 800 give 100 + 800 + 100 = 1000, and a finger at 0.5 lies at
    // window pixel 500.
    int ww = 2 * r.x + r.width, wh = 2 * r.y + r.height;
    Screen_Window_To_Game(int(finger->x * float(ww)), int(finger->y * float(wh)), &point->x, &point->y);
    point->id = int(finger->id);
    return 0;
  }
  return -1;
}

void Input_Script_Set_Touches(const std::vector<Touch_Point>& points) { input.script_touches = points; }

int Mouse_Get_Buttons() {
  return input.script ? input.script_mouse_buttons : (input.mouse_buttons | input.buttons_pressed_in_pump);
}

int Mouse_Get_Wheel(int clear) {
  // A reference, so that clearing resets the same counter that was read and leaves the other one
  // alone.
  int& wheel = input.script ? input.script_wheel : input.wheel;
  int v = wheel;
  if (clear) wheel = 0;
  return v;
}

int Mouse_Get_Visible() { return input.cursor_visible ? 1 : 0; }

int Mouse_Set_Visible(int visible) {
  input.cursor_visible = visible != 0;
  // Before the video system is up only the flag changes; Input_Library_Init passes it on to SDL.
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(input.cursor_visible ? SDL_ENABLE : SDL_DISABLE);
  return 0;
}

// ---- Scripted input -----------------------------------------------------

void Input_Script_Enable(bool on) {
  // Only the scripted fields are cleared below. Once scripting is off, queries show whatever the
  // event pump has gathered in the meantime, and dead zones set during the script remain.
  input.script = on;
  std::memset(input.script_keys, 0, sizeof input.script_keys);
  for (auto& p : input.script_pads) p = Pad_Raw_State{};
  input.script_mouse_x = input.script_mouse_y = input.script_mouse_buttons = input.script_wheel = 0;
  input.script_print_screen = false;
  input.script_touches.clear();
}

bool Input_Script_Enabled() { return input.script; }

void Input_Script_Set_Key(int key_index, bool down) {
  if (key_index < 0 || key_index >= 256) return;
  // A key going down reaches the text entry line as a real key press does.
  if (down && !input.script_keys[key_index]) Text_Input_Script_Key(key_index);
  // Stored after the test above, which needs the old value to tell a new press from a key already
  // down; setting a held key down again sends nothing more to the text line.
  input.script_keys[key_index] = down ? 1 : 0;
}

void Input_Script_Clear_Keys() { std::memset(input.script_keys, 0, sizeof input.script_keys); }

void Input_Script_Set_Pad(int pad, const Pad_Raw_State& raw) {
  // Other pad numbers are ignored. The pad counts as present only if raw.connected is set.
  if (pad >= 1 && pad <= Max_Pads) input.script_pads[pad - 1] = raw;
}

void Input_Script_Set_Mouse(int window_x, int window_y, int buttons) {
  input.script_mouse_x = window_x;
  input.script_mouse_y = window_y;
  // Keeps just the left, right and middle bits, the ones real buttons can set.
  input.script_mouse_buttons = buttons & 7;
}

void Input_Script_Add_Wheel(int notches) { input.script_wheel += notches; }

void Input_Script_Set_Print_Screen(bool down) { input.script_print_screen = down; }

// ---- The event pump's side ----------------------------------------------

void Input_Handle_Event(const void* sdl_event) {
  const SDL_Event& e = *static_cast<const SDL_Event*>(sdl_event);
  const int k =
      e.type == SDL_KEYDOWN || e.type == SDL_KEYUP ? Key_Index_From_Scancode(e.key.keysym.scancode) : 0;
  // A key that went down while a box took it is the box's until it is let
  // go: held on after the box, it repeats, and the repeats are no presses,
  // neither of the game's keys nor of a text entry line's.
  if (e.type == SDL_KEYDOWN && e.key.repeat && !input.keys[k]) return;
  // The text line gets the event before the key table changes, and also sees types that the switch
  // below ignores.
  Text_Input_Handle_Event(sdl_event);
  switch (e.type) {
  case SDL_KEYDOWN:
  case SDL_KEYUP: {
    // Keys without an entry share index 0; storing them would make unrelated keys hold and release
    // one another.
    if (k > 0) {
      input.keys[k] = e.type == SDL_KEYDOWN ? 1 : 0;
      // The release does not undo this, which is what lets a short tap survive until it is read.
      if (e.type == SDL_KEYDOWN) input.pressed_in_pump[k] = 1;
    }
    break;
  }
  case SDL_MOUSEMOTION:
    input.mouse_x = e.motion.x;
    input.mouse_y = e.motion.y;
    break;
  case SDL_MOUSEBUTTONDOWN:
  case SDL_MOUSEBUTTONUP: {
    // Other buttons give 0, which leaves both masks unchanged, though the pointer position below
    // is still taken.
    int bit = e.button.button == SDL_BUTTON_LEFT     ? 1
              : e.button.button == SDL_BUTTON_RIGHT  ? 2
              : e.button.button == SDL_BUTTON_MIDDLE ? 4
                                                     : 0;
    if (e.type == SDL_MOUSEBUTTONDOWN) {
      input.mouse_buttons |= bit;
      input.buttons_pressed_in_pump |= bit;
    } else {
      input.mouse_buttons &= ~bit;
    }
    // A click carries its own position, so it reads at the right place even when no motion event
    // came before it.
    input.mouse_x = e.button.x;
    input.mouse_y = e.button.y;
    break;
  }
  // A flipped wheel reports the opposite sign and is negated: y = -2 then adds 2, and positive
  // keeps meaning away from the user.
  case SDL_MOUSEWHEEL:
    // Turned over the window while another window has the focus, the wheel
    // is meant for that one: the turn never reaches the game.
    if (Window_Is_Active())
      input.wheel += e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
    break;
  // SDL puts a device index in "which" when a pad is added but an instance id when it is removed,
  // hence the different parameters of the two functions.
  case SDL_CONTROLLERDEVICEADDED: Open_Pad(e.cdevice.which); break;
  case SDL_CONTROLLERDEVICEREMOVED: Close_Pad(e.cdevice.which); break;
  default: break;
  }
}

void Input_Handle_Taken_Event(const void* sdl_event) {
  // None of the types passed on sets a press latch or turns the wheel, so nothing done in the box
  // shows up later as a press in the game.
  switch (static_cast<const SDL_Event*>(sdl_event)->type) {
  case SDL_KEYUP:
  case SDL_MOUSEBUTTONUP:
  case SDL_MOUSEMOTION:
  case SDL_CONTROLLERDEVICEADDED:
  case SDL_CONTROLLERDEVICEREMOVED: Input_Handle_Event(sdl_event); break;
  default: break;
  }
}

// Call it after the keys and buttons were read, not before, or waiting taps are lost. A key still
// held keeps reading as down through input.keys.
void Input_Taps_Read() {
  std::memset(input.pressed_in_pump, 0, sizeof input.pressed_in_pump);
  input.buttons_pressed_in_pump = 0;
}

// Leaves the latches alone, so a press made just before the focus went is still seen by the next
// read. Pointer position and pads are kept as well.
void Input_Release_All() {
  std::memset(input.keys, 0, sizeof input.keys);
  input.mouse_buttons = 0;
  input.wheel = 0;
}

namespace {

// Nothing held, no tap waiting to be read: the window library starts, or
// ends, with no device doing anything.
void Forget_The_Devices() {
  // Both calls are needed, because releasing everything does not drop taps still waiting.
  Input_Release_All();
  Input_Taps_Read();
}

} // namespace

void Input_Library_Init() {
  Build_Scancode_Table();
  Forget_The_Devices();
  // Opens the pads already plugged in, provided SDL's controller system is running. Their "added"
  // events may still follow, and Open_Pad then finds them by instance id.
  if (SDL_WasInit(SDL_INIT_GAMECONTROLLER))
    for (int i = 0; i < SDL_NumJoysticks(); ++i) Open_Pad(i);
  SDL_ShowCursor(input.cursor_visible ? SDL_ENABLE : SDL_DISABLE);
}

// Closes the handles before forgetting them. Cursor visibility, dead zones and scripted values are
// not reset, so they carry over to a later Input_Library_Init.
void Input_Library_End() {
  for (SDL_GameController* c : input.pads) SDL_GameControllerClose(c);
  input.pads.clear();
  Forget_The_Devices();
}
