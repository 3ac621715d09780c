/*
 * Holds the interpreter's run-time state outside the map and screen: default values, per-frame
 * script counters, mouse confinement, and the links from message and choice windows to the
 * interpreters waiting on them. A window is linked first; its result then goes back through
 * Link_Writers, a set of functions installed from outside. Update runs the transition counters
 * down and renews the mouse confinement.
 */
#include "shell/runtime_state.h"

#include <algorithm>
#include <cstring>

#include "data/database.h"
#include "data/game_settings.h"
#include "platform/window.h"
#include "shell/game_ini.h"
#include "shell/globals.h"
#include "shell/screen_metrics.h"

namespace {

// The version record as the font-size rules read it: size 148, NT platform (2).
void Fill_Version_Record(uint8_t (&record)[148]) {
  // The layout is that of the Windows OSVERSIONINFOA structure: five 32-bit fields, then 128 bytes
  // of text, 148 in all. Zeroing leaves that text empty.
  std::memset(record, 0, sizeof record);
  uint32_t size = 148, major = 10, minor = 0, build = 0, platform = 2;
  std::memcpy(record + 0, &size, 4);
  std::memcpy(record + 4, &major, 4);
  std::memcpy(record + 8, &minor, 4);
  std::memcpy(record + 12, &build, 4);
  std::memcpy(record + 16, &platform, 4);
}

} // namespace

Runtime_State::Runtime_State() {
  Fill_Version_Record(windows_version);
  // Set_Defaults does not touch first_text, so calling it again later keeps that text.
  first_text.clear();
  Set_Defaults();
}

void Runtime_State::Set_Defaults() {
  pending_message_text.clear();
  // A kind of -1 disables the message link even though the pointer itself is not cleared here; the
  // indent of -1 does the same for choices.
  message_link_kind = -1;
  message_value = 99;
  choice_link_indent = -1;
  spare_values_a[0] = -1;
  spare_values_a[1] = 99;
  reserved_event = -1;
  choice_value = -1;
  sound_values[0] = -1;
  sound_values[1] = 0;
  span_table_dirty = 1;
  std::fill(std::begin(visible_cells), std::end(visible_cells), -99999);
  transition_kind = transition_rule_graph = transition_remaining = transition_total = -1;
  // Depends on the data version in The_Game_Settings at the time of the call. Version 202 gives
  // the pair 1 and -1, 203 gives 0 and 0.
  bool old_layout = The_Game_Settings.Word(Word_Data_Version) <= 202;
  old_text_pair[0] = old_layout ? 1 : 0;
  old_text_pair[1] = old_layout ? -1 : 0;
}

void Runtime_State::Start_Frame_Scripts() {
  Command_Counter = 0;
  scripts_start_us = -1;
  scripts_out_of_time = 0;
  scripts_wait_start_us = 0;
  report_interpreter = nullptr;
  report_line = -1;
  report_count = 0;
}

void Runtime_State::Confine_Mouse(int mode) {
  // -1 keeps the stored switch and just applies it again. Other values are clamped, so 5 becomes 1
  // and -7 becomes 0.
  if (mode != -1) mouse_confine_switch = std::clamp(mode, 0, 1);
  // All three conditions must hold; otherwise the cursor is released, which also undoes an earlier
  // confinement.
  if (The_Config_Settings.WindowModeFlag != 0 && mouse_confine_switch == 1 && mouse_confine_enable != 0) {
    Window_Clip_Cursor(true);
  } else {
    Window_Clip_Cursor(false);
  }
}

void Runtime_State::Link_Message_Window(int kind, Event_Interpreter* interpreter) {
  message_link_kind = kind;
  message_link = interpreter;
}

namespace {
Window_Link_Writers Link_Writers;
} // namespace

void Set_Window_Link_Writers(const Window_Link_Writers& writers) { Link_Writers = writers; }

// Only a link of kind 1 passes the end of the wait on; without a link or an installed writer
// nothing happens.
void Runtime_State::Reset_Message_Link_Flag() {
  if (message_link_kind == 1 && message_link && Link_Writers.end_message_wait)
    Link_Writers.end_message_wait(*message_link);
}

void Runtime_State::Link_Choice_Window(int indent, Event_Interpreter* interpreter) {
  choice_link_indent = indent;
  choice_link = interpreter;
}

void Runtime_State::Set_Choice_Value(int value) {
  // A missing link or an indent outside the branch states is ignored.
  if (!choice_link || choice_link_indent < 0 || !Link_Writers.choose_branch) return;
  Link_Writers.choose_branch(*choice_link, choice_link_indent, value);
}

// Drops every interpreter pointer set through these links, so a later window result cannot reach
// an interpreter that is gone.
void Runtime_State::Clear_Interpreter_Links() {
  Link_Message_Window(-1, nullptr);
  Link_Choice_Window(-1, nullptr);
  dispatched_interpreter = nullptr;
}

void Runtime_State::Update() {
  // The floor of -10 stops the count from falling without end: 5 with an interval of 16 gives -10,
  // not -11.
  transition_wait_count = std::max(-10, transition_wait_count - The_Screen_Metrics.frame_interval);
  transition_remaining = std::max(-10, transition_wait_count - The_Screen_Metrics.frame_interval);
  // The confinement is renewed only while the window is active, leaving the cursor alone when
  // another program has the focus.
  if (Window_Is_Active()) Confine_Mouse(-1);
}

void Runtime_State::Init_Spare_Sound_Rows() {
  for (int kind = 0; kind < 3; kind++) {
    // Points at the first of the last ten rows of system database types 1 to 3: 25 rows give 15,
    // while 6 rows give 0.
    spare_sound_row[kind] = std::max(0, std::max(0, The_System_Database.Data_Count(kind + 1)) - 10);
    spare_sound_turn[kind] = 0;
  }
}
