/*
 * Drives the input state through scripted devices or real SDL events and checks the fields that
 * one update leaves in it. A test sets keys, pad, mouse or simulated values and then runs Frame,
 * which derives directions, buttons, new presses and repeats from the current readings and what
 * earlier updates left behind. That memory is why many loops release everything and run an empty
 * frame between cases. Permissions and window focus filter the devices, while simulated values get
 * past these filters and last one update. Screen, window and replay settings are shared globals,
 * so tests that change them often put them back.
 */
#include <SDL.h>

#include <chrono>
#include <thread>

#include "input_fixture.h"
#include "shell/screen_metrics.h"

namespace {
using Input_State_Test = Input_Fixture;
}

// Directions use the keypad layout: 8 up, 6 right, 2 down, 4 left, with diagonals between them, so
// down and right give 3. The hat is in hundredths of a degree clockwise from up, -1 when centred.
// Negative stick y is up. The stick counts from radius 50, and (423, -906), about 25 degrees from
// up, already gives both up and right.
TEST_F(Input_State_Test, DirectionsFromKeysHatsAndSticks) {
  struct Case {
    const char* what;
    std::initializer_list<int> keys;
    int stick_x, stick_y, hat;
    bool up, down, left, right;
    int dir8;
  } cases[] = {
      {"nothing", {}, 0, 0, -1, false, false, false, false, 0},
      {"up arrow", {Key_Up}, 0, 0, -1, true, false, false, false, 8},
      {"keypad 8", {Key_Numpad8}, 0, 0, -1, true, false, false, false, 8},
      {"keypad 2 and 6", {Key_Numpad2, Key_Numpad6}, 0, 0, -1, false, true, false, true, 3},
      {"left arrow", {Key_Left}, 0, 0, -1, false, false, true, false, 4},
      {"hat up", {}, 0, 0, 0, true, false, false, false, 8},
      {"hat up-right", {}, 0, 0, 4500, true, false, false, true, 9},
      {"hat down-right", {}, 0, 0, 13500, false, true, false, true, 3},
      {"hat left", {}, 0, 0, 27000, false, false, true, false, 4},
      {"hat up-left", {}, 0, 0, 31500, true, false, true, false, 7},
      {"stick radius 49", {}, 0, -49, -1, false, false, false, false, 0},
      {"stick radius 50 up", {}, 0, -50, -1, true, false, false, false, 8},
      {"stick at 2950", {}, 423, -906, -1, true, false, false, true, 9},
      {"stick right", {}, 1000, 0, -1, false, false, false, true, 6},
      {"stick down", {}, 0, 800, -1, false, true, false, false, 2},
      {"stick left", {}, -700, 0, -1, false, false, true, false, 4},
  };
  for (const auto& c : cases) {
    Release_All();
    Frame();
    for (int k : c.keys) Key(k, true);
    Pad(c.stick_x, c.stick_y, c.hat);
    Frame();
    EXPECT_EQ(in.up, c.up) << c.what;
    EXPECT_EQ(in.down, c.down) << c.what;
    EXPECT_EQ(in.left, c.left) << c.what;
    EXPECT_EQ(in.right, c.right) << c.what;
    EXPECT_EQ(in.dir8, c.dir8) << c.what;
  }
}

