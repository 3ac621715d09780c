// The data-archive format (version 8): header, tables, keys, scrambling and
// the two decoders. All integers in an archive are little-endian.
//
// Layout: a 64-byte header (never scrambled), the files' stored data, and a
// header block that holds the name table (at block offset 0), the file table
// and the directory table. A file's data is stored raw, LZ-coded, Huffman-
// coded, or LZ then Huffman; Huffman coding may cover only the first and
// last Huffman-span x 1024 bytes. Unless the archive has no key, the header
// block and every file's stored data are combined by XOR with a 7-byte key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr uint16_t Archive_Magic = 0x5844; // "DX"
constexpr uint16_t Archive_Version = 8;
constexpr size_t Archive_Header_Size = 64;
constexpr size_t Archive_File_Entry_Size = 72;
constexpr size_t Archive_Dir_Record_Size = 32;
constexpr uint64_t Archive_None = ~uint64_t(0); // "not coded" and the root's parent
constexpr uint32_t Archive_Flag_No_Key = 1;     // nothing is scrambled
constexpr uint32_t Archive_Flag_Raw_Block = 2;  // header block stored without compression
constexpr uint64_t Archive_Attribute_Directory = 0x10;
constexpr uint8_t Archive_Huffman_Whole = 255; // Huffman span: coding covers whole data
constexpr size_t Archive_Lz_Head_Size = 9;

struct Archive_Header {
  uint16_t magic = Archive_Magic;
  uint16_t version = Archive_Version;
  uint32_t block_size = 0;                      // bytes of the decoded header block
  uint64_t data_start = 0;                      // file offset that file data addresses count from
  uint64_t block_offset = 0;                    // file offset of the stored header block
  uint64_t file_table_offset = 0;               // inside the decoded block
  uint64_t dir_table_offset = 0;                // inside the decoded block
  uint32_t code_page = 932;                     // of the names
  uint32_t flags = 0;                           // Archive_Flag_*; bits 16-31 the archive kind
  uint8_t huffman_span = Archive_Huffman_Whole; // units of 1024 bytes

  static Archive_Header Parse(const uint8_t* bytes);
  void Write(uint8_t* bytes) const;
};

// The code page names are read in (932 for any value outside the list).
uint32_t Archive_Code_Page(uint32_t stored);
// Bytes per character unit of a code page: 1, 2 (UTF-16) or 4 (UTF-32).
int Archive_Code_Page_Unit(uint32_t code_page);

// One file entry (72 bytes in the file table).
struct Archive_File_Entry {
  uint64_t name_offset = 0;   // name record, from the block start
  uint64_t attributes = 0;    // Windows attribute bits; 0x10 a directory
  uint64_t creation_time = 0; // Windows file time (100 ns since 1601)
  uint64_t access_time = 0;
  uint64_t write_time = 0;
  uint64_t data_address = 0;            // file: from data start; directory: record offset
  uint64_t data_size = 0;               // S: content bytes after decoding
  uint64_t lz_size = Archive_None;      // L
  uint64_t huffman_size = Archive_None; // H

  bool Is_Directory() const { return attributes & Archive_Attribute_Directory; }
  static Archive_File_Entry Parse(const uint8_t* bytes);
  void Write(uint8_t* bytes) const;
};

// One directory record (32 bytes in the directory table).
struct Archive_Dir_Record {
  uint64_t entry_offset = 0;             // its own file entry (its name)
  uint64_t parent_offset = Archive_None; // parent's record; none for the root
  uint64_t entry_count = 0;
  uint64_t first_entry = 0; // offset in the file table

  static Archive_Dir_Record Parse(const uint8_t* bytes);
  void Write(uint8_t* bytes) const;
};

// How a file's data is stored, from S, L, H and the Huffman span K.
struct Archive_Stored_Form {
  bool lz = false, huffman = false, partial = false;
  uint64_t coded = 0;        // n: bytes Huffman coding applies to (S, or L when LZ-coded)
  uint64_t huffman_part = 0; // bytes covered by the Huffman stream (n, or K x 2048 when partial)
  uint64_t stored = 0;       // bytes stored in the archive
};
// false when the sizes cannot describe a stored form (damaged entry).
bool Archive_Stored_Form_Of(const Archive_File_Entry& e, uint8_t huffman_span, Archive_Stored_Form& out);

// The standard CRC-32 (as zlib computes it).
uint32_t Archive_Crc32(const void* bytes, size_t length);

struct Archive_Key {
  uint8_t bytes[7] = {};
};
// A 7-byte key from a key string of `length` bytes (0: up to its zero); a
// string shorter than 4 bytes has the default key string appended.
Archive_Key Archive_Make_Key(const char* key_string, size_t length = 0);

// Combines n bytes that begin at `position` of a scrambled run with the key:
// byte i with key byte (position + i) mod 7. Applying it twice restores.
void Archive_Xor(void* bytes, size_t n, uint64_t position, const Archive_Key& key);

// Reads fields of up to 64 bits, most significant bit first; reading past
// the end sets `overrun` and gives zero bits.
struct Archive_Bit_Reader {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t byte_index = 0;
  int bit_index = 0; // bits already taken from data[byte_index], from bit 7 down
  bool overrun = false;

  uint64_t Read(int bits);
};

// Decoders: decode the stream `in` (in_size bytes) into `out` (out_size
// bytes). With out == nullptr they only give the decoded size of the head.
// The decoded size, or -1 when the stream is damaged: a head that does not
// fit, a decoded size above out_size, input that runs out, an LZ distance
// beyond the output so far or of an undefined width.
int64_t Archive_Lz_Decode(const uint8_t* in, size_t in_size, uint8_t* out, size_t out_size);
int64_t Archive_Huffman_Decode(const uint8_t* in, size_t in_size, uint8_t* out, size_t out_size);

// The Huffman tree of 256 weights: nodes 0-255 are the leaves, 256-510 the
// inner nodes in the order made, 510 the root.
struct Archive_Huffman_Tree {
  uint64_t weight[511];
  int parent[511];
  int child[511][2];
  void Build(const uint16_t weights[256]);
};

// Reads a little-endian integer.
inline uint64_t Archive_Read_U64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
inline uint32_t Archive_Read_U32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t Archive_Read_U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline void Archive_Write_U64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline void Archive_Write_U32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline void Archive_Write_U16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
