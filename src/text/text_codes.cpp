#include "text/text_codes.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <string_view>
#include <vector>

#include "text/long_text.h"

namespace {

constexpr Escape_Template Templates[Escape_Code_Limit] = {
    {0, Argument_None},              // 0
    {2, Argument_None},              // 1 backslash
    {6, Argument_Three_Digits_Tail}, // 2 colour
    {5, Argument_Two_Digits_Tail},   // 3 size
    {5, Argument_Two_Digits_Tail},   // 4 line height
    {2, Argument_None},              // 5 edge on
    {2, Argument_None},              // 6 edge off
    {3, Argument_Byte_120},          // 7 character spacing
    {0, Argument_None},              // 8
    {2, Argument_None},              // 9 ruby
    {0, Argument_None},              // 10
    {2, Argument_None},              // 11 instant off
    {6, Argument_Three_Digits_Tail}, // 12 speed
    {0, Argument_None},              // 13
    {2, Argument_None},              // 14 wait
    {2, Argument_None},              // 15 pause
    {2, Argument_None},              // 16 end without key
    {4, Argument_Byte_14_Tail},      // 17 font slot
    {4, Argument_Two_Digits},        // 18 line spacing
    {2, Argument_None},              // 19 left
    {2, Argument_None},              // 20 centre
    {2, Argument_None},              // 21 right
    {5, Argument_Three_Digits},      // 22 icon
    {2, Argument_None},              // 23 image
    {5, Argument_Two_Digits_Tail},   // 24 move x
    {5, Argument_Two_Digits_Tail},   // 25 move y
    {2, Argument_None},              // 26 anti-alias on
    {2, Argument_None},              // 27 anti-alias off
    {0, Argument_None},              // 28
    {5, Argument_Two_Digits_Tail},   // 29 pen x
    {5, Argument_Two_Digits_Tail},   // 30 pen y
    {5, Argument_Three_Digits},      // 31 sharp icon
    {2, Argument_None},              // 32 instant on
    {5, Argument_Three_Digits},      // 33 edge colour
    {2, Argument_None},              // 34 sharp image
    {5, Argument_Two_Digits_Tail},   // 35 edge width
    {5, Argument_Three_Digits},      // 36 shadow colour
    {5, Argument_Three_Digits},      // 37 image size
    {5, Argument_Two_Digits_Tail},   // 38 line start
    {5, Argument_Two_Digits_Tail},   // 39 size add
    {2, Argument_None},              // 40 shadow on
    {2, Argument_None},              // 41 shadow off
};

constexpr Escape_Template No_Template = {0, Argument_None};

struct Code_Name {
  std::string_view name; // after the backslash
  int kind;
};

// Alternatives sharing a first letter stand together and are tried in this
// order (no name begins another, so at most one matches).
constexpr Code_Name Code_Names[] = {
    {"\\", Kind_Backslash},
    {"cself[", Kind_Common_Self},
    {"c[", Kind_Colour},
    {"cE[", Kind_Edge_Colour},
    {"cS[", Kind_Shadow_Colour},
    {"cdb[", Kind_Changeable_Db},
    {"f[", Kind_Size},
    {"font[", Kind_Font},
    {"f+[", Kind_Size_Add},
    {"i[", Kind_Icon},
    {"img[", Kind_Image},
    {"iS[", Kind_Icon_Sharp},
    {"imgS[", Kind_Image_Sharp},
    {"isize[", Kind_Image_Size},
    {"m[", Kind_Line_Height},
    {"mx[", Kind_Move_X},
    {"my[", Kind_Move_Y},
    {"s[", Kind_String_Variable},
    {"sdb[", Kind_System_Db},
    {"self[", Kind_Self},
    {"sh+", Kind_Shadow_On},
    {"sh-", Kind_Shadow_Off},
    {"sp[", Kind_Speed},
    {"space[", Kind_Line_Spacing},
    {"sys[", Kind_System},
    {"sysS[", Kind_System_String},
    {"v1[", 11},
    {"v2[", 12},
    {"v3[", 13},
    {"v4[", 14},
    {"v5[", 15},
    {"v6[", 16},
    {"v7[", 17},
    {"v8[", 18},
    {"v9[", 19},
    {"v[", Kind_Variable},
    {"E", Kind_Edge_On},
    {"N", Kind_Edge_Off},
    {"-[", Kind_Spacing},
    {"r[", Kind_Ruby},
    {">", Kind_Instant_On},
    {"<", Kind_Instant_Off},
    {".", Kind_Wait},
    {"!", Kind_Pause},
    {"^", Kind_No_Key},
    {"A+", Kind_Anti_Alias_On},
    {"A-", Kind_Anti_Alias_Off},
    {"ax[", Kind_Pen_X},
    {"ay[", Kind_Pen_Y},
    {"udb[", Kind_User_Db},
    {"wE[", Kind_Edge_Width},
    {"bx[", Kind_Line_Start},
    {"pic[", Kind_Picture_Name},
};
constexpr int Code_Name_Count = int(std::size(Code_Names));

// The names of one first letter: their place in Code_Names and how many.
struct Code_Group {
  uint8_t first = 0, count = 0;
};

// Per byte after a backslash, the names that begin with it; none for a byte
// that starts no code.
constexpr std::array<Code_Group, 256> Code_Groups = [] {
  std::array<Code_Group, 256> groups{};
  for (int k = 0; k < Code_Name_Count; ++k) {
    Code_Group& g = groups[uint8_t(Code_Names[k].name[0])];
    if (g.count == 0) g.first = uint8_t(k);
    ++g.count;
  }
  return groups;
}();

// The names of each letter stand together, so that a group is one run.
constexpr bool Groups_Are_Runs() {
  for (int k = 0; k < Code_Name_Count; ++k) {
    const Code_Group& g = Code_Groups[uint8_t(Code_Names[k].name[0])];
    if (k < g.first || k >= g.first + g.count) return false;
  }
  return true;
}
static_assert(Groups_Are_Runs());

// The names of "v": \v1[ .. \v9[ in digit order, then \v[.
constexpr bool Variable_Names_In_Digit_Order() {
  const Code_Group& g = Code_Groups['v'];
  if (g.count != 10 || Code_Names[g.first + 9].kind != Kind_Variable) return false;
  for (int d = 0; d < 9; ++d)
    if (Code_Names[g.first + d].kind != 11 + d || Code_Names[g.first + d].name[1] != '1' + d) return false;
  return true;
}
static_assert(Variable_Names_In_Digit_Order());

// The typed name of each kind, by kind.
constexpr int Kind_Limit = Kind_Picture_Name + 1;
constexpr std::array<std::string_view, Kind_Limit> Kind_Names = [] {
  std::array<std::string_view, Kind_Limit> names{};
  for (const Code_Name& c : Code_Names) names[size_t(c.kind)] = c.name;
  names[Kind_Backslash] = "";
  names[Kind_Left] = "<L>";
  names[Kind_Centre] = "<C>";
  names[Kind_Right] = "<R>";
  return names;
}();

bool Is_Value_Kind(int kind) { return kind >= 10 && kind <= 52; }

char* Put_Digits(char* out, int value, int digits) {
  if (value < 0) value = 0;
  if (digits == 3) {
    *out++ = char(value / 4096 + 14);
    *out++ = char((value / 64) % 64 + 14);
  } else {
    *out++ = char(value / 64 + 14);
  }
  *out++ = char(value % 64 + 14);
  return out;
}

int Get_Digits(const std::string& text, size_t at, int digits) {
  int value = 0;
  for (int i = 0; i < digits; ++i) value = value * 64 + (int(uint8_t(text[at + size_t(i)])) - 14);
  return value;
}

// The typed form of an escape of length 2, or null when it has none.
const char* Typed_Form(int code) {
  switch (code) {
  case Escape_Backslash: return "\\";
  case Escape_Edge_On: return "\\E";
  case Escape_Edge_Off: return "\\N";
  case Escape_Ruby: return "\\r[";
  case Escape_Instant_Off: return "\\<";
  case Escape_Wait: return "\\.";
  case Escape_Pause: return "\\!";
  case Escape_No_Key: return "\\^";
  case Escape_Left: return "<L>";
  case Escape_Centre: return "<C>";
  case Escape_Right: return "<R>";
  case Escape_Image: return "\\img[";
  case Escape_Anti_Alias_On: return "\\A+";
  case Escape_Anti_Alias_Off: return "\\A-";
  case Escape_Instant_On: return "\\>";
  case Escape_Image_Sharp: return "\\imgS[";
  case Escape_Shadow_On: return "\\sh+";
  case Escape_Shadow_Off: return "\\sh-";
  default: return nullptr;
  }
}

} // namespace

