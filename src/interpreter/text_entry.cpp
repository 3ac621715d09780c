/*
 * Runs the one text entry a script can have open, from opening to the stored result. Opening
 * claims the runtime state's key_input_flag, sets up font and input method, and leaves the handle,
 * target and restore text in the interpreter. While the entry is open, the step polls the platform
 * line and the keys, and the draw paints it from the same handle. Accepted text goes to the target
 * in escape form; a cancelled entry is closed by the interpreter.
 */
#include "interpreter/text_entry.h"

#include <algorithm>

#include "data/database.h"
#include "data/game_settings.h"
#include "interpreter/event_interpreter.h"
#include "pictures/screen_state.h"
#include "platform/font.h"
#include "platform/graph.h"
#include "platform/text_input.h"
#include "shell/globals.h"
#include "shell/input_state.h"
#include "shell/runtime_state.h"
#include "shell/screen_metrics.h"
#include "text/font_tables.h"
#include "variables/variable_store.h"

namespace {

// The starting text of an entry: escape-form backslashes back to typed ones.
std::string Escaped_To_Typed(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Near the end of the text the comparison covers fewer than three characters and cannot match,
    // so a cut-off mark is copied as it is.
    if (text.compare(i, 3, "\x01\x02\x01") == 0) {
      out += '\\';
      // Together with the loop's own step this passes all three bytes of the mark.
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Font type of the entry from the screen state's setting, -1 to keep it.
int Input_Font_Type(int setting) {
  switch (setting) {
  case 0: return 0;
  case 1: return 34;
  case 2: return 1;
  case 3: return 35;
  default: return -1;
  }
}

} // namespace

int32_t Text_Entry_Length(int32_t asked) {
  // 64 bits, because tripling a large request would overflow 32. Asking for 5 gives 15 / 2 = 7;
  // asking for 2 gives 3, which the clamp raises to 4.
  int64_t length = asked;
  if (The_Game_Settings.Word(Word_Data_Version) < 230 || The_Game_Settings.Is_Utf8() != 1)
    length = length * 3 / 2;
  return int32_t(std::clamp<int64_t>(length, 4, 5000));
}

bool Text_Entry_Open(Event_Interpreter& e, const Text_Entry_Request& request) {
  Runtime_State& rs = The_Runtime_State;
  Screen_State& ss = The_Screen_State;
  // Tested before anything is touched, so a refused call can simply be repeated.
  if (rs.key_input_flag != 0) return false;
  rs.key_input_flag = 1;
  ss.Text_Entry_Result = 1;
  int scale = std::max(1, The_Screen_Metrics.scale);
  Font_Set_Default_Size(ss.text_size * scale);
  bool slot_installed = ss.font_handles.size() > 4 && ss.font_handles[4] == 1 && !ss.font_name_spare.empty();
  Font_Set_Default_Name(slot_installed ? ss.font_name_spare : The_Font_Tables.default_font_name);
  Font_Set_Default_Thickness(ss.string_option);
  Font_Set_Default_Type(The_Game_Settings.Byte(Byte_Text_Rendering) == 0 ? 2 : 0);
  Ime_Set_Use(1);
  e.Text_Entry_Max_Length = Text_Entry_Length(request.max_length);
  e.Text_Entry_Handle = Key_Input_Create(e.Text_Entry_Max_Length, request.cancel_allowed ? 1 : 0);
  e.Text_Entry_No_Cancel = request.cancel_allowed ? 0 : 1;
  Key_Input_Activate(e.Text_Entry_Handle);
  if (request.start_with_target)
    Key_Input_Set_String(e.Text_Entry_Handle, Escaped_To_Typed(e.Read_String(request.target)));
  // Kept as the command wrote it; a form relative to the event is resolved again when the text is
  // stored.
  e.Text_Entry_Target = request.target;
  e.Text_Entry_Text = request.restore_text;
  return true;
}

int Text_Entry_State(int handle) { return Key_Input_Get_State(handle); }

std::string Text_Entry_Take_Text(int handle) { return Key_Input_Get_String(handle); }

void Text_Entry_Delete(int handle) {
  Key_Input_Delete(handle);
  Ime_Set_Use(0);
}

std::string Entered_Text_To_Escaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Typed marks are dropped before any are added, so the only marks in the result are those
    // written here for backslashes.
    if (c == '\x01') continue;
    if (c == '\\')
      out += "\x01\x02\x01";
    else
      out += c;
  }
  return out;
}

bool Text_Entry_Step(Event_Interpreter& e) {
  const Input_State& input = The_Input_State;
  int state = Text_Entry_State(e.Text_Entry_Handle);
  bool escape = input.escape_new != 0;
  bool old_game = The_Game_Settings.Word(Word_Data_Version) <= 202;
  // In games up to version 202 Escape ends the entry even where cancelling is not allowed.
  bool finished =
      (old_game && escape) || (e.Text_Entry_No_Cancel == 0 && escape) || input.sim_enter || state != 0;
  if (!finished) return false;
  // Released on both ways out; while it is set, no other entry can open.
  The_Runtime_State.key_input_flag = 0;
  if (escape || state == 2) {
    e.Close_Text_Entry(true);
    return true;
  }
  The_Screen_State.Text_Entry_Result = 0;
  // The text has to be fetched before the handle is deleted.
  std::string text = Text_Entry_Take_Text(e.Text_Entry_Handle);
  Text_Entry_Delete(e.Text_Entry_Handle);
  e.Text_Entry_Text = Entered_Text_To_Escaped(text);
  e.Trace_String_Store(e.Text_Entry_Target, e.Text_Entry_Text);
  // A handle of 0 is what the draw takes as no open entry.
  e.Text_Entry_Handle = 0;
  return true;
}

void Text_Entry_Draw(const Event_Interpreter& interpreter) {
  const Event_Interpreter* e = &interpreter;
  while (!e->Child.empty()) e = &e->Child[0];
  if (e->Text_Entry_Handle == 0) return;
  // Colours: rows of the text-colour type; a row the game lacks keeps its colour.
  const Database& db = The_System_Database;
  const int rows[7] = {12, 10, 12, 10, 11, 10, 10};
  int colours[7];
  for (int i = 0; i < 7; ++i) {
    int row = rows[i];
    // With 11 rows, 0 to 10 exist: the entries for rows 10 are read, those for 11 and 12 become
    // -1.
    if (db.Data_Count(12) <= row) {
      colours[i] = -1;
      continue;
    }
    int rgb[3];
    for (int k = 0; k < 3; ++k) rgb[k] = std::clamp(db.Read_Number(12, row, k), 0, 255);
    colours[i] = int(Color_From_Rgb(rgb[0], rgb[1], rgb[2]));
  }
  Key_Input_Set_Colors(colours[0], colours[1], colours[2], colours[3], colours[4], colours[5], colours[6]);
  const Screen_State& ss = The_Screen_State;
  int type = Input_Font_Type(ss.input_font_type);
  if (type >= 0) Font_Set_Default_Type(type);
  int scale = std::max(1, The_Screen_Metrics.scale);
  Key_Input_Draw(ss.input_text_position[0] * scale, ss.input_text_position[1] * scale, e->Text_Entry_Handle,
                 1);
}
