// The key-input commands: wait for a key, simulate keys, key permissions.
// Each handler returns true when its command is done.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "interpreter/event_interpreter.h"
#include "interpreter/text_entry.h"
#include "pictures/screen_state.h"
#include "platform/input.h"
#include "shell/globals.h"
#include "shell/input_state.h"
#include "shell/key_config.h"
#include "shell/screen_metrics.h"

namespace {

// Setting word of code 123 (argument 2).
constexpr int32_t Ask_Decision = 1 << 4, Ask_Cancel = 1 << 5, Ask_Sub = 1 << 6; // mouse: left, right, middle
// With this bit set, Command_Key_Input only arms Waiting_Key_Input, and Key_Input_Step stores
// nothing until a result other than 0 turns up.
constexpr int32_t Wait_For_Press = 1 << 7;
constexpr int32_t Has_Key_Filter = 1 << 12;
// The order is fixed by the scripts: bits 8 to 11 of the setting word are compared with these
// values, so a new kind goes at the end.
enum Device_Kind { Basic_Keys, Keyboard, Pad, Mouse, Pad_Axes, Pad_Direction, Touch };

// The direction of a stick pair in tenths of a degree, 0 when centred.
int32_t Axis_Angle(int32_t a, int32_t b) {
  // Without this test a centred stick would come out as 2700, because atan2(0, 0) is 0.
  if (a == 0 && b == 0) return 0;
  int32_t t = int32_t(std::atan2(double(a), double(-b)) / -3.1415926535 * 1800.0);
  // Folds the angle into 0 to 3599, turned so that a positive a alone gives 0, a positive b alone
  // 900, a negative a 1800 and a negative b 2700.
  return ((2700 - t) % 3600 + 3600) % 3600;
}

int32_t Axis_Length(int32_t a, int32_t b) {
  // The squares are taken in double since they could overflow int32_t; the root is cut, not
  // rounded, so 1 and 1 give 1.
  return int32_t(std::sqrt(double(a) * double(a) + double(b) * double(b)));
}

// Argument n of a command, 0 when it has none.
int32_t Arg(const Event_Command& command, int n) {
  return n >= 0 && size_t(n) < command.args.size() ? command.args[size_t(n)] : 0;
}

bool Between(int32_t v, int32_t low, int32_t high) { return v >= low && v <= high; }

// The hat (hundredths of a degree, -1 centred) for the sub-modes of kind 5.
int32_t Pov_Result(const Input_State& in, int mode) {
  int32_t pov = in.pov;
  if (pov == -1) return 0;
  // Both ends of each quarter are included, so an exact diagonal belongs to two directions: 4500
  // is both up and right, which lets modes 3 to 8 react to it.
  bool up = pov <= 4500 || pov >= 31500;
  bool down = Between(pov, 13500, 22500), left = Between(pov, 22500, 31500),
       right = Between(pov, 4500, 13500);
  switch (mode) {
  case 1:
    switch (in.pov4) {
    case 0: return 8;
    case 9000: return 6;
    case 18000: return 2;
    case 27000: return 4;
    default: return 0;
    }
  case 2: {
    static const int32_t eight[8] = {8, 9, 6, 3, 2, 1, 4, 7};
    // Only exact eighths of a turn count: 9000 / 4500 is index 2 and gives 6, while 9100 gives 0.
    return pov % 4500 == 0 && pov / 4500 < 8 ? eight[pov / 4500] : 0;
  }
  case 3: return up ? 8 : 0;
  case 4: return down ? 2 : 0;
  case 5: return left ? 4 : 0;
  case 6: return right ? 6 : 0;
  case 7: return down ? 2 : up ? 8 : 0;
  case 8: return left ? 4 : right ? 6 : 0;
  default: return 0;
  }
}

// There is no waiting variant here: a waiting command ends at the first step where the chosen
// value is not 0.
int32_t Axes_Result(const Input_State& in, int mode) {
  const Joypad_State& p = in.pad_state;
  switch (mode) {
  case 1: return p.rx;
  case 2: return p.z;
  case 3: return Axis_Angle(p.z, p.rx);
  case 4: return Axis_Length(p.z, p.rx);
  case 5: return p.slider[0];
  case 6: return p.rz;
  case 7: return Axis_Angle(p.rz, p.slider[0]);
  case 8: return Axis_Length(p.rz, p.slider[0]);
  // Scales the trigger so that 255 becomes 1000; the division cuts, so 128 gives 501.
  case 9: return in.trigger_left * 1000 / 255;
  case 10: return in.trigger_right * 1000 / 255;
  case 11: return p.ry;
  default: return 0;
  }
}

// While waiting, the fields for new presses and repeats are read instead of the held state, so a
// button already held does not end the wait.
int32_t Basic_Key_Result(const Input_State& in, int32_t flags, int mode, bool waiting) {
  int32_t r = 0;
  if ((flags & Ask_Decision) && (waiting ? in.decision_new : in.decision)) r = 10;
  // Later tests overwrite earlier ones: with several buttons down, sub wins over cancel and cancel
  // over decision.
  if ((flags & Ask_Cancel) && (waiting ? in.cancel_new : in.cancel)) r = 11;
  if ((flags & Ask_Sub) && (waiting ? in.sub_new : in.sub)) r = 12;
  int32_t direction = 0;
  switch (mode) {
  case 1: direction = waiting ? in.dir4_repeat : in.dir4; break;
  case 2: direction = waiting ? in.dir8_repeat : in.dir8; break;
  case 3: direction = (waiting ? in.up_new : in.up) ? 8 : 0; break;
  case 4: direction = (waiting ? in.down_new : in.down) ? 2 : 0; break;
  case 5: direction = (waiting ? in.left_new : in.left) ? 4 : 0; break;
  case 6: direction = (waiting ? in.right_new : in.right) ? 6 : 0; break;
  case 7: direction = waiting ? in.dir_vert_repeat : in.dir_vert; break;
  case 8: direction = waiting ? in.dir_horiz_repeat : in.dir_horiz; break;
  default: break;
  }
  // A direction takes precedence over any button result; the button code is returned only when the
  // direction is 0.
  return direction != 0 ? direction : r;
}

int32_t Mouse_Result(const Input_State& in, int32_t flags, int mode, bool waiting) {
  switch (mode) {
  case 0: {
    int32_t r = 0;
    if ((flags & Ask_Decision) && (waiting ? in.mouse_left_new : in.mouse_left)) r = 20;
    if ((flags & Ask_Cancel) && (waiting ? in.mouse_right_new : in.mouse_right)) r = 21;
    if ((flags & Ask_Sub) && (waiting ? in.mouse_middle_new : in.mouse_middle)) r = 22;
    return r;
  }
  case 1: return in.mouse_x;
  case 2: return in.mouse_y;
  case 3: return in.wheel;
  default: return 0;
  }
}

// Failure is -1, not 0, so a waiting command ends at once when the touch point does not exist.
int32_t Touch_Result(int mode, int32_t index) {
  Touch_Point point;
  if (index < 0 || Touch_Get_Count() <= index || Touch_Get_Point(index, &point) != 0) return -1;
  // Keeps the divisions below from dividing by zero when the scale is 0.
  int scale = std::max(1, The_Screen_Metrics.scale);
  switch (mode) {
  // Turns screen pixels into game pixels: with scale 2 and width 640, x 700 becomes 350 and is
  // then limited to 320.
  case 1: return std::clamp(point.x / scale, 0, The_Screen_Metrics.width / scale);
  case 2: return std::clamp(point.y / scale, 0, The_Screen_Metrics.height / scale);
  // std::abs has no valid result for INT32_MIN, so that id is mapped to INT32_MAX.
  case 3: return point.id == INT32_MIN ? INT32_MAX : std::abs(point.id);
  default: return -1;
  }
}

// The result of a key-input command for its setting word.
int32_t Key_Input_Result(Event_Interpreter& e, const Event_Command& command, bool waiting) {
  const Input_State& in = The_Input_State;
  int32_t flags = Arg(command, 2);
  // Bits 0 to 3 are the mode and bits 8 to 11 the device. For example, 0x92 is mode 2 of the basic
  // keys, with the decision key asked for and the wait bit set.
  int mode = flags & 15;
  switch ((flags >> 8) & 15) {
  case Basic_Keys: return Basic_Key_Result(in, flags, mode, waiting);
  case Keyboard: return Is_Key_Code_Pressed(false, waiting, e.Key_Input_Keys, e.Key_Input_Mode);
  case Pad: return Is_Pad_Code_Pressed(false, waiting, e.Key_Input_Pads, e.Key_Input_Mode);
  case Mouse: return Mouse_Result(in, flags, mode, waiting);
  case Pad_Axes: return Axes_Result(in, mode);
  case Pad_Direction: return Pov_Result(in, mode);
  case Touch: return Touch_Result(mode, e.Read_Number(Arg(command, 3)));
  default: return 0;
  }
}

} // namespace