const Escape_Template& Escape_Template_Of(int code) {
  if (code < 0 || code >= Escape_Code_Limit) return No_Template;
  return Templates[code];
}

size_t Write_Escape(char (&out)[Escape_Max_Size], int code, int value) {
  const Escape_Template& t = Escape_Template_Of(code);
  if (t.length == 0) return 0;
  char* p = out;
  *p++ = '\x01';
  *p++ = char(t.length);
  *p++ = char(code);
  switch (t.argument) {
  case Argument_None: break;
  case Argument_Two_Digits: p = Put_Digits(p, value, 2); break;
  case Argument_Two_Digits_Tail:
    p = Put_Digits(p, value, 2);
    *p++ = '\x01';
    break;
  case Argument_Three_Digits: p = Put_Digits(p, value, 3); break;
  case Argument_Three_Digits_Tail:
    p = Put_Digits(p, value, 3);
    *p++ = '\x01';
    break;
  case Argument_Byte_120: *p++ = char(value + 120); break;
  case Argument_Byte_14_Tail:
    *p++ = char(value + 14);
    *p++ = '\x01';
    break;
  }
  return size_t(p - out);
}

std::string Make_Escape(int code, int value) {
  char bytes[Escape_Max_Size];
  return std::string(bytes, Write_Escape(bytes, code, value));
}

