/*
 * Walks a byte buffer item by item, either reading bytes that were attached or loaded, or building
 * output. Reads pass through Take, which tests the range before position moves, and writes that
 * store bytes pass through Room, which finds or makes the space. A failure sets overrun, and the
 * flag stays up until the next successful Attach or Begin_Write, so a caller can parse several
 * items and test once. The flag does not block later calls: a smaller read after a failed one can
 * still succeed and move the cursor.
 */
#include "data/cursor.h"

#include <cerrno>
#include <cstring>
#include <limits>

#include "data/file_layer.h"
#include "data/text_convert.h"

// The choice is made at the call: a reference already held does not follow a later change of
// Use_Save_Cursor.
Byte_Cursor& Selected_Cursor() { return Use_Save_Cursor ? Save_Cursor : Data_File_Cursor; }

Byte_Cursor& Cursor_For_Selector(int selector) { return selector == 0 ? Data_File_Cursor : Save_Cursor; }

std::string Cursor_Code_Page_To_Utf8(const std::string& bytes, bool escaped) {
  if (bytes.empty()) return std::string();
  if (escaped) return Escaped_Text_To_Utf8(bytes, Game_Locale_Name());
  return Code_Page_To_Utf8(Game_Locale_Name(), bytes.c_str());
}

void Byte_Cursor::Attach(const uint8_t* bytes, int32_t size) {
  storage.clear();
  // One pointer serves reading and writing, so const is dropped here; a later in-place descramble
  // or write changes the caller's own bytes.
  buffer = const_cast<uint8_t*>(bytes);
  bound = bytes ? (size < 0 ? 0 : size) : 0;
  position = 0;
  overrun = 0;
  last_item_size = 0;
}

bool Byte_Cursor::Attach(std::vector<uint8_t>&& bytes) {
  if (bytes.size() > size_t(std::numeric_limits<int32_t>::max())) {
    Release();
    position = 0;
    // The byte count does not fit the int32 bound, so the cursor is left empty and marked, and
    // later reads of one byte or more fail too.
    overrun = 1;
    return false;
  }
  storage = std::move(bytes);
  // Taken after the move, since the pointer must be the one storage now holds; Room compares the
  // two to tell owned bytes from attached ones.
  buffer = storage.data();
  bound = int32_t(storage.size());
  position = 0;
  overrun = 0;
  last_item_size = 0;
  return true;
}

bool Byte_Cursor::Load_File(const std::string& path) {
  int error = 0;
  return Load_File(path, error);
}

bool Byte_Cursor::Load_File(const std::string& path, int& error) {
  std::vector<uint8_t> bytes;
  if (!File_Read_All(path, bytes, error)) {
    Release();
    position = 0;
    return false;
  }
  if (Attach(std::move(bytes))) return true;
  // The read itself succeeded and only Attach refused the size, so the reason is set here.
  error = EFBIG;
  return false;
}

void Byte_Cursor::Begin_Write() {
  storage.clear();
  // A null buffer counts as owned in Room, which lets the first write allocate.
  buffer = nullptr;
  bound = 0;
  position = 0;
  overrun = 0;
  last_item_size = 0;
}

void Byte_Cursor::Release() {
  // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
  std::vector<uint8_t>().swap(storage);
  buffer = nullptr;
  bound = 0;
}

int32_t Byte_Cursor::Remaining() const {
  if (position < 0 || position >= bound) return 0;
  return bound - position;
}

bool Byte_Cursor::Can_Hold(int64_t count, int64_t item_size) const {
  if (count < 0 || item_size < 0) return false;
  if (item_size == 0 || count == 0) return true;
  // Dividing avoids the overflow that count * item_size could have. With 10 bytes left and items
  // of 4, 10 / 4 = 2, so 2 fit and 3 do not.
  return count <= int64_t(Remaining()) / item_size;
}

bool Byte_Cursor::Take(int32_t n) {
  // The sum is made in 64 bits because position + n can pass the int32 range when n comes from a
  // damaged file.
  if (n < 0 || position < 0 || int64_t(position) + n > int64_t(bound) || (n > 0 && !buffer)) {
    overrun = 1;
    return false;
  }
  return true;
}

uint8_t Byte_Cursor::Read_UInt8() {
  if (!Take(1)) return 0;
  uint8_t v = buffer[position];
  last_item_size = 1;
  position += 1;
  return v;
}

int8_t Byte_Cursor::Read_Int8() { return int8_t(Read_UInt8()); }

uint16_t Byte_Cursor::Read_UInt16() {
  if (!Take(2)) return 0;
  uint16_t v = uint16_t(buffer[position] | (buffer[position + 1] << 8));
  last_item_size = 2;
  position += 2;
  return v;
}

int16_t Byte_Cursor::Read_Int16() { return int16_t(Read_UInt16()); }

int32_t Byte_Cursor::Peek_Int32() {
  if (!Take(4)) return 0;
  const uint8_t* p = buffer + position;
  // Each byte is widened to unsigned before its shift, so a top byte of 0x80 or more does not
  // overflow a signed int. The bytes 6C 38 0C 03 give 0x030C386C.
  return int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24));
}

int32_t Byte_Cursor::Read_Int32() {
  if (!Take(4)) return 0;
  int32_t v = Peek_Int32();
  last_item_size = 4;
  position += 4;
  return v;
}

