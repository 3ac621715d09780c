#include "shell/error_display.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "catalog/message_catalog.h"
#include "catalog/message_fill.h"
#include "data/data_messages.h"
#include "data/file_utils.h"
#include "data/save_manager.h"
#include "data/text_convert.h"
#include "platform/back_buffer.h"
#include "platform/clock.h"
#include "platform/font.h"
#include "platform/graph.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/system.h"
#include "platform/window.h"
#include "shell/debug_window.h"
#include "shell/game_paths.h"
#include "shell/globals.h"
#include "shell/input_state.h"
#include "shell/runtime_state.h"
#include "shell/screen_metrics.h"

namespace {

Error_Report_Listener report_listener = nullptr;

// The keys the wait looks at, read once per poll.
struct Wait_Keys {
  bool system_key = false; // F11 or F12
  bool decision = false;   // the decision key or the left mouse button
};

Wait_Keys Read_Wait_Keys() {
  The_Input_State.Update_Input();
  uint8_t keys[256] = {};
  Key_Get_State_All(keys);
  Wait_Keys out;
  out.system_key = keys[Key_F11] || keys[Key_F12];
  out.decision = The_Input_State.Device_Decision_Held() || keys[Key_Return] || keys[Key_Space] ||
                 keys[Key_Z] || (Mouse_Get_Buttons() & 1);
  return out;
}

// Without a display nobody can dismiss the band: a headless run waits only
// when its input is scripted, and then at most this many polls.
constexpr int Headless_Poll_Limit = 60;

Error_Band_Screen Band_Screen;

void Restore_Font_Size() {
  if (Band_Screen.text_size) Font_Set_Default_Size(Band_Screen.text_size());
}

// The game ends: the command loop stops at once and the scene dispatch exits.
void End_Game() {
  The_Runtime_State.Command_Counter = 5000000;
  The_Runtime_State.scene_index = -1;
}

// A report's text is kept within Report_Line_Limit bytes a line, however
// long what it names (a name of megabytes from game data): a longer line
// keeps its first bytes up to a character's start and ends with "…".
void Bound_Report_Line(std::string& line) {
  if (line.size() <= Report_Line_Limit) return;
  static constexpr char ellipsis[] = "\xE2\x80\xA6";
  size_t keep = Report_Line_Limit - (sizeof ellipsis - 1);
  // Back over the bytes that continue the character cut in two: at most
  // three, so that bytes that are no UTF-8 are cut where they stand.
  for (int i = 0; i < 3 && keep > 0 && (static_cast<unsigned char>(line[keep]) & 0xC0) == 0x80; ++i) --keep;
  line.resize(keep);
  line += ellipsis;
}

std::string Shorten(const std::string& line, bool anywhere) {
  if (The_Game_Paths.exe_folder.empty()) return line;
  size_t at = line.find(The_Game_Paths.exe_folder);
  if (at == std::string::npos || (!anywhere && at != 0)) return line;
  return line.substr(at + The_Game_Paths.exe_folder.size());
}

void Log_Report(const std::string& line1, const std::string& line2, const std::string& line3) {
  Append_Error_Log(line1);
  Append_Error_Log(line2);
  Append_Error_Log(line3);
  Append_Error_Log("--------------------");
}

void Draw_Band_Line(int y, const std::string& line, bool may_split) {
  const unsigned white = Color_From_Rgb(255, 255, 255);
  if (may_split && Draw_Get_String_Width(line) >= The_Screen_Metrics.width) {
    size_t half = Error_Box_Split_Point(line);
    Draw_String(10, y, line.substr(0, half), white, 0);
    Draw_String(10, y + 10, line.substr(half), white, 0);
  } else {
    Draw_String(10, y, line, white, 0);
  }
}

std::string Format(const char* format, int value) { return Fill_Message(format, {value}); }

// A report can come while a frame is half drawn (an image that fails to load
// in the middle of the map's drawing). The band is drawn over the last whole
// frame the player saw; the frame being drawn is put back afterwards, so its
// drawing goes on as if nothing had happened.
struct Report_Screen {
  std::vector<uint32_t> drawing; // the back buffer as the report found it
  int target = Back_Buffer_Screen, mode = 0, param = 255, r = 255, g = 255, b = 255, filter = 0;

