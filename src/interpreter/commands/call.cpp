// The event call commands: call, reserve, jump to a label, insert a common
// event file; and the start of a child interpreter.
#include "catalog/message_catalog.h"
#include "interpreter/event_interpreter.h"
#include "shell/error_display.h"

int Event_Interpreter::Chain_Length() const {
  int length = 1;
  for (const Event_Interpreter* e = Parent; e; e = e->Parent) ++length;
  return length;
}

Event_Interpreter* Event_Interpreter::Start_Child(const std::vector<Event_Command>* commands,
                                                  int map_event_id, int common_event_id, bool common_call) {
  // Map-event calls keep the depth at 0; the chain itself is bounded so that
  // no script can call itself until the native stack runs out.
  if (Chain_Length() >= Interpreter_Max_Chain_Length) {
    Show_Error_Box(true,
                   Message_Text(u"【エラー】コモンイベント呼び出しが500階層を超えたため、以下のイベントは呼び"
                                u"出されませんでした。"),
                   "", Get_Error_Location_Text());
    return nullptr;
  }
  Child.clear();
  Child.emplace_back();
  Event_Interpreter& child = Child[0];
  child.Start(commands, map_event_id, common_event_id);
  child.Parent = this;
  child.Is_Parallel = Is_Parallel;
  if (common_call) {
    child.Call_Depth = Call_Depth + 1;
    child.Is_Main = Is_Main;
  }
  return &child;
}

bool Event_Interpreter::Command_Call_Event() { return true; }

bool Event_Interpreter::Command_Reserve_Event() { return true; }

bool Event_Interpreter::Command_Jump_To_Label() { return true; }

bool Event_Interpreter::Command_Insert_Common_File() { return true; }
