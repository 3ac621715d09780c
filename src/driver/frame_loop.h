// Scene 1: the paced frame loop (Map_Screen::Run_Frame_Loop, declared with
// the map screen). Each pass paces the frame, presents the frame the previous
// pass drew, reads input, runs the game step, the system hot keys and the
// frame-rate meter.
#pragma once

#include <cstdint>

// Frame length and three-frame budget in ms for a frame interval.
int Frame_Length_Ms(int frame_interval);
int Three_Frame_Budget_Ms(int frame_interval);

// The microsecond path holds each frame to at least this long.
constexpr int64_t Microsecond_Frame_Us = 16651;
// A wait of the loop longer than this (a script's extra wait) serves the
// window in slices of this length (the last one slept to its deadline), so
// that the window keeps answering and a request to end cuts the wait short.
constexpr int64_t Frame_Wait_Slice_Us = 100000;