void Key_Input_Step(Event_Interpreter& e) {
  // Returning here leaves Waiting_Key_Input as it is, so a pending wait goes on at a later step.
  if (Game_Loaded_Flag || The_Screen_State.Text_Entry_Result == 1) return;
  bool waiting = e.Waiting_Key_Input != 0;
  // Waiting, the run loop has already stepped past the command.
  const Event_Command* command = e.Current_Command;
  if (waiting) {
    int line = e.Line - 1;
    // If the script's commands are gone or the line is out of range, the wait is dropped and
    // nothing is stored.
    if (!e.Commands || line < 0 || size_t(line) >= e.Commands->size()) {
      e.Waiting_Key_Input = 0;
      return;
    }
    command = &(*e.Commands)[size_t(line)];
  }
  if (!command) return;
  int32_t result = Key_Input_Result(e, *command, waiting);
  // Without a wait the result is stored even when it is 0, so the variable shows that nothing was
  // pressed.
  if (!waiting) {
    e.Trace_Number_Store(Arg(*command, 1), result);
  } else if (result != 0) {
    e.Trace_Number_Store(Arg(*command, 1), result);
    e.Waiting_Key_Input = 0;
  }
}

bool Event_Interpreter::Command_Key_Input() {
  int32_t flags = Argument(2);
  // Set before either path below, because Key_Input_Step passes it on to the key and pad checks;
  // it is 0 when the filter bit or its argument is absent.
  Key_Input_Mode = (flags & Has_Key_Filter) && Argument_Count() >= 4 ? Read_Number(Argument(3)) : 0;
  if (!(flags & Wait_For_Press)) {
    Key_Input_Step(*this);
    return true;
  }
  Waiting_Key_Input = 1;
  // Only presses after this one count.
  int kind = (flags >> 8) & 15;
  // The return value is ignored: the call is made for its effect on Key_Input_Keys, which later
  // waiting checks receive again.
  if (kind == Keyboard) Is_Key_Code_Pressed(true, false, Key_Input_Keys, -1);
  if (kind == Pad) Is_Pad_Code_Pressed(true, false, Key_Input_Pads, -1);
  return true;
}

