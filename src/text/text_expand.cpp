#include "text/text_expand.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "catalog/message_catalog.h"
#include "data/database.h"
#include "pictures/picture_list.h"
#include "pictures/screen_state.h"
#include "platform/process.h"
#include "shell/error_display.h"
#include "shell/game_paths.h"
#include "shell/globals.h"
#include "shell/run_settings.h"
#include "shell/runtime_state.h"
#include "shell/screen_metrics.h"
#include "text/long_text.h"
#include "text/text_codes.h"
#include "variables/variable_store.h"

namespace {

// The "]" is missing: the report of each bracketed kind.
const char16_t* Missing_Bracket_Message(int kind) {
  if (kind >= 11 && kind <= 19) return u"エラー：\\v?の「]」が見つかりません";
  switch (kind) {
  case Kind_Variable: return u"エラー：\\v[の「]」が見つかりません";
  case Kind_String_Variable: return u"エラー：\\sの「]」が見つかりません";
  case Kind_Self: return u"エラー：\\selfの「]」が見つかりません";
  case Kind_Common_Self: return u"エラー：\\cselfの「]」が見つかりません";
  case Kind_System: return u"エラー：\\sysの「]」が見つかりません";
  case Kind_System_String: return u"エラー：\\sysSの「]」が見つかりません";
  case Kind_User_Db:
  case Kind_Changeable_Db:
  case Kind_System_Db: return u"エラー：\\?dbの「]」が見つかりません";
  case Kind_Colour: return u"エラー：\\cの「]」が見つかりません";
  case Kind_Font: return u"エラー：\\fontの「]」が見つかりません";
  case Kind_Size: return u"エラー：\\fの「]」が見つかりません";
  case Kind_Line_Height: return u"エラー：\\mの「]」が見つかりません";
  case Kind_Spacing: return u"エラー：\\-の「]」が見つかりません";
  case Kind_Speed: return u"エラー：\\spの「]」が見つかりません";
  case Kind_Line_Spacing: return u"エラー：\\spaceの「]」が見つかりません";
  case Kind_Icon:
  case Kind_Icon_Sharp: return u"エラー：\\iの「]」が見つかりません";
  case Kind_Move_X: return u"エラー：\\mxの「]」が見つかりません";
  case Kind_Move_Y: return u"エラー：\\myの「]」が見つかりません";
  case Kind_Pen_X: return u"エラー：\\axの「]」が見つかりません";
  case Kind_Pen_Y: return u"エラー：\\ayの「]」が見つかりません";
  case Kind_Edge_Width: return u"エラー：\\wE[の「]」が見つかりません";
  case Kind_Edge_Colour: return u"エラー：\\cE[の「]」が見つかりません";
  case Kind_Shadow_Colour: return u"エラー：\\cS[の「]」が見つかりません";
  case Kind_Image_Size: return u"エラー：\\isize[の「]」が見つかりません";
  case Kind_Line_Start: return u"エラー：\\bx[の「]」が見つかりません";
  case Kind_Size_Add: return u"エラー：\\f+[の「]」が見つかりません";
  case Kind_Picture_Name: return u"エラー：\\pic[の「]」が見つかりません";
  default: return nullptr;
  }
}

void Report(const char16_t* key, const std::string& second, const std::string& third) {
  Show_Error_Box(true, Message_Text(key), second, third);
}

void Report_At_Location(const char16_t* key) { Report(key, Get_Error_Location_Text(), ""); }

// Leading blanks, an optional sign, digits up to the first other character;
// no digits give 0. Saturates at the limits of int32.
int32_t Read_Decimal(std::string_view text, size_t at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
  int64_t value = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    value = value * 10 + (text[at++] - '0');
    if (value > int64_t(INT32_MAX) + 1) value = int64_t(INT32_MAX) + 1;
  }
  if (negative) value = -value;
  return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// A variable ID from its parts; false when it leaves the range of IDs.
bool Make_Id(int64_t id, int32_t* out) {
  if (id < INT32_MIN || id > INT32_MAX) return false;
  *out = int32_t(id);
  return true;
}

// The decimal text of the number at a variable ID, "0" for an ID out of range.
struct Number_Text {
  char digits[12];
  size_t size = 0;
  explicit Number_Text(int64_t id) {
    int32_t i;
    const int32_t value = Make_Id(id, &i) ? The_Variable_Store.Get_Number(i) : 0;
    size = size_t(std::to_chars(digits, digits + sizeof digits, value).ptr - digits);
  }
  std::string_view View() const { return {digits, size}; }
};

std::string String_Text(int64_t id) {
  int32_t i;
  if (!Make_Id(id, &i)) return Variable_Error_Text;
  return The_Variable_Store.Get_String(i);
}

// The codes of a pass are taken from the last to the first. While a pass
// runs the text is text[0, left) as typed, a gap, and the tail
// text[right, size): the text from the code being taken on, codes already
// taken. A code reads and replaces the start of the tail, so no code moves
// the bytes before it or after it, and a pass costs one move of each byte.
struct Expansion {
  std::string& text;
  int map_event, common_event, map;
  int passes = 1;

