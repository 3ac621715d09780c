/*
 * Keeps an interpreter for one common event while its start type and condition allow it. Restart
 * creates or drops that interpreter, and Run and Update leave an empty slot alone. The id is
 * checked at each lookup.
 */
#include "interpreter/common_event_runner.h"

#include "data/common_event.h"

int Common_Event_Runner::Start_Type() const {
  if (common_event_id < 0 || common_event_id >= Common_Events.Count()) return 0;
  return Common_Events[common_event_id].Start_Type();
}

bool Common_Event_Runner::Condition_Holds() const {
  if (common_event_id < 0 || common_event_id >= Common_Events.Count()) return false;
  return Common_Events[common_event_id].Test_Start_Condition();
}

const std::vector<Event_Command>* Common_Event_Runner::Commands() const {
  if (common_event_id < 0 || common_event_id >= Common_Events.Count()) return nullptr;
  return &Common_Events[common_event_id].commands;
}

void Common_Event_Runner::Restart() {
  int type = Start_Type();
  if (type == 3 || (type == 2 && Condition_Holds())) {
    // An existing interpreter is kept, so calling Restart again does not interrupt a running
    // script.
    if (interpreter.empty()) {
      interpreter.emplace_back();
      interpreter[0].Setup(0);
      interpreter[0].Is_Parallel = 1;
    }
  } else {
    interpreter.clear();
    running = false;
  }
}

void Common_Event_Runner::Run() {
  if (interpreter.empty()) {
    running = false;
    return;
  }
  const std::vector<Event_Command>* commands = Commands();
  if (!commands) return;
  Event_Interpreter& own = interpreter[0];
  // A finished list is started again from here, so the event repeats; one still running simply
  // continues.
  if (!own.Is_Running()) own.Start(commands, -1, common_event_id);
  running = true;
  own.Run();
}

void Common_Event_Runner::Update() {
  if (!interpreter.empty()) interpreter[0].Apply_Input_Colors();
}
