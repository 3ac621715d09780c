#include "data/data_messages.h"

std::string Fill_Message(std::string text, std::initializer_list<std::string> values) {
  size_t from = 0;
  for (const std::string& value : values) {
    size_t at = from;
    while ((at = text.find('%', at)) != std::string::npos) {
      if (at + 1 < text.size() && (text[at + 1] == 's' || text[at + 1] == 'd')) break;
      ++at;
    }
    if (at == std::string::npos) break;
    text.replace(at, 2, value);
    from = at + value.size();
  }
  return text;
}

std::string Number_Text(long long value) { return std::to_string(value); }
