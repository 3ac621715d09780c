// Files that downloads bring into the game: a downloaded zip archive
// unpacked under its destination folder, and the staging folder
// "_NetDownloadData" of the data folder merged into the data folder at the
// next start.
#pragma once

#include "shell/game_paths.h"

#include <functional>
#include <string>

// Name of the staging folder inside the data folder.
extern const char* const Staging_Folder_Name; // "_NetDownloadData"

// Writes every entry of the archive under `folder` (ending in "/"): names
// are UTF-8 when the entry says so, else in the game's code page; "\" and
// "/" separate folders. Entries that are absolute, hold a drive colon or a
// ".." part, or are symbolic links are skipped, and nothing is written
// outside `folder`. False when the archive cannot be opened; true otherwise,
// also when an entry failed. `out_of_space`, when given, is set when the
// unpacking stopped because the disk would have run full.
// `locale_name` names the code page of names that are not UTF-8 (null: the
// game's). `stop_asked`, when given, is asked before each entry and before
// each piece of 64 KiB of an entry's data: once it says yes the unpacking
// ends there, the entry being written is abandoned (no new file is left, an
// old file of its name stays whole) and no later entry is written; the
// entries written before stay.
bool Unzip_To_Folder(const std::string& archive_path, const std::string& folder, bool* out_of_space = nullptr,
                     const char* locale_name = nullptr, const std::function<bool()>& stop_asked = nullptr);

// Creates every folder named by a prefix of `path` that ends before a "/" or
// "\"; the part after the last separator is not created. False when one
// cannot be created.
bool Create_Directory_Path(const std::string& path);

// Moves the contents of `source` into `destination` (files replace files of
// the same name; names beginning with "." stay); the source folder itself
// remains. Links in the source are not moved; a destination that is a link,
// or that leads out of `destination` once links are resolved, is skipped.
// True when everything else was moved.
bool Move_Folder_Tree(const std::string& source, const std::string& destination);

// At start-up: merges The_Game_Paths.exe_folder + The_Game_Paths.data_folder + "_NetDownloadData/" into the
// data folder and removes the staging folder when it is empty. A request to
// end stops it between entries and pieces (what is left stays staged).
void Apply_Downloaded_Files();
