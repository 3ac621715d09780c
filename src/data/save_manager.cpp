#include "data/save_manager.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "catalog/message_catalog.h"
#include "shell/error_display.h"

#include "data/data_file_header.h"
#include "data/data_messages.h"
#include "data/file_layer.h"
#include "data/save_file.h"

namespace {

bool Flushing = false;
// The flush of the program's end runs: no flush comes after it.
bool Leaving = false;

// A dirty path without a loaded entry: written, it would replace its file
// with an empty game, so its change is dropped. It is reported once while
// the save it was refused for stays as it is.
void Drop_Unloaded_Change(Save_Manager& manager, const std::string& path, const std::string& key) {
  Clear_Save_Dirty(key);
  auto aside = manager.set_aside.find(key);
  if (aside != manager.set_aside.end()) {
    if (aside->second.change_refused) return;
    aside->second.change_refused = true;
  }
  Show_Error_Box(
      false,
      Message_Text(u"エラー：セーブデータが保存できませんでした、ファイルのアクセス権限を確認してください"),
      Game_File_Name(path), Get_Error_Location_Text());
}

bool Has_Loaded_Entry(const Save_Manager& manager, const std::string& key) {
  return manager.loaded.count(key) && manager.entries.count(key);
}

// Whether a path of the key is dirty.
bool Key_Is_Dirty(const Save_Manager& manager, const std::string& key) {
  for (const auto& [path, dirty_key] : manager.dirty)
    if (dirty_key == key) return true;
  return false;
}

// A change of a file the file layer made: whether no file is left there,
// and the key whose own write made it ("" none), which knows what it wrote.
struct Noted_Change {
  bool gone = false;
  std::string writer;
};
// Files the file layer changed since the cache last looked, by upper-case
// on-disk path. Filled from any thread.
std::mutex changed_mutex;
std::unordered_map<std::string, Noted_Change> changed_files;
std::atomic<bool> any_changed{false};
// The saves whose own writes are in progress on this thread, innermost last.
thread_local std::vector<Own_Save_Write*> own_writes;

std::string Upper_Case(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return text;
}

// A save the cache knows no more: the next read or write reads its file.
void Forget_Key(Save_Manager& manager, const std::string& key) {
  Let_Go_Of_Record(manager, key);
  manager.missing.erase(key);
  manager.set_aside.erase(key);
  Clear_Save_Dirty(key);
}

// A save that is gone: its record reads as missing.
void Forget_Gone_Key(Save_Manager& manager, const std::string& key) {
  auto it = manager.entries.find(key);
  if (it != manager.entries.end()) it->second.screen_state.load_result = 0;
  manager.missing.insert(key);
  manager.loaded.erase(key);
  manager.set_aside.erase(key);
  Clear_Save_Dirty(key);
  Let_Go_Of_Passing_Record(manager, key);
}

// The keys whose records are in use, innermost last.
std::vector<std::string> records_in_use;
bool letting_go = false;

// The folder a look at the changes found last: the saves of a folder come
// one after the other in the order of their keys, and the folder is found
// once for them all.
struct Folder_Seen {
  std::string key_folder;     // the keys' text before the last "/"
  bool without_links = false; // it holds no link
  std::string reached;        // then: where it lies, in upper case ("" the root)
  bool known = false;
};

// Where the save of a key lies now, in upper case as the changes are noted:
// where a write of it lands, and the file it reads through a link ("" where
// there is none). A save of a folder that holds no link lies in that folder,
// wherever the links on its way lead, under its own name; only the saves of
// a folder that holds links are found one by one. Nothing is kept from one
// look to the next: another process may swap a folder or a file for a link
// between two.
using Save_Places = std::array<std::string, 2>;
Save_Places Places_Of(const std::string& key, Folder_Seen& seen) {
  const size_t slash = key.rfind('/');
  if (slash != std::string::npos && slash + 1 < key.size()) {
    if (!seen.known || seen.key_folder.compare(0, std::string::npos, key, 0, slash) != 0) {
      seen.key_folder.assign(key, 0, slash);
      const std::string reached = File_Folder_Without_Links(slash == 0 ? "/" : seen.key_folder);
      seen.without_links = !reached.empty();
      seen.reached = reached == "/" ? std::string() : Upper_Case(reached);
      seen.known = true;
    }
    if (seen.without_links) return {seen.reached + Upper_Case(key.substr(slash)), std::string()};
  }
  return {Upper_Case(File_Write_Location(key)), Upper_Case(File_Find_On_Disk(key))};
}

// The change among `changes` that lands on the save of a key at its places;
// changes.end() when none does, or when the save's own write made it.
using Changes = std::unordered_map<std::string, Noted_Change>;
Changes::iterator Change_Landing_On(Changes& changes, const std::string& key, const Save_Places& places) {
  for (const std::string& place : places) {
    const auto change = place.empty() ? changes.end() : changes.find(place);
    if (change != changes.end()) return change->second.writer == key ? changes.end() : change;
  }
  return changes.end();
}

// True when a change noted and not yet taken lands on a key's save.
bool Change_Waits_For(const std::string& key) {
  if (!any_changed.load()) return false;
  Folder_Seen seen;
  const Save_Places places = Places_Of(key, seen);
  std::lock_guard<std::mutex> lock(changed_mutex);
  return Change_Landing_On(changed_files, key, places) != changed_files.end();
}

// Writes one dirty path as the flush does; true when it was written.
bool Flush_Path(const std::string& path, const std::string& key) {
  Save_Manager& manager = The_Save_Manager;
  if (!Has_Loaded_Entry(manager, key)) {
    Drop_Unloaded_Change(manager, path, key);
    return false;
  }
  const bool report = manager.flush_failed.count(key) == 0;
  const bool written = Write_Save_File(manager, report, path, key);
  // A file landed there as it was written (the write gave way): it wins
  // over the values, which the next look forgets with the save.
  if (!written && Change_Waits_For(key)) return true;
  if (written) {
    manager.flush_failed.erase(key);
    Let_Go_Of_Passing_Record(manager, key);
  } else if (Leaving) {
    // At the program's end no retry is left: the values are lost, and that
    // is said once, whether or not the failure was reported before.
    Clear_Save_Dirty(key);
    Show_Error_Box(
        false,
        Message_Text(u"このセーブデータに書き込めずに待っていた値は、終了時にも書き込めなかったため"
                     u"失われました"),
        Game_File_Name(path), "");
  } else {
    manager.flush_failed.insert(key);
  }
  return written;
}

// Writes the dirty paths, each save once (a path whose save another name
// wrote first is no longer dirty); true when all were written.
bool Flush_Dirty_Paths() {
  const std::map<std::string, std::string> paths = The_Save_Manager.dirty;
  bool all = true;
  for (const auto& [path, key] : paths)
    if (The_Save_Manager.dirty.count(path)) all = Flush_Path(path, key) && all;
  return all;
}

} // namespace

