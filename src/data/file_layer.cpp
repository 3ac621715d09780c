// The archive-aware file layer over loose files and data archives: its
// settings, the archives, the open files and the listings.
#include "data/file_layer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>

#include "data/archive.h"
#include "data/file_layer_internal.h"
#include "platform/files.h"

namespace file_layer {

// ---------------------------------------------------------------- settings

Settings settings;

std::string Extension() { return settings.extension.empty() ? "DXA" : settings.extension; }

// Until File_Set_Game_Folder has run, this is worked out on each call, so it follows the working
// folder.
std::string Game_Folder() {
  return settings.game_folder.empty() ? Full_Path(Current_Folder()) : settings.game_folder;
}

} // namespace file_layer

using namespace file_layer;

namespace {

// ---------------------------------------------------------------- archives

struct Archive_Slot {
  // Null marks a free slot, whatever `references` says.
  std::unique_ptr<Archive> archive;
  // Streams, listings and preloads each hold one. At zero the archive stays open for reuse until
  // Close_Unused or File_Layer_Term closes it.
  int references = 0;
  std::string path; // upper-case full path of the archive file
};
// Sized once to Archive_Max_Open, so the slot indexes kept by streams and finds stay valid.
std::vector<Archive_Slot> archives;
int open_archives = 0;

// The folder whose archive was used last (upper-case), and its slot.
std::string cached_folder;
// Must be reset with `cached_folder` when its slot closes, or the shortcut in Resolve_Archive
// would take another archive put in that slot for this folder's.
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

// Closes even a referenced archive and leaves the cached slot alone; both are the caller's
// concern.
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

// Only counts down. It ignores -1, so a find over the disk can be closed without a test.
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
  // The upper-case key lets paths that differ only in letter case share one slot.
  const std::string key = Ascii_Upper(disk_path);
  if (archives.empty()) archives.resize(Archive_Max_Open);
  int open = Find_Open_Archive(key);
  // A shared archive stays as it was first opened: `memory_image` and the present key count only
  // for one opened below.
  if (open >= 0) return open;
  // Unreferenced archives are given up only when the table is full; if all are in use, the open
  // fails.
  if (open_archives >= Archive_Max_Open) Close_Unused();
  if (open_archives >= Archive_Max_Open) return -1;
  auto archive = std::make_unique<Archive>();
  const char* key_string = settings.key_set ? settings.key.c_str() : nullptr;
  int status = memory_image ? Archive_Open_File_In_Memory(*archive, disk_path, key_string, 0)
                            : Archive_Open_File(*archive, disk_path, key_string);
  if (status != 0) return -1;
  for (size_t i = 0; i < archives.size(); ++i)
    if (!archives[i].archive) {
      // The count starts at 1 for the caller, matching the raise in Find_Open_Archive, so either
      // way the caller owes one Release.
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
  // The '/' test keeps the match to whole folder names: with "/GAME/DATA" cached,
  // "/game/Data/a.png" gives "a.png", while "/game/Database/a.png" has a "B" after the prefix and
  // goes on to the walk.
  if (cached_archive >= 0 && archives[cached_archive].archive && upper.size() > cached_folder.size() &&
      upper.compare(0, cached_folder.size(), cached_folder) == 0 && upper[cached_folder.size()] == '/') {
    ++archives[cached_archive].references;
    inner = full.substr(cached_folder.size() + 1);
    return cached_archive;
  }
  const std::string game = Game_Folder();
  const std::string game_upper = Ascii_Upper(game);
  // A game folder of "/" becomes empty, so the test for a '/' right after the base also works
  // below the root.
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
  // The outermost archive wins. With the game folder "/game" and the default extension,
  // "/game/Data/Picture/a.png" tries "/game/Data.DXA" (inner name "Picture\a.png"), then
  // "/game/Data/Picture.DXA". The last part is the file or pattern itself and is not tried as a
  // folder.
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    folder += "/" + parts[i];
    const std::string part_upper = Ascii_Upper(parts[i]);
    int index = Find_Open_Archive(Ascii_Upper(folder) + "." + extension);
    if (index < 0 && on_disk) {
      // Only a regular file inside the game folder is opened, so a folder that happens to be named
      // "Data.DXA" is passed over.
      std::string name = Find_In_Folder(disk_folder, part_upper + "." + extension);
      Confined archive;
      struct stat st;
      if (!name.empty() && Confine_Existing(disk_folder + "/" + name, archive) &&
          lstat(archive.path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        index = Open_Archive(archive.path, false);
    }
    if (index >= 0) {
      // Remembered whether or not the archive holds the name asked for, since it covers the whole
      // folder either way.
      cached_folder = Ascii_Upper(folder);
      cached_archive = index;
      inner.clear();
      for (size_t k = i + 1; k < parts.size(); ++k) inner += (k > i + 1 ? "\\" : "") + parts[k];
      return index;
    }
    if (on_disk) {
      std::string name = Find_In_Folder(disk_folder, part_upper);
      // Below a folder missing from the disk nothing can be loose, so `disk_folder` is not used
      // again and deeper levels can match only archives already open.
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
  // Kept here because pread does not move the descriptor's own offset.
  int64_t position = 0;
  bool eof = false;
};

struct Open_Entry {
  bool used = false;
  int archive = -1;  // slot of an archive stream, -1 for a loose file
  std::string inner; // an archived file's name in the archive, as named
  Archive_Stream stream;
  Loose_File loose;
};

// Sized once by Take_Slot, so a reference to an entry stays valid while other files open and
// close.
std::vector<Open_Entry> entries;
std::vector<int> free_slots;
int open_entries = 0;

// A handle is its slot plus 1, which leaves 0 for "no handle". After a close the number is refused
// until the slot is taken again; then it names the new file.
Open_Entry* Entry_Of(File_Handle file) {
  if (file <= 0 || file > int(entries.size())) return nullptr;
  Open_Entry& e = entries[size_t(file - 1)];
  return e.used ? &e : nullptr;
}

int Take_Slot() {
  if (entries.empty()) {
    entries.resize(File_Max_Open);
    free_slots.reserve(File_Max_Open);
    // Pushed from high to low, so slot 0 (handle 1) goes out first; later the slot freed last is
    // reused first.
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
      // Saved before close, which may change errno.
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
  // The look-up uses the archive's own code page, while `e.inner` keeps the UTF-8 name.
  if (e.stream.Open(a, Archive_Name_From_Utf8(inner, a.code_page)) != 0) {
    // Gives back the reference Resolve_Archive raised; otherwise Close_Unused could not close this
    // archive.
    Release(index);
    return false;
  }
  e.archive = index;
  e.inner = inner;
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
  // The system counts years from 1900 and months from 0: tm_year 124 with tm_mon 0 becomes year
  // 2024, month 1.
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
    // The lock covers only the copying of the names; `listing` is not used after it, and the
    // slower look-ups below run without it.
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
    // The first look does not follow a link. The second overwrites `st` with the target's data, so
    // a link to a folder is listed as a folder and a link to a file shows that file's size.
    if (S_ISLNK(st.st_mode) &&
        (!Confine_Existing(entry, inside) || fstatat(folder_fd, name.c_str(), &st, 0) != 0))
      continue;
    File_Find_Info info;
    info.name = name;
    info.directory = S_ISDIR(st.st_mode);
    info.size = info.directory ? 0 : int64_t(st.st_size);
    // The modification time serves as both dates.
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
  // A miss in the archives leaves `error` alone, so the reason handed back is the one from the
  // loose file.
  bool opened = settings.prefer_files ? (Open_Loose(full, e.loose, error) || Open_In_Archive(full, e))
                                      : (Open_In_Archive(full, e) || Open_Loose(full, e.loose, error));
  if (!opened) {
    Free_Slot(slot);
    return 0;
  }
  // With prefer_files set, Open_Loose may have left its reason here before the archive opened.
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

std::string File_Read_Identity(const std::string& path) {
  int error = 0;
  // Really opening the file applies the same choice between archive and disk as File_Open makes.
  const File_Handle file = Open_File(path, error);
  const Open_Entry* e = Entry_Of(file);
  if (!e) return "";
  std::string identity;
  if (e->archive >= 0) {
    std::string inner = Ascii_Upper(e->inner);
    // Inner names carry '/' from the cached shortcut and '\' from the walk; without one form, the
    // same file could get two identities.
    std::replace(inner.begin(), inner.end(), '\\', '/');
    identity = archives[size_t(e->archive)].path + "|" + inner;
  } else {
    Confined place;
    if (Confine_Existing(Full_Path(path), place)) identity = place.path;
  }
  File_Close(file);
  return identity;
}

int64_t File_Read(void* buffer, int64_t size, File_Handle file) {
  Open_Entry* e = Entry_Of(file);
  if (!e) return -1;
  if (e->archive >= 0) return e->stream.Read(buffer, size);
  Loose_File& f = e->loose;
  if (size <= 0) return 0;
  // The size is the one seen at opening. In a file of 100 bytes at position 90, a read of 20
  // returns 10 and leaves `eof` clear; the next read returns 0 and sets it.
  int64_t n = std::min(size, f.size - f.position);
  if (n <= 0 || f.eof) {
    f.eof = true;
    return 0;
  }
  int64_t done = 0;
  // pread may give fewer bytes than asked. An error or an early end stops the loop but keeps what
  // was already read.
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
  // Any origin but 1 or 2 counts from the start. In a file of 100 bytes, origin 2 with offset -30
  // lands on 70, and with offset 50 on 100.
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
    // The archive itself stays open, so the next file from it needs no new opening.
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
  // Set ahead for a refusal by `go_on` before anything is open; Open_File then overwrites it.
  error = ECANCELED;
  if (go_on && !go_on()) return false;
  File_Handle h = Open_File(path, error);
  if (!h) return false;
  const int64_t size = Size_Of(entries[size_t(h - 1)]);
  error = 0;
  // Caught here so that the handle is still closed below and the caller gets a reason.
  try {
    bytes.resize(size_t(size));
  } catch (const std::bad_alloc&) {
    error = ENOMEM;
  }
  // A file of 2.5 MiB takes pieces of 1, 1 and 0.5 MiB, so `go_on` is asked four times, counting
  // the one before opening. An empty file skips the loop and succeeds with no bytes.
  for (int64_t done = 0; error == 0 && done < size; done += Piece) {
    const int64_t n = std::min(Piece, size - done);
    if (go_on && !go_on())
      error = ECANCELED;
    else if (File_Read(bytes.data() + done, n, h) != n)
      error = EIO;
  }
  File_Close(h);
  // The swap also frees the memory, which clear() would keep.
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
  // Once an archive covers the folder, the disk is not tried, even when the archive has no match.
  if (index >= 0) {
    Archive& a = *archives[size_t(index)].archive;
    File_Find_Info first;
    if (!Archive_Find_First(a, Archive_Name_From_Utf8(inner, a.code_page), record.find, &first)) {
      Release(index);
      return -1;
    }
    // The record keeps the reference until File_Find_Close, so Close_Unused cannot close the
    // archive during the listing.
    record.archive = index;
    if (info) *info = first;
  } else {
    // The matches are collected whole here, so later changes on disk do not alter a listing under
    // way.
    record.disk = List_Disk(full);
    if (record.disk.empty()) return -1;
    if (info) *info = record.disk[0];
    record.next = 1;
  }
  record.used = true;
  // Closed records are reused, so the vector grows only with the number of finds open at once; an
  // open find keeps its index.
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
  // Without this the record, and any archive reference it holds, would stay taken after each test.
  File_Find_Close(find);
  return true;
}

int Archive_Set_Extension(const std::string& extension) {
  size_t characters = 0; // in wide characters
  // Counts UTF-16 units from UTF-8: continuation bytes add 0, a lead byte of F0 or more adds 2 (a
  // surrogate pair), others 1. "marl" gives 4, and one three-byte kana gives 1.
  for (unsigned char c : extension) characters += (c & 0xC0) == 0x80 ? 0 : (c >= 0xF0 ? 2 : 1);
  settings.extension = (extension.empty() || characters >= 64) ? std::string() : extension;
  return 0;
}

int Archive_Set_Key_String(const char* key) {
  // Kept apart from the text, since an empty key and no key are different choices. Archives
  // already open are not affected.
  settings.key_set = key != nullptr;
  settings.key = key ? std::string(key).substr(0, 63) : std::string();
  return 0;
}

int Archive_Set_Prefer_Files(int prefer_files) {
  settings.prefer_files = prefer_files != 0;
  return 0;
}

int Archive_Set_Use(int use) {
  // Looked at when a path is resolved; streams already open in an archive go on reading from it.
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
  // The reference raised here is not released, so it holds the archive open until
  // Archive_Release_Preload.
  return Open_Archive(place.path, true) >= 0 ? 0 : -1;
}

int Archive_Release_Preload(const std::string& path) {
  Confined place;
  // If the file can no longer be found on disk, the full path as given serves as the key.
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
  // The shortcut in Resolve_Archive skips the game folder test, so a folder cached under the old
  // game folder must not outlive the change.
  cached_archive = -1;
  cached_folder.clear();
}

void File_Layer_Term() {
  // Files and finds go first, because they refer to the archives that Close_Slot destroys below
  // regardless of references.
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].used) File_Close(int(i) + 1);
  for (size_t i = 0; i < finds.size(); ++i)
    if (finds[i].used) File_Find_Close(int(i));
  for (auto& slot : archives) Close_Slot(slot);
  open_archives = 0;
  cached_archive = -1;
  cached_folder.clear();
  Forget_Places();
  settings = Settings{};
  layer_started = false;
  File_Layer_Reach_Hook = nullptr;
}

// File_Layer_Term leaves these texts in place; only File_Layer_Clear_Log empties them.
const std::vector<std::string>& File_Layer_Log() { return log_texts; }
void File_Layer_Clear_Log() { log_texts.clear(); }
