/*
 * Turns text and bytes into the forms that logs, text files and other callers need, and leaves the
 * actual file and clipboard access to the layers below. Nothing is kept between calls except the
 * start folder, taken once during static initialisation, and the per-thread ring behind
 * Int_To_Text. The line-end conversion serves both the error log and whole text files, while
 * Log_Append passes its text on unconverted. Failures come back as return values; Write_Text_File
 * and Convert_Chip_Number also put up a box.
 */
#include "data/file_utils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <limits>

#include "catalog/message_catalog.h"
#include "catalog/message_fill.h"
#include "data/file_layer.h"
#include "data/text_convert.h"
#include "platform/clipboard.h"
#include "platform/message_box.h"
#include "platform/system.h"
#include "shell/error_display.h"

const char* const Error_Log_File_Name = "Game_ErrorLog.txt";

namespace {

// The closing "/" lets callers append a file name directly. When getcwd fails, for instance
// because the path does not fit the buffer, the result is "./".
std::string Start_Folder() {
  char buffer[4096];
  std::string folder = getcwd(buffer, sizeof buffer) ? buffer : ".";
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

// The working folder when the program started.
const std::string start_folder = Start_Folder();

} // namespace

// Line feeds as CR LF; a CR LF already there stays one.
std::string Text_With_Crlf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16 + 2);
  for (size_t i = 0; i < text.size(); ++i) {
    // Looks back in the input, not in the output, so "\n\n" becomes two full CR LF pairs. A CR
    // without a line feed passes unchanged.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

// With path "Save\Sub\a.sav" and base "/game", the folder "/game/Save/Sub" is made and "a.sav"
// returned. An empty base leaves the folders relative to the working folder, and a path ending in
// a slash returns an empty text.
std::string Create_Folders(std::string path, std::string base) {
  for (char& c : path)
    if (c == '\\') c = '/';
  if (!base.empty() && base.back() != '/' && base.back() != '\\') base += '/';
  size_t last = path.rfind('/');
  if (path.size() < 2 || last == std::string::npos) return path;
  // Existing folders are found in any letter case; failures show when the file opens.
  if (last > 0) File_Make_Folders(base + path.substr(0, last));
  return path.substr(last + 1);
}

bool Delete_Error_Log() {
  unlink(Error_Log_File_Name);
  return true;
}

bool Append_Error_Log(const std::string& text) {
  std::string entry = Text_With_Crlf(text) + "\r\n";
  if (File_Append(Error_Log_File_Name, entry)) return true;
  File_Append(Error_Log_File_Name, entry); // one more try; the old entries are kept
  return false;
}

std::string Bytes_To_Base64(const void* bytes, size_t count) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const unsigned char* b = (const unsigned char*)bytes;
  std::string out;
  // Four characters for every started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8.
  out.reserve((count + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= count; i += 3) {
    // Three bytes make one 24-bit number, cut into four 6-bit digits. "Man" is 0x4D616E, which
    // gives 19, 22, 5, 46 and so "TWFu".
    unsigned v = (b[i] << 16) | (b[i + 1] << 8) | b[i + 2];
    out += alphabet[v >> 18];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    out += alphabet[v & 63];
  }
  // One byte left fills two digits, the lower four bits of the second being zero: "M" becomes
  // "TQ==". Two bytes left fill three digits: "Ma" becomes "TWE=".
  if (count - i == 1) {
    unsigned v = b[i] << 16;
    out += alphabet[v >> 18];
    out += alphabet[(v >> 12) & 63];
    out += "==";
  } else if (count - i == 2) {
    unsigned v = (b[i] << 16) | (b[i + 1] << 8);
    out += alphabet[v >> 18];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

std::string Url_Encode(const std::string& text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  // The unsigned type keeps bytes from 0x80 up positive, so that c >> 4 stays within the 16 hex
  // digits.
  for (unsigned char c : text) {
    // strchr also finds the terminator of its list, so without the test for zero a zero byte would
    // pass as an allowed character instead of becoming "%00".
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
        (c && strchr("*.-_&=", c))) {
      out += char(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string Text_To_Hex(const void* bytes, size_t count) {
  static const char hex[] = "0123456789ABCDEF";
  const unsigned char* b = (const unsigned char*)bytes;
  std::string out;
  out.reserve(count * 2);
  for (size_t i = 0; i < count; ++i) {
    out += hex[b[i] >> 4];
    out += hex[b[i] & 15];
  }
  return out;
}

std::string Text_To_Hex(const std::string& bytes) { return Text_To_Hex(bytes.data(), bytes.size()); }

const char* Int_To_Text(int value) {
  // A returned pointer stays good until the tenth later call on the same thread writes over its
  // buffer, so up to ten results can be used in one expression.
  thread_local char ring[10][256];
  thread_local int index = 0;
  index = (index + 1) % 10;
  snprintf(ring[index], sizeof ring[index], "%d", value);
  return ring[index];
}

std::string Replace_All(std::string text, const std::string& search, const std::string& replacement) {
  // An empty search text would match at the same place for ever, as `from` would not advance.
  if (search.empty()) return text;
  size_t p = text.find(search);
  if (p == std::string::npos) return text;
  // Built in one pass: replacing in place would move the rest of the text at
  // every match.
  std::string out;
  out.reserve(text.size());
  size_t from = 0;
  // The search resumes behind the match in the source text, so matches do not overlap: "aaa" with
  // "aa" replaced by "b" gives "ba".
  for (; p != std::string::npos; p = text.find(search, from)) {
    out.append(text, from, p - from);
    out += replacement;
    from = p + search.size();
  }
  out.append(text, from, std::string::npos);
  return out;
}

std::u16string Get_Exe_Folder_Wide() { return Utf8_To_U16(start_folder); }

std::string Get_Exe_Folder() { return start_folder; }

bool Set_Clipboard_Text(const std::string& text) {
  if (text.empty()) return false;
  return Clipboard_Set_Text(text);
}

std::u16string Get_Clipboard_Text() { return Utf8_To_U16(Clipboard_Get_Text()); }

bool Write_Text_File(const std::string& text, const std::string& file_name) {
  // Going through c_str() ends the text at its first zero byte; whatever follows it is not
  // written.
  std::string body = Text_With_Crlf(std::string(text.c_str()));
  const bool ok = File_Write_Whole(file_name, body);
  if (!ok)
    Message_Box(Fill_Message(Message_Text(u"%sに書き込めませんでした。\r\nアクセス権限などをご確認下さい。"),
                             {file_name}),
                Message_Text(u"書き込みエラー"));
  return ok;
}

// The three accepted ranges fill the results without overlap: 0..7 stay, -11..-34 become 8..31,
// and 8 upwards starts at 32. Numbers from -10 to -1 and below -34 are reported and give 0, the
// same result as chip 0.
int Convert_Chip_Number(int n) {
  if (n >= 0 && n <= 7) return n;
  if (n >= 8) return n + 24;
  // Mirrors the range: -11 gives 8 and -34 gives 31.
  if (n >= -34 && n <= -11) return -3 - n;
  const std::string line2 = Fill_Message(Message_Text(u"変換しようとしたチップ番号 [%d]"), {n});
  Show_Error_Box(true, Message_Text(u"チップ番号変換に失敗しました、開発者に連絡してください"), line2,
                 Get_Error_Location_Text());
  return 0;
}

int Log_Append(const std::string& text) {
  if (!Log_Get_Output()) return -1;
  return File_Append("Log.txt", text) ? 0 : -1;
}

int32_t Leading_Number(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  // One sign at most is taken, and digits must follow directly: "- 5" gives 0.
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  // The negative side reaches one further, 2147483648 against 2147483647, which is why the limit
  // is held in 64 bits.
  const int64_t limit =
      negative ? -int64_t(std::numeric_limits<int32_t>::min()) : int64_t(std::numeric_limits<int32_t>::max());
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > limit) value = limit; // stays bounded however many digits follow
  }
  return int32_t(negative ? -value : value);
}
