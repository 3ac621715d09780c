// Picture effects: the numbered effects that the effect command applies to a
// range of pictures, and the image filters among them.
//
// Entry for a range of pictures (in picture_list.h):
//   Apply_Picture_Effect(first, last, code, a, b, c, d)
// which hands every picture of the range to `Picture::Apply_Effect(code, a,
// b, c, d)` (picture.h), except the codes 15/16 (copy / move one picture onto
// the range) and 1001/1002 (drawing through the mask screen on / off). The
// mask layer's own operations are in mask_layer.h.
//
// d is a duration in frames for most codes; a d of 2 or more is divided by
// the frame interval first, so durations are given in sixtieths of a second.
// The filter codes keep their operands as given (the level filter's d is its
// output high, not a duration).
#pragma once

#include <cstdint>

#include "pictures/mask_layer.h"
#include "pictures/picture.h"
#include "pictures/picture_list.h"

// Effect codes of `Picture::Apply_Effect`.
enum Picture_Effect_Code : int {
  Effect_Flash = 0,           // a, b, c colour change in percent, d frames: fades out
  Effect_Colour_Factors = 1,  // a, b, c lasting colour change reached over d frames
  Effect_Offset = 2,          // a = X, b = Y pixels reached over d frames
  Effect_Shake = 3,           // a, b amplitudes, c swings (100000 and more: endless), d frames per half swing
  Effect_Point_Zoom = 4,      // a, b screen point, c percent, d frames
  Effect_Blink_Double = 5,    // a, b, c colour change, d frames per period, over two periods
  Effect_Blink_Single = 6,    // as 5, over one period
  Effect_Zoom_Pulse = 7,      // a, b zoom change, c pause frames, d frames to the peak
  Effect_Animate_Once = 8,    // a first cell, b last cell, d frames per step
  Effect_Animate_Loop = 9,    // as 8, looping
  Effect_Animate_Round = 10,  // as 8, back and forth
  Effect_Axis_Offset = 11,    // a, b along the picture's turned axes, d frames
  Effect_Zoom_Factor = 12,    // a, b percent, d frames
  Effect_Angle_Offset = 13,   // a tenths of a degree, d frames
  Effect_Opacity_Offset = 14, // a, d frames
  Effect_Copy = 15,           // range entry only: copy picture a onto the range
  Effect_Move = 16,           // range entry only: move picture a onto the range
  Effect_Flash_Rise_Fall = 17, // a, b, c colour change, d frames: rises and falls
  Effect_Movie_Speed = 18,     // a percent; 0 or less pauses
  Effect_Movie_Seek = 19,      // a milliseconds
  Effect_Movie_Volume = 20,    // a percent of the music master volume
  Effect_Filter_Hsb = 21,      // a hue, b saturation, c brightness, relative
  Effect_Filter_Hsb_Absolute = 22,
  Effect_Filter_Blur = 23, // a strength
  Effect_Filter_Invert = 24,
  Effect_Reset = 25,        // every timed effect back to rest; filters and movie stay
  Effect_Filter_Level = 26, // a input low, b input high, c output low, d output high (0..255)
  Effect_Remove_Filters = 27,
  Effect_Mask_On = 1001,  // range entry only
  Effect_Mask_Off = 1002, // range entry only
};

// Kinds of the filter records in `Picture::filters` (effect code - 21).
enum Picture_Filter_Kind : int {
  Picture_Filter_Hsb = 0,
  Picture_Filter_Hsb_Absolute = 1,
  Picture_Filter_Blur = 2,
  Picture_Filter_Invert = 3,
  Picture_Filter_Level = 5,
};

// The packed colour word of three percentage changes: each v becomes
// v / 2 + 100 (halved towards zero) clamped to 0..200, packed as
// red << 16 | green << 8 | blue; 100 is no change.
int32_t Pack_Effect_Colour(int red, int green, int blue);
// The hue of a relative hue filter: ((a % 360) + 180) % 360 - 180.
int32_t Filter_Hue(int hue);
// The blur of strength a: pixel width 8 / 16 / 32 and power clamp(a, 0, 16) x (a + 1) x 10.
void Filter_Blur_Width_Power(int strength, int* width, int* power);

// Two periods of a shake or a zoom pulse, held to 32 bits.
int32_t Twice_Period(int32_t period);
// The value in force of a timed change, in 64 bits:
// target - (target - start) x countdown / length.
int64_t Effect_Towards(int64_t target, int64_t start, int64_t countdown, int64_t length);
