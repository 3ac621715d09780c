#include "shell/zip_unpack.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <vector>

#include "data/file_layer.h"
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

// Writes the current entry's data to `target` through the file layer's write
// path. The data is read to its end even when the file cannot be made (an
// empty target). Returns false when the disk would run full.
bool Write_Entry(Zip_Archive* archive, const std::string& target, const std::string& folder,
                 bool* read_failed) {
  int64_t free_bytes = Disk_Free_Bytes(folder);
  int64_t budget = free_bytes < 0 ? INT64_MAX : free_bytes - Disk_Reserve_Bytes;
  bool room = true, pumped = false;
  // Reads the whole entry, handing its pieces to the sink while it takes them.
  auto pump = [&](const File_Write_Sink* sink) {
    pumped = true;
    int64_t written = 0;
    bool ok = true;
    std::vector<char> buffer(1 << 16);
    for (;;) {
      int n = Zip_Read_Entry(archive, buffer.data(), unsigned(buffer.size()));
      if (n < 0) {
        *read_failed = true;
        return false;
      }
      if (n == 0) return ok;
      written += n;
      if (written > budget) {
        room = false;
        return false;
      }
      if (ok && sink && !(*sink)(buffer.data(), size_t(n))) ok = false;
    }
  };
  if (!target.empty()) File_Write_Streamed(target, [&](const File_Write_Sink& sink) { return pump(&sink); });
  if (!pumped) pump(nullptr);
  return room;
}

// True when the file system has any entry (file, folder or link) of that name.
bool Entry_Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

} // namespace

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
      if (File_Lies_Inside(folder, target)) Create_Directory_Path(target + "/");
      continue;
    }
    int64_t free_bytes = Disk_Free_Bytes(folder);
    if (free_bytes >= 0 && int64_t(entry.size) > free_bytes - Disk_Reserve_Bytes) {
      if (out_of_space) *out_of_space = true;
      break;
    }
    if (!Zip_Open_Entry(archive)) break;
    bool inside = File_Lies_Inside(folder, target);
    if (inside) {
      Create_Directory_Path(target);
      inside = File_Lies_Inside(folder, target); // the folders made on the way must not lead out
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

namespace {

// Move_Folder_Tree below the top destination `root`: a destination that is a
// link, or that leads out of `root` once links are resolved, is skipped (its
// source stays where it is).
bool Move_Tree(const std::string& source_in, const std::string& destination_in, const std::string& root) {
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
    struct stat target;
    if (lstat(to.c_str(), &target) == 0 && S_ISLNK(target.st_mode)) continue; // never written through
    if (!File_Lies_Inside(root, to)) continue;
    if (S_ISDIR(st.st_mode)) {
      if (!Move_Tree(from, to, root)) return false;
      Path_Remove_Folder(from);
    } else {
      if (!File_Copy(from, to, true)) return false;
      Path_Delete_File(from);
    }
  }
  return true;
}

} // namespace

bool Move_Folder_Tree(const std::string& source, const std::string& destination) {
  return Move_Tree(source, destination, destination);
}

void Apply_Downloaded_Files() {
  std::string data_path = With_Slash(The_Game_Paths.exe_folder + The_Game_Paths.data_folder);
  std::string staging = data_path + Staging_Folder_Name + "/";
  // The staging folder is a folder of the game itself: a link (or a folder
  // outside the game) is never emptied.
  struct stat st;
  if (lstat(Path_Normalise(data_path + Staging_Folder_Name).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return;
  if (!File_Lies_Inside(The_Game_Paths.exe_folder, staging)) return;
  std::string destination = data_path;
  destination.pop_back();
  if (!File_Lies_Inside(The_Game_Paths.exe_folder, destination)) return; // a data folder linked out of the game
  Move_Folder_Tree(staging, destination);
  Path_Remove_Folder(staging);
}
