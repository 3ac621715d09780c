// The data-archive format: tables, keys, scrambling and the decoders.
#include "data/archive_format.h"

#include <cstring>

#include "data/archive_keys.h"

// Converts archive headers, file entries and directory records between structs and bytes at fixed
// offsets, and turns stored data back into plain bytes. Archive_Stored_Form_Of works out from an
// entry's sizes which codings apply and how many bytes are stored. Archive_Make_Key hashes a key
// string with Archive_Crc32, and Archive_Xor applies the resulting seven bytes, so scrambled data
// must pass through Archive_Xor before a decoder. Data coded both ways goes through
// Archive_Huffman_Decode first and Archive_Lz_Decode second.
Archive_Header Archive_Header::Parse(const uint8_t* b) {
  Archive_Header h;
  h.magic = Archive_Read_U16(b);
  h.version = Archive_Read_U16(b + 2);
  h.block_size = Archive_Read_U32(b + 4);
  h.data_start = Archive_Read_U64(b + 8);
  h.block_offset = Archive_Read_U64(b + 16);
  h.file_table_offset = Archive_Read_U64(b + 24);
  h.dir_table_offset = Archive_Read_U64(b + 32);
  h.code_page = Archive_Read_U32(b + 40);
  h.flags = Archive_Read_U32(b + 44);
  h.huffman_span = b[48];
  return h;
}

// Clears all 64 bytes first, so the bytes from 49 on, which have no field, are written as zero.
void Archive_Header::Write(uint8_t* b) const {
  std::memset(b, 0, Archive_Header_Size);
  Archive_Write_U16(b, magic);
  Archive_Write_U16(b + 2, version);
  Archive_Write_U32(b + 4, block_size);
  Archive_Write_U64(b + 8, data_start);
  Archive_Write_U64(b + 16, block_offset);
  Archive_Write_U64(b + 24, file_table_offset);
  Archive_Write_U64(b + 32, dir_table_offset);
  Archive_Write_U32(b + 40, code_page);
  Archive_Write_U32(b + 44, flags);
  b[48] = huffman_span;
}

// A value outside the list, such as 0 or 1251, gives 932 rather than an error.
uint32_t Archive_Code_Page(uint32_t stored) {
  switch (stored) {
  case 932:
  case 936:
  case 949:
  case 950:
  case 1200:
  case 1201:
  case 1252:
  case 32764:
  case 32766:
  case 32767:
  case 65001: return stored;
  default: return 932;
  }
}

int Archive_Code_Page_Unit(uint32_t code_page) {
  switch (code_page) {
  case 1200:
  case 1201: return 2;
  case 32766:
  case 32767: return 4;
  default: return 1;
  }
}

// Checks nothing: the caller supplies 72 readable bytes, and a coded size with all bits set comes
// through as Archive_None. The offsets must stay equal to those in Write.
Archive_File_Entry Archive_File_Entry::Parse(const uint8_t* b) {
  Archive_File_Entry e;
  e.name_offset = Archive_Read_U64(b);
  e.attributes = Archive_Read_U64(b + 8);
  e.creation_time = Archive_Read_U64(b + 16);
  e.access_time = Archive_Read_U64(b + 24);
  e.write_time = Archive_Read_U64(b + 32);
  e.data_address = Archive_Read_U64(b + 40);
  e.data_size = Archive_Read_U64(b + 48);
  e.lz_size = Archive_Read_U64(b + 56);
  e.huffman_size = Archive_Read_U64(b + 64);
  return e;
}

void Archive_File_Entry::Write(uint8_t* b) const {
  Archive_Write_U64(b, name_offset);
  Archive_Write_U64(b + 8, attributes);
  Archive_Write_U64(b + 16, creation_time);
  Archive_Write_U64(b + 24, access_time);
  Archive_Write_U64(b + 32, write_time);
  Archive_Write_U64(b + 40, data_address);
  Archive_Write_U64(b + 48, data_size);
  Archive_Write_U64(b + 56, lz_size);
  Archive_Write_U64(b + 64, huffman_size);
}

