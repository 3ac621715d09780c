/*
 * Wraps the host's file, folder, disk and memory queries in calls that report failure through
 * their return values. Paths handed in go through Path_Normalise before they reach the system, so
 * both separators work. Folder_List walks one folder and keeps the names that Wildcard_Match
 * accepts. The code keeps no state of its own, but relative paths depend on the process's working
 * folder, which Folder_Set_Current changes.
 */
#include "platform/files.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

fs::path To_Path(const std::string& path) { return fs::path(Path_Normalise(path)); }

// Folds ASCII letters only, whatever the locale, so the bytes of multi-byte UTF-8 characters pass
// through unchanged.
char Lower_Ascii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

} // namespace

std::string Path_Normalise(const std::string& path) {
  std::string out = path;
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

std::string Folder_Get_Current() {
  std::error_code ec;
  fs::path p = fs::current_path(ec);
  if (ec) return "";
  std::string s = p.string();
  // The root folder already ends in "/", so it must not get a second one.
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

bool Folder_Set_Current(const std::string& path) {
  if (path.empty()) return false;
  return chdir(Path_Normalise(path).c_str()) == 0;
}

bool Wildcard_Match(const std::string& pattern, const std::string& name, bool desktop_rule) {
  // "*.*" (any pattern ending in ".*") also matches names without a dot, as
  // on the desktop the games come from.
  if (desktop_rule && pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0 &&
      name.find('.') == std::string::npos && Wildcard_Match(pattern.substr(0, pattern.size() - 2), name, false))
    return true;
  // Iterative match with one back-tracking point for the last "*".
  size_t p = 0, n = 0, star = std::string::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || Lower_Ascii(pattern[p]) == Lower_Ascii(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      // The star first stands for an empty run; star and mark record where to resume if that
      // proves too short.
      star = p++;
      mark = n;
    } else if (star != std::string::npos) {
      // Lets the last star take one more character and retries. With "*ab" and "aab", "b" fails
      // against the second "a", so matching resumes from there and succeeds.
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Pattern left over after the name has ended, other than stars, means no match.
  return p == pattern.size();
}

bool Folder_List(const std::string& folder, const std::string& pattern, std::vector<Folder_Entry>& entries) {
  entries.clear();
  std::error_code ec;
  fs::path dir = folder.empty() ? fs::path(".") : To_Path(folder);
  fs::directory_iterator it(dir, ec), end;
  if (ec) return false;
  // Passing ec to increment makes a failed step report there, where ++ would throw.
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    std::string name = it->path().filename().string();
    if (!Wildcard_Match(pattern, name, true)) continue;
    Folder_Entry e;
    e.name = name;
    std::error_code ec2;
    // Follows symbolic links, so a link to a folder counts as a folder.
    e.is_folder = it->is_directory(ec2);
    if (!e.is_folder) {
      auto size = it->file_size(ec2);
      // An entry whose size cannot be read, such as a dangling link, is still listed, with size 0.
      e.size = ec2 ? 0 : int64_t(size);
    }
    entries.push_back(std::move(e));
  }
  // Directory order is unspecified, so sort by byte value: "B" comes before "a".
  std::sort(entries.begin(), entries.end(),
            [](const Folder_Entry& a, const Folder_Entry& b) { return a.name < b.name; });
  return true;
}

bool Path_Exists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(Path_Normalise(path).c_str(), &st) == 0;
}

bool Path_Is_Folder(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(Path_Normalise(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Path_Is_File(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(Path_Normalise(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int64_t Path_File_Size(const std::string& path) {
  struct stat st;
  // A folder also gives -1, while an empty file gives 0.
  if (path.empty() || stat(Path_Normalise(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return int64_t(st.st_size);
}

bool Path_Delete_File(const std::string& path) {
  if (path.empty() || Path_Is_Folder(path)) return false;
  std::string p = Path_Normalise(path);
  if (unlink(p.c_str()) == 0) return true;
  // A failed unlink still counts as success if nothing is there.
  return !Path_Exists(p);
}

bool Path_Rename(const std::string& from, const std::string& to) {
  // rename cannot move an entry to another file system; that returns false.
  return std::rename(Path_Normalise(from).c_str(), Path_Normalise(to).c_str()) == 0;
}

bool Path_Create_Folder(const std::string& path) {
  if (path.empty()) return false;
  std::string p = Path_Normalise(path);
  if (mkdir(p.c_str(), 0777) == 0) return true;
  // An existing folder counts as success, but a file of that name does not.
  return Path_Is_Folder(p);
}

bool Path_Remove_Folder(const std::string& path) {
  if (path.empty()) return false;
  return rmdir(Path_Normalise(path).c_str()) == 0;
}

int64_t Disk_Free_Bytes(const std::string& path) {
  struct statvfs st;
  std::string p = path.empty() ? std::string(".") : Path_Normalise(path);
  if (statvfs(p.c_str(), &st) != 0) return -1;
  // f_bavail leaves out blocks reserved for the superuser and counts in units of f_frsize: 1000
  // blocks of 4096 bytes give 4096000.
  return int64_t(st.f_bavail) * int64_t(st.f_frsize);
}

uint64_t Memory_Available_Bytes() {
  // The kernel's own estimate of memory available without swapping.
  if (FILE* f = std::fopen("/proc/meminfo", "r")) {
    char line[256];
    unsigned long long kib = 0;
    bool found = false;
    while (std::fgets(line, sizeof line, f))
      if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1) {
        found = true;
        break;
      }
    std::fclose(f);
    if (found) return uint64_t(kib) * 1024u;
  }
  // Fallback when MemAvailable cannot be read. freeram leaves out reclaimable cache, so it usually
  // gives a lower figure.
  struct sysinfo info;
  if (sysinfo(&info) != 0) return 0;
  return uint64_t(info.freeram) * info.mem_unit;
}

uint64_t Memory_Total_Bytes() {
  struct sysinfo info;
  if (sysinfo(&info) != 0) return 0;
  return uint64_t(info.totalram) * info.mem_unit;
}

uint64_t Memory_Process_Resident_Bytes() {
  // The second field of statm: resident pages.
  unsigned long long size = 0, resident = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  int read = std::fscanf(f, "%llu %llu", &size, &resident);
  std::fclose(f);
  if (read != 2) return 0;
  long page = sysconf(_SC_PAGESIZE);
  // statm counts pages, so 2500 resident pages of 4096 bytes give 10240000.
  return page > 0 ? uint64_t(resident) * uint64_t(page) : 0;
}