// Switches off one source at a time and checks that the raw reading survives while the direction
// it would give does not.
TEST_F(Input_State_Test, SettingsAndPermissionsTurnSourcesOff) {
  Pad(0, -1000, -1);
  The_Screen_State.input_flags[1] = 0; // no stick
  Frame();
  EXPECT_EQ(in.up, 0);
  EXPECT_EQ(in.stick_y, -1000) << "the axes are still read";
  // The stick goes back to the centre here, so the hat is the only thing that could still give up.
  Pad(0, 0, 0);
  The_Screen_State.input_flags[0] = 0; // no hat
  Frame();
  EXPECT_EQ(in.up, 0);
  EXPECT_EQ(in.pov, 0);
  The_Screen_State.input_flags[0] = The_Screen_State.input_flags[1] = 1;
  // A forbidden direction stays forbidden whatever device gives it.
  in.allow_up = 0;
  Key(Key_Up, true);
  Frame();
  EXPECT_EQ(in.up, 0);
  // A simulated direction counts even when forbidden.
  in.sim_up = 1;
  Frame();
  EXPECT_EQ(in.up, 1);
  Frame();
  EXPECT_EQ(in.up, 0) << "a simulated input lasts one update";
  // Without pad permission the pad reads as missing.
  in.allow_up = 1;
  Release_All();
  Pad(0, 0, 0, {Pad_A});
  // The hat and button A are still held, so the -1 and 0 readings below come from the permission
  // alone. They equal those of a pad that is not connected.
  in.allow_pad = 0;
  Frame();
  EXPECT_EQ(in.up, 0);
  EXPECT_EQ(in.pad_bits, 0);
  EXPECT_EQ(in.pov, -1);
  EXPECT_EQ(in.trigger_left, -1);
}

// A diagonal lies between two straight directions, and pov4 takes the one that was not held last:
// up (0) then 4500 gives right (9000), but right then 4500 gives up. In the two rows where the
// last straight direction is neither neighbour, such as 0 then 13500, the vertical one is taken.
TEST_F(Input_State_Test, HatDiagonalsTurnIntoTheSideNotHeldBefore) {
  struct Case {
    int straight, diagonal, pov4;
  } cases[] = {
      {0, 4500, 9000},   {9000, 4500, 0},       {9000, 13500, 18000},  {18000, 13500, 9000},
      {0, 13500, 18000}, {18000, 22500, 27000}, {27000, 22500, 18000}, {27000, 31500, 0},
      {0, 31500, 27000}, {9000, 31500, 0},
  };
  for (const auto& c : cases) {
    Pad(0, 0, c.straight);
    Frame();
    EXPECT_EQ(in.pov4, c.straight);
    // This remembered direction is what decides the diagonal in the next update.
    EXPECT_EQ(in.pov_last_straight, c.straight);
    Pad(0, 0, c.diagonal);
    Frame();
    EXPECT_EQ(in.pov, c.diagonal);
    EXPECT_EQ(in.pov4, c.pov4) << c.straight << " then " << c.diagonal;
  }
  // A hat held at 45 degrees after a straight up: up and right both held.
  Pad(0, 0, 0);
  Frame();
  Pad(0, 0, 4500);
  Frame();
  EXPECT_EQ(in.up, 1);
  EXPECT_EQ(in.right, 1);
}

// Probing while the hat reports an angle marks it as unusable, otherwise such a pad would hold a
// direction with nobody touching it. Waiting three frames does not lift this; one centred reading
// does.
TEST_F(Input_State_Test, PadThatRestsOnAnAngleWaitsForTheCentre) {
  Pad(0, 0, 0); // reports up while untouched
  in.Probe_Pad();
  EXPECT_EQ(in.pov_usable, 0);
  Frames(3);
  EXPECT_EQ(in.up, 0);
  Pad(0, 0, -1);
  Frame();
  EXPECT_EQ(in.pov_usable, 1);
  Pad(0, 0, 0);
  Frame();
  EXPECT_EQ(in.up, 1);
}

TEST_F(Input_State_Test, PadButtonsAndTriggers) {
  Pad(0, 0, -1, {Pad_A});
  Frame();
  EXPECT_EQ(in.pad_bits & 0x10, 0x10);
  EXPECT_EQ(in.decision, 1);
  Pad(0, 0, -1, {Pad_B});
  Frame();
  EXPECT_EQ(in.cancel, 1);
  EXPECT_EQ(in.decision, 0);
  Pad(0, 0, -1, {Pad_X});
  Frame();
  EXPECT_EQ(in.sub, 1);
  // Left trigger at 10 of 255 sets bit 0x4000 (the extra button), the right 0x8000.
  Pad_Raw_State raw;
  raw.connected = true;
  // The raw range is scaled to 255 and cut: 1285 * 255 / 32767 is just over 10, while the 1000
  // used further down gives 7.8, read as 7, which is too little to set the bit.
  raw.left_trigger = 1285;
  raw.right_trigger = 32767;
  Input_Script_Set_Pad(1, raw);
  Frame();
  EXPECT_EQ(in.trigger_left, 10);
  EXPECT_EQ(in.trigger_right, 255);
  EXPECT_EQ(in.pad_bits & 0xC000, 0xC000);
  EXPECT_EQ(in.extra, 1);
  EXPECT_EQ(in.extra_new, 1);
  raw.left_trigger = 1000; // 7 of 255
  Input_Script_Set_Pad(1, raw);
  Frame();
  EXPECT_EQ(in.extra, 0);
  // No pad at all.
  Input_Script_Set_Pad(1, Pad_Raw_State{});
  Frame();
  EXPECT_EQ(in.pad_bits, 0);
  EXPECT_EQ(in.pov, -1);
  EXPECT_EQ(in.trigger_left, -1);
}

