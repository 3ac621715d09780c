// Locating the game at start: is the data folder a folder, one archive named
// after it, or a folder of archives; are the archives of one known kind; which
// key string opens them. The result is handed to the file layer.
//
// Key files are found beside the executable (mode -1) or in the data folder
// (mode 0) under the 40 names "Game", "List", "Data2", "GameFile",
// "BasicData2" with ".marl", ".data", ".pak", ".bin", ".assets", ".content",
// ".res", ".resource" (base name by base name); a key file is a file of such
// a name that is not an archive. Their layout is in data/archive_keys.h.
#pragma once

#include <string>

// Archive kinds given by Sniff_Archive_File.
constexpr int Archive_Kind_Missing = -1;     // neither the file nor a folder of its name
constexpr int Archive_Kind_Folder = 0;       // no file, but a folder of its name
constexpr int Archive_Kind_Not_Archive = -2; // a file without the archive magic
constexpr int Archive_Kind_Old_Version = 9;  // an archive of another format version
constexpr int Archive_Kind_Unknown = -3;     // a version-8 archive of a kind we do not read
// Version-8 kinds that are read: 10, 11, 12 with built-in key strings, 1000
// with the key string of a key file.
constexpr int Archive_Kind_10 = 10, Archive_Kind_11 = 11, Archive_Kind_12 = 12, Archive_Kind_Keyed = 1000;

// The kind of the file at `path` (UTF-8; found in any letter case). A file
// shorter than the 64-byte header is not an archive.
int Sniff_Archive_File(const std::string& path);

// The key string of the first key file in `folder` (mode -1: the
// executable's folder; mode 0: the data folder), possibly empty; a key file
// may replace `archive_extension` (with its dot). In mode 0 a key file that
// gives no key hands over to Key_File_Access.
std::string Find_Key_File(int mode, const std::string& folder, std::string& archive_extension);
// The key string of the second key-file form, "GameFile.data" in the data
// folder; empty when it is missing or not valid.
std::string Key_File_Access(const std::string& data_folder);

// Runs the locating sequence once: `exe_folder` absolute with a trailing
// "/", `data_folder` relative with a trailing "/" ("Data/"),
// `archive_extension` with its dot (".marl", possibly replaced by a key
// file). Shows the sequence's error box and returns false when the start-up
// must end; otherwise hands the extension (without its dot), the key string
// and prefer-files 0 to the file layer and returns true.
bool Locate_Game(const std::string& exe_folder, const std::string& data_folder,
                 std::string& archive_extension);