Archive_Dir_Record Archive_Dir_Record::Parse(const uint8_t* b) {
  // The values are matched to fields by position, so their order must follow the declaration order
  // in the struct.
  return {Archive_Read_U64(b), Archive_Read_U64(b + 8), Archive_Read_U64(b + 16), Archive_Read_U64(b + 24)};
}

void Archive_Dir_Record::Write(uint8_t* b) const {
  Archive_Write_U64(b, entry_offset);
  Archive_Write_U64(b + 8, parent_offset);
  Archive_Write_U64(b + 16, entry_count);
  Archive_Write_U64(b + 24, first_entry);
}

bool Archive_Stored_Form_Of(const Archive_File_Entry& e, uint8_t huffman_span, Archive_Stored_Form& out) {
  constexpr uint64_t limit = uint64_t(1) << 56; // no archive member is near this
  out = {};
  out.lz = e.lz_size != Archive_None;
  out.huffman = e.huffman_size != Archive_None;
  // Archive_None is itself above the limit, so each coded size is tested only when its coding is
  // present. With the sizes below 2^56 the sum for stored cannot wrap.
  if (e.data_size >= limit || (out.lz && e.lz_size >= limit) || (out.huffman && e.huffman_size >= limit))
    return false;
  out.coded = out.lz ? e.lz_size : e.data_size;
  uint64_t span_bytes = uint64_t(huffman_span) * 2048;
  // With span 10, span_bytes is 20480. If coded is 50000 and huffman_size is 9000, the Huffman
  // stream covers 20480 bytes and the other 29520 are stored uncoded, so stored is 38520. If coded
  // is 20480 or less, the stream covers all of it.
  out.partial = out.huffman && huffman_span != Archive_Huffman_Whole && out.coded > span_bytes;
  out.huffman_part = out.partial ? span_bytes : out.coded;
  if (out.huffman)
    out.stored = e.huffman_size + (out.partial ? out.coded - span_bytes : 0);
  else
    out.stored = out.coded;
  return true;
}

// ---------------------------------------------------------------- CRC, key, XOR

namespace {

struct Crc_Table {
  uint32_t v[256];
  // Entry i is the byte value i taken through eight steps of the reflected polynomial, lowest bit
  // first, so Archive_Crc32 can handle a whole byte per lookup.
  Crc_Table() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      v[i] = c;
    }
  }
};

} // namespace

uint32_t Archive_Crc32(const void* bytes, size_t length) {
  static const Crc_Table table;
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < length; ++i) c = table.v[(c ^ p[i]) & 0xFF] ^ (c >> 8);
  return ~c;
}

Archive_Key Archive_Make_Key(const char* key_string, size_t length) {
  // A length of 0 stops at the first zero byte, while an explicit length keeps zero bytes inside
  // the key string. A null pointer gives empty text, so the default key string alone is hashed.
  std::string text = key_string ? (length ? std::string(key_string, length) : std::string(key_string)) : "";
  if (text.size() < 4) text += Archive_Keys().default_key;
  std::string even, odd;
  // Characters at even and odd positions are hashed apart: ABCDE gives ACE and BD. The key takes
  // all four bytes of the even CRC, lowest first, but only the low three of the odd one.
  for (size_t i = 0; i < text.size(); ++i) (i % 2 ? odd : even) += text[i];
  uint32_t e = Archive_Crc32(even.data(), even.size());
  uint32_t o = Archive_Crc32(odd.data(), odd.size());
  Archive_Key key;
  for (int i = 0; i < 4; ++i) key.bytes[i] = uint8_t(e >> (8 * i));
  for (int i = 0; i < 3; ++i) key.bytes[4 + i] = uint8_t(o >> (8 * i));
  return key;
}

