#include "interpreter/script_text.h"

#include "interpreter/event_interpreter.h"
#include "shell/globals.h"
#include "text/text_expand.h"

std::string Expand_Script_Text(const Event_Interpreter& interpreter, const std::string& text) {
  return Expand_Text_Codes(interpreter.Map_Event_Id, interpreter.Common_Event_Id, interpreter.Start_Map_Id,
                           false, false, nullptr, nullptr, false, text);
}
