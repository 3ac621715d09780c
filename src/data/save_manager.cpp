#include "data/save_manager.h"

#include <vector>

#include "data/data_file_header.h"
#include "data/save_file.h"

Save_Manager The_Save_Manager;

namespace {

// A damage report that ends the program writes the dirty save slots first.
const bool Flush_Hooked = (
    Before_Damage_Exit = [] { Flush_Save_Slots(); }, true);

bool Flushing = false;

} // namespace

Game_State_Record& Save_Manager::Entry(const std::string& key) {
  auto it = entries.find(key);
  if (it == entries.end()) it = entries.emplace(key, Game_State_Record()).first;
  it->second.Link();
  return it->second;
}

void Save_Manager::Reset() {
  entries.clear();
  loaded.clear();
  missing.clear();
  current_file_name.clear();
}

void Mark_Save_Dirty(const std::string& path) { The_Save_Manager.dirty.insert(path); }

void Clear_Save_Dirty(const std::string& path) { The_Save_Manager.dirty.erase(path); }

bool Flush_Save_Slots() {
  (void)Flush_Hooked;
  // A report raised while flushing flushes again: the inner call has nothing
  // new to do.
  if (Flushing) return true;
  Flushing = true;
  const std::vector<std::string> paths(The_Save_Manager.dirty.begin(), The_Save_Manager.dirty.end());
  bool all = true;
  for (const std::string& path : paths) all = Write_Save_File(The_Save_Manager, false, path) && all;
  Flushing = false;
  return all;
}
