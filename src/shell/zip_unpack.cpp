#include "shell/zip_unpack.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <vector>

#include "data/text_convert.h"
#include "platform/files.h"
#include "platform/zip.h"
#include "shell/globals.h"
#include "shell/game_paths.h"

const char* const Staging_Folder_Name = "_NetDownloadData";

namespace {

// Space left free on the disk while unpacking, in bytes.
constexpr int64_t Disk_Reserve_Bytes = 16 << 20;

std::string With_Slash(std::string path) {
  if (path.empty() || (path.back() != '/' && path.back() != '\\')) path += '/';
  return path;
}

// The real path of the longest existing prefix of `path`, with the rest of
// the path appended as it stands.
std::string Resolve_Existing_Prefix(const std::string& path) {
  std::string prefix = path;
  std::string rest;
  for (;;) {
    char real[PATH_MAX];
    if (!prefix.empty() && realpath(prefix.c_str(), real)) {
      std::string out = real;
      if (!rest.empty()) out += (out == "/" ? "" : "/") + rest;
      return out;
    }
    size_t slash = prefix.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return path;
    std::string piece = prefix.substr(slash + 1);
    if (!piece.empty()) rest = rest.empty() ? piece : piece + "/" + rest;
    prefix.erase(slash);
  }
}

// The entry's name as a relative UTF-8 path with "/" separators, or "" when
// it must be skipped. `is_folder` tells a folder entry.
std::string Entry_Path(const Zip_Entry& entry, const std::string& locale_name, bool* is_folder) {
  std::string name = entry.name;
  if (name.find('\0') != std::string::npos) return "";
  if (!entry.name_is_utf8)
    name = Code_Page_To_Utf8(locale_name, name.c_str());
  else if (!Is_Valid_Utf8(name.c_str()))
    return "";
  for (char& c : name)
    if (c == '\\') c = '/';
  *is_folder = name.size() > 1 && name.back() == '/';
  if (name.empty() || name[0] == '/' || name.find(':') != std::string::npos) return "";
  std::string out;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    std::string piece = name.substr(start, end - start);
    if (piece == "..") return "";
    if (!piece.empty() && piece != ".") out += (out.empty() ? "" : "/") + piece;
    start = end + 1;
  }
  return out;
}

// Writes the current entry's data to `target` through a temporary file
// beside it. The data is read to its end even when the file cannot be made.
// Returns false when the disk would run full.
bool Write_Entry(Zip_Archive* archive, const std::string& target, const std::string& folder,
                 bool* read_failed) {
  std::string temporary = target.empty() ? std::string() : target + ".unzip_tmp";
  int fd = temporary.empty()
               ? -1
               : open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  int64_t free_bytes = Disk_Free_Bytes(folder);
  int64_t budget = free_bytes < 0 ? INT64_MAX : free_bytes - Disk_Reserve_Bytes;
  int64_t written = 0;
  bool ok = fd >= 0, room = true;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    int n = Zip_Read_Entry(archive, buffer.data(), unsigned(buffer.size()));
    if (n < 0) {
      *read_failed = true;
      ok = false;
      break;
    }
    if (n == 0) break;
    written += n;
    if (written > budget) {
      room = false;
      ok = false;
      break;
    }
    if (fd >= 0 && write(fd, buffer.data(), size_t(n)) != n) ok = false;
  }
  if (fd >= 0) {
    if (fsync(fd) != 0) ok = false;
    if (close(fd) != 0) ok = false;
    if (!ok || rename(temporary.c_str(), target.c_str()) != 0) unlink(temporary.c_str());
  }
  return room;
}

// True when the file system has any entry (file, folder or link) of that name.
bool Entry_Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

} // namespace

bool Path_Lies_Inside(const std::string& folder, const std::string& path) {
  std::string root = Resolve_Existing_Prefix(folder);
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  std::string resolved = Resolve_Existing_Prefix(path);
  if (resolved == root) return true;
  std::string with_slash = root == "/" ? root : root + "/";
  if (resolved.compare(0, with_slash.size(), with_slash) != 0) return false;
  // The rest must hold no parent steps of its own.
  std::string rest = "/" + resolved.substr(with_slash.size()) + "/";
  return rest.find("/../") == std::string::npos;
}

