/*
 * Builds the debug-log lines for watched pictures and appends them to the log. Trace_Picture_Watch
 * writes its lines at once, whereas Log_Picture_Watch only returns one, for Picture::Update to
 * append when the delayed operation runs. The location is therefore that of the queueing command.
 */
#include "pictures/picture_watch.h"

#include "catalog/message_catalog.h"
#include "catalog/message_fill.h"
#include "data/text_convert.h"
#include "shell/error_display.h"
#include "shell/globals.h"
#include "shell/run_settings.h"

namespace {

bool Watching_Any() { return Debug_Window_Visible >= 1 && !Picture_Watch_Ids.empty(); }

} // namespace

std::string Picture_Watch_Line(int32_t id, const std::string& word) {
  return Fill_Message(Message_Text(u"# PictureWatch=> %d <%s>"), {id, word}) + "\r\n    " +
         Debug_Location_Tail();
}

void Append_Picture_Watch_Line(const std::string& line) {
  Debug_Log += Utf8_To_Code_Page(Game_Locale_Name(), line.c_str());
  Debug_Log += "\r\n";
  Debug_Window_Dirty = 1;
}

void Trace_Picture_Watch(int32_t first, int32_t last, const std::string& word) {
  if (!Watching_Any()) return;
  // The ids are sorted, so the walk starts at the first watched id in the range and costs nothing
  // for unwatched numbers.
  for (auto it = Picture_Watch_Ids.lower_bound(first); it != Picture_Watch_Ids.end() && *it <= last; ++it)
    Append_Picture_Watch_Line(Picture_Watch_Line(*it, word));
}

std::string Log_Picture_Watch(int32_t id, int kind) {
  if (The_Run_Settings.test_play == 0 || !Watching_Any() || Picture_Watch_Ids.count(id) == 0) return {};
  const char16_t* word = kind == Watch_Setup   ? u"New"
                         : kind == Watch_Move  ? u"Move"
                         : kind == Watch_Erase ? u"Delete"
                                               : nullptr;
  // The "/D" suffix marks the line as belonging to a delayed operation.
  return Picture_Watch_Line(id, (word ? std::string(Message_Text(word)) : std::string()) + "/D");
}
