// Byte cursors: every data file is read whole into one buffer and walked with
// a cursor; every save file is built in memory and written in one call.
//
// Encoding of items, in every file the cursors serve:
// - integers little-endian and unaligned (int8/uint8 1 byte, int16 2, int32 4);
// - a string is an int32 byte count n followed by n bytes, n counting the
//   terminating NUL (the empty string is n = 1 and one NUL; n = 0 also reads
//   as empty); the text is the bytes up to the first NUL;
// - a short string is a uint8 byte count n followed by n bytes, never converted;
// - a block is n raw bytes read or written as one item; nothing is padded.
//
// Both cursors share one implementation. Every read is bounded: a read that
// would pass `bound` sets `overrun`, reads nothing, leaves `position` where it
// was and returns 0 / false. Readers test `Overrun()` (or a primitive's
// result) and fail with their own report. A count read from a file is checked
// with `Can_Hold` before anything is allocated for it.
//
// Writing goes into the cursor's own growable `storage` (Begin_Write), or,
// with `size_only` set, only advances `position` (the save writer's measuring
// pass).
//
// The game thread only. A reader or writer that may run while another one is
// active (a save written from inside a report during another save) uses a
// cursor of its own rather than one of the two globals.
#pragma once

#include "shell/globals.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct Byte_Cursor {
  uint8_t* buffer = nullptr;  // the bytes being read or written
  int32_t position = 0;       // offset of the next item
  int32_t bound = 0;          // bytes in `buffer`: no read touches a byte at or past it
  int32_t last_item_size = 0; // byte size of the last item read or written; bookkeeping only
  int32_t size_only = 0;      // 1: writes advance `position` but store nothing (measuring pass)
  uint8_t overrun = 0;        // 1 once a read would have passed `bound`
  int32_t utf8 = 0;           // 1: strings are UTF-8 as they stand; 0: in the game's code page
  int16_t version = 0;        // save format version (140 when writing; the file's when reading)
  // 1: code-page strings are converted keeping escape sequences (saves); 0:
  // plain code-page conversion (data files).
  int32_t escaped_text = 0;
  // Bytes owned by the cursor (a loaded file, or the text being written).
  std::vector<uint8_t> storage;

  // Reading over bytes the caller keeps alive.
  void Attach(const uint8_t* bytes, int32_t size);
  // Reading over bytes the cursor takes; false when they are more than an
  // int32 offset can reach (the cursor is then empty and overrun).
  bool Attach(std::vector<uint8_t>&& bytes);
  // Reads a whole file through the file layer into `storage` and attaches
  // it; false when it cannot be opened or read (or is larger than 2 GiB).
  bool Load_File(const std::string& path);
  // The same; `error` receives why it failed as the file layer's read says
  // (ENOENT when nothing is there, EFBIG for a file above 2 GiB), 0 after a
  // read.
  bool Load_File(const std::string& path, int& error);
  // Starts writing into `storage` from position 0 (cleared; `overrun` 0).
  void Begin_Write();
  // Drops the buffer (owned or attached); the position and flags stay.
  void Release();

  bool Overrun() const { return overrun != 0; }
  // Bytes left between `position` and `bound` (0 when past it).
  int32_t Remaining() const;
  // True when `count` items of `item_size` bytes each fit in what is left; a
  // negative count never fits. Does not mark the cursor.
  bool Can_Hold(int64_t count, int64_t item_size = 1) const;
  // Marks the cursor overrun (a reader found a size that cannot be).
  void Fail() { overrun = 1; }

  // Reading. Each returns 0 / empty on overrun.
  uint8_t Read_UInt8();
  int8_t Read_Int8();
  int16_t Read_Int16();
  uint16_t Read_UInt16();
  int32_t Read_Int32();
  // The int32 at `position`, which stays where it is.
  int32_t Peek_Int32();
  // Copies n bytes into `out` (zero-filled on overrun).
  bool Read_Block(void* out, int32_t n);
  // Advances by n bytes; false (and overrun) when they are not there or n < 0.
  bool Skip(int32_t n);
  // A string (int32 count and bytes), converted to UTF-8 when `utf8` is 0.
  std::string Read_String();
  // The same with a result: false on overrun or a negative count.
  bool Read_String(std::string& out);
  // A string's raw bytes up to the first NUL, never converted.
  std::string Read_Raw_String();
  // A short string (uint8 count and bytes), never converted.
  std::string Read_Short_String();

  // Writing. In `storage` mode the storage grows as needed; over attached
  // bytes a write that does not fit sets `overrun` and stores nothing.
  void Write_UInt8(uint8_t value);
  void Write_Int16(int16_t value);
  void Write_Int32(int32_t value);
  void Write_Bytes(const void* bytes, int32_t n);
  // int32 n = length + 1, the text and a NUL (the text as it stands).
  void Write_String(std::string_view text);
  // uint8 n = length + 1, the text and a NUL; texts over 254 bytes are cut.
  void Write_Short_String(std::string_view text);

  // The bytes written so far (storage mode).
  std::vector<uint8_t> Written() const;

  bool operator==(const Byte_Cursor&) const = default;

private:
  bool Take(int32_t n);     // bound test before a read of n bytes
  uint8_t* Room(int32_t n); // where a write of n bytes goes; nullptr when it stores nothing
};

// The cursor of the game's data files (maps, common events, tile sets,
// Game.dat, databases, the key file) and of small text files built in memory.
// The cursor of save files.
// Which cursor the database record readers and writers use: 1 the save
// cursor, 0 the data-file cursor.

// The cursor `Use_Save_Cursor` selects.
Byte_Cursor& Selected_Cursor();
// The cursor a route selector names (0 data-file cursor, other save cursor).
Byte_Cursor& Cursor_For_Selector(int selector);

// Converts the bytes of a code-page string to UTF-8 as a cursor does: with
// `escaped` set escape sequences survive (saves), else plainly; the game's
// locale from its code-page index.
std::string Cursor_Code_Page_To_Utf8(const std::string& bytes, bool escaped);
