/*
 * Both functions hand the event's ids and start map to the shared text expander; the second uses
 * the form that reports a refusal and then turns escape forms back into typed text.
 */
#include "interpreter/script_text.h"

#include <utility>

#include "interpreter/event_interpreter.h"
#include "shell/globals.h"
#include "text/text_codes.h"
#include "text/text_expand.h"

std::string Expand_Script_Text(const Event_Interpreter& interpreter, std::string text, bool values_only) {
  // The text comes in by value and is moved on, so a temporary is not copied again.
  return Expand_Text_Codes(interpreter.Map_Event_Id, interpreter.Common_Event_Id, interpreter.Start_Map_Id,
                           values_only, false, nullptr, nullptr, false, std::move(text));
}

bool Expand_Script_File_Name(const Event_Interpreter& interpreter, const std::string& text, std::string& name,
                             std::optional<int32_t> map) {
  bool refused = false;
  name = Escape_Forms_To_Text(Expand_Text_Codes(interpreter.Map_Event_Id, interpreter.Common_Event_Id,
                                                map.value_or(interpreter.Start_Map_Id), true, false, nullptr,
                                                nullptr, false, text, refused));
  if (refused) name.clear();
  return !refused;
}
