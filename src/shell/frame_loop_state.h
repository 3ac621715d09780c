// The frame loop's pacing state, kept in the map screen between passes and
// between runs of the loop.
#pragma once

#include <cstdint>

struct Frame_Loop_State {
  uint8_t draw_flag = 0;                   // 1 when this pass's game step is to draw
  float draw_accumulator = 0;              // sum of the draw-rate factor; a frame may draw at 1.0
  int frame_start_ms = 0;                  // millisecond counter at the last frame stamp
  int frame_length_ms = 17;                // target frame length of millisecond pacing
  int normal_frame_length_ms = 17;         // restored after replay fast-forward
  int three_frame_budget_ms = 50;          // target length of three consecutive frames
  int last_durations_ms[3] = {17, 17, 17}; // newest first
  int64_t stamp_us = 0;                    // microsecond counter at the last frame stamp
  uint8_t drew_last_frame = 0;             // the previous game step drew
};
