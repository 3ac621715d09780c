/*
 * Fills the placeholders of a text in a single walk over it. Each "%" goes through Parse, which
 * splits it into flags, width, precision and letter; texts and "%s" then go to Append_Text_Value,
 * other numbers to Format_Value. The caller's text is never handed to snprintf: the format strings
 * there are put together from the parsed parts. Message_Conversion_Length uses the same Parse, so
 * both agree on what counts as a conversion.
 */
#include "catalog/message_fill.h"

#include <algorithm>
#include <cstdio>

namespace {

bool Is_Digit(char c) { return c >= '0' && c <= '9'; }

// The parts of one conversion.
struct Conversion {
  size_t length = 0; // 0: not a conversion
  bool left = false, zero = false, plus = false, space = false;
  int width = 0;
  // -1 means that no precision was given; a bare "." gives 0, which Pad and Append_Text_Value
  // treat differently.
  int precision = -1;
  char kind = 0; // d i u x X o c s f e g %
};

Conversion Parse(std::string_view text, size_t at) {
  Conversion c;
  size_t i = at + 1;
  if (i < text.size() && text[i] == '%') {
    c.kind = '%';
    c.length = 2;
    return c;
  }
  for (; i < text.size(); ++i) {
    char f = text[i];
    if (f == '-')
      c.left = true;
    else if (f == '0')
      c.zero = true;
    else if (f == '+')
      c.plus = true;
    else if (f == ' ')
      c.space = true;
    else if (f != '#')
      break;
  }
  // The cap at each digit keeps the int from overflowing and bounds the padding: "%99999d" goes 9,
  // 99, 999, 4096, 4096.
  for (; i < text.size() && Is_Digit(text[i]); ++i) c.width = std::min(c.width * 10 + (text[i] - '0'), 4096);
  if (i < text.size() && text[i] == '.') {
    c.precision = 0;
    for (++i; i < text.size() && Is_Digit(text[i]); ++i)
      c.precision = std::min(c.precision * 10 + (text[i] - '0'), 4096);
  }
  // Length modifiers: h hh l ll L q j z t, and the 64-bit "I64" / "I32".
  if (text.substr(i, 3) == "I64" || text.substr(i, 3) == "I32")
    i += 3;
  else
    while (i < text.size() && (text[i] == 'h' || text[i] == 'l' || text[i] == 'L' || text[i] == 'q' ||
                               text[i] == 'j' || text[i] == 'z' || text[i] == 't'))
      ++i;
  if (i >= text.size()) return c;
  const char k = text[i];
  // An unknown letter leaves the length at 0, so Fill_Message prints the "%" and goes on with the
  // characters after it as plain text.
  if (std::string_view("diuxXocsfFeEgG").find(k) == std::string_view::npos) return c;
  c.kind = k;
  c.length = i + 1 - at;
  return c;
}

std::string Pad(std::string body, const Conversion& c, bool numeric) {
  if (int(body.size()) >= c.width) return body;
  size_t fill = size_t(c.width) - body.size();
  if (c.left) return body + std::string(fill, ' ');
  if (numeric && c.zero && c.precision < 0) {
    // The zeros go between sign and digits: -5 in "%05d" becomes "-0005".
    size_t sign = (!body.empty() && (body[0] == '-' || body[0] == '+' || body[0] == ' ')) ? 1 : 0;
    return body.insert(sign, fill, '0');
  }
  return std::string(fill, ' ') + body;
}

// A text (or a number given to "%s"), cut to the precision of "%s" and padded
// to the width, straight onto `out`: a long text is copied once.
void Append_Text_Value(std::string& out, const Conversion& c, const Message_Value& v) {
  // A local of its own, so that the text `body` points into lives until the append; a real number
  // loses its fraction here.
  const std::string number = v.is_text ? std::string() : std::to_string(v.number);
  std::string_view body = v.is_text ? std::string_view(v.text) : std::string_view(number);
  if (c.kind == 's' && c.precision >= 0 && int(body.size()) > c.precision)
    body = body.substr(0, size_t(c.precision));
  const size_t fill = int(body.size()) < c.width ? size_t(c.width) - body.size() : 0;
  if (!c.left) out.append(fill, ' ');
  out.append(body);
  if (c.left) out.append(fill, ' ');
}

std::string Format_Value(const Conversion& c, const Message_Value& v) {
  char buffer[128];
  std::string flags = std::string(c.plus ? "+" : "") + (c.space ? " " : "");
  // With at most 60 digits an integer fits the buffer; the width is left to Pad.
  std::string precision = c.precision >= 0 ? "." + std::to_string(std::min(c.precision, 60)) : "";
  switch (c.kind) {
  case 'c': return Pad(std::string(1, char(v.number)), c, false);
  case 'f':
  case 'F':
  case 'e':
  case 'E':
  case 'g':
  case 'G':
    std::snprintf(buffer, sizeof buffer, ("%" + flags + precision + c.kind).c_str(),
                  v.is_real ? v.real : double(v.number));
    break;
  // Negative numbers show as 64-bit two's complement: -1 with "%x" gives sixteen "f".
  case 'u':
  case 'x':
  case 'X':
  case 'o':
    std::snprintf(buffer, sizeof buffer, ("%" + precision + "ll" + c.kind).c_str(),
                  (unsigned long long)v.number);
    break;
  default: // d i
    std::snprintf(buffer, sizeof buffer, ("%" + flags + precision + "lld").c_str(), v.number);
    break;
  }
  return Pad(buffer, c, true);
}

} // namespace

size_t Message_Conversion_Length(std::string_view text, size_t at) {
  if (at >= text.size() || text[at] != '%') return 0;
  return Parse(text, at).length;
}

std::string Fill_Message(std::string_view text, std::initializer_list<Message_Value> values) {
  std::string out;
  size_t room = text.size();
  for (const Message_Value& v : values) room += v.is_text ? v.text.size() : 16;
  out.reserve(room);
  auto next = values.begin();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    const Conversion c = Parse(text, i);
    if (c.length == 0) {
      out += '%'; // a lone "%" stands as it is
      continue;
    }
    if (c.kind == '%') {
      out += '%';
    } else if (next != values.end()) {
      // Only here is a value used up, so "%%" and a lone "%" leave it for the next conversion.
      const Message_Value& v = *next++;
      if (c.kind == 's' || v.is_text)
        Append_Text_Value(out, c, v);
      else
        out += Format_Value(c, v);
    }
    // The loop's own ++i takes the last character: for "%5d" this adds 2.
    i += c.length - 1;
  }
  return out;
}
