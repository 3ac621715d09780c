#include "text/long_text.h"

#include <cstring>

bool Copy_Long_Text(std::string& into, std::string_view from) {
  into.clear();
  into.reserve(from.size());
  if (Append_Long_Text(into, from)) return true;
  std::string().swap(into);
  return false;
}

bool Append_Long_Text(std::string& into, std::string_view from) {
  return Each_Long_Text_Piece(from.size(), [&](size_t at, size_t bytes) {
    into.append(from.substr(at, bytes));
    return true;
  });
}

bool Grow_Long_Text(std::string& into, size_t size) {
  if (size <= into.size()) return true;
  into.reserve(size);
  return Each_Long_Text_Piece(size - into.size(), [&](size_t, size_t bytes) {
    into.append(bytes, '\0');
    return true;
  });
}

bool Move_Long_Bytes(char* to, const char* from, size_t size) {
  if (to == from) return true;
  // The pieces go from the first, but from the last onto bytes further on
  // that overlap them: no piece overwrites bytes still to move.
  const bool backwards = to > from && to < from + size;
  return Each_Long_Text_Piece(size, [&](size_t at, size_t bytes) {
    if (backwards) at = size - at - bytes;
    std::memmove(to + at, from + at, bytes);
    return true;
  });
}

bool Compare_Long_Texts(std::string_view a, std::string_view b, bool& same) {
  same = a.size() == b.size();
  if (!same) return true;
  return Each_Long_Text_Piece(a.size(), [&](size_t at, size_t bytes) {
    same = a.substr(at, bytes) == b.substr(at, bytes);
    return same;
  });
}

bool Find_In_Long_Text(std::string_view text, std::string_view pattern, size_t& at) {
  at = pattern.empty() ? 0 : std::string_view::npos;
  if (pattern.empty() || pattern.size() > text.size()) return true;
  // Each piece is searched with the bytes of a match that begins in it and
  // ends in the next.
  const size_t reach = pattern.size() - 1;
  return Each_Long_Text_Piece(text.size() - reach, [&](size_t from, size_t bytes) {
    const size_t found = text.substr(from, bytes + reach).find(pattern);
    if (found != std::string_view::npos) at = from + found;
    return found == std::string_view::npos;
  });
}
