// The file layer's look-ups: paths in their absolute form, and the cached
// listing of each folder through which loose files are found in any letter
// case.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "data/file_layer_internal.h"

namespace file_layer {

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

std::string game_root_physical;
std::mutex listing_mutex;

namespace {

std::unordered_map<std::string, Folder_Listing> listing_cache;

// Folders (on-disk form, "" for the root) that the write path changed; their
// listings are read again at the next look-up. Filled from any thread.
std::mutex written_mutex;
std::vector<std::string> written_folders;
std::atomic<bool> any_written{false};
// Folders whose listing, next read, is read after a change the layer made
// there (guarded by listing_mutex).
std::unordered_set<std::string> own_changes;

void Forget_Written_Folders() {
  if (!any_written.load()) return;
  std::lock_guard<std::mutex> lock(written_mutex);
  for (const std::string& folder : written_folders) {
    listing_cache.erase(folder);
    own_changes.insert(folder);
  }
  written_folders.clear();
  any_written = false;
}

} // namespace

void Note_Written(const std::string& folder) {
  std::lock_guard<std::mutex> lock(written_mutex);
  written_folders.push_back(folder);
  any_written = true;
}

const Folder_Listing* Listing_Of(const std::string& folder, bool force, int* error) {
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
    own_changes.erase(folder);
    return nullptr;
  }
  auto it = listing_cache.find(folder);
  const bool unchanged = it != listing_cache.end() && it->second.changed.tv_sec == st.st_mtim.tv_sec &&
                         it->second.changed.tv_nsec == st.st_mtim.tv_nsec;
  if (!force && unchanged) return &it->second;
  // Read again at the same change time, it still holds the layer's own
  // change the listing it replaces held.
  const bool holds_own_change = unchanged && it->second.after_own_change;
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
  listing.after_own_change = own_changes.erase(folder) > 0 || holds_own_change;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat entry;
    if (e->d_type == DT_LNK ||
        (e->d_type == DT_UNKNOWN && fstatat(dirfd(dir), e->d_name, &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISLNK(entry.st_mode)))
      listing.holds_links = true;
    listing.names.emplace_back(Ascii_Upper(name), name);
  }
  closedir(dir);
  std::sort(listing.names.begin(), listing.names.end(), [](auto& a, auto& b) { return a.second < b.second; });
  for (auto& [upper, name] : listing.names) listing.by_upper.emplace(upper, name);
  return &(listing_cache[folder] = std::move(listing));
}

void Clear_Listing_Cache() {
  listing_cache.clear();
  own_changes.clear();
}

namespace {

// A folder changed in the last two seconds: a change since its listing was
// read may not have moved its change time (file systems keep it in ticks of
// up to two seconds, or of a second), whoever made the change the listing
// was read after: another process may add a file within the tick of the
// player's own write.
bool Changed_Lately(const Folder_Listing& listing) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec - listing.changed.tv_sec <= 2;
}

} // namespace

std::string Find_In_Folder(const std::string& folder, const std::string& upper, int* error) {
  std::lock_guard<std::mutex> lock(listing_mutex);
  const Folder_Listing* listing = Listing_Of(folder, false, error);
  if (!listing) return "";
  auto it = listing->by_upper.find(upper);
  if (it != listing->by_upper.end()) return it->second;
  if (!Changed_Lately(*listing)) return "";
  listing = Listing_Of(folder, true, error);
  if (!listing) return "";
  it = listing->by_upper.find(upper);
  return it == listing->by_upper.end() ? "" : it->second;
}

bool Folder_Holds_Links(const std::string& folder) {
  std::lock_guard<std::mutex> lock(listing_mutex);
  const Folder_Listing* listing = Listing_Of(folder);
  // A listing read after the layer's own change there (a save written every
  // step, which the save cache looks at every step) is believed while the
  // change time stays: the file systems of two-second ticks (FAT, exFAT)
  // hold no links, and a link another process plants within the tick of the
  // player's write elsewhere is seen once the folder changes again.
  if (listing && !listing->after_own_change && Changed_Lately(*listing)) listing = Listing_Of(folder, true);
  return !listing || listing->holds_links;
}

namespace {

bool Exists_Exactly(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

} // namespace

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

} // namespace file_layer
