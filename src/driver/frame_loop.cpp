#include "driver/frame_loop.h"

#include <algorithm>

#include "driver/frame_meter.h"
#include "driver/game_step.h"
#include "driver/main_scene.h"
#include "driver/system_keys.h"
#include "map/current_map.h"
#include "map/map_screen.h"
#include "pictures/screen_state.h"
#include "platform/clock.h"
#include "platform/midi.h"
#include "platform/window.h"
#include "shell/error_display.h"
#include "shell/globals.h"
#include "shell/input_state.h"
#include "shell/replay_record.h"
#include "shell/runtime_state.h"
#include "shell/screen_metrics.h"
#include "sound/sound_manager.h"

int Frame_Length_Ms(int frame_interval) { return int(frame_interval * 16.6 + 0.5); }

int Three_Frame_Budget_Ms(int frame_interval) { return int(frame_interval * 16.6 * 3.0 + 0.5); }

namespace {

// Milliseconds from `then` to `now` on the millisecond counter, which wraps
// after 24.8 days: a frame longer than an hour (a script's wait of days)
// counts as an hour, so that the sums of durations and lateness stay small.
int Ms_Since(int now, int then) {
  constexpr int Hour_Ms = 3600000;
  const int elapsed = int(uint32_t(now) - uint32_t(then));
  return elapsed < 0 ? Hour_Ms : std::min(elapsed, Hour_Ms);
}

// Sleeps until `deadline_us`; a long wait serves the window (unless waits
// take no time) until the last slice, which ends at the deadline exactly
// (`exact`) or after its length from where it starts. False when the program
// must end: the wait ends there.
bool Wait_Answering(int64_t deadline_us, bool exact) {
  for (;;) {
    const int64_t left = deadline_us - Time_Get_Now_Us();
    if (left <= 0) return true;
    if (left <= Frame_Wait_Slice_Us || Time_Waits_Take_No_Time()) {
      if (exact)
        Time_Wait_Until_Us(deadline_us);
      else
        Time_Wait_Us(left);
      return true;
    }
    if (!Window_Wait_Us(Frame_Wait_Slice_Us)) return false;
  }
}

// Waits `ms` milliseconds (none when 0 or less); false as Wait_Answering.
bool Wait_Ms_Answering(int64_t ms) { return ms <= 0 || Wait_Answering(Time_Get_Now_Us() + ms * 1000, false); }

void Shift_Durations(Frame_Loop_State& f, int first) {
  f.last_durations_ms[2] = f.last_durations_ms[1];
  f.last_durations_ms[1] = f.last_durations_ms[0];
  f.last_durations_ms[0] = first;
}

void Close_Windows(Map_Screen& screen) {
  screen.message_window.Close();
  screen.choice_window.Close();
}

} // namespace

