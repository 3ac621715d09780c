// The save slot cache: one game-state record per save file, with marks of
// which files are loaded, known missing, or changed in the cache and not yet
// written (dirty).
#pragma once

#include "shell/globals.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "data/file_layer.h"
#include "data/game_state_record.h"
#include "data/save_file.h"

// A save file that is there but did not load and kept its name (the system
// would not read it; it is damaged, another game's, or cut short), as it was
// then.
struct Save_Set_Aside {
  File_Stamp stamp;            // the file when it failed
  bool unreadable = false;     // the system refused its bytes: read again at each read, reported once
  bool change_refused = false; // a value written into it was refused, and a flush has said so
  bool operator==(const Save_Set_Aside&) const = default;
};

struct Save_Manager {
  // Keys are those of the files the names reach (Save_File_Key): every name
  // of one file has its one record.
  std::map<std::string, Game_State_Record> entries; // key -> record
  std::set<std::string> loaded;                     // keys read from or written to their file
  std::set<std::string> missing;                    // keys with no save under their name
  // Full paths in the caller's case (a file is made under it, a report names
  // it) -> the key of the record to write there.
  std::map<std::string, std::string> dirty;
  std::set<std::string> flush_failed; // keys whose failed write was reported
  // Keys whose file failed to load and kept its name: not read (and not
  // reported) again until the file changes; never replaced by a value write.
  std::map<std::string, Save_Set_Aside> set_aside;
  std::string current_file_name; // key of the file being read
  // Keys whose record the strings' total had no room for: it serves the one
  // read or write that asked for it, then goes (its file is read again).
  std::set<std::string> passing;
  // When each key's record was last used, in uses counted since the cache was
  // emptied: the records used least lately give way first.
  std::map<std::string, uint64_t> last_used;
  uint64_t uses = 0;
  // The uses counted when the slots were last flushed (the end of a game
  // step): records used since are the step's own.
  uint64_t uses_at_flush = 0;

  // The entry of a key, created as a fresh record when there is none; it
  // counts as used now.
  Game_State_Record& Entry(const std::string& key);
  // Drops every entry and mark. A dirty entry is written first, as a flush
  // writes it; one that still cannot be written keeps its record and marks
  // (loaded, dirty) for the flushes to try again quietly.
  void Reset();

  bool operator==(const Save_Manager&) const = default;
};

// Drops the record of a passing key from the cache, with its loaded mark;
// one that holds a value not yet written stays until it is written.
void Let_Go_Of_Passing_Record(Save_Manager& manager, const std::string& key);
// Drops the record of a key with its loaded and passing marks: its file is
// read again when it is next used. Its other marks stay.
void Let_Go_Of_Record(Save_Manager& manager, const std::string& key);

// True when the record of a key holds values not yet in its file: it is
// loaded and a path of it is dirty.
bool Save_Holds_Unwritten_Values(const Save_Manager& manager, const std::string& key);

// Marks the record of a path's file (Save_File_Key) to be written there.
void Mark_Save_Dirty(const std::string& path);
void Mark_Save_Dirty(const std::string& path, const std::string& key);
// Drops every mark of a key: of each path that names its file.
void Clear_Save_Dirty(const std::string& key);
// Writes every dirty save file; true when all were written, or gave way to
// a file another writer landed there as they were written (which the next
// look at the changes forgets them for). A failed one
// stays dirty and is tried again at the next flush; its first failure is
// reported as a save's failure is, the retries quietly until it is written.
// A dirty path whose entry is not loaded is never written: its mark is
// dropped and the flush fails, reported once while the save it was refused
// for stays as it is.
bool Flush_Save_Slots();
// The same when the program ends (the shutdown's last writes), from wherever
// it is, never to return there (its display lost): a flush under way, which
// then never finishes, leaves the slots it had yet to write to this one. A
// save that still cannot be written loses its values, and its report says
// so (once, after any report of its first failure).
bool Flush_Save_Slots_Before_Leaving();

