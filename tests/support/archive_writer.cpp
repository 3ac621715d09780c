// Writes data archives and key files for tests.
#include "support/archive_writer.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "data/archive.h"
#include "data/archive_format.h"
#include "data/archive_keys.h"

// ---------------------------------------------------------------- LZ

std::vector<uint8_t> Archive_Lz_Encode(const std::vector<uint8_t>& data, bool width_3) {
  // The byte value seen least often becomes the escape, the lowest one on a tie, because each
  // literal escape costs two bytes. A value that does not occur at all costs nothing extra.
  size_t counts[256] = {};
  for (uint8_t b : data) ++counts[b];
  uint8_t escape = uint8_t(std::min_element(counts, counts + 256) - counts);
  std::vector<uint8_t> out(Archive_Lz_Head_Size);
  // The limits follow from the match fields. A distance is stored minus 1 in at most three bytes,
  // so 1 << 24 still fits. A length is stored minus 4 in 5 + 8 bits, so the longest is 8191 + 4 =
  // 8195.
  constexpr size_t hash_size = 1 << 16, max_distance = 1 << 24, max_length = 8195;
  // Holds the latest position for each hash, or -1. Just this one candidate is tried, and the byte
  // comparison below weeds out hash collisions.
  std::vector<int64_t> head(hash_size, -1);
  // Reads four bytes at i, so the caller must first check that i + 4 <= data.size(). The shift
  // leaves 16 bits, an index below hash_size.
  auto hash = [&](size_t i) {
    uint32_t v;
    std::memcpy(&v, &data[i], 4);
    return (v * 2654435761u) >> 16;
  };
  size_t i = 0;
  while (i < data.size()) {
    size_t best = 0, distance = 0;
    if (i + 4 <= data.size()) {
      uint32_t h = hash(i);
      int64_t at = head[h];
      head[h] = int64_t(i);
      if (at >= 0 && i - size_t(at) <= max_distance) {
        // The match may run past i into bytes it produces itself: in a run of one value, distance
        // 1 can cover the rest of the run. Such a match has to be copied forward byte by byte.
        size_t n = 0, limit = std::min(max_length, data.size() - i);
        while (n < limit && data[size_t(at) + n] == data[i + n]) ++n;
        if (n >= 4) {
          best = n;
          distance = i - size_t(at);
        }
      }
    }
    if (best == 0) {
      out.push_back(data[i]);
      // A literal escape is written twice, which tells it from the start of a match.
      if (data[i] == escape) out.push_back(escape);
      ++i;
      continue;
    }
    // Example: length 40 at distance 300 gives extra 36 and d 299, so width is 1 (two distance
    // bytes). The control byte is (36 & 31) << 3 | 1 | 4 = 37, followed by the length byte 36 >> 5
    // = 1 and the distance bytes 0x2B, 0x01.
    size_t d = distance - 1, extra = best - 4;
    unsigned width = d < 0x100 ? 0 : d < 0x10000 ? 1 : 2;
    unsigned c = unsigned((extra & 31) << 3) | width;
    if (extra >= 32) c |= 4;
    if (width_3) c |= 3;
    out.push_back(escape);
    // Codes from the escape upward move up by one, so that a match is not read as a doubled
    // escape. With the normal widths c is at most 254, so the sum still fits a byte.
    out.push_back(uint8_t(c >= escape ? c + 1 : c));
    if (extra >= 32) out.push_back(uint8_t(extra >> 5));
    for (unsigned k = 0; k <= width; ++k) out.push_back(uint8_t(d >> (8 * k)));
    // Positions inside the match are entered too, so later data can refer to them. Position i
    // itself was entered before the search.
    for (size_t k = 1; k < best && i + k + 4 <= data.size(); ++k) head[hash(i + k)] = int64_t(i + k);
    i += best;
  }
  // The head is filled last, when the coded size, which counts the head too, is known.
  Archive_Write_U32(out.data(), uint32_t(data.size()));
  Archive_Write_U32(out.data() + 4, uint32_t(out.size()));
  out[8] = escape;
  return out;
}

// ---------------------------------------------------------------- Huffman

namespace {

// Packs bits into bytes, highest bit first. `used` starts at 8, as if a byte were full, so the
// first bit opens a byte. Put(5, 3) gives 101 and then zero padding: 0xA0.
struct Msb_Writer {
  std::vector<uint8_t> bytes;
  int used = 8;
  void Put(uint64_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      if (used == 8) {
        bytes.push_back(0);
        used = 0;
      }
      if ((value >> i) & 1) bytes.back() |= uint8_t(0x80 >> used);
      ++used;
    }
  }
};