TEST_F(Input_State_Test, ButtonsFromTheKeyboard) {
  struct Case {
    int key;
    bool decision, cancel, sub;
  } cases[] = {
      {Key_Z, true, false, false},          {Key_Return, true, false, false},
      {Key_Space, true, false, false},      {Key_Numpad_Enter, true, false, false},
      {Key_X, false, true, false},          {Key_Escape, false, true, false},
      {Key_Back, false, true, false},       {Key_Insert, false, true, false},
      {Key_Numpad0, false, true, false},    {Key_C, false, false, true},
      {Key_Left_Shift, false, false, true}, {Key_Right_Shift, false, false, true},
      {Key_A, false, false, false},
  };
  for (const auto& c : cases) {
    // The empty frame is needed because neighbouring rows share a button: going straight from Z to
    // Return would keep decision held, and decision_new would stay 0.
    Release_All();
    Frame();
    Key(c.key, true);
    Frame();
    EXPECT_EQ(in.decision, c.decision) << c.key;
    EXPECT_EQ(in.cancel, c.cancel) << c.key;
    EXPECT_EQ(in.sub, c.sub) << c.key;
    EXPECT_EQ(in.decision_new, c.decision) << c.key;
  }
}

// A press is new only on a frame where the key is down and was up on the frame before, so frames 0
// and 4 count. The release shows on frame 3 alone.
TEST_F(Input_State_Test, NewPressAcrossFrames) {
  const int held[] = {1, 1, 1, 0, 1, 1};
  const int fresh[] = {1, 0, 0, 0, 1, 0};
  for (int f = 0; f < 6; ++f) {
    Key(Key_Up, held[f]);
    Key(Key_Z, held[f]);
    Key(Key_F10, held[f]);
    Frame();
    EXPECT_EQ(in.up_new, fresh[f]) << f;
    EXPECT_EQ(in.decision_new, fresh[f]) << f;
    EXPECT_EQ(in.f10_new, fresh[f]) << f;
    EXPECT_EQ(in.dir4_new, fresh[f] ? 8 : 0) << f;
    EXPECT_EQ(in.f10_released, f == 3) << f;
  }
}

TEST_F(Input_State_Test, TapBetweenTwoReadsIsSeenOnceWhateverThePumps) {
  // A frame pumps the events twice (the loop's and the step's) before the
  // input is read; a quick tap is pressed and released within those pumps.
  Input_Script_Enable(false);
  Window_Test_Set_Active(true);
  auto push = [](bool mouse, bool down) {
    SDL_Event e{};
    if (mouse) {
      e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
      e.button.button = SDL_BUTTON_LEFT;
      e.button.x = 100, e.button.y = 100;
    } else {
      e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
      e.key.keysym.scancode = SDL_SCANCODE_Z;
    }
    SDL_PushEvent(&e);
  };
  struct Case {
    const char* name;
    bool mouse, split;
  };
  const Case cases[] = {
      {"Z in one pump", false, false},
      {"Z over two pumps", false, true},
      {"left button in one pump", true, false},
      {"left button over two pumps", true, true},
  };
  for (const Case& c : cases) {
    // Clears whatever the previous case left, so the tap starts from a released button.
    Message_Process();
    Frame();
    push(c.mouse, true);
    // With split set, press and release arrive in different pumps; without it, one pump sees both.
    // Either way the key is up again before the read, so the press has to be remembered until
    // then.
    if (c.split) Message_Process();
    push(c.mouse, false);
    Message_Process();
    Message_Process();
    Frame();
    EXPECT_EQ(c.mouse ? in.mouse_left_new : in.decision_new, 1) << c.name;
    Message_Process();
    Frame();
    EXPECT_EQ(c.mouse ? in.mouse_left : in.decision, 0) << c.name << ": seen once";
  }
}

