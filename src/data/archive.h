// The data-archive reader: opens an archive from disk or as a memory image,
// keeps its decoded tables, finds files by path, reads them as streams and
// lists folders.
//
// Every count, offset and size in an archive is checked against the archive
// file when it is opened: a damaged archive (tables outside the header block,
// data beyond the file, a directory tree with a cycle, sizes no stored data
// can justify) fails to open and leaves nothing open. Streams on an archive
// read from disk share the archive's one file descriptor (positional reads),
// so any number of open streams costs no descriptors.
//
// Paths inside an archive are in the archive's code page; Archive_Name_From_Utf8
// converts a UTF-8 name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/archive_format.h"
#include "data/file_layer.h"

// The search form of one path component.
struct Archive_Name_Key {
  uint8_t upper[1024] = {}; // upper-case form, zero-padded to whole words
  uint16_t parity = 0;      // 16-bit sum of the bytes written
  uint16_t words = 0;       // length in 4-byte words
};

// One open archive.
struct Archive {
  Archive_Header header;
  uint32_t code_page = 932;
  int file = -1;              // read-only descriptor, when read from disk
  std::vector<uint8_t> image; // the whole archive file, when preloaded
  bool memory_image = false;
  bool image_scrambled = false;
  uint64_t file_size = 0;
  std::vector<uint8_t> block;             // the decoded header block
  uint64_t file_table = 0, dir_table = 0; // offsets of the tables in the block
  uint64_t current_dir = 0;               // offset of the current directory record
  std::string path;
  bool no_key = false;
  Archive_Key key;
  std::string key_string; // at most 63 bytes
  bool key_given = false; // false: opened with the default key string

  bool Is_Open() const { return file >= 0 || memory_image; }
  Archive_File_Entry Entry_At(uint64_t offset) const; // offset in the file table
  Archive_Dir_Record Dir_At(uint64_t offset) const;   // offset in the directory table
};

// Opens the archive file at `path` with a key string (nullptr: the default
// key string). 0, or -1 when the file is missing, not a version-8 archive or
// damaged.
int Archive_Open_File(Archive& archive, const std::string& path, const char* key_string);
// The same, reading the whole file into memory and descrambling it once.
int Archive_Open_File_In_Memory(Archive& archive, const std::string& path, const char* key_string,
                                int asynchronous = 0);
// Opens an archive held in memory (the bytes of a whole archive file).
int Archive_Open_Memory(Archive& archive, std::vector<uint8_t> bytes, const char* key_string);
// 1: no preload is in progress (preloads are synchronous).
int Archive_Is_Idle(const Archive& archive);
// Frees everything and empties the record; 0. Harmless on an empty record.
int Archive_Close(Archive& archive);

// The file entry (not a directory) at `path` inside the archive, and the
// directory record offset it lies in. false when there is none.
bool Archive_Find_Entry(Archive& archive, const std::string& path, Archive_File_Entry* entry,
                        uint64_t* directory);
// Changes the current directory; 0 or -1. On failure `name_key` gets the
// component that was not found and, with `restore`, the old directory is back.
int Archive_Change_Dir(Archive& archive, const std::string& path, bool restore,
                       Archive_Name_Key* name_key = nullptr);
// The search form of the first component of `name` (up to a zero, "\" or "/").
Archive_Name_Key Archive_Make_Name_Key(const Archive& archive, const std::string& name);

// The per-file key string: the archive's key string, the file's upper-case
// name, then the names of its directories up to (not including) the root.
std::string Archive_File_Key_String(const Archive& archive, uint64_t directory,
                                    const Archive_File_Entry& entry);

// A listing inside an archive.
struct Archive_Find {
  Archive* archive = nullptr;
  uint64_t directory = 0;
  uint64_t next = 0;   // next candidate: entries, then ".", then ".."
  std::string pattern; // upper-case, in the archive's code page
};
// Starts a listing of `pattern` ("FOLDER\*.PNG"); false when the folder does
// not exist or nothing matches. On success `info` holds the first match.
bool Archive_Find_First(Archive& archive, const std::string& pattern, Archive_Find& find,
                        File_Find_Info* info);
// The next match; false when the listing is over.
bool Archive_Find_Next(Archive_Find& find, File_Find_Info* info);

// The wildcard match of listings: "?" any one character, "*" any run
// (backtracking, so "*.MARL" matches "A.B.MARL"); other characters equal.
bool Archive_Match_Wildcard(const Archive& archive, const std::string& pattern, const std::string& name);

// One file opened inside an archive.
struct Archive_Stream {
  Archive* archive = nullptr;
  Archive_File_Entry entry;
  std::vector<uint8_t> content; // decoded content of an LZ- or Huffman-coded file
  bool decoded = false;
  bool no_key = false;
  Archive_Key key;
  bool eof = false;
  uint64_t position = 0;    // read position in the content
  uint64_t data_offset = 0; // file offset of the stored data

  // 0, or -1 when the path names no file, its data is damaged or memory runs out.
  int Open(Archive& archive, const std::string& path);
  int64_t Read(void* buffer, int64_t n);
  int Seek(int64_t offset, int origin);
  int64_t Tell() const { return int64_t(position); }
  int Eof() const { return eof ? -1 : 0; }
  int64_t Size() const { return int64_t(entry.data_size); }
  int Close();
};

// Name conversions between UTF-8 and an archive code page ("" when the text
// cannot be converted).
std::string Archive_Name_From_Utf8(const std::string& text, uint32_t code_page);
std::string Archive_Name_To_Utf8(const std::string& text, uint32_t code_page);
