// What the devices do while a box is up still reaches the game's input: a
// key or mouse button held when the box opened and let go while it is up
// reads as released after it, the pointer is where it went, and a pad
// unplugged or plugged in while it is up is seen. A key or button held since
// before the box does not act in it, and one pressed in the box does not act
// in the game until it is pressed again (neither its key repeats nor its
// being held). Each box (the one drawn in the game's window, and the
// desktop's) on a private X server, with real key, button and pointer events
// sent through the server's test extension, and a virtual pad that comes and
// goes. The desktop's box has the keyboard in a window of its own, and
// answers on the release of a key pressed in it: no key of it is held after
// it.
#include <gtest/gtest.h>

#if PLAYER_TEST_X11
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "platform/back_buffer.h"
#include "platform/drawn_message_box.h"
#include "platform/font.h"
#include "platform/graph.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "platform/window.h"
#include "x_game_window.h" // last: Xlib's macros

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Screen_Width = 320, Screen_Height = 240;
const char* const Caption = "Box input";
const char* const Text = "Save01.sav could not be written.";

// What the boxes draw: the drawn box's caption bar and unselected button,
// and the button face of the desktop's box (the window library's colours).
constexpr uint32_t Drawn_Caption_Colour = 0x2B4F80, Drawn_Button_Colour = 0xDDDDDD;
constexpr uint32_t Desktop_Button_Colour = 0x696663;

// The pixels of `colour` in a width x height image: their bounding box's
// centre, from column `from_x` on; false when there is none.
bool Centre_Of(const std::vector<uint32_t>& pixels, int width, int height, uint32_t colour, int from_x,
               int* x, int* y) {
  int left = width, right = -1, top = height, bottom = -1;
  for (int row = 0; row < height; ++row)
    for (int column = from_x; column < width; ++column)
      if (pixels[size_t(row) * size_t(width) + size_t(column)] == colour) {
        left = std::min(left, column), right = std::max(right, column);
        top = std::min(top, row), bottom = std::max(bottom, row);
      }
  if (right < 0) return false;
  *x = (left + right) / 2, *y = (top + bottom) / 2;
  return true;
}

bool Shows(const std::vector<uint32_t>& pixels, uint32_t colour) {
  return std::find(pixels.begin(), pixels.end(), colour) != pixels.end();
}

// Where the drawn box of this test puts its Cancel button (the right one of
// two), in window pixels: drawn once into the back buffer and found by its
// colour; the back buffer is black again afterwards.
bool Drawn_Cancel_Centre(int* x, int* y) {
  const int font = Font_Create("", 16, 4, 0);
  const int frame = Graph_Make(Screen_Width, Screen_Height, 1);
  const Drawn_Message_Box box = Drawn_Message_Box_Layout(Text, Caption, Message_Box_Ok_Cancel, font);
  Drawn_Message_Box_Draw(box, frame, font);
  const Pixel_View v = Back_Buffer_View();
  std::vector<uint32_t> pixels;
  for (int row = 0; row < v.height; ++row)
    for (int column = 0; column < v.width; ++column)
      pixels.push_back(v.pixels[row * v.pitch + column] & 0xFFFFFF);
  const bool found = Centre_Of(pixels, v.width, v.height, Drawn_Button_Colour, v.width / 2, x, y);
  Graph_Delete(frame);
  Font_Delete(font);
  Draw_Set_Screen(Back_Buffer_Screen);
  Draw_Box(0, 0, Screen_Width, Screen_Height, 0, 1);
  Screen_Flip();
  const Present_Rect r = Screen_Get_Present_Rect();
  *x = r.x + *x * r.width / Screen_Width;
  *y = r.y + *y * r.height / Screen_Height;
  return found;
}

// A pad plugged in (the window library's virtual pad); its device index.
int Plug_Pad() {
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.name = "test pad";
  return SDL_JoystickAttachVirtualEx(&desc);
}

bool Reads_Held(int index) {
  uint8_t keys[256] = {};
  Key_Get_State_All(keys);
  return keys[index] != 0;
}

enum class Box { Drawn, Desktop };
enum class Held {
  Key,            // the right arrow held through the box, let go in it
  Decision_Key,   // Enter held through the box (it repeats), let go in it
  Button,         // the left button held through the box, let go in it
  Pointer,        // the pointer moved while the box is up
  Pad_Removed,    // a pad plugged in before the box, unplugged in it
  Pad_Added,      // a pad plugged in while the box is up
  Pressed_Key,    // the right arrow pressed in the box, held after it (the box answered by a click)
  Answer_Held,    // Enter pressed in the box to answer it, held after it
  Pressed_Button, // the right button pressed in the box, held after it
  Focus_Lost,     // the right arrow held through the box, let go while another window has the focus
};

// What the person holds after the box: a key (an X key symbol and its key
// table index) or, where the key is 0, a mouse button (X's number and its
// bit of Mouse_Get_Buttons).
struct Held_After {
  KeySym key;
  unsigned button;
  int index;
};

} // namespace