  bool refused = false; // a value would have made the text longer than a string may be
  bool stopped = false; // the program was asked to end: the rest stays as typed
  bool cut = false;     // asked to end, a move stopped halfway: the text is no longer whole
  size_t left = 0, right = 0;

  size_t Size() const { return left + (text.size() - right); }
  void Cut() { stopped = cut = true; }
  std::string_view Tail() const { return std::string_view(text).substr(right); }

  void Begin_Pass() { left = right = text.size(); }
  // The gap moves to `at` (at or before its place): the bytes between join the tail.
  void Gap_To(size_t at) {
    if (cut) return;
    const size_t n = left - at;
    if (!Move_Long_Bytes(text.data() + right - n, text.data() + at, n)) Cut();
    left = at;
    right -= n;
  }
  void End_Pass() {
    Gap_To(0);
    if (!cut && !Move_Long_Bytes(text.data(), text.data() + right, text.size() - right)) Cut();
    text.resize(text.size() - right);
    left = right = 0;
  }

  // The first `length` bytes of the tail become `with`, which never lies in the text.
  void Replace(size_t length, std::string_view with) {
    if (refused || stopped) return;
    length = std::min(length, text.size() - right);
    if (with.size() > length && !String_Within_Limit(Size() - length + with.size())) {
      refused = true; // the rest of the codes stay as typed
      return;
    }
    right += length;
    if (right - left < with.size() && !Widen_Gap(with.size())) return;
    right -= with.size();
    if (!Move_Long_Bytes(text.data() + right, with.data(), with.size())) Cut();
  }

  // A gap of at least `need` bytes, and half the text more, so that widening
  // is rare. False when a request to end stopped it.
  bool Widen_Gap(size_t need) {
    const size_t tail = text.size() - right, gap = need + Size() / 2;
    std::string wider;
    wider.reserve(left + gap + tail);
    if (!Append_Long_Text(wider, std::string_view(text).substr(0, left)) ||
        !Grow_Long_Text(wider, left + gap) || !Append_Long_Text(wider, Tail())) {
      Cut();
      return false;
    }
    text.swap(wider);
    right = left + gap;
    return true;
  }

  void Replace_By_Escape(size_t length, int code, int value = 0) {
    char escape[Escape_Max_Size];
    Replace(length, std::string_view(escape, Write_Escape(escape, code, value)));
  }

