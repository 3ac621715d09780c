// The string operation command: sets, appends, cuts lines and characters
// off a source variable, searches, replaces and cuts around a search text,
// and opens the text entry. Its file, folder and query codes are
// String_File_Operation's.
// Each handler returns true when its command is done.
#include <string>
#include <utility>

#include "catalog/message_catalog.h"
#include "data/file_utils.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/script_text.h"
#include "interpreter/text_entry.h"
#include "platform/process.h"
#include "shell/error_display.h"
#include "shell/globals.h"
#include "shell/runtime_state.h"
#include "text/text_codes.h"
#include "variables/variable_store.h"

namespace {

// The escape form of a literal backslash, as expanded text holds it.
const std::string Escaped_Backslash = "\x01\x02\x01";
const std::string Not_Found_Text = "<<NotFound>>";

// Bytes of the character at `at`: an escape sequence (byte 1, length byte L,
// L - 1 more bytes) or one UTF-8 character; -1 for a byte no UTF-8
// character starts with (text in another code page). Never beyond the text.
int Character_Bytes(const std::string& text, size_t at) {
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  int n;
  if (lead == 0x01 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) >= 2)
    n = static_cast<unsigned char>(text[at + 1]) + 1;
  else if ((lead >= 0x80 && lead < 0xC2) || lead >= 0xF5)
    return -1;
  else
    n = Utf8_Char_Bytes(lead);
  const size_t left = text.size() - at;
  return size_t(n) > left ? int(left) : n;
}

void Remove_Carriage_Returns(std::string& text) { std::erase(text, '\r'); }

std::string With_Escaped_Backslashes(std::string text) {
  if (text.find('\\') == std::string::npos) return text; // most texts: no second copy
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\')
      out += Escaped_Backslash;
    else
      out += c;
  }
  return out;
}

void Report_Character_Code(const std::string& text) {
  Show_Error_Box(
      true,
      Message_Text(u"【文字列操作】処理に失敗しました。ファイル読み込み時の文字コードが違う可能性があります("
                   u"内部処理はUTF-8)"),
      text, Get_Error_Location_Text());
}

} // namespace

