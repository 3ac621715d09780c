// What a string kept by the game takes in memory, as the limit of the
// strings scripts keep counts it.
#pragma once

#include <cstddef>
#include <string>

// Its capacity once the text lies outside the string object (a string keeps
// its capacity when a shorter text replaces it), else its length.
inline size_t Held_String_Bytes(const std::string& text) {
  return text.capacity() > std::string().capacity() ? text.capacity() : text.size();
}

// Puts `text` into a kept string, which then holds little more than the text
// needs: a long text replaced by a short one gives its memory back, and a
// longer one takes what it needs, no more (the total counts `text.size()`).
inline void Keep_String(std::string& kept, const std::string& text) {
  if (kept.capacity() > 2 * text.size() + 64 || kept.capacity() < text.size())
    std::string(text).swap(kept);
  else
    kept = text;
}
