// Screen tone and transition commands.
// Each handler returns true when its command is done.
#include <algorithm>

#include "interpreter/event_interpreter.h"
#include "pictures/screen_state.h"
#include "shell/globals.h"
#include "shell/runtime_state.h"

namespace {

// Bit of the tone command's flag word that makes it a flash.
constexpr int32_t Tone_Flash_Bit = 1 << 24;
// Bit of the transition setting's second argument: the transition's option.
constexpr int32_t Transition_Option_Bit = 1 << 16;

// A percentage as a channel value: 100 neutral, 0 gives -255, 200 gives 255
// (truncated toward zero). Far-out values are held where a flash's stored
// channel + 255 still fits its 16 bits.
int16_t Channel_From_Percent(int32_t percent) {
  int64_t value = (int64_t(percent) - 100) * 255 / 100;
  return int16_t(std::clamp<int64_t>(value, -32000, 32000));
}

} // namespace

bool Event_Interpreter::Command_Screen_Tone() {
  const int32_t flags = Argument(1);
  const int32_t frames = Read_Number(Argument(2));
  int32_t percent[3];
  if (Argument_Count() >= 4) {
    // The long form reads blue, green, red; a channel the command lacks stays neutral.
    for (int c = 2; c >= 0; c--) percent[c] = Argument_Count() > 3 + c ? Read_Number(Argument(3 + c)) : 100;
  } else {
    for (int c = 0; c < 3; c++) percent[c] = (flags >> (8 * c)) & 255;
  }
  const int16_t red = Channel_From_Percent(percent[0]), green = Channel_From_Percent(percent[1]),
                blue = Channel_From_Percent(percent[2]);
  if (flags & Tone_Flash_Bit)
    Start_Flash(red, green, blue, frames);
  else
    Set_Tone_Target(red, green, blue, frames);
  return true;
}

bool Event_Interpreter::Command_Transition_Settings() {
  Screen_State& ss = The_Screen_State;
  const int32_t second = Argument(2);
  ss.transition_number = Argument(1);
  ss.transition_frames = Argument_Count() >= 4 ? Read_Number(Argument(3)) : second & 0xFFFF;
  ss.transition_flag = (second & Transition_Option_Bit) ? 1 : 0;
  The_Runtime_State.Load_Transition_Image(ss.transition_number, ss.transition_frames, ss.transition_flag);
  return true;
}

bool Event_Interpreter::Command_Transition_Freeze() { return The_Runtime_State.Freeze_Screen(); }

bool Event_Interpreter::Command_Transition_Run() {
  Runtime_State& rs = The_Runtime_State;
  // Not frozen yet: freeze now. A refused freeze leaves the copy it held.
  if (!rs.screen_frozen) rs.Freeze_Screen();
  if (rs.transition_active) return false;
  rs.Start_Prepared_Transition();
  return true;
}
