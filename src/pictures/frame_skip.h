// The frame-skip level of the screen state with its draw-rate factor.
#pragma once

// Level clamped to 0..2: draw-rate factor 1.0, 0.5 or 0.25; kept in the
// screen state and in the Game.ini settings.
void Set_Frame_Skip(int level);
