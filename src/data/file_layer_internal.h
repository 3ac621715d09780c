// Inside the file layer: what its parts share. The lookup and listing cache
// (file_layer_lookup.cpp), the one confinement (file_layer_confine.cpp), the
// archives, streams and settings (file_layer.cpp), the write path
// (file_layer_write.cpp) and the entry operations in folders held open
// (file_layer_entries.cpp). Callers include data/file_layer.h only.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/file_layer.h"

namespace file_layer {

// ---------------------------------------------------------------- paths

char Ascii_Upper(char c);
std::string Ascii_Upper(std::string text);
bool Is_Separator(char c);
std::string Current_Folder();
// Absolute form with "/" separators, "." and ".." applied (never above the
// root), no trailing "/". A path that begins with a separator is taken from
// the root; any other from the working folder.
std::string Full_Path(const std::string& path);
// True when `path` is the folder `folder` or lies below it.
bool Starts_With_Folder(const std::string& path, const std::string& folder);
std::vector<std::string> Split_Components(const std::string& full);

// ---------------------------------------------------------------- listing cache

struct Folder_Listing {
  struct timespec changed {};
  std::vector<std::pair<std::string, std::string>> names; // upper-case, as on disk
  std::unordered_map<std::string, std::string> by_upper;  // the first name of each upper-case form
  bool holds_links = false;                               // an entry is a symbolic link
  // Read after a change the layer made there itself (a write, a removal, a
  // folder made): that change is in it, and Folder_Holds_Links believes it
  // while the folder's change time stays as it was read, recent or not.
  bool after_own_change = false;
};
// Guards the listing cache and the game folder's system form: the download
// worker writes through the layer too.
extern std::mutex listing_mutex;
// The game folder as the system names it, once known (guarded by
// listing_mutex): folders below it are listed without following links.
extern std::string game_root_physical;

// A folder (on-disk form, "" for the root) that the write path changed: its
// listing is read again at the next look-up, after the change. From any
// thread.
void Note_Written(const std::string& folder);
// The listing of a folder, read again whenever the folder has changed (or
// when `force`). Null when it cannot be listed; `error` then receives why
// (ENOENT or ENOTDIR when no folder is there). The caller holds
// listing_mutex.
const Folder_Listing* Listing_Of(const std::string& folder, bool force = false, int* error = nullptr);
// Forgets every listing; the caller holds listing_mutex.
void Clear_Listing_Cache();
// The on-disk name in `folder` ("" for the root) of an upper-case name, or "".
// A folder changed in the last two seconds is read again before a miss is
// believed, whoever changed it: its change time may not have moved yet for
// the newest file. `error`, when the folder cannot be listed, receives why.
std::string Find_In_Folder(const std::string& folder, const std::string& upper, int* error = nullptr);
// True when an entry of a folder ("" for the root) is a symbolic link, or
// the folder cannot be listed; read again, as a miss is, when another writer
// changed the folder in the last two seconds (a listing read after the
// layer's own change there is believed).
bool Folder_Holds_Links(const std::string& folder);
// The on-disk form of an absolute "/"-separated path, found in any case
// ("" when nothing matches). An exact match is taken first. Only for the
// game folder itself: names in it go through Confine.
std::string Resolve_Disk(const std::string& full);

// ---------------------------------------------------------------- settings

struct Settings {
  std::string extension; // without its dot; empty: "DXA"
  bool key_set = false;
  std::string key; // at most 63 bytes
  bool prefer_files = false;
  bool use_archives = true;
  std::string game_folder; // on-disk form, no trailing "/"; empty: unset
};
extern Settings settings;

std::string Extension();
std::string Game_Folder();

// ---------------------------------------------------------------- confinement

// Where a path lies in the game folder, as the layer opens it.
struct Confined {
  std::string root; // the game folder as the system names it
  std::string path; // root, each existing part as on disk with links resolved, then the rest as given
  int missing = 0;  // parts at the end that do not exist (0: the whole path exists)
  int error = 0;    // why the first missing part could not be looked for (EACCES, EIO, EMFILE, ...); 0
                    // when it is not there
};

// The one confinement of every name the layer reads, writes or lists. `full`
// is absolute with "/" separators and "." and ".." applied. It is walked from
// the game folder one part at a time, each part found as every open finds it:
// the exact name, else the first name of its folder's listing in any letter
// case. A link on the way is resolved and kept only when it leads to a place
// in the game folder (one that leads nowhere is refused); the last part stays
// the link itself unless `resolve_last`. False for a path outside the game
// folder or through a link that leaves it.
bool Confine(const std::string& full, bool resolve_last, Confined& out);
// Confine for a path that must exist, links resolved to its end.
bool Confine_Existing(const std::string& full, Confined& out);
// Opens a path that Confine gave, one part at a time from the game folder,
// never through a link (a part that has become one since fails). -1 on failure.
int Open_Beneath(const Confined& place, const std::string& path, int flags, mode_t mode = 0);
// Opens a game file for reading: only a regular file (a pipe, a device or a
// socket is refused without being opened, and never blocks the open).
// `error` receives why it failed: ENOENT when nothing is there (or the name
// lies outside the game folder), else the system's reason (EISDIR for a
// folder, EINVAL for another kind of file).
int Open_Game_File(const std::string& full, int& error);
// Forgets the listings and the game folder's system form.
void Forget_Places();

// ---------------------------------------------------------------- writing

// Where a write lands: its folder in the game folder, held open (so no link
// planted later can move it), and the entry's name in that folder.
struct Write_Place {
  Confined folder;
  int folder_fd = -1;
  std::string name; // an existing entry's name in any letter case, else as given
  Write_Place() = default;
  Write_Place(const Write_Place&) = delete;
  Write_Place& operator=(const Write_Place&) = delete;
  ~Write_Place();
  std::string Folder_Key() const { return folder.path == "/" ? "" : folder.path; }
};

// The name in a folder held open (`folder_key` its on-disk form) of the entry
// `name` in any letter case, as every look-up finds it: the exact name, else
// the first name of the folder's listing in any case; `name` itself when the
// folder has no such entry.
std::string Entry_Name_In(int folder, const std::string& folder_key, const std::string& name);
// The place of a write in the game folder; false when the name lies outside
// it, its folder is missing or leads out through a link.
bool Write_Target(const std::string& path, Write_Place& place);
// Everything left to read from `in`, handed to `sink` in 64 KiB pieces.
bool Copy_Descriptor(int in, const File_Write_Sink& sink, bool (*go_on)() = nullptr);
// Tells the change listener that the entry `name` of a folder (its on-disk
// form, "" for the root) was written, or is gone.
void Note_File_Changed(const std::string& folder_key, const std::string& name, bool gone);
// The write path inside a folder held open: `name` in that folder replaced
// by a complete new file. `folder_key` is the folder's on-disk form for the
// listing cache.
bool Write_In_Folder(int folder, const std::string& name, const std::string& folder_key,
                     const std::function<bool(const File_Write_Sink&)>& produce);

} // namespace file_layer