// Returns the number of bits up to the highest set one: 0 for 0, 8 for 255, 9 for 256.
int Bit_Length(uint64_t v) {
  int n = 0;
  while (v) {
    ++n;
    v >>= 1;
  }
  return n;
}

// Writes a bit-packed head with both sizes and 256 weights, then the code bits from a fresh byte
// on. The tree itself is not stored, so it must be built from the same weights the head carries.
// `head_bytes`, if given, receives the length of the head.
std::vector<uint8_t> Huffman_Encode(const std::vector<uint8_t>& data, size_t* head_bytes) {
  uint64_t counts[256] = {};
  for (uint8_t b : data) ++counts[b];
  uint64_t most = *std::max_element(counts, counts + 256);
  uint16_t weights[256];
  // Weights have to fit 16 bits. Larger counts are scaled so that the highest becomes 65535, and a
  // byte value that occurs keeps at least weight 1.
  for (int i = 0; i < 256; ++i)
    weights[i] = most <= 65535 ? uint16_t(counts[i])
                 : counts[i]   ? uint16_t(std::max<uint64_t>(1, counts[i] * 65535 / most))
                               : 0;
  Archive_Huffman_Tree tree;
  tree.Build(weights);
  uint64_t code[256];
  int length[256];
  for (int leaf = 0; leaf < 256; ++leaf) {
    uint64_t bits = 0;
    int n = 0;
    // Climbs from the leaf to the root, adding 1 where the node is child 1. Each step shifts the
    // earlier ones up, so the choice at the root ends in bit 0.
    for (int node = leaf; tree.parent[node] >= 0; node = tree.parent[node]) {
      bits = (bits << 1) | uint64_t(tree.child[tree.parent[node]][1] == node);
      ++n;
    }
    code[leaf] = bits;
    length[leaf] = n;
  }
  // The length comes from the true counts, not the scaled weights, and is rounded up to whole
  // bytes.
  uint64_t total_bits = 0;
  for (int i = 0; i < 256; ++i) total_bits += counts[i] * uint64_t(length[i]);
  uint64_t coded_bytes = (total_bits + 7) / 8;

  Msb_Writer head;
  // A size is stored as its bit count minus 1 in six bits, then the value. For 1000 that is 9,
  // then ten bits. A size of 0 is treated as one bit long.
  int a = std::max(Bit_Length(data.size()), 1) - 1;
  head.Put(uint64_t(a), 6);
  head.Put(data.size(), a + 1);
  int b = std::max(Bit_Length(coded_bytes), 1) - 1;
  head.Put(uint64_t(b), 6);
  head.Put(coded_bytes, b + 1);
  for (int i = 0; i < 256; ++i) {
    // Each weight is stored as its difference from the one before: three bits for k, a sign bit,
    // then 2 * (k + 1) bits. A difference of -300 needs 9 bits, so k is 4 and ten bits follow. The
    // largest, 65535, gives k = 7, which just fits three bits.
    int delta = i == 0 ? weights[0] : int(weights[i]) - int(weights[i - 1]);
    uint64_t magnitude = uint64_t(std::abs(delta));
    int k = std::max(0, (Bit_Length(magnitude) + 1) / 2 - 1);
    head.Put(uint64_t(k), 3);
    head.Put(delta < 0 ? 1 : 0, 1);
    head.Put(magnitude, (k + 1) * 2);
  }
  std::vector<uint8_t> out = std::move(head.bytes);
  if (head_bytes) *head_bytes = out.size();
  size_t start = out.size();
  out.resize(start + coded_bytes, 0);
  uint64_t bit = 0;
  for (uint8_t byte : data) {
    // Unlike the head, the code bits fill each byte from its lowest bit up.
    for (int k = 0; k < length[byte]; ++k, ++bit) {
      // collected leaf-first with shifts, so the root-side bit k sits at bit k
      if ((code[byte] >> k) & 1) out[start + bit / 8] |= uint8_t(1u << (bit % 8));
    }
  }
  return out;
}

} // namespace

std::vector<uint8_t> Archive_Huffman_Encode(const std::vector<uint8_t>& data) {
  return Huffman_Encode(data, nullptr);
}

// ---------------------------------------------------------------- the archive

void Archive_Writer::Add_File(const std::string& path, const std::vector<uint8_t>& content,
                              Archive_Coding coding) {
  items.push_back({path, content, coding, false});
}

