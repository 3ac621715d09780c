// Key strings of the data archives, and the layout of our key files.
//
// Every key string is a setting: it has the default value given here and a
// game or a packager may configure another (Archive_Key_Set, e.g. from a
// Game.ini entry). Nothing else in the player holds a key string literal.
//
// Settings (name, default):
//   "DefaultKey"  "QOMVPLEN": appended to key strings shorter than 4 bytes,
//                 and the key string of archives opened without one.
//   "Kind10Key"   30 bytes, "Kind11Key" 40 bytes, "Kind12Key" 45 bytes: the
//                 built-in key strings of the archive kinds 10, 11 and 12.
//                 Each default is made by the key generator below seeded
//                 with Kind10_Seed, Kind11_Seed or Kind12_Seed (one
//                 generator byte per key byte; a zero byte becomes " ").
//
// The settings in force are a live object of the player (The_Archive_Keys):
// a fresh world has the defaults.
//
// The key generator: state := state * 214013 + 2531011 (32 bits); each
// value is bits 16 to 23 of the new state.
//
// Key files ("Game.marl", "GameFile.data", ... beside the executable or in
// the data folder). Both forms are scrambled: every byte but the seed byte
// is combined by XOR with successive generator values, the generator seeded
// with the seed byte; byte i of the file takes the i-th value (the seed byte
// itself consumes one value and stays as stored).
//
//   First form (any of the 40 key-file names):
//     byte 0       seed byte (stored plain)
//     byte 1       marker, Key_File_Marker
//     byte 2       archive extension: index into Key_File_Extensions; 8 or
//                  more keeps the extension in force
//     byte 3       key length, 0 to 63 (0: no key here)
//     byte 16+3i   key byte i (i < length); the file must hold them all
//   Second form ("GameFile.data" in the data folder, read when its first
//   form gives no key): exactly Key_File_Second_Size bytes,
//     byte 8       seed byte (stored plain)
//     byte 9       marker, Key_File_Second_Marker
//     byte 10      key length, 0 to 63
//     byte 32+5i   key byte i
//   The two forms use disjoint places, so one "GameFile.data" can be a first
//   form that gives no key (length 0) and a second form that gives one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr const char* Archive_Default_Key_String_Default = "QOMVPLEN";
constexpr uint32_t Kind10_Seed = 0x1A0A, Kind11_Seed = 0x2B0B, Kind12_Seed = 0x3C0C;
constexpr int Kind10_Key_Length = 30, Kind11_Key_Length = 40, Kind12_Key_Length = 45;

constexpr uint8_t Key_File_Marker = 0xA7;
constexpr int Key_File_Key_Start = 16, Key_File_Key_Step = 3;
constexpr int Key_File_Second_Size = 384;
constexpr int Key_File_Second_Seed_At = 8;
constexpr uint8_t Key_File_Second_Marker = 0x5C;
constexpr int Key_File_Second_Key_Start = 32, Key_File_Second_Key_Step = 5;
constexpr int Key_File_Max_Key = 63;

// The eight extensions a key file may choose (with their dots), in index order.
extern const char* const Key_File_Extensions[8];

// The built-in key string of `length` bytes from the generator seeded with `seed`.
std::string Archive_Built_In_Key(uint32_t seed, int length);

struct Archive_Key_Settings {
  std::string default_key = Archive_Default_Key_String_Default;               // "DefaultKey"
  std::string kind_10 = Archive_Built_In_Key(Kind10_Seed, Kind10_Key_Length); // "Kind10Key"
  std::string kind_11 = Archive_Built_In_Key(Kind11_Seed, Kind11_Key_Length); // "Kind11Key"
  std::string kind_12 = Archive_Built_In_Key(Kind12_Seed, Kind12_Key_Length); // "Kind12Key"
  bool operator==(const Archive_Key_Settings&) const = default;
};

// The settings in force.
const Archive_Key_Settings& Archive_Keys();
// Sets one key string by its setting name; false for an unknown name or an
// empty value (a key setting is never empty).
bool Archive_Key_Set(const std::string& name, const std::string& value);
// Every key string back to its default.
void Archive_Keys_Reset();

// The key generator: `count` values from `seed`, after skipping `skip`.
std::vector<uint8_t> Key_Generator_Bytes(uint32_t seed, size_t count, size_t skip = 0);

// What a key file gives.
struct Key_File_Content {
  bool valid = false; // the marker holds
  int extension = -1; // index into Key_File_Extensions, -1 to keep
  std::string key;    // possibly empty
};
// Reads the first form from a file's bytes.
Key_File_Content Key_File_Decode_First(const std::vector<uint8_t>& bytes);
// Reads the second form ("GameFile.data").
Key_File_Content Key_File_Decode_Second(const std::vector<uint8_t>& bytes);
