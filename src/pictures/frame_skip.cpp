/*
 * Clamps the level before the table lookup, so the index stays in bounds and both stored copies
 * agree.
 */
#include "pictures/frame_skip.h"

#include <algorithm>

#include "pictures/screen_state.h"
#include "shell/game_ini.h"
#include "shell/globals.h"

void Set_Frame_Skip(int level) {
  level = std::clamp(level, 0, 2);
  static const float factors[3] = {1.0f, 0.5f, 0.25f};
  The_Screen_State.Set_Draw_Rate(factors[level]);
  The_Screen_State.frame_skip = level;
  The_Config_Settings.FrameSkip = level;
}
