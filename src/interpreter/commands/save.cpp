// The save and load commands: save the game into a slot or a named file,
// load one (or start its replay), and read or write one value of a save file
// without loading it.
// Each handler returns true when its command is done.
#include <string>
#include <vector>

#include "catalog/message_catalog.h"
#include "data/file_utils.h"
#include "data/game_state_record.h"
#include "data/save_file.h"
#include "data/save_manager.h"
#include "interpreter/event_interpreter.h"
#include "pictures/screen_state.h"
#include "shell/error_display.h"
#include "shell/globals.h"
#include "variables/variable_store.h"

namespace {

const char* const Default_Save_Prefix = "Save/SaveData";

// Escaped backslashes of the text escape form and doubled ones become one.
std::string Normalise_Backslashes(const std::string& name) {
  return Replace_All(Replace_All(name, std::string("\x01\x02\x01", 3), "\\"), "\\\\", "\\");
}

struct Save_Target {
  int slot = 0;
  std::string name; // the prefix of a numbered slot, or the file name of slot 0
  Named_Save save;  // its file, found once
};

} // namespace

namespace {

// The save file argument 2 addresses: a slot of the default prefix, or the
// file name a string variable holds. False, with the report, when the name
// would leave the game folder (the save container names no file for it).
bool Resolve_Save_Target(Event_Interpreter& interpreter, bool by_text, const std::string& text,
                         Save_Target& out) {
  if (by_text) {
    out.slot = 0;
    out.name = Normalise_Backslashes(text);
  } else {
    out.slot = interpreter.Read_Number(interpreter.Argument(2));
    out.name = Default_Save_Prefix;
  }
  out.save = Name_Save(out.slot, out.name);
  if (out.save.Names_A_Save()) return true;
  if (out.slot >= 0) Report_Name_Outside_Game_Folder(Save_File_Text(out.slot, out.name), true);
  return false;
}

// The save ID of codes 221 and 222: argument 3, read when bit 0 of argument
// 4 asks for it.
int32_t Save_Value_Id(Event_Interpreter& interpreter) {
  const int32_t id = interpreter.Argument(3);
  if (interpreter.Argument_Count() >= 5 && (interpreter.Argument(4) & 1)) return interpreter.Read_Number(id);
  return id;
}

bool Value_Target(Event_Interpreter& interpreter, Save_Target& target) {
  const int32_t where = interpreter.Argument(2);
  const bool by_text = !The_Variable_Store.Classify_Id(where);
  return Resolve_Save_Target(interpreter, by_text, by_text ? interpreter.Read_String(where) : std::string(),
                             target);
}

} // namespace

bool Event_Interpreter::Command_Save_Load() {
  Flush_Save_Slots();
  const int32_t where = Argument(2);
  const std::string text = Read_String(where);
  Save_Target target;
  if (!Resolve_Save_Target(*this, text != Variable_Error_Text, text, target)) return true;
  switch (Argument(1)) {
  case 0: Save_Game(target.slot, target.name); break;
  case 1: {
    if (Is_Parallel == 1) {
      Show_Error_Box(
          true,
          Message_Text(u"【エラー】クラッシュの危険があるため、並列実行イベント内でのロードはできません！"),
          Get_Error_Location_Text(), "");
      break;
    }
    // The load replaces the screen state and with it the main interpreter's
    // callees; this command may run in one of them and still has to return
    // through them, so they outlive the load.
    std::vector<Event_Interpreter>& kept = Interpreters_Kept_Through_Load;
    kept.clear();
    kept.swap(The_Screen_State.main_interpreter.Child);
    if (!Load_Save_Slot(The_Save_Manager, target.save, true, false)) {
      // The running game goes on as it was.
      if (The_Screen_State.main_interpreter.Child.empty()) kept.swap(The_Screen_State.main_interpreter.Child);
      break;
    }
    Command_Transition_Run(); // the old screen blends into the loaded one
    Game_Loaded_Flag = 1;     // every interpreter stops at once
    The_Screen_State.main_interpreter.Commands = nullptr;
    break;
  }
  case 2:
    if (Load_Save_Slot(The_Save_Manager, target.save, false, true)) Game_Loaded_Flag = 1;
    break;
  default: break;
  }
  return true;
}

bool Event_Interpreter::Command_Read_Save_Data() {
  Save_Target target;
  if (!Value_Target(*this, target)) return true;
  const int32_t id = Save_Value_Id(*this);
  const int32_t receiver = Argument(1);
  if (The_Variable_Store.Classify_Id(receiver))
    Trace_Number_Store(receiver, Read_Save_Number(target.save, id));
  else
    Trace_String_Store(receiver, Read_Save_String(target.save, id));
  return true;
}

bool Event_Interpreter::Command_Write_Save_Data() {
  Save_Target target;
  if (!Value_Target(*this, target)) return true;
  const int32_t id = Save_Value_Id(*this);
  const int32_t giver = Argument(1);
  if (The_Variable_Store.Classify_Id(giver))
    Write_Save_Number(target.save, id, Read_Number(giver));
  else
    Write_Save_String(target.save, id, Read_String(giver));
  return true;
}