bool Event_Interpreter::Command_Simulate_Key_Input() {
  Input_State& in = The_Input_State;
  int32_t flags = Argument(1);
  switch ((flags >> 28) & 15) {
  case 0:
    if (flags & 1) in.sim_decision = 1;
    if (flags & 2) in.sim_cancel = 1;
    if (flags & 4) in.sim_sub = 1;
    if (flags & 0x10) in.sim_down = 1;
    if (flags & 0x20) in.sim_left = 1;
    if (flags & 0x40) in.sim_right = 1;
    if (flags & 0x80) in.sim_up = 1;
    break;
  case 1:
    // Key codes start at 100, so 100 is slot 0 and 355 slot 255; others go to the nearest end. The
    // subtraction is 64-bit because a very low number would overflow.
    in.sim_keys[std::clamp(int64_t(Read_Number(Argument(2))) - 100, int64_t(0), int64_t(255))] = 1;
    break;
  case 2:
    if (flags & 1) in.sim_mouse_left = 1;
    if (flags & 2) in.sim_mouse_right = 1;
    if (flags & 4) in.sim_mouse_middle = 1;
    if (flags & 8) {
      in.sim_mouse_x = Read_Number(Argument(2));
      in.sim_mouse_y = Read_Number(Argument(3));
    }
    if (flags & 0x10) {
      in.sim_wheel_on = 1;
      in.sim_wheel = Read_Number(Argument(2));
    }
    break;
  default: break;
  }
  return true;
}

bool Event_Interpreter::Command_Key_Input_Permission() {
  Input_State& in = The_Input_State;
  int32_t flags = Argument(1);
  switch ((flags >> 28) & 15) {
  case 0: {
    // Bit 0x200 blocks a key in both tables, bit 0x100 only in the player's, and neither allows it
    // in both. So 0x110 leaves allow_down at 1 and sets player_allow_down to 0.
    uint8_t allow = (flags & 0x200) ? 0 : 1;
    uint8_t player_allow = (flags & 0x300) ? 0 : 1;
    struct Key_Flags {
      int32_t bit;
      uint8_t* allow;
      uint8_t* player;
    };
    const Key_Flags keys[] = {
        {1, &in.allow_decision, &in.player_allow_decision}, {2, &in.allow_cancel, &in.player_allow_cancel},
        {4, &in.allow_sub, &in.player_allow_sub},           {0x10, &in.allow_down, &in.player_allow_down},
        {0x20, &in.allow_left, &in.player_allow_left},      {0x40, &in.allow_right, &in.player_allow_right},
        {0x80, &in.allow_up, &in.player_allow_up},
    };
    // Keys whose bit is not set keep their earlier permission.
    for (const Key_Flags& k : keys)
      if (flags & k.bit) {
        *k.allow = allow;
        *k.player = player_allow;
      }
    break;
  }
  case 1: {
    uint8_t allow = (flags & 0x100) ? 0 : 1;
    // Sub-kind 0 changes one keyboard key, or the whole table for code -1; 1 is the mouse, 2 the
    // pad, and 3 all three devices.
    int sub_kind = flags & 15;
    if (sub_kind == 0) {
      int32_t code = Read_Number(Argument(2));
      if (code == -1)
        std::fill(std::begin(in.allow_keys), std::end(in.allow_keys), allow);
      else
        in.allow_keys[std::clamp(int64_t(code) - 100, int64_t(0), int64_t(255))] = allow;
    }
    if (sub_kind == 1 || sub_kind == 3) in.allow_mouse = allow;
    if (sub_kind == 2 || sub_kind == 3) in.allow_pad = allow;
    if (sub_kind == 3) std::fill(std::begin(in.allow_keys), std::end(in.allow_keys), allow);
    break;
  }
  default: break;
  }
  return true;
}
