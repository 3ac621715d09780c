#include "interpreter/event_interpreter.h"

void Event_Interpreter::Setup(int main) {
  Is_Main = main == 1 ? 1 : 0;
  Call_Depth = 0;
  Line = 0;
  Map_Event_Id = -1;
  Common_Event_Id = -1;
  Child.clear();
  Parent = nullptr;
  Commands = nullptr;
}

void Event_Interpreter::Run() {}

void Event_Interpreter::Apply_Input_Colors() {}
