// The file layer's changes of entries in a folder held open: removing,
// renaming aside, listing, and the merge of one folder into another.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "data/file_layer_internal.h"

using namespace file_layer;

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
bool Move_Entries(int from, const std::string& from_key, int to, const std::string& to_key, bool (*go_on)()) {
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
    if (go_on && !go_on()) return false;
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
                   Move_Entries(sub_from, from_key + "/" + name, sub_to, to_key + "/" + to_name, go_on);
      if (sub_from >= 0) close(sub_from);
      if (sub_to >= 0) close(sub_to);
      if (!moved) return false;
      if (unlinkat(from, name.c_str(), AT_REMOVEDIR) == 0) Note_Written(from_key);
    } else if (S_ISREG(st.st_mode)) {
      const int in = openat(from, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (in < 0) return false;
      const bool copied = Write_In_Folder(to, to_name, to_key, [in, go_on](const File_Write_Sink& sink) {
        return Copy_Descriptor(in, sink, go_on);
      });
      close(in);
      if (!copied) return false;
      if (unlinkat(from, name.c_str(), 0) == 0) {
        Note_Written(from_key);
        Note_File_Changed(from_key, name, true);
      }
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
  if (fstatat(place.folder_fd, place.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    // A file out of sight (its folder cannot be searched, the disk failed)
    // may still be there: only one that is not there is gone.
    if (errno != ENOENT && errno != ENOTDIR) return File_Change_Failed;
    Note_File_Changed(place.Folder_Key(), place.name, true); // found gone
    return File_Change_Missing;
  }
  if (S_ISDIR(st.st_mode) || unlinkat(place.folder_fd, place.name.c_str(), 0) != 0) return File_Change_Failed;
  Note_Written(place.Folder_Key());
  Note_File_Changed(place.Folder_Key(), place.name, true);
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
      Note_File_Changed(place.Folder_Key(), place.name, true);
      Note_File_Changed(place.Folder_Key(), target, false);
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

bool File_Move_Tree(const std::string& source, const std::string& destination, bool remove_source,
                    bool (*go_on)()) {
  Confined from_place, to_place;
  const int from = Open_Game_Folder(source, from_place);
  if (from < 0) return false;
  const int to = Open_Game_Folder(destination, to_place, true);
  struct stat a, b;
  bool ok =
      to >= 0 && fstat(from, &a) == 0 && fstat(to, &b) == 0 && (a.st_dev != b.st_dev || a.st_ino != b.st_ino);
  ok = ok && Move_Entries(from, from_place.path, to, to_place.path, go_on);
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
