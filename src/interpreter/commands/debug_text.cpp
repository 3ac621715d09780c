// The debug text commands: write to and clear the debug window's log, show a
// message box, and switch the watch of pictures and variables.
// Each handler returns true when its command is done.
#include <cstdint>
#include <set>
#include <string>

#include "catalog/message_catalog.h"
#include "catalog/message_fill.h"
#include "data/data_messages.h"
#include "data/file_utils.h"
#include "data/text_convert.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/script_text.h"
#include "platform/message_box.h"
#include "shell/error_display.h"
#include "shell/globals.h"
#include "text/text_codes.h"

namespace {

bool Starts_With(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The log holds text in the game's code page, so UTF-8 text goes through here; callers add the
// line break themselves.
void Append_To_Log(const std::string& utf8) {
  Debug_Log += Utf8_To_Code_Page(Game_Locale_Name(), utf8.c_str());
}

} // namespace

// A watch command returns from its own branch, but a message box text falls through and is also
// logged, prefix included, when the window is visible.
bool Event_Interpreter::Command_Debug_Text() {
  const std::string& text = String_Argument(0);
  if (Starts_With(text, "MessageBox:")) Message_Box(Expand_Script_Text(*this, text.substr(11)), "Message");

  const bool pictures = Starts_With(text, "PictureWatch:");
  if (pictures || Starts_With(text, "ValWatch:")) {
    // 13 and 9 are the prefix lengths. Without "ON=" or "OFF=" the whole rest is read as the
    // number and the watch is switched off.
    std::string rest = text.substr(pictures ? 13 : 9);
    bool on = false;
    if (Starts_With(rest, "ON=")) {
      on = true;
      rest.erase(0, 3);
    } else if (Starts_With(rest, "OFF=")) {
      rest.erase(0, 4);
    }
    int32_t id = Leading_Number(Expand_Script_Text(*this, rest));
    if (!pictures) {
      if (id >= 1600000 && id <= 1699999) {
        // Turns the relative ID into the running common event's own: with event 12, 1600005
        // becomes 15000000 + 1200 + 5 = 15001205.
        id = int32_t(15000000 + int64_t(Common_Event_Id) * 100 + id % 100);
      } else if (id >= 1100000 && id <= 1199999) {
        // Without a calling map event no absolute ID can be formed, so this leaves before either
        // watch set changes.
        if (Map_Event_Id == -1) {
          Show_Error_Box(true,
                         Fill_Message(Message_Text(u"マップEvのセルフ変数に格納しようとしましたが、呼出元マッ"
                                                   u"プEvがありませんでした => %d"),
                                      {Number_Text(id)}),
                         Get_Error_Location_Text(), "");
          return true;
        }
        // With map event 7, 1100003 becomes 1000000 + 70 + 3 = 1000073.
        id = int32_t(1000000 + int64_t(Map_Event_Id) * 10 + id % 10);
      } else if (id >= 9190000 && id <= 9199999) {
        id = int32_t(9100000 + int64_t(Map_Event_Id) * 10 + id % 10);
      }
    }
    std::set<int32_t>& watched = pictures ? Picture_Watch_Ids : Value_Watch_Ids;
    if (on)
      watched.insert(id);
    else
      watched.erase(id);
    const char16_t* key = pictures ? (on ? u"# 開始 ﾋﾟｸﾁｬ番号監視 %d" : u"# 終了 ﾋﾟｸﾁｬ番号監視 %d")
                                   : (on ? u"# 開始 変数監視=> %d" : u"# 停止 変数監視=> %d");
    std::string line = Fill_Message(Message_Text(key), {Number_Text(id)});
    if (line.size() > 255) line.resize(255); // the text buffer holds 256 bytes
    // The watch itself has already changed; a hidden window only loses the log line.
    if (Debug_Window_Visible == 1) {
      Append_To_Log(line);
      Debug_Log += "\r\n";
    }
    Debug_Window_Dirty = 1;
    return true;
  }

  // Leaving before the expansion spares that work while the window is hidden.
  if (Debug_Window_Visible != 1) return true;
  std::string expanded = Text_With_Crlf(Expand_Script_Text(*this, text));
  Append_To_Log(Escaped_To_Plain_Text(expanded));
  Append_To_Log(Debug_Location_Tail());
  Debug_Log += "\r\n";
  Debug_Window_Dirty = 1;
  return true;
}

bool Event_Interpreter::Command_Clear_Debug_Text() {
  // A hidden window keeps its earlier log.
  if (Debug_Window_Visible == 1) {
    Debug_Log.clear();
    Debug_Window_Dirty = 1;
  }
  return true;
}
