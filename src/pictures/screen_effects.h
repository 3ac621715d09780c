// What the screen state's tone, flash and screen filters draw each frame,
// and the screenshots that pictures show. The drawing itself is done by the
// screen state's members (Draw_Tone, Draw_Flash, Apply_Screen_Filter,
// Capture_Screen); the values they pass to the filters are worked out here
// so that they can be read without drawing.
#pragma once

#include <cstdint>

struct Screen_Filter_Stage;

// The HSB filter a stage applies this frame.
struct Screen_Hsb_Call {
  bool apply = false;
  int32_t mode = 0; // 0 relative, 1 absolute
  int32_t hue = 0;  // relative -180..180, absolute 0..360
  int32_t saturation = 0, brightness = 0;
};

// The blur a stage applies this frame.
struct Screen_Blur_Call {
  bool apply = false;
  int32_t width = 8;    // pixel width 8 or 16
  int32_t strength = 0; // 100 = one unit
};

// The HSB change of a stage at its countdown, in mode 0 (relative) or 1.
Screen_Hsb_Call Screen_Hsb_Now(const Screen_Filter_Stage& stage, int32_t mode);
// The blur change of a stage at its countdown.
Screen_Blur_Call Screen_Blur_Now(const Screen_Filter_Stage& stage);
