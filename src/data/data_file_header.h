// The header that every game data file and every save file begins with: it
// says whether the body is plain, scrambled, or scrambled with a protection
// block, and holds three seed bytes, a check byte and a text-encoding flag.
//
// The 10-byte header of the .dat files (databases, CommonEvent.dat,
// TileSetData.dat, Game.dat):
//   plain      bytes 1,4,5,7 = 'M','A','R','L' and byte 8 = the kind letter
//   protected  bytes 1,5,7   = 'P','T','K'; the body begins, after
//              descrambling, with a protection block (5 bytes, int32 n, n bytes)
//   scrambled  every other header
// Seeds at bytes 0, 3, 9, check byte at 2, text flag at 6 ('U' = UTF-8);
// Game.dat keeps its seeds at 0, 8, 6 and its flag at 9, and has no check.
//
// The 20-byte header of map files (.mps) and save files (.sav): seeds at 0,
// 3, 9, check byte at 2; a map is plain when bytes 10..14 are "MARLM" and has
// its text flag at 16; a save is always scrambled and has its flag at 6.
#pragma once

#include <cstdint>
#include <string>

struct Byte_Cursor;

// The scrambler's constants. They are part of the file format: every file the
// player or its tools wrote with them must keep reading, so they never change.
// Pass k visits every Scramble_Steps[k]-th byte of the body; each visited byte
// is XORed with the low 8 bits of one C run-time draw shifted right by
// Scramble_Shift (the draws are 15 bits, so 5 high bits of each draw remain).
constexpr int Scramble_Steps[3] = {1, 3, 7};
constexpr int Scramble_Shift = 10;

constexpr int32_t Dat_Header_Size = 10;
constexpr int32_t Map_Save_Header_Size = 20;

enum Data_File_Form { Data_File_Plain = 0, Data_File_Protected = 1, Data_File_Scrambled = 2 };

// Which header a file has.
enum Data_File_Kind {
  Data_File_Kind_Dat = 0,      // databases, CommonEvent.dat, TileSetData.dat
  Data_File_Kind_Game_Dat = 1, // Game.dat (own seed and flag bytes, no check)
  Data_File_Kind_Map = 2,      // .mps
  Data_File_Kind_Save = 3,     // .sav
};

struct Data_File_Header {
  Data_File_Form form = Data_File_Plain;
  uint8_t seeds[3] = {0, 0, 0}; // seed 1, 2, 3
  uint8_t check = 0;            // 8-bit sum of the plain body over the damage-tested range
  bool utf8 = false;            // the file's strings are UTF-8
  int32_t body_start = 0;       // first byte after the header (10 or 20)

  bool Has_Seeds() const { return seeds[0] != 0 || seeds[1] != 0 || seeds[2] != 0; }
};

// The form of a 10-byte .dat header for a reader of kind letter 'M' or 'C'.
Data_File_Form Dat_Header_Form(const uint8_t* header, char kind_letter);

// Reads the header at the start of `bytes`. False when the file is shorter
// than its header (a damaged file, never read further).
bool Parse_Data_File_Header(const uint8_t* bytes, int32_t size, Data_File_Kind kind, char kind_letter,
                            Data_File_Header& out);

// Scrambles or descrambles buffer[start, end) in place (its own inverse).
// mode < 0: store the 8-bit sum of the range into *check_slot before
// scrambling; 0: no sum; > 0: after descrambling compare the sum with
// *check_slot and, when it differs, report the file as damaged and end the
// program with exit code 1 (the file keeps its name). Seed count 0..3; when
// every seed is 0 nothing happens at all. Reseeds the C run-time generator.
// `go_on`, when given, is asked before each piece of a pass (a million bytes
// visited): false, with the range half done, as soon as it says no.
bool Descramble_Data_File(uint8_t* buffer, int start, int end, int seed_count, const uint8_t* seeds, int mode,
                          uint8_t* check_slot, std::string file_name, bool (*go_on)() = nullptr);

// 8-bit sum of buffer[start, end).
uint8_t Data_File_Sum(const uint8_t* buffer, int start, int end);

// Shows the damage report for a game data file and ends the program with
// exit code 1. The dirty save slots are written first.
[[noreturn]] void Report_Damaged_Data_File(const std::string& file_name);

// Frame of a data-file read, after the cursor holds the whole file (Attach or
// Load_File): reads the header, descrambles the body when the header asks for
// it, sets the cursor's utf8 flag and moves it to the body. False for a file
// shorter than its header.
bool Begin_Data_File_Body(Byte_Cursor& cursor, Data_File_Kind kind, char kind_letter,
                          Data_File_Header& header);

// Skips the protection block at the cursor (5 bytes, int32 n, n bytes);
// false when it does not fit in the file.
bool Skip_Protection_Block(Byte_Cursor& cursor);

// The damage test after the body was parsed: when the header has a nonzero
// seed, the sum from the body's start to the cursor's position must equal the
// check byte; otherwise the file is reported and the program ends (exit 1).
void Test_Data_File_Damage(const Byte_Cursor& cursor, const Data_File_Header& header,
                           const std::string& file_name);
// The same test with a result instead of the report (saves, tools).
bool Data_File_Damage_Test_Passes(const Byte_Cursor& cursor, const Data_File_Header& header);