size_t Escape_Size_At(const std::string& text, size_t at) {
  if (at + 1 >= text.size()) return 1;
  int length = int8_t(text[at + 1]);
  if (length < 2) return 1;
  if (at + size_t(length) >= text.size()) return 0; // runs past the end
  return size_t(length) + 1;
}

int Escape_Value(const std::string& text, size_t at) {
  size_t size = Escape_Size_At(text, at);
  if (size < 3 || at + size > text.size()) return 0;
  const Escape_Template& t = Escape_Template_Of(uint8_t(text[at + 2]));
  size_t args = at + 3, have = size - 3;
  switch (t.argument) {
  case Argument_None: return 0;
  case Argument_Two_Digits:
  case Argument_Two_Digits_Tail: return have >= 2 ? Get_Digits(text, args, 2) : 0;
  case Argument_Three_Digits:
  case Argument_Three_Digits_Tail: return have >= 3 ? Get_Digits(text, args, 3) : 0;
  case Argument_Byte_120: return have >= 1 ? int(uint8_t(text[args])) - 120 : 0;
  case Argument_Byte_14_Tail: return have >= 1 ? int(uint8_t(text[args])) - 14 : 0;
  }
  return 0;
}

int Utf8_Char_Bytes(unsigned char lead) {
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xE0 && lead < 0xF0) return 3;
  if (lead >= 0xC0 && lead < 0xE0) return 2;
  return 1;
}