void Map_Screen::Run_Frame_Loop() {
  Frame_Loop_State& f = frame_loop;
  Runtime_State& rs = The_Runtime_State;
  f.draw_accumulator = 0;
  f.frame_start_ms = Time_Get_Now_Ms();
  // With no map loaded yet (the start, a return to the title) the first game
  // step loads the start map and builds the screen for it, after releasing
  // the graphics: built now as well, the screen would load the player's image
  // twice, and report it twice when it is missing.
  const bool map_change_builds_the_screen =
      The_Current_Map.map_id == -1 && rs.target_map != The_Current_Map.map_id;
  if (!map_change_builds_the_screen) Update();
  f.frame_length_ms = Frame_Length_Ms(The_Screen_Metrics.frame_interval);
  f.normal_frame_length_ms = f.frame_length_ms;
  f.three_frame_budget_ms = Three_Frame_Budget_Ms(The_Screen_Metrics.frame_interval);
  for (int& d : f.last_durations_ms) d = f.frame_length_ms;
  int lateness = 0, late_count = 0;
  Message_Process();
  The_Input_State.Probe_Pad();

  while (true) {
    if (Message_Process() != 0) return;
    f.draw_flag = 0;
    f.draw_accumulator += The_Screen_State.Get_Draw_Rate();
    // The microsecond path holds frames to a sixtieth of a second: only a
    // 60-fps game that keeps up takes it. Replay fast-forward changes the
    // frame length, which only the millisecond path honours.
    bool microsecond_path = The_Screen_Metrics.frame_interval == 1 && The_Screen_State.measured_fps >= 54 &&
                            f.frame_length_ms == f.normal_frame_length_ms;
    if (microsecond_path) {
      int now = Time_Get_Now_Ms();
      Shift_Durations(f, Ms_Since(now, f.frame_start_ms));
      lateness = 0;
      // The coarse wait and the hold to 16,651 µs end at the later of the
      // two: one sleep.
      const int64_t coarse_us =
          std::max<int64_t>(0, int64_t(rs.extra_wait_ms) + 16 - f.last_durations_ms[0]) * 1000;
      rs.extra_wait_ms = 0;
      if (!Wait_Answering(std::max(Time_Get_Now_Us() + coarse_us, f.stamp_us + Microsecond_Frame_Us), true))
        return;
      Message_Process();
      if (f.draw_accumulator >= 1.0f) f.draw_flag = 1;
    } else {
      int now = Time_Get_Now_Ms();
      int late = Ms_Since(now, f.frame_start_ms) - f.frame_length_ms;
      if (f.drew_last_frame)
        lateness += std::max(0, late);
      else
        lateness = late;
      Shift_Durations(f, Ms_Since(now, f.frame_start_ms));
      if (lateness > 0) {
        late_count++;
        f.draw_flag = 0;
        if (late_count > 1) {
          if (f.draw_accumulator >= 1.0f) f.draw_flag = 1;
          lateness = 0;
          late_count = 0;
        }
        if (rs.extra_wait_ms >= 1) {
          if (rs.extra_wait_ms >= lateness) {
            const int64_t wait = rs.extra_wait_ms - lateness;
            lateness = 0;
            rs.extra_wait_ms = 0;
            if (!Wait_Ms_Answering(wait)) return;
          } else {
            lateness -= rs.extra_wait_ms;
            rs.extra_wait_ms = 0;
          }
        }
      }
      if (lateness <= 0) {
        // Every pass is paced, drawn or not (frame skip, a frozen screen):
        // the game runs at its frame rate whatever it draws. The budget
        // makes up for short frames, but no frame waits past a third of the
        // budget (rounded up): otherwise one late frame leaves a 45, 0, 5 ms
        // rhythm that repeats for ever.
        int sum = f.last_durations_ms[0] + f.last_durations_ms[1] + f.last_durations_ms[2];
        int longest = (f.three_frame_budget_ms + 2) / 3;
        int w = std::max(0, std::min(f.three_frame_budget_ms - sum, longest - f.last_durations_ms[0]));
        if (!Wait_Ms_Answering(w)) return;
        f.last_durations_ms[0] += w;
        rs.extra_wait_ms -= w;
        late_count = 0;
        if (f.draw_accumulator >= 1.0f) f.draw_flag = 1;
        if (rs.extra_wait_ms >= 1) {
          const int64_t wait = rs.extra_wait_ms;
          rs.extra_wait_ms = 0;
          if (!Wait_Ms_Answering(wait)) return;
        }
      }
      // The pacing wait counts toward an event's extra wait of this pass
      // only: a credit carried on would swallow the next one.
      rs.extra_wait_ms = std::max(0, rs.extra_wait_ms);
    }
    f.frame_start_ms = Time_Get_Now_Ms();
    f.stamp_us = Time_Get_Now_Us();
    if (f.drew_last_frame == 1) Screen_Flip();
    rs.overlay_frame_value = 0;
    The_Input_State.Update_Input();
    if ((Replay_Playing != 0) && (Replay_Ended != 0)) {
      Replay_Playing = Replay_Ended = 0;
      rs.scene_index = 0;
      Close_Windows(*this);
      return;
    }
    for (int i = 4; i > 0; i--) rs.step_stamps_us[i] = rs.step_stamps_us[i - 1];
    rs.step_stamps_us[0] = Time_Get_Now_Us();
    Game_Step(*this);
    if (rs.scene_index == -1) return;
    // F11 or F12 seen while a report waited inside a command are carried out
    // here, after the step.
    Handle_System_Keys(Error_Box_Take_Pending_System_Keys() ? 1 : 0);
    Update_Fps_Counter(1);
    if (Frame_Loop_Test_Hook) Frame_Loop_Test_Hook();
    if (rs.scene_index != 1) {
      Close_Windows(*this);
      Midi_Stop();
      The_Sound_Manager.Stop_Se(0);
      The_Sound_Manager.Release_Unused(1);
      return;
    }
    if ((Replay_Playing != 0)) {
      if ((The_Input_State.decision_key != 0))
        f.frame_length_ms = (The_Input_State.sub_key != 0) ? 1 : 5;
      else
        f.frame_length_ms = f.normal_frame_length_ms;
      if ((The_Input_State.cancel_key_new != 0)) Replay_Ended = 1;
    } else {
      f.frame_length_ms = f.normal_frame_length_ms;
    }
    // The budget of three frames follows the fast-forward frame length, so
    // that a short frame is not stretched back to the normal pace.
    f.three_frame_budget_ms = f.frame_length_ms == f.normal_frame_length_ms
                                  ? Three_Frame_Budget_Ms(The_Screen_Metrics.frame_interval)
                                  : 3 * f.frame_length_ms;
  }
}
