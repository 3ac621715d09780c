// Reading zip archives on minizip: the entries in archive order, each with
// its raw name, and its data in chunks.
#pragma once

#include <cstdint>
#include <string>

struct Zip_Archive;

struct Zip_Entry {
  std::string name;          // the stored name bytes
  bool name_is_utf8 = false; // the entry says its name is UTF-8 (flag bit 11)
  bool is_symbolic_link = false;
  uint64_t size = 0; // uncompressed size as the entry declares it
};

// Null when the file cannot be opened as a zip archive.
Zip_Archive* Zip_Open(const std::string& path);
void Zip_Close(Zip_Archive* archive);

// Steps through the entries: 1 on an entry, 0 past the last, -1 on damage.
int Zip_First_Entry(Zip_Archive* archive);
int Zip_Next_Entry(Zip_Archive* archive);
// The current entry's information; false when it cannot be read.
bool Zip_Get_Entry(Zip_Archive* archive, Zip_Entry* entry);

// The current entry's data: open, read chunks (bytes read, 0 at the end,
// negative on damage), close.
bool Zip_Open_Entry(Zip_Archive* archive);
int Zip_Read_Entry(Zip_Archive* archive, void* buffer, unsigned size);
void Zip_Close_Entry(Zip_Archive* archive);
