// UTF-8 and UTF-16: the encoding of one code point, shared by the platform
// and the text conversions above it, and the whole-text conversions between
// the two, which need no code page.
#pragma once

#include <cstddef>
#include <string>

inline void Append_Utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// UTF-8 bytes to UTF-16; a broken sequence becomes one U+FFFD up to the first
// byte that does not continue it.
void Utf8_Decode(const char* text, size_t size, std::u16string& out);
// UTF-16 to UTF-8 bytes; an unpaired surrogate becomes U+FFFD.
void Utf8_Encode(const char16_t* text, size_t size, std::string& out);

// Convenience forms for std::string / std::u16string owners.
std::u16string Utf8_To_U16(const std::string& text);
std::string U16_To_Utf8(const std::u16string& text);