// One value of a save slot, read through the slot's cached record (its file
// read once): 0 / "" when the slot cannot be read; negative slots refused.
int32_t Read_Save_Number(int slot, int32_t id, std::string prefix_or_name);
std::string Read_Save_String(int slot, int32_t id, std::string prefix_or_name);
// The same of a save already named (Name_Save): its name is not checked again.
int32_t Read_Save_Number(const Named_Save& save, int32_t id);
std::string Read_Save_String(const Named_Save& save, int32_t id);
// Changes one value in the slot's cached record and marks its file dirty (it
// is written at the next Flush_Save_Slots). A slot with no save (no file, or
// one too short to hold one) starts from a fresh record and an empty file. A
// save that is there but could not be loaded (the system would not read it,
// or it is damaged or another game's and kept its name) is never replaced:
// the change is refused, and the next flush fails (reported at the first
// refusal until the file changes).
void Write_Save_Number(int slot, int32_t id, int32_t value, std::string prefix_or_name);
void Write_Save_String(int slot, int32_t id, std::string value, std::string prefix_or_name);
void Write_Save_Number(const Named_Save& save, int32_t id, int32_t value);
void Write_Save_String(const Named_Save& save, int32_t id, std::string value);

// ---------------------------------------------------------------- room for the running game
// The records the cache keeps give way to the running game in the strings'
// total (Held_Strings_Within_Limit asks before it refuses a store).

// Lets go of cached records, those used least lately first, until `bytes` of
// the strings' total are free: a record holding values not yet in its file is
// written first (one whose write fails, or whose file a change landed on
// since, stays). Records in use (Save_Record_In_Use) stay. The bytes let go;
// 0, with nothing let go, when all of them together would not free `bytes`.
// For room to keep another record (`for_a_record`) the records used since
// the last flush stay too: a game that reads more saves every step than the
// total can keep reads the ones kept from memory, rather than each read
// taking the room of the save it reads next.
size_t Let_Go_Of_Save_Records(size_t bytes, bool for_a_record);
// While alive, the record of a key is in use: it is not let go for room.
struct Save_Record_In_Use {
  explicit Save_Record_In_Use(const std::string& key);
  ~Save_Record_In_Use();
  Save_Record_In_Use(const Save_Record_In_Use&) = delete;
  Save_Record_In_Use& operator=(const Save_Record_In_Use&) = delete;
};

// ---------------------------------------------------------------- files changed under the cache
// The file layer tells the cache of every file it writes, copies, appends,
// moves, removes or renames (file commands, downloads and their unzipped
// files, the staging merge). A save the cache knows that such a change lands
// on is forgotten, its record and every mark, before the cache is next used:
// its next read or write reads the file that is there now, and a save that
// is gone reads as missing, with its save-exists mark 0.

// Takes note of a changed file (its on-disk path; gone: no file is left
// there). From any thread: nothing of the cache is touched.
void Note_Changed_File(const std::string& path, bool gone);
// Before a copy reads the file at an on-disk path: a save whose record holds
// values not yet written there is written first, so the copy holds them.
// False when such a save could not be written (reported as a flush reports
// it): the copy is refused, as a copy of the file would hold an older game.
bool Write_Save_Before_Copy(const std::string& path);
// The changes noted since the cache last looked, applied to it. Every use of
// the cache begins with it.
void Take_Changed_Files();
// While alive, the files this thread writes are the save's of `key`: it
// knows what it wrote, and only any other save there (one read through a
// name that led elsewhere then, and leads to this file now) is forgotten. A write that `gives_way` holds
// values written into the game its file held when it was read (the cache's
// record): when a writer other than a save's own write (the download
// worker) has landed a file there since the cache last looked, the write is
// abandoned and `gave_way` says so; the file landed wins, as it wins when it
// lands before the cache looks.
struct Own_Save_Write {
  explicit Own_Save_Write(const std::string& key, bool gives_way = false);
  ~Own_Save_Write();
  Own_Save_Write(const Own_Save_Write&) = delete;
  Own_Save_Write& operator=(const Own_Save_Write&) = delete;
  const std::string key;
  const bool gives_way;
  bool gave_way = false;
};
// The change listener's look before a write replaces the file at an on-disk
// path: false for this thread's write that gives way to a file another
// writer landed there (from any thread; it looks only at the changes noted).
bool Save_Write_May_Replace(const std::string& path);