std::string_view Text_Code_Name(int kind) {
  return kind >= 0 && kind < Kind_Limit ? Kind_Names[size_t(kind)] : std::string_view();
}

namespace {

// Bytes that may begin a code: the escape marker, a carriage return, "<"
// and the backslash.
constexpr std::array<bool, 256> Code_Lead = [] {
  std::array<bool, 256> lead{};
  lead[0x01] = lead['\r'] = lead['<'] = lead['\\'] = true;
  return lead;
}();

// Whether the n bytes at a and b are the same (names are a few bytes: a
// loop beats a call).
inline bool Same_Bytes(const char* a, const char* b, size_t n) {
  for (size_t k = 0; k < n; ++k)
    if (a[k] != b[k]) return false;
  return true;
}

// The codes of `text` in text order: found(kind, position) for each.
template <class Found> void Scan_Codes(const std::string& text, bool values_only, Found found) {
  const size_t n = text.size();
  const char* const p = text.data();
  auto report = [&](int kind, size_t at) {
    if (!values_only || Is_Value_Kind(kind)) found(kind, at);
  };
  // A long text is scanned in pieces: asked to end, before any of them, the
  // scan stops.
  size_t i = 0, next_ask = n > Long_Text_Piece ? 0 : Long_Text_Piece;
  while (i < n) {
    if (i >= next_ask) {
      if (!Process_Work_Goes_On()) return;
      next_ask = i + Long_Text_Piece;
    }
    const unsigned char c = uint8_t(p[i]);
    if (!Code_Lead[c]) {
      i += c < 0x80 ? 1 : size_t(Utf8_Char_Bytes(c));
      continue;
    }
    if (c == 0x01) {
      size_t size = Escape_Size_At(text, i);
      if (size == 0) break; // an escape past the end ends the text
      i += size;
      continue;
    }
    if (c == '\r') {
      report(Kind_Line_Break, i);
    } else if (c == '<') {
      if (i + 2 < n && p[i + 2] == '>') {
        const char between = p[i + 1];
        const int kind = between == 'L'   ? Kind_Left
                         : between == 'C' ? Kind_Centre
                         : between == 'R' ? Kind_Right
                                          : 0;
        if (kind) {
          report(kind, i);
          i += 2;
        }
      }
    } else { // the backslash
      const Code_Group g = i + 1 < n ? Code_Groups[uint8_t(p[i + 1])] : Code_Group();
      if (g.count == 0) {
        report(Kind_Unknown, i);
      } else {
        int k = g.first, end = g.first + g.count;
        if (p[i + 1] == 'v') { // the digit of \v1[ .. \v9[ picks one name, else \v[
          const char digit = i + 2 < n ? p[i + 2] : '\0';
          k = digit >= '1' && digit <= '9' ? k + (digit - '1') : end - 1;
          end = k + 1;
        }
        for (; k < end; ++k) {
          const std::string_view name = Code_Names[k].name;
          if (i + 1 + name.size() > n || !Same_Bytes(p + i + 2, name.data() + 1, name.size() - 1)) continue;
          const int kind = Code_Names[k].kind;
          if (kind == Kind_Variable && i + 1 + name.size() >= n) continue; // \v[ needs a byte after it
          report(kind, i);
          if (kind == Kind_Backslash) ++i; // the second backslash is not a code
          break;
        }
      }
    }
    ++i;
  }
}

} // namespace

bool Has_Text_Codes(std::string_view text) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t i = 0, n = text.size(); i < n; ++i)
    if (Code_Lead[bytes[i]]) return true;
  return false;
}

void Scan_Text_Codes(const std::string& text, std::vector<int32_t>& kinds, std::vector<int32_t>& positions,
                     bool values_only) {
  Scan_Codes(text, values_only, [&](int kind, size_t at) {
    kinds.push_back(kind);
    positions.push_back(int32_t(at));
  });
}