Game_State_Record& Save_Manager::Entry(const std::string& key) {
  auto it = entries.find(key);
  if (it == entries.end()) it = entries.emplace(key, Game_State_Record()).first;
  it->second.Link();
  last_used[key] = ++uses;
  return it->second;
}

void Save_Manager::Reset() {
  if (this == &The_Save_Manager) {
    // A save a file command replaced is not written back over it.
    Take_Changed_Files();
    // Each changed entry is written before the cache empties, as a flush
    // writes it. The marks stay as they are while the writes run: a path
    // leaves the dirty marks only once it is written, so an end of the
    // program in the middle (the display lost during a long save, or during
    // a report) still finds every value that waits. A report raised here
    // flushes nothing more.
    const bool was_flushing = Flushing;
    Flushing = true;
    Flush_Dirty_Paths();
    Flushing = was_flushing;
  }
  // A save whose write still fails (the disk still full) keeps its record,
  // loaded and dirty, through the reset: the flushes go on trying it quietly
  // until it is written. Everything else goes.
  std::set<std::string> kept;
  for (const auto& [path, key] : dirty)
    if (Has_Loaded_Entry(*this, key)) kept.insert(key);
  std::erase_if(dirty, [&](const auto& mark) { return !kept.count(mark.second); });
  std::erase_if(flush_failed, [&](const std::string& key) { return !kept.count(key); });
  std::erase_if(entries, [&](const auto& entry) { return !kept.count(entry.first); });
  std::erase_if(passing, [&](const std::string& key) { return !kept.count(key); });
  loaded = kept;
  missing.clear();
  set_aside.clear();
  current_file_name.clear();
  last_used.clear();
  uses = 0;
  uses_at_flush = 0;
  for (const std::string& key : kept) last_used[key] = 0;
}