TEST(Box_Input_Test, WhatTheDevicesDoWhileABoxIsUpReachesTheGame) {
  X_Game_Window w(Screen_Width, Screen_Height);
  if (!w.Server_Started()) GTEST_SKIP() << "no X server can be started here (Xvfb)";
  ASSERT_TRUE(w.Open());
  const int probe = Plug_Pad();
  if (probe < 0) GTEST_SKIP() << "no virtual pads: " << SDL_GetError();
  SDL_JoystickDetachVirtual(probe);
  X_Game_Window::Pump_Until([] { return Joypad_Get_Count() == 0; });
  Message_Box_Record(false);
  w.Set_Key_Repeat(100, 20);
  int cancel_x = 0, cancel_y = 0;
  ASSERT_TRUE(Drawn_Cancel_Centre(&cancel_x, &cancel_y));

  struct Case {
    const char* name;
    Box box;
    Held held;
    int answer; // the answer the box gives (the person answers with Enter or
                // a click on OK; Escape after a held Enter)
  };
  const Case cases[] = {
      {"drawn box, a key held through it", Box::Drawn, Held::Key, Message_Box_Answer_Ok},
      {"drawn box, Enter held through it", Box::Drawn, Held::Decision_Key, Message_Box_Answer_Cancel},
      {"drawn box, a button held through it, let go over Cancel", Box::Drawn, Held::Button,
       Message_Box_Answer_Ok},
      {"drawn box, the pointer moved", Box::Drawn, Held::Pointer, Message_Box_Answer_Ok},
      {"drawn box, a pad unplugged", Box::Drawn, Held::Pad_Removed, Message_Box_Answer_Ok},
      {"drawn box, a pad plugged in", Box::Drawn, Held::Pad_Added, Message_Box_Answer_Ok},
      {"drawn box, a key pressed in it and held after it", Box::Drawn, Held::Pressed_Key,
       Message_Box_Answer_Cancel},
      {"drawn box, the answer's key held after it", Box::Drawn, Held::Answer_Held, Message_Box_Answer_Ok},
      {"drawn box, a button pressed in it and held after it", Box::Drawn, Held::Pressed_Button,
       Message_Box_Answer_Ok},
      {"drawn box, a key held through it, let go without the focus", Box::Drawn, Held::Focus_Lost,
       Message_Box_Answer_Ok},
      {"desktop box, a key held through it", Box::Desktop, Held::Key, Message_Box_Answer_Ok},
      {"desktop box, a button held through it", Box::Desktop, Held::Button, Message_Box_Answer_Ok},
      {"desktop box, a pad unplugged", Box::Desktop, Held::Pad_Removed, Message_Box_Answer_Ok},
      {"desktop box, a pad plugged in", Box::Desktop, Held::Pad_Added, Message_Box_Answer_Ok},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool drawn = c.box == Box::Drawn;
    Message_Box_Test_Force_Drawn(drawn);
    // Before the box: the pointer rests on the game's window, over the place
    // where the drawn box puts its Cancel button.
    w.Move_To(w.Game(), cancel_x, cancel_y);
    int pad = -1;
    switch (c.held) {
    case Held::Key:
    case Held::Focus_Lost:
      w.Key(XK_Right, true);
      ASSERT_TRUE(X_Game_Window::Pump_Until([] { return Reads_Held(Key_Right); }));
      break;
    case Held::Decision_Key:
      w.Key(XK_Return, true);
      ASSERT_TRUE(X_Game_Window::Pump_Until([] { return Reads_Held(Key_Return); }));
      break;
    case Held::Button:
      w.Button(1, true);
      ASSERT_TRUE(X_Game_Window::Pump_Until([] { return (Mouse_Get_Buttons() & 1) != 0; }));
      break;
    case Held::Pad_Removed:
      pad = Plug_Pad();
      ASSERT_TRUE(X_Game_Window::Pump_Until([] { return Joypad_Get_Count() == 1; }));
      break;
    case Held::Pointer:
    case Held::Pad_Added:
    case Held::Pressed_Key:
    case Held::Answer_Held:
    case Held::Pressed_Button: break;
    }
    Input_Taps_Read(); // the game read its frame's input

    // The person at the desktop, once the box shows: the desktop's box, or
    // the box drawn in the game's window (the desktop's when it cannot be
    // shown, as on a server without its fonts).
    std::atomic<bool> shown{false};
    std::thread person([&] {
      Window desktop_box = 0;
      int width = 0, height = 0;
      const Clock::time_point limit = Clock::now() + std::chrono::seconds(10);
      while (!shown && Clock::now() < limit) {
        if (!drawn && (desktop_box = w.Window_Named(Caption)) != 0)
          shown = Shows(w.Pixels(desktop_box, &width, &height), Desktop_Button_Colour);
        if (!shown) desktop_box = 0, shown = Shows(w.Pixels(w.Game(), &width, &height), Drawn_Caption_Colour);
        if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      // No box to answer: the window's close ends it (and fails the case).
      if (!shown) return Window_Test_Request_Close();
      switch (c.held) {
      case Held::Key: w.Key(XK_Right, false); break;
      case Held::Decision_Key:
        std::this_thread::sleep_for(std::chrono::milliseconds(400)); // the key repeats
        w.Key(XK_Return, false);
        break;
      case Held::Button: w.Button(1, false); break;
      case Held::Pointer: w.Move_To(w.Game(), 40, 30); break;
      case Held::Pad_Removed: SDL_JoystickDetachVirtual(pad); break;
      case Held::Pad_Added: pad = Plug_Pad(); break;
      case Held::Pressed_Key: w.Key(XK_Right, true); break;
      case Held::Answer_Held: break;
      case Held::Pressed_Button: w.Button(3, true); break;
      case Held::Focus_Lost:
        w.Focus(None);
        w.Key(XK_Right, false);
        w.Focus(w.Game());
        break;
      }
      // A moment later, the answer.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      int x = 0, y = 0;
      if (desktop_box) {
        if (!Centre_Of(w.Pixels(desktop_box, &width, &height), width, height, Desktop_Button_Colour, 0, &x,
                       &y))
          return Window_Test_Request_Close();
        w.Move_To(desktop_box, x, y);
        w.Button(1, true);
        w.Button(1, false);
      } else if (c.held == Held::Pressed_Key) {
        // A click on Cancel (under the pointer): the arrow goes on repeating.
        w.Button(1, true);
        w.Button(1, false);
      } else {
        const KeySym answer = c.held == Held::Decision_Key ? XK_Escape : XK_Return;
        w.Key(answer, true);
        if (c.held != Held::Answer_Held) w.Key(answer, false);
      }
    });
    const int answer = Message_Box(Text, Caption, drawn ? Message_Box_Ok_Cancel : Message_Box_Ok);
    person.join();
    EXPECT_TRUE(shown) << "the box did not show";
    EXPECT_EQ(answer, c.answer);

    // After the box, and pumps later: longer than a held key takes to repeat.
    X_Game_Window::Pump_For(std::chrono::milliseconds(300));
    switch (c.held) {
    case Held::Key: EXPECT_FALSE(Reads_Held(Key_Right)) << "let go in the box, still held"; break;
    case Held::Focus_Lost:
      EXPECT_TRUE(Window_Is_Active());
      EXPECT_FALSE(Reads_Held(Key_Right)) << "let go without the focus, still held";
      break;
    case Held::Pressed_Key:
    case Held::Answer_Held:
    case Held::Pressed_Button: {
      const Held_After held = c.held == Held::Pressed_Key   ? Held_After{XK_Right, 0, Key_Right}
                              : c.held == Held::Answer_Held ? Held_After{XK_Return, 0, Key_Return}
                                                            : Held_After{0, 3, 2};
      auto reads = [&] {
        return held.key ? Reads_Held(held.index) : (Mouse_Get_Buttons() & held.index) != 0;
      };
      auto press = [&](bool down) { held.key ? w.Key(held.key, down) : w.Button(held.button, down); };
      EXPECT_FALSE(reads()) << "pressed in the box, it acts in the game after it";
      // Let go, and a moment later pressed again: now the game's.
      press(false);
      X_Game_Window::Pump_For(std::chrono::milliseconds(50));
      Input_Taps_Read();
      press(true);
      EXPECT_TRUE(X_Game_Window::Pump_Until(reads)) << "pressed again after the box, not seen";
      press(false);
      X_Game_Window::Pump_For(std::chrono::milliseconds(50));
      break;
    }
    case Held::Decision_Key: EXPECT_FALSE(Reads_Held(Key_Return)) << "let go in the box, still held"; break;
    case Held::Button: EXPECT_EQ(Mouse_Get_Buttons() & 1, 0) << "let go in the box, still held"; break;
    case Held::Pointer: {
      int x = 0, y = 0;
      Mouse_Get_Position(&x, &y);
      EXPECT_EQ(x, 40);
      EXPECT_EQ(y, 30);
      break;
    }
    case Held::Pad_Removed: EXPECT_EQ(Joypad_Get_Count(), 0) << "the pad unplugged in the box"; break;
    case Held::Pad_Added: {
      EXPECT_EQ(Joypad_Get_Count(), 1) << "the pad plugged in in the box";
      Joypad_State state;
      EXPECT_EQ(Joypad_Get_State(1, &state), 0) << "the pad plugged in in the box reads nothing";
      break;
    }
    }
    // Nothing is left for the next case.
    if (c.held == Held::Pad_Added && pad >= 0) SDL_JoystickDetachVirtual(pad);
    X_Game_Window::Pump_Until([] { return Joypad_Get_Count() == 0; });
    Input_Release_All();
    Input_Taps_Read();
  }
  Message_Box_Test_Force_Drawn(false);
}
#else
TEST(Box_Input_Test, WhatTheDevicesDoWhileABoxIsUpReachesTheGame) {
  GTEST_SKIP() << "built without Xlib's test extension (libxtst-dev)";
}
#endif
