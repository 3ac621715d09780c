// The file layer's one confinement: every name it reads, writes or lists is
// walked from the game folder one part at a time and opened beneath it
// without following a link; and the checks of names that come from outside.
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "data/file_layer_internal.h"

void (*File_Layer_Reach_Hook)(const std::string& path) = nullptr;

namespace file_layer {

// The game folder that names are kept in (the folder set, else the working
// folder): as given, and as the system names it (links above it resolved).
namespace {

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

} // namespace

void Forget_Places() {
  std::lock_guard<std::mutex> lock(listing_mutex);
  Clear_Listing_Cache();
  root_cache = Game_Root{};
  game_root_physical.clear();
}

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

bool Confine_Existing(const std::string& full, Confined& out) {
  return Confine(full, true, out) && out.missing == 0;
}

int Open_Beneath(const Confined& place, const std::string& path, int flags, mode_t mode) {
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

} // namespace file_layer

using namespace file_layer;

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

namespace {

// The checks of Is_Safe_Path on the text of a name alone.
bool Safe_Name_Text(std::string path) {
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
  return true;
}

} // namespace

bool Is_Safe_Path(std::string path, int) { return Safe_Name_Text(path) && !Safe_Game_Path_Of(path).empty(); }

namespace {

// True when the link `entry` (an on-disk path) leads to nothing, at a place
// that lies inside the game folder `root` (as the system names it).
bool Link_Leads_Nowhere(const std::string& entry, const std::string& root) {
  char real[PATH_MAX];
  if (realpath(entry.c_str(), real)) return false; // something is there: outside
  char target[PATH_MAX];
  const ssize_t size = readlink(entry.c_str(), target, sizeof target);
  if (size <= 0 || size_t(size) >= sizeof target) return false;
  std::string to(target, size_t(size));
  if (to[0] != '/') to = entry.substr(0, entry.rfind('/') + 1) + to;
  return File_Lies_Inside(root, to);
}

} // namespace

File_Refused_Link File_Link_Refusing(const std::string& name) {
  File_Refused_Link refused;
  if (!Safe_Name_Text(name)) return refused;
  const Game_Root root = Current_Root();
  const std::vector<std::string> parts = Name_Parts(name);
  std::string named;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string folder = named;
    named += parts[i];
    if (!Safe_Game_Path_Of(named).empty()) {
      named += "/";
      continue;
    }
    const bool folder_named = i + 1 < parts.size() || Is_Separator(name.back());
    refused.part = folder_named ? named + "/" : named;
    // The entry of the refused part, in its folder as the layer reaches it.
    Confined at;
    if (!Confine_Existing(Full_Path(root.given + "/" + folder), at)) return refused;
    const std::string where = at.path == "/" ? "" : at.path;
    struct stat st;
    std::string entry = parts[i];
    if (lstat((where + "/" + entry).c_str(), &st) != 0) entry = Find_In_Folder(where, Ascii_Upper(entry));
    refused.leads_nowhere = !entry.empty() && Link_Leads_Nowhere(where + "/" + entry, root.physical);
    return refused;
  }
  return refused;
}

std::string Safe_Game_Path(const std::string& name) {
  if (!Is_Safe_Path(name)) return "";
  return Safe_Game_Path_Of(name);
}

std::string File_Reached_Name(const std::string& name) {
  if (!Safe_Name_Text(name)) return "";
  const Game_Root root = Current_Root();
  std::string full = root.given == "/" ? "" : root.given;
  for (const std::string& piece : Name_Parts(name)) full += "/" + piece;
  Confined place;
  if (full.empty() || !Confine(full, true, place) || place.path == place.root) return "";
  return place.path.substr(place.root == "/" ? 1 : place.root.size() + 1);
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

std::string File_Find_On_Disk(const std::string& path) {
  Confined place;
  return Confine_Existing(Full_Path(path), place) ? place.path : std::string();
}

std::string File_Folder_Without_Links(const std::string& folder) {
  Confined place;
  if (!Confine(Full_Path(folder), true, place)) return "";
  // A folder not there holds nothing: each name in it lies as named.
  if (place.missing > 0) return place.path;
  return Folder_Holds_Links(place.path == "/" ? "" : place.path) ? "" : place.path;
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
