#include "interpreter/script_text.h"

#include <utility>

#include "interpreter/event_interpreter.h"
#include "shell/globals.h"
#include "text/text_codes.h"
#include "text/text_expand.h"

std::string Expand_Script_Text(const Event_Interpreter& interpreter, std::string text, bool values_only) {
  return Expand_Text_Codes(interpreter.Map_Event_Id, interpreter.Common_Event_Id, interpreter.Start_Map_Id,
                           values_only, false, nullptr, nullptr, false, std::move(text));
}

std::string Expand_Script_File_Name(const Event_Interpreter& interpreter, const std::string& text) {
  return Expand_Script_File_Name(interpreter, text, interpreter.Start_Map_Id);
}

std::string Expand_Script_File_Name(const Event_Interpreter& interpreter, const std::string& text,
                                    int32_t map) {
  return Escape_Forms_To_Text(Expand_Text_Codes(interpreter.Map_Event_Id, interpreter.Common_Event_Id, map,
                                                true, false, nullptr, nullptr, false, text));
}

bool Expand_Script_File_Name(const Event_Interpreter& interpreter, const std::string& text,
                             std::string& name) {
  bool refused = false;
  name = Escape_Forms_To_Text(Expand_Text_Codes(interpreter.Map_Event_Id, interpreter.Common_Event_Id,
                                                interpreter.Start_Map_Id, true, false, nullptr, nullptr,
                                                false, text, refused));
  if (refused) name.clear();
  return !refused;
}
