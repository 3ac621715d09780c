// The key-input commands against scripted devices: what a key input stores
// at once and after waiting, simulated presses and blocked key groups.
#include "scripted_input.h"

#include "variables/variable_store.h"

namespace {

constexpr int32_t Result = 2000001; // normal variable 1
constexpr int32_t After = 2000002;  // set by the command after the key input

// Setting words of code 123: device kind, sub-mode, flags.
constexpr int32_t Kind(int kind) { return kind << 8; }
// The low four bits hold the sub-mode, bits 4 to 7 these flags and the kind starts at bit 8, so
// the parts combine with |. Kind(0) | Decision | Wait is 16 + 128 = 144. Filter is bit 12, so a
// kind must stay below 16.
constexpr int32_t Decision = 1 << 4, Cancel = 1 << 5, Sub = 1 << 6, Wait = 1 << 7, Filter = 1 << 12;

struct Key_Input_Test : Scripted_Input_Test {
  // Runs one key input in check mode against the input as it is now.
  int32_t Check(int32_t setting, int32_t third = 0) {
    // No case expects -99, so a command that stores nothing is told apart from one that stores 0.
    The_Variable_Store.Set_Number(Result, -99);
    Start_Main(Script().Add(123, 0, {Result, setting, third}).End());
    // Run_Frames does no input update. The command sees what the last Input_Frame left, or what a
    // test wrote into the input state by hand.
    Run_Frames(1);
    return Var(1);
  }
  void Release_Everything() {
    Input_Script_Clear_Keys();
    Input_Script_Set_Mouse(0, 0, 0);
    Input_Script_Set_Pad(1, Pad_Raw_State{});
    Input_Script_Set_Touches({});
    // Two updates: the first takes in the releases, and the second finds nothing changed since, so
    // no case inherits a fresh release.
    Input_Frame();
    Input_Frame();
  }
};

struct Held_Case {
  const char* name;
  std::vector<int> keys; // key table indexes held
  int32_t setting, third;
  int32_t result;
};

// Decision, cancel and sub store 10, 11 and 12, and a keyboard key stores 100 plus its table
// index. Directions follow the numeric keypad: 8 up, 2 down, 4 left, 6 right, so up with right is
// 9. A held key that the setting does not ask for gives 0.
TEST_F(Key_Input_Test, CheckModeStoresWhatIsHeldNow) {
  const Held_Case cases[] = {
      {"nothing pressed stores 0", {}, Kind(0) | Decision | Cancel | Sub, 0, 0},
      {"decision key", {Key_Z}, Kind(0) | Decision, 0, 10},
      {"decision key not asked for", {Key_Z}, Kind(0) | Cancel, 0, 0},
      {"cancel key", {Key_X}, Kind(0) | Decision | Cancel, 0, 11},
      {"sub key", {Key_Left_Shift}, Kind(0) | Sub, 0, 12},
      {"four-way direction", {Key_Up}, Kind(0) | 1, 0, 8},
      {"eight-way direction", {Key_Up, Key_Right}, Kind(0) | 2, 0, 9},
      {"up asked, up held", {Key_Up}, Kind(0) | 3, 0, 8},
      {"down asked, up held", {Key_Up}, Kind(0) | 4, 0, 0},
      {"right asked", {Key_Right}, Kind(0) | 6, 0, 6},
      {"vertical value", {Key_Down}, Kind(0) | 7, 0, 2},
      {"horizontal value", {Key_Left}, Kind(0) | 8, 0, 4},
      {"any keyboard key", {Key_A}, Kind(1), 0, 100 + Key_A},
      {"keyboard key asked for", {Key_A}, Kind(1) | Filter, 100 + Key_A, 100 + Key_A},
      {"another keyboard key than asked", {Key_B}, Kind(1) | Filter, 100 + Key_A, 0},
      {"the filter needs bit 12", {Key_B}, Kind(1), 100 + Key_A, 100 + Key_B},
  };
  for (const Held_Case& c : cases) {
    SCOPED_TRACE(c.name);
    Release_Everything();
    for (int k : c.keys) Input_Script_Set_Key(k, true);
    // The scripted keys reach the input state only with this update, so it must stand between
    // setting them and the check.
    Input_Frame();
    EXPECT_EQ(Check(c.setting, c.third), c.result);
  }
}

TEST_F(Key_Input_Test, MouseAndTouchResults) {
  Input_Script_Set_Mouse(123, 45, 1);
  Input_Script_Add_Wheel(2);
  // The third number of a touch is its identifier; it is negative here to show that the stored
  // value drops the sign.
  Input_Script_Set_Touches({{100, 50, -7}});
  Input_Frame();
  EXPECT_EQ(Check(Kind(3) | Decision), 20);
  EXPECT_EQ(Check(Kind(3) | Cancel), 0);
  EXPECT_EQ(Check(Kind(3) | 1), 123);
  EXPECT_EQ(Check(Kind(3) | 2), 45);
  EXPECT_EQ(Check(Kind(3) | 3), 2);
  // For kind 6 the third argument picks the finger, counted from 0. With one touch present, finger
  // 1 gives -1.
  EXPECT_EQ(Check(Kind(6) | 1, 0), 100);
  EXPECT_EQ(Check(Kind(6) | 2, 0), 50);
  EXPECT_EQ(Check(Kind(6) | 3, 0), 7) << "the identifier's absolute value";
  EXPECT_EQ(Check(Kind(6) | 1, 1), -1) << "no second finger";
  // No input update follows this change, so 100 / 2 = 50 shows that the scale is applied when the
  // command stores the value, not when the touch is read.
  The_Screen_Metrics.scale = 2;
  EXPECT_EQ(Check(Kind(6) | 1, 0), 50) << "divided by the screen scale";
}

// Hat values are hundredths of a degree clockwise from up, with -1 for centred: 9000 is right and
// 13500 is down-right. Sub-mode 1 of kind 5 is checked through pov4, the other hat cases set pov
// alone.
struct Pad_Case {
  const char* name;
  int32_t pov, pov4;
  int32_t z, rx, rz, slider, left_trigger;
  int32_t setting;
  int32_t result;
};

// A diagonal hat counts for both of its directions, so 4500 answers up as well as right, while the
// eight-way mode gives 0 for 1000, which is no exact eighth. Stick angles are tenths of a degree,
// 0 at positive Z and 2700 at negative Rx. Lengths are Pythagorean, 300 and 400 giving 500.
// Trigger 128 gives 501, which is 128 * 1000 / 255 with the fraction cut.
TEST_F(Key_Input_Test, PadAxesAndHatResults) {
  const Pad_Case cases[] = {
      {"hat centred", -1, -1, 0, 0, 0, 0, 0, Kind(5) | 3, 0},
      {"hat 4500 is up", 4500, -1, 0, 0, 0, 0, 0, Kind(5) | 3, 8},
      {"hat 4500 is right", 4500, -1, 0, 0, 0, 0, 0, Kind(5) | 6, 6},
      {"hat 4500 eight-way", 4500, -1, 0, 0, 0, 0, 0, Kind(5) | 2, 9},
      {"hat 4500 vertical", 4500, -1, 0, 0, 0, 0, 0, Kind(5) | 7, 8},
      {"hat 4500 horizontal", 4500, -1, 0, 0, 0, 0, 0, Kind(5) | 8, 6},
      {"hat 13500 is down", 13500, -1, 0, 0, 0, 0, 0, Kind(5) | 4, 2},
      {"hat 13500 is also right", 13500, -1, 0, 0, 0, 0, 0, Kind(5) | 6, 6},
      {"hat 22500 vertical is down", 22500, -1, 0, 0, 0, 0, 0, Kind(5) | 7, 2},
      {"hat 31500 is left", 31500, -1, 0, 0, 0, 0, 0, Kind(5) | 5, 4},
      {"hat four-way", 9000, 9000, 0, 0, 0, 0, 0, Kind(5) | 1, 6},
      {"hat eight-way off the octants", 1000, -1, 0, 0, 0, 0, 0, Kind(5) | 2, 0},
      {"Rx", -1, -1, 0, -400, 0, 0, 0, Kind(4) | 1, -400},
      {"Z", -1, -1, 300, 0, 0, 0, 0, Kind(4) | 2, 300},
      {"angle centred", -1, -1, 0, 0, 0, 0, 0, Kind(4) | 3, 0},
      {"angle of Rx -1000", -1, -1, 0, -1000, 0, 0, 0, Kind(4) | 3, 2700},
      {"angle of Z 1000", -1, -1, 1000, 0, 0, 0, 0, Kind(4) | 3, 0},
      {"angle of Z -1000", -1, -1, -1000, 0, 0, 0, 0, Kind(4) | 3, 1800},
      {"length", -1, -1, 300, 400, 0, 0, 0, Kind(4) | 4, 500},
      {"slider", -1, -1, 0, 0, 0, 250, 0, Kind(4) | 5, 250},
      {"Rz", -1, -1, 0, 0, -20, 0, 0, Kind(4) | 6, -20},
      {"second pair length", -1, -1, 0, 0, 600, 800, 0, Kind(4) | 8, 1000},
      {"left trigger", -1, -1, 0, 0, 0, 0, 128, Kind(4) | 9, 501},
  };
  for (const Pad_Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fields are written straight into the input state, and Check runs no input update that
    // could replace them. Each case sets all seven, so nothing carries over from the case before.
    Input_State& in = The_Input_State;
    in.pov = c.pov;
    in.pov4 = c.pov4;
    in.pad_state.z = c.z;
    in.pad_state.rx = c.rx;
    in.pad_state.rz = c.rz;
    in.pad_state.slider[0] = c.slider;
    in.trigger_left = c.left_trigger;
    EXPECT_EQ(Check(c.setting), c.result);
  }
}

TEST_F(Key_Input_Test, WaitingIgnoresAKeyHeldWhenTheCommandRan) {
  Input_Script_Set_Key(Key_Z, true);
  // The key is already down in the input state before the command starts; that is what makes it a
  // held key and not a press.
  Frame();
  // The Set right behind the key input shows whether the interpreter got past the wait: variable 2
  // stays 0 as long as it has not.
  Start_Main(Script().Add(123, 0, {Result, Kind(0) | Decision | Wait}).Set(After, 1).End());
  Frames(5);
  EXPECT_EQ(Var(2), 0) << "the held key does not end the wait";
  EXPECT_EQ(Var(1), 0);
  EXPECT_EQ(Main().Waiting_Key_Input, 1);
  Input_Script_Set_Key(Key_Z, false);
  Frames(2);
  EXPECT_EQ(Var(2), 0) << "a release is no press";
  // After the release this is a new press, and it both stores 10 and lets the script go on.
  Tap(Key_Z);
  Frames(1);
  EXPECT_EQ(Var(1), 10);
  EXPECT_EQ(Var(2), 1);
  EXPECT_EQ(Main().Waiting_Key_Input, 0);
}

TEST_F(Key_Input_Test, WaitingForAnyKeyboardKeyTakesOnlyLaterPresses) {
  Input_Script_Set_Key(Key_A, true);
  Frame();
  Start_Main(Script().Add(123, 0, {Result, Kind(1) | Wait}).Set(After, 1).End());
  Frames(3);
  EXPECT_EQ(Var(2), 0);
  // Key A stays down throughout. Taking whichever key is held could give 100 + Key_A; the expected
  // result is the key that went down after the wait began.
  Input_Script_Set_Key(Key_B, true);
  Frames(2);
  EXPECT_EQ(Var(1), 100 + Key_B);
  EXPECT_EQ(Var(2), 1);
}

TEST_F(Key_Input_Test, WaitingForAPadButton) {
  Start_Main(Script().Add(123, 0, {Result, Kind(2) | Wait}).Set(After, 1).End());
  Frames(2);
  EXPECT_EQ(Var(2), 0);
  Pad_Raw_State raw;
  raw.connected = true;
  raw.buttons[Pad_B] = true;
  // The button goes down only after the wait has begun, so it counts as a press. Its result is 300
  // plus the button's number counted from 1.
  Input_Script_Set_Pad(1, raw);
  Frames(2);
  EXPECT_EQ(Var(1), 302) << "the pad's second button";
  EXPECT_EQ(Var(2), 1);
}

TEST_F(Key_Input_Test, AWaitingKeyInputWaitsWhileATextEntryIsOpen) {
  Start_Main(Script().Add(123, 0, {Result, Kind(0) | Decision | Wait}).Set(After, 1).End());
  Frames(1);
  The_Screen_State.Text_Entry_Result = 1; // another interpreter's entry is open
  // This press neither stores a result nor ends the wait while the entry is open; once the entry
  // is closed, the next press does both.
  Tap(Key_Z);
  Frames(1);
  EXPECT_EQ(Var(1), 0);
  EXPECT_EQ(Var(2), 0);
  The_Screen_State.Text_Entry_Result = 0;
  Tap(Key_Z);
  Frames(1);
  EXPECT_EQ(Var(1), 10);
  EXPECT_EQ(Var(2), 1);
}

// The top bits of the setting choose the device: 0 for the basic keys, 1 for the keyboard, 2 for
// the mouse. A keyboard code is 100 plus the table entry and is clamped to 0..255, so 50 gives
// entry 0 and 500 gives entry 255. The position operands may name variables: 2000010 is read as
// 330, while 40 stays a literal.
TEST_F(Key_Input_Test, SimulatedPressesMarkTheNextUpdate) {
  Input_State& in = The_Input_State;
  The_Variable_Store.Set_Number(2000010, 330);
  Start_Main(
      Script()
          .Add(125, 0, {0x01 | 0x04 | 0x80})                   // decision, sub, up
          .Add(125, 0, {1 << 28, 50})                          // keyboard code 50: entry 0
          .Add(125, 0, {1 << 28, 500})                         // beyond the table: entry 255
          .Add(125, 0, {1 << 28, 100 + Key_A})                 // key A
          .Add(125, 0, {(2 << 28) | 0x02 | 0x08, 2000010, 40}) // right button, position from a variable
          .Add(125, 0, {(2 << 28) | 0x10, -3})                 // a wheel step
          .End());
  // All six commands run in this one frame, and without an input update, so the marks can be seen
  // before they are used up.
  Run_Frames(1);
  EXPECT_EQ(in.sim_decision, 1);
  EXPECT_EQ(in.sim_cancel, 0);
  EXPECT_EQ(in.sim_sub, 1);
  EXPECT_EQ(in.sim_up, 1);
  EXPECT_EQ(in.sim_down, 0);
  EXPECT_EQ(in.sim_keys[0], 1);
  EXPECT_EQ(in.sim_keys[255], 1);
  EXPECT_EQ(in.sim_keys[Key_A], 1);
  EXPECT_EQ(in.sim_mouse_right, 1);
  EXPECT_EQ(in.sim_mouse_left, 0);
  EXPECT_EQ(in.sim_mouse_x, 330);
  EXPECT_EQ(in.sim_mouse_y, 40);
  EXPECT_EQ(in.sim_wheel_on, 1);
  EXPECT_EQ(in.sim_wheel, -3);
  // The first update turns the marks into pressed keys, the second finds no marks and releases
  // them.
  Input_Frame();
  EXPECT_EQ(in.decision, 1) << "the input update takes the marks";
  EXPECT_EQ(in.keys[Key_A], 1);
  Input_Frame();
  EXPECT_EQ(in.decision, 0) << "for one update";
}

TEST_F(Key_Input_Test, PermissionsBlockAndFreeKeyGroups) {
  Input_State& in = The_Input_State;
  struct Case {
    int32_t setting;
    uint8_t allow, player_allow;
  };
  // Bit 0x200 blocks the key for both permissions, 0x100 for the player's alone, and neither bit
  // frees both. The cases run in this order on the same state, so the last one also restores the
  // key.
  const Case basic[] = {{0x01 | 0x200, 0, 0}, {0x01 | 0x100, 1, 0}, {0x01, 1, 1}};
  for (const Case& c : basic) {
    Start_Main(Script().Add(126, 0, {c.setting}).End());
    Run_Frames(1);
    EXPECT_EQ(in.allow_decision, c.allow) << c.setting;
    EXPECT_EQ(in.player_allow_decision, c.player_allow) << c.setting;
    EXPECT_EQ(in.allow_cancel, 1) << "only the keys named";
  }
  // Every keyboard key off (-1, bit 8), then the mouse and pad, then all back on.
  Start_Main(Script().Add(126, 0, {(1 << 28) | 0x100, -1}).Add(126, 0, {(1 << 28) | 0x100 | 1}).End());
  // For the keyboard and mouse, 0x100 means off altogether, unlike for the basic keys above.
  // Operand -1 stands for all 256 entries; the second command, with low value 1, blocks the mouse
  // and leaves the pad alone.
  Run_Frames(1);
  EXPECT_EQ(std::count(std::begin(in.allow_keys), std::end(in.allow_keys), 0), 256);
  EXPECT_EQ(in.allow_mouse, 0);
  EXPECT_EQ(in.allow_pad, 1);
  Input_Script_Set_Key(Key_A, true);
  Input_Frame();
  EXPECT_EQ(in.keys[Key_A], 0) << "a blocked key reads as up";
  // Low value 3 without 0x100 frees keyboard, mouse and pad together. The second command then
  // blocks a single entry, so exactly one zero may remain.
  Start_Main(Script().Add(126, 0, {(1 << 28) | 3}).Add(126, 0, {(1 << 28) | 0x100, 50}).End());
  Run_Frames(1);
  EXPECT_EQ(in.allow_keys[0], 0) << "code 50 is entry 0";
  EXPECT_EQ(std::count(std::begin(in.allow_keys), std::end(in.allow_keys), 0), 1);
  EXPECT_EQ(in.allow_mouse, 1);
  EXPECT_EQ(in.allow_pad, 1);
  // Key A was never released on the device, so once it is free again the next update reads it as
  // down without a new press.
  Input_Frame();
  EXPECT_EQ(in.keys[Key_A], 1);
}

} // namespace
