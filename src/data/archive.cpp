// The data-archive reader.
#include "data/archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <new>
#include <unordered_set>

#include "data/archive_keys.h"
#include "data/text_convert.h"

namespace {

// The largest content a coded file may claim per stored byte: an LZ match of
// four bytes makes at most 8,195 bytes, and Huffman coding takes at least one
// bit per byte.
constexpr uint64_t Max_Expansion = 16400;

// ---------------------------------------------------------------- characters

// Bytes of the character at p (n bytes left), by the code page.
size_t Char_Size(uint32_t cp, const uint8_t* p, size_t n) {
  // Needs n >= 1. Path scanning depends on this split: in code page 932 the bytes 83 5C are one
  // character, and its second byte must not be taken for a "\".
  int unit = Archive_Code_Page_Unit(cp);
  if (unit > 1) return std::min<size_t>(unit, n);
  uint8_t b = p[0];
  bool lead = false;
  if (cp == 932)
    lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
  else if (cp == 936 || cp == 949 || cp == 950)
    lead = b >= 0x81 && b <= 0xFE;
  // A lead byte with nothing after it counts as one byte, so the size never runs past n.
  return lead && n >= 2 ? 2 : 1;
}

bool Big_Endian(uint32_t cp) { return cp == 1201 || cp == 32767; }

// The ASCII value of a one-character run, or -1 when it is not ASCII.
int Char_Ascii(uint32_t cp, const uint8_t* p, size_t size) {
  int unit = Archive_Code_Page_Unit(cp);
  if (unit == 1) return size == 1 && p[0] < 0x80 ? p[0] : -1;
  if (size != size_t(unit)) return -1;
  // In a wide unit the ASCII value sits in the low-order byte, which is the last one when the high
  // byte comes first; the other bytes must be zero.
  size_t at = Big_Endian(cp) ? size - 1 : 0;
  for (size_t i = 0; i < size; ++i)
    if (i != at && p[i] != 0) return -1;
  return p[at] < 0x80 ? p[at] : -1;
}

// Tests the whole character, since a wide "A" (41 00) holds a zero byte without being the
// terminator.
bool Char_Is_Zero(const uint8_t* p, size_t size) {
  for (size_t i = 0; i < size; ++i)
    if (p[i]) return false;
  return true;
}

// Splits a code-page text into characters, ASCII letters upper-cased.
std::vector<std::string> Upper_Chars(uint32_t cp, const std::string& text) {
  std::vector<std::string> chars;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text.data());
  size_t i = 0;
  while (i < text.size()) {
    size_t n = Char_Size(cp, p + i, text.size() - i);
    std::string c(text, i, n);
    int a = Char_Ascii(cp, p + i, n);
    // Only ASCII letters are folded. Double-byte characters give -1 above and keep their bytes,
    // even where the second byte looks like a letter.
    if (a >= 'a' && a <= 'z') c[Big_Endian(cp) ? n - 1 : 0] = char(a - 'a' + 'A');
    // The text ends at its first zero character, even if the string is longer.
    if (Char_Is_Zero(p + i, n)) break;
    chars.push_back(std::move(c));
    i += n;
  }
  return chars;
}

std::string Join(const std::vector<std::string>& chars) {
  std::string s;
  for (auto& c : chars) s += c;
  return s;
}

bool Is_Separator_Char(uint32_t cp, const std::string& c) {
  int a = Char_Ascii(cp, reinterpret_cast<const uint8_t*>(c.data()), c.size());
  return a == '\\' || a == '/';
}

// ---------------------------------------------------------------- names

struct Name_View {
  uint16_t words = 0, parity = 0;
  // Both pointers lead into the archive's block and hold only as long as the block is neither
  // changed nor freed.
  const uint8_t* upper = nullptr;
  const uint8_t* stored = nullptr;
};

// A name record is two 16-bit numbers followed by two forms of the name, upper-cased and as
// stored, of `words` * 4 bytes each. With 3 words the stored form begins at byte 16 and the record
// takes 28 bytes.
bool Name_At(const Archive& a, uint64_t offset, Name_View& out) {
  const uint64_t size = a.block.size();
  // Subtracting from the size, rather than adding to the offset, keeps a huge offset from wrapping
  // round.
  if (offset > size || size - offset < 4) return false;
  const uint8_t* p = a.block.data() + offset;
  out.words = Archive_Read_U16(p);
  out.parity = Archive_Read_U16(p + 2);
  if (uint64_t(out.words) * 8 > size - offset - 4) return false;
  out.upper = p + 4;
  out.stored = p + 4 + 4 * size_t(out.words);
  return true;
}

// The bytes of a name form up to its terminating zero character.
std::string Name_Text(const Archive& a, const uint8_t* form, size_t words) {
  // Bounded by the record's word count, so a form without a terminator ends with the record.
  size_t size = words * 4, i = 0;
  while (i < size) {
    size_t n = Char_Size(a.code_page, form + i, size - i);
    if (Char_Is_Zero(form + i, n)) break;
    i += n;
  }
  return std::string(reinterpret_cast<const char*>(form), i);
}