  // The code at the start of the tail.
  void Database_Code(int kind) {
    const std::string_view text = Tail();
    const size_t open = Text_Code_Name(kind).size() + 1; // after "["
    const size_t close = text.find(']', open);
    if (close == std::string::npos) {
      Report_At_Location(Missing_Bracket_Message(kind));
      return; // left as typed
    }
    // Only the colons inside the code's own brackets count.
    size_t colon1 = text.find(':', open);
    if (colon1 != std::string::npos && colon1 > close) colon1 = std::string::npos;
    size_t colon2 = colon1 == std::string::npos ? colon1 : text.find(':', colon1 + 1);
    if (colon2 != std::string::npos && colon2 > close) colon2 = std::string::npos;
    const Database& database = kind == Kind_User_Db         ? The_User_Database
                               : kind == Kind_Changeable_Db ? The_Changeable_Database
                                                            : The_System_Database;
    const int base = kind == Kind_User_Db ? 1000 : kind == Kind_Changeable_Db ? 1100 : 1300;
    const int32_t t = Read_Decimal(text, open);
    if (colon1 == std::string::npos) {
      Replace(close + 1, database.Type_Name(t));
    } else if (colon2 == std::string::npos) {
      Replace(close + 1, database.Data_Name(t, Read_Decimal(text, colon1 + 1), 0));
      passes = 2;
    } else {
      const int64_t d = Read_Decimal(text, colon1 + 1), i = Read_Decimal(text, colon2 + 1);
      const int64_t id = ((int64_t(base) + t) * 10000 + d) * 100 + i;
      const std::string value = String_Text(id);
      if (value == Variable_Error_Text) {
        Replace(close + 1, Number_Text(id).View());
      } else {
        Replace(close + 1, value);
        passes = 2;
      }
    }
  }