// At frame interval 1 the first repeat comes on held frame 16 and then every 5 frames; at interval
// 2 it comes on frame 8 and then every 2.
TEST_F(Input_State_Test, KeyRepeatTiming) {
  struct Case {
    int frame_interval;
    std::vector<int> ticks; // held frames (1 = first) on which the button repeats
  } cases[] = {
      {1, {16, 21, 26, 31}},
      {2, {8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30}},
  };
  for (const auto& c : cases) {
    The_Screen_Metrics.frame_interval = c.frame_interval;
    Release_All();
    // Lets the held-frame counts fall back to zero before the next interval is measured.
    Frames(2);
    std::vector<int> decision_ticks, direction_ticks;
    Key(Key_Z, true);
    Key(Key_Down, true);
    for (int f = 1; f <= 31; ++f) {
      Frame();
      if (in.decision_repeat) decision_ticks.push_back(f);
      // The button counts its press frame as 1 and the direction counts it as 0, so tick 16 shows
      // here at f = 17. The press frame itself is left out of the list.
      if (in.dir4_repeat && f > 1) direction_ticks.push_back(f - 1); // frames since the press
      EXPECT_EQ(in.decision_held_frames, f);
    }
    EXPECT_EQ(decision_ticks, c.ticks) << c.frame_interval;
    // A direction repeats the same number of frames after its press.
    std::vector<int> expected_direction;
    // The loop stops at f = 31, which is 30 frames after the press, so a tick at 31 cannot be seen
    // for a direction.
    for (int t : c.ticks)
      if (t <= 30) expected_direction.push_back(t);
    EXPECT_EQ(direction_ticks, expected_direction) << c.frame_interval;
  }
}

// With opposite keys held, down wins over up. When the winner is released the held up takes over,
// and dir8_new reports it as new although the key was pressed earlier.
TEST_F(Input_State_Test, ExclusiveAndFourWayDirections) {
  Key(Key_Up, true);
  Key(Key_Down, true);
  Frame();
  EXPECT_EQ(in.vert_down, 1);
  EXPECT_EQ(in.vert_up, 0);
  EXPECT_EQ(in.dir8, 2);
  Key(Key_Down, false);
  Frame();
  EXPECT_EQ(in.dir8, 8);
  EXPECT_EQ(in.dir8_new, 8);
  Release_All();
  Frame();
  // Up, then right as well: the four-way direction is the newer one.
  Key(Key_Up, true);
  Frame();
  EXPECT_EQ(in.dir4, 8);
  Key(Key_Right, true);
  Frame();
  EXPECT_EQ(in.dir4, 6);
  EXPECT_EQ(in.dir8, 9);
  EXPECT_EQ(in.dir4_new, 6);
  // Only the horizontal part changed; up was already held, so the vertical part has nothing new.
  EXPECT_EQ(in.dir_horiz_new, 6);
  EXPECT_EQ(in.dir_vert_new, 0);
  Key(Key_Right, false);
  Frame();
  EXPECT_EQ(in.dir4, 8) << "releasing right falls back on the held up";
  EXPECT_EQ(in.four_up + in.four_down + in.four_left + in.four_right, 1);
}

