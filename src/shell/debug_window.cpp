/*
 * Keeps a copy of the debug log's tail in step with a panel beside the main window, and saves the
 * whole log as text. Opening places the panel, empties the log and marks the view dirty; a refresh
 * cuts the tail, converts it to UTF-8 and hands it over. Log, view and flags are globals shared
 * with the rest of the shell.
 */
#include "shell/debug_window.h"

#include <algorithm>
#include <cstdio>

#include "catalog/message_catalog.h"
#include "data/file_utils.h"
#include "data/text_convert.h"
#include "platform/debug_panel.h"
#include "platform/files.h"
#include "platform/window.h"
#include "shell/desktop_open.h"
#include "shell/error_display.h"
#include "shell/globals.h"
#include "shell/run_settings.h"

namespace {

const size_t Tail_Bytes = 2000;

// First bytes of two-byte Shift-JIS characters; the values between the two ranges are single-byte
// katakana.
bool Lead_Byte(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

void Panel_Save() { Save_Debug_Log(); }

} // namespace

// A second byte can look like a first byte, so the cut cannot be judged alone and the walk starts
// after a newline, which is never a second byte. For "a" and two two-byte characters with count 3,
// the cut is at 2, the walk goes 0, 1, 3, and the last two bytes are returned.
std::string Debug_Log_Tail(const std::string& log, size_t count) {
  if (log.size() <= count) return log;
  size_t from = log.size() - count;
  // Walk the two-byte characters from the last line start to find where the cut lands.
  size_t line = log.rfind('\n', from);
  // A newline exactly at the cut puts i one past it, and the walk does not run.
  size_t i = line == std::string::npos ? 0 : line + 1;
  while (i < from) i += Lead_Byte(uint8_t(log[i])) && i + 1 < log.size() ? 2 : 1;
  return log.substr(i);
}

int Debug_Window_X(int main_right, int monitor_right) {
  // With the monitor's right edge at 1920, a main window ending at 1000 gives 1002, one ending at
  // 1900 gives 1720.
  return std::min(main_right + 2, monitor_right - 200);
}

void Debug_Window_Open() {
  // The window stands beside the main window on the monitor that holds it.
  int x = 0, y = 0, w = 0, h = 0;
  Window_Get_Position(&x, &y);
  Window_Get_Client_Size(&w, &h);
  int left = 0, top = 0, right = 0, bottom = 0;
  Debug_Panel_Monitor_Rect(&left, &top, &right, &bottom);
  // An empty rectangle means no monitor was found, so the desktop's width stands in.
  if (right <= left) {
    int desktop_w = 0, desktop_h = 0;
    Screen_Get_Desktop_Size(&desktop_w, &desktop_h);
    left = 0;
    right = desktop_w;
  }
  Debug_View = Debug_Window_View();
  // The left edge wins when the monitor is too narrow for the 200 pixel margin.
  Debug_View.x = std::max(left, Debug_Window_X(x + w, right));
  Debug_View.y = y;
  Debug_Log.clear();
  Debug_Panel_Callbacks callbacks;
  callbacks.on_close = Debug_Window_Request_Close;
  callbacks.on_save = Panel_Save;
  // No display: nothing is shown, the log is still kept.
  Debug_Panel_Open(Debug_View.x, Debug_View.y, Message_Text(u"デバッグウィンドウ"),
                   Message_Text(u" F3:デバッグウィンドウ切換"), Message_Text(u"ログ保存"), callbacks);
  Debug_Window_Dirty = 1;
  Debug_Window_Visible = 1;
}

void Debug_Window_Close() {
  Debug_Window_Visible = 0;
  Debug_View.text.clear();
  Debug_Panel_Close();
}

void Debug_Window_Request_Close() { Debug_Window_Close(); }

void Debug_Window_Refresh() {
  if (Debug_Window_Visible == 1) {
    Debug_View.text = Debug_Log_Tail(Debug_Log, Tail_Bytes);
    Debug_View.refreshes++;
    if (Debug_Panel_Is_Open()) {
      // To the last line; the horizontal position stays.
      Debug_Panel_Set_Text(Code_Page_To_Utf8(Game_Locale_Name(), Debug_View.text.c_str()));
      Debug_View.scroll_x = Debug_Panel_Scroll_X() / Debug_Panel_Char_Width;
    }
  }
  // Cleared even while the window is hidden, so the request does not stay pending.
  Debug_Window_Dirty = 0;
}

bool Save_Debug_Log() {
  std::string text;
  text.reserve(Debug_Log.size());
  // One pass: every "\r\n" (also after a stray "\r") becomes one "\n".
  for (size_t i = 0; i < Debug_Log.size(); i++) {
    if (Debug_Log[i] == '\r') {
      size_t j = i;
      while (j < Debug_Log.size() && Debug_Log[j] == '\r') j++;
      if (j < Debug_Log.size() && Debug_Log[j] == '\n') {
        // Keeps the stray "\r"s and drops only the one before "\n": in "a\r\r\nb", i is 1 and j is
        // 3, so one "\r" is copied.
        text.append(Debug_Log, i, j - i - 1);
        text += '\n';
        i = j;
        continue;
      }
    }
    text += Debug_Log[i];
  }
  Window_Set_Run_In_Background(1);
  bool written = Write_Text_File(text, "DebugLog.txt");
  // The player's setting comes back before the result is looked at, so a failed write restores it
  // too.
  Window_Set_Run_In_Background(The_Run_Settings.run_in_background);
  if (!written) return false;
  std::string folder = Folder_Get_Current();
  if (!folder.empty() && folder.back() != '/') folder += '/';
  Open_File_On_Desktop(folder + "DebugLog.txt");
  Show_Error_Box(false, Message_Text(u"デバッグウィンドウの内容をDebugLog.txtにセーブしました"));
  return true;
}

intptr_t Main_Window_Hook(void*, unsigned message, uintptr_t first, intptr_t) {
  if (message == Window_Message_System_Command) {
    // The low four bits of a system command belong to the system and are masked off before
    // comparing.
    if ((first & 0xFFF0) == Window_Command_Maximize)
      Window_Maximized = 1;
    else if ((first & 0xFFF0) == Window_Command_Restore)
      Window_Maximized = 0;
  }
  return 0;
}
