// The work graphs, the screen transitions and the frozen screen.
#include "shell/runtime_state.h"

#include "platform/graph.h"
#include "shell/globals.h"
#include "shell/screen_metrics.h"

void Runtime_State::Create_Work_Graphs() {
  if (frozen_screen != -1) Graph_Delete(frozen_screen);
  if (frozen_map != -1) Graph_Delete(frozen_map);
  int scale = The_Screen_Metrics.scale > 0 ? The_Screen_Metrics.scale : 1;
  int w = The_Screen_Metrics.width / scale * scale, h = The_Screen_Metrics.height / scale * scale;
  frozen_screen = Graph_Make_Drawable(w, h);
  frozen_map = Graph_Make_Drawable(w, h);
  reserved_event = -1;
}

void Runtime_State::Draw_Transition() {}

void Runtime_State::Draw_Frozen_Screen() {}

void Runtime_State::Load_Transition_Image(int, int, uint8_t) {}

void Runtime_State::End_Transition() {}

bool Runtime_State::Transition_Running() const { return false; }
