// Files and folders of the host, by UTF-8 paths ("/" or "\" as separators).
// Failures are returned as statuses; nothing here throws.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The working folder as an absolute path with a trailing "/" ("" on failure).
std::string Folder_Get_Current();
// Makes `path` the working folder. true on success.
bool Folder_Set_Current(const std::string& path);

struct Folder_Entry {
  std::string name; // the entry's own name, no folder part
  bool is_folder = false;
  int64_t size = 0; // bytes (0 for folders)
};
// Entries of `folder` ("" = the working folder) whose names match `pattern`
// ("*" any run, "?" one character, letters matched in any case; "*" alone
// every entry; the desktop rule of Wildcard_Match). "." and ".." are never listed. Sorted by name. Returns false
// when the folder cannot be read (the list is then empty).
bool Folder_List(const std::string& folder, const std::string& pattern, std::vector<Folder_Entry>& entries);
// The one wildcard matcher: "*" any run, "?" one character, letters in any
// case. With `desktop_rule` a pattern ending in ".*" also matches a name
// without a dot ("*.*" matches "README", "a.*" matches "a").
bool Wildcard_Match(const std::string& pattern, const std::string& name, bool desktop_rule = false);

bool Path_Exists(const std::string& path); // a file or a folder
bool Path_Is_Folder(const std::string& path);
bool Path_Is_File(const std::string& path);
// Size of a file in bytes, -1 when it is missing.
int64_t Path_File_Size(const std::string& path);
// Deletes a file (not a folder). true when it is gone afterwards.
bool Path_Delete_File(const std::string& path);
// Renames a file or folder (replacing a file target).
bool Path_Rename(const std::string& from, const std::string& to);
// Creates one folder (its parent must exist). true when it exists afterwards.
bool Path_Create_Folder(const std::string& path);
// Removes an empty folder.
bool Path_Remove_Folder(const std::string& path);
// "\" turned into "/".
std::string Path_Normalise(const std::string& path);

// Free bytes on the file system holding `path` for an ordinary user (-1 on failure).
int64_t Disk_Free_Bytes(const std::string& path);
// Physical memory available to new work, and installed, in bytes (0 when unknown).
uint64_t Memory_Available_Bytes();
uint64_t Memory_Total_Bytes();
// Physical memory this process holds now (its resident set), in bytes (0 when unknown).
uint64_t Memory_Process_Resident_Bytes();
