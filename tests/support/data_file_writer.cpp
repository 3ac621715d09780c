/*
 * Builds data files for tests in the plain, protected and scrambled forms, and reads and writes
 * fixture files. A body is made first, then Seal puts the header and any protection block before
 * it, adds the check sum and scrambles the result. Game_Dat_Bytes makes its body from settings and
 * stores offsets that count from the start of the finished file, so it must know beforehand how
 * many bytes Seal will put in front.
 */
#include "support/data_file_writer.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "data/game_settings.h"
#include "data/text_convert.h"

namespace {

// Stores the low 32 bits, lowest byte first.
void Put32(std::string& out, int64_t value) {
  uint32_t v = uint32_t(value);
  for (int i = 0; i < 4; ++i) out.push_back(char(uint8_t(v >> (8 * i))));
}

void Put16(std::string& out, int value) {
  out.push_back(char(uint8_t(value)));
  out.push_back(char(uint8_t(unsigned(value) >> 8)));
}

void Put16At(std::string& out, size_t at, int value) {
  out[at] = char(uint8_t(value));
  out[at + 1] = char(uint8_t(unsigned(value) >> 8));
}

void Put32At(std::string& out, size_t at, int64_t value) {
  uint32_t v = uint32_t(value);
  for (int i = 0; i < 4; ++i) out[at + size_t(i)] = char(uint8_t(v >> (8 * i)));
}

// Header bytes of the form; seed and flag places by the file's layout.
std::string Seal(const std::string& body, const Dat_Write_Options& o, bool game_dat) {
  std::string file(Dat_Header_Size, '\0');
  switch (o.form) {
  case Data_File_Plain:
    file[1] = 'M', file[4] = 'A', file[5] = 'R', file[7] = 'L', file[8] = o.kind_letter;
    break;
  case Data_File_Protected: file[1] = 'P', file[5] = 'T', file[7] = 'K'; break;
  case Data_File_Scrambled: file[1] = 'S', file[5] = 'X', file[7] = 'Q'; break;
  }
  if (game_dat) {
    // In the plain form byte 8 holds the kind letter, which is then seed 2.
    file[0] = char(o.seeds[0]), file[6] = char(o.seeds[2]);
    if (o.form != Data_File_Plain) file[8] = char(o.seeds[1]);
    file[9] = o.utf8 ? 'U' : '\0';
  } else {
    file[0] = char(o.seeds[0]), file[3] = char(o.seeds[1]), file[9] = char(o.seeds[2]);
    file[6] = o.utf8 ? 'U' : '\0';
  }
  // The block takes 5 + 4 bytes plus its text, the same 9 that Game_Dat_Bytes adds to `lead`.
  if (o.form == Data_File_Protected) {
    file += std::string(5, '\0');
    Put32(file, int64_t(o.protection.size()));
    file += o.protection;
  }
  file += body;
  int32_t end = int32_t(file.size());
  // A negative `checked_bytes` sums everything after the header, and so does a value beyond the
  // end of the file.
  if (o.checked_bytes >= 0 && Dat_Header_Size + o.checked_bytes < end)
    end = Dat_Header_Size + o.checked_bytes;
  auto* bytes = reinterpret_cast<uint8_t*>(file.data());
  // The sum has to be taken before the scrambling, as it covers the plain bytes.
  uint8_t check = Data_File_Sum(bytes, Dat_Header_Size, end);
  if (!game_dat) file[2] = char(check);
  if (o.form != Data_File_Plain)
    Descramble_Data_File(bytes, Dat_Header_Size, int(file.size()), 3, o.seeds, 0, nullptr, std::string());
  return file;
}

} // namespace

std::string Seal_Dat_File(const std::string& body, const Dat_Write_Options& options) {
  return Seal(body, options, false);
}

Game_Dat_Fixture Default_Game_Dat() {
  Game_Settings defaults;
  Game_Dat_Fixture f;
  f.bytes = defaults.byte_settings;
  f.words = defaults.word_settings;
  f.texts = defaults.text_settings;
  return f;
}

std::string Game_Dat_Bytes(const Game_Dat_Fixture& f) {
  // The body after the header (and the protection block); file offsets are
  // counted from the start of the file.
  size_t lead = size_t(Dat_Header_Size);
  if (f.header.form == Data_File_Protected) lead += 9 + f.header.protection.size();
  std::string body;
  Put32(body, int64_t(f.bytes.size()));
  for (int8_t b : f.bytes) body.push_back(char(b));
  Put32(body, int64_t(f.texts.size()));
  for (const std::string& text : f.texts) {
    std::string stored = f.header.utf8 || text.empty() ? text : Utf8_To_Code_Page(f.locale, text.c_str());
    // The stored length counts the closing zero, so "abc" is stored as 4 and four bytes.
    Put32(body, int64_t(stored.size()) + 1);
    body += stored;
    body.push_back('\0');
  }
  // The offsets written as 0 here and below are not known yet. Their places are kept and filled in
  // at the end.
  size_t format_place = body.size();
  Put32(body, 0);
  Put32(body, int64_t(f.scattered.size()));
  Put32(body, int64_t(f.words.size()));
  for (int16_t w : f.words) Put16(body, w);
  size_t tables_place = body.size();
  Put32(body, 0);
  Put32(body, 0);
  const size_t length = f.scattered.size();
  // These are offsets in the file, so `lead` is taken off again wherever the body is indexed.
  size_t table_1 = lead + body.size();
  size_t table_2 = table_1 + 2 * length;
  size_t text_at = table_2 + 2 * length;
  body.resize(body.size() + 4 * length);
  // The text's bytes are stored backwards; each offset is split into two
  // table entries whose 16-bit sum gives it.
  body.append(f.scattered.rbegin(), f.scattered.rend());
  for (size_t j = 0; j < length; ++j) {
    // With length 3 and `text_at` 200, character 0 lies at 202 and is split into -500 and 702,
    // character 1 at 201 into -463 and 664. Offsets must fit 16 bits.
    int offset = int(text_at + (length - 1 - j));
    int part = int(j * 37 % 1000) - 500;
    Put16At(body, table_1 - lead + 2 * j, part);
    Put16At(body, table_2 - lead + 2 * j, offset - part);
  }
  size_t format_at = lead + body.size();
  body.push_back(char(f.format_byte));
  body += "tail";
  Put32At(body, format_place, int64_t(format_at));
  Put32At(body, tables_place, int64_t(table_1));
  Put32At(body, tables_place + 4, int64_t(table_2));
  return Seal(body, f.header, true);
}

bool Write_Fixture_File(const std::string& path, const std::string& bytes) {
  std::error_code error;
  std::filesystem::path p(path);
  // An error here is not checked, since opening the file then fails.
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), error);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(bytes.data(), std::streamsize(bytes.size()));
  // Closing before the test makes a failed flush count as a failure.
  out.close();
  return bool(out);
}

bool Write_Fixture_File(const std::string& path, const std::vector<uint8_t>& bytes) {
  return Write_Fixture_File(path, std::string(bytes.begin(), bytes.end()));
}

// A file that cannot be opened gives an empty string, just like an empty file.
std::string Read_Fixture_File(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return std::string();
  // In one read: saves of a hundred MiB are read back too.
  const std::streamoff size = in.tellg();
  if (size <= 0) { // no size to go by: read to the end
    in.clear();
    in.seekg(0);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::string bytes(size_t(size), '\0');
  in.seekg(0);
  in.read(bytes.data(), size);
  // Cuts the string to what was really read, in case the file got shorter.
  bytes.resize(size_t(in.gcount()));
  return bytes;
}
