// Text control codes and the escape form of game text.
//
// Game text is typed with backslash codes (\v[5], \c[2], ...) and the tags
// "<L>", "<C>", "<R>". Expansion turns every display code into an escape: the
// byte 0x01, a length byte L counting the bytes after the marker (itself
// included), a code byte and L - 2 argument bytes. Argument numbers are
// base-64 digits, most significant first, each stored as digit + 14, so no
// argument byte is 0x00, 0x01, a line feed or a carriage return. Some escapes
// end with a further 0x01 ("tail") covered by L.
//
// A damaged escape never stalls a scan: a marker whose length byte is below 2
// (or missing) is one plain byte, and an escape running past the end of the
// text ends the text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Escape codes.
enum Escape_Code : int {
  Escape_Backslash = 1,
  Escape_Colour = 2,
  Escape_Size = 3,
  Escape_Line_Height = 4,
  Escape_Edge_On = 5,
  Escape_Edge_Off = 6,
  Escape_Spacing = 7,
  Escape_Ruby = 9,
  Escape_Instant_Off = 11,
  Escape_Speed = 12,
  Escape_Wait = 14,
  Escape_Pause = 15,
  Escape_No_Key = 16,
  Escape_Font = 17,
  Escape_Line_Spacing = 18,
  Escape_Left = 19,
  Escape_Centre = 20,
  Escape_Right = 21,
  Escape_Icon = 22,
  Escape_Image = 23,
  Escape_Move_X = 24,
  Escape_Move_Y = 25,
  Escape_Anti_Alias_On = 26,
  Escape_Anti_Alias_Off = 27,
  Escape_Pen_X = 29,
  Escape_Pen_Y = 30,
  Escape_Icon_Sharp = 31,
  Escape_Instant_On = 32,
  Escape_Edge_Colour = 33,
  Escape_Image_Sharp = 34,
  Escape_Edge_Width = 35,
  Escape_Shadow_Colour = 36,
  Escape_Image_Size = 37,
  Escape_Line_Start = 38,
  Escape_Size_Add = 39,
  Escape_Shadow_On = 40,
  Escape_Shadow_Off = 41,
  Escape_Code_Limit = 42,
};

// How an escape's arguments are stored.
enum Escape_Argument : int {
  Argument_None,
  Argument_Two_Digits,      // two base-64 digits
  Argument_Two_Digits_Tail, // two digits, then 0x01
  Argument_Three_Digits,
  Argument_Three_Digits_Tail,
  Argument_Byte_120,     // one byte, value + 120
  Argument_Byte_14_Tail, // one byte, value + 14, then 0x01
};

// The fixed leading bytes of an escape: its length byte and argument layout;
// length 0 for codes that are not used.
struct Escape_Template {
  uint8_t length;
  Escape_Argument argument;
};
const Escape_Template& Escape_Template_Of(int code);

// The escape of a code with its argument value (ignored by codes without one).
std::string Make_Escape(int code, int value = 0);
// The same escape written into `out`; its size in bytes (at most 7), 0 for a
// code without an escape.
constexpr size_t Escape_Max_Size = 7;
size_t Write_Escape(char (&out)[Escape_Max_Size], int code, int value = 0);
// The argument value of the escape starting at `at` (its marker), decoded by
// its code's layout; 0 for a code without an argument or a damaged escape.
int Escape_Value(const std::string& text, size_t at);
// Bytes the escape at `at` takes, marker included: L + 1, or 1 for a damaged
// length byte, or 0 when the escape runs past the end of the text.
size_t Escape_Size_At(const std::string& text, size_t at);

