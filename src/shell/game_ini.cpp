/*
 * Turns Game.ini into settings and builds the text that replaces it. Read_Config_File loads the
 * file and Parse_Config_Text looks up the known keys in it. The archive key lines take a separate
 * pass, Apply_Config_Archive_Keys, which keeps the accepted ones in The_Config_Settings.
 * Format_Config_Text joins the settings and those lines again for Write_Config_File, so the key
 * pass has to run before a write that is to keep them. Other lines a player added to the file do
 * not survive a write.
 */
#include "shell/game_ini.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "catalog/message_catalog.h"
#include "catalog/message_fill.h"
#include "data/archive_keys.h"
#include "data/file_layer.h"
#include "data/file_utils.h"
#include "platform/message_box.h"
#include "shell/game_paths.h"
#include "shell/globals.h"

namespace {

// Serves both as the catalogue key and as the fallback format. Its conversions must stay in the
// order of the value list in Format_Config_Text, and its names must match the keys that
// Parse_Config_Text searches for.
const char16_t Config_Format_Key[] =
    u"[DEFAULT]\r\nStart=%d\nSoftModeFlag=%d\nWindowModeFlag=%d\nSEandBGM=%d  # 0:SE･BGMなし 1:SEのみ "
    u"2:BGMのみ 3:SE+BGMあり\nFrameSkip=%d\nProxy=%s\nProxyPort=%s\nScreenShotFlag=%d\nF12_Reset=%d\n"
    u"Display_Number=%d\nOld_DirectX_Use=%d\nClipBoard_Use=%d\nMainText_to_ClipBoard=%d\n"
    u"SelectedText_to_ClipBoard_F2=%d\n";

// The atoi of at most `count` characters after the key (count 0: to the end).
int Read_Number(const std::string& text, std::string_view key, int count, int fallback) {
  size_t at = text.find(key);
  // The fallback stands for a missing key only: "F12_Reset=" with nothing behind it gives 0
  // through atoi, not the default 1.
  if (at == std::string::npos) return fallback;
  // With a count of 1, "FrameSkip=12" is read as 1.
  std::string digits = text.substr(at + key.size(), count > 0 ? size_t(count) : std::string::npos);
  return std::atoi(digits.c_str());
}

// The value runs to the line end; a "\r" before the "\n" is not part of it.
std::string Read_Line_Value(const std::string& text, std::string_view key) {
  // The first match counts, wherever it stands in a line. The "=" in the key keeps "Proxy=" from
  // matching "ProxyPort=".
  size_t at = text.find(key);
  if (at == std::string::npos) return std::string();
  size_t from = at + key.size();
  size_t end = text.find('\n', from);
  if (end == std::string::npos) end = text.size();
  if (end > from && text[end - 1] == '\r') end--;
  return text.substr(from, end - from);
}

// Encodes each UTF-16 unit by itself, so the key must hold no character above U+FFFF. For example
// 0x3042 takes the last branch and becomes E3 81 82.
std::string Utf16_Key_To_Utf8(const char16_t* key) {
  std::string out;
  for (const char16_t* p = key; *p; p++) {
    uint32_t c = *p;
    if (c < 0x80)
      out += char(c);
    else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

} // namespace

int Apply_Config_Archive_Keys() {
  The_Config_Settings.archive_key_lines.clear();
  std::vector<uint8_t> bytes;
  if (!File_Read_All(The_Game_Paths.exe_folder + "Game.ini", bytes)) return 0;
  std::string text(bytes.begin(), bytes.end());
  int applied = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string name = line.substr(0, equals);
    // The name must match exactly, since blanks are not removed in this pass: "DefaultKey =" is
    // skipped. The split is at the first "=", so a value may contain more of them.
    if (name != "DefaultKey" && name != "Kind10Key" && name != "Kind11Key" && name != "Kind12Key") continue;
    // A line that Archive_Key_Set refuses is neither counted nor kept, so the next write drops it.
    if (Archive_Key_Set(name, line.substr(equals + 1))) {
      applied++;
      The_Config_Settings.archive_key_lines += line + "\r\n";
    }
  }
  return applied;
}

std::string Config_Archive_Key_Lines() { return The_Config_Settings.archive_key_lines; }

// Blanks are removed first, so "Start = 1" is read like "Start=1"; a blank inside a proxy value is
// lost too. The five referenced values are not stored in The_Config_Settings here, although
// Format_Config_Text takes three of them from there.
void Parse_Config_Text(std::string text, int& start, int& soft_mode, int& window_mode, int& sound_mode,
                       int& frame_skip) {
  std::string packed;
  packed.reserve(text.size());
  for (char c : text)
    if (c != ' ') packed += c;
  start = Read_Number(packed, "Start=", 0, 0);
  soft_mode = Read_Number(packed, "SoftModeFlag=", 1, 0);
  window_mode = Read_Number(packed, "WindowModeFlag=", 2, 1);
  sound_mode = Read_Number(packed, "SEandBGM=", 1, 3);
  frame_skip = Read_Number(packed, "FrameSkip=", 1, 0);
  The_Config_Settings.Proxy = Read_Line_Value(packed, "Proxy=");
  The_Config_Settings.ProxyPort = Read_Line_Value(packed, "ProxyPort=");
  The_Config_Settings.ScreenShotFlag = Read_Number(packed, "ScreenShotFlag=", 1, 1);
  The_Config_Settings.F12_Reset = Read_Number(packed, "F12_Reset=", 1, 1);
  The_Config_Settings.Display_Number = Read_Number(packed, "Display_Number=", 1, 0);
  The_Config_Settings.Old_DirectX_Use = Read_Number(packed, "Old_DirectX_Use=", 1, 0);
  The_Config_Settings.ClipBoard_Use = Read_Number(packed, "ClipBoard_Use=", 1, 1);
  The_Config_Settings.MainText_to_ClipBoard = Read_Number(packed, "MainText_to_ClipBoard=", 1, 0);
  The_Config_Settings.SelectedText_to_ClipBoard_F2 =
      Read_Number(packed, "SelectedText_to_ClipBoard_F2=", 1, 0);
}

int Read_Config_File(int& start, int& soft_mode, int& window_mode, int& sound_mode, int& frame_skip) {
  std::vector<uint8_t> bytes;
  if (!File_Read_All(The_Game_Paths.exe_folder + "Game.ini", bytes)) bytes.clear();
  std::string text(bytes.begin(), bytes.end());
  Parse_Config_Text(text, start, soft_mode, window_mode, sound_mode, frame_skip);
  // Set even when the file could not be read and the defaults were used.
  Config_File_Was_Read = true;
  return 1;
}

std::string Format_Config_Text(int start, int frame_skip) {
  std::string format = Message_Text(Config_Format_Key);
  // The catalogue gives this text when it has no entry for the key; the built-in format then takes
  // its place.
  if (format == "<ERROR STRING>") format = Utf16_Key_To_Utf8(Config_Format_Key);
  // The key lines are added after the line-end conversion because they already end in "\r\n".
  return Text_With_Crlf(Fill_Message(
             format,
             {start, The_Config_Settings.SoftModeFlag, The_Config_Settings.WindowModeFlag,
              The_Config_Settings.SEandBGM, frame_skip, The_Config_Settings.Proxy,
              The_Config_Settings.ProxyPort, The_Config_Settings.ScreenShotFlag,
              The_Config_Settings.F12_Reset, The_Config_Settings.Display_Number,
              The_Config_Settings.Old_DirectX_Use, The_Config_Settings.ClipBoard_Use,
              The_Config_Settings.MainText_to_ClipBoard, The_Config_Settings.SelectedText_to_ClipBoard_F2})) +
         The_Config_Settings.archive_key_lines;
}

bool Write_Config_File(int start, int frame_skip) {
  std::string text = Format_Config_Text(start, frame_skip);
  std::string path = The_Game_Paths.exe_folder + "Game.ini";
  const bool ok = File_Write_Whole(path, text);
  if (!ok)
    Message_Box(Message_Text(u"Game.iniに書き込めませんでした。\r\nアクセス権限などをご確認下さい。"),
                Message_Text(u"書き込みエラー"));
  return ok;
}