void Let_Go_Of_Passing_Record(Save_Manager& manager, const std::string& key) {
  // A value not yet written stays with its record until it is.
  if (Key_Is_Dirty(manager, key)) return;
  if (manager.passing.count(key)) Let_Go_Of_Record(manager, key);
}

void Let_Go_Of_Record(Save_Manager& manager, const std::string& key) {
  manager.entries.erase(key);
  manager.loaded.erase(key);
  manager.passing.erase(key);
  manager.last_used.erase(key);
}

bool Save_Holds_Unwritten_Values(const Save_Manager& manager, const std::string& key) {
  return Has_Loaded_Entry(manager, key) && Key_Is_Dirty(manager, key);
}

void Mark_Save_Dirty(const std::string& path) { Mark_Save_Dirty(path, Save_File_Key(path)); }

void Mark_Save_Dirty(const std::string& path, const std::string& key) { The_Save_Manager.dirty[path] = key; }

void Clear_Save_Dirty(const std::string& key) {
  // Marks are kept under each name a caller gave the file.
  std::erase_if(The_Save_Manager.dirty, [&](const auto& mark) { return mark.second == key; });
  The_Save_Manager.flush_failed.erase(key);
}

bool Flush_Save_Slots() {
  // A report raised while flushing flushes again: the inner call has nothing
  // new to do.
  if (Flushing) return true;
  Flushing = true;
  // A save a file command replaced since its values were written is not
  // written back over the new file.
  Take_Changed_Files();
  const bool all = Flush_Dirty_Paths();
  The_Save_Manager.uses_at_flush = The_Save_Manager.uses;
  Flushing = false;
  return all;
}

bool Flush_Save_Slots_Before_Leaving() {
  Flushing = false; // a flush under way is never returned to
  Leaving = true;
  const bool all = Flush_Save_Slots();
  Leaving = false;
  return all;
}

namespace {

bool Self_Variable(int32_t id) {
  return (id >= 1100000 && id <= 1199999) || (id >= 1600000 && id <= 1699999);
}

// The entry a value write changes, after the cache read; null when the
// write is refused.
Game_State_Record* Entry_For_Write(const Named_Save& save) {
  Save_Manager& manager = The_Save_Manager;
  if (!save.Names_A_Save()) return nullptr;
  const std::string& path = save.path;
  const std::string& key = save.key;
  Load_Save_Slot(manager, save, false, false);
  // A slot found without a save may hold one now (a file command copied it
  // in): it is read before anything is written there, as a fresh game
  // written over it would destroy it.
  if (manager.missing.count(key) && !File_Find_On_Disk(path).empty()) {
    manager.missing.erase(key);
    Load_Save_Slot(manager, save, false, false);
  }
  if (manager.loaded.count(key)) return &manager.Entry(key);
  if (!manager.missing.count(key)) {
    // A save is there that did not load: a fresh game written over it
    // would destroy it. The change is refused, and the next flush fails for
    // it (saying so once while the file stays as it is).
    Mark_Save_Dirty(path, key);
    return nullptr;
  }
  Game_State_Record& entry = manager.Entry(key);
  const Replay_Record replay = entry.replay_record;
  entry = Game_State_Record();
  entry.replay_record = replay;
  if (File_Find_On_Disk(path).empty()) {
    const std::filesystem::path target(path);
    if (target.has_parent_path()) File_Make_Folders(target.parent_path().string());
    bool made = false;
    {
      Own_Save_Write own(key);
      made = File_Write_Whole(path, std::string());
    }
    if (!made)
      Show_Error_Box(
          false,
          Message_Text(
              u"エラー：セーブデータが保存できませんでした、ファイルのアクセス権限を確認してください"),
          Game_File_Name(path), Get_Error_Location_Text());
  }
  return &entry;
}

void After_Write(const Named_Save& save) {
  Save_Manager& manager = The_Save_Manager;
  const std::string& path = save.path;
  const std::string& key = save.key;
  Mark_Save_Dirty(path, key);
  manager.missing.erase(key);
  manager.loaded.insert(key);
  // A record the cache has no room for is written at once and let go; one
  // that cannot be written stays dirty, and the flush tries it again quietly.
  if (!manager.passing.count(key)) return;
  if (Write_Save_File(manager, true, path, key))
    Let_Go_Of_Passing_Record(manager, key);
  else
    manager.flush_failed.insert(key);
}

// The value of a read from a slot's record, after its cache read; a passing
// record goes after it.
template <typename Read> auto Read_From_Entry(const Named_Save& save, Read read) {
  Game_State_Record& entry = The_Save_Manager.Entry(save.key);
  auto value = read(entry);
  Let_Go_Of_Passing_Record(The_Save_Manager, save.key);
  return value;
}

} // namespace