bool Entry_Matches(const Archive& a, const Archive_File_Entry& e, const Archive_Name_Key& key) {
  Name_View name;
  // Keys built from a name have at least one word; a key without words matches no entry.
  if (key.words == 0 || !Name_At(a, e.name_offset, name)) return false;
  // Word count and byte sum rule out most entries before the bytes are compared. The comparison
  // also covers the zero padding after the name.
  return name.words == key.words && name.parity == key.parity &&
         std::memcmp(name.upper, key.upper, size_t(key.words) * 4) == 0;
}

// ---------------------------------------------------------------- reading the file

bool Read_At(const Archive& a, uint64_t offset, void* buffer, size_t n) {
  // All or nothing: a range that reaches past the end fails before a byte is copied.
  if (offset > a.file_size || n > a.file_size - offset) return false;
  if (n == 0) return true;
  if (a.memory_image) {
    std::memcpy(buffer, a.image.data() + offset, n);
    return true;
  }
  size_t done = 0;
  while (done < n) {
    // pread takes its own offset, so streams sharing the descriptor do not move each other's
    // position. It may return less than asked, hence the loop; 0 means that the file has become
    // shorter since it was opened.
    ssize_t got = pread(a.file, static_cast<char*>(buffer) + done, n - done, off_t(offset + done));
    if (got <= 0) return false;
    done += size_t(got);
  }
  return true;
}

// ---------------------------------------------------------------- validating the tables

bool Entry_In_Table(const Archive& a, uint64_t offset) {
  // The subtraction needs file_table <= block size, which Validate_Tables checks before its first
  // use; Dir_In_Table needs the same of dir_table.
  uint64_t size = a.block.size();
  return offset <= size - a.file_table && size - a.file_table - offset >= Archive_File_Entry_Size;
}

bool Dir_In_Table(const Archive& a, uint64_t offset) {
  uint64_t size = a.block.size();
  return offset <= size - a.dir_table && size - a.dir_table - offset >= Archive_Dir_Record_Size;
}

