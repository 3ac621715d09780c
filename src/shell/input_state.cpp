/*
 * Turns raw keyboard, pad and mouse state into the game's input flags, one pass per frame over the
 * shared The_Input_State. A pass gathers the settings, polls the devices, applies permissions and
 * simulated input, and then either hands the logical directions and buttons to the replay record
 * or takes them from it. Logical edges, hold counts, repeats and reduced directions are derived
 * after that point, so live play and playback share the same derivation. History carries the
 * previous values, which are replaced only after the comparisons that need them. Simulated input
 * must be set before a pass, which clears it at its end.
 */
#include "shell/input_state.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/window.h"
#include "shell/globals.h"
#include "shell/key_config.h"
#include "shell/replay_record.h"
#include "shell/screen_metrics.h"

namespace {

constexpr int Pad_1 = 1;

// Held now, not in the previous update.
uint8_t Edge(uint8_t now, uint8_t before) { return (now && !before) ? 1 : 0; }

// Both ends count. The direction sectors rely on this: a hat at 4500 lies in the range of up and
// in the range of right.
bool In(int v, int lo, int hi) { return v >= lo && v <= hi; }

// A configured key code from the saved screen state: out of range (a damaged
// save) counts as no key.
bool Config_Key_Down(const uint8_t* keys, int code) {
  int index = Key_Code_Index(code);
  return index >= 0 && keys[index] != 0;
}

// The hat reduced to four directions when it rests on a diagonal: the side
// that was not held before wins.
int Diagonal_Pov4(int angle, int last_straight, int pov4) {
  // With right (9000) held last, a turn to 13500 gives down (18000); with down held last the same
  // diagonal gives right. When neither neighbour was the last straight angle, a fixed side is
  // taken, vertical in all four cases.
  switch (angle) {
  case 4500: return last_straight == 0 ? 9000 : 0;
  case 13500: return last_straight == 9000 ? 18000 : (last_straight == 18000 ? 9000 : 18000);
  case 22500: return last_straight == 18000 ? 27000 : 18000;
  case 31500: return last_straight == 27000 ? 0 : (last_straight == 0 ? 27000 : 0);
  default: return pov4;
  }
}

// Ticks first when count reaches delay and then once per interval: delay 16 and interval 5 tick at
// 16, 21, 26. The interval must not be 0 because of the modulo; Update_Input clamps both waits to
// at least 1, which also keeps a count of 0 from ticking.
bool Repeat_Tick(int count, int delay, int interval) {
  return count == delay || (count > delay && (count - delay) % interval == 0);
}

} // namespace

void Input_Static_Init() { The_Input_State.Reset_Input(); }

namespace {
Saved_Input_Reader Saved_Input = nullptr;
} // namespace

void Set_Saved_Input_Reader(Saved_Input_Reader reader) { Saved_Input = reader; }

// Built anew on each call, so a changed key configuration counts from the next update. The screen
// values are assigned after the reader has run and therefore override whatever it put there.
Input_Settings Current_Input_Settings() {
  Input_Settings s;
  if (Saved_Input) Saved_Input(s);
  s.frame_interval = The_Screen_Metrics.frame_interval;
  s.screen_width = The_Screen_Metrics.width;
  s.screen_height = The_Screen_Metrics.height;
  s.draw_scale = The_Screen_Metrics.scale;
  return s;
}

// Tests keys_raw rather than keys, because keys already has the scripts' key permissions and
// simulated keys merged in. The key state is that of the last update that polled the devices.
bool Input_State::Device_Decision_Held() const {
  const Input_Settings set = Current_Input_Settings();
  return (pad_bits & set.pad_masks[0]) || Config_Key_Down(keys_raw, set.key_codes[0]) ||
         keys_raw[Key_Return] || keys_raw[Key_Space] || keys_raw[Key_Numpad_Enter];
}