bool Byte_Cursor::Read_Block(void* out, int32_t n) {
  if (!Take(n)) {
    // The caller's memory is zeroed on failure so that it never goes on with uninitialised bytes.
    if (out && n > 0) std::memset(out, 0, size_t(n));
    return false;
  }
  if (n > 0) std::memcpy(out, buffer + position, size_t(n));
  last_item_size = n;
  position += n;
  return true;
}

bool Byte_Cursor::Skip(int32_t n) {
  if (!Take(n)) return false;
  position += n;
  return true;
}

std::string Byte_Cursor::Read_Raw_String() {
  int32_t start = position;
  int32_t n = Read_Int32();
  // Also taken when overrun was set before this call; the count has then been consumed if it could
  // be read.
  if (overrun) return std::string();
  if (!Take(n)) {
    // Back to the count, so a string that does not fit leaves the cursor where it began. A
    // negative count ends here as well.
    position = start;
    return std::string();
  }
  const char* text = reinterpret_cast<const char*>(buffer + position);
  // The search for the NUL stops at n, as the file may hold none. A count of 3 with 'a', 'b', NUL
  // gives "ab" and moves the cursor 7 bytes in all.
  size_t length = n > 0 ? strnlen(text, size_t(n)) : 0;
  std::string out(text, length);
  last_item_size = n;
  position += n;
  return out;
}

bool Byte_Cursor::Read_String(std::string& out) {
  out = Read_Raw_String();
  if (overrun) return false;
  if (!utf8 && !out.empty()) out = Cursor_Code_Page_To_Utf8(out, escaped_text != 0);
  return true;
}

std::string Byte_Cursor::Read_String() {
  std::string out;
  Read_String(out);
  return out;
}

std::string Byte_Cursor::Read_Short_String() {
  int32_t start = position;
  uint8_t n = Read_UInt8();
  if (overrun) return std::string();
  if (!Take(n)) {
    position = start;
    return std::string();
  }
  const char* text = reinterpret_cast<const char*>(buffer + position);
  std::string out(text, strnlen(text, n));
  last_item_size = n;
  position += n;
  return out;
}

uint8_t* Byte_Cursor::Room(int32_t n) {
  if (n < 0) {
    overrun = 1;
    return nullptr;
  }
  if (size_only) return nullptr;
  int64_t end = int64_t(position) + n;
  if (position < 0 || end > std::numeric_limits<int32_t>::max()) {
    overrun = 1;
    return nullptr;
  }
  bool owned = buffer == nullptr || buffer == storage.data();
  if (end > bound) {
    // Attached bytes belong to the caller and cannot grow, so a write past their end fails whole.
    if (!owned) {
      overrun = 1;
      return nullptr;
    }
    // The storage grows by doubling its capacity, not its size: a write
    // past half of the capacity moves the bytes only when it runs out, so
    // writing a file costs one move of each byte, however long it is.
    if (storage.capacity() < size_t(end)) {
      size_t grown = storage.capacity() * 2;
      if (grown < size_t(end)) grown = size_t(end);
      // Near the int32 limit doubling would overshoot it, so only the needed size is reserved.
      // Below that, a capacity of 64 with end at 65 grows to 128.
      if (grown > size_t(std::numeric_limits<int32_t>::max())) grown = size_t(end);
      storage.reserve(grown);
    }
    if (storage.size() < size_t(end)) storage.resize(size_t(end));
    // Growing may have moved the bytes, so buffer is taken again before it is used.
    buffer = storage.data();
    bound = int32_t(end);
  }
  return buffer + position;
}

void Byte_Cursor::Write_UInt8(uint8_t value) { Write_Bytes(&value, 1); }

void Byte_Cursor::Write_Int16(int16_t value) {
  uint8_t b[2] = {uint8_t(value), uint8_t(uint16_t(value) >> 8)};
  Write_Bytes(b, 2);
}

void Byte_Cursor::Write_Int32(int32_t value) {
  uint32_t u = uint32_t(value);
  uint8_t b[4] = {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
  Write_Bytes(b, 4);
}

void Byte_Cursor::Write_Bytes(const void* bytes, int32_t n) {
  if (n < 0) {
    overrun = 1;
    return;
  }
  // A measuring pass skips Room and only counts, so position ends as the size the same writes
  // would take.
  if (!size_only) {
    uint8_t* at = Room(n);
    if (!at) return;
    if (n > 0) std::memcpy(at, bytes, size_t(n));
  }
  last_item_size = n;
  position += n;
}

void Byte_Cursor::Write_String(std::string_view text) {
  // The length plus its NUL must still fit the int32 count.
  if (text.size() >= size_t(std::numeric_limits<int32_t>::max())) {
    overrun = 1;
    return;
  }
  int32_t n = int32_t(text.size()) + 1;
  Write_Int32(n);
  Write_Bytes(text.data(), n - 1);
  Write_UInt8(0);
  // The closing NUL set this to 1; the item is the whole text with its NUL, without the count.
  last_item_size = n;
}

void Byte_Cursor::Write_Short_String(std::string_view text) {
  // 254 bytes and the NUL make 255, the largest count a uint8 holds. The cut counts bytes, not
  // characters.
  if (text.size() > 254) text = text.substr(0, 254);
  uint8_t n = uint8_t(text.size() + 1);
  Write_UInt8(n);
  Write_Bytes(text.data(), n - 1);
  Write_UInt8(0);
  last_item_size = n;
}

std::vector<uint8_t> Byte_Cursor::Written() const {
  if (!buffer || position <= 0) return {};
  // Bytes past position are left out, so moving position back shortens the result.
  int32_t n = position < bound ? position : bound;
  return std::vector<uint8_t>(buffer, buffer + n);
}