int32_t Read_Save_Number(int slot, int32_t id, std::string prefix_or_name) {
  if (slot < 0 || Self_Variable(id)) return 0;
  return Read_Save_Number(Name_Save(slot, prefix_or_name), id);
}

int32_t Read_Save_Number(const Named_Save& save, int32_t id) {
  if (save.slot < 0 || Self_Variable(id)) return 0;
  const Save_Record_In_Use in_use(save.key);
  if (!Load_Save_Slot(The_Save_Manager, save, false, false)) return 0;
  return Read_From_Entry(save, [id](Game_State_Record& entry) {
    return entry.variable_store.Get_Number(id, 1, &entry.changeable_database);
  });
}

std::string Read_Save_String(int slot, int32_t id, std::string prefix_or_name) {
  if (slot < 0) return Message_Text(u"ERROR -1番目以下のデータを読みに行っています");
  if (id >= 1600000 && id <= 1699999) return std::string();
  return Read_Save_String(Name_Save(slot, prefix_or_name), id);
}

std::string Read_Save_String(const Named_Save& save, int32_t id) {
  if (save.slot < 0) return Message_Text(u"ERROR -1番目以下のデータを読みに行っています");
  if (id >= 1600000 && id <= 1699999) return std::string();
  const Save_Record_In_Use in_use(save.key);
  if (!Load_Save_Slot(The_Save_Manager, save, false, false)) return std::string();
  return Read_From_Entry(save, [id](Game_State_Record& entry) {
    return entry.variable_store.Get_String(id, 0, &entry.changeable_database);
  });
}

void Write_Save_Number(int slot, int32_t id, int32_t value, std::string prefix_or_name) {
  if (slot < 0 || Self_Variable(id)) return;
  Write_Save_Number(Name_Save(slot, prefix_or_name), id, value);
}

void Write_Save_Number(const Named_Save& save, int32_t id, int32_t value) {
  if (save.slot < 0 || Self_Variable(id)) return;
  const Save_Record_In_Use in_use(save.key);
  Game_State_Record* entry = Entry_For_Write(save);
  if (!entry) return;
  entry->variable_store.Set_Number(id, value, &entry->changeable_database);
  After_Write(save);
}

void Write_Save_String(int slot, int32_t id, std::string value, std::string prefix_or_name) {
  if (slot < 0 || (id >= 1600000 && id <= 1699999)) return;
  Write_Save_String(Name_Save(slot, prefix_or_name), id, std::move(value));
}

void Write_Save_String(const Named_Save& save, int32_t id, std::string value) {
  if (save.slot < 0 || (id >= 1600000 && id <= 1699999)) return;
  const Save_Record_In_Use in_use(save.key);
  Game_State_Record* entry = Entry_For_Write(save);
  if (!entry) return;
  entry->variable_store.Set_String(id, 0, value, &entry->changeable_database);
  After_Write(save);
}

Save_Record_In_Use::Save_Record_In_Use(const std::string& key) { records_in_use.push_back(key); }
Save_Record_In_Use::~Save_Record_In_Use() { records_in_use.pop_back(); }

size_t Let_Go_Of_Save_Records(size_t bytes, bool for_a_record) {
  if (letting_go || bytes == 0) return 0;
  Save_Manager& manager = The_Save_Manager;
  struct Held {
    uint64_t used;
    std::string key, dirty_path; // the path to write first, "" none
    size_t bytes;
  };
  std::vector<Held> records;
  size_t there = 0;
  for (const auto& [key, record] : manager.entries) {
    if (std::find(records_in_use.begin(), records_in_use.end(), key) != records_in_use.end()) continue;
    std::string dirty_path;
    if (manager.loaded.count(key))
      for (const auto& [path, dirty_key] : manager.dirty)
        if (dirty_key == key) dirty_path = path;
    // A change that landed on the file wins over the values written before.
    if (!dirty_path.empty() && Change_Waits_For(key)) continue;
    const auto found = manager.last_used.find(key);
    const uint64_t used = found == manager.last_used.end() ? 0 : found->second;
    if (for_a_record && used > manager.uses_at_flush) continue;
    records.push_back({used, key, dirty_path, Save_Record_String_Bytes(record)});
    there += records.back().bytes;
  }
  if (there < bytes) return 0;
  std::sort(records.begin(), records.end(), [](const Held& a, const Held& b) { return a.used < b.used; });
  // A report's flush, or a store it makes, lets go of nothing more.
  struct Letting_Go {
    Letting_Go() { letting_go = true; }
    ~Letting_Go() { letting_go = false; }
  } scope;
  size_t freed = 0;
  for (const Held& held : records) {
    if (freed >= bytes) break;
    if (!manager.entries.count(held.key)) continue; // a report's flush let it go
    if (!held.dirty_path.empty() && !Flush_Path(held.dirty_path, held.key)) continue;
    Let_Go_Of_Record(manager, held.key);
    freed += held.bytes;
  }
  return freed;
}