// Walks the directory tree from the root once: every record and entry lies
// in the block, every name record in the block, every file's stored data in
// the archive file, each directory is reached once and names its parent.
bool Validate_Tables(const Archive& a) {
  if (a.file_table > a.block.size() || a.dir_table > a.block.size()) return false;
  if (!Dir_In_Table(a, 0)) return false;
  // The root has no parent; this value is what ends the walks upward, such as ".." in
  // Archive_Change_Dir.
  if (a.Dir_At(0).parent_offset != Archive_None) return false;
  // The root counts as reached from the start, so an entry that leads back to it is refused.
  std::unordered_set<uint64_t> seen{0};
  uint64_t scanned = 0;
  std::vector<uint64_t> pending{0};
  // With a data start behind the end of the file there is no room at all; only files without
  // stored bytes can then pass.
  uint64_t data_room = a.file_size >= a.header.data_start ? a.file_size - a.header.data_start : 0;
  bool data_start_ok = a.header.data_start <= a.file_size;
  while (!pending.empty()) {
    uint64_t at = pending.back();
    pending.pop_back();
    Archive_Dir_Record dir = a.Dir_At(at);
    // Outside the root, entry_offset leads to the directory's own entry, from which
    // Archive_File_Key_String takes its name.
    if (at != 0 && !Entry_In_Table(a, dir.entry_offset)) return false;
    // Bounding the count first keeps the multiplication for `span` below from overflowing.
    if (dir.entry_count > a.block.size() / Archive_File_Entry_Size) return false;
    // Each entry belongs to one directory: directories whose entries overlap
    // cannot together list more entries than the table holds.
    scanned += dir.entry_count;
    if (scanned > a.block.size() / Archive_File_Entry_Size) return false;
    uint64_t span = dir.entry_count * Archive_File_Entry_Size;
    if (dir.first_entry > a.block.size() - a.file_table ||
        a.block.size() - a.file_table - dir.first_entry < span)
      return false;
    for (uint64_t i = 0; i < dir.entry_count; ++i) {
      Archive_File_Entry e = a.Entry_At(dir.first_entry + i * Archive_File_Entry_Size);
      Name_View name;
      if (!Name_At(a, e.name_offset, name)) return false;
      if (e.Is_Directory()) {
        // A failed insert means that the directory was already reached, by a loop or by two
        // entries sharing it. Descramble_Image walks the tree without such a check and relies on
        // this one.
        if (!Dir_In_Table(a, e.data_address) || !seen.insert(e.data_address).second) return false;
        // The parent must be the directory this walk came from, so going up from a directory leads
        // back to the root.
        if (a.Dir_At(e.data_address).parent_offset != at) return false;
        pending.push_back(e.data_address);
        continue;
      }
      Archive_Stored_Form form;
      if (!Archive_Stored_Form_Of(e, a.header.huffman_span, form)) return false;
      if (form.stored > 0 &&
          (!data_start_ok || e.data_address > data_room || data_room - e.data_address < form.stored))
        return false;
      // Limits the claimed size before Archive_Stream::Open allocates a buffer of that size.
      if ((form.lz || form.huffman) && e.data_size > (form.stored + 1) * Max_Expansion) return false;
      // Huffman coding gives at most 8 bytes per coded byte, and the part left uncoded adds no
      // more than the stored size: with both sizes at 100 the LZ stream may take 808 + 100 = 908
      // bytes.
      if (form.lz && form.huffman && e.lz_size > (e.huffman_size + 1) * 8 + form.stored) return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------- header block

bool Decode_Block(Archive& a) {
  // The block runs from block_offset to the end of the file. A raw block is only descrambled; the
  // other form is descrambled, then Huffman-decoded, then LZ-decoded, and the order cannot change.
  // Needs file_size, key and no_key to be set.
  const Archive_Header& h = a.header;
  if (h.block_offset > a.file_size) return false;
  uint64_t stored = a.file_size - h.block_offset;
  if (h.flags & Archive_Flag_Raw_Block) {
    if (h.block_size > stored) return false;
    a.block.resize(h.block_size);
    if (!Read_At(a, h.block_offset, a.block.data(), h.block_size)) return false;
    if (!a.no_key) Archive_Xor(a.block.data(), a.block.size(), 0, a.key);
    return true;
  }
  // Checked before any allocation: 99 stored bytes may claim at most 100 * 16,400 = 1,640,000
  // bytes.
  if (h.block_size > (stored + 1) * Max_Expansion) return false;
  std::vector<uint8_t> raw(stored);
  if (!Read_At(a, h.block_offset, raw.data(), raw.size())) return false;
  if (!a.no_key) Archive_Xor(raw.data(), raw.size(), 0, a.key);
  // Each decoder is called twice: without an output to learn the size, then with a buffer of
  // exactly that size.
  int64_t lz_size = Archive_Huffman_Decode(raw.data(), raw.size(), nullptr, 0);
  if (lz_size < 0 || uint64_t(lz_size) > (stored + 1) * 8) return false;
  std::vector<uint8_t> lz(static_cast<size_t>(lz_size));
  if (Archive_Huffman_Decode(raw.data(), raw.size(), lz.data(), lz.size()) != lz_size) return false;
  int64_t block_size = Archive_Lz_Decode(lz.data(), lz.size(), nullptr, 0);
  // The size found must equal the header's, so the buffer sized from the header fits the decoded
  // block exactly.
  if (block_size != int64_t(h.block_size)) return false;
  a.block.resize(h.block_size);
  return Archive_Lz_Decode(lz.data(), lz.size(), a.block.data(), a.block.size()) == block_size;
}

void Store_Key(Archive& a, const char* key_string) {
  // A null key string means that no key was given, and Archive_File_Key_String then starts from
  // the default key. A given key counts only up to its first 63 bytes, both here and in the key of
  // each file.
  a.key_given = key_string != nullptr;
  a.key_string = key_string ? std::string(key_string).substr(0, 63) : std::string();
  if (a.key_given)
    a.key = Archive_Make_Key(a.key_string.c_str(), a.key_string.size());
  else
    a.key = Archive_Make_Key(Archive_Keys().default_key.c_str(), 0);
}

// Opens the tables once the header bytes are reachable through Read_At.
int Open_Tables(Archive& a) {
  // The caller has set file_size, the key and the source of the bytes. The header's flags must be
  // taken over before Decode_Block, and the table offsets before Validate_Tables; until that
  // succeeds, no offset from the block may be followed.
  uint8_t head[Archive_Header_Size];
  if (!Read_At(a, 0, head, sizeof head)) return -1;
  a.header = Archive_Header::Parse(head);
  if (a.header.magic != Archive_Magic || a.header.version != Archive_Version) return -1;
  a.no_key = a.header.flags & Archive_Flag_No_Key;
  a.code_page = Archive_Code_Page(a.header.code_page);
  // The claimed sizes are bounded but can still be large, so running out of memory counts as a
  // failed open.
  try {
    if (!Decode_Block(a)) return -1;
  } catch (const std::bad_alloc&) {
    return -1;
  }
  a.file_table = a.header.file_table_offset;
  a.dir_table = a.header.dir_table_offset;
  if (!Validate_Tables(a)) return -1;
  a.current_dir = 0;
  return 0;
}

int Fail(Archive& a) {
  // Closing also resets the archive, so a failed open leaves no descriptor behind and the object
  // can be used for another try.
  Archive_Close(a);
  return -1;
}

// Descrambles every file's stored data in the image once.
void Descramble_Image(Archive& a) {
  std::vector<uint64_t> pending{0};
  while (!pending.empty()) {
    uint64_t at = pending.back();
    pending.pop_back();
    Archive_Dir_Record dir = a.Dir_At(at);
    for (uint64_t i = 0; i < dir.entry_count; ++i) {
      Archive_File_Entry e = a.Entry_At(dir.first_entry + i * Archive_File_Entry_Size);
      if (e.Is_Directory()) {
        pending.push_back(e.data_address);
        continue;
      }
      // Empty files keep their stored bytes scrambled; Archive_Stream::Open returns before it
      // would read them.
      if (e.data_size == 0) continue;
      Archive_Stored_Form form;
      // The result needs no check: Validate_Tables has already refused entries for which this
      // fails.
      Archive_Stored_Form_Of(e, a.header.huffman_span, form);
      std::string key_string = Archive_File_Key_String(a, at, e);
      Archive_Key key = Archive_Make_Key(key_string.data(), key_string.size());
      // The key position starts at the file's data_size, not at 0; Archive_Stream uses the same
      // start, and the two must agree.
      Archive_Xor(a.image.data() + a.header.data_start + e.data_address, size_t(form.stored), e.data_size,
                  key);
    }
  }
  a.image_scrambled = false;
}

// Walks from the current directory to the directory named by `chars` (a
// component list); false at the first missing component, whose key is kept.
bool Find_Subdir(Archive& a, const std::vector<std::string>& component, Archive_Name_Key* key_out) {
  // Takes one step down, for a single component. The key is handed out before the search, so the
  // caller has it on failure too; current_dir moves only on a match.
  Archive_Name_Key key = Archive_Make_Name_Key(a, Join(component));
  if (key_out) *key_out = key;
  Archive_Dir_Record dir = a.Dir_At(a.current_dir);
  for (uint64_t i = 0; i < dir.entry_count; ++i) {
    Archive_File_Entry e = a.Entry_At(dir.first_entry + i * Archive_File_Entry_Size);
    if (e.Is_Directory() && Entry_Matches(a, e, key)) {
      a.current_dir = e.data_address;
      return true;
    }
  }
  return false;
}

// Splits a code-page path into components (upper-cased characters).
std::vector<std::vector<std::string>> Components(uint32_t cp, const std::string& path,
                                                 bool* leading_separator) {
  // There is at least one part, if only an empty one, so callers may use back(). "\A\B" gives "",
  // "A", "B" and "A\" gives "A", "".
  std::vector<std::vector<std::string>> parts(1);
  for (auto& c : Upper_Chars(cp, path)) {
    if (Is_Separator_Char(cp, c))
      parts.emplace_back();
    else
      parts.back().push_back(c);
  }
  if (leading_separator) *leading_separator = parts.size() > 1 && parts[0].empty();
  return parts;
}

File_Date Local_Date(uint64_t file_time) {
  File_Date d;
  if (file_time == 0) return d;
  // The file time counts 100 ns steps from 1601, time_t seconds from 1970. 132223104000000000
  // becomes 13222310400 s, less 11644473600 gives 1577836800: the start of 2020 in UTC.
  time_t t = time_t(file_time / 10000000ull) - time_t(11644473600ll);
  struct tm tm;
  if (!localtime_r(&t, &tm)) return d;
  d.year = tm.tm_year + 1900;
  d.month = tm.tm_mon + 1;
  d.day = tm.tm_mday;
  d.hour = tm.tm_hour;
  d.minute = tm.tm_min;
  d.second = tm.tm_sec;
  return d;
}

bool Wildcard(const std::vector<std::string>& p, const std::vector<std::string>& n) {
  // `star` is the last "*" seen and `mark` the place in the name where its match ends. On a
  // mismatch that "*" takes one more character and the rest is tried again: "A*C" on "ABCC" first
  // uses the third character for "C", finds one left over, and then matches the fourth.
  size_t pi = 0, ni = 0, star = std::string::npos, mark = 0;
  while (ni < n.size()) {
    if (pi < p.size() && p[pi] == "?") {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == "*") {
      star = pi++;
      mark = ni;
    } else if (pi < p.size() && p[pi] == n[ni]) {
      ++pi;
      ++ni;
    } else if (star != std::string::npos) {
      pi = star + 1;
      ni = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == "*") ++pi;
  // The name is used up; the pattern matches only if nothing but "*" was left of it.
  return pi == p.size();
}

} // namespace

Archive_File_Entry Archive::Entry_At(uint64_t offset) const {
  // No bounds check here: the offset, counted from the start of the file table, must come from a
  // validated directory or have passed Entry_In_Table.
  return Archive_File_Entry::Parse(block.data() + file_table + offset);
}

Archive_Dir_Record Archive::Dir_At(uint64_t offset) const {
  // As with Entry_At, the offset must be validated or have passed Dir_In_Table.
  return Archive_Dir_Record::Parse(block.data() + dir_table + offset);
}

int Archive_Open_File(Archive& a, const std::string& path, const char* key_string) {
  // An open archive is refused rather than replaced; it must be closed first.
  if (a.Is_Open()) return -1;
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); // a pipe never blocks the open
  if (fd < 0) return -1;
  struct stat st;
  // Only a regular file has a size that the offset checks can rely on.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  // Stored before the tables are read, so that Fail closes the descriptor.
  a.file = fd;
  a.file_size = uint64_t(st.st_size);
  a.path = path;
  Store_Key(a, key_string);
  if (Open_Tables(a) != 0) return Fail(a);
  return 0;
}

int Archive_Open_Memory(Archive& a, std::vector<uint8_t> bytes, const char* key_string) {
  if (a.Is_Open()) return -1;
  a.image = std::move(bytes);
  a.memory_image = true;
  // Set until Descramble_Image has run, as it tells streams whether they must still apply the
  // file's key.
  a.image_scrambled = true;
  a.file_size = a.image.size();
  Store_Key(a, key_string);
  if (Open_Tables(a) != 0) return Fail(a);
  // Must come after Open_Tables: the walk follows offsets that only validation has bounded.
  if (!a.no_key) Descramble_Image(a);
  a.image_scrambled = false;
  return 0;
}

int Archive_Open_File_In_Memory(Archive& a, const std::string& path, const char* key_string, int) {
  if (a.Is_Open()) return -1;
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); // a pipe never blocks the open
  if (fd < 0) return -1;
  std::vector<uint8_t> bytes;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) {
    try {
      bytes.resize(size_t(st.st_size));
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  size_t done = 0;
  while (ok && done < bytes.size()) {
    // An error or an early end both fail the open, as a partly filled image must not be parsed.
    ssize_t got = pread(fd, bytes.data() + done, bytes.size() - done, off_t(done));
    if (got <= 0)
      ok = false;
    else
      done += size_t(got);
  }
  // The image holds the whole file, so the descriptor is not needed from here on.
  close(fd);
  if (!ok) return -1;
  if (Archive_Open_Memory(a, std::move(bytes), key_string) != 0) return -1;
  a.path = path;
  return 0;
}

// The open calls finish their work before they return, so there is never anything to wait for.
int Archive_Is_Idle(const Archive&) { return 1; }

int Archive_Close(Archive& a) {
  if (a.file >= 0) close(a.file);
  // Assigning a fresh archive drops the block, the image and the keys at once and makes a second
  // close harmless.
  a = Archive{};
  return 0;
}

Archive_Name_Key Archive_Make_Name_Key(const Archive& a, const std::string& name) {
  Archive_Name_Key key;
  size_t size = 0;
  for (auto& c : Upper_Chars(a.code_page, name)) {
    // Only the first component counts; a separator ends the name.
    if (Is_Separator_Char(a.code_page, c)) break;
    // The last 4 bytes of the buffer stay free for the terminator.
    if (size + c.size() > sizeof key.upper - 4) return Archive_Name_Key{}; // longer than any name record
    std::memcpy(key.upper + size, c.data(), c.size());
    // A 16-bit sum of the upper-cased bytes that may wrap: "AB" gives 65 + 66 = 131.
    for (unsigned char b : c) key.parity = uint16_t(key.parity + b);
    size += c.size();
  }
  // Rounds up so that at least one zero byte follows the name: 3 bytes need 1 word, 4 bytes need
  // 2, and the 8 of "DATA.TXT" need 3.
  key.words = uint16_t(size / 4 + 1);
  return key;
}

// Joins the archive's key string, the file's upper-cased name and the names of its directories
// from the innermost outward; the root adds nothing. With the key "K", the file "A\B.PNG" gives
// "KB.PNGA". The order matters, since the file's key is made from this text.
std::string Archive_File_Key_String(const Archive& a, uint64_t directory, const Archive_File_Entry& entry) {
  constexpr size_t limit = 2040;
  std::string text = a.key_given ? a.key_string : Archive_Keys().default_key;
  auto append = [&](const Archive_File_Entry& e) {
    Name_View name;
    if (!Name_At(a, e.name_offset, name)) return;
    std::string upper = Name_Text(a, name.upper, name.words);
    // Names that go past the limit are cut, so the text stops growing at 2040 bytes.
    if (text.size() + upper.size() <= limit)
      text += upper;
    else
      text += upper.substr(0, limit - text.size());
  };
  append(entry);
  uint64_t at = directory;
  // The depth limit ends the walk even if the parent links do not lead to the root.
  for (size_t depth = 0; at != 0 && at != Archive_None && depth < a.block.size(); ++depth) {
    if (!Dir_In_Table(a, at)) break;
    Archive_Dir_Record dir = a.Dir_At(at);
    if (!Entry_In_Table(a, dir.entry_offset)) break;
    append(a.Entry_At(dir.entry_offset));
    at = dir.parent_offset;
  }
  return text;
}

int Archive_Change_Dir(Archive& a, const std::string& path, bool restore, Archive_Name_Key* name_key) {
  if (!a.Is_Open()) return -1;
  uint64_t start = a.current_dir;
  bool leading = false;
  auto parts = Components(a.code_page, path, &leading);
  // "." and ".." are understood only as the whole path; inside a longer path they are looked up as
  // ordinary directory names.
  auto single = [&](const std::vector<std::string>& c) {
    std::string s = Join(c);
    if (s == ".") return true;
    if (s == "..") {
      uint64_t parent = a.Dir_At(a.current_dir).parent_offset;
      // The root has nothing above it, so ".." fails there.
      if (parent == Archive_None) return false;
      a.current_dir = parent;
      return true;
    }
    return Find_Subdir(a, c, name_key);
  };
  if (parts.size() == 1) {
    if (single(parts[0])) return 0;
    if (restore) a.current_dir = start;
    return -1;
  }
  // A path of just one separator selects the root.
  if (parts.size() == 2 && parts[0].empty() && parts[1].empty()) {
    a.current_dir = 0;
    return 0;
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    if (parts[i].empty()) {
      // An empty first part means a leading separator, so the walk starts at the root; later empty
      // parts come from doubled or trailing separators and are skipped.
      if (i == 0) a.current_dir = 0;
      continue;
    }
    if (!Find_Subdir(a, parts[i], name_key)) {
      // Without `restore` the current directory stays at the last component found.
      if (restore) a.current_dir = start;
      return -1;
    }
  }
  return 0;
}

bool Archive_Find_Entry(Archive& a, const std::string& path, Archive_File_Entry* entry, uint64_t* directory) {
  if (!a.Is_Open()) return false;
  // The search moves current_dir as it goes down; the old value is put back at the end whether or
  // not the file is found.
  uint64_t start = a.current_dir;
  auto parts = Components(a.code_page, path, nullptr);
  bool found = true;
  for (size_t i = 0; i + 1 < parts.size() && found; ++i) {
    if (parts[i].empty()) {
      if (i == 0) a.current_dir = 0;
      continue;
    }
    found = Find_Subdir(a, parts[i], nullptr);
  }
  bool result = false;
  // A path that ends in a separator names no file.
  if (found && !parts.back().empty()) {
    Archive_Name_Key key = Archive_Make_Name_Key(a, Join(parts.back()));
    Archive_Dir_Record dir = a.Dir_At(a.current_dir);
    for (uint64_t i = 0; i < dir.entry_count; ++i) {
      Archive_File_Entry e = a.Entry_At(dir.first_entry + i * Archive_File_Entry_Size);
      // A directory of the same name is passed over.
      if (!e.Is_Directory() && Entry_Matches(a, e, key)) {
        if (entry) *entry = e;
        if (directory) *directory = a.current_dir;
        result = true;
        break;
      }
    }
  }
  a.current_dir = start;
  return result;
}

bool Archive_Match_Wildcard(const Archive& a, const std::string& pattern, const std::string& name) {
  return Wildcard(Upper_Chars(a.code_page, pattern), Upper_Chars(a.code_page, name));
}

bool Archive_Find_First(Archive& a, const std::string& pattern, Archive_Find& find, File_Find_Info* info) {
  if (!a.Is_Open()) return false;
  // Split at the last "\", "/" or ":".
  auto chars = Upper_Chars(a.code_page, pattern);
  // One past the end stands for "no separator found".
  size_t split = chars.size();
  for (size_t i = chars.size(); i-- > 0;) {
    int c = Char_Ascii(a.code_page, reinterpret_cast<const uint8_t*>(chars[i].data()), chars[i].size());
    if (c == '\\' || c == '/' || c == ':') {
      split = i;
      break;
    }
  }
  std::string folder, name;
  if (split == chars.size()) {
    name = Join(chars);
  } else {
    // The separator stays in the folder for the case that it is the first character: "\*.PNG" must
    // search the root through "\". Otherwise the next lines drop it, and "A\B\*.*" searches "A\B".
    folder = Join(std::vector<std::string>(chars.begin(), chars.begin() + split + 1));
    name = Join(std::vector<std::string>(chars.begin() + split + 1, chars.end()));
    if (split > 0) folder = Join(std::vector<std::string>(chars.begin(), chars.begin() + split));
  }
  uint64_t start = a.current_dir;
  if (!folder.empty() && Archive_Change_Dir(a, folder, true) != 0) return false;
  // The search carries its own directory and pattern, so current_dir can be restored and changed
  // freely between calls.
  find = Archive_Find{&a, a.current_dir, 0, name};
  a.current_dir = start;
  return Archive_Find_Next(find, info);
}

bool Archive_Find_Next(Archive_Find& find, File_Find_Info* info) {
  if (!find.archive || !find.archive->Is_Open()) return false;
  Archive& a = *find.archive;
  Archive_Dir_Record dir = a.Dir_At(find.directory);
  // After the real entries come "." and, outside the root, "..". A subdirectory with 3 entries has
  // 5 candidates: 3 is "." and 4 is "..".
  uint64_t candidates = dir.entry_count + (find.directory == 0 ? 1 : 2);
  auto pattern = Upper_Chars(a.code_page, find.pattern);
  while (find.next < candidates) {
    // Moved on before the entry is examined, so the next call resumes after this one.
    uint64_t i = find.next++;
    File_Find_Info found;
    std::string upper;
    if (i < dir.entry_count) {
      Archive_File_Entry e = a.Entry_At(dir.first_entry + i * Archive_File_Entry_Size);
      Name_View name;
      if (!Name_At(a, e.name_offset, name)) continue;
      // The upper-cased form is matched, while the caller gets the name as stored.
      upper = Name_Text(a, name.upper, name.words);
      found.name = Archive_Name_To_Utf8(Name_Text(a, name.stored, name.words), a.code_page);
      found.directory = e.Is_Directory();
      found.size = found.directory ? 0 : int64_t(e.data_size);
      found.creation = Local_Date(e.creation_time);
      found.last_write = Local_Date(e.write_time);
    } else {
      found.name = i == dir.entry_count ? "." : "..";
      found.directory = true;
      // Brought into the archive's code page, since a wide pattern would not match one-byte dots.
      upper = Archive_Name_From_Utf8(found.name, a.code_page);
    }
    if (Wildcard(pattern, Upper_Chars(a.code_page, upper))) {
      if (info) *info = found;
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------- streams

int Archive_Stream::Open(Archive& a, const std::string& path) {
  *this = Archive_Stream{};
  uint64_t directory = 0;
  if (!Archive_Find_Entry(a, path, &entry, &directory)) return -1;
  // The stream keeps a pointer, so the archive object must outlive it.
  archive = &a;
  no_key = a.no_key;
  if (!no_key) {
    std::string key_string = Archive_File_Key_String(a, directory, entry);
    // The key belongs to this file alone: its text contains the file's and its directories' names.
    key = Archive_Make_Key(key_string.data(), key_string.size());
  }
  data_offset = a.header.data_start + entry.data_address;
  Archive_Stored_Form form;
  if (!Archive_Stored_Form_Of(entry, a.header.huffman_span, form)) return -1;
  // An empty file has no content to decode (its stored stream is not
  // descrambled in a memory image either).
  if ((!form.lz && !form.huffman) || entry.data_size == 0) return 0;
  // In a memory image the data was descrambled when it was opened; applying the key a second time
  // would scramble it again.
  const bool scrambled = !no_key && (!a.memory_image || a.image_scrambled);
  try {
    std::vector<uint8_t> stored(size_t(form.stored));
    if (!Read_At(a, data_offset, stored.data(), stored.size())) return -1;
    if (scrambled) Archive_Xor(stored.data(), stored.size(), entry.data_size, key);
    std::vector<uint8_t> coded; // n bytes: the content, or the LZ stream
    if (form.huffman) {
      coded.resize(size_t(form.coded));
      // The header gives the span in units of 1024 bytes.
      size_t span = size_t(a.header.huffman_span) * 1024;
      size_t huffman_bytes = size_t(std::min<uint64_t>(entry.huffman_size, stored.size()));
      if (!form.partial) {
        if (Archive_Huffman_Decode(stored.data(), huffman_bytes, coded.data(), coded.size()) !=
            int64_t(coded.size()))
          return -1;
      } else {
        // Only the first and the last span are Huffman-coded, as one stream; the middle follows
        // that stream uncoded. With a span of 10,240 and 100,000 bytes, `ends` takes 20,480 and
        // the other 79,520 are copied from behind the Huffman bytes.
        std::vector<uint8_t> ends(2 * span);
        if (Archive_Huffman_Decode(stored.data(), huffman_bytes, ends.data(), ends.size()) !=
            int64_t(ends.size()))
          return -1;
        // A span of 0 is allowed: nothing is coded and the buffers may be empty.
        if (span > 0) {
          std::memcpy(coded.data(), ends.data(), span);
          std::memcpy(coded.data() + coded.size() - span, ends.data() + span, span);
        }
        if (coded.size() > 2 * span)
          std::memcpy(coded.data() + span, stored.data() + entry.huffman_size, coded.size() - 2 * span);
      }
    } else {
      coded = std::move(stored);
    }
    if (form.lz) {
      // LZ was applied before Huffman coding, so it is undone last.
      content.resize(size_t(entry.data_size));
      if (Archive_Lz_Decode(coded.data(), coded.size(), content.data(), content.size()) !=
          int64_t(content.size()))
        return -1;
    } else {
      content = std::move(coded);
    }
  } catch (const std::bad_alloc&) {
    *this = Archive_Stream{};
    return -1;
  }
  // Set only once `content` is complete; from then on Read copies from it and no longer goes to
  // the archive.
  decoded = true;
  return 0;
}

int64_t Archive_Stream::Read(void* buffer, int64_t n) {
  if (!archive || eof) return 0;
  // The end is reported by the read after the last byte: on a 10-byte file a read of 20 returns
  // 10, and the next one returns 0 and sets eof. Further reads return 0 until Seek clears it.
  if (position >= entry.data_size) {
    eof = true;
    return 0;
  }
  if (n <= 0) return 0;
  uint64_t count = std::min<uint64_t>(uint64_t(n), entry.data_size - position);
  if (decoded) {
    std::memcpy(buffer, content.data() + position, size_t(count));
  } else {
    // A failed read returns 0 and leaves the position where it was.
    if (!Read_At(*archive, data_offset + position, buffer, size_t(count))) return 0;
    // The key position follows the place in the file, so reading can start anywhere: with a size
    // of 100 and position 30 it is 130.
    if (!no_key && (!archive->memory_image || archive->image_scrambled))
      Archive_Xor(buffer, size_t(count), entry.data_size + position, key);
  }
  position += count;
  eof = false;
  return int64_t(count);
}

int Archive_Stream::Seek(int64_t offset, int origin) {
  // 1 counts from the current position and 2 from the end; other values count from the start.
  int64_t base = origin == 1 ? int64_t(position) : origin == 2 ? int64_t(entry.data_size) : 0;
  int64_t target = base + offset;
  // Targets outside the file are clamped, not refused: in a 100-byte file, -150 from the end gives
  // position 0.
  position = uint64_t(std::clamp<int64_t>(target, 0, int64_t(entry.data_size)));
  eof = false;
  return 0;
}

int Archive_Stream::Close() {
  *this = Archive_Stream{};
  return 0;
}

// ---------------------------------------------------------------- names

std::string Archive_Name_From_Utf8(const std::string& text, uint32_t cp) {
  int unit = Archive_Code_Page_Unit(cp);
  if (cp == 65001 || cp == 32764) return text;
  if (unit == 2) {
    std::u16string wide = Utf8_To_U16(text);
    std::string out;
    // Surrogate pairs pass through as two units, which is their form in UTF-16.
    for (char16_t c : wide) {
      uint8_t lo = uint8_t(c), hi = uint8_t(c >> 8);
      out += char(Big_Endian(cp) ? hi : lo);
      out += char(Big_Endian(cp) ? lo : hi);
    }
    return out;
  }
  if (unit == 4) {
    std::u16string wide = Utf8_To_U16(text);
    std::string out;
    for (size_t i = 0; i < wide.size(); ++i) {
      char32_t c = wide[i];
      if (c >= 0xD800 && c < 0xDC00 && i + 1 < wide.size())
        c = 0x10000 + ((c - 0xD800) << 10) + (wide[++i] - 0xDC00);
      for (int b = 0; b < 4; ++b) out += char(c >> (8 * (Big_Endian(cp) ? 3 - b : b)));
    }
    return out;
  }
  // ASCII text is returned as it is, without going through the code-page conversion.
  bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return uint8_t(c) < 0x80; });
  if (ascii) return text;
  return Utf8_To_Code_Page("." + std::to_string(cp), text.c_str());
}

std::string Archive_Name_To_Utf8(const std::string& text, uint32_t cp) {
  int unit = Archive_Code_Page_Unit(cp);
  if (cp == 65001 || cp == 32764) return text;
  if (unit == 2) {
    std::u16string wide;
    // An odd byte at the end is dropped; the 4-byte loop below drops an incomplete unit likewise.
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
      uint8_t a = uint8_t(text[i]), b = uint8_t(text[i + 1]);
      wide += char16_t(Big_Endian(cp) ? (a << 8 | b) : (b << 8 | a));
    }
    return U16_To_Utf8(wide);
  }
  if (unit == 4) {
    std::u16string wide;
    for (size_t i = 0; i + 3 < text.size(); i += 4) {
      char32_t c = 0;
      for (int b = 0; b < 4; ++b) c |= char32_t(uint8_t(text[i + b])) << (8 * (Big_Endian(cp) ? 3 - b : b));
      if (c >= 0x10000) {
        // Splits a code point above FFFF into a surrogate pair: 1F600 less 10000 is F600, which
        // gives D83D and DE00 (hex).
        c -= 0x10000;
        wide += char16_t(0xD800 + (c >> 10));
        wide += char16_t(0xDC00 + (c & 0x3FF));
      } else {
        wide += char16_t(c);
      }
    }
    return U16_To_Utf8(wide);
  }
  bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return uint8_t(c) < 0x80; });
  if (ascii) return text;
  return Code_Page_To_Utf8("." + std::to_string(cp), text.c_str());
}