// Z stays physically held for the whole test, so the frames where decision is 0 show the
// permission at work and not a released key.
TEST_F(Input_State_Test, SimulatedAndPermittedKeys) {
  in.allow_keys[Key_Z] = 0;
  Key(Key_Z, true);
  Frame();
  EXPECT_EQ(in.keys[Key_Z], 0);
  EXPECT_EQ(in.decision, 0) << "a forbidden key is not the decision key either";
  in.sim_keys[Key_Z] = 1;
  Frame();
  EXPECT_EQ(in.decision, 1) << "a simulated key counts even when forbidden";
  // The update that uses a simulated key also clears it.
  EXPECT_EQ(in.sim_keys[Key_Z], 0);
  Frame();
  EXPECT_EQ(in.decision, 0);
  in.sim_keys[Key_Return] = 1;
  Frame();
  EXPECT_EQ(in.sim_enter, 1);
  EXPECT_EQ(in.enter, 1);
  Frame();
  EXPECT_EQ(in.sim_enter, 0);
  // This forbids the button as a whole: Return is still an allowed key, yet it no longer gives a
  // decision.
  in.allow_decision = 0;
  Key(Key_Return, true);
  Frame();
  EXPECT_EQ(in.decision, 0);
  in.sim_decision = 1;
  Frame();
  EXPECT_EQ(in.decision, 1);
  // Reset_Input gives every permission back and drops simulations.
  in.sim_cancel = 1;
  in.Reset_Input();
  EXPECT_EQ(in.allow_decision, 1);
  EXPECT_EQ(in.allow_keys[Key_Z], 1);
  EXPECT_EQ(in.sim_cancel, 0);
  // The idle value lies off the screen because 0 is itself a valid position to simulate.
  EXPECT_EQ(in.sim_mouse_x, -1000);
}

// Window coordinates are divided by the window or the draw scale, cut to whole pixels and held
// within 0 to 640 and 0 to 480. So 641 at scale 2 gives 320, and 2000 at window scale 2 gives
// 1000, held at 480.
TEST_F(Input_State_Test, MousePositionScaleAndButtons) {
  struct Case {
    double window_scale;
    int draw_scale, wx, wy, x, y;
  } cases[] = {
      {1.0, 1, 100, 50, 100, 50},  {1.0, 2, 641, 100, 320, 50}, {2.0, 1, 641, 100, 320, 50},
      {2.0, 1, -30, 2000, 0, 480}, {1.0, 1, 700, -5, 640, 0},
  };
  for (const auto& c : cases) {
    Window_Set_Size_Scale(c.window_scale);
    Message_Process();
    The_Screen_Metrics.scale = c.draw_scale;
    Input_Script_Set_Mouse(c.wx, c.wy, 0);
    Frame();
    EXPECT_EQ(in.mouse_x, c.x) << c.window_scale << " " << c.draw_scale << " " << c.wx;
    EXPECT_EQ(in.mouse_y, c.y) << c.window_scale << " " << c.draw_scale << " " << c.wy;
  }
  // Back to one to one, so the coordinates below can be read as screen positions.
  Window_Set_Size_Scale(1.0);
  Message_Process();
  The_Screen_Metrics.scale = 1;
  // Movement.
  Input_Script_Set_Mouse(10, 20, 0);
  // Sets the starting point for the movement: 15 - 10 = 5 and 12 - 20 = -8.
  Frame();
  Input_Script_Set_Mouse(15, 12, 0);
  Frame();
  EXPECT_EQ(in.mouse_dx, 5);
  EXPECT_EQ(in.mouse_dy, -8);
  // A press that starts outside the screen does not count...
  Input_Script_Set_Mouse(700, 100, 1);
  Frame();
  EXPECT_EQ(in.mouse_left, 0);
  Input_Script_Set_Mouse(100, 100, 1);
  Frame();
  EXPECT_EQ(in.mouse_left, 1) << "a button held into the screen counts once inside";
  EXPECT_EQ(in.mouse_left_new, 1);
  // ...while one held when the cursor leaves stays held.
  Input_Script_Set_Mouse(700, 100, 1);
  Frame();
  EXPECT_EQ(in.mouse_left, 1);
  EXPECT_EQ(in.mouse_left_new, 0);
  // The button argument is a bit mask: 1 is left, 2 right and 4 middle.
  Input_Script_Set_Mouse(100, 100, 2 | 4);
  Frame();
  EXPECT_EQ(in.mouse_left, 0);
  EXPECT_EQ(in.mouse_right, 1);
  EXPECT_EQ(in.mouse_middle, 1);
  // A simulated position replaces the read one for one update.
  in.sim_mouse_x = 30;
  in.sim_mouse_left = 1;
  Frame();
  EXPECT_EQ(in.mouse_x, 30);
  EXPECT_EQ(in.mouse_y, 100);
  EXPECT_EQ(in.mouse_left, 1);
  Frame();
  EXPECT_EQ(in.mouse_x, 100);
}

