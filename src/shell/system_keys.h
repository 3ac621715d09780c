// The system hot keys: window mode, full screen, frame skip, reset, reload in
// test play, screenshots, the clipboard key, the information and the viewers.
#pragma once

// Called once per frame after the game step (mode 0).
void Handle_System_Keys(int mode);
