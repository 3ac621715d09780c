#include "interpreter/common_event_runner.h"

void Common_Event_Runner::Run() {}

void Common_Event_Runner::Update() { interpreter.Apply_Input_Colors(); }
