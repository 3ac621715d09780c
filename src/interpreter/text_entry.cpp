#include "interpreter/text_entry.h"

#include "data/game_settings.h"
#include "interpreter/event_interpreter.h"
#include "shell/globals.h"
#include "shell/input_state.h"

// The platform's text entry widget is not there yet: an entry stays typing
// until it is cancelled.
int Text_Entry_State(int) { return 0; }

std::string Text_Entry_Take_Text(int) { return std::string(); }

void Text_Entry_Delete(int) {}

std::string Entered_Text_To_Escaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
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
  bool finished =
      (old_game && escape) || (e.Text_Entry_No_Cancel == 0 && escape) || input.sim_enter || state != 0;
  if (!finished) return false;
  The_Runtime_State.key_input_flag = 0;
  if (escape || state == 2) {
    e.Close_Text_Entry(true);
    return true;
  }
  The_Screen_State.Text_Entry_Result = 0;
  std::string text = Text_Entry_Take_Text(e.Text_Entry_Handle);
  Text_Entry_Delete(e.Text_Entry_Handle);
  e.Text_Entry_Text = Entered_Text_To_Escaped(text);
  e.Trace_String_Store(e.Text_Entry_Target, e.Text_Entry_Text);
  e.Text_Entry_Handle = 0;
  return true;
}

void Key_Input_Step(Event_Interpreter&) {}
