// Key-string settings and the key-file forms.
#include "data/archive_keys.h"

#include "shell/globals.h"

// Holds the key strings in force and reads keys out of key files. Key_Generator_Bytes supplies the
// bytes for both the built-in key strings and the pad that Descramble removes. Each key-file
// decoder checks the size, descrambles a copy, then tests marker and length before it sets valid,
// so a refused file yields an empty result. The settings live in the shared The_Archive_Keys,
// which Archive_Make_Key consults for short key strings.
const char* const Key_File_Extensions[8] = {".marl",   ".data",    ".pak", ".bin",
                                            ".assets", ".content", ".res", ".resource"};

std::vector<uint8_t> Key_Generator_Bytes(uint32_t seed, size_t count, size_t skip) {
  std::vector<uint8_t> out(count);
  uint32_t state = seed;
  for (size_t i = 0; i < skip + count; ++i) {
    // The state wraps at 32 bits, which the sequence relies on. Seed 0 gives state 2531011, whose
    // bits 16 to 23 are 38.
    state = state * 214013u + 2531011u;
    if (i >= skip) out[i - skip] = uint8_t(state >> 16);
  }
  return out;
}

std::string Archive_Built_In_Key(uint32_t seed, int length) {
  std::vector<uint8_t> bytes = Key_Generator_Bytes(seed, size_t(length));
  std::string key;
  // Replacing zero bytes keeps the string whole for readers that stop at a zero, as
  // Archive_Make_Key does when given no length.
  for (uint8_t b : bytes) key += b == 0 ? ' ' : char(b);
  return key;
}

namespace {

std::vector<uint8_t> Descramble(const std::vector<uint8_t>& bytes, size_t seed_at) {
  std::vector<uint8_t> plain = bytes;
  // Callers must have checked that seed_at lies inside bytes.
  std::vector<uint8_t> pad = Key_Generator_Bytes(bytes[seed_at], bytes.size());
  for (size_t i = 0; i < plain.size(); ++i)
    if (i != seed_at) plain[i] ^= pad[i];
  return plain;
}

} // namespace

const Archive_Key_Settings& Archive_Keys() { return The_Archive_Keys; }

bool Archive_Key_Set(const std::string& name, const std::string& value) {
  if (value.empty()) return false;
  Archive_Key_Settings& s = The_Archive_Keys;
  if (name == "DefaultKey")
    s.default_key = value;
  else if (name == "Kind10Key")
    s.kind_10 = value;
  else if (name == "Kind11Key")
    s.kind_11 = value;
  else if (name == "Kind12Key")
    s.kind_12 = value;
  else
    return false;
  return true;
}

void Archive_Keys_Reset() { The_Archive_Keys = Archive_Key_Settings(); }

Key_File_Content Key_File_Decode_First(const std::vector<uint8_t>& bytes) {
  Key_File_Content result;
  if (bytes.size() < 4) return result;
  std::vector<uint8_t> plain = Descramble(bytes, 0);
  if (plain[1] != Key_File_Marker) return result;
  int length = plain[3];
  if (length > Key_File_Max_Key) return result;
  // The last key byte must exist: length 5 puts it at 16 + 3 * 4 = 28, so 29 bytes are needed.
  if (length > 0 && size_t(Key_File_Key_Start + Key_File_Key_Step * (length - 1)) >= plain.size())
    return result;
  result.valid = true;
  result.extension = plain[2] < 8 ? plain[2] : -1;
  for (int i = 0; i < length; ++i) result.key += char(plain[Key_File_Key_Start + Key_File_Key_Step * i]);
  return result;
}

Key_File_Content Key_File_Decode_Second(const std::vector<uint8_t>& bytes) {
  Key_File_Content result;
  if (bytes.size() != size_t(Key_File_Second_Size)) return result;
  std::vector<uint8_t> plain = Descramble(bytes, Key_File_Second_Seed_At);
  if (plain[Key_File_Second_Seed_At + 1] != Key_File_Second_Marker) return result;
  int length = plain[Key_File_Second_Seed_At + 2];
  // This limit also bounds the reads below: the last possible key byte is at 32 + 5 * 62 = 342,
  // inside the 384 bytes.
  if (length > Key_File_Max_Key) return result;
  result.valid = true;
  for (int i = 0; i < length; ++i)
    result.key += char(plain[Key_File_Second_Key_Start + Key_File_Second_Key_Step * i]);
  return result;
}