// Token kinds the scanner reports (value codes are kinds 10 to 52).
enum Text_Code_Kind : int {
  Kind_Backslash = 1,
  Kind_Unknown = 2,
  Kind_Variable = 10, // 11..19: \v1[ .. \v9[
  Kind_String_Variable = 20,
  Kind_Self = 30,
  Kind_Common_Self = 31,
  Kind_System = 40,
  Kind_System_String = 41,
  Kind_User_Db = 50,
  Kind_Changeable_Db = 51,
  Kind_System_Db = 52,
  Kind_Line_Break = 100,
  Kind_Colour = 101,
  Kind_Font = 102,
  Kind_Size = 103,
  Kind_Line_Height = 104,
  Kind_Edge_On = 105,
  Kind_Edge_Off = 106,
  Kind_Spacing = 107,
  Kind_Ruby = 108,
  Kind_Instant_On = 112,
  Kind_Instant_Off = 113,
  Kind_Speed = 114,
  Kind_Wait = 116,
  Kind_Pause = 117,
  Kind_No_Key = 120,
  Kind_Line_Spacing = 122,
  Kind_Left = 123,
  Kind_Centre = 124,
  Kind_Right = 125,
  Kind_Icon = 126,
  Kind_Image = 127,
  Kind_Move_X = 130,
  Kind_Move_Y = 131,
  Kind_Anti_Alias_On = 132,
  Kind_Anti_Alias_Off = 133,
  Kind_Pen_X = 135,
  Kind_Pen_Y = 136,
  Kind_Icon_Sharp = 137,
  Kind_Edge_Colour = 141,
  Kind_Image_Sharp = 142,
  Kind_Edge_Width = 143,
  Kind_Shadow_Colour = 144,
  Kind_Image_Size = 145,
  Kind_Line_Start = 146,
  Kind_Size_Add = 147,
  Kind_Shadow_On = 148,
  Kind_Shadow_Off = 149,
  Kind_Picture_Name = 150,
};

// The typed name of a kind after its backslash ("v[", "cself[", "sh+"; "<L>"
// for the tags without a backslash); empty for kinds 1, 2 and 100.
std::string_view Text_Code_Name(int kind);

// Appends one (kind, byte position) pair per code found, in text order; with
// `values_only` only the value codes (kinds 10 to 52). A code is found by
// the byte after its backslash, among the few names that begin with it. A
// text longer than a mebibyte is scanned in pieces, and a request to end the
// program stops the scan between them.
void Scan_Text_Codes(const std::string& text, std::vector<int32_t>& kinds, std::vector<int32_t>& positions,
                     bool values_only);
// The same pairs as one list.
struct Text_Code_Token {
  int32_t kind, position;
};
void Scan_Text_Codes(const std::string& text, std::vector<Text_Code_Token>& tokens, bool values_only);
// The same into `tokens`, which holds `capacity`: the first `capacity` pairs
// are written, the count of all is returned.
size_t Scan_Text_Codes(const std::string& text, Text_Code_Token* tokens, size_t capacity, bool values_only);
// False when the text holds none of the bytes a code or an escape begins
// with (a backslash, "<", a carriage return, 0x01): the scan finds nothing.
bool Has_Text_Codes(std::string_view text);
// Display escapes back into typed codes; five-byte escapes are dropped;
// escapes of three, four and six bytes stay.
std::string Escape_Forms_To_Text(std::string text);
// The same, then every line feed becomes a backslash and "n".
std::string Escape_Forms_To_Text_Single_Line(std::string text);
// Every backslash escape becomes a plain backslash.
std::string Backslash_Escapes_To_Text(std::string text);
// The text without escapes (ruby keeps its base, images lose their names).
// A text longer than a mebibyte is turned in pieces, and a request to end
// the program stops the turning between them: the text is then cut short.
std::string Escaped_To_Plain_Text(const std::string& text);
// The start of that plain text: the turning stops at the first character
// that begins once at least `bytes` bytes are out, the rest of the text not
// looked at; all of it when it is shorter. `whole` (may be null) tells
// whether the whole text was turned (not when a request to end stopped it).
std::string Escaped_To_Plain_Text_Start(const std::string& text, size_t bytes, bool* whole);
// Position of the pattern from `start`, or -1; patterns of one to three bytes
// skip escapes (unless they begin with 0x01 themselves).
int32_t Find_In_Escaped_Text(const std::string& text, const std::string& pattern, int32_t start);
// The text after removing the pattern as a search from the start after each
// removal removes it: the first match of Find_In_Escaped_Text from 0 is
// removed, and again, until none is left, so a removal that joins the text
// around it into a new match removes that one too. Linear in the text.
// `go_on`, when given, is asked every 65,536 steps (a removal, a comparison
// or a run of bytes between them): when it says no, the removal stops there
// and its text is incomplete.
std::string Remove_All_In_Escaped_Text(const std::string& text, const std::string& pattern,
                                       bool (*go_on)() = nullptr);
// Replaces every old two-byte escape (0x01 and a code byte) by the current
// escape sequence; a text without 0x01 comes back unchanged.
std::string Upgrade_Escape_Form(std::string text);

// Bytes of the UTF-8 character starting with `lead` (1 for a stray byte).
int Utf8_Char_Bytes(unsigned char lead);