// The member's own initialiser leaves allow_keys at 0, which would forbid every key; the other
// permissions already start at 1 in the header.
Input_State::Input_State() { std::memset(allow_keys, 1, sizeof allow_keys); }

// Leaves history alone, so a button held across the reset does not show up as a new press in the
// next update, although its hold count starts again from zero.
void Input_State::Reset_Input() {
  vert_up = vert_down = horiz_left = horiz_right = 0;
  wheel = mouse_dx = mouse_dy = mouse_prev_x = mouse_prev_y = 0;
  decision_repeat = cancel_repeat = decision_held_frames = cancel_held_frames = 0;
  std::memset(keys, 0, sizeof keys);
  std::memset(keys_prev, 0, sizeof keys_prev);
  capture_key = capture_key_new = 0;
  pad_bits = 0;
  escape = escape_new = 0;
  Clear_Simulated_Input();
  std::memset(allow_keys, 1, sizeof allow_keys);
  allow_decision = allow_cancel = allow_sub = allow_up = allow_down = allow_left = allow_right = 1;
  player_allow_decision = player_allow_cancel = player_allow_sub = player_allow_up = player_allow_down =
      player_allow_left = player_allow_right = 1;
  allow_mouse = allow_pad = 1;
  pov_usable = 1;
  pov = pov_last_straight = pov4 = -1;
  stick_x = stick_y = stick_rx = stick_ry = stick_z = 0;
  trigger_left = 0;
}

void Input_State::Clear_Simulated_Input() {
  sim_decision = sim_cancel = sim_sub = sim_up = sim_down = sim_left = sim_right = 0;
  std::memset(sim_keys, 0, sizeof sim_keys);
  sim_mouse_left = sim_mouse_middle = sim_mouse_right = sim_wheel_on = 0;
  // 0 is a valid position, so "no simulated position" needs a value of its own. Update_Input tests
  // x and y against it separately; the wheel is switched by sim_wheel_on instead.
  sim_mouse_x = sim_mouse_y = sim_wheel = -1000;
}

// A hat that already reports an angle at this moment is ignored for the directions until an update
// sees it centred once, which sets pov_usable again.
void Input_State::Probe_Pad() {
  pov_usable = 1;
  Message_Process();
  Joypad_State s;
  Joypad_Get_State(Pad_1, &s);
  if (s.pov[0] != -1) pov_usable = 0;
}

