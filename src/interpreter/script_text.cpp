#include "interpreter/script_text.h"

#include <limits>

#include "catalog/message_catalog.h"
#include "catalog/message_fill.h"
#include "data/data_messages.h"
#include "interpreter/event_interpreter.h"
#include "shell/globals.h"
#include "text/text_expand.h"

int32_t Leading_Number(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  const int64_t limit =
      negative ? -int64_t(std::numeric_limits<int32_t>::min()) : int64_t(std::numeric_limits<int32_t>::max());
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > limit) value = limit; // stays bounded however many digits follow
  }
  return int32_t(negative ? -value : value);
}

std::string Expand_Script_Text(const Event_Interpreter& interpreter, const std::string& text) {
  return Expand_Text_Codes(interpreter.Map_Event_Id, interpreter.Common_Event_Id, interpreter.Start_Map_Id,
                           false, false, nullptr, nullptr, false, text);
}

std::string Debug_Location_Tail() {
  std::string tail = " -->[";
  if (Current_Map_Event_Id != -1) tail += "MapEv" + Number_Text(Current_Map_Event_Id) + "/";
  if (Current_Common_Event_Id != -1)
    tail += Fill_Message(Message_Text(u"ｺﾓﾝ%d/"), {Number_Text(Current_Common_Event_Id)});
  tail += Fill_Message(Message_Text(u"%d行]"), {Number_Text(Current_Line)});
  return tail;
}
