// Writes data archives (and key files) for tests, benchmarks and the demo
// game: folders of files, each stored raw, LZ-coded, Huffman-coded or both,
// keyed or unkeyed, with switches that damage chosen fields.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class Archive_Coding { Raw, Lz, Huffman, Lz_Huffman };

// Fields a test may damage on purpose.
enum class Archive_Damage {
  None,
  Dir_Cycle,        // a subfolder's entry points back at the root record
  Bad_Parent,       // a subfolder names a wrong parent
  Huge_Entry_Count, // the root claims 2^40 entries
  Huge_Data_Size,   // the first coded file claims 2^50 content bytes
  Data_Past_End,    // the first file's data address lies beyond the file
  Bad_Name_Offset,  // the first entry's name record lies beyond the block
  Bad_File_Table,   // the file table offset lies beyond the block
  Huge_Block_Size,  // the header claims a 4 GiB header block
  Block_Past_End,   // the header block offset lies beyond the file
  Lz_Width_3,       // every LZ match of coded files uses distance width 3
  Lz_Far_Distance,  // the first LZ match reaches before the output start
  Huffman_Cut,      // the Huffman streams of coded files lose their last bytes
  Bad_Magic,
  Bad_Version,
};

struct Archive_Writer_Options {
  std::optional<std::string> key_string; // none: the default key string
  bool no_key = false;                   // nothing scrambled (flag bit 0)
  bool raw_block = false;                // header block stored uncompressed (flag bit 1)
  uint8_t huffman_span = 255;            // K, in 1024 bytes; 255 whole data
  uint32_t code_page = 932;
  uint16_t kind = 0; // flags bits 16-31
  uint16_t version = 8;
  Archive_Damage damage = Archive_Damage::None;
  uint64_t time = 133000000000000000ull; // creation and write times (Windows file time)
};

struct Archive_Writer {
  struct Item {
    std::string path; // UTF-8, "/" or "\" separated
    std::vector<uint8_t> content;
    Archive_Coding coding = Archive_Coding::Raw;
    bool folder = false;
  };
  Archive_Writer_Options options;
  std::vector<Item> items;

  void Add_File(const std::string& path, const std::vector<uint8_t>& content,
                Archive_Coding coding = Archive_Coding::Raw);
  void Add_File(const std::string& path, const std::string& content,
                Archive_Coding coding = Archive_Coding::Raw);
  void Add_Folder(const std::string& path); // an empty folder
  std::vector<uint8_t> Build() const;
  bool Write(const std::string& file) const;
};

// The encoders (streams that Archive_Lz_Decode and Archive_Huffman_Decode read).
std::vector<uint8_t> Archive_Lz_Encode(const std::vector<uint8_t>& data, bool width_3 = false);
std::vector<uint8_t> Archive_Huffman_Encode(const std::vector<uint8_t>& data);

// Key files in our layout (see data/archive_keys.h).
std::vector<uint8_t> Key_File_Encode_First(const std::string& key, int extension_index, uint8_t seed = 0x3D,
                                           bool bad_marker = false);
std::vector<uint8_t> Key_File_Encode_Second(const std::string& key, uint8_t seed = 0x51,
                                            bool bad_marker = false);
// One "GameFile.data" whose first form gives no key and whose second form
// gives `key`.
std::vector<uint8_t> Key_File_Encode_Dual(const std::string& key, int extension_index,
                                          uint8_t first_seed = 0x3D, uint8_t second_seed = 0x51);

// Writes bytes to a file, creating its folders. false on failure.
bool Write_Bytes_File(const std::string& path, const std::vector<uint8_t>& bytes);
