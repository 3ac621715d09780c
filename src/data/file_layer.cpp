// The archive-aware file layer over loose files and data archives.
#include "data/file_layer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_map>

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

// Absolute form with "/" separators, "." and ".." applied, no trailing "/".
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

// ---------------------------------------------------------------- listing cache

struct Folder_Listing {
  struct timespec changed {};
  std::vector<std::pair<std::string, std::string>> names; // upper-case, as on disk
};
std::unordered_map<std::string, Folder_Listing> listing_cache;

const Folder_Listing* Listing_Of(const std::string& folder) {
  struct stat st;
  if (stat(folder.empty() ? "/" : folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    listing_cache.erase(folder);
    return nullptr;
  }
  auto it = listing_cache.find(folder);
  if (it != listing_cache.end() && it->second.changed.tv_sec == st.st_mtim.tv_sec &&
      it->second.changed.tv_nsec == st.st_mtim.tv_nsec)
    return &it->second;
  DIR* dir = opendir(folder.empty() ? "/" : folder.c_str());
  if (!dir) return nullptr;
  Folder_Listing listing;
  listing.changed = st.st_mtim;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    listing.names.emplace_back(Ascii_Upper(name), name);
  }
  closedir(dir);
  std::sort(listing.names.begin(), listing.names.end(), [](auto& a, auto& b) { return a.second < b.second; });
  return &(listing_cache[folder] = std::move(listing));
}

bool Exists_Exactly(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// The on-disk form of an absolute "/"-separated path, found in any case.
std::string Resolve_Disk(const std::string& full) {
  if (Exists_Exactly(full)) return full;
  std::string result;
  size_t i = 1;
  while (i <= full.size()) {
    size_t j = full.find('/', i);
    if (j == std::string::npos) j = full.size();
    std::string part = full.substr(i, j - i);
    i = j + 1;
    if (part.empty()) continue;
    std::string exact = result + "/" + part;
    if (Exists_Exactly(exact)) {
      result = exact;
      continue;
    }
    const Folder_Listing* listing = Listing_Of(result);
    if (!listing) return "";
    std::string upper = Ascii_Upper(part);
    bool found = false;
    for (auto& [u, name] : listing->names) {
      if (u == upper) {
        result += "/" + name;
        found = true;
        break;
      }
    }
    if (!found) return "";
  }
  return result.empty() ? "/" : result;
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
  Loose_File loose;
};

std::vector<Open_Entry> entries;
std::vector<int> free_slots;
std::vector<std::string> log_texts;

void Library_Log(const std::string& text) {
  log_texts.push_back(text);
  std::fputs(text.c_str(), stderr);
}

Open_Entry* Entry_Of(File_Handle file) {
  if (file <= 0 || file > int(entries.size())) return nullptr;
  Open_Entry& e = entries[file - 1];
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
  entries[slot] = Open_Entry{};
  free_slots.push_back(slot);
}

bool Open_Loose(const std::string& full, Loose_File& out) {
  std::string disk = Resolve_Disk(full);
  if (disk.empty()) return false;
  int fd = open(disk.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return false;
  }
  out = Loose_File{fd, int64_t(st.st_size), 0, false};
  return true;
}

} // namespace

File_Handle File_Open(const std::string& path, int) {
  int slot = Take_Slot();
  if (slot < 0) {
    Library_Log("同時に開けるファイルの数が限界を超えました\n");
    return 0;
  }
  Open_Entry& e = entries[slot];
  if (!Open_Loose(Full_Path(path), e.loose)) {
    Free_Slot(slot);
    return 0;
  }
  e.used = true;
  return slot + 1;
}

int64_t File_Read(void* buffer, int64_t size, File_Handle file) {
  Open_Entry* e = Entry_Of(file);
  if (!e) return -1;
  Loose_File& f = e->loose;
  if (size <= 0) return 0;
  int64_t n = std::min(size, f.size - f.position);
  if (n <= 0) {
    f.eof = true;
    return 0;
  }
  int64_t done = 0;
  while (done < n) {
    ssize_t got = pread(f.fd, static_cast<char*>(buffer) + done, size_t(n - done), f.position + done);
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
  Loose_File& f = e->loose;
  int64_t base = origin == 1 ? f.position : origin == 2 ? f.size : 0;
  int64_t target = base + offset;
  f.position = std::clamp<int64_t>(target, 0, f.size);
  f.eof = false;
  return 0;
}

int64_t File_Tell(File_Handle file) {
  Open_Entry* e = Entry_Of(file);
  return e ? e->loose.position : -1;
}

int File_Eof(File_Handle file) {
  Open_Entry* e = Entry_Of(file);
  if (!e) return -1;
  return e->loose.eof ? -1 : 0;
}

int File_Is_Archived(File_Handle file) { return Entry_Of(file) ? 0 : -1; }

int File_Close(File_Handle file) {
  Open_Entry* e = Entry_Of(file);
  if (!e) return -1;
  if (e->loose.fd >= 0) close(e->loose.fd);
  Free_Slot(file - 1);
  return 0;
}

int64_t File_Get_Size(const std::string& path) {
  File_Handle h = File_Open(path);
  if (!h) return -1;
  int64_t size = entries[h - 1].loose.size;
  File_Close(h);
  return size;
}

bool File_Read_All(const std::string& path, std::vector<uint8_t>& bytes) {
  bytes.clear();
  File_Handle h = File_Open(path);
  if (!h) return false;
  int64_t size = entries[h - 1].loose.size;
  bytes.resize(size_t(size));
  int64_t got = size ? File_Read(bytes.data(), size, h) : 0;
  File_Close(h);
  bytes.resize(size_t(std::max<int64_t>(got, 0)));
  return got == size;
}

int File_Find_First(const std::string&, File_Find_Info*) { return -1; }
int File_Find_Next(int, File_Find_Info*) { return -1; }
int File_Find_Close(int) { return -1; }
bool File_Exists(const std::string& path) { return !Resolve_Disk(Full_Path(path)).empty(); }

int Archive_Set_Extension(const std::string&) { return 0; }
int Archive_Set_Key_String(const char*) { return 0; }
int Archive_Set_Prefer_Files(int) { return 0; }
int Archive_Set_Use(int) { return 0; }
int Archive_Preload(const std::string&, int) { return -1; }
int Archive_Release_Preload(const std::string&) { return 0; }
void File_Set_Game_Folder(const std::string&) {}

void File_Layer_Term() {
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].used) File_Close(int(i) + 1);
  listing_cache.clear();
}

const std::vector<std::string>& File_Layer_Log() { return log_texts; }
void File_Layer_Clear_Log() { log_texts.clear(); }

std::string File_Find_On_Disk(const std::string& path) { return Resolve_Disk(Full_Path(path)); }
