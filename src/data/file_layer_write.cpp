// The file layer's one write path: a complete new file renamed over its
// target in a folder held open, and the appends and folders it makes.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "data/file_layer_internal.h"

using namespace file_layer;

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

} // namespace

namespace file_layer {

namespace {
File_Change_Listener change_listener;
// The temporary files of the writes under way, by the folder each is in.
struct Unfinished_Write {
  int folder;
  std::string temporary;
};
std::mutex unfinished_mutex;
std::vector<Unfinished_Write> unfinished;

void Note_Unfinished(int folder, const std::string& temporary) {
  std::lock_guard<std::mutex> lock(unfinished_mutex);
  unfinished.push_back({folder, temporary});
}

void Forget_Unfinished(int folder, const std::string& temporary) {
  std::lock_guard<std::mutex> lock(unfinished_mutex);
  std::erase_if(unfinished,
                [&](const Unfinished_Write& w) { return w.folder == folder && w.temporary == temporary; });
}
// Held while a write's new file replaces its target and the listener is told
// of it: a write on another thread (the download worker) lands whole before
// or after the listener's look before a write.
std::mutex landing_mutex;
} // namespace

void Note_File_Changed(const std::string& folder_key, const std::string& name, bool gone) {
  if (change_listener.changed) change_listener.changed(folder_key + "/" + name, gone);
}

Write_Place::~Write_Place() {
  if (folder_fd >= 0) close(folder_fd);
}

std::string Entry_Name_In(int folder, const std::string& folder_key, const std::string& name) {
  struct stat exact;
  if (fstatat(folder, name.c_str(), &exact, AT_SYMLINK_NOFOLLOW) == 0) return name;
  const std::string found = Find_In_Folder(folder_key, Ascii_Upper(name));
  return found.empty() ? name : found;
}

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

bool Copy_Descriptor(int in, const File_Write_Sink& sink, bool (*go_on)()) {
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
  Note_Unfinished(folder, temporary);
  bool ok = false;
  try {
    ok = produce([fd](const void* bytes, size_t size) { return Write_Fully(fd, bytes, size); });
  } catch (...) {
    ok = false;
  }
  ok = ok && fsync(fd) == 0; // an abandoned file is not flushed
  ok = close(fd) == 0 && ok;
  if (ok) {
    std::lock_guard<std::mutex> lock(landing_mutex);
    ok = (!change_listener.replacing || change_listener.replacing(folder_key + "/" + name)) &&
         renameat(folder, temporary.c_str(), folder, name.c_str()) == 0;
    if (ok) {
      Note_Written(folder_key);
      Note_File_Changed(folder_key, name, false);
    }
  }
  if (!ok) unlinkat(folder, temporary.c_str(), 0);
  Forget_Unfinished(folder, temporary);
  if (!ok) {
    Note_Written(folder_key); // its temporary file came and went
    return false;
  }
  fsync(folder); // some file systems cannot flush a folder; the file itself is on disk
  return true;
}

} // namespace file_layer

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

void Set_File_Change_Listener(const File_Change_Listener& listener) { change_listener = listener; }

std::string File_Write_Location(const std::string& path) {
  Confined place;
  return !path.empty() && Confine(Full_Path(path), false, place) ? place.path : std::string();
}

File_Copy_Result File_Copy(const std::string& from, const std::string& to, bool replace, bool (*go_on)()) {
  // Whoever holds the source's newest bytes writes them before it is opened;
  // a copy of older bytes would pass for them.
  if (change_listener.copying_from) {
    const std::string source = File_Find_On_Disk(from);
    if (!source.empty() && !change_listener.copying_from(source)) return File_Copy_Refused;
  }
  int error = 0;
  const int in = Open_Game_File(Full_Path(from), error);
  if (in < 0) return File_Copy_Failed;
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
  return ok ? File_Copy_Done : File_Copy_Failed;
}

bool File_Append(const std::string& path, const std::string& bytes) {
  Write_Place place;
  if (!Write_Target(path, place)) return false;
  // An append to a file that is there changes no entry of its folder: the
  // folder's listing stays as it is.
  constexpr int flags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  bool made = false;
  int fd = openat(place.folder_fd, place.name.c_str(), flags);
  for (int attempt = 0; fd < 0 && errno == ENOENT && attempt < 4; ++attempt) {
    fd = openat(place.folder_fd, place.name.c_str(), flags | O_CREAT | O_EXCL, 0666);
    made = fd >= 0;
    if (fd < 0 && errno == EEXIST) fd = openat(place.folder_fd, place.name.c_str(), flags);
  }
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && Write_Fully(fd, bytes.data(), bytes.size());
  ok = close(fd) == 0 && ok;
  if (made) Note_Written(place.Folder_Key());
  Note_File_Changed(place.Folder_Key(), place.name, false);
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

void File_Abandon_Unfinished_Writes() {
  std::lock_guard<std::mutex> lock(unfinished_mutex);
  for (const Unfinished_Write& w : unfinished) unlinkat(w.folder, w.temporary.c_str(), 0);
  unfinished.clear();
}

namespace {

// How deep below the folder swept the sweep goes: deeper than any path the
// file layer takes.
constexpr int Sweep_Depth_Limit = 64;

// Removes the write path's temporary files in the folder held open (its
// on-disk form `key`), and with `below` in the folders below it; the number
// removed. `folder` is closed.
int Remove_Stale_Temporaries_In(int folder, const std::string& key, bool below, int depth) {
  DIR* dir = fdopendir(folder);
  if (!dir) {
    close(folder);
    return 0;
  }
  const std::string mark = File_Temporary_Mark;
  std::vector<std::string> stale, folders;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const size_t at = name.rfind(mark);
    if (at != std::string::npos && at != 0 && name.size() == at + mark.size() + 16 &&
        name.find_first_not_of("0123456789abcdef", at + mark.size()) == std::string::npos)
      stale.push_back(name);
    else if (below && name[0] != '.' && (e->d_type == DT_DIR || e->d_type == DT_UNKNOWN))
      folders.push_back(name);
  }
  const int fd = dirfd(dir);
  int removed = 0;
  for (const std::string& name : stale) {
    struct stat st;
    if (fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) && unlinkat(fd, name.c_str(), 0) == 0)
      ++removed;
  }
  if (removed) Note_Written(key == "/" ? "" : key);
  if (depth < Sweep_Depth_Limit)
    for (const std::string& name : folders) {
      // Never through a link; an entry of unknown kind that is no folder is not opened.
      const int sub = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub >= 0)
        removed += Remove_Stale_Temporaries_In(sub, (key == "/" ? "" : key) + "/" + name, true, depth + 1);
    }
  closedir(dir);
  return removed;
}

} // namespace

int File_Remove_Stale_Temporaries(const std::string& folder_path, bool below) {
  Confined place;
  if (!Confine_Existing(Full_Path(folder_path), place)) return 0;
  const int folder = Open_Beneath(place, place.path, O_RDONLY | O_DIRECTORY);
  if (folder < 0) return 0;
  return Remove_Stale_Temporaries_In(folder, place.path, below, 0);
}