bool Create_Directory_Path(const std::string& path) {
  for (size_t i = 1; i < path.size(); ++i) {
    if (path[i] != '/' && path[i] != '\\') continue;
    std::string prefix = Path_Normalise(path.substr(0, i));
    if (Entry_Exists(prefix)) continue;
    if (mkdir(prefix.c_str(), 0777) != 0 && !Path_Is_Folder(prefix)) return false;
  }
  return true;
}

bool Unzip_To_Folder(const std::string& archive_path, const std::string& folder_in, bool* out_of_space,
                     const char* locale_name) {
  const std::string locale = locale_name ? locale_name : Game_Locale_Name();
  if (out_of_space) *out_of_space = false;
  Zip_Archive* archive = Zip_Open(archive_path);
  if (!archive) return false;
  std::string folder = With_Slash(Path_Normalise(folder_in));
  Create_Directory_Path(folder);
  for (int step = Zip_First_Entry(archive); step == 1; step = Zip_Next_Entry(archive)) {
    Zip_Entry entry;
    if (!Zip_Get_Entry(archive, &entry)) break;
    bool is_folder = false;
    std::string relative = Entry_Path(entry, locale, &is_folder);
    if (relative.empty() || entry.is_symbolic_link) continue;
    std::string target = folder + relative;
    if (is_folder) {
      if (Path_Lies_Inside(folder, target)) Create_Directory_Path(target + "/");
      continue;
    }
    int64_t free_bytes = Disk_Free_Bytes(folder);
    if (free_bytes >= 0 && int64_t(entry.size) > free_bytes - Disk_Reserve_Bytes) {
      if (out_of_space) *out_of_space = true;
      break;
    }
    if (!Zip_Open_Entry(archive)) break;
    bool inside = Path_Lies_Inside(folder, target);
    if (inside) {
      Create_Directory_Path(target);
      inside = Path_Lies_Inside(folder, target); // the folders made on the way must not lead out
    }
    bool read_failed = false;
    bool room = Write_Entry(archive, inside ? target : std::string(), folder, &read_failed);
    Zip_Close_Entry(archive);
    if (!room) {
      if (out_of_space) *out_of_space = true;
      break;
    }
  }
  Zip_Close(archive);
  return true;
}

bool Move_Folder_Tree(const std::string& source_in, const std::string& destination_in) {
  if (source_in.empty() || destination_in.empty()) return false;
  std::string source = With_Slash(Path_Normalise(source_in));
  std::string destination = With_Slash(Path_Normalise(destination_in));
  if (!Path_Is_Folder(source)) return false;
  std::string a = source, b = destination;
  for (char& c : a) c = char(tolower((unsigned char)c));
  for (char& c : b) c = char(tolower((unsigned char)c));
  if (a == b) return false;
  if (!Path_Create_Folder(destination)) return false;
  std::vector<Folder_Entry> entries;
  if (!Folder_List(source, "*", entries)) return false;
  for (const Folder_Entry& e : entries) {
    if (e.name.empty() || e.name[0] == '.') continue;
    std::string from = source + e.name, to = destination + e.name;
    struct stat st;
    if (lstat(from.c_str(), &st) != 0) return false;
    if (S_ISLNK(st.st_mode)) continue; // a link is neither followed nor moved
    if (S_ISDIR(st.st_mode)) {
      if (!Move_Folder_Tree(from, to)) return false;
      Path_Remove_Folder(from);
    } else {
      if (!Path_Copy_File(from, to, true)) return false;
      Path_Delete_File(from);
    }
  }
  return true;
}

void Apply_Downloaded_Files() {
  std::string data_path = With_Slash(The_Game_Paths.exe_folder + The_Game_Paths.data_folder);
  std::string staging = data_path + Staging_Folder_Name + "/";
  if (!Path_Is_Folder(staging)) return;
  std::string destination = data_path;
  destination.pop_back();
  Move_Folder_Tree(staging, destination);
  Path_Remove_Folder(staging);
}
