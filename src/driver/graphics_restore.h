// Everything on screen loaded again after the graphics device was restored
// (mode 0, into the existing handles) or after the player changed the screen
// mode (mode 1, new handles).
#pragma once

void Set_Mode_Restore_Graphics();
void Reload_All_Graphics();
