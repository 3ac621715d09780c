// The frame-rate meter (which also advances the play time), the frame-skip
// level with its draw-rate factor, and the status overlay that keeps the
// window title up to date.
#pragma once

#include <cstdint>
#include <string>

// count 1 counts one frame; always advances the play time; returns the
// measured frames per second (the last two 500 ms slots).
int Update_Fps_Counter(int count);
// Level clamped to 0..2: draw-rate factor 1.0, 0.5 or 0.25.
void Set_Frame_Skip(int level);
// Once per drawn frame, after the frame's other drawing.
void Draw_Status_Overlay();

// The step-duration text of the rate title: "30.5ms" and its bar.
std::string Step_Duration_Text(int64_t duration_us);
// The replay clock "hh:mm:ss" for a number of frames at 60 per second.
std::string Replay_Clock_Text(int frames);
// Forgets the meters' state (a fresh process; tests).
void Reset_Frame_Meter();

// Drawn frames in the last whole second.
extern int Draw_Fps;