  // The code of `kind` at `at`, the start of the tail once the gap is there.
  void Token(int kind, size_t at) {
    if (at > left) return; // never past the gap: the scan gives the codes in order
    Gap_To(at);
    const std::string_view text = Tail();
    if (text.empty()) return;
    if (kind == Kind_Backslash) return Replace_By_Escape(2, Escape_Backslash);
    if (kind == Kind_Unknown) return Replace_By_Escape(1, Escape_Backslash);
    if (kind == Kind_Line_Break) return Replace(1, "");
    if (kind == Kind_User_Db || kind == Kind_Changeable_Db || kind == Kind_System_Db)
      return Database_Code(kind);

    const size_t name = Text_Code_Name(kind).size();
    const bool tag = kind == Kind_Left || kind == Kind_Centre || kind == Kind_Right;
    const size_t typed = tag ? name : name + 1; // with the backslash
    // Codes without a number: a fixed replacement of their typed characters.
    auto fixed = [&](int code) { Replace_By_Escape(typed, code); };
    switch (kind) {
    case Kind_Edge_On: return fixed(Escape_Edge_On);
    case Kind_Edge_Off: return fixed(Escape_Edge_Off);
    case Kind_Ruby: return fixed(Escape_Ruby);
    case Kind_Instant_On: return fixed(Escape_Instant_On);
    case Kind_Instant_Off: return fixed(Escape_Instant_Off);
    case Kind_Wait: return fixed(Escape_Wait);
    case Kind_Pause: return fixed(Escape_Pause);
    case Kind_No_Key: return fixed(Escape_No_Key);
    case Kind_Left: return fixed(Escape_Left);
    case Kind_Centre: return fixed(Escape_Centre);
    case Kind_Right: return fixed(Escape_Right);
    case Kind_Image: return fixed(Escape_Image);
    case Kind_Image_Sharp: return fixed(Escape_Image_Sharp);
    case Kind_Anti_Alias_On: return fixed(Escape_Anti_Alias_On);
    case Kind_Anti_Alias_Off: return fixed(Escape_Anti_Alias_Off);
    case Kind_Shadow_On: return fixed(Escape_Shadow_On);
    case Kind_Shadow_Off: return fixed(Escape_Shadow_Off);
    default: break;
    }

    // Bracketed codes: the number after "[", the code up to the first "]".
    const int32_t n = Read_Decimal(text, typed);
    const size_t close = text.find(']');
    size_t length;
    if (close == std::string::npos) {
      if (const char16_t* message = Missing_Bracket_Message(kind)) Report_At_Location(message);
      length = 2; // the backslash and the letter are replaced; the rest stays
    } else {
      length = close + 1;
    }
    auto clamp = [](int64_t v, int64_t low, int64_t high) { return int(std::clamp<int64_t>(v, low, high)); };
    auto escape = [&](int code, int value) { Replace_By_Escape(length, code, value); };
    auto number = [&](int64_t id) { Replace(length, Number_Text(id).View()); };
    // A string variable's or a slot's text is inserted from where the store
    // keeps it, uncopied.
    auto string = [&](int64_t id) {
      int32_t i;
      const std::string* kept = Make_Id(id, &i) ? The_Variable_Store.Kept_String(i) : nullptr;
      if (kept) return Replace(length, *kept);
      Replace(length, String_Text(id));
    };
    switch (kind) {
    case Kind_Variable: return number(2000000 + int64_t(n));
    case Kind_String_Variable: return string(3000000 + int64_t(n));
    case Kind_Self: {
      const Self_Map_Selection selected(map);
      return number(1000000 + int64_t(map_event) * 10 + n);
    }
    case Kind_Common_Self: {
      const int64_t id = 15000000 + int64_t(common_event) * 100 + n;
      return n >= 5 && n <= 9 ? string(id) : number(id);
    }
    case Kind_System: return number(9000000 + int64_t(n));
    case Kind_System_String: return string(9900000 + int64_t(n));
    case Kind_Colour:
      if (n > 9999) {
        char detail[64];
        std::snprintf(detail, sizeof detail, Message_Text(u"指定色 > %d"), n);
        Report(u"エラー：\\cの[]内は9999以下までしか受け付けません", detail, Get_Error_Location_Text());
      }
      return escape(Escape_Colour, clamp(n, 0, 9999));
    case Kind_Font:
      if (n < 0 || n > 3) Report(u"エラー：\\fontの[ ]内の値が0～3の範囲を超えています", "", "");
      // Clamped here as drawing clamps it, so the argument byte stays a digit.
      return escape(Escape_Font, clamp(n, 0, 3));
    case Kind_Size: return escape(Escape_Size, clamp(n, 2, 999));
    case Kind_Line_Height:
      return escape(Escape_Line_Height, clamp(n, 1, std::max(The_Screen_Metrics.width, 1)));
    case Kind_Spacing:
      if (The_Run_Settings.test_play && (n < -100 || n > 100))
        Report(u"エラー：\\-の数値が-100～100の範囲を超えています", std::to_string(n),
               Get_Error_Location_Text());
      return escape(Escape_Spacing, clamp(n, -100, 100));
    case Kind_Speed: return escape(Escape_Speed, n <= 0 ? 65535 : std::min(n, 60000));
    case Kind_Line_Spacing: return escape(Escape_Line_Spacing, clamp(int64_t(n) + 1000, 0, 2000));
    case Kind_Icon: return escape(Escape_Icon, clamp(n, 0, 9999));
    case Kind_Icon_Sharp: return escape(Escape_Icon_Sharp, clamp(n, 0, 9999));
    case Kind_Move_X: return escape(Escape_Move_X, clamp(int64_t(n) + 5000, 0, 10000));
    case Kind_Move_Y: return escape(Escape_Move_Y, clamp(int64_t(n) + 5000, 0, 10000));
    case Kind_Pen_X: return escape(Escape_Pen_X, clamp(int64_t(n) + 5000, 0, 10000));
    case Kind_Pen_Y: return escape(Escape_Pen_Y, clamp(int64_t(n) + 5000, 0, 10000));
    case Kind_Edge_Colour: return escape(Escape_Edge_Colour, clamp(n, -1, 9999) + 1);
    case Kind_Edge_Width: return escape(Escape_Edge_Width, clamp(n, 1, 5));
    case Kind_Shadow_Colour: return escape(Escape_Shadow_Colour, clamp(n, -1, 9999) + 1);
    case Kind_Image_Size: return escape(Escape_Image_Size, clamp(n, 0, 999));
    case Kind_Line_Start: return escape(Escape_Line_Start, clamp(int64_t(n) + 5000, 0, 10000));
    case Kind_Size_Add: return escape(Escape_Size_Add, clamp(int64_t(n) + 5000, 0, 10000));
    case Kind_Picture_Name: return Replace(length, Get_Picture_Name(n));
    default:
      if (kind >= 11 && kind <= 19) return number(2000000 + int64_t(kind - 10) * 100000 + n);
      return;
    }
  }
};

} // namespace

