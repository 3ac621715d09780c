// Text conversions between the game's code pages, UTF-8 and wide (UTF-16)
// text, and small text tests (valid UTF-8, safe paths, movie names, display
// width).
//
// The conversions hand back their results in rings of ten result strings:
// a pointer stays valid until the same conversion has been called ten more
// times on the same thread. Each thread has its own rings, so the download
// worker never takes a slot that the game thread still reads.
#pragma once

#include "platform/utf8.h"
#include "shell/globals.h"

#include <cstddef>
#include <string>

// Locale names indexed by the game's code-page index; the code page is the
// number after the first '.', an empty name means the system's ANSI code page.
extern const char* const Locale_Names[10];
constexpr int Locale_Name_Count = 10;

// The game's code-page index, set by every read of Game.dat (1 at start).

// The code page that stands for the system's ANSI code page (an empty locale
// name, or code page 0). The player has no system code page of its own, so it
// is the game's: 932 unless a setting changes it.

// The locale name for the game's code-page index; an index outside the table
// falls back to the game's default entry (1).
const char* Game_Locale_Name();

// The code page of a locale name ("jpn_jpn.932" gives 932, "" gives 0).
int Locale_Code_Page(const std::string& locale_name);

// Text of a wide string in the locale's code page; a leading byte-order mark
// of a text of two or more characters is dropped.
const char* Wide_To_Code_Page(std::string locale_name, const char16_t* text);
const char16_t* Code_Page_To_Wide(std::string locale_name, const char* text);
const char16_t* Utf8_To_Wide(const char* text);
const char* Wide_To_Utf8(const char16_t* text);
// UTF-8 of a code-page text; `length`, when given, receives its byte count.
std::string Code_Page_To_Utf8(std::string locale_name, const char* text, int* length = nullptr);
const char* Utf8_To_Code_Page(std::string locale_name, const char* text);
// The same two conversions of a long text (up to its first zero byte) in
// pieces of about 1 MiB, cut after a byte below 0x80 (which ends a character
// in UTF-8 and in every code page of the games), asking `go_on` before each
// piece: false, with `out` empty, as soon as it says no. The result is the
// one of the forms above.
bool Code_Page_To_Utf8(const std::string& locale_name, const std::string& text, std::string& out,
                       bool (*go_on)());
bool Utf8_To_Code_Page(const std::string& locale_name, const std::string& text, std::string& out,
                       bool (*go_on)());
// Like Code_Page_To_Utf8, but escape sequences (0x01, a length byte n, then
// n - 1 bytes) pass through unchanged.
std::string Escaped_Text_To_Utf8(std::string text, std::string locale_name);

// Structural UTF-8 test (no overlong or surrogate test); null gives false.
bool Is_Valid_Utf8(const char* text);

// Every occurrence of `search` replaced; inserted text is not searched again.
// An empty search text leaves the text as it is.
std::u16string Replace_All_Wide(std::u16string text, std::u16string search, std::u16string replacement);

// True for names ending in .avi, .mp4, .mpg or .ogv in any case.
bool Is_Movie_File(std::string file_name);

// Width of a UTF-8 text in half-width units (half-width katakana count 1,
// other multi-byte characters 2).
int Text_Display_Width(const char* text);
