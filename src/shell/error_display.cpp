#include "shell/error_display.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "catalog/message_catalog.h"
#include "data/file_utils.h"
#include "data/text_convert.h"
#include "interpreter/event_interpreter.h"
#include "platform/clock.h"
#include "platform/font.h"
#include "platform/graph.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "platform/system.h"
#include "platform/window.h"
#include "shell/globals.h"
#include "shell/platform_calls.h"
#include "shell/startup_globals.h"

namespace {

bool pending_system_keys = false;
Error_Report_Listener report_listener = nullptr;

// The keys the wait looks at, read once per poll.
struct Wait_Keys {
  bool system_key = false; // F11 or F12
  bool decision = false;   // the decision key or the left mouse button
};

Wait_Keys Read_Wait_Keys() {
  Shell_Update_Input();
  uint8_t keys[256] = {};
  Key_Get_State_All(keys);
  Wait_Keys out;
  out.system_key = keys[Key_F11] || keys[Key_F12];
  out.decision = keys[Key_Return] || keys[Key_Space] || keys[Key_Z] || (Mouse_Get_Buttons() & 1);
  return out;
}

// Without a display nobody can dismiss the band: a headless run waits only
// when its input is scripted, and then at most this many polls.
constexpr int Headless_Poll_Limit = 60;

void Restore_Font_Size() { Font_Set_Default_Size(The_Screen_State.text_size); }

// The game ends: the command loop stops at once and the scene dispatch exits.
void End_Game() {
  The_Runtime_State.Command_Counter = 5000000;
  The_Runtime_State.scene_index = -1;
}

std::string Shorten(const std::string& line, bool anywhere) {
  if (Exe_Folder.empty()) return line;
  size_t at = line.find(Exe_Folder);
  if (at == std::string::npos || (!anywhere && at != 0)) return line;
  return line.substr(at + Exe_Folder.size());
}

void Log_Report(const std::string& line1, const std::string& line2, const std::string& line3) {
  Append_Error_Log(line1);
  Append_Error_Log(line2);
  Append_Error_Log(line3);
  Append_Error_Log("--------------------");
}

void Draw_Band_Line(int y, const std::string& line, bool may_split) {
  const unsigned white = Color_From_Rgb(255, 255, 255);
  if (may_split && Draw_Get_String_Width(line) >= Screen_Width) {
    size_t half = Error_Box_Split_Point(line);
    Draw_String(10, y, line.substr(0, half), white, 0);
    Draw_String(10, y + 10, line.substr(half), white, 0);
  } else {
    Draw_String(10, y, line, white, 0);
  }
}

std::string Format(const char* format, int value) {
  char text[256];
  snprintf(text, sizeof text, format, value);
  return text;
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
  if (report_listener) return report_listener(line1, line2, line3);
  if (The_Runtime_State.reload_flag || The_Runtime_State.scene_index <= 0) {
    // No scene to draw over: the report still reaches the log and the console.
    line1 = Shorten(line1, true);
    line2 = Shorten(line2, false);
    line3 = Shorten(line3, false);
    Log_Report(line1, line2, line3);
    fprintf(stderr, "%s\n%s\n%s\n", line1.c_str(), line2.c_str(), line3.c_str());
    return;
  }
  Set_Mask_Use(0);
  if (flush) Shell_Flush_Save_Slots();
  line1 = Shorten(line1, true);
  line2 = Shorten(line2, false);
  line3 = Shorten(line3, false);
  Log_Report(line1, line2, line3);

  Error_Box_Set_Font();
  int scale = Window_Scale > 0 ? Window_Scale : 1;
  int width = (Screen_Width / scale) * scale;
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
  Shell_Debug_Window_Refresh();

  Message_Process();
  if (Message_Process() != 0) return End_Game();

  bool headless = !System_Has_Display();
  if (headless && !Input_Script_Enabled()) {
    Restore_Font_Size();
    return;
  }
  int held_polls = 0, polls = 0;
  bool was_down = Read_Wait_Keys().decision;
  for (;;) {
    if (headless && ++polls > Headless_Poll_Limit) {
      Restore_Font_Size();
      return;
    }
    Wait_Keys keys = Read_Wait_Keys();
    if (keys.system_key) {
      pending_system_keys = true; // carried out by the frame loop after the game step
      Restore_Font_Size();
      return;
    }
    if (keys.decision && !was_down) {
      Restore_Font_Size();
      return;
    }
    if (keys.decision) {
      if (++held_polls > 10) {
        Restore_Font_Size();
        return;
      }
    } else {
      held_polls = 0;
    }
    was_down = keys.decision;
    Time_Wait_Ms(16);
    Message_Process();
    if (Message_Process() != 0) return End_Game();
  }
}

void Show_Fatal_Error_Box(bool flush, std::string line1, std::string line2, std::string line3) {
  bool no_scene = The_Runtime_State.reload_flag || The_Runtime_State.scene_index <= 0;
  Show_Error_Box(flush, line1, line2, line3);
  if (!no_scene) return;
  std::string text = line1;
  if (!line2.empty()) text += "\r\n" + line2;
  if (!line3.empty()) text += "\r\n" + line3;
  Message_Box(text, Message_Text(u"エラー"));
}

std::string Get_Call_Stack_Text(const Event_Interpreter* interpreter, bool upward) {
  auto entry = [](const Event_Interpreter& e) {
    std::string text;
    if (e.Map_Event_Id != -1) text += std::string("Ev") + Int_To_Text(e.Map_Event_Id) + " ";
    if (e.Common_Event_Id != -1) text += std::string("Common") + Int_To_Text(e.Common_Event_Id);
    int line = e.Line - (e.Child.empty() ? 0 : 1);
    return text + " line" + Int_To_Text(line);
  };
  std::string out;
  if (!interpreter) return out;
  if (upward) {
    for (const Event_Interpreter* e = interpreter; e; e = e->Parent) {
      if (!out.empty()) out += " <- \r\n";
      out += entry(*e);
    }
    return out;
  }
  const Event_Interpreter* top = interpreter;
  for (int guard = 0; top->Parent && guard < 100000; ++guard) top = top->Parent;
  for (const Event_Interpreter* e = top; e; e = e->Child.empty() ? nullptr : &e->Child[0]) {
    if (!out.empty()) out += " -> \r\n";
    out += entry(*e);
  }
  return out;
}

std::string Get_Error_Location_Text() {
  std::string out = Message_Text(u"処理地点:【");
  const Event_Interpreter* running = The_Runtime_State.dispatched_interpreter;
  Error_Location where = Error_Location_Fallback();
  if (running) {
    where.map_event_id = running->Map_Event_Id;
    where.common_event_id = running->Common_Event_Id;
    where.line = running->Line;
  }
  if (where.map_event_id != -1) out += Format(Message_Text(u"マップEv %d "), where.map_event_id);
  if (where.common_event_id != -1) out += Format(Message_Text(u"コモンEv %d "), where.common_event_id);
  out += Format(Message_Text(u"行 %d 】"), where.line);
  if (running && running->Parent)
    out += "       <=[ " + Replace_All(Get_Call_Stack_Text(running->Parent, true), "\r\n", "") + " ]";
  return out;
}

void Error_Box_Set_Font() {
  Font_Set_Default_Name(Message_Text(u"Meiryo"));
  Font_Set_Default_Size(11);
  Font_Set_Default_Type(2);
  Font_Set_Default_Thickness(5);
}

bool Error_Box_Take_Pending_System_Keys() {
  bool pending = pending_system_keys;
  pending_system_keys = false;
  return pending;
}