std::string Expand_Text_Codes(int map_event, int common_event, int map, bool values_only, bool wrap,
                              const std::string* prefix, const std::string* suffix, bool at_line,
                              std::string text) {
  bool refused = false;
  return Expand_Text_Codes(map_event, common_event, map, values_only, wrap, prefix, suffix, at_line,
                           std::move(text), refused);
}

std::string Expand_Text_Codes(int map_event, int common_event, int map, bool values_only, bool wrap,
                              const std::string* prefix, const std::string* suffix, bool at_line,
                              std::string text, bool& refused) {
  refused = false;
  // Every pass over a long text goes in pieces. Asked to end the program
  // between the codes, the expansion stops there and the rest stays as
  // typed; in the middle of a pass, the text is empty.
  if (at_line && !text.empty() && text[0] == '@') {
    size_t feed;
    if (!Find_In_Long_Text(text, "\n", feed)) return {};
    if (feed == std::string::npos) {
      text.clear();
    } else {
      // More than nine characters are too many; those after do not count.
      size_t characters = 0;
      for (size_t i = 1; i < feed && characters <= 9; i += size_t(Utf8_Char_Bytes(uint8_t(text[i]))))
        ++characters;
      int32_t value = 0;
      if (characters > 9)
        Report(u"＠後に数字だけでなく、文字が入っている可能性があります", "", "");
      else
        value = Read_Decimal(text, 1);
      The_Variable_Store.Set_Number(9000000, value);
      const size_t rest = text.size() - (feed + 1);
      if (!Move_Long_Bytes(text.data(), text.data() + feed + 1, rest)) return {};
      text.resize(rest);
    }
  }
  if (wrap) {
    const std::string_view before = prefix ? std::string_view(*prefix) : std::string_view(),
                           after = suffix ? std::string_view(*suffix) : std::string_view();
    const size_t size = before.size() + text.size() + after.size();
    if (String_Within_Limit(size)) {
      std::string framed;
      framed.reserve(size);
      if (!Append_Long_Text(framed, before) || !Append_Long_Text(framed, text) ||
          !Append_Long_Text(framed, after))
        return {};
      text.swap(framed);
    }
  }

  // Nothing a code or an escape begins with: nothing to expand.
  bool codes = false;
  const std::string_view whole = text;
  if (!Each_Long_Text_Piece(whole.size(), [&](size_t at, size_t bytes) {
        codes = Has_Text_Codes(whole.substr(at, bytes));
        return !codes;
      }))
    return {};
  if (!codes) return text;

  // The codes of most texts fit a list on the stack; a text with more is
  // scanned again into one of its size.
  constexpr size_t Stack_Tokens = 32;
  Text_Code_Token stack_tokens[Stack_Tokens];
  std::vector<Text_Code_Token> more_tokens;
  Expansion expansion{text, map_event, common_event, map};
  for (int pass = 0; pass < expansion.passes && pass < 2; ++pass) {
    const Text_Code_Token* tokens = stack_tokens;
    size_t count = Scan_Text_Codes(text, stack_tokens, Stack_Tokens, values_only);
    if (count > Stack_Tokens) {
      more_tokens.clear();
      Scan_Text_Codes(text, more_tokens, values_only);
      tokens = more_tokens.data();
      count = more_tokens.size();
    }
    // The scan of a long text stops between its pieces when asked to end.
    if (text.size() > Long_Text_Piece && !Process_Work_Goes_On()) return {};
    expansion.Begin_Pass();
    for (size_t k = count; k-- > 0 && !expansion.refused && !expansion.stopped;) {
      if (k % 4096 == 0 && !Process_Work_Goes_On()) expansion.stopped = true;
      expansion.Token(tokens[k].kind, size_t(tokens[k].position));
    }
    expansion.End_Pass();
    if (expansion.cut) return {};
    if (expansion.refused || expansion.stopped) break;
  }
  refused = expansion.refused;
  return text;
}
