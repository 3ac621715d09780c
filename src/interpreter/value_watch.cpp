// Reads and stores of a script through its running event: the operand forms
// relative to the event, the map selector, and the value-watch trace.
#include <string>

#include "catalog/message_catalog.h"
#include "data/data_messages.h"
#include "data/game_settings.h"
#include "data/text_convert.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/script_text.h"
#include "map/current_map.h"
#include "map/game_character.h"
#include "pictures/screen_state.h"
#include "platform/process.h"
#include "shell/debug_window.h"
#include "shell/error_display.h"
#include "shell/globals.h"
#include "shell/runtime_state.h"
#include "shell/screen_metrics.h"
#include "variables/variable_store.h"

namespace {

// Self variables of the event, slots of the common event and attributes of
// the event, written relative to the running event.
bool Is_Event_Self_Form(int32_t id) { return id >= 1100000 && id <= 1199999; }
bool Is_Common_Slot_Form(int32_t id) { return id >= 1600000 && id <= 1699999; }
bool Is_Event_Attribute_Form(int32_t id) { return id >= 9190000 && id <= 9199999; }

int32_t Common_Slot_Id(int32_t common, int32_t id) {
  return int32_t(15000000 + int64_t(common) * 100 + id % 100);
}
int32_t Event_Self_Id(int32_t event, int32_t id) { return int32_t(1000000 + int64_t(event) * 10 + id % 10); }
int32_t Event_Attribute_Id(int32_t event, int32_t id) {
  return int32_t(9100000 + int64_t(event) * 10 + id % 10);
}

// One read or store of the event in the live store: self variables of a
// common event of a newer game address the current map, otherwise the map
// on which the script started, for this access alone.
template <class Access> decltype(auto) In_Script_Map(const Event_Interpreter& e, Access access) {
  const bool own_map = e.Common_Event_Id == -1 || The_Game_Settings.Word(Word_Data_Version) < 317;
  const Self_Map_Selection selected(own_map ? e.Start_Map_Id : -1);
  return access(The_Variable_Store);
}

// One trace entry for a watched ID, with the place of the last command run.
void Trace_Entry(const std::string& head) {
  std::string entry = head + "\r\n    " + Debug_Location_Tail();
  Debug_Log += Utf8_To_Code_Page(Game_Locale_Name(), entry.c_str());
  Debug_Log += "\r\n";
  Debug_Window_Dirty = 1;
}

bool Watching(int32_t id) {
  return Debug_Window_Visible >= 1 && !Value_Watch_Ids.empty() && Value_Watch_Ids.count(id) != 0;
}

// The ID a string read or store of the event names: the operand forms of
// its common event's slots and its attributes rewritten.
int32_t String_Id(const Event_Interpreter& e, int32_t id) {
  if (Is_Common_Slot_Form(id)) return Common_Slot_Id(e.Common_Event_Id, id);
  if (Is_Event_Attribute_Form(id)) return Event_Attribute_Id(e.Map_Event_Id, id);
  return id;
}

void Trace_String_Entry(int32_t id, const std::string& text) {
  std::string head = Message_Text(u"# ValWatch=>  %d = %s");
  size_t at = head.find("%d = %s");
  if (at != std::string::npos) head.erase(at, 7);
  Trace_Entry(head + Number_Text(id) + " = " + text);
}

} // namespace

int32_t Event_Interpreter::Read_Number(int32_t id) {
  if (id < 1000000) return id;
  if (Is_Event_Self_Form(id))
    id = Event_Self_Id(Map_Event_Id, id);
  else if (Is_Common_Slot_Form(id))
    id = Common_Slot_Id(Common_Event_Id, id);
  else if (Is_Event_Attribute_Form(id))
    id = Event_Attribute_Id(Map_Event_Id, id);
  return In_Script_Map(*this, [id](Variable_Store& store) { return store.Get_Number(id); });
}

std::string Event_Interpreter::Read_String(int32_t id) {
  id = String_Id(*this, id);
  return In_Script_Map(*this, [id](Variable_Store& store) { return store.Get_String(id); });
}

const std::string& Event_Interpreter::Read_String_In_Place(int32_t id, std::string& own) {
  id = String_Id(*this, id);
  return In_Script_Map(*this, [id, &own](Variable_Store& store) -> const std::string& {
    if (const std::string* kept = store.Kept_String(id)) return *kept;
    own = store.Get_String(id);
    return own;
  });
}

void Event_Interpreter::Trace_Number_Store(int32_t id, int32_t value) {
  if (Is_Common_Slot_Form(id)) {
    id = Common_Slot_Id(Common_Event_Id, id);
  } else if (Is_Event_Self_Form(id)) {
    if (Map_Event_Id == -1) {
      Show_Error_Box(
          true,
          Fill_Message(
              Message_Text(
                  u"マップEvのセルフ変数に格納しようとしましたが、呼出元マップEvがありませんでした => %d"),
              {Number_Text(id)}),
          "", Get_Error_Location_Text());
      return;
    }
    id = Event_Self_Id(Map_Event_Id, id);
  } else if (Is_Event_Attribute_Form(id)) {
    id = Event_Attribute_Id(Map_Event_Id, id);
  }
  if (Watching(id))
    Trace_Entry(Fill_Message(Message_Text(u"# ValWatch=>  %d = %s"), {Number_Text(id), Number_Text(value)}));
  In_Script_Map(*this, [id, value](Variable_Store& store) { store.Set_Number(id, value); });
}

void Event_Interpreter::Trace_String_Store(int32_t id, const std::string& text) {
  id = String_Id(*this, id);
  if (Watching(id)) Trace_String_Entry(id, text);
  In_Script_Map(*this, [id, &text](Variable_Store& store) { store.Set_String(id, 0, text); });
}

void Event_Interpreter::Trace_String_Append(int32_t id, const std::string& text) {
  id = String_Id(*this, id);
  In_Script_Map(*this, [id, &text](Variable_Store& store) {
    if (Watching(id)) Trace_String_Entry(id, store.Get_String(id) + text);
    store.Append_String(id, text, &Process_Work_Goes_On);
  });
}