  void Take() {
    target = Draw_Get_Screen();
    Draw_Get_Blend_Mode(&mode, &param);
    Draw_Get_Bright(&r, &g, &b);
    filter = Draw_Get_Filter_Mode();
    Pixel_View view = Back_Buffer_View();
    drawing.clear();
    if (view.pixels)
      for (int y = 0; y < view.height; ++y)
        drawing.insert(drawing.end(), view.pixels + size_t(y) * view.pitch,
                       view.pixels + size_t(y) * view.pitch + view.width);
    Draw_Set_Screen(Back_Buffer_Screen);
    Draw_Set_Filter_Mode(0);
    Show_Last_Frame();
  }

  void Give_Back() {
    Pixel_View view = Back_Buffer_View();
    if (!drawing.empty()) Back_Buffer_Replace(drawing.data(), view.width, view.height);
    Draw_Set_Screen(target);
    Draw_Set_Blend_Mode(mode, param);
    Draw_Set_Bright(r, g, b);
    Draw_Set_Filter_Mode(filter);
  }

  // The whole frame behind the first report of a frame stays behind the
  // next ones until the game presents a frame again.
  static void Show_Last_Frame() {
    Error_Band_State& band = The_Error_Band;
    if (Screen_Get_Presented_Frame().flip_count != band.shown_at_flip &&
        !Screen_Read_Presented_Frame(band.behind, &band.behind_width, &band.behind_height))
      band.behind.clear();
    if (!band.behind.empty()) Back_Buffer_Replace(band.behind.data(), band.behind_width, band.behind_height);
    band.shown_at_flip = Screen_Get_Presented_Frame().flip_count + 1; // the band's own flip
  }
};

// Waits until the player dismisses the band (a new press of the decision
// key or the mouse, or one held for ten polls), F11 or F12 is pressed, or the
// window closes; headless runs without scripted input do not wait.
void Wait_For_The_Player() {
  Message_Process();
  if (Message_Process() != 0) return End_Game();
  bool headless = !System_Has_Display();
  if (headless && !Input_Script_Enabled()) return Restore_Font_Size();
  const Player_Wait_Scope waiting;
  int held_polls = 0, polls = 0;
  bool was_down = Read_Wait_Keys().decision;
  for (;;) {
    if (headless && ++polls > Headless_Poll_Limit) return Restore_Font_Size();
    Wait_Keys keys = Read_Wait_Keys();
    if (keys.system_key) {
      The_Error_Band.pending_system_keys = true; // carried out by the frame loop after the game step
      return Restore_Font_Size();
    }
    if (keys.decision && !was_down) return Restore_Font_Size();
    if (keys.decision) {
      if (++held_polls > 10) return Restore_Font_Size();
    } else {
      held_polls = 0;
    }
    was_down = keys.decision;
    Time_Wait_Ms(16);
    Message_Process();
    if (Message_Process() != 0) return End_Game();
  }
}

} // namespace

Error_Location Error_Location_Fallback() {
  Error_Location out;
  out.map_event_id = Current_Map_Event_Id;
  out.common_event_id = Current_Common_Event_Id;
  out.line = Current_Line;
  return out;
}

size_t Error_Box_Split_Point(const std::string& line) {
  size_t half = line.size() / 2;
  while (half > 0 && (static_cast<unsigned char>(line[half]) & 0xC0) == 0x80) --half;
  return half;
}

void Set_Error_Report_Listener(Error_Report_Listener listener) { report_listener = listener; }