// Call once per frame: edges compare with the previous call and the repeat waits count calls, so a
// second call in the same frame would wipe out the edge of a fresh press and speed up the repeat.
// While a finished playback waits, the call only drains the wheel and leaves flags, history and
// simulated input as they were.
void Input_State::Update_Input() {
  // The notches the wheel turned since the previous update: they count in
  // this update or never, so that a turn made while the wheel does not
  // count (the mouse forbidden, a simulated wheel, a replay) does not
  // arrive all at once when it counts again.
  const int turned = Mouse_Get_Wheel(1);
  // 1. A finished playback waits for the frame loop to leave it.
  if (Replay_Playing && Replay_Ended) return;
  const Input_Settings set = Current_Input_Settings();
  History& h = history;

  // 2.
  up = down = left = right = ctrl = shift = escape = 0;
  // Focus is sampled once, so all the steps below agree on it even if the window changes state
  // during the update.
  const bool active = Window_Is_Active();

  // 3.
  if (!Pad_Dead_Zone_Set) {
    Joypad_Set_Dead_Zone(Pad_1, 0.15);
    Pad_Dead_Zone_Set = true;
  }

  // 4. Pad buttons.
  pad_bits = 0;
  bool xinput = false;
  if (active && allow_pad) {
    pad_bits = Joypad_Get_Input_Bits(Pad_1);
    Joypad_Get_State(Pad_1, &pad_state);
    // A result of 0 means the state was read. Otherwise the triggers are reported as -1 below and
    // set no bits here.
    xinput = Joypad_Get_Xinput_State(Pad_1, &pad_xinput) == 0;
    if (xinput) {
      // Placing the triggers in pad_bits lets a pad mask match them like ordinary buttons; the
      // left one also drives extra_key.
      if (pad_xinput.left_trigger >= 10) pad_bits |= 0x4000;
      if (pad_xinput.right_trigger >= 10) pad_bits |= 0x8000;
    }
    Joypad_Get_State(Pad_1, &pad_state);
    if (pad_state.pov[0] == -1) pov_usable = 1;
  } else {
    pad_state = Joypad_State{}; // no buttons, hats centred
  }

  // 5. Key tables.
  std::memcpy(keys_prev, keys, sizeof keys);
  // Stays all zero while the window is inactive, so that only simulated keys can appear in it
  // after step 8. keys_raw is filled regardless of focus.
  std::memset(keys, 0, sizeof keys);
  Key_Get_State_All(keys_raw);
  if (active) Key_Get_State_All(keys);

  // 6. Axes.
  if (active && allow_pad) {
    Joypad_State s;
    Joypad_Get_State(Pad_1, &s);
    stick_x = s.x;
    stick_y = s.y;
    stick_z = s.z;
    stick_rx = s.rx;
    stick_ry = s.ry;
    trigger_left = xinput ? pad_xinput.left_trigger : -1;
    trigger_right = xinput ? pad_xinput.right_trigger : -1;
  } else {
    stick_x = stick_y = stick_z = stick_rx = stick_ry = 0;
    trigger_left = trigger_right = -1;
  }

  // 7. Hat.
  if (active && allow_pad) {
    pov = pad_state.pov[0];
    if (pov >= 0 && pov % 9000 == 0) {
      // The last straight angle is kept while the hat rests on a diagonal, since Diagonal_Pov4
      // needs to know which side the hat came from.
      pov_last_straight = pov4 = pov;
    } else {
      pov4 = Diagonal_Pov4(pov, pov_last_straight, pov4);
    }
  } else {
    pov = pov_last_straight = pov4 = -1;
    // The hat test in step 11 does not check the focus, so a centred hat here is what stops it
    // from giving a direction while the window is inactive or the pad is forbidden.
    pad_state.pov[0] = -1;
  }

  // 8. Permissions and simulation.
  for (int i = 0; i < 256; ++i) keys[i] = ((keys[i] && allow_keys[i]) || sim_keys[i]) ? 1 : 0;
  // Kept separately because sim_keys is cleared at the end of this update.
  sim_enter = sim_keys[Key_Return] ? 1 : 0;

  // 9. Stick direction in tenths of a degree (0 right, 900 down, 1800 left, 2700 up).
  const int angle =
      (2700 - int(std::trunc(std::atan2(double(stick_x), double(-stick_y)) / -3.1415926535 * 1800))) % 3600;
  // Needed beside the angle: a centred stick has x and y 0, which the formula turns into 2700, the
  // same as up. The radius threshold below keeps that from counting.
  const int radius = int(std::trunc(std::sqrt(double(stick_x) * stick_x + double(stick_y) * stick_y)));

  // 10.
  dir8 = 0;
  dir4 = 0;

  if (!Replay_Playing) {
    // 11. Directions. The hat counts only where the direction is permitted.
    const bool stick = set.use_stick && radius >= 50;
    const bool hat = pov_usable && set.use_hat;
    const int hat_angle = pad_state.pov[0];
    // A simulated direction wins over permission and focus. The stick and the keys need both, even
    // when the key itself is simulated.
    auto direction = [&](uint8_t sim, uint8_t allow, bool stick_in, int key_a, int key_b,
                         bool hat_in) -> uint8_t {
      if (sim) return 1;
      if (active && allow && ((stick && stick_in) || keys[key_a] || keys[key_b])) return 1;
      return (allow && hat && hat_in) ? 1 : 0;
    };
    // Each stick sector is 135 degrees wide and overlaps its neighbours by 45, so diagonals set
    // two flags: 2250 lies in up (2025..3375) and in left (1125..2475), while 2700 is up alone.
    // Right spans the zero angle and needs two ranges, as does up on the hat.
    up = direction(sim_up, allow_up, In(angle, 2025, 3375), Key_Up, Key_Numpad8,
                   In(hat_angle, 0, 4500) || In(hat_angle, 31500, 36000));
    down = direction(sim_down, allow_down, In(angle, 225, 1575), Key_Down, Key_Numpad2,
                     In(hat_angle, 13500, 22500));
    left = direction(sim_left, allow_left, In(angle, 1125, 2475), Key_Left, Key_Numpad4,
                     In(hat_angle, 22500, 31500));
    right = direction(sim_right, allow_right, In(angle, 0, 675) || In(angle, 2925, 3599), Key_Right,
                      Key_Numpad6, In(hat_angle, 4500, 13500));

    // 12. Mouse.
    mouse_left = mouse_right = mouse_middle = 0;
    mouse_left_new = mouse_right_new = mouse_middle_new = 0;
    const bool read = active && allow_mouse;
    int x = 0, y = 0;
    if (read) Mouse_Get_Position(&x, &y);
    // Each axis is decided alone, so a script may simulate x while y still follows the device.
    // With neither source the last position stays.
    const bool have_x = read || sim_mouse_x != -1000;
    const bool have_y = read || sim_mouse_y != -1000;
    if (sim_mouse_x != -1000) x = sim_mouse_x;
    if (sim_mouse_y != -1000) y = sim_mouse_y;
    if (have_x) mouse_raw_x = x;
    if (have_y) mouse_raw_y = y;
    const bool inside = In(mouse_raw_x, 0, set.screen_width) && In(mouse_raw_y, 0, set.screen_height);
    const int buttons = read ? Mouse_Get_Buttons() : 0;
    // A device button starts to count only with the pointer inside the screen, but prev keeps it
    // held when it is dragged out, until it is released. Simulated buttons skip the position test.
    auto button = [&](uint8_t sim, int bit, uint8_t& held, uint8_t& edge, uint8_t& prev) {
      held = (sim || (read && (buttons & bit) && (inside || prev))) ? 1 : 0;
      edge = Edge(held, prev);
    };
    button(sim_mouse_left, 1, mouse_left, mouse_left_new, mouse_prev_left);
    button(sim_mouse_right, 2, mouse_right, mouse_right_new, mouse_prev_right);
    button(sim_mouse_middle, 4, mouse_middle, mouse_middle_new, mouse_prev_middle);
    mouse_prev_left = mouse_left;
    mouse_prev_right = mouse_right;
    mouse_prev_middle = mouse_middle;
    if (sim_wheel_on) {
      wheel = sim_wheel;
    } else if (read) {
      // A turn made in another window does not arrive with the focus.
      wheel = h.active_1 && h.active_2 ? turned : 0;
    } else {
      wheel = 0;
    }
    // The cursor is hidden over or below the top edge of the screen and shown above it. A y of
    // exactly -1 changes nothing, which keeps the two states apart.
    if (!set.cursor_always_shown) {
      if (!active) {
        Mouse_Set_Visible(1);
      } else if (mouse_raw_y >= 0 && Mouse_Get_Visible()) {
        Mouse_Set_Visible(0);
      } else if (mouse_raw_y < -1 && !Mouse_Get_Visible()) {
        Mouse_Set_Visible(1);
      }
    }
    int gx = mouse_x, gy = mouse_y;
    // Positions are clamped in screen pixels and then divided: at width 1280 and scale 2, a raw x
    // of 1301 becomes 1280 and then 640. The far edge is included, so mouse_x can equal the game
    // width.
    const int scale = set.draw_scale >= 2 ? set.draw_scale : 1;
    if (have_x)
      gx = (mouse_raw_x < 0 ? 0 : (mouse_raw_x > set.screen_width ? set.screen_width : mouse_raw_x)) / scale;
    if (have_y)
      gy =
          (mouse_raw_y < 0 ? 0 : (mouse_raw_y > set.screen_height ? set.screen_height : mouse_raw_y)) / scale;
    mouse_dx = gx - mouse_prev_x;
    mouse_dy = gy - mouse_prev_y;
    mouse_x = mouse_prev_x = gx;
    mouse_y = mouse_prev_y = gy;

    // 13. Modifiers and buttons.
    ctrl = active && (keys[Key_Left_Control] || keys[Key_Right_Control]);
    shift = active && (keys[Key_Left_Shift] || keys[Key_Right_Shift]);
    capture_key = active && (keys[Key_Sysrq] || keys[Key_Scroll] || keys[Key_Pause]);
    ctrl_new = Edge(ctrl, h.ctrl);
    shift_new = Edge(shift, h.shift);
    capture_key_new = Edge(capture_key, h.capture);
    alt = active && (keys[Key_Left_Alt] || keys[Key_Right_Alt]);
    // Unlike Ctrl and Shift this does not ask for focus, so a simulated Return counts in an
    // inactive window too.
    enter = keys[Key_Return] ? 1 : 0;
    enter_new = Edge(enter, h.enter);
    windows_key = (keys_raw[Key_Left_Windows] || keys_raw[Key_Right_Windows]) ? 1 : 0;
    windows_key_new = Edge(windows_key, h.windows);

    // sim_decision bypasses allow_decision, but a simulated Return or Space arrives through keys
    // and is still subject to it. Cancel and sub work the same way.
    decision_key =
        (sim_decision ||
         (allow_decision && ((pad_bits & set.pad_masks[0]) || Config_Key_Down(keys, set.key_codes[0]) ||
                             keys[Key_Return] || keys[Key_Space] || keys[Key_Numpad_Enter])))
            ? 1
            : 0;
    cancel_key =
        (sim_cancel ||
         (allow_cancel && ((pad_bits & set.pad_masks[1]) || Config_Key_Down(keys, set.key_codes[1]) ||
                           keys[Key_Numpad0] || keys[Key_Insert] || keys[Key_Escape] || keys[Key_Back])))
            ? 1
            : 0;
    sub_key = (sim_sub || (allow_sub && ((pad_bits & set.pad_masks[2]) || keys[Key_Left_Shift] ||
                                         keys[Key_Right_Shift] || Config_Key_Down(keys, set.key_codes[2]))))
                  ? 1
                  : 0;
    extra_key = (active && (pad_bits & 0x4000)) ? 1 : 0;
    escape = keys[Key_Escape] ? 1 : 0;
    escape_new = Edge(escape, h.escape);
  } else {
    // 14. Playback: the device buttons stay readable for the playback
    // controls; the replay decides the logical keys.
    decision_key = ((pad_bits & set.pad_masks[0]) || Config_Key_Down(keys, set.key_codes[0]) ||
                    keys[Key_Return] || keys[Key_Space])
                       ? 1
                       : 0;
    cancel_key =
        ((pad_bits & set.pad_masks[1]) || Config_Key_Down(keys, set.key_codes[1]) || keys[Key_Numpad0] ||
         keys[Key_Insert] || keys[Key_Kanji] || keys[Key_Escape] || keys[Key_Back])
            ? 1
            : 0;
    sub_key = ((pad_bits & set.pad_masks[2]) || keys[Key_Left_Shift] || keys[Key_Right_Shift] ||
               Config_Key_Down(keys, set.key_codes[2]))
                  ? 1
                  : 0;
    extra_key = 0;
  }
  // Taken from the device-level keys in both modes, so playback controls can react to a press
  // while the replay owns the logical buttons.
  decision_key_new = Edge(decision_key, h.decision_key);
  cancel_key_new = Edge(cancel_key, h.cancel_key);
  sub_key_new = Edge(sub_key, h.sub_key);
  extra_key_new = Edge(extra_key, h.extra_key);
  if (!Replay_Playing) {
    decision = decision_key;
    cancel = cancel_key;
    sub = sub_key;
    extra = extra_key;
    // Only these eight values go to the record; the edges, repeats and directions below are
    // computed from them again during playback.
    The_Replay_Record.Record_Input(up, down, left, right, decision, cancel, sub, extra);
  } else {
    The_Replay_Record.Play_Input(&up, &down, &left, &right, &decision, &cancel, &sub, &extra);
  }

  // 15. Logical button edges and hold counts.
  decision_new = Edge(decision, h.decision);
  cancel_new = Edge(cancel, h.cancel);
  sub_new = Edge(sub, h.sub);
  extra_new = Edge(extra, h.extra);
  // Is 1 on the update of the press and 0 after release.
  decision_held_frames = decision ? decision_held_frames + 1 : 0;
  cancel_held_frames = cancel ? cancel_held_frames + 1 : 0;

  // 16. Exclusive and numeric directions.
  ++h.hold_counter;
  // The latest press wins, and the other side returns if still held: with up held, pressing down
  // gives down, and releasing down gives up again. When both are pressed in the same update the
  // second one wins, that is down or right.
  auto exclusive = [](uint8_t a, uint8_t a_before, uint8_t b, uint8_t b_before, uint8_t& flag_a,
                      uint8_t& flag_b) {
    if (a && !a_before) {
      flag_a = 1;
      flag_b = 0;
    } else if (!a) {
      flag_a = 0;
      if (b) flag_b = 1;
    }
    if (b && !b_before) {
      flag_a = 0;
      flag_b = 1;
    } else if (!b) {
      flag_b = 0;
      if (a) flag_a = 1;
    }
  };
  exclusive(up, h.up, down, h.down, vert_up, vert_down);
  exclusive(left, h.left, right, h.right, horiz_left, horiz_right);
  if (vert_up)
    dir8 = horiz_left ? 7 : (horiz_right ? 9 : 8);
  else if (vert_down)
    dir8 = horiz_left ? 1 : (horiz_right ? 3 : 2);
  else if (horiz_left)
    dir8 = 4;
  else if (horiz_right)
    dir8 = 6;
  else {
    dir8 = 0;
    h.hold_counter = 0;
  }
  // Any change restarts the repeat wait, including one from right to up-right. The counter is 0 on
  // the update of the change, so a delay of 16 ticks sixteen updates later.
  if (dir8 != h.dir8) {
    h.hold_counter = 0;
    dir8_new = dir8;
  } else {
    dir8_new = 0;
  }
  dir_vert = vert_up ? 8 : (vert_down ? 2 : 0);
  dir_horiz = horiz_left ? 4 : (horiz_right ? 6 : 0);

  uint8_t* four[4] = {&four_up, &four_down, &four_left, &four_right};
  const uint8_t held[4] = {up, down, left, right};
  const uint8_t before[4] = {h.up, h.down, h.left, h.right};
  // Indices are 0 up, 1 down, 2 left, 3 right. When the winning direction is released, its row
  // gives the order in which a still held one takes over, the opposite first: after right it is
  // left, up, down.
  static const int fallback[4][3] = {{1, 2, 3}, {0, 2, 3}, {3, 0, 1}, {2, 0, 1}};
  for (int d = 0; d < 4; ++d) {
    if (held[d] && !before[d]) {
      for (int o = 0; o < 4; ++o) *four[o] = o == d ? 1 : 0;
    } else if (!held[d]) {
      *four[d] = 0;
      if (!four_up && !four_down && !four_left && !four_right)
        for (int f : fallback[d])
          if (held[f]) {
            *four[f] = 1;
            break;
          }
    }
  }
  dir4 = four_up ? 8 : four_down ? 2 : four_left ? 4 : four_right ? 6 : 0;
  up_new = Edge(up, h.up);
  down_new = Edge(down, h.down);
  left_new = Edge(left, h.left);
  right_new = Edge(right, h.right);
  dir4_new = 0;
  // The later assignment wins when several are pressed together, matching the loop above, where
  // the highest index also wins.
  if (up_new) dir4_new = 8;
  if (down_new) dir4_new = 2;
  if (left_new) dir4_new = 4;
  if (right_new) dir4_new = 6;
  // Requires a real press: when releasing down brings back a held up, dir_vert becomes 8 but
  // dir_vert_new stays 0, whereas dir8_new does report the change.
  dir_vert_new = ((dir_vert == 8 && up_new) || (dir_vert == 2 && down_new)) ? dir_vert : 0;
  dir_horiz_new = ((dir_horiz == 4 && left_new) || (dir_horiz == 6 && right_new)) ? dir_horiz : 0;
  dir4_repeat = dir4_new;
  dir8_repeat = dir8_new;
  dir_vert_repeat = dir_vert_new;
  dir_horiz_repeat = dir_horiz_new;

  // 17. Key repeat, in frames at this frame rate.
  const int interval_frames = set.frame_interval >= 1 ? set.frame_interval : 1;
  // Converts sixtieths of a second to frames: at a frame interval of 2, a delay of 16 becomes 8
  // frames and an interval of 5 becomes 2.
  const int delay = std::max(1, set.repeat_delay / interval_frames);
  const int interval = std::max(1, set.repeat_interval / interval_frames);
  decision_repeat = Repeat_Tick(decision_held_frames, delay, interval) ? 1 : 0;
  cancel_repeat = Repeat_Tick(cancel_held_frames, delay, interval) ? 1 : 0;
  if (Repeat_Tick(h.hold_counter, delay, interval)) {
    dir4_repeat = dir4;
    dir8_repeat = dir8;
    dir_vert_repeat = dir_vert;
    dir_horiz_repeat = dir_horiz;
  }

  // 18.
  h.dir8 = dir8;
  h.up = up;
  h.down = down;
  h.left = left;
  h.right = right;

  // 19. Function keys F2..F10, F11, F12.
  static const int function_index[11] = {0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x57, 0x58};
  struct Function_Key {
    uint8_t *held, *edge;
  } const function_keys[11] = {{&f2, &f2_new},   {&f3, &f3_new},   {&f4, &f4_new},  {&f5, &f5_new},
                               {&f6, &f6_new},   {&f7, &f7_new},   {&f8, &f8_new},  {&f9, &f9_new},
                               {&f10, &f10_new}, {&f11, &f11_new}, {&f12, &f12_new}};
  for (int i = 0; i < 11; ++i) {
    uint8_t now = (active && keys[function_index[i]] == 1) ? 1 : 0;
    *function_keys[i].held = now;
    *function_keys[i].edge = Edge(now, h.function_keys[i]);
  }
  // Index 8 is F10. This has to run before the history is overwritten below.
  f10_released = (h.function_keys[8] && !f10) ? 1 : 0;

  // The values the next update compares with.
  h.ctrl = ctrl;
  h.shift = shift;
  h.capture = capture_key;
  h.enter = enter;
  h.windows = windows_key;
  h.escape = escape;
  // The device-level and the logical buttons keep separate histories because they differ during
  // playback.
  h.decision_key = decision_key;
  h.cancel_key = cancel_key;
  h.sub_key = sub_key;
  h.extra_key = extra_key;
  h.decision = decision;
  h.cancel = cancel;
  h.sub = sub;
  h.extra = extra;
  for (int i = 0; i < 11; ++i) h.function_keys[i] = *function_keys[i].held;
  // The older value must move first; otherwise both would hold this update's focus.
  h.active_2 = h.active_1;
  h.active_1 = active ? 1 : 0;
  // Taps (pressed and released between two updates) have now been seen once.
  Input_Taps_Read();

  // 20. A simulated input lasts one update.
  Clear_Simulated_Input();
}
