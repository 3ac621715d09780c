#include "interpreter/common_event_runner.h"

#include "data/common_event.h"

void Common_Event_Runner::Run() {
  if (common_event_id < 0 || common_event_id >= Common_Events.Count()) return;
  interpreter.Is_Parallel = 1;
  if (!interpreter.Is_Running())
    interpreter.Start(&Common_Events[common_event_id].commands, -1, common_event_id);
  running = interpreter.Is_Running();
  interpreter.Run();
}

void Common_Event_Runner::Update() { interpreter.Apply_Input_Colors(); }