Own_Save_Write::Own_Save_Write(const std::string& key, bool gives_way) : key(key), gives_way(gives_way) {
  own_writes.push_back(this);
}
Own_Save_Write::~Own_Save_Write() { own_writes.pop_back(); }

bool Save_Write_May_Replace(const std::string& path) {
  if (own_writes.empty() || !own_writes.back()->gives_way || !any_changed.load()) return true;
  Own_Save_Write& own = *own_writes.back();
  std::lock_guard<std::mutex> lock(changed_mutex);
  // A save's own write noted there (this one's, or another save's that
  // reaches the same file, in the same flush) is no file landed by another
  // writer.
  const auto change = changed_files.find(Upper_Case(path));
  if (change == changed_files.end() || !change->second.writer.empty()) return true;
  own.gave_way = true;
  return false;
}

void Note_Changed_File(const std::string& path, bool gone) {
  if (path.empty()) return;
  const std::string writer = own_writes.empty() ? std::string() : own_writes.back()->key;
  std::lock_guard<std::mutex> lock(changed_mutex);
  const auto [noted, first] = changed_files.try_emplace(Upper_Case(path), Noted_Change{gone, writer});
  if (first) {
    any_changed = true;
    return;
  }
  // Changed by another writer as well: no save knows what is there now.
  noted->second.gone = gone;
  if (noted->second.writer != writer) noted->second.writer.clear();
}

void Take_Changed_Files() {
  if (!any_changed.load()) return;
  Changes changes;
  {
    std::lock_guard<std::mutex> lock(changed_mutex);
    changes.swap(changed_files);
    any_changed = false;
  }
  Save_Manager& manager = The_Save_Manager;
  std::set<std::string> keys = manager.loaded;
  keys.insert(manager.missing.begin(), manager.missing.end());
  keys.insert(manager.passing.begin(), manager.passing.end());
  for (const auto& [key, record] : manager.entries) keys.insert(key);
  for (const auto& [key, aside] : manager.set_aside) keys.insert(key);
  for (const auto& [path, key] : manager.dirty) keys.insert(key);
  keys.insert(manager.flush_failed.begin(), manager.flush_failed.end());
  Folder_Seen seen;
  for (const std::string& key : keys) {
    const auto change = Change_Landing_On(changes, key, Places_Of(key, seen));
    if (change == changes.end()) continue;
    if (letting_go && std::find(records_in_use.begin(), records_in_use.end(), key) != records_in_use.end()) {
      // A report while records are let go for a store into this one: its
      // record is forgotten at the next look, once the store is done.
      std::lock_guard<std::mutex> lock(changed_mutex);
      const auto [noted, first] = changed_files.insert(*change); // one noted since is newer
      if (!first && noted->second.writer != change->second.writer) noted->second.writer.clear();
      any_changed = true;
    } else if (change->second.gone) {
      Forget_Gone_Key(manager, key);
    } else {
      Forget_Key(manager, key);
    }
  }
}

bool Write_Save_Before_Copy(const std::string& path) {
  Take_Changed_Files();
  const std::string source = Upper_Case(path);
  const std::map<std::string, std::string> dirty = The_Save_Manager.dirty;
  bool written = true;
  for (const auto& [dirty_path, key] : dirty) {
    if (!The_Save_Manager.dirty.count(dirty_path) || Upper_Case(File_Find_On_Disk(dirty_path)) != source)
      continue;
    // A change refused for a save that did not load leaves its file as the
    // save's bytes: the copy takes them.
    const bool holds_values = Has_Loaded_Entry(The_Save_Manager, key);
    if (!Flush_Path(dirty_path, key) && holds_values) written = false;
  }
  return written;
}
