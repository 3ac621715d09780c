// The message and choice commands: show a message, show choices, and their forced close.
// Each handler returns true when its command is done.
#include <algorithm>

#include "data/file_utils.h"
#include "interpreter/event_interpreter.h"
#include "pictures/screen_state.h"
#include "shell/game_ini.h"
#include "shell/runtime_state.h"
#include "text/long_text.h"
#include "text/message_window.h"
#include "text/text_codes.h"
#include "text/text_expand.h"

namespace {

// The choice texts that have a slot; further strings of a command are not shown.
constexpr int Choice_Slots = 10;

bool Window_Text_Pending() {
  const Runtime_State& rs = The_Runtime_State;
  return !rs.pending_message_text.empty() || !rs.pending_choice_text.empty();
}

} // namespace

void Event_Interpreter::Queue_Message_Text(std::string text) {
  Runtime_State& rs = The_Runtime_State;
  Waiting_Message = 1;
  rs.Link_Message_Window(1, this);
  rs.pending_message_text = text.empty() ? std::string(" ") : std::move(text);
}

bool Event_Interpreter::Setup_Choices(const Event_Command& command) {
  Runtime_State& rs = The_Runtime_State;
  const int32_t packed = command.args.size() > 1 ? command.args[1] : 0;
  rs.choice_forced_close = 0;
  // Only ten slots exist: a larger count from a damaged command is cut to them.
  rs.choice_count = std::min(packed & 15, Choice_Slots);
  for (std::string& slot : rs.choice_text_slots) slot.clear();
  rs.pending_choice_text.clear();
  bool all_empty = true;
  const size_t strings = std::min(command.strings.size(), size_t(Choice_Slots));
  for (size_t i = 0; i < strings; ++i) {
    std::string text = Expand_Text_Codes(Map_Event_Id, Common_Event_Id, Start_Map_Id, false, false, nullptr,
                                         nullptr, false, command.strings[i]);
    if (!text.empty()) all_empty = false;
    // A long text is appended in pieces: asked to end meanwhile, the list
    // holds what it holds by then.
    Append_Long_Text(rs.pending_choice_text, text);
    rs.pending_choice_text += '\n';
    rs.choice_text_slots[i] = std::move(text);
  }
  Waiting_Message = 1;
  rs.cancel_value = ((packed >> 4) & 15) - 2;
  rs.choice_options = (packed >> 8) & 15;
  rs.Link_Choice_Window(command.indent, this);
  if (all_empty) {
    rs.choice_forced_close = 1;
    rs.message_forced_close = 0;
    rs.pending_choice_text.clear();
    rs.Set_Choice_Value((packed >> 4) & 15);
    return false;
  }
  return true;
}

bool Event_Interpreter::Command_Show_Message() {
  Runtime_State& rs = The_Runtime_State;
  if (Window_Text_Pending()) return false;
  Screen_State& ss = The_Screen_State;
  std::string text = Expand_Text_Codes(Map_Event_Id, Common_Event_Id, Start_Map_Id, false, true,
                                       &ss.system_texts[0], &ss.system_texts[1], true, String_Argument(0));
  // A long text is copied and turned plain in pieces: asked to end
  // meanwhile, the last message is empty and the clipboard keeps its text.
  Copy_Long_Text(rs.last_message_text, text);
  rs.captured_message_delay = ss.window_value;
  if (The_Config_Settings.MainText_to_ClipBoard >= 1 && The_Config_Settings.ClipBoard_Use >= 1) {
    bool whole = false;
    const std::string plain = Escaped_To_Plain_Text_Start(text, std::string::npos, &whole);
    if (whole) Set_Clipboard_Text(plain);
  }
  Queue_Message_Text(std::move(text));
  rs.message_forced_close = 0;
  if (Commands && Line + 1 >= 0 && size_t(Line) + 1 < Commands->size() &&
      (*Commands)[size_t(Line) + 1].Code() == 102) {
    ++Line;
    Current_Line = Line;
    Current_Command = &(*Commands)[size_t(Line)];
    rs.choices_with_message = 1;
    const Event_Command choices = *Current_Command;
    if (!Setup_Choices(choices)) rs.choices_with_message = 0;
  }
  if (Window_Links.message) Window_Links.message->text_box.Capture_Event_Location();
  return true;
}

bool Event_Interpreter::Command_Show_Choices() {
  if (Window_Text_Pending()) return false;
  The_Runtime_State.choices_with_message = 0;
  const Event_Command choices = *Current_Command;
  Setup_Choices(choices);
  return true;
}

bool Event_Interpreter::Command_Force_Close_Choices() {
  The_Runtime_State.choice_forced_close = 1;
  return true;
}

bool Event_Interpreter::Command_Force_Close_Message() {
  The_Runtime_State.message_forced_close = 1;
  return true;
}