void Scan_Text_Codes(const std::string& text, std::vector<Text_Code_Token>& tokens, bool values_only) {
  Scan_Codes(text, values_only, [&](int kind, size_t at) { tokens.push_back({kind, int32_t(at)}); });
}

size_t Scan_Text_Codes(const std::string& text, Text_Code_Token* tokens, size_t capacity, bool values_only) {
  size_t count = 0;
  Scan_Codes(text, values_only, [&](int kind, size_t at) {
    if (count < capacity) tokens[count] = {kind, int32_t(at)};
    ++count;
  });
  return count;
}

std::string Escape_Forms_To_Text(std::string text) {
  // One walk: each escape is replaced or dropped in place of the repeated
  // search, so an escape with no typed form cannot be found again and again.
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '\x01') {
      out += text[i++];
      continue;
    }
    size_t size = Escape_Size_At(text, i);
    if (size == 0) { // a cut escape stays as it is
      out.append(text, i, std::string::npos);
      break;
    }
    if (size == 3) {
      const char* typed = Typed_Form(uint8_t(text[i + 2]));
      if (typed) out += typed; // an unknown two-byte escape is dropped
    } else if (size != 6) {
      out.append(text, i, size); // colour, spacing, font, line spacing, speed
    }
    i += size;
  }
  return out;
}

