/*
 * Builds fixture data files in memory. Dat_Header_Bytes sets the fixed bytes and leaves 0, 2, 3
 * and 9 zero; Seal_Data_File fills those with the seeds and the check byte, then joins header and
 * body.
 */
#include "support/event_file_sealing.h"

#include "data/data_file_header.h"

std::string Seal_Data_File(std::string header, std::string body, const Data_File_Seal& seal) {
  if (seal.form == Fixture_Protected) {
    // For the payload "key" the block is five zeros, 03 00 00 00 and the three letters: 12 bytes.
    std::string block(5, '\0');
    uint32_t n = uint32_t(seal.protection_block_payload.size());
    for (int i = 0; i < 4; ++i) block.push_back(char((n >> (8 * i)) & 0xFF));
    body = block + seal.protection_block_payload + body;
  }
  // header_size must be at least 10, as byte 9 is written below.
  header.resize(size_t(seal.header_size), '\0');
  header[0] = char(seal.seeds[0]);
  header[3] = char(seal.seeds[1]);
  header[9] = char(seal.seeds[2]);
  std::string file = header + body;
  uint8_t* bytes = reinterpret_cast<uint8_t*>(file.data());
  int start = seal.header_size, end = int(file.size());
  // Summed before scrambling, over the protection block too.
  uint8_t check = Data_File_Sum(bytes, start, end);
  if (seal.form != Fixture_Plain) Descramble_Data_File(bytes, start, end, 3, seal.seeds, 0, nullptr, "");
  file[2] = char(check);
  return file;
}

// A protected header ignores `kind`.
std::string Dat_Header_Bytes(Fixture_File_Form form, char kind, bool utf8) {
  std::string h(10, '\0');
  switch (form) {
  case Fixture_Plain: h[1] = 'M', h[4] = 'A', h[5] = 'R', h[7] = 'L', h[8] = kind; break;
  case Fixture_Protected: h[1] = 'P', h[4] = 'Q', h[5] = 'T', h[7] = 'K', h[8] = 'Z'; break;
  case Fixture_Scrambled: h[1] = 'S', h[4] = 'C', h[5] = 'R', h[7] = 'B', h[8] = kind; break;
  }
  h[6] = utf8 ? 'U' : 0;
  return h;
}