void Archive_Writer::Add_File(const std::string& path, const std::string& content, Archive_Coding coding) {
  Add_File(path, std::vector<uint8_t>(content.begin(), content.end()), coding);
}

void Archive_Writer::Add_Folder(const std::string& path) {
  items.push_back({path, {}, Archive_Coding::Raw, true});
}

namespace {

// A file or folder of the tree, linked by indexes into `nodes` because growing that vector may
// move its elements. Node 0 is the root. `item` is an index into the writer's items, or -1 for a
// folder that only appears inside a path. The offsets count from the start of the name, file and
// directory tables, and `record_offset` is set for folders only.
struct Node {
  std::string name; // UTF-8
  bool folder = true;
  int item = -1;
  int parent = -1;
  std::vector<int> children;
  uint64_t name_offset = 0, entry_offset = 0, record_offset = 0;
};

// Empty parts are dropped, so "a//b/" gives a and b, and an empty path gives none. Cutting at
// single bytes is sound in UTF-8, where the bytes of longer characters are all 0x80 or above.
std::vector<std::string> Split(const std::string& path) {
  std::vector<std::string> parts(1);
  for (char c : path) {
    if (c == '/' || c == '\\')
      parts.emplace_back();
    else
      parts.back() += c;
  }
  parts.erase(std::remove(parts.begin(), parts.end(), std::string()), parts.end());
  return parts;
}

void Put(std::vector<uint8_t>& v, const void* p, size_t n) {
  v.insert(v.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
}

} // namespace

// Builds the archive in memory as header, file data, header block. The block holds the names, the
// file table and the directory table. First the paths become a tree and all table offsets are
// fixed, then the file data is coded and scrambled, then the tables are written. The header goes
// in last, over the bytes reserved for it, since it needs the final offsets. Each damage switch
// acts at the step that writes its field.
std::vector<uint8_t> Archive_Writer::Build() const {
  const Archive_Writer_Options& o = options;
  Archive names_of; // only its code page is used, for name keys
  names_of.code_page = Archive_Code_Page(o.code_page);

  std::vector<Node> nodes(1);
  for (size_t i = 0; i < items.size(); ++i) {
    auto parts = Split(items[i].path);
    int at = 0;
    for (size_t p = 0; p < parts.size(); ++p) {
      bool last = p + 1 == parts.size();
      int found = -1;
      for (int c : nodes[at].children)
        if (nodes[c].name == parts[p] && nodes[c].folder) found = c;
      // Folders with the same spelling are shared between paths, but a file gets a new node each
      // time, so adding one path twice gives two entries.
      if (found < 0 || (last && !items[i].folder)) {
        Node n;
        n.name = parts[p];
        n.folder = !last || items[i].folder;
        n.item = last ? int(i) : -1;
        n.parent = at;
        nodes.push_back(n);
        found = int(nodes.size() - 1);
        nodes[at].children.push_back(found);
      }
      at = found;
    }
  }
  // Folders in breadth-first order.
  std::vector<int> folders{0};
  // The list grows while it is walked, so the loop goes by index and checks the size anew each
  // time.
  for (size_t i = 0; i < folders.size(); ++i)
    for (int c : nodes[folders[i]].children)
      if (nodes[c].folder) folders.push_back(c);

  // Name table.
  std::vector<uint8_t> names;
  std::map<int, std::string> upper_of;
  for (size_t i = 0; i < nodes.size(); ++i) {
    std::string stored = Archive_Name_From_Utf8(nodes[i].name, names_of.code_page);
    Archive_Name_Key key = Archive_Make_Name_Key(names_of, stored);
    nodes[i].name_offset = names.size();
    uint8_t w[4];
    // A name record is the word count and parity, the key form of the name, then the name in the
    // archive's code page padded with zeros to the same length. With 2 words that makes 4 + 8 + 8
    // = 20 bytes.
    Archive_Write_U16(w, key.words);
    Archive_Write_U16(w + 2, key.parity);
    Put(names, w, 4);
    Put(names, key.upper, size_t(key.words) * 4);
    std::vector<uint8_t> padded(size_t(key.words) * 4, 0);
    std::memcpy(padded.data(), stored.data(), std::min(stored.size(), padded.size()));
    Put(names, padded.data(), padded.size());
    // Kept without the padding, for the file keys below.
    upper_of[int(i)] = std::string(reinterpret_cast<const char*>(key.upper), stored.size());
  }
  // Offsets of entries and records.
  uint64_t entry_at = Archive_File_Entry_Size; // the root's own entry comes first
  std::map<int, uint64_t> first_entry;
  // The children of one folder get consecutive entries, as a directory record stores just the
  // first one and a count. If the root has three children, they take entries 1 to 3 and the next
  // folder's children start at 4. Afterwards `entry_at` is the size of the file table.
  for (size_t f = 0; f < folders.size(); ++f) {
    nodes[folders[f]].record_offset = f * Archive_Dir_Record_Size;
    first_entry[folders[f]] = entry_at;
    for (int c : nodes[folders[f]].children) {
      nodes[c].entry_offset = entry_at;
      entry_at += Archive_File_Entry_Size;
    }
  }

  // File data.
  const std::string key_string = o.key_string ? o.key_string->substr(0, 63) : Archive_Keys().default_key;
  std::vector<uint8_t> file(Archive_Header_Size, 0);
  std::map<int, Archive_File_Entry> entries;
  bool first_coded = true, first_lz = true;
  for (size_t i = 0; i < nodes.size(); ++i) {
    Archive_File_Entry e;
    e.name_offset = nodes[i].name_offset;
    e.creation_time = e.access_time = e.write_time = o.time;
    if (nodes[i].folder) {
      e.attributes = Archive_Attribute_Directory;
      // For a folder the address is the offset of its record in the directory table, not a place
      // in the file data.
      e.data_address = nodes[i].record_offset;
      e.data_size = 0;
      entries[int(i)] = e;
      continue;
    }
    const Item& item = items[size_t(nodes[i].item)];
    e.attributes = 0x20;
    e.data_size = item.content.size();
    std::vector<uint8_t> coded = item.content;
    bool lz = item.coding == Archive_Coding::Lz || item.coding == Archive_Coding::Lz_Huffman;
    bool huffman = item.coding == Archive_Coding::Huffman || item.coding == Archive_Coding::Lz_Huffman;
    if (lz) {
      coded = Archive_Lz_Encode(item.content, o.damage == Archive_Damage::Lz_Width_3);
      // Replaces the stream by one literal and one bad match. These four bytes follow the
      // nine-byte head, and the coded size is set to 13 to agree. The control byte 0 becomes 1 if
      // the escape is 0, by the same shift as in the encoder.
      if (o.damage == Archive_Damage::Lz_Far_Distance && first_lz && coded.size() > 9) {
        uint8_t escape = coded[8];
        coded.resize(9);
        coded.push_back(escape == 'A' ? 'B' : 'A');
        coded.push_back(escape);
        coded.push_back(escape == 0 ? 1 : 0); // c' = 0: length 4, one distance byte
        coded.push_back(5);                   // distance 6, beyond one byte of output
        Archive_Write_U32(coded.data() + 4, uint32_t(coded.size()));
        first_lz = false;
      }
      e.lz_size = coded.size();
    }
    std::vector<uint8_t> stored = coded;
    if (huffman) {
      // With a partial span only the first and last `span` bytes are Huffman-coded, joined as one
      // stream, and the middle follows as it is. For a span of 16 and 40000 bytes, 32768 are coded
      // and 7232 follow unchanged.
      uint64_t span = uint64_t(o.huffman_span) * 1024;
      bool partial = o.huffman_span != Archive_Huffman_Whole && coded.size() > 2 * span;
      std::vector<uint8_t> part = coded;
      if (partial) {
        part.assign(coded.begin(), coded.begin() + span);
        part.insert(part.end(), coded.end() - span, coded.end());
      }
      size_t head = 0;
      std::vector<uint8_t> stream = Huffman_Encode(part, &head);
      // Only the code bits are halved. The head stays whole, so the sizes and weights can still be
      // read.
      if (o.damage == Archive_Damage::Huffman_Cut) stream.resize(head + (stream.size() - head) / 2);
      // Counts the Huffman stream alone, without the uncoded middle.
      e.huffman_size = stream.size();
      stored = stream;
      if (partial) stored.insert(stored.end(), coded.begin() + span, coded.end() - span);
    }
    // This has to come before the scrambling, which takes `data_size` and must use the value that
    // the entry will hold.
    if ((lz || huffman) && o.damage == Archive_Damage::Huge_Data_Size && first_coded) {
      e.data_size = uint64_t(1) << 50;
      first_coded = false;
    }
    if (!o.no_key) {
      // Each file has its own key string: the archive's key string, the file's name, then its
      // folders from the innermost outward, without the root or separators. For Data/Map/a.txt the
      // order is key string, a.txt, Map, Data, with each name in its key form.
      std::string file_key = key_string;
      auto append = [&](const std::string& s) {
        // Stops at 2040 bytes in total. The inner min keeps the subtraction from wrapping below
        // zero.
        file_key += s.substr(0, 2040 - std::min<size_t>(2040, file_key.size()));
      };
      append(upper_of[int(i)]);
      for (int p = nodes[i].parent; p > 0; p = nodes[p].parent) append(upper_of[p]);
      Archive_Key key = Archive_Make_Key(file_key.data(), file_key.size());
      Archive_Xor(stored.data(), stored.size(), e.data_size, key);
    }
    // Addresses count from the end of the header, in line with `data_start` below.
    e.data_address = file.size() - Archive_Header_Size;
    Put(file, stored.data(), stored.size());
    entries[int(i)] = e;
  }

  // The header block: names, file table, directory table.
  std::vector<uint8_t> block = names;
  while (block.size() % 4) block.push_back(0);
  uint64_t file_table = block.size();
  block.resize(file_table + entry_at, 0);
  Archive_File_Entry root = entries[0];
  root.data_address = 0;
  root.Write(block.data() + file_table);
  for (size_t i = 1; i < nodes.size(); ++i)
    entries[int(i)].Write(block.data() + file_table + nodes[i].entry_offset);
  uint64_t dir_table = block.size();
  block.resize(dir_table + folders.size() * Archive_Dir_Record_Size, 0);
  // An empty folder has count 0, and its first entry is merely where the next folder's children
  // would begin.
  for (int f : folders) {
    Archive_Dir_Record r;
    r.entry_offset = nodes[f].entry_offset;
    r.parent_offset = f == 0 ? Archive_None : nodes[nodes[f].parent].record_offset;
    r.entry_count = nodes[f].children.size();
    r.first_entry = first_entry[f];
    r.Write(block.data() + dir_table + nodes[f].record_offset);
  }
  // Damage to the tables.
  auto entry_ptr = [&](int node) { return block.data() + file_table + nodes[node].entry_offset; };
  int first_folder = folders.size() > 1 ? folders[1] : -1;
  int first_child = nodes[0].children.empty() ? -1 : nodes[0].children[0];
  // The damage is done on the plain block, before it is packed and scrambled, so it survives
  // decoding as a wrong field value. Cases that need a subfolder or a child do nothing if there is
  // none.
  switch (o.damage) {
  case Archive_Damage::Dir_Cycle:
    if (first_folder > 0) Archive_Write_U64(entry_ptr(first_folder) + 40, 0);
    break;
  case Archive_Damage::Bad_Parent:
    if (first_folder > 0)
      Archive_Write_U64(block.data() + dir_table + nodes[first_folder].record_offset + 8,
                        nodes[first_folder].record_offset);
    break;
  case Archive_Damage::Huge_Entry_Count:
    Archive_Write_U64(block.data() + dir_table + 16, uint64_t(1) << 40);
    break;
  case Archive_Damage::Data_Past_End:
    for (size_t i = 1; i < nodes.size(); ++i)
      if (!nodes[i].folder) {
        Archive_Write_U64(entry_ptr(int(i)) + 40, uint64_t(1) << 40);
        break;
      }
    break;
  case Archive_Damage::Bad_Name_Offset:
    if (first_child > 0) Archive_Write_U64(entry_ptr(first_child), block.size() + 100);
    break;
  default: break;
  }

  Archive_Header h;
  h.version = o.version;
  if (o.damage == Archive_Damage::Bad_Magic) h.magic = 0x5845;
  if (o.damage == Archive_Damage::Bad_Version) h.version = 7;
  h.block_size = uint32_t(block.size());
  h.data_start = Archive_Header_Size;
  // The block offset counts from the start of the file, while the two table offsets count from the
  // start of the unpacked block.
  h.block_offset = file.size();
  h.file_table_offset = o.damage == Archive_Damage::Bad_File_Table ? block.size() + 8 : file_table;
  h.dir_table_offset = dir_table;
  h.code_page = o.code_page;
  h.flags = (uint32_t(o.kind) << 16) | (o.no_key ? Archive_Flag_No_Key : 0) |
            (o.raw_block ? Archive_Flag_Raw_Block : 0);
  h.huffman_span = o.huffman_span;
  std::vector<uint8_t> stored_block = block;
  // The block is packed as a whole, whatever `huffman_span` says. Its key comes from the key
  // string alone, without any names.
  if (!o.raw_block) stored_block = Huffman_Encode(Archive_Lz_Encode(block), nullptr);
  if (!o.no_key) {
    Archive_Key key = Archive_Make_Key(key_string.data(), key_string.size());
    Archive_Xor(stored_block.data(), stored_block.size(), 0, key);
  }
  Put(file, stored_block.data(), stored_block.size());
  // Changed only now, so the block itself is stored intact and just the header fields are wrong.
  if (o.damage == Archive_Damage::Huge_Block_Size) h.block_size = 0xFFFFFFF0u;
  if (o.damage == Archive_Damage::Block_Past_End) h.block_offset = file.size() + 1000;
  h.Write(file.data());
  return file;
}

bool Write_Bytes_File(const std::string& path, const std::vector<uint8_t>& bytes) {
  // Makes each parent folder in turn, starting at 1 to skip a leading slash. Results are ignored
  // because a folder may exist already; one that could not be made shows when the file is opened.
  for (size_t i = 1; i < path.size(); ++i)
    if (path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Closing comes first so that it happens even after a short write, and its result counts because
  // buffered bytes may fail only then.
  return std::fclose(f) == 0 && ok;
}

bool Archive_Writer::Write(const std::string& path) const { return Write_Bytes_File(path, Build()); }

// ---------------------------------------------------------------- key files

namespace {

// The seed byte must be in place before the call. It stays unscrambled, since the pad can only be
// made again from it.
void Scramble(std::vector<uint8_t>& bytes, size_t seed_at) {
  std::vector<uint8_t> pad = Key_Generator_Bytes(bytes[seed_at], bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i)
    if (i != seed_at) bytes[i] ^= pad[i];
}

} // namespace

// The key's characters lie Key_File_Key_Step bytes apart, with filler left between them. The
// filler has a fixed start value, so equal arguments give equal files. The key length is stored in
// one byte, so a key may have at most 255 characters.
std::vector<uint8_t> Key_File_Encode_First(const std::string& key, int extension_index, uint8_t seed,
                                           bool bad_marker) {
  size_t size = std::max<size_t>(Key_File_Key_Start + Key_File_Key_Step * key.size(), Key_File_Key_Start);
  std::vector<uint8_t> plain = Key_Generator_Bytes(0x77, size); // filler
  plain[0] = seed;
  plain[1] = bad_marker ? uint8_t(Key_File_Marker ^ 1) : Key_File_Marker;
  plain[2] = uint8_t(extension_index < 0 ? 0xFF : extension_index);
  plain[3] = uint8_t(key.size());
  for (size_t i = 0; i < key.size(); ++i) plain[Key_File_Key_Start + Key_File_Key_Step * i] = uint8_t(key[i]);
  Scramble(plain, 0);
  return plain;
}

// This form has a fixed size, so the key must fit: its last character has to land below
// Key_File_Second_Size.
std::vector<uint8_t> Key_File_Encode_Second(const std::string& key, uint8_t seed, bool bad_marker) {
  std::vector<uint8_t> plain = Key_Generator_Bytes(0x99, Key_File_Second_Size);
  plain[Key_File_Second_Seed_At] = seed;
  plain[Key_File_Second_Seed_At + 1] =
      bad_marker ? uint8_t(Key_File_Second_Marker ^ 1) : Key_File_Second_Marker;
  plain[Key_File_Second_Seed_At + 2] = uint8_t(key.size());
  for (size_t i = 0; i < key.size(); ++i)
    plain[Key_File_Second_Key_Start + Key_File_Second_Key_Step * i] = uint8_t(key[i]);
  Scramble(plain, Key_File_Second_Seed_At);
  return plain;
}

// Lays the start of a first-form file over a finished second form. Those four bytes are scrambled
// with their own pad, and their key length is 0, so the first form gives no key. This relies on
// the second form keeping nothing it needs in bytes 0 to 3.
std::vector<uint8_t> Key_File_Encode_Dual(const std::string& key, int extension_index, uint8_t first_seed,
                                          uint8_t second_seed) {
  std::vector<uint8_t> bytes = Key_File_Encode_Second(key, second_seed);
  std::vector<uint8_t> pad = Key_Generator_Bytes(first_seed, 4);
  bytes[0] = first_seed;
  bytes[1] = Key_File_Marker ^ pad[1];
  bytes[2] = uint8_t(extension_index < 0 ? 0xFF : extension_index) ^ pad[2];
  bytes[3] = 0 ^ pad[3];
  return bytes;
}