std::string Escape_Forms_To_Text_Single_Line(std::string text) {
  std::string typed = Escape_Forms_To_Text(std::move(text)), out;
  out.reserve(typed.size());
  for (char c : typed) {
    if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

std::string Backslash_Escapes_To_Text(std::string text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\x01' && i + 2 < text.size() && text[i + 1] == '\x02' && text[i + 2] == '\x01') {
      out += '\\';
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string Escaped_To_Plain_Text(const std::string& text) {
  return Escaped_To_Plain_Text_Start(text, std::string::npos, nullptr);
}

namespace {
bool Is_Continuation_Byte(char c) { return (uint8_t(c) & 0xC0) == 0x80; }
} // namespace

std::string Escaped_To_Plain_Text_Start(const std::string& text, size_t bytes, bool* whole) {
  std::string out;
  out.reserve(std::min(text.size(), bytes));
  const size_t n = text.size();
  // A long text is turned in pieces: asked to end, before any of them, the
  // turning stops.
  size_t i = 0, next_ask = std::min(n, bytes) > Long_Text_Piece ? 0 : Long_Text_Piece;
  bool cut = false;
  while (i < n) {
    if (i >= next_ask) {
      if (!Process_Work_Goes_On()) {
        cut = true;
        break;
      }
      next_ask = i + Long_Text_Piece;
    }
    if (out.size() >= bytes && !Is_Continuation_Byte(text[i])) {
      cut = true;
      break;
    }
    if (text[i] != '\x01') {
      out += text[i++];
      continue;
    }
    size_t size = Escape_Size_At(text, i);
    if (size == 0) break;
    if (size == 1) { // a damaged marker is dropped alone
      ++i;
      continue;
    }
    const int code = uint8_t(text[i + 2]);
    i += size;
    if (code == Escape_Backslash) {
      out += '\\';
    } else if (code == Escape_Ruby) {
      // The base runs to the comma, or to the end without one; only as much
      // of it is looked at as there is room for.
      const size_t room = bytes - out.size();
      const size_t look = room < n - i ? room + 1 : n - i;
      const void* comma_at = std::memchr(text.data() + i, ',', look);
      const size_t comma = comma_at ? size_t(static_cast<const char*>(comma_at) - text.data()) : n;
      if (comma - i > room) {
        size_t end = i + room;
        while (end < n && Is_Continuation_Byte(text[end])) ++end;
        out.append(text, i, end - i);
        cut = true;
        break;
      }
      out.append(text, i, comma - i);
      if (comma == n) break;
      size_t close = text.find(']', comma);
      i = close == std::string::npos ? n : close + 1;
    } else if (code == Escape_Image || code == Escape_Image_Sharp) {
      size_t close = text.find(']', i);
      i = close == std::string::npos ? n : close + 1;
    }
  }
  if (whole) *whole = !cut;
  return out;
}

namespace {

// Patterns longer than three bytes, and those that begin with 0x01 itself,
// are searched for at every byte: escapes are not skipped.
bool Searched_At_Every_Byte(const std::string& pattern) { return pattern.size() > 3 || pattern[0] == '\x01'; }

// The first match of the pattern in bytes [from, size) of the text, or npos.
// memmem keeps to about linear time whatever the pattern (std::string::find
// may compare the whole pattern at every byte).
size_t Find_Bytes(const char* text, size_t size, size_t from, const std::string& pattern) {
  if (from > size) return std::string::npos;
  const void* hit = memmem(text + from, size - from, pattern.data(), pattern.size());
  return hit ? size_t(static_cast<const char*>(hit) - text) : std::string::npos;
}

// Asked every so many steps of a removal whether it goes on.
constexpr uint32_t Steps_Between_Questions = 1 << 16;

// Remove-all for the patterns searched for at every byte. The text left of
// the last removal never holds a match (the search found the first one), so
// the next match either crosses the join, starting in the last
// `pattern.size() - 1` bytes kept, or lies wholly in the rest of the text.

std::string Remove_All_At_Every_Byte(const std::string& text, const std::string& pattern, bool (*go_on)()) {
  const size_t m = pattern.size();
  std::string out, join;
  out.reserve(text.size());
  size_t in = 0; // the bytes of `text` before it are in `out` or removed
  for (uint32_t steps = 1;; ++steps) {
    if (go_on && steps % Steps_Between_Questions == 0 && !go_on()) return out;
    const size_t kept = std::min(out.size(), m - 1), ahead = std::min(text.size() - in, m - 1);
    if (kept > 0 && ahead > 0) {
      join.assign(out, out.size() - kept, kept);
      join.append(text, in, ahead);
      // A match in `join` starts among the kept bytes: the rest is shorter than the pattern.
      const size_t at = Find_Bytes(join.data(), join.size(), 0, pattern);
      if (at != std::string::npos) {
        out.resize(out.size() - kept + at);
        in += m - (kept - at);
        continue;
      }
    }
    const size_t at = Find_Bytes(text.data(), text.size(), in, pattern);
    if (at == std::string::npos) break;
    out.append(text, in, at - in);
    in = at + m;
  }
  out.append(text, in, std::string::npos);
  return out;
}

// Remove-all for the short patterns whose search jumps over escapes. The
// search goes from position 0 in steps: a jump over an escape (which reads
// its first two bytes) or a one-byte step, a comparison of the pattern or a
// 0x01 with no length after it (which reads the byte after it). After a
// removal at position p every step that read only bytes before p is taken
// again as it was, so the search resumes after the last such step; only the
// few one-byte steps next to p (fewer than the pattern's bytes) are taken
// anew. A jump never reads the byte before its end, so the search never
// backs over one.
std::string Remove_All_Skipping_Escapes(const std::string& text, const std::string& pattern,
                                        bool (*go_on)()) {
  const size_t m = pattern.size();
  std::string out; // the current text up to a little past the search, the rest still in `text`
  out.reserve(text.size());
  std::vector<size_t> jump_ends; // where each jump before the search ends, in order
  size_t in = 0;                 // the bytes of `text` before it are in `out` or removed
  auto size = [&] { return out.size() + (text.size() - in); };
  auto take = [&](size_t upto) {
    if (out.size() >= upto) return;
    const size_t n = std::min(upto - out.size(), text.size() - in);
    out.append(text, in, n);
    in += n;
  };
  auto plain = [&pattern](char c) { return c != '\x01' && c != pattern[0]; };
  size_t i = 0;
  for (uint32_t steps = 1; i + m <= size(); ++steps) {
    if (go_on && steps % Steps_Between_Questions == 0 && !go_on()) return out;
    // Bytes that begin neither an escape nor a match are compared steps
    // that fail: taken all at once, those the search has already taken and
    // then the rest's (after a removal the search stays a few bytes behind
    // what it has taken).
    size_t j = i;
    while (j < out.size() && plain(out[j])) ++j;
    if (j == out.size()) {
      size_t k = in;
      while (k < text.size() && plain(text[k])) ++k;
      out.append(text, in, k - in);
      in = k;
      j = out.size();
    }
    if (j > i) {
      i = j;
      continue;
    }
    take(i + std::max<size_t>(m, 2));
    if (out[i] == '\x01') {
      if (i + 1 < size() && int8_t(out[i + 1]) >= 2) {
        const size_t length = size_t(int8_t(out[i + 1]));
        if (i + length >= size()) break; // an escape past the end ends the search
        i += length + 1;
        take(i);
        jump_ends.push_back(i);
      } else {
        ++i;
      }
      continue;
    }
    if (out.compare(i, m, pattern) != 0) {
      ++i;
      continue;
    }
    out.erase(i, m); // a few bytes past the search move
    // Back over the one-byte steps that read a byte at or after the removal.
    size_t end = i;
    while (end > 0 && (jump_ends.empty() || jump_ends.back() != end)) {
      const size_t start = end - 1;
      const size_t last_read = out[start] == '\x01' ? start + 1 : start + m - 1;
      if (last_read < i) break;
      end = start;
    }
    i = end;
  }
  take(size());
  return out;
}

} // namespace

std::string Remove_All_In_Escaped_Text(const std::string& text, const std::string& pattern, bool (*go_on)()) {
  if (pattern.empty() || text.size() < pattern.size()) return text;
  return Searched_At_Every_Byte(pattern) ? Remove_All_At_Every_Byte(text, pattern, go_on)
                                         : Remove_All_Skipping_Escapes(text, pattern, go_on);
}

int32_t Find_In_Escaped_Text(const std::string& text, const std::string& pattern, int32_t start) {
  if (pattern.empty()) return -1;
  if (start < 0) start = 0;
  if (size_t(start) > text.size()) return -1;
  if (pattern.size() > 3) {
    const size_t at = Find_Bytes(text.data(), text.size(), size_t(start), pattern);
    return at == std::string::npos ? -1 : int32_t(at);
  }
  const bool skip_escapes = pattern[0] != '\x01';
  size_t i = size_t(start);
  while (i + pattern.size() <= text.size()) {
    if (skip_escapes && text[i] == '\x01') {
      size_t size = Escape_Size_At(text, i);
      if (size == 0) return -1;
      i += size;
      continue;
    }
    if (text.compare(i, pattern.size(), pattern) == 0) return int32_t(i);
    ++i;
  }
  return -1;
}

std::string Upgrade_Escape_Form(std::string text) {
  if (text.find('\x01') == std::string::npos) return text;
  static constexpr uint8_t Old_Codes[28] = {1,  2,  17, 3,  4,  5,  6,  7,  9,  32, 11, 12, 14, 15,
                                            16, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 29, 30, 31};
  static constexpr uint8_t New_Codes[28] = {1,  2,  17, 3,  4,  5,  6,  7,  9,  32, 11, 12, 14, 15,
                                            16, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 29, 30, 1};
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\x01' || i + 1 >= text.size()) continue;
    const uint8_t old = uint8_t(text[i + 1]);
    for (int k = 0; k < 28; ++k) {
      if (Old_Codes[k] != old) continue;
      const Escape_Template& t = Escape_Template_Of(New_Codes[k]);
      const char lead[2] = {char(t.length), char(New_Codes[k])};
      text.replace(i + 1, 1, lead, 2);
      i += t.length;
      break;
    }
  }
  return text;
}
