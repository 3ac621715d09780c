// The frame-rate meter (which also advances the play time), the frame-skip
// level with its draw-rate factor, and the status overlay that keeps the
// window title up to date.
#pragma once

#include "pictures/frame_skip.h"
#include "shell/globals.h"

#include <cstdint>
#include <string>

// The frame counts of the rate meter, the status overlay and the title.
struct Frame_Meter_State {
  bool started = false;
  int slot_start = 0, slot_frames = 0;
  int ring[2] = {0, 0};
  int ring_index = 0;
  int second_start = 0;
  // The overlay.
  bool overlay_started = false;
  int draw_second_start = 0;
  int frames_drawn = 0;
  int previous_mode = -10000;
  int last_title_mode = -10000, last_title_draw_fps = -1, last_title_fps = -1, last_title_level = -1;
  int command_ring[5] = {0, 0, 0, 0, 0};
  int command_index = 0;

  bool operator==(const Frame_Meter_State&) const = default;
};

// count 1 counts one frame; always advances the play time; returns the
// measured frames per second (the last two 500 ms slots).
int Update_Fps_Counter(int count);
// Once per drawn frame, after the frame's other drawing.
void Draw_Status_Overlay();

// The step-duration text of the rate title: "30.5ms" and its bar.
std::string Step_Duration_Text(int64_t duration_us);
// The replay clock "hh:mm:ss" for a number of frames at 60 per second.
std::string Replay_Clock_Text(int frames);
// Forgets the meters' state (a fresh process; tests).
void Reset_Frame_Meter();

// Drawn frames in the last whole second.