void Archive_Xor(void* bytes, size_t n, uint64_t position, const Archive_Key& key) {
  uint8_t* p = static_cast<uint8_t*>(bytes);
  uint8_t pattern[16];
  // Sixteen bytes are enough: a mask starts at offset 6 at the latest and takes 8 bytes.
  for (int i = 0; i < 16; ++i) pattern[i] = key.bytes[i % 7];
  const unsigned k = unsigned(position % 7);
  // The key repeats every 7 bytes, so seven 8-byte masks cover 56 bytes; the
  // mask of word j starts at key byte (k + 8j) mod 7 = (k + j) mod 7.
  uint64_t mask[7];
  for (unsigned j = 0; j < 7; ++j) std::memcpy(&mask[j], pattern + (k + j) % 7, 8);
  size_t i = 0;
  // 56 is a multiple of 7, so each block starts at the same key byte and the masks can be reused.
  // The tail loop starts at k for the same reason.
  for (; i + 56 <= n; i += 56) {
    uint64_t word[7];
    std::memcpy(word, p + i, 56);
    for (int j = 0; j < 7; ++j) word[j] ^= mask[j];
    std::memcpy(p + i, word, 56);
  }
  for (unsigned at = k; i < n; ++i) {
    p[i] ^= key.bytes[at];
    at = at == 6 ? 0 : at + 1;
  }
}

// ---------------------------------------------------------------- bits

uint64_t Archive_Bit_Reader::Read(int bits) {
  // A field may straddle bytes: with 6 bits of a byte already taken, Read(4) joins its last two
  // bits to the top two of the next byte.
  uint64_t v = 0;
  for (int i = 0; i < bits; ++i) {
    int bit = 0;
    if (byte_index < size)
      bit = (data[byte_index] >> (7 - bit_index)) & 1;
    else
      overrun = true;
    v = (v << 1) | uint64_t(bit);
    if (++bit_index == 8) {
      bit_index = 0;
      ++byte_index;
    }
  }
  return v;
}

// ---------------------------------------------------------------- LZ

int64_t Archive_Lz_Decode(const uint8_t* in, size_t in_size, uint8_t* out, size_t out_size) {
  if (!in || in_size < Archive_Lz_Head_Size) return -1;
  uint64_t decoded = Archive_Read_U32(in);
  uint64_t total = Archive_Read_U32(in + 4);
  uint8_t escape = in[8];
  // The size query returns before total is checked, so getting a size does not mean that the
  // stream will decode.
  if (!out) return int64_t(decoded);
  if (total < Archive_Lz_Head_Size || total > in_size || decoded > out_size) return -1;
  const uint8_t* src = in + Archive_Lz_Head_Size;
  const uint8_t* end = in + total;
  size_t dst = 0;
  while (src < end) {
    uint8_t b = *src++;
    if (b != escape) {
      if (dst >= decoded) return -1;
      out[dst++] = b;
      continue;
    }
    if (src >= end) return -1;
    // A doubled escape byte stands for one literal escape; any other byte after an escape starts a
    // back-reference.
    if (*src == escape) {
      ++src;
      if (dst >= decoded) return -1;
      out[dst++] = escape;
      continue;
    }
    unsigned c = *src++;
    // A control byte equal to the escape would read as a literal, so values from the escape up are
    // stored one higher. With escape 0x20, control 0x29 is stored as 0x2A.
    if (c > escape) --c;
    // Control 0x29 gives length 5 + 4 = 9, no extra length byte, and width 1, so two distance
    // bytes follow. Bytes 10 00 (hex) read as 16, and adding 1 makes the distance 17.
    size_t length = (c >> 3) + 4;
    if (c & 4) {
      if (src >= end) return -1;
      length = ((c >> 3) | (size_t(*src++) << 5)) + 4;
    }
    unsigned width = c & 3;
    if (width == 3 || size_t(end - src) < width + 1) return -1;
    size_t distance = 0;
    for (unsigned i = 0; i <= width; ++i) distance |= size_t(src[i]) << (8 * i);
    src += width + 1;
    distance += 1;
    if (distance > dst || length > decoded - dst) return -1;
    uint8_t* to = out + dst;
    const uint8_t* from = to - distance;
    // When the ranges overlap, the copy must run byte by byte so that it rereads what it just
    // wrote: distance 1 and length 5 repeat the last byte five times.
    if (distance >= length)
      std::memcpy(to, from, length);
    else
      for (size_t i = 0; i < length; ++i) to[i] = from[i];
    dst += length;
  }
  return dst == decoded ? int64_t(decoded) : -1;
}

// ---------------------------------------------------------------- Huffman

