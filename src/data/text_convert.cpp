/*
 * Converts text by way of UTF-16: a locale name is resolved to a page number, the bytes are
 * decoded to wide units, and those are encoded for the target. Page 65001 goes to the UTF-8
 * routines, other pages to iconv converters that each thread caches and resets between texts.
 * Functions that return a pointer keep the text in a thread-local ring of their own; the others
 * hand over a string the caller owns. With a code page, input that has no counterpart becomes a
 * substitute character instead of an error.
 */
#include "data/text_convert.h"
#include "platform/utf8.h"

#include <iconv.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

const char* const Locale_Names[10] = {
    "jpn_jpn.932",
    "jpn_jpn.932",
    "KOR_KOR.949",
    "cht_hkg.950",
    "chs_chn.936",
    "ENU_USA.1252",
    "DEU_DEU.1252",
    "",
    "",
    "",
};

const char* Game_Locale_Name() {
  int index = Game_Code_Page_Index;
  if (index < 0 || index >= Locale_Name_Count) index = 1;
  return Locale_Names[index];
}

// Without a dot the number is read from the start of the name, so "932" gives 932, and a name with
// no digits there gives 0.
int Locale_Code_Page(const std::string& locale_name) {
  size_t dot = locale_name.find('.');
  const char* p = locale_name.c_str() + (dot == std::string::npos ? 0 : dot + 1);
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // Digits are taken only while the value is below 100,000,000, so it ends at 999,999,999 at most
  // and the cast to int cannot overflow.
  long long value = 0;
  while (*p >= '0' && *p <= '9' && value < 100000000) value = value * 10 + (*p++ - '0');
  return int(negative ? -value : value);
}

