// The archive-aware file layer over loose files and data archives.
#include "data/file_layer.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "data/archive.h"
#include "platform/files.h"

void (*File_Layer_Reach_Hook)(const std::string& path) = nullptr;

namespace {

// ---------------------------------------------------------------- paths

char Ascii_Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

std::string Ascii_Upper(std::string text) {
  for (char& c : text) c = Ascii_Upper(c);
  return text;
}

bool Is_Separator(char c) { return c == '/' || c == '\\'; }

std::string Current_Folder() {
  char buffer[4096];
  if (!getcwd(buffer, sizeof buffer)) return "/";
  return buffer;
}

// Absolute form with "/" separators, "." and ".." applied (never above the
// root), no trailing "/". A path that begins with a separator is taken from
// the root; any other from the working folder.
std::string Full_Path(const std::string& path) {
  std::string start = (!path.empty() && Is_Separator(path[0])) ? std::string() : Current_Folder();
  std::vector<std::string> parts;
  auto add = [&](const std::string& text) {
    size_t i = 0;
    while (i <= text.size()) {
      size_t j = i;
      while (j < text.size() && !Is_Separator(text[j])) ++j;
      std::string part = text.substr(i, j - i);
      if (part.empty() || part == ".") {
      } else if (part == "..") {
        if (!parts.empty()) parts.pop_back();
      } else {
        parts.push_back(part);
      }
      i = j + 1;
    }
  };
  add(start);
  add(path);
  std::string result;
  for (auto& p : parts) result += "/" + p;
  return result.empty() ? "/" : result;
}

// True when `path` is the folder `folder` or lies below it.
bool Starts_With_Folder(const std::string& path, const std::string& folder) {
  if (folder == "/") return !path.empty() && path[0] == '/';
  return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                            path[folder.size()] == '/');
}

std::vector<std::string> Split_Components(const std::string& full) {
  std::vector<std::string> parts;
  size_t i = 1;
  while (i < full.size()) {
    size_t j = full.find('/', i);
    if (j == std::string::npos) j = full.size();
    if (j > i) parts.push_back(full.substr(i, j - i));
    i = j + 1;
  }
  return parts;
}

// ---------------------------------------------------------------- listing cache

struct Folder_Listing {
  struct timespec changed {};
  std::vector<std::pair<std::string, std::string>> names; // upper-case, as on disk
  std::unordered_map<std::string, std::string> by_upper;  // the first name of each upper-case form
};
std::unordered_map<std::string, Folder_Listing> listing_cache;
// The game folder as the system names it, once known (guarded by
// listing_mutex): folders below it are listed without following links.
std::string game_root_physical;

// Folders (on-disk form, "" for the root) that the write path changed; their
// listings are read again at the next look-up. Filled from any thread.
std::mutex written_mutex;
std::vector<std::string> written_folders;
std::atomic<bool> any_written{false};

void Note_Written(const std::string& folder) {
  std::lock_guard<std::mutex> lock(written_mutex);
  written_folders.push_back(folder);
  any_written = true;
}

void Forget_Written_Folders() {
  if (!any_written.load()) return;
  std::lock_guard<std::mutex> lock(written_mutex);
  for (const std::string& folder : written_folders) listing_cache.erase(folder);
  written_folders.clear();
  any_written = false;
}

