// Whole-text work on the way from a script to a layout (copies, moves,
// comparisons and searches of texts as long as a string may be) in pieces
// of a mebibyte. The request to end the program, asked before each piece,
// stops it, as the layout stops between its own pieces: work that comes
// after the request does none of it. Work of one piece or less is never
// stopped. Each says whether it ran to its end.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/process.h"

constexpr size_t Long_Text_Piece = size_t(1) << 20;

// work(at, bytes) for the pieces of `size` bytes, from the first, until it
// returns false (done early). False when a request to end stopped it.
template <class Work> bool Each_Long_Text_Piece(size_t size, Work work) {
  const bool long_work = size > Long_Text_Piece;
  for (size_t at = 0; at < size; at += Long_Text_Piece) {
    if (long_work && !Process_Work_Goes_On()) return false;
    if (!work(at, size - at < Long_Text_Piece ? size - at : Long_Text_Piece)) break;
  }
  return true;
}

// `into` := `from` (which never lies in `into`). Cut short, `into` is left
// empty.
bool Copy_Long_Text(std::string& into, std::string_view from);
// `from` appended to `into` (never lying in it). Cut short, `into` holds
// what it held and a part of `from`.
bool Append_Long_Text(std::string& into, std::string_view from);
// `into` grown to `size` bytes with zero bytes. Cut short, it has grown a
// part of the way.
bool Grow_Long_Text(std::string& into, size_t size);
// `size` bytes from `from` to `to`, which may overlap (as memmove). Cut
// short, a part has moved.
bool Move_Long_Bytes(char* to, const char* from, size_t size);
// Whether the two texts hold the same bytes, into `same`.
bool Compare_Long_Texts(std::string_view a, std::string_view b, bool& same);
// The first position of `pattern` in `text` (npos when there is none), into
// `at`.
bool Find_In_Long_Text(std::string_view text, std::string_view pattern, size_t& at);