namespace {

constexpr int Ring_Size = 10;

template <typename String> struct Ring {
  String slots[Ring_Size];
  int index = 0;
  Ring() {
    for (auto& slot : slots) slot.reserve(256); // short results keep their slot's buffer
  }
  // Moves on before handing out a slot, so the text given out last is the last to be overwritten.
  String& Next() {
    index = (index + 1) % Ring_Size;
    return slots[index];
  }
};

// The code page actually used for a locale name: 0 stands for the game's.
int Resolve_Code_Page(const std::string& locale_name) {
  int page = Locale_Code_Page(locale_name);
  // The game's own entry can be empty too (index 7, for example), which gives 0 again and leads to
  // the ANSI page.
  if (page == 0) page = Locale_Code_Page(Game_Locale_Name());
  if (page == 0) page = Ansi_Code_Page;
  return page;
}

// One converter per code page and direction, kept per thread.
struct Converter_Cache {
  struct Entry {
    int page = -1;
    bool to_wide = false;
    iconv_t cd = (iconv_t)-1;
  };
  Entry entries[8];
  int next = 0;
  ~Converter_Cache() {
    for (auto& e : entries)
      if (e.cd != (iconv_t)-1) iconv_close(e.cd);
  }
  iconv_t Get(int page, bool to_wide) {
    for (auto& e : entries)
      if (e.page == page && e.to_wide == to_wide && e.cd != (iconv_t)-1) {
        // A call without buffers puts the converter back in its initial state, so a shift state
        // left by the previous text cannot colour this one.
        iconv(e.cd, nullptr, nullptr, nullptr, nullptr);
        return e.cd;
      }
    char name[32];
    snprintf(name, sizeof name, "CP%d", page);
    // Naming the byte order keeps iconv from writing a byte-order mark in front of the converted
    // text.
    iconv_t cd = to_wide ? iconv_open("UTF-16LE", name) : iconv_open(name, "UTF-16LE");
    if (cd == (iconv_t)-1) return cd;
    // Slots are reused in turn: a ninth pair of page and direction closes the converter opened
    // first. A failed open returns earlier and uses up no slot.
    Entry& e = entries[next];
    next = (next + 1) % 8;
    if (e.cd != (iconv_t)-1) iconv_close(e.cd);
    e.page = page;
    e.to_wide = to_wide;
    e.cd = cd;
    return cd;
  }
};

thread_local Converter_Cache converters;

// Code-page bytes to wide text; bytes the code page does not know become U+FFFD.
void Code_Page_Decode(int page, const char* text, size_t size, std::u16string& out) {
  if (page == 65001) return Utf8_Decode(text, size, out);
  out.clear();
  iconv_t cd = converters.Get(page, true);
  if (cd == (iconv_t)-1) {
    // With no converter for the page, each byte becomes the character of the same value, as in
    // Latin-1.
    for (size_t i = 0; i < size; ++i) out += char16_t((unsigned char)text[i]);
    return;
  }
  out.reserve(size);
  char buffer[1024];
  char* in = const_cast<char*>(text);
  size_t in_left = size;
  while (in_left > 0) {
    char* o = buffer;
    size_t o_left = sizeof buffer;
    size_t r = iconv(cd, &in, &in_left, &o, &o_left);
    // errno is saved at once, because the append below may allocate and change it.
    int error = r == (size_t)-1 ? errno : 0;
    // What was converted before a failure is valid and is kept. E2BIG only means that the
    // 1024-byte buffer is full, so the loop goes on with the rest of the input.
    out.append((const char16_t*)buffer, (sizeof buffer - o_left) / 2);
    if (r != (size_t)-1) break;
    if (error == E2BIG) continue;
    // A failure with every byte taken (a code page that keeps a state at the
    // end): nothing is left to step over.
    if (in_left == 0) break;
    // An invalid or cut-off sequence: one replacement character, then go on
    // after its first byte.
    out += char16_t(0xFFFD);
    ++in;
    --in_left;
    // The reset lets decoding start afresh at the next byte, with nothing remembered of the bad
    // sequence.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
}

// Wide text to code-page bytes; characters the code page lacks become '?'.
void Code_Page_Encode(int page, const char16_t* text, size_t size, std::string& out) {
  if (page == 65001) return Utf8_Encode(text, size, out);
  out.clear();
  iconv_t cd = converters.Get(page, false);
  if (cd == (iconv_t)-1) {
    // Without a converter only units below 0x100 can be written, each as one byte; a surrogate
    // pair gives two '?' here.
    for (size_t i = 0; i < size; ++i) out += text[i] < 0x100 ? char(text[i]) : '?';
    return;
  }
  out.reserve(size * 2);
  char buffer[1024];
  char* in = (char*)const_cast<char16_t*>(text);
  size_t in_left = size * 2;
  while (in_left > 0) {
    char* o = buffer;
    size_t o_left = sizeof buffer;
    size_t r = iconv(cd, &in, &in_left, &o, &o_left);
    int error = r == (size_t)-1 ? errno : 0;
    out.append(buffer, sizeof buffer - o_left);
    if (r != (size_t)-1) break;
    if (error == E2BIG) continue;
    out += '?';
    // Steps over the whole character that failed, so it costs one '?': U+1F600, stored as D83D
    // DE00, skips 4 bytes, a lone surrogate or any other unit 2.
    char16_t c = *(const char16_t*)in;
    size_t skip = 2;
    if (c >= 0xD800 && c < 0xDC00 && in_left >= 4) {
      char16_t d = *(const char16_t*)(in + 2);
      if (d >= 0xDC00 && d < 0xE000) skip = 4;
    }
    if (skip > in_left) skip = in_left;
    in += skip;
    in_left -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
}

size_t Wide_Length(const char16_t* text) {
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

} // namespace

const char* Wide_To_Code_Page(std::string locale_name, const char16_t* text) {
  thread_local Ring<std::string> ring;
  size_t size = Wide_Length(text);
  if (size >= 2 && (text[0] == 0xFEFF || text[0] == 0xFFFE)) ++text, --size;
  std::string& slot = ring.Next();
  Code_Page_Encode(Resolve_Code_Page(locale_name), text, size, slot);
  return slot.c_str();
}

const char16_t* Code_Page_To_Wide(std::string locale_name, const char* text) {
  thread_local Ring<std::u16string> ring;
  std::u16string& slot = ring.Next();
  Code_Page_Decode(Resolve_Code_Page(locale_name), text, strlen(text), slot);
  return slot.c_str();
}

const char16_t* Utf8_To_Wide(const char* text) {
  thread_local Ring<std::u16string> ring;
  std::u16string& slot = ring.Next();
  Utf8_Decode(text, strlen(text), slot);
  return slot.c_str();
}

const char* Wide_To_Utf8(const char16_t* text) {
  thread_local Ring<std::string> ring;
  std::string& slot = ring.Next();
  Utf8_Encode(text, Wide_Length(text), slot);
  return slot.c_str();
}

std::string Code_Page_To_Utf8(std::string locale_name, const char* text, int* length) {
  if (!*text) {
    if (length) *length = 0;
    return std::string();
  }
  // Kept between calls so that its buffer is reused; the result itself is a string of the
  // caller's.
  thread_local std::u16string wide;
  std::string out;
  Code_Page_Decode(Resolve_Code_Page(locale_name), text, strlen(text), wide);
  Utf8_Encode(wide.data(), wide.size(), out);
  if (length) *length = int(out.size());
  return out;
}

const char* Utf8_To_Code_Page(std::string locale_name, const char* text) {
  thread_local Ring<std::string> ring;
  std::u16string wide;
  // The input is decoded before a slot is taken, so it may itself be an earlier result from this
  // ring.
  Utf8_Decode(text, strlen(text), wide);
  std::string& slot = ring.Next();
  Code_Page_Encode(Resolve_Code_Page(locale_name), wide.data(), wide.size(), slot);
  return slot.c_str();
}

namespace {

// The end of the piece of a conversion in pieces that starts at `from`: after
// a byte below 0x80, which ends a character in UTF-8 and in every code page
// of the games (a double-byte character begins with a byte of 0x81 or more).
size_t Piece_End(const std::string& text, size_t from, size_t size) {
  constexpr size_t Piece = size_t(1) << 20;
  // A rest of 1 MiB or less skips the loop and is one piece. A longer one is cut at the first
  // fitting byte from there on, and stays whole if there is none.
  for (size_t i = from + Piece; i < size; ++i)
    if (uint8_t(text[i - 1]) < 0x80) return i;
  return size;
}

template <typename Convert>
bool Convert_In_Pieces(const std::string& text, std::string& out, bool (*go_on)(), Convert convert) {
  out.clear();
  const size_t size = strlen(text.c_str());
  std::u16string wide;
  std::string piece;
  for (size_t from = 0, end = 0; from < size; from = end) {
    if (!go_on()) {
      out.clear();
      return false;
    }
    end = Piece_End(text, from, size);
    convert(text.data() + from, end - from, wide, piece);
    out += piece;
  }
  // Asked once more after the last piece, so a stop during that piece also counts; an empty text
  // asks just this once.
  if (go_on()) return true;
  out.clear();
  return false;
}

} // namespace

bool Code_Page_To_Utf8(const std::string& locale_name, const std::string& text, std::string& out,
                       bool (*go_on)()) {
  // Resolved once, so all pieces use the same page even if the game's index changes meanwhile.
  const int page = Resolve_Code_Page(locale_name);
  return Convert_In_Pieces(text, out, go_on,
                           [page](const char* bytes, size_t n, std::u16string& wide, std::string& piece) {
                             Code_Page_Decode(page, bytes, n, wide);
                             piece.clear();
                             Utf8_Encode(wide.data(), wide.size(), piece);
                           });
}

bool Utf8_To_Code_Page(const std::string& locale_name, const std::string& text, std::string& out,
                       bool (*go_on)()) {
  const int page = Resolve_Code_Page(locale_name);
  return Convert_In_Pieces(text, out, go_on,
                           [page](const char* bytes, size_t n, std::u16string& wide, std::string& piece) {
                             wide.clear();
                             Utf8_Decode(bytes, n, wide);
                             Code_Page_Encode(page, wide.data(), wide.size(), piece);
                           });
}

std::string Escaped_Text_To_Utf8(std::string text, std::string locale_name) {
  size_t size = strlen(text.c_str()); // the text up to its terminator
  // Without a 0x01 byte there is nothing to protect, and the text is converted in one go.
  if (memchr(text.data(), 1, size) == nullptr) return Code_Page_To_Utf8(locale_name, text.c_str());
  std::string out, pending;
  out.reserve(size * 4 + 2);
  size_t i = 0;
  while (i < size) {
    char b = text[i];
    if (b != 1) {
      pending += b;
      ++i;
      continue;
    }
    // Plain bytes are gathered and converted as a run, since converting them singly would split
    // double-byte characters.
    if (!pending.empty()) {
      out += Code_Page_To_Utf8(locale_name, pending.c_str());
      pending.clear();
    }
    unsigned n = i + 1 < size ? (unsigned char)text[i + 1] : 0;
    // A length of 16 or more is not taken as an escape: what was built so far is dropped and the
    // whole text is converted as plain text.
    if (n >= 16) return Code_Page_To_Utf8(locale_name, text.c_str());
    // The length counts itself but not the 0x01: with i = 0 and n = 4, bytes 0 to 4 are copied. A
    // 0x01 at the very end has n = 0 and is copied alone.
    size_t end = i + n + 1;
    if (end > size) end = size; // a length that runs past the end of the text stops there
    if (end < i + 1) end = i + 1;
    out.append(text, i, end - i);
    i = end;
  }
  if (!pending.empty()) out += Code_Page_To_Utf8(locale_name, pending.c_str());
  return out;
}

bool Is_Valid_Utf8(const char* text) {
  if (!text) return false;
  const unsigned char* s = (const unsigned char*)text;
  while (*s) {
    int follow;
    if (*s < 0x80)
      follow = 0;
    else if ((*s & 0xE0) == 0xC0)
      follow = 1;
    else if ((*s & 0xF0) == 0xE0)
      follow = 2;
    else if ((*s & 0xF8) == 0xF0)
      follow = 3;
    else
      return false;
    ++s;
    // A cut-off sequence fails at the terminator, so the scan does not read past the end.
    for (int k = 0; k < follow; ++k, ++s)
      if ((*s & 0xC0) != 0x80) return false; // also the terminator
  }
  return true;
}

std::u16string Replace_All_Wide(std::u16string text, std::u16string search, std::u16string replacement) {
  if (search.empty()) return text;
  size_t p = text.find(search);
  while (p != std::u16string::npos) {
    text.replace(p, search.size(), replacement);
    // Going on behind the inserted text also makes the loop end when the replacement contains the
    // search text, as with "a" to "aa".
    p = text.find(search, p + replacement.size());
  }
  return text;
}

bool Is_Movie_File(std::string file_name) {
  size_t n = file_name.size();
  // The dot must be fourth from the end, so "a.mpeg" fails and ".avi" alone passes.
  if (n < 4 || file_name[n - 4] != '.') return false;
  char ext[4];
  for (int i = 0; i < 3; ++i) {
    char c = file_name[n - 3 + i];
    ext[i] = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  }
  ext[3] = 0;
  return !strcmp(ext, "avi") || !strcmp(ext, "mp4") || !strcmp(ext, "mpg") || !strcmp(ext, "ogv");
}

int Text_Display_Width(const char* text) {
  const unsigned char* s = (const unsigned char*)text;
  size_t size = strlen(text);
  int width = 0;
  size_t i = 0;
  while (i < size) {
    unsigned char b = s[i];
    // Length 0 marks bytes that add no width and are passed singly: control characters, stray
    // continuation bytes and bytes that start no valid sequence.
    int length = b < 0x20    ? 0
                 : b <= 0x7E ? 1
                 : b <= 0xC1 ? 0
                 : b <= 0xDF ? 2
                 : b <= 0xEF ? 3
                 : b <= 0xF4 ? 4
                             : 0;
    if (length == 0) {
      ++i;
      continue;
    }
    if (length == 1) {
      width += 1;
    } else if (length == 3 && i + 2 < size && b == 0xEF &&
               ((s[i + 1] == 0xBD && s[i + 2] >= 0xA6) || s[i + 1] == 0xBE ||
                (s[i + 1] == 0xBF && s[i + 2] <= 0x9F))) {
      // The bytes tested span U+FF66 (EF BD A6) to U+FFDF (EF BF 9F), so half-width Hangul counts
      // 1 as well.
      width += 1;
    } else {
      width += 2;
    }
    i += length;
  }
  return width;
}