TEST_F(Input_State_Test, WheelNeedsTwoActiveUpdates) {
  // The wheel turned over the window (real events) while another window has
  // the focus never arrives: neither in a game that stops while it has no
  // focus (its pump waits for the focus, as on a display) nor in one that
  // runs on in the background. A turn not yet read when the focus goes is
  // dropped with it.
  Input_Script_Enable(false);
  auto turn = [](int notches) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = notches;
    SDL_PushEvent(&e);
  };
  auto focus = [](bool gained) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
    // The event carries the id of the game's own window, so that it counts as a focus change of
    // that window.
    e.window.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(Window_Get_Main_Handle()));
    SDL_PushEvent(&e);
  };
  // Real events have to be pumped before an update can read them.
  auto frame = [&] {
    Message_Process();
    Frame();
  };
  struct Case {
    const char* name;
    bool background;
    // A game that waits without the focus runs no update while it is away, so only the first
    // update back reads 0. One that runs on has updated without the focus, and its first two
    // updates back both read 0.
    int after_focus[3]; // the wheel of the first three updates with the focus back, one notch turned in
                        // the second and the third
  };
  const Case cases[] = {
      {"stopped without the focus", false, {0, -1, -1}},
      {"running in the background", true, {0, 0, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Window_Set_Run_In_Background(c.background ? 1 : 0);
    // Lets the pump really wait for the focus, which the first case depends on; it is switched off
    // again at the end.
    Window_Test_Allow_Pause(true);
    // Two active updates have to pass before a turn counts, so both run before the first one is
    // made.
    frame();
    frame();
    turn(2);
    frame();
    EXPECT_EQ(in.wheel, 2);
    frame();
    EXPECT_EQ(in.wheel, 0) << "read with clearing";
    turn(1);
    focus(false);
    if (c.background) {
      frame();
      EXPECT_EQ(in.wheel, 0);
      turn(-3);
      frame();
      EXPECT_EQ(in.wheel, 0);
      focus(true);
      frame();
    } else {
      // The game waits in its pump until the focus is back.
      std::thread desktop([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        turn(-3);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        focus(true);
      });
      frame();
      desktop.join();
    }
    ASSERT_TRUE(Window_Is_Active());
    EXPECT_EQ(in.wheel, c.after_focus[0]) << "turned while another window had the focus";
    turn(-1);
    frame();
    EXPECT_EQ(in.wheel, c.after_focus[1]);
    turn(-1);
    frame();
    EXPECT_EQ(in.wheel, c.after_focus[2]);
    in.sim_wheel_on = 1;
    in.sim_wheel = 7;
    Frame();
    EXPECT_EQ(in.wheel, 7);
  }
  Window_Test_Allow_Pause(false);
  Window_Set_Run_In_Background(0);
}

TEST_F(Input_State_Test, AWheelTurnThatDoesNotCountWhenMadeNeverArrives) {
  // Three notches turned in an update where the wheel does not count; the
  // next updates, where it counts again, read none of them, and a fresh
  // notch after them reads as one.
  enum class While { Mouse_Forbidden, Simulated, Replay_Playing, Replay_Ended, Inactive };
  struct Case {
    const char* name;
    While state;
    int wheel; // what the update with the turn reads
  };
  const Case cases[] = {
      {"the mouse forbidden", While::Mouse_Forbidden, 0}, {"a simulated wheel", While::Simulated, 5},
      {"a replay playing", While::Replay_Playing, 0},     {"a replay ended", While::Replay_Ended, 0},
      {"the window inactive", While::Inactive, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Brings the window past its two active updates, so that a 0 below comes from the state under
    // test and not from an earlier inactive case.
    Frames(2);
    switch (c.state) {
    case While::Mouse_Forbidden: in.allow_mouse = 0; break;
    case While::Simulated:
      in.sim_wheel_on = 1;
      in.sim_wheel = 5;
      break;
    case While::Replay_Playing:
    case While::Replay_Ended:
      // The seed marker and ten frames without input are enough for playback to run through the
      // update with the turn. For the ended case both flags are set, as after a real end.
      The_Replay_Record.runs = {250, 10};
      The_Replay_Record.values = {1, 0};
      The_Replay_Record.play_index = 0;
      Replay_Playing = 1;
      Replay_Ended = c.state == While::Replay_Ended;
      break;
    case While::Inactive: Window_Test_Set_Active(false); break;
    }
    Input_Script_Add_Wheel(3);
    Frame();
    EXPECT_EQ(in.wheel, c.wheel);
    in.allow_mouse = 1;
    Replay_Playing = Replay_Ended = 0;
    Window_Test_Set_Active(true);
    for (int update = 0; update < 2; ++update) {
      Frame();
      EXPECT_EQ(in.wheel, 0) << "turned while it did not count";
    }
    // A leftover of the three notches would show here as 3 - 1 = 2, even if the two updates before
    // had hidden it.
    Input_Script_Add_Wheel(-1);
    Frame();
    EXPECT_EQ(in.wheel, -1);
  }
}

TEST_F(Input_State_Test, InactiveWindowReadsAsReleased) {
  Key(Key_Z, true);
  Key(Key_F5, true);
  Key(Key_Left_Windows, true);
  Pad(0, 0, 0, {Pad_A});
  Input_Script_Set_Mouse(10, 10, 1);
  Frame();
  EXPECT_EQ(in.decision, 1);
  EXPECT_EQ(in.f5, 1);
  EXPECT_EQ(in.windows_key, 1);
  // Nothing is released on the devices, so the zeros below come from the lost focus alone.
  Window_Test_Set_Active(false);
  Frame();
  EXPECT_EQ(in.decision, 0);
  EXPECT_EQ(in.f5, 0);
  EXPECT_EQ(in.mouse_left, 0);
  EXPECT_EQ(in.up, 0);
  EXPECT_EQ(in.pov, -1);
  EXPECT_EQ(in.pad_bits, 0);
  EXPECT_EQ(in.keys[Key_Z], 0);
  EXPECT_EQ(in.keys_raw[Key_Z], 1);
  EXPECT_EQ(in.windows_key, 1) << "seen from the raw table";
  in.sim_decision = 1;
  Frame();
  EXPECT_EQ(in.decision, 1) << "simulated input still counts";
  // A cursor hidden over the game comes back when the focus goes.
  The_Screen_State.cursor_visible = 0;
  Window_Test_Set_Active(true);
  Frame();
  EXPECT_EQ(Mouse_Get_Visible(), 0);
  Input_Script_Set_Mouse(10, -10, 0);
  Frame();
  EXPECT_EQ(Mouse_Get_Visible(), 1) << "above the game screen";
  Input_Script_Set_Mouse(10, 10, 0);
  Frame();
  EXPECT_EQ(Mouse_Get_Visible(), 0);
  Window_Test_Set_Active(false);
  Frame();
  EXPECT_EQ(Mouse_Get_Visible(), 1);
  // Cursor visibility outlives the test, so it is put back by hand.
  Mouse_Set_Visible(1);
}

TEST_F(Input_State_Test, DamagedKeyConfigurationCountsAsNoKey) {
  // Values that could come from a damaged save never index the key table.
  for (int code : {0, 99, 356, -5, 1 << 30, -2147483647 - 1}) {
    The_Screen_State.key_codes[0] = code;
    The_Screen_State.key_codes[1] = code;
    The_Screen_State.key_codes[2] = code;
    The_Screen_State.pad_masks[0] = code;
    Release_All();
    Frame();
    EXPECT_EQ(in.decision, 0) << code;
    EXPECT_EQ(in.cancel, 0) << code;
    EXPECT_EQ(in.sub, 0) << code;
  }
}