void Show_Error_Box(bool flush, std::string line1, std::string line2, std::string line3) {
  // A storm of reports from one command (a range of thousands of IDs, each
  // refused) is cut to a few a frame; the command itself goes on.
  Runtime_State& rs = The_Runtime_State;
  if (rs.dispatched_interpreter) {
    if (rs.report_interpreter == rs.dispatched_interpreter && rs.report_line == Current_Line) {
      if (++rs.report_count > Error_Reports_Per_Command_Frame) return;
    } else {
      rs.report_interpreter = rs.dispatched_interpreter;
      rs.report_line = Current_Line;
      rs.report_count = 1;
    }
  }
  for (std::string* line : {&line1, &line2, &line3}) Bound_Report_Line(*line);
  if (report_listener) return report_listener(line1, line2, line3);
  if (The_Runtime_State.reload_flag || The_Runtime_State.scene_index <= 0) {
    // No scene to draw over: the report still reaches the log and the console.
    line1 = Shorten(line1, true);
    line2 = Shorten(line2, false);
    line3 = Shorten(line3, false);
    Log_Report(line1, line2, line3);
    std::string text;
    for (const std::string* line : {&line1, &line2, &line3}) {
      const size_t end = line->find_last_not_of("\r\n");
      if (end != std::string::npos) text += line->substr(0, end + 1) + "\n";
    }
    Console_Write_Report(text);
    return;
  }
  if (Band_Screen.mask_off) Band_Screen.mask_off();
  if (flush) Flush_Save_Slots();
  line1 = Shorten(line1, true);
  line2 = Shorten(line2, false);
  line3 = Shorten(line3, false);
  Log_Report(line1, line2, line3);
  // The game ended while the save slots were written (a report of theirs
  // ended it), or the player is asked to end: nobody is left to see a band
  // or to dismiss it.
  if (The_Runtime_State.scene_index == -1 || Process_Termination_Requested()) return End_Game();

  Report_Screen screen;
  screen.Take();
  Error_Box_Set_Font();
  int scale = The_Screen_Metrics.scale > 0 ? The_Screen_Metrics.scale : 1;
  int width = (The_Screen_Metrics.width / scale) * scale;
  Draw_Set_Blend_Mode(Blend_Alpha, 240);
  Draw_Box(0, 192, width, 288, Color_From_Rgb(0, 50, 0), 1);
  Draw_Set_Blend_Mode(Blend_None, 0);
  Draw_Set_Bright(255, 255, 255);
  Draw_Band_Line(200, line1, true);
  Draw_Band_Line(234, line2, true);
  Draw_Band_Line(260, line3, false);
  Screen_Flip();

  Error_Location where = Error_Location_Fallback();
  std::string suffix = " -->[";
  if (where.map_event_id != -1) suffix += Format("MapEv%d/", where.map_event_id);
  if (where.common_event_id != -1) suffix += Format(Message_Text(u"ｺﾓﾝ%d/"), where.common_event_id);
  suffix += Format(Message_Text(u"%d行]"), where.line);
  const char* locale = Game_Locale_Name();
  Debug_Log += Utf8_To_Code_Page(locale, (line1 + "\r\n").c_str());
  Debug_Log += Utf8_To_Code_Page(locale, (line2 + "\r\n").c_str());
  Debug_Log += Utf8_To_Code_Page(locale, line3.c_str());
  Debug_Log += Utf8_To_Code_Page(locale, (suffix + "\r\n").c_str());
  The_Runtime_State.Last_Error_Text = line1 + "\n" + line2 + "\n" + line3;
  Debug_Window_Refresh();

  Wait_For_The_Player();
  screen.Give_Back();
}

int Show_Fatal_Error_Box(std::string text, const std::string& caption, int buttons) {
  Bound_Report_Line(text);
  Append_Error_Log(text);
  Append_Error_Log("--------------------");
  return Message_Box(text, caption, buttons);
}

namespace {
Running_Location_Reader Running_Location = nullptr;
} // namespace

void Set_Running_Location_Reader(Running_Location_Reader reader) { Running_Location = reader; }

void Set_Error_Band_Screen(const Error_Band_Screen& screen) { Band_Screen = screen; }

Error_Location Running_Event_Location() {
  Error_Location where = Error_Location_Fallback();
  if (Running_Location) Running_Location(where, nullptr);
  return where;
}

std::string Get_Error_Location_Text() {
  std::string out = Message_Text(u"処理地点:【");
  Error_Location where = Error_Location_Fallback();
  std::string callers;
  if (Running_Location) Running_Location(where, &callers);
  if (where.map_event_id != -1) out += Format(Message_Text(u"マップEv %d "), where.map_event_id);
  if (where.common_event_id != -1) out += Format(Message_Text(u"コモンEv %d "), where.common_event_id);
  out += Format(Message_Text(u"行 %d 】"), where.line);
  if (!callers.empty()) out += "       <=[ " + Replace_All(callers, "\r\n", "") + " ]";
  return out;
}

void Error_Box_Set_Font() {
  Font_Set_Default_Name(Message_Text(u"Meiryo"));
  Font_Set_Default_Size(11);
  Font_Set_Default_Type(2);
  Font_Set_Default_Thickness(5);
}

bool Error_Box_Take_Pending_System_Keys() {
  bool pending = The_Error_Band.pending_system_keys;
  The_Error_Band.pending_system_keys = false;
  return pending;
}

std::string Debug_Location_Tail() {
  std::string tail = " -->[";
  if (Current_Map_Event_Id != -1) tail += "MapEv" + Number_Text(Current_Map_Event_Id) + "/";
  if (Current_Common_Event_Id != -1)
    tail += Fill_Message(Message_Text(u"ｺﾓﾝ%d/"), {Number_Text(Current_Common_Event_Id)});
  tail += Fill_Message(Message_Text(u"%d行]"), {Number_Text(Current_Line)});
  return tail;
}
