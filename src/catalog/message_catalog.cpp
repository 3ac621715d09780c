// Placeholder until the message table lands: every key is its own text.
#include "catalog/message_catalog.h"

#include <codecvt>
#include <locale>

int Message_Language = 1;

const char* Message_Text(std::u16string key) {
  static std::string ring[30];
  static int index = 0;
  index = (index + 1) % 30;
  std::string& out = ring[index];
  out.clear();
  for (size_t i = 0; i < key.size(); ++i) {
    char32_t c = key[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < key.size()) c = 0x10000 + ((c - 0xD800) << 10) + (key[++i] - 0xDC00);
    if (c < 0x80) out += char(c);
    else if (c < 0x800) out += char(0xC0 | (c >> 6)), out += char(0x80 | (c & 0x3F));
    else if (c < 0x10000)
      out += char(0xE0 | (c >> 12)), out += char(0x80 | ((c >> 6) & 0x3F)), out += char(0x80 | (c & 0x3F));
    else
      out += char(0xF0 | (c >> 18)), out += char(0x80 | ((c >> 12) & 0x3F)), out += char(0x80 | ((c >> 6) & 0x3F)),
          out += char(0x80 | (c & 0x3F));
  }
  return out.c_str();
}

const char16_t* Message_Text_Wide(std::u16string key) {
  static std::u16string last;
  last = key;
  return last.c_str();
}