// The listing of a folder, read again whenever the folder has changed (or
// when `force`). Null when it cannot be listed; `error` then receives why
// (ENOENT or ENOTDIR when no folder is there).
const Folder_Listing* Listing_Of(const std::string& folder, bool force = false, int* error = nullptr) {
  Forget_Written_Folders();
  const std::string where = folder.empty() ? "/" : folder;
  // A folder of the game is listed only where it is: a folder that has
  // become a link since it was found is no folder, and the listing is read
  // from a folder reached without following one.
  const bool in_game = !game_root_physical.empty() && game_root_physical != "/" &&
                       Starts_With_Folder(where, game_root_physical);
  struct stat st;
  const bool there = (in_game ? lstat(where.c_str(), &st) : stat(where.c_str(), &st)) == 0;
  if (!there || !S_ISDIR(st.st_mode)) {
    if (error) *error = there ? ENOTDIR : errno;
    listing_cache.erase(folder);
    return nullptr;
  }
  auto it = listing_cache.find(folder);
  if (!force && it != listing_cache.end() && it->second.changed.tv_sec == st.st_mtim.tv_sec &&
      it->second.changed.tv_nsec == st.st_mtim.tv_nsec)
    return &it->second;
  int fd = -1;
  if (in_game) {
    fd = open(game_root_physical.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    size_t at = game_root_physical.size() + 1;
    while (fd >= 0 && at < where.size() + 1) {
      size_t end = where.find('/', at);
      if (end == std::string::npos) end = where.size();
      const int next =
          openat(fd, where.substr(at, end - at).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      close(fd);
      fd = next;
      at = end + 1;
    }
  } else {
    fd = open(where.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
  if (!dir) {
    const int why = errno;
    if (fd >= 0) close(fd);
    if (error) *error = why;
    return nullptr;
  }
  Folder_Listing listing;
  listing.changed = st.st_mtim;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    listing.names.emplace_back(Ascii_Upper(name), name);
  }
  closedir(dir);
  std::sort(listing.names.begin(), listing.names.end(), [](auto& a, auto& b) { return a.second < b.second; });
  for (auto& [upper, name] : listing.names) listing.by_upper.emplace(upper, name);
  return &(listing_cache[folder] = std::move(listing));
}

// Guards the listing cache and the game folder's system form: the download
// worker writes through the layer too.
std::mutex listing_mutex;

// The on-disk name in `folder` ("" for the root) of an upper-case name, or "".
// A folder changed in the last two seconds is read again before a miss is
// believed: its change time may not have moved yet for the newest file.
// `error`, when the folder cannot be listed, receives why.
std::string Find_In_Folder(const std::string& folder, const std::string& upper, int* error = nullptr) {
  std::lock_guard<std::mutex> lock(listing_mutex);
  const Folder_Listing* listing = Listing_Of(folder, false, error);
  if (!listing) return "";
  auto it = listing->by_upper.find(upper);
  if (it != listing->by_upper.end()) return it->second;
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  if (now.tv_sec - listing->changed.tv_sec > 2) return "";
  listing = Listing_Of(folder, true, error);
  if (!listing) return "";
  it = listing->by_upper.find(upper);
  return it == listing->by_upper.end() ? "" : it->second;
}

bool Exists_Exactly(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// The on-disk form of an absolute "/"-separated path, found in any case
// ("" when nothing matches). An exact match is taken first. Only for the
// game folder itself: names in it go through Confine.
std::string Resolve_Disk(const std::string& full) {
  if (Exists_Exactly(full)) return full;
  std::string result;
  for (const std::string& part : Split_Components(full)) {
    std::string exact = result + "/" + part;
    if (Exists_Exactly(exact)) {
      result = exact;
      continue;
    }
    std::string name = Find_In_Folder(result, Ascii_Upper(part));
    if (name.empty()) return "";
    result += "/" + name;
  }
  return result.empty() ? "/" : result;
}

// ---------------------------------------------------------------- settings

struct Settings {
  std::string extension; // without its dot; empty: "DXA"
  bool key_set = false;
  std::string key; // at most 63 bytes
  bool prefer_files = false;
  bool use_archives = true;
  std::string game_folder; // on-disk form, no trailing "/"; empty: unset
} settings;

std::string Extension() { return settings.extension.empty() ? "DXA" : settings.extension; }

std::string Game_Folder() {
  return settings.game_folder.empty() ? Full_Path(Current_Folder()) : settings.game_folder;
}

// ---------------------------------------------------------------- confinement

// The game folder that names are kept in (the folder set, else the working
// folder): as given, and as the system names it (links above it resolved).
struct Game_Root {
  std::string given, physical;
};
Game_Root root_cache; // guarded by listing_mutex

Game_Root Current_Root() {
  const std::string given = Game_Folder();
  std::lock_guard<std::mutex> lock(listing_mutex);
  if (root_cache.given != given || root_cache.physical.empty()) {
    char real[PATH_MAX];
    root_cache = Game_Root{given, realpath(given.c_str(), real) ? std::string(real) : given};
    game_root_physical = root_cache.physical;
  }
  return root_cache;
}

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
bool Confine(const std::string& full, bool resolve_last, Confined& out) {
  out = Confined{};
  if (full.find('\0') != std::string::npos) return false;
  const Game_Root root = Current_Root();
  const std::string upper = Ascii_Upper(full);
  std::string rest;
  if (Starts_With_Folder(upper, Ascii_Upper(root.given)))
    rest = root.given == "/" ? full : full.substr(root.given.size());
  else if (Starts_With_Folder(upper, Ascii_Upper(root.physical)))
    rest = root.physical == "/" ? full : full.substr(root.physical.size());
  else
    return false;
  out.root = root.physical;
  std::string at = root.physical == "/" ? "" : root.physical;
  const std::vector<std::string> parts = Split_Components(rest);
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    struct stat st;
    std::string name = part;
    if (out.missing == 0 && lstat((at + "/" + part).c_str(), &st) != 0) {
      const int exact = errno;
      int listing = 0;
      name = Find_In_Folder(at, Ascii_Upper(part), &listing);
      if (name.empty() || lstat((at + "/" + name).c_str(), &st) != 0) {
        name.clear();
        // Not there, or there but out of sight (a folder that cannot be read
        // or searched, no descriptor left to list it).
        const int why = exact != ENOENT && exact != ENOTDIR ? exact : listing;
        out.error = why != ENOENT && why != ENOTDIR ? why : 0;
      }
    }
    if (out.missing > 0 || name.empty()) {
      at += "/" + part;
      ++out.missing;
      continue;
    }
    const std::string next = at + "/" + name;
    if (S_ISLNK(st.st_mode)) {
      char real[PATH_MAX];
      if (!realpath(next.c_str(), real) || !Starts_With_Folder(real, root.physical)) return false;
      if (resolve_last || i + 1 < parts.size()) {
        at = std::string(real) == "/" ? "" : std::string(real);
        continue;
      }
    }
    at = next;
  }
  out.path = at.empty() ? "/" : at;
  if (File_Layer_Reach_Hook) File_Layer_Reach_Hook(out.path);
  return true;
}

// Confine for a path that must exist, links resolved to its end.
bool Confine_Existing(const std::string& full, Confined& out) {
  return Confine(full, true, out) && out.missing == 0;
}

// Opens a path that Confine gave, one part at a time from the game folder,
// never through a link (a part that has become one since fails). -1 on failure.
int Open_Beneath(const Confined& place, const std::string& path, int flags, mode_t mode = 0) {
  if (!Starts_With_Folder(path, place.root)) return -1;
  const std::vector<std::string> parts =
      Split_Components(place.root == "/" ? path : path.substr(place.root.size()));
  if (parts.empty()) return open(place.root.c_str(), flags | O_CLOEXEC, mode);
  int folder = open(place.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (size_t i = 0; folder >= 0 && i + 1 < parts.size(); ++i) {
    int next = openat(folder, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close(folder);
    folder = next;
  }
  if (folder < 0) return -1;
  int fd = openat(folder, parts.back().c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
  const int saved = errno;
  close(folder);
  errno = saved;
  return fd;
}

// Opens a game file for reading: only a regular file (a pipe, a device or a
// socket is refused without being opened, and never blocks the open).
// `error` receives why it failed: ENOENT when nothing is there (or the name
// lies outside the game folder), else the system's reason (EISDIR for a
// folder, EINVAL for another kind of file).
int Open_Game_File(const std::string& full, int& error) {
  Confined place;
  struct stat st;
  error = ENOENT;
  if (!Confine(full, true, place)) return -1;
  if (place.missing > 0) {
    if (place.error) error = place.error;
    return -1;
  }
  if (lstat(place.path.c_str(), &st) != 0) {
    error = errno;
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return -1;
  }
  int fd = Open_Beneath(place, place.path, O_RDONLY | O_NONBLOCK);
  if (fd < 0) {
    error = errno;
  } else if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = EINVAL;
    close(fd);
    fd = -1;
  }
  return fd;
}

// ---------------------------------------------------------------- archives

struct Archive_Slot {
  std::unique_ptr<Archive> archive;
  int references = 0;
  std::string path; // upper-case full path of the archive file
};
std::vector<Archive_Slot> archives;
int open_archives = 0;

// The folder whose archive was used last (upper-case), and its slot.
std::string cached_folder;
int cached_archive = -1;

std::vector<std::string> log_texts;
bool layer_started = false;

// The library log: kept for tests; failures also go to standard error.
void Library_Log(const std::string& text, bool failure = false) {
  if (log_texts.size() < 1000) log_texts.push_back(text);
  if (failure) std::fputs(text.c_str(), stderr);
}

void Start_Layer() {
  if (layer_started) return;
  layer_started = true;
  Library_Log("ファイルアクセス処理の初期化...");
  Library_Log("成功\n");
}

void Close_Slot(Archive_Slot& slot) {
  if (!slot.archive) return;
  Archive_Close(*slot.archive);
  slot = Archive_Slot{};
  --open_archives;
}

void Close_Unused() {
  for (size_t i = 0; i < archives.size(); ++i)
    if (archives[i].archive && archives[i].references <= 0) {
      Close_Slot(archives[i]);
      if (int(i) == cached_archive) {
        cached_archive = -1;
        cached_folder.clear();
      }
    }
}

void Release(int index) {
  if (index >= 0 && index < int(archives.size()) && archives[index].references > 0)
    --archives[index].references;
}

// An open archive by its upper-case path, its reference raised; or -1.
int Find_Open_Archive(const std::string& key) {
  if (open_archives == 0) return -1;
  for (size_t i = 0; i < archives.size(); ++i)
    if (archives[i].archive && archives[i].path == key) {
      ++archives[i].references;
      return int(i);
    }
  return -1;
}

// Opens (or shares) the archive file at the on-disk path; its slot, or -1.
int Open_Archive(const std::string& disk_path, bool memory_image) {
  const std::string key = Ascii_Upper(disk_path);
  if (archives.empty()) archives.resize(Archive_Max_Open);
  int open = Find_Open_Archive(key);
  if (open >= 0) return open;
  if (open_archives >= Archive_Max_Open) Close_Unused();
  if (open_archives >= Archive_Max_Open) return -1;
  auto archive = std::make_unique<Archive>();
  const char* key_string = settings.key_set ? settings.key.c_str() : nullptr;
  int status = memory_image ? Archive_Open_File_In_Memory(*archive, disk_path, key_string, 0)
                            : Archive_Open_File(*archive, disk_path, key_string);
  if (status != 0) return -1;
  for (size_t i = 0; i < archives.size(); ++i)
    if (!archives[i].archive) {
      archives[i] = Archive_Slot{std::move(archive), 1, key};
      ++open_archives;
      return int(i);
    }
  return -1;
}

// Finds the archive that covers a full path: the archive's slot (its
// reference raised) and the path inside it, or -1. Only folders below the
// game folder are tried.
int Resolve_Archive(const std::string& full, std::string& inner) {
  if (!settings.use_archives) return -1;
  const std::string upper = Ascii_Upper(full);
  if (cached_archive >= 0 && archives[cached_archive].archive && upper.size() > cached_folder.size() &&
      upper.compare(0, cached_folder.size(), cached_folder) == 0 && upper[cached_folder.size()] == '/') {
    ++archives[cached_archive].references;
    inner = full.substr(cached_folder.size() + 1);
    return cached_archive;
  }
  const std::string game = Game_Folder();
  const std::string game_upper = Ascii_Upper(game);
  std::string base = game_upper == "/" ? "" : game_upper;
  if (upper.compare(0, base.size(), base) != 0 || upper.size() <= base.size() || upper[base.size()] != '/')
    return -1;
  std::vector<std::string> parts = Split_Components(full.substr(base.size()));
  std::string folder = full.substr(0, base.size());
  // The walk keeps the on-disk form of the folder it is in, so each level
  // costs one look at a cached listing.
  std::string disk_folder = base.empty() ? "" : game;
  bool on_disk = true;
  const std::string extension = Ascii_Upper(Extension());
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    folder += "/" + parts[i];
    const std::string part_upper = Ascii_Upper(parts[i]);
    int index = Find_Open_Archive(Ascii_Upper(folder) + "." + extension);
    if (index < 0 && on_disk) {
      std::string name = Find_In_Folder(disk_folder, part_upper + "." + extension);
      Confined archive;
      struct stat st;
      if (!name.empty() && Confine_Existing(disk_folder + "/" + name, archive) &&
          lstat(archive.path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        index = Open_Archive(archive.path, false);
    }
    if (index >= 0) {
      cached_folder = Ascii_Upper(folder);
      cached_archive = index;
      inner.clear();
      for (size_t k = i + 1; k < parts.size(); ++k) inner += (k > i + 1 ? "\\" : "") + parts[k];
      return index;
    }
    if (on_disk) {
      std::string name = Find_In_Folder(disk_folder, part_upper);
      on_disk = !name.empty();
      disk_folder += "/" + name;
    }
    if (!on_disk && open_archives == 0) break;
  }
  return -1;
}

// ---------------------------------------------------------------- streams

struct Loose_File {
  int fd = -1;
  int64_t size = 0;
  int64_t position = 0;
  bool eof = false;
};

struct Open_Entry {
  bool used = false;
  int archive = -1; // slot of an archive stream, -1 for a loose file
  Archive_Stream stream;
  Loose_File loose;
};

std::vector<Open_Entry> entries;
std::vector<int> free_slots;
int open_entries = 0;

Open_Entry* Entry_Of(File_Handle file) {
  if (file <= 0 || file > int(entries.size())) return nullptr;
  Open_Entry& e = entries[size_t(file - 1)];
  return e.used ? &e : nullptr;
}

int Take_Slot() {
  if (entries.empty()) {
    entries.resize(File_Max_Open);
    free_slots.reserve(File_Max_Open);
    for (int i = File_Max_Open - 1; i >= 0; --i) free_slots.push_back(i);
  }
  if (free_slots.empty()) return -1;
  int slot = free_slots.back();
  free_slots.pop_back();
  return slot;
}

void Free_Slot(int slot) {
  entries[size_t(slot)] = Open_Entry{};
  free_slots.push_back(slot);
}

// A loose file of the game folder: a name outside it, or through a link that
// leads out, is a file that is not there.
bool Open_Loose(const std::string& full, Loose_File& out, int& error) {
  int fd = Open_Game_File(full, error);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    if (fd >= 0) {
      error = errno;
      close(fd);
    }
    return false;
  }
  out = Loose_File{fd, int64_t(st.st_size), 0, false};
  return true;
}

bool Open_In_Archive(const std::string& full, Open_Entry& e) {
  std::string inner;
  int index = Resolve_Archive(full, inner);
  if (index < 0) return false;
  Archive& a = *archives[size_t(index)].archive;
  if (e.stream.Open(a, Archive_Name_From_Utf8(inner, a.code_page)) != 0) {
    Release(index);
    return false;
  }
  e.archive = index;
  return true;
}

int64_t Size_Of(const Open_Entry& e) { return e.archive >= 0 ? e.stream.Size() : e.loose.size; }

// ---------------------------------------------------------------- finds

struct Find_Record {
  bool used = false;
  int archive = -1; // slot of an archive listing, -1 for the disk
  Archive_Find find;
  std::vector<File_Find_Info> disk;
  size_t next = 0;
};
std::vector<Find_Record> finds;

File_Date Date_Of(time_t t) {
  File_Date d;
  struct tm tm;
  if (!localtime_r(&t, &tm)) return d;
  d = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
  return d;
}

// Lists a disk folder (found in any case) for a name pattern.
std::vector<File_Find_Info> List_Disk(const std::string& full_pattern) {
  std::vector<File_Find_Info> found;
  size_t slash = full_pattern.rfind('/');
  std::string folder = full_pattern.substr(0, slash), pattern = full_pattern.substr(slash + 1);
  Confined place;
  if (pattern.empty() || !Confine_Existing(folder.empty() ? "/" : folder, place)) return found;
  const std::string disk = place.path;
  std::vector<std::string> names;
  {
    std::lock_guard<std::mutex> lock(listing_mutex);
    const Folder_Listing* listing = Listing_Of(disk == "/" ? "" : disk);
    if (!listing) return found;
    for (auto& n : listing->names) names.push_back(n.second);
  }
  names.push_back(".");
  if (disk != "/") names.push_back("..");
  // Each entry is looked at in the folder held open, as it was found.
  const int folder_fd = Open_Beneath(place, disk, O_RDONLY | O_DIRECTORY);
  if (folder_fd < 0) return found;
  for (auto& name : names) {
    if (!Wildcard_Match(pattern, name)) continue;
    const std::string entry = (disk == "/" ? "" : disk) + "/" + name;
    struct stat st;
    // A link that leads out of the game folder, or nowhere, is not listed.
    Confined inside;
    if (fstatat(folder_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISLNK(st.st_mode) &&
        (!Confine_Existing(entry, inside) || fstatat(folder_fd, name.c_str(), &st, 0) != 0))
      continue;
    File_Find_Info info;
    info.name = name;
    info.directory = S_ISDIR(st.st_mode);
    info.size = info.directory ? 0 : int64_t(st.st_size);
    info.creation = Date_Of(st.st_mtim.tv_sec);
    info.last_write = Date_Of(st.st_mtim.tv_sec);
    found.push_back(info);
  }
  close(folder_fd);
  return found;
}

} // namespace

namespace {

// File_Open; `error` receives why nothing was opened (ENOENT when nothing is
// there, in an archive or on disk).
File_Handle Open_File(const std::string& path, int& error) {
  Start_Layer();
  error = 0;
  int slot = Take_Slot();
  if (slot < 0) {
    Library_Log("同時に開けるファイルの数が限界を超えました\n", true);
    error = EMFILE;
    return 0;
  }
  Open_Entry& e = entries[size_t(slot)];
  const std::string full = Full_Path(path);
  bool opened = settings.prefer_files ? (Open_Loose(full, e.loose, error) || Open_In_Archive(full, e))
                                      : (Open_In_Archive(full, e) || Open_Loose(full, e.loose, error));
  if (!opened) {
    Free_Slot(slot);
    return 0;
  }
  error = 0;
  e.used = true;
  ++open_entries;
  return slot + 1;
}

} // namespace

File_Handle File_Open(const std::string& path, int) {
  int error = 0;
  return Open_File(path, error);
}

int64_t File_Read(void* buffer, int64_t size, File_Handle file) {
  Open_Entry* e = Entry_Of(file);
  if (!e) return -1;
  if (e->archive >= 0) return e->stream.Read(buffer, size);
  Loose_File& f = e->loose;
  if (size <= 0) return 0;
  int64_t n = std::min(size, f.size - f.position);
  if (n <= 0 || f.eof) {
    f.eof = true;
    return 0;
  }
  int64_t done = 0;
  while (done < n) {
    ssize_t got = pread(f.fd, static_cast<char*>(buffer) + done, size_t(n - done), off_t(f.position + done));
    if (got <= 0) break;
    done += got;
  }
  f.position += done;
  if (done == 0) f.eof = true;
  return done;
}

int File_Seek(File_Handle file, int64_t offset, int origin) {
  Open_Entry* e = Entry_Of(file);
  if (!e) return -1;
  if (e->archive >= 0) return e->stream.Seek(offset, origin);
  Loose_File& f = e->loose;
  int64_t base = origin == 1 ? f.position : origin == 2 ? f.size : 0;
  f.position = std::clamp<int64_t>(base + offset, 0, f.size);
  f.eof = false;
  return 0;
}

int64_t File_Tell(File_Handle file) {
  Open_Entry* e = Entry_Of(file);
  if (!e) return -1;
  return e->archive >= 0 ? e->stream.Tell() : e->loose.position;
}

int File_Eof(File_Handle file) {
  Open_Entry* e = Entry_Of(file);
  if (!e) return -1;
  if (e->archive >= 0) return e->stream.Eof();
  return e->loose.eof ? -1 : 0;
}

int File_Is_Archived(File_Handle file) {
  Open_Entry* e = Entry_Of(file);
  if (!e) return -1;
  return e->archive >= 0 ? 1 : 0;
}

int File_Close(File_Handle file) {
  Open_Entry* e = Entry_Of(file);
  if (!e) return -1;
  if (e->archive >= 0) {
    Release(e->archive);
    e->stream.Close();
  } else if (e->loose.fd >= 0) {
    close(e->loose.fd);
  }
  Free_Slot(file - 1);
  --open_entries;
  return 0;
}

int64_t File_Get_Size(const std::string& path) {
  File_Handle h = File_Open(path);
  if (!h) return -1;
  int64_t size = Size_Of(entries[size_t(h - 1)]);
  File_Close(h);
  return size;
}

namespace {

// The whole file in pieces of 1 MiB, asking `go_on` (when given) before each;
// `error` receives why nothing was read (ECANCELED when `go_on` said no).
bool Read_Whole(const std::string& path, std::vector<uint8_t>& bytes, int& error, bool (*go_on)()) {
  constexpr int64_t Piece = int64_t(1) << 20;
  bytes.clear();
  error = ECANCELED;
  if (go_on && !go_on()) return false;
  File_Handle h = Open_File(path, error);
  if (!h) return false;
  const int64_t size = Size_Of(entries[size_t(h - 1)]);
  error = 0;
  try {
    bytes.resize(size_t(size));
  } catch (const std::bad_alloc&) {
    error = ENOMEM;
  }
  for (int64_t done = 0; error == 0 && done < size; done += Piece) {
    const int64_t n = std::min(Piece, size - done);
    if (go_on && !go_on())
      error = ECANCELED;
    else if (File_Read(bytes.data() + done, n, h) != n)
      error = EIO;
  }
  File_Close(h);
  if (error != 0) std::vector<uint8_t>().swap(bytes);
  return error == 0;
}

} // namespace

bool File_Read_All(const std::string& path, std::vector<uint8_t>& bytes) {
  int error = 0;
  return Read_Whole(path, bytes, error, nullptr);
}

bool File_Read_All(const std::string& path, std::vector<uint8_t>& bytes, int& error) {
  return Read_Whole(path, bytes, error, nullptr);
}

bool File_Read_All(const std::string& path, std::vector<uint8_t>& bytes, bool (*go_on)()) {
  int error = 0;
  return Read_Whole(path, bytes, error, go_on);
}

int File_Find_First(const std::string& pattern, File_Find_Info* info) {
  Start_Layer();
  const std::string full = Full_Path(pattern);
  Find_Record record;
  std::string inner;
  int index = Resolve_Archive(full, inner);
  if (index >= 0) {
    Archive& a = *archives[size_t(index)].archive;
    File_Find_Info first;
    if (!Archive_Find_First(a, Archive_Name_From_Utf8(inner, a.code_page), record.find, &first)) {
      Release(index);
      return -1;
    }
    record.archive = index;
    if (info) *info = first;
  } else {
    record.disk = List_Disk(full);
    if (record.disk.empty()) return -1;
    if (info) *info = record.disk[0];
    record.next = 1;
  }
  record.used = true;
  for (size_t i = 0; i < finds.size(); ++i)
    if (!finds[i].used) {
      finds[i] = std::move(record);
      return int(i);
    }
  finds.push_back(std::move(record));
  return int(finds.size() - 1);
}

int File_Find_Next(int find, File_Find_Info* info) {
  if (find < 0 || find >= int(finds.size()) || !finds[size_t(find)].used) return -1;
  Find_Record& r = finds[size_t(find)];
  if (r.archive >= 0) return Archive_Find_Next(r.find, info) ? 0 : -1;
  if (r.next >= r.disk.size()) return -1;
  if (info) *info = r.disk[r.next];
  ++r.next;
  return 0;
}

int File_Find_Close(int find) {
  if (find < 0 || find >= int(finds.size()) || !finds[size_t(find)].used) return -1;
  Release(finds[size_t(find)].archive);
  finds[size_t(find)] = Find_Record{};
  return 0;
}

bool File_Exists(const std::string& path) {
  int find = File_Find_First(path, nullptr);
  if (find < 0) return false;
  File_Find_Close(find);
  return true;
}

int Archive_Set_Extension(const std::string& extension) {
  size_t characters = 0; // in wide characters
  for (unsigned char c : extension) characters += (c & 0xC0) == 0x80 ? 0 : (c >= 0xF0 ? 2 : 1);
  settings.extension = (extension.empty() || characters >= 64) ? std::string() : extension;
  return 0;
}

int Archive_Set_Key_String(const char* key) {
  settings.key_set = key != nullptr;
  settings.key = key ? std::string(key).substr(0, 63) : std::string();
  return 0;
}

int Archive_Set_Prefer_Files(int prefer_files) {
  settings.prefer_files = prefer_files != 0;
  return 0;
}

int Archive_Set_Use(int use) {
  settings.use_archives = use != 0;
  return 0;
}

int Archive_Preload(const std::string& path, int) {
  Start_Layer();
  Confined place;
  struct stat st;
  if (!Confine_Existing(Full_Path(path), place) || lstat(place.path.c_str(), &st) != 0 ||
      !S_ISREG(st.st_mode))
    return -1;
  return Open_Archive(place.path, true) >= 0 ? 0 : -1;
}

int Archive_Release_Preload(const std::string& path) {
  Confined place;
  std::string key = Ascii_Upper(Confine_Existing(Full_Path(path), place) ? place.path : Full_Path(path));
  for (size_t i = 0; i < archives.size(); ++i)
    if (archives[i].archive && archives[i].path == key) {
      Release(int(i));
      Close_Unused();
      break;
    }
  return 0;
}

void File_Set_Game_Folder(const std::string& folder) {
  std::string full = Full_Path(folder);
  std::string disk = Resolve_Disk(full);
  settings.game_folder = disk.empty() ? full : disk;
  cached_archive = -1;
  cached_folder.clear();
}

void File_Layer_Term() {
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].used) File_Close(int(i) + 1);
  for (size_t i = 0; i < finds.size(); ++i)
    if (finds[i].used) File_Find_Close(int(i));
  for (auto& slot : archives) Close_Slot(slot);
  open_archives = 0;
  cached_archive = -1;
  cached_folder.clear();
  {
    std::lock_guard<std::mutex> lock(listing_mutex);
    listing_cache.clear();
    root_cache = Game_Root{};
    game_root_physical.clear();
  }
  settings = Settings{};
  layer_started = false;
  File_Layer_Reach_Hook = nullptr;
}

const std::vector<std::string>& File_Layer_Log() { return log_texts; }
void File_Layer_Clear_Log() { log_texts.clear(); }

std::string File_Find_On_Disk(const std::string& path) {
  Confined place;
  return Confine_Existing(Full_Path(path), place) ? place.path : std::string();
}

std::string File_Unreadable_Reason(const std::string& path) {
  const std::string disk = File_Find_On_Disk(path);
  if (disk.empty()) return "";
  struct stat info;
  if (stat(disk.c_str(), &info) != 0) return errno == ENOENT || errno == ENOTDIR ? "" : std::strerror(errno);
  if (S_ISDIR(info.st_mode)) return std::strerror(EISDIR);
  int fd = open(disk.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::strerror(errno);
  close(fd);
  return "";
}

File_Stamp File_Stamp_Of(const std::string& path) {
  File_Stamp stamp;
  const std::string disk = File_Find_On_Disk(path);
  struct stat info;
  if (disk.empty() || stat(disk.c_str(), &info) != 0) return stamp;
  stamp.there = true;
  stamp.device = uint64_t(info.st_dev);
  stamp.inode = uint64_t(info.st_ino);
  stamp.size = int64_t(info.st_size);
  stamp.modified_ns = int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  stamp.changed_ns = int64_t(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
  return stamp;
}

// ---------------------------------------------------------------- writing

const char* const File_Temporary_Mark = ".~wtmp-";

namespace {

// A name for a temporary file that no other writer of this process or another
// one picks at the same time (the exclusive create catches the rest).
std::string Temporary_Name(const std::string& target) {
  static std::atomic<uint64_t> counter{0};
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  uint64_t x = uint64_t(now.tv_nsec) ^ (uint64_t(now.tv_sec) << 30) ^ (uint64_t(getpid()) << 40) ^
               (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
  x ^= x >> 31;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", (unsigned long long)x);
  return target + File_Temporary_Mark + hex;
}

bool Write_Fully(int fd, const void* bytes, size_t size) {
  const char* p = static_cast<const char*>(bytes);
  while (size > 0) {
    ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= size_t(n);
  }
  return true;
}

// Where a write lands: its folder in the game folder, held open (so no link
// planted later can move it), and the entry's name in that folder.
struct Write_Place {
  Confined folder;
  int folder_fd = -1;
  std::string name; // an existing entry's name in any letter case, else as given
  Write_Place() = default;
  Write_Place(const Write_Place&) = delete;
  Write_Place& operator=(const Write_Place&) = delete;
  ~Write_Place() {
    if (folder_fd >= 0) close(folder_fd);
  }
  std::string Folder_Key() const { return folder.path == "/" ? "" : folder.path; }
};

// The name in a folder held open (`folder_key` its on-disk form) of the entry
// `name` in any letter case, as every look-up finds it: the exact name, else
// the first name of the folder's listing in any case; `name` itself when the
// folder has no such entry.
std::string Entry_Name_In(int folder, const std::string& folder_key, const std::string& name) {
  struct stat exact;
  if (fstatat(folder, name.c_str(), &exact, AT_SYMLINK_NOFOLLOW) == 0) return name;
  const std::string found = Find_In_Folder(folder_key, Ascii_Upper(name));
  return found.empty() ? name : found;
}

// The place of a write in the game folder; false when the name lies outside
// it, its folder is missing or leads out through a link.
bool Write_Target(const std::string& path, Write_Place& place) {
  if (path.empty()) return false;
  char buffer[4096];
  if (!Is_Separator(path[0]) && !getcwd(buffer, sizeof buffer)) return false; // the working folder is gone
  const std::string full = Full_Path(path);
  size_t slash = full.rfind('/');
  const std::string name = full.substr(slash + 1);
  if (name.empty()) return false;
  if (!Confine_Existing(slash == 0 ? "/" : full.substr(0, slash), place.folder)) return false;
  place.folder_fd = Open_Beneath(place.folder, place.folder.path, O_RDONLY | O_DIRECTORY);
  if (place.folder_fd < 0) return false;
  place.name = Entry_Name_In(place.folder_fd, place.Folder_Key(), name);
  return true;
}

} // namespace

namespace {

// Everything left to read from `in`, handed to `sink` in 64 KiB pieces.
bool Copy_Descriptor(int in, const File_Write_Sink& sink, bool (*go_on)() = nullptr) {
  std::vector<char> buffer(1 << 16);
  for (uint32_t pieces = 1;; ++pieces) {
    if (go_on && pieces % 16 == 0 && !go_on()) return false; // asked every MiB
    ssize_t n = read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!sink(buffer.data(), size_t(n))) return false;
  }
}

// The write path inside a folder held open: `name` in that folder replaced
// by a complete new file. `folder_key` is the folder's on-disk form for the
// listing cache.
bool Write_In_Folder(int folder, const std::string& name, const std::string& folder_key,
                     const std::function<bool(const File_Write_Sink&)>& produce) {
  struct stat st;
  if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) return false;
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temporary = Temporary_Name(name);
    fd = openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  bool ok = false;
  try {
    ok = produce([fd](const void* bytes, size_t size) { return Write_Fully(fd, bytes, size); });
  } catch (...) {
    ok = false;
  }
  ok = ok && fsync(fd) == 0; // an abandoned file is not flushed
  ok = close(fd) == 0 && ok;
  ok = ok && renameat(folder, temporary.c_str(), folder, name.c_str()) == 0;
  if (!ok) {
    unlinkat(folder, temporary.c_str(), 0);
    return false;
  }
  fsync(folder); // some file systems cannot flush a folder; the file itself is on disk
  Note_Written(folder_key);
  return true;
}

} // namespace

bool File_Write_Streamed(const std::string& path,
                         const std::function<bool(const File_Write_Sink&)>& produce) {
  Write_Place place;
  if (!Write_Target(path, place)) return false;
  return Write_In_Folder(place.folder_fd, place.name, place.Folder_Key(), produce);
}

bool File_Write_Whole(const std::string& path, const void* bytes, size_t size) {
  return File_Write_Streamed(path,
                             [&](const File_Write_Sink& sink) { return size == 0 || sink(bytes, size); });
}

bool File_Write_Whole(const std::string& path, const std::string& bytes) {
  return File_Write_Whole(path, bytes.data(), bytes.size());
}

bool File_Write_Whole(const std::string& path, const std::vector<uint8_t>& bytes) {
  return File_Write_Whole(path, bytes.data(), bytes.size());
}

bool File_Write_Whole(const std::string& path, const std::string& bytes, bool (*go_on)()) {
  return File_Write_Whole(path, bytes.data(), bytes.size(), go_on);
}

bool File_Write_Whole(const std::string& path, const void* bytes, size_t size, bool (*go_on)()) {
  constexpr size_t Piece = size_t(1) << 20;
  if (!go_on()) return false;
  const char* at = static_cast<const char*>(bytes);
  return File_Write_Streamed(path, [&](const File_Write_Sink& sink) {
    for (size_t done = 0; done < size; done += Piece)
      if (!go_on() || !sink(at + done, std::min(Piece, size - done))) return false;
    return true;
  });
}

bool File_Copy(const std::string& from, const std::string& to, bool replace, bool (*go_on)()) {
  int error = 0;
  const int in = Open_Game_File(Full_Path(from), error);
  if (in < 0) return false;
  bool ok = false;
  {
    Write_Place place;
    struct stat existing;
    ok = Write_Target(to, place) &&
         (replace || fstatat(place.folder_fd, place.name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0);
  }
  ok = ok && File_Write_Streamed(
                 to, [in, go_on](const File_Write_Sink& sink) { return Copy_Descriptor(in, sink, go_on); });
  close(in);
  return ok;
}

bool File_Append(const std::string& path, const std::string& bytes) {
  Write_Place place;
  if (!Write_Target(path, place)) return false;
  int fd = openat(place.folder_fd, place.name.c_str(),
                  O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && Write_Fully(fd, bytes.data(), bytes.size());
  ok = close(fd) == 0 && ok;
  Note_Written(place.Folder_Key());
  return ok;
}

bool File_Make_Folders(const std::string& path, bool parents) {
  if (path.empty()) return false;
  Confined place;
  if (!Confine(Full_Path(path), true, place)) return false;
  struct stat st;
  if (place.missing == 0) return lstat(place.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  if (!parents && place.missing > 1) return false;
  // The existing part, then each missing folder made in the one before it.
  std::vector<std::string> parts = Split_Components(place.path);
  std::string existing;
  for (size_t i = 0; i + size_t(place.missing) < parts.size(); ++i) existing += "/" + parts[i];
  int folder = Open_Beneath(place, existing.empty() ? "/" : existing, O_RDONLY | O_DIRECTORY);
  for (size_t i = parts.size() - size_t(place.missing); folder >= 0 && i < parts.size(); ++i) {
    const bool made = mkdirat(folder, parts[i].c_str(), 0777) == 0;
    if (made) Note_Written(existing);
    const int next = openat(folder, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close(folder);
    folder = next;
    existing += "/" + parts[i];
  }
  if (folder < 0) return false;
  close(folder);
  return true;
}

int File_Remove_Stale_Temporaries(const std::string& folder_path) {
  Confined place;
  if (!Confine_Existing(Full_Path(folder_path), place)) return 0;
  const int folder = Open_Beneath(place, place.path, O_RDONLY | O_DIRECTORY);
  if (folder < 0) return 0;
  DIR* dir = fdopendir(dup(folder));
  if (!dir) {
    close(folder);
    return 0;
  }
  const std::string mark = File_Temporary_Mark;
  std::vector<std::string> stale;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    size_t at = name.rfind(mark);
    if (at == std::string::npos || at == 0 || name.size() != at + mark.size() + 16) continue;
    if (name.find_first_not_of("0123456789abcdef", at + mark.size()) != std::string::npos) continue;
    stale.push_back(name);
  }
  closedir(dir);
  int removed = 0;
  for (const std::string& name : stale) {
    struct stat st;
    if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) && unlinkat(folder, name.c_str(), 0) == 0)
      ++removed;
  }
  close(folder);
  if (removed) Note_Written(place.path == "/" ? "" : place.path);
  return removed;
}

// ---------------------------------------------------------------- changing entries

namespace {

// The on-disk form of a folder of the game named relative to it ("Data/"),
// links resolved; "" when there is none.
std::string Game_Folder_On_Disk(const std::string& name) {
  if (name.empty()) return "";
  Confined place;
  return Confine_Existing(Full_Path(Game_Folder() + "/" + name), place) ? place.path : std::string();
}

// True when an entry `name` of the folder reached (its on-disk form) belongs
// to the game folder `kept` ("Data/"): the folder lies in it, or the entry is
// the archive that stands for it, "Data.<extension>" beside it in any letter
// case with the extension reads are routed by (not "Data.sav").
bool Belongs_To(const std::string& reached, const std::string& name, const std::string& kept) {
  if (kept.empty()) return false;
  const std::string disk = Game_Folder_On_Disk(kept);
  if (!disk.empty() && Starts_With_Folder(reached, disk)) return true;
  const std::string full = Full_Path(Game_Folder() + "/" + kept);
  const size_t slash = full.rfind('/');
  Confined parent;
  if (slash == std::string::npos || !Confine_Existing(slash == 0 ? "/" : full.substr(0, slash), parent) ||
      parent.path != reached)
    return false;
  return Ascii_Upper(name) == Ascii_Upper(full.substr(slash + 1) + "." + Extension());
}

// Opens a folder of the game (found as every look-up finds it) without
// following a link at any part (its last included, unless `resolve_last`);
// -1 when it cannot.
// With `resolve_last` a link at the last part that stays in the game folder
// is taken for the folder it leads to.
int Open_Game_Folder(const std::string& path, Confined& place, bool resolve_last = false) {
  if (!Confine(Full_Path(path), resolve_last, place) || place.missing != 0) return -1;
  return Open_Beneath(place, place.path, O_RDONLY | O_DIRECTORY);
}

// The merge of one folder into another, both held open; `from_key` and
// `to_key` are their on-disk forms. Each entry goes over the destination's
// entry of its name in any letter case, file or folder, as the write path
// finds it: a staged "picture/Title.png" replaces "Picture/Title.png".
bool Move_Entries(int from, const std::string& from_key, int to, const std::string& to_key) {
  std::vector<std::string> names;
  if (DIR* dir = fdopendir(dup(from))) {
    while (dirent* e = readdir(dir))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(dir);
  } else {
    return false;
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    struct stat st, target;
    if (fstatat(from, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (S_ISLNK(st.st_mode)) continue; // a link is neither followed nor moved
    const std::string to_name = Entry_Name_In(to, to_key, name);
    const bool exists = fstatat(to, to_name.c_str(), &target, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && S_ISLNK(target.st_mode)) continue; // never written through
    if (S_ISDIR(st.st_mode)) {
      if (!exists && mkdirat(to, to_name.c_str(), 0777) == 0) Note_Written(to_key);
      const int sub_from = openat(from, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      const int sub_to = openat(to, to_name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      bool moved = sub_from >= 0 && sub_to >= 0 &&
                   Move_Entries(sub_from, from_key + "/" + name, sub_to, to_key + "/" + to_name);
      if (sub_from >= 0) close(sub_from);
      if (sub_to >= 0) close(sub_to);
      if (!moved) return false;
      if (unlinkat(from, name.c_str(), AT_REMOVEDIR) == 0) Note_Written(from_key);
    } else if (S_ISREG(st.st_mode)) {
      const int in = openat(from, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (in < 0) return false;
      const bool copied = Write_In_Folder(
          to, to_name, to_key, [in](const File_Write_Sink& sink) { return Copy_Descriptor(in, sink); });
      close(in);
      if (!copied) return false;
      if (unlinkat(from, name.c_str(), 0) == 0) Note_Written(from_key);
    }
  }
  return true;
}

} // namespace

File_Change_Result File_Remove(const std::string& path, const std::string& kept_folder) {
  Write_Place place;
  if (!Write_Target(path, place)) return File_Change_Failed;
  if (Belongs_To(place.folder.path, place.name, kept_folder)) return File_Change_Kept;
  struct stat st;
  if (fstatat(place.folder_fd, place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return File_Change_Missing;
  if (S_ISDIR(st.st_mode) || unlinkat(place.folder_fd, place.name.c_str(), 0) != 0) return File_Change_Failed;
  Note_Written(place.Folder_Key());
  return File_Change_Done;
}

std::string File_Rename_Aside(const std::string& path, const std::string& suffix,
                              const std::string& inside_folder, const std::string& kept_folder) {
  Write_Place place;
  if (!Write_Target(path, place)) return "";
  const std::string inside = Game_Folder_On_Disk(inside_folder);
  if (!inside_folder.empty() && (inside.empty() || !Starts_With_Folder(place.folder.path, inside))) return "";
  if (Belongs_To(place.folder.path, place.name, kept_folder)) return "";
  struct stat st;
  if (fstatat(place.folder_fd, place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
    return "";
  std::string target = place.name + suffix;
  for (int attempt = 0; attempt < 64; ++attempt, target += "x") {
    if (target.size() > Safe_Path_Max_Part_Length) return "";
    int renamed =
        renameat2(place.folder_fd, place.name.c_str(), place.folder_fd, target.c_str(), RENAME_NOREPLACE);
    if (renamed != 0 && errno == EINVAL) {
      // A file system that cannot refuse to replace: a taken name is skipped.
      struct stat taken;
      if (fstatat(place.folder_fd, target.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) continue;
      renamed = renameat(place.folder_fd, place.name.c_str(), place.folder_fd, target.c_str());
    }
    if (renamed == 0) {
      Note_Written(place.Folder_Key());
      return (place.folder.path == "/" ? "" : place.folder.path) + "/" + target;
    }
    if (errno != EEXIST) return "";
  }
  return "";
}

bool File_List_Folder(const std::string& path, std::vector<std::string>& names) {
  names.clear();
  Confined place;
  if (!Confine_Existing(Full_Path(path), place)) return false;
  const int folder = Open_Beneath(place, place.path, O_RDONLY | O_DIRECTORY);
  DIR* dir = folder >= 0 ? fdopendir(folder) : nullptr;
  if (!dir) {
    if (folder >= 0) close(folder);
    return false;
  }
  while (dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  return true;
}

bool File_Move_Tree(const std::string& source, const std::string& destination, bool remove_source) {
  Confined from_place, to_place;
  const int from = Open_Game_Folder(source, from_place);
  if (from < 0) return false;
  const int to = Open_Game_Folder(destination, to_place, true);
  struct stat a, b;
  bool ok =
      to >= 0 && fstat(from, &a) == 0 && fstat(to, &b) == 0 && (a.st_dev != b.st_dev || a.st_ino != b.st_ino);
  ok = ok && Move_Entries(from, from_place.path, to, to_place.path);
  if (to >= 0) close(to);
  close(from);
  if (ok && remove_source) {
    // The emptied source is removed from its own folder, held open.
    const size_t slash = from_place.path.rfind('/');
    Confined parent;
    const int folder = slash == std::string::npos || slash == 0
                           ? -1
                           : Open_Game_Folder(from_place.path.substr(0, slash), parent);
    if (folder >= 0) {
      if (unlinkat(folder, from_place.path.substr(slash + 1).c_str(), AT_REMOVEDIR) == 0)
        Note_Written(parent.path);
      close(folder);
    }
  }
  return ok;
}

// ---------------------------------------------------------------- confinement

namespace {

// The parts of a name between its separators ("/" or "\"), empty ones left out.
std::vector<std::string> Name_Parts(const std::string& name) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start < name.size()) {
    size_t end = start;
    while (end < name.size() && !Is_Separator(name[end])) ++end;
    if (end > start) parts.push_back(name.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// The real path of the longest existing part of an absolute path, the rest
// appended as written.
std::string Resolve_Existing_Part(const std::string& full) {
  std::string prefix = full, rest;
  for (;;) {
    char real[PATH_MAX];
    if (realpath(prefix.c_str(), real)) {
      std::string resolved = real;
      if (!rest.empty()) resolved += (resolved == "/" ? "" : "/") + rest;
      return resolved;
    }
    size_t slash = prefix.rfind('/');
    if (slash == std::string::npos || prefix.size() <= 1) return "";
    rest = rest.empty() ? prefix.substr(slash + 1) : prefix.substr(slash + 1) + "/" + rest;
    prefix = slash == 0 ? "/" : prefix.substr(0, slash);
  }
}

// The place in the game folder of a name whose text passed the checks of
// Is_Safe_Path: the path the layer opens for it, the last part left as it is
// on disk (a link there must lead inside); "" when it leads out.
std::string Safe_Game_Path_Of(const std::string& name) {
  const Game_Root root = Current_Root();
  std::string full = root.given == "/" ? "" : root.given;
  for (const std::string& piece : Name_Parts(name)) full += "/" + piece;
  Confined place;
  return Confine(full.empty() ? "/" : full, false, place) ? place.path : std::string();
}

} // namespace

bool File_Lies_Inside(const std::string& folder, const std::string& path) {
  const std::string root = Resolve_Existing_Part(Full_Path(folder));
  if (root.empty() || path.empty()) return false;
  // ".." is left to the system, after the links before it (a link to a deep
  // folder followed by "../.." climbs from where the link leads).
  std::string absolute = Is_Separator(path[0]) ? path : Current_Folder() + "/" + path;
  for (char& c : absolute)
    if (c == '\\') c = '/';
  const std::string resolved = Resolve_Existing_Part(absolute);
  if (resolved.empty() || (resolved + "/").find("/../") != std::string::npos) return false;
  return Starts_With_Folder(resolved, root);
}

bool File_Is_Inside_Game_Folder(const std::string& path) {
  Confined place;
  return !path.empty() && Confine(Full_Path(path), true, place);
}

bool Is_Safe_Path(std::string path, int) {
  // A zero byte would end the name the system sees early; a name longer than
  // any the game folder can hold is refused before the system is asked.
  if (path.find('\0') != std::string::npos || path.size() > Safe_Path_Max_Length) return false;
  for (char& c : path)
    if (c == '\\') c = '/';
  if (!path.empty() && path[0] == '/') return false; // absolute, the drive's root, or "//server"
  if (path.find_first_of(":%") != std::string::npos) return false; // "C:", "%APPDATA%"
  if (path == ".." || (path.size() >= 2 && path.find("..", 1) != std::string::npos)) return false;
  // A dot before a separator: "./a", and "a./b", whose folder part would name
  // the folder "a" on a system that drops a name's trailing dots.
  if (path.find("./") != std::string::npos) return false;
  for (const std::string& piece : Name_Parts(path))
    if (piece == "." || piece == ".." || piece.size() > Safe_Path_Max_Part_Length) return false;
  return !Safe_Game_Path_Of(path).empty();
}

std::string Safe_Game_Path(const std::string& name) {
  if (!Is_Safe_Path(name)) return "";
  return Safe_Game_Path_Of(name);
}

std::string Collapse_Parent_Parts(const std::string& name) {
  std::vector<std::string> parts;
  for (const std::string& piece : Name_Parts(name)) {
    if (piece == ".") continue;
    if (piece != "..") {
      parts.push_back(piece);
    } else if (parts.empty()) {
      return "";
    } else {
      parts.pop_back();
    }
  }
  std::string joined;
  for (const std::string& piece : parts) joined += (joined.empty() ? "" : "/") + piece;
  return joined;
}
