#include "shell/zip_unpack.h"

#include <vector>

#include "data/file_layer.h"
#include "data/text_convert.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/zip.h"
#include "shell/game_paths.h"
#include "shell/globals.h"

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
// empty target). Returns false when the disk would run full. A stop asked
// before a piece abandons the file (`stopped` is set).
bool Write_Entry(Zip_Archive* archive, const std::string& target, const std::string& folder,
                 bool* read_failed, const std::function<bool()>& stop_asked, bool* stopped) {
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
      if (stop_asked && stop_asked()) {
        *stopped = true;
        return false;
      }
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

} // namespace

bool Create_Directory_Path(const std::string& path) {
  const size_t last = path.find_last_of("/\\");
  if (last == std::string::npos || last == 0) return true;
  // Made one folder in the one before it, held open: never through a link.
  return File_Make_Folders(path.substr(0, last), true);
}

bool Unzip_To_Folder(const std::string& archive_path, const std::string& folder_in, bool* out_of_space,
                     const char* locale_name, const std::function<bool()>& stop_asked) {
  const std::string locale = locale_name ? locale_name : Game_Locale_Name();
  if (out_of_space) *out_of_space = false;
  Zip_Archive* archive = Zip_Open(archive_path);
  if (!archive) return false;
  std::string folder = With_Slash(Path_Normalise(folder_in));
  Create_Directory_Path(folder);
  bool stopped = false;
  for (int step = Zip_First_Entry(archive); step == 1; step = Zip_Next_Entry(archive)) {
    if (stop_asked && stop_asked()) break;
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
    bool room =
        Write_Entry(archive, inside ? target : std::string(), folder, &read_failed, stop_asked, &stopped);
    Zip_Close_Entry(archive);
    if (stopped) break;
    if (!room) {
      if (out_of_space) *out_of_space = true;
      break;
    }
  }
  Zip_Close(archive);
  return true;
}

bool Move_Folder_Tree(const std::string& source, const std::string& destination) {
  if (source.empty() || destination.empty()) return false;
  if (!File_Exists(source)) return false;
  if (!File_Make_Folders(destination, true)) return false;
  return File_Move_Tree(source, destination, false);
}

void Apply_Downloaded_Files() {
  // The staging folder is a folder of the game itself, and so is the data
  // folder: a link out of the game (or a staging folder that is a link at
  // all) is never emptied, and the merge works in folders held open. Asked
  // to end meanwhile, it stops at its next piece: what it did not move stays
  // staged for the next start.
  const std::string data_path = With_Slash(The_Game_Paths.exe_folder + The_Game_Paths.data_folder);
  std::string destination = data_path;
  destination.pop_back();
  File_Move_Tree(data_path + Staging_Folder_Name, destination, true, Process_Work_Goes_On);
}