bool Event_Interpreter::Command_String_Operation() {
  Variable_Store& store = The_Variable_Store;
  const int32_t flags = Argument(2);
  const int source_kind = flags & 0xF;
  const int code = (flags >> 8) & 0xF;
  const bool second_table = (flags & 0x40000) != 0;
  const int32_t target = (flags & 0x10) ? Read_Number(Argument(1)) : Argument(1);

  // A text entry cannot open while another one is open: the command waits.
  if (source_kind == 3 && The_Runtime_State.key_input_flag != 0) return false;

  // An append to a string adds the source's text where the store keeps the
  // target's, one copy of what it adds; the target's text is not read.
  const bool appends =
      !second_table && (code == 1 || code == 15) && source_kind != 3 && !store.Classify_Id(target);
  std::string current;
  const bool reads_current =
      !second_table && (((code == 1 || code == 15) && !appends) || code == 6 || (code >= 8 && code <= 11));
  if (reads_current) current = Read_String(target);

  // The source variable that the cutting operations write back into. An
  // append reads a source variable where the store keeps it.
  int32_t source_id = 0;
  std::string source;
  const std::string* source_text = &source;
  switch (source_kind) {
  case 0: source = Expand_Script_Text(*this, String_Argument(0)); break;
  case 1:
  case 2:
    source_id = source_kind == 2 && store.Classify_Id(Argument(3)) ? Read_Number(Argument(3)) : Argument(3);
    if (appends)
      source_text = &Read_String_In_Place(source_id, source);
    else
      source = Read_String(source_id);
    break;
  case 3: {
    Text_Entry_Request request;
    request.target = target;
    request.max_length = Read_Number(Argument(3));
    request.cancel_allowed = (flags & 0x1000) != 0;
    request.start_with_target = (flags & 0x2000) != 0;
    request.restore_text = current;
    if (!Text_Entry_Open(*this, request)) return false;
    // Until the entry ends the target holds an empty text.
    current.clear();
    break;
  }
  default: break;
  }
  auto write_back = [&](const std::string& rest) {
    if (source_kind == 1 || source_kind == 2) Trace_String_Store(source_id, rest);
  };

  if (second_table) {
    if (code == 0) {
      source = Escaped_To_Plain_Text(source);
    } else if (code == 1) {
      // The last character; a byte of another code page counts as one.
      size_t last = 0;
      for (size_t at = 0; at < source.size();) {
        last = at;
        int n = Character_Bytes(source, at);
        at += n > 0 ? size_t(n) : 1;
      }
      std::string before = source.substr(0, last);
      source.erase(0, last);
      write_back(before);
    }
  } else {
    switch (code) {
    case 2:
    case 3: {
      Remove_Carriage_Returns(source);
      const int32_t feed = Find_In_Escaped_Text(source, "\n", 0);
      std::string rest = feed < 0 ? std::string() : source.substr(size_t(feed) + 1);
      if (feed >= 0) source.resize(size_t(feed));
      if (code == 3) write_back(rest);
      break;
    }
    case 4: {
      if (!source.empty()) {
        int n = Character_Bytes(source, 0);
        if (n < 0) {
          Report_Character_Code(source);
          n = 1; // the stray byte is taken as it stands
        }
        std::string rest = source.substr(size_t(n));
        source.resize(size_t(n));
        write_back(rest);
      } else {
        write_back(std::string());
      }
      break;
    }
    case 5:
    case 6:
    case 7:
    case 14:
      if (!String_File_Operation(*Current_Command, code, source, current)) return true;
      break;
    case 8:
    case 9:
    case 10:
    case 11: {
      // The source is searched for as it stands: the command's own text is
      // already expanded, a variable's text is taken as stored.
      if (code == 10 || code == 11) Remove_Carriage_Returns(source);
      const std::string search = std::move(source);
      source.clear();
      current = With_Escaped_Backslashes(std::move(current));
      // A long search is one step of the frame's work: the command finishes
      // and stores its result whatever its length (the guard looks at the
      // frame's time after it), unless the program is asked to end; a text
      // grown past the string limit is not stored.
      if (code == 8) {
        current = Remove_All_In_Escaped_Text(current, search, &Process_Work_Goes_On);
      } else if (code == 9) {
        // Every match, left to right, the inserted text not searched again:
        // the result is built in one pass.
        const std::string replacement = Expand_Script_Text(*this, String_Argument(1));
        std::string replaced;
        replaced.reserve(current.size());
        size_t from = 0;
        for (int32_t at = Find_In_Escaped_Text(current, search, 0), found = 1; at >= 0;
             at = Find_In_Escaped_Text(current, search, int32_t(from)), ++found) {
          if (found % 4096 == 0 && !Process_Work_Goes_On()) return true; // nothing is stored
          const size_t grown = replaced.size() + (size_t(at) - from) + replacement.size();
          if (!String_Within_Limit(grown + (current.size() - size_t(at) - search.size()))) return true;
          replaced.append(current, from, size_t(at) - from);
          replaced += replacement;
          from = size_t(at) + search.size();
        }
        if (from > 0) {
          replaced.append(current, from);
          current = std::move(replaced);
        }
      } else {
        const int32_t at = Find_In_Escaped_Text(current, search, 0);
        if (at < 0)
          current = Not_Found_Text;
        else if (code == 10)
          current.resize(size_t(at));
        else
          current.erase(0, size_t(at) + search.size());
      }
      break;
    }
    default: break;
    }
  }

  // The source is expanded here whatever its kind, so text the command's own
  // text inserted (a string variable holding codes) is expanded as well; a
  // source read in place that holds no code is appended from where it is.
  std::string expanded;
  if (source_text == &source || Has_Text_Codes(*source_text)) {
    expanded = Expand_Script_Text(*this, source_text == &source ? std::move(source) : *source_text);
    source_text = &expanded;
  }
  // Asked to end while it ran, the command may have stopped short (a long
  // expansion, read or conversion): nothing is stored.
  if (Process_Termination_Requested()) return true;
  if (appends) {
    Trace_String_Append(target, *source_text);
    return true;
  }
  if (!String_Within_Limit(current.size() + expanded.size())) return true; // the target keeps its text
  const std::string result = current.empty() ? std::move(expanded) : current + expanded;
  if (store.Classify_Id(target))
    Trace_Number_Store(target, Leading_Number(result));
  else
    Trace_String_Store(target, result);
  return true;
}
