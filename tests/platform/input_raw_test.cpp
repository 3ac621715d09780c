/*
 * Follows input from its source to the calls that report it. Device events are pushed into the SDL
 * queue, Message_Process moves them into the library's key, mouse and pad state, and the reading
 * calls are checked against that state. Scripted input takes the place of the devices where exact
 * values are wanted, and the pad and scancode mappings are checked from tables without any window.
 * The state is shared by the whole process, so the fixture restarts the library around each of its
 * tests. Presses are held until Input_Taps_Read marks them as read, which makes the order of push,
 * pump, read and mark matter.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include "platform/input.h"
#include "platform/window.h"

namespace {

class Input_Raw_Test : public ::testing::Test {
protected:
  void SetUp() override {
    // Ends whatever an earlier test left running, so that the size and window mode set below are
    // in place when the library starts.
    Library_End();
    Screen_Set_Mode(640, 480, 32, 60);
    Window_Set_Size_Scale(1.0);
    ChangeWindowMode(true);
    ASSERT_EQ(Library_Init(), 0);
  }
  void TearDown() override {
    // Scripting goes off here even if the test left it on, so the next test hears the devices
    // again.
    Input_Script_Enable(false);
    Library_End();
  }
};

// Sets just the scancode, which is what the key table is filled from. SDL copies the event into
// its queue, so the local one may go away; nothing changes for the readers until Message_Process
// runs.
void Push_Key(SDL_Scancode s, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.keysym.scancode = s;
  SDL_PushEvent(&e);
}

} // namespace

// Index 0 means that a scancode has no entry. Keys that exist twice lie 0x80 apart: Return is 0x1C
// and keypad Enter 0x9C, left Ctrl 0x1D and right Ctrl 0x9D, keypad 8 is 0x48 and the Up arrow
// 0xC8.
TEST(Input_Keys, ScancodesMapOntoTheKeyTable) {
  struct Case {
    SDL_Scancode scancode;
    int index;
  } cases[] = {
      {SDL_SCANCODE_ESCAPE, 0x01},      {SDL_SCANCODE_1, 0x02},          {SDL_SCANCODE_0, 0x0B},
      {SDL_SCANCODE_BACKSPACE, 0x0E},   {SDL_SCANCODE_Q, 0x10},          {SDL_SCANCODE_RETURN, 0x1C},
      {SDL_SCANCODE_LCTRL, 0x1D},       {SDL_SCANCODE_A, 0x1E},          {SDL_SCANCODE_LSHIFT, 0x2A},
      {SDL_SCANCODE_Z, 0x2C},           {SDL_SCANCODE_X, 0x2D},          {SDL_SCANCODE_C, 0x2E},
      {SDL_SCANCODE_RSHIFT, 0x36},      {SDL_SCANCODE_LALT, 0x38},       {SDL_SCANCODE_SPACE, 0x39},
      {SDL_SCANCODE_F1, 0x3B},          {SDL_SCANCODE_F10, 0x44},        {SDL_SCANCODE_F11, 0x57},
      {SDL_SCANCODE_F12, 0x58},         {SDL_SCANCODE_SCROLLLOCK, 0x46}, {SDL_SCANCODE_KP_8, 0x48},
      {SDL_SCANCODE_KP_2, 0x50},        {SDL_SCANCODE_KP_4, 0x4B},       {SDL_SCANCODE_KP_6, 0x4D},
      {SDL_SCANCODE_KP_0, 0x52},        {SDL_SCANCODE_KP_ENTER, 0x9C},   {SDL_SCANCODE_RCTRL, 0x9D},
      {SDL_SCANCODE_PRINTSCREEN, 0xB7}, {SDL_SCANCODE_RALT, 0xB8},       {SDL_SCANCODE_PAUSE, 0xC5},
      {SDL_SCANCODE_UP, 0xC8},          {SDL_SCANCODE_LEFT, 0xCB},       {SDL_SCANCODE_RIGHT, 0xCD},
      {SDL_SCANCODE_DOWN, 0xD0},        {SDL_SCANCODE_INSERT, 0xD2},     {SDL_SCANCODE_DELETE, 0xD3},
      {SDL_SCANCODE_LGUI, 0xDB},        {SDL_SCANCODE_RGUI, 0xDC},       {SDL_SCANCODE_INTERNATIONAL3, 0x7D},
      {SDL_SCANCODE_UNKNOWN, 0},        {SDL_SCANCODE_AC_BACK, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Key_Index_From_Scancode(c.scancode), c.index) << SDL_GetScancodeName(c.scancode);
  // Values outside the scancode range give "no entry" and must not index past the table.
  EXPECT_EQ(Key_Index_From_Scancode(-1), 0);
  EXPECT_EQ(Key_Index_From_Scancode(100000), 0);
  // No two scancodes share an entry except the two backslash positions.
  int seen[256] = {};
  // Scancodes without an entry give 0 and are not counted, since many of them share it.
  for (int s = 0; s < SDL_NUM_SCANCODES; ++s)
    if (int k = Key_Index_From_Scancode(s)) ++seen[k];
  for (int k = 1; k < 256; ++k) EXPECT_LE(seen[k], k == 0x2B ? 2 : 1) << k;
}

TEST_F(Input_Raw_Test, KeyEventsFillTheTable) {
  uint8_t keys[256];
  Push_Key(SDL_SCANCODE_UP, true);
  Push_Key(SDL_SCANCODE_RETURN, true);
  Message_Process();
  ASSERT_EQ(Key_Get_State_All(keys), 0);
  EXPECT_EQ(keys[Key_Up], 1);
  EXPECT_EQ(keys[Key_Return], 1);
  EXPECT_EQ(keys[Key_Down], 0);
  // Without this call the press of Up would still count as an unread tap, and the key would read
  // as down after its release below.
  Input_Taps_Read(); // the frame's input has been read
  Push_Key(SDL_SCANCODE_UP, false);
  Push_Key(SDL_SCANCODE_PRINTSCREEN, true);
  Message_Process();
  Key_Get_State_All(keys);
  EXPECT_EQ(keys[Key_Up], 0);
  // Return was never released, so marking the taps as read leaves it down: a held key is not a
  // tap.
  EXPECT_EQ(keys[Key_Return], 1);
  EXPECT_TRUE(Key_Is_Print_Screen_Down());
  EXPECT_EQ(Key_Get_State_All(nullptr), -1);
}

// Scripted and device keys are kept apart. A, held on the device, is hidden while scripting is on
// and shows again when it goes off, and the scripted X does not stay behind in the device's table.
TEST_F(Input_Raw_Test, ScriptedKeysReplaceTheDevice) {
  Push_Key(SDL_SCANCODE_A, true);
  Message_Process();
  Input_Script_Enable(true);
  Input_Script_Set_Key(Key_X, true);
  Input_Script_Set_Key(300, true); // out of range: ignored
  uint8_t keys[256];
  Key_Get_State_All(keys);
  EXPECT_EQ(keys[Key_X], 1);
  EXPECT_EQ(keys[Key_A], 0);
  Input_Script_Enable(false);
  Key_Get_State_All(keys);
  EXPECT_EQ(keys[Key_A], 1);
  EXPECT_EQ(keys[Key_X], 0);
}

// The zone is a fraction of full deflection, and what lies beyond it is spread over 0 to 1000. At
// zone 0.15 the limit is 0.15 * 32767 = 4915.05, so 4915 still gives 0. The 410 for 16383 agrees
// with scaling first, to 499, and then spreading the part above 150 over the remaining 850: 349 *
// 1000 / 850 = 410. Spreading the raw value in one step would give 411. A zone of 1.0 leaves no
// range, and even full deflection gives 0.
TEST(Input_Pad, AxesPassTheDeadZoneAndSpreadOverTheRange) {
  struct Case {
    int16_t raw;
    double zone;
    int want;
  } cases[] = {
      {0, 0.15, 0},          {4915, 0.15, 0},    {-4915, 0.15, 0},  {32767, 0.15, 1000},
      {-32768, 0.15, -1000}, {32767, 0.0, 1000}, {16383, 0.0, 499}, {-16384, 0.0, -500},
      {16383, 0.15, 410},    {32767, 1.0, 0},    {9830, 0.35, 0},
  };
  for (const auto& c : cases) {
    Pad_Raw_State raw;
    raw.connected = true;
    // The same value goes to an axis of each stick, to show that both pass through the same
    // mapping.
    raw.left_x = c.raw;
    raw.right_y = c.raw;
    Joypad_State s;
    Pad_Map_State(raw, c.zone, &s);
    EXPECT_EQ(s.x, c.want) << c.raw << " zone " << c.zone;
    EXPECT_EQ(s.ry, c.want) << c.raw << " zone " << c.zone;
  }
}

// Angles are in hundredths of a degree, clockwise from up, so right is 9000. The centre is -1
// because 0 already means up. Opposite directions cancel: up with down is the centre, and up, down
// and left together count as left alone, 27000.
TEST(Input_Pad, DpadGivesHatAngles) {
  struct Case {
    bool up, down, left, right;
    int angle;
  } cases[] = {
      {false, false, false, false, -1},  {true, false, false, false, 0},
      {true, false, false, true, 4500},  {false, false, false, true, 9000},
      {false, true, false, true, 13500}, {false, true, false, false, 18000},
      {false, true, true, false, 22500}, {false, false, true, false, 27000},
      {true, false, true, false, 31500}, {true, true, false, false, -1},
      {true, true, true, false, 27000},
  };
  for (const auto& c : cases) {
    Pad_Raw_State raw;
    raw.connected = true;
    raw.buttons[Pad_Dpad_Up] = c.up;
    raw.buttons[Pad_Dpad_Down] = c.down;
    raw.buttons[Pad_Dpad_Left] = c.left;
    raw.buttons[Pad_Dpad_Right] = c.right;
    Joypad_State s;
    Pad_Map_State(raw, 0.15, &s);
    EXPECT_EQ(s.pov[0], c.angle) << c.up << c.down << c.left << c.right;
    EXPECT_EQ(s.pov[1], -1);
  }
}

TEST(Input_Pad, ButtonsLandInTheClassicOrder) {
  struct Case {
    Pad_Raw_Button button;
    int classic_index;
  } cases[] = {
      {Pad_A, 0},
      {Pad_B, 1},
      {Pad_X, 2},
      {Pad_Y, 3},
      {Pad_Left_Shoulder, 4},
      {Pad_Right_Shoulder, 5},
      {Pad_Back, 6},
      {Pad_Start, 7},
      {Pad_Left_Stick, 8},
      {Pad_Right_Stick, 9},
      {Pad_Guide, 12},
  };
  for (const auto& c : cases) {
    Pad_Raw_State raw;
    raw.connected = true;
    raw.buttons[c.button] = true;
    Joypad_State s;
    Pad_Map_State(raw, 0.15, &s);
    // A pressed button reads as 128 in this state, not as 1.
    EXPECT_EQ(s.buttons[c.classic_index], 128) << c.button;
    // Button n (1-based) sets bit n + 3 of the input bits.
    EXPECT_EQ(Pad_Map_Input_Bits(raw, 0.15), 0x10 << c.classic_index) << c.button;
  }
}

// The low four bits are the directions: 0x1 down, 0x2 left, 0x4 right, 0x8 up. The D-pad and the
// left stick both set them, the stick only once it leaves the dead zone. Raw stick values grow
// downward, so -20000 on both axes means left and up, 0x2 | 0x8.
TEST(Input_Pad, DirectionBitsTriggersAndModernLayout) {
  Pad_Raw_State raw;
  EXPECT_EQ(Pad_Map_Input_Bits(raw, 0.15), 0) << "a missing pad has no bits";
  raw.connected = true;
  raw.buttons[Pad_Dpad_Down] = true;
  EXPECT_EQ(Pad_Map_Input_Bits(raw, 0.15), 0x1);
  // Starts again from an empty state, as the D-pad button set above would otherwise add its bit to
  // the stick's.
  raw = Pad_Raw_State{};
  raw.connected = true;
  raw.left_x = -20000;
  raw.left_y = -20000;
  EXPECT_EQ(Pad_Map_Input_Bits(raw, 0.15), 0x2 | 0x8);
  raw.left_x = 3000; // inside the dead zone
  raw.left_y = 32767;
  EXPECT_EQ(Pad_Map_Input_Bits(raw, 0.15), 0x1);

  raw = Pad_Raw_State{};
  raw.connected = true;
  raw.left_trigger = 32767;
  raw.right_trigger = 1285; // 10 of 255
  raw.left_y = -32768;      // stick pushed up
  raw.buttons[Pad_A] = raw.buttons[Pad_Dpad_Up] = raw.buttons[Pad_Start] = true;
  Joypad_Xinput_State x;
  Pad_Map_Xinput(raw, &x);
  // Triggers go from 0..32767 to 0..255: 1285 * 255 / 32767 is just over 10 and gives 10.
  EXPECT_EQ(x.left_trigger, 255);
  EXPECT_EQ(x.right_trigger, 10);
  // Turning -32768 around gives 32768, one more than 16 bits can hold, so the result stops at
  // 32767.
  EXPECT_EQ(x.thumb_ly, 32767) << "y grows upward in this layout";
  // The three pressed buttons land at 0, 4 and 12 here, not at the classic places, where A is 0
  // and Start is 7. The D-pad has button entries of its own in this layout.
  EXPECT_EQ(x.buttons[0], 1);
  EXPECT_EQ(x.buttons[4], 1);
  EXPECT_EQ(x.buttons[12], 1);
  EXPECT_EQ(x.buttons[13], 0);
  Joypad_State s;
  Pad_Map_State(raw, 0.15, &s);
  // Both triggers share the z axis and pull against each other: (255 - 10) * 1000 / 255 = 960.
  EXPECT_EQ(s.z, 960);
}

// Pads are numbered from 1. Number 0 and a pad that is not there have no input bits, and asking
// for the state of a missing pad gives -1.
TEST_F(Input_Raw_Test, ScriptedPadsAnswerThroughTheCalls) {
  Input_Script_Enable(true);
  Joypad_State s;
  EXPECT_EQ(Joypad_Get_Count(), 0);
  EXPECT_EQ(Joypad_Get_State(1, &s), -1);
  // The hat reads as centred after the failed call; a 0 here would look like a press upward.
  EXPECT_EQ(s.pov[0], -1);
  EXPECT_EQ(Joypad_Get_Xinput_State(1, nullptr), -1);
  Pad_Raw_State raw;
  raw.connected = true;
  raw.buttons[Pad_B] = true;
  raw.left_x = 32767;
  Input_Script_Set_Pad(1, raw);
  EXPECT_EQ(Joypad_Get_Count(), 1);
  ASSERT_EQ(Joypad_Set_Dead_Zone(1, 0.15), 0);
  // The zone is a fraction, so 1.5 is refused, as is a pad number out of range.
  EXPECT_EQ(Joypad_Set_Dead_Zone(1, 1.5), -1);
  EXPECT_EQ(Joypad_Set_Dead_Zone(9, 0.1), -1);
  EXPECT_EQ(Joypad_Get_State(1, &s), 0);
  EXPECT_EQ(s.x, 1000);
  EXPECT_EQ(s.buttons[1], 128);
  EXPECT_EQ(Joypad_Get_Input_Bits(1), 0x20 | 0x4);
  Joypad_Xinput_State x;
  EXPECT_EQ(Joypad_Get_Xinput_State(1, &x), 0);
  EXPECT_EQ(Joypad_Get_Input_Bits(2), 0);
  EXPECT_EQ(Joypad_Get_Input_Bits(0), 0);
}

// The 640 x 480 picture is scaled by the smaller of the two ratios and centred. In a 1600 x 960
// window the scale is 2 and the picture 1280 wide, which leaves a bar of 160 on each side: window
// x 160 is game x 0, and 1440 is (1440 - 160) / 2 = 640, just past the right edge. Positions over
// the bars are not clamped, and they round downward: 159 gives -1, where cutting off the fraction
// would give 0.
TEST_F(Input_Raw_Test, MousePositionFollowsScalingAndLetterbox) {
  struct Case {
    int window_w, window_h, wx, wy, gx, gy;
  } cases[] = {
      {640, 480, 100, 50, 100, 50}, {1280, 960, 641, 100, 320, 50}, {1280, 960, 1279, 959, 639, 479},
      {1600, 960, 160, 0, 0, 0},    {1600, 960, 159, 0, -1, 0},     {1600, 960, 1440, 10, 640, 5},
      {640, 960, 0, 240, 0, 0},     {640, 960, 0, 239, 0, -1},
  };
  Input_Script_Enable(true);
  for (const auto& c : cases) {
    Window_Test_Resize(c.window_w, c.window_h);
    Input_Script_Set_Mouse(c.wx, c.wy, 0);
    // Values that no case expects, so a call that writes nothing is noticed.
    int x = -99, y = -99;
    Mouse_Get_Position(&x, &y);
    EXPECT_EQ(x, c.gx) << c.window_w << "x" << c.window_h << " at " << c.wx << "," << c.wy;
    EXPECT_EQ(y, c.gy) << c.window_w << "x" << c.window_h << " at " << c.wx << "," << c.wy;
  }
}

TEST_F(Input_Raw_Test, MouseEventsButtonsAndWheel) {
  // Twice the game's size on both axes, so the window position 200, 300 is read as 100, 150.
  Window_Test_Resize(1280, 960);
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = 200;
  e.motion.y = 300;
  SDL_PushEvent(&e);
  e = SDL_Event{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_RIGHT;
  e.button.x = 200;
  e.button.y = 300;
  SDL_PushEvent(&e);
  // Turns add up until they are read: 1 + 2 - 1 = 2.
  for (int y : {1, 2, -1}) {
    e = SDL_Event{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = y;
    SDL_PushEvent(&e);
  }
  Message_Process();
  int x = 0, y = 0;
  Mouse_Get_Position(&x, &y);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 150);
  EXPECT_EQ(Mouse_Get_Buttons(), 2);
  // An argument of 0 reads the wheel and leaves the sum, 1 reads it and sets it back to zero, as
  // the three calls in a row show.
  EXPECT_EQ(Mouse_Get_Wheel(0), 2);
  EXPECT_EQ(Mouse_Get_Wheel(1), 2);
  EXPECT_EQ(Mouse_Get_Wheel(1), 0);

  Input_Script_Enable(true);
  Input_Script_Set_Mouse(10, 10, 1 | 4 | 8);
  Input_Script_Add_Wheel(-3);
  // The bit 8 of the script is dropped, which leaves 1 | 4 = 5.
  EXPECT_EQ(Mouse_Get_Buttons(), 5);
  EXPECT_EQ(Mouse_Get_Wheel(1), -3);

  Mouse_Set_Visible(0);
  EXPECT_EQ(Mouse_Get_Visible(), 0);
  Mouse_Set_Visible(1);
  EXPECT_EQ(Mouse_Get_Visible(), 1);
}

// The pad is driven through SDL's own virtual device, so finding, opening, reading and losing a
// pad all run as with a real one, without scripting.
TEST_F(Input_Raw_Test, VirtualControllerReachesThePadCalls) {
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = SDL_CONTROLLER_AXIS_MAX;
  desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
  desc.name = "test pad";
  int device = SDL_JoystickAttachVirtualEx(&desc);
  if (device < 0) GTEST_SKIP() << "no virtual joysticks: " << SDL_GetError();
  Message_Process(); // the pad is announced and opened
  ASSERT_EQ(Joypad_Get_Count(), 1);
  // SDL finds a joystick by instance id only while it is open. The test opens none itself, so a
  // result here means that the pump did.
  SDL_Joystick* j = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(device));
  ASSERT_NE(j, nullptr);
  SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_B, 1);
  SDL_JoystickSetVirtualButton(j, SDL_CONTROLLER_BUTTON_DPAD_UP, 1);
  SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_LEFTX, 32767);
  SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
  // Values set on a virtual device reach the joystick at its next update, so this has to come
  // before the state is read.
  SDL_JoystickUpdate();
  Message_Process();
  Joypad_State s;
  ASSERT_EQ(Joypad_Get_State(1, &s), 0);
  EXPECT_EQ(s.x, 1000);
  EXPECT_EQ(s.pov[0], 0);
  EXPECT_EQ(s.buttons[1], 128);
  EXPECT_EQ(Joypad_Get_Input_Bits(1), 0x20 | 0x8 | 0x4);
  Joypad_Xinput_State x;
  EXPECT_EQ(Joypad_Get_Xinput_State(1, &x), 0);
  EXPECT_EQ(x.right_trigger, 255);
  SDL_JoystickDetachVirtual(device);
  Message_Process();
  EXPECT_EQ(Joypad_Get_Count(), 0);
  EXPECT_EQ(Joypad_Get_State(1, &s), -1);
}

TEST_F(Input_Raw_Test, TapShorterThanAFrameIsSeenOnce) {
  // A frame pumps the events twice before its input is read: a tap is kept
  // until the input state has read it, whichever pump saw its two halves.
  auto push_button = [](bool down) {
    SDL_Event m{};
    m.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    m.button.button = SDL_BUTTON_LEFT;
    SDL_PushEvent(&m);
  };
  struct Case {
    const char* name;
    bool mouse;
    bool split; // press in the first pump, release in the second
  };
  const Case cases[] = {
      {"key, one pump", false, false},
      {"key, two pumps", false, true},
      {"mouse button, one pump", true, false},
      {"mouse button, two pumps", true, true},
  };
  for (const Case& c : cases) {
    auto press = [&](bool down) {
      if (c.mouse)
        push_button(down);
      else
        Push_Key(SDL_SCANCODE_SPACE, down);
    };
    // Looks at the state without marking it as read, so it can be called twice in a row.
    auto seen = [&] {
      uint8_t keys[256];
      Key_Get_State_All(keys);
      return c.mouse ? (Mouse_Get_Buttons() & 1) != 0 : keys[Key_Space] != 0;
    };
    press(true);
    if (c.split) Message_Process();
    press(false);
    Message_Process();
    // One more pump after the release, as a frame may make before it reads its input; the tap has
    // to outlast it.
    Message_Process();
    EXPECT_TRUE(seen()) << c.name;
    EXPECT_TRUE(seen()) << c.name << ": reading does not take the tap away";
    Input_Taps_Read();
    EXPECT_FALSE(seen()) << c.name << ": seen once";
    Message_Process();
    EXPECT_FALSE(seen()) << c.name;
  }
  // The Windows key that takes the focus away is still seen in that frame.
  uint8_t keys[256];
  Push_Key(SDL_SCANCODE_LGUI, true);
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  SDL_PushEvent(&e);
  Message_Process();
  EXPECT_FALSE(Window_Is_Active());
  // Losing the focus in the same pump does not wipe the press. Once it has been read the key is
  // up, although no release was ever pushed.
  Key_Get_State_All(keys);
  EXPECT_EQ(keys[Key_Left_Windows], 1);
  Input_Taps_Read();
  Key_Get_State_All(keys);
  EXPECT_EQ(keys[Key_Left_Windows], 0);
}

TEST_F(Input_Raw_Test, ARestartOfTheWindowLibraryForgetsWhatTheDevicesDid) {
  // A key and a button pressed, and the wheel turned, in a pump that no
  // input state read: a fresh start of the library reads none of them.
  Push_Key(SDL_SCANCODE_SPACE, true);
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_LEFT;
  SDL_PushEvent(&e);
  e = SDL_Event{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = 2;
  SDL_PushEvent(&e);
  // Pumped here so that the presses are in the library's own state and not just waiting in the SDL
  // queue; it is that state the restart has to clear.
  Message_Process();
  Library_End();
  ASSERT_EQ(Library_Init(), 0);
  uint8_t keys[256];
  Key_Get_State_All(keys);
  EXPECT_EQ(keys[Key_Space], 0);
  EXPECT_EQ(Mouse_Get_Buttons(), 0);
  EXPECT_EQ(Mouse_Get_Wheel(0), 0);
}
