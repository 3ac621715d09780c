// The work graphs, the screen transitions and the frozen screen.
#include "shell/runtime_state.h"

#include "platform/graph.h"
#include "shell/startup_globals.h"

// Remakes both work graphs at the largest size within the screen that the window scale divides:
// width 1366 at scale 4 gives 1364. Old graphs are deleted first so repeated calls leak none; a
// scale below 1 counts as 1.
void Runtime_State::Create_Work_Graphs() {
  if (first_work_graph != -1) Graph_Delete(first_work_graph);
  if (second_work_graph != -1) Graph_Delete(second_work_graph);
  int scale = Window_Scale > 0 ? Window_Scale : 1;
  int w = Screen_Width / scale * scale, h = Screen_Height / scale * scale;
  first_work_graph = Graph_Make_Drawable(w, h);
  second_work_graph = Graph_Make_Drawable(w, h);
  reserved_common_event = -1;
}

void Runtime_State::Draw_Transition() {}

void Runtime_State::Draw_Frozen_Screen() {}

void Runtime_State::Load_Transition_Image(int, int, uint8_t) {}

void Runtime_State::End_Transition() {}

bool Runtime_State::Transition_Running() const { return false; }
