/*
 * Converts whole texts between UTF-8 and UTF-16 in one forward pass, putting U+FFFD in place of
 * malformed input instead of failing. The pointer forms clear `out` before reading, so the source
 * must not lie inside it; the string forms wrap them with a fresh result.
 */
#include "platform/utf8.h"

void Utf8_Decode(const char* text, size_t size, std::u16string& out) {
  out.clear();
  out.reserve(size);
  const unsigned char* s = (const unsigned char*)text;
  size_t i = 0;
  while (i < size) {
    unsigned char b = s[i];
    if (b < 0x80) {
      out += char16_t(b);
      ++i;
      continue;
    }
    int need = 0;
    char32_t c = 0, min = 0;
    // C0, C1 and F5 upwards can't start valid UTF-8; like stray continuation bytes, they leave
    // `need` at 0.
    if (b >= 0xC2 && b <= 0xDF)
      need = 1, c = b & 0x1F, min = 0x80;
    else if (b >= 0xE0 && b <= 0xEF)
      need = 2, c = b & 0x0F, min = 0x800;
    else if (b >= 0xF0 && b <= 0xF4)
      need = 3, c = b & 0x07, min = 0x10000;
    if (need == 0) {
      out += char16_t(0xFFFD);
      ++i;
      continue;
    }
    size_t j = 1;
    for (; j <= size_t(need) && i + j < size && (s[i + j] & 0xC0) == 0x80; ++j)
      c = (c << 6) | (s[i + j] & 0x3F);
    // `min` rejects overlong forms: E0 80 80 decodes to 0, below 0x800.
    if (j <= size_t(need) || c < min || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
      out += char16_t(0xFFFD);
      i += j; // the broken sequence up to the first byte that does not continue it
      continue;
    }
    i += j;
    if (c >= 0x10000) {
      // U+1F600 leaves 0xF600 here, giving the pair D83D DE00.
      c -= 0x10000;
      out += char16_t(0xD800 + (c >> 10));
      out += char16_t(0xDC00 + (c & 0x3FF));
    } else {
      out += char16_t(c);
    }
  }
}

void Utf8_Encode(const char16_t* text, size_t size, std::string& out) {
  out.clear();
  // Three bytes per unit is the worst case, since a surrogate pair makes four from two.
  out.reserve(size * 3);
  for (size_t i = 0; i < size; ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00) {
      if (i + 1 < size && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
        ++i;
      } else {
        c = 0xFFFD;
      }
    } else if (c >= 0xDC00 && c < 0xE000) {
      c = 0xFFFD;
    }
    Append_Utf8(out, c);
  }
}

std::u16string Utf8_To_U16(const std::string& text) {
  std::u16string out;
  Utf8_Decode(text.data(), text.size(), out);
  return out;
}

std::string U16_To_Utf8(const std::u16string& text) {
  std::string out;
  Utf8_Encode(text.data(), text.size(), out);
  return out;
}