void Archive_Huffman_Tree::Build(const uint16_t weights[256]) {
  for (int i = 0; i < 511; ++i) {
    weight[i] = i < 256 ? weights[i] : 0;
    parent[i] = -1;
    child[i][0] = child[i][1] = -1;
  }
  // Joins the two lightest parentless nodes 255 times. Zero weights take part too, so every byte
  // value gets a code and every inner node has two children.
  for (int made = 256; made < 511; ++made) {
    int first = -1, second = -1;
    for (int i = 0; i < made; ++i) {
      if (parent[i] != -1) continue;
      // The strict comparison lets the lower index win a tie. Changing that would alter the codes
      // and misread existing streams.
      if (first < 0 || weight[i] < weight[first]) {
        second = first;
        first = i;
      } else if (second < 0 || weight[i] < weight[second]) {
        second = i;
      }
    }
    weight[made] = weight[first] + weight[second];
    child[made][0] = first;
    child[made][1] = second;
    parent[first] = parent[second] = made;
  }
}

int64_t Archive_Huffman_Decode(const uint8_t* in, size_t in_size, uint8_t* out, size_t out_size) {
  if (!in) return -1;
  Archive_Bit_Reader head{in, in_size};
  int a = int(head.Read(6));
  uint64_t decoded = head.Read(a + 1);
  int b = int(head.Read(6));
  head.Read(b + 1); // size of the coded data: not needed
  uint16_t weights[256];
  uint16_t previous = 0;
  for (int i = 0; i < 256; ++i) {
    // Weights are stored as differences with a width of 2 to 16 bits: after weight 10, a minus
    // sign and magnitude 3 give 7. The first weight is absolute, and its sign bit is read but
    // ignored.
    int width = (int(head.Read(3)) + 1) * 2;
    bool minus = head.Read(1);
    uint16_t magnitude = uint16_t(head.Read(width));
    if (i == 0)
      weights[i] = magnitude;
    else
      weights[i] = minus ? uint16_t(previous - magnitude) : uint16_t(previous + magnitude);
    previous = weights[i];
  }
  if (head.overrun || decoded > uint64_t(INT64_MAX)) return -1;
  if (!out) return int64_t(decoded);
  if (decoded == 0) return 0;
  if (decoded > out_size) return -1;
  // The coded data starts on a whole byte, so a partly used head byte is skipped. From here bits
  // are taken from bit 0 up, unlike in the head.
  size_t start = head.byte_index + (head.bit_index ? 1 : 0);
  if (start >= in_size) return -1;
  const uint8_t* data = in + start;
  const uint64_t bit_count = uint64_t(in_size - start) * 8;

  Archive_Huffman_Tree tree;
  tree.Build(weights);
  // For each value of the next 9 bits (first bit lowest): the deepest node
  // they reach and how many bits that took.
  struct Step {
    int16_t node;
    uint8_t bits;
  } table[512];
  for (int v = 0; v < 512; ++v) {
    int node = 510, used = 0;
    while (node >= 256 && used < 9) node = tree.child[node][(v >> used++) & 1];
    table[v] = {int16_t(node), uint8_t(used)};
  }
  const size_t data_size = in_size - start;
  uint64_t bit = 0;
  for (uint64_t o = 0; o < decoded; ++o) {
    size_t at = size_t(bit >> 3);
    uint32_t window = data[at];
    if (at + 1 < data_size) window |= uint32_t(data[at + 1]) << 8;
    if (at + 2 < data_size) window |= uint32_t(data[at + 2]) << 16;
    Step s = table[(window >> (bit & 7)) & 511];
    bit += s.bits;
    // Bytes missing from the window count as zero bits, so a code that needed them is rejected
    // here. Ending exactly on the last bit is allowed.
    if (bit > bit_count) return -1;
    int node = s.node;
    // Codes longer than nine bits leave the table at an inner node and are finished bit by bit.
    while (node >= 256) {
      if (bit >= bit_count) return -1;
      node = tree.child[node][(data[bit >> 3] >> (bit & 7)) & 1];
      ++bit;
    }
    out[o] = uint8_t(node);
    // Guarantees that data[at] exists for the next output byte.
    if (o + 1 < decoded && bit >= bit_count) return -1;
  }
  return int64_t(decoded);
}
