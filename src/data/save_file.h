// Save files: a 20-byte header (seeds, check byte, text flag, filler), then,
// scrambled, the start marker 25, the title block (int16 length with the
// NUL, the game title, int16 version), the seven parts of a game-state
// record and the end marker 25.
//
// A save is written to a temporary file beside the target, checked, and
// renamed over it, so a failed write keeps the old file. A load is checked
// whole (markers, header, a complete parse into a scratch record, trailing
// bytes, check byte) before it changes the cache or the live game.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Save_Manager;
struct Game_State_Record;

constexpr int16_t Save_Format_Version = 140;
constexpr uint8_t Save_Marker = 25;
// Bytes allowed after the end marker.
constexpr int32_t Save_Trailing_Limit = 200;

// The name of a slot's file as the game gives it: "Save/SaveData" and 3 give
// "Save/SaveData03.sav"; slot 0 names the text itself. "" for a negative
// slot.
std::string Save_File_Text(int slot, const std::string& prefix_or_name);
// The same name, with "\" as "/" and doubled separators as one; "" for a
// negative slot, a name of 256 bytes or more, or a name that leaves the game
// folder (Is_Safe_Path).
std::string Save_File_Name(int slot, const std::string& prefix_or_name);
// The game folder followed by the name.
std::string Save_Full_Path(const std::string& name);

// A save's file as a slot and a prefix or name give it, found once (its name
// checked and confined once) and handed on to the cache's operations.
struct Named_Save {
  int slot = 0;
  std::string name; // Save_File_Name's; "" when they name no save
  std::string path; // the full path, in the caller's case: the file is made under it, reports name it
  std::string key;  // the cache key of the file the name reaches (Save_File_Key)
  bool Names_A_Save() const { return !name.empty(); }
};
Named_Save Name_Save(int slot, const std::string& prefix_or_name);
// The cache key of the save file a full path reaches: every name of one file
// (another letter case, a link to it, a folder linked to its folder) has the
// one key, so that a value written under any of them goes into the one
// record. The key of the game folder followed by the file's name as
// File_Reached_Name gives it; of the path itself when it names nothing in
// the game folder.
std::string Save_File_Key(const std::string& path);
// Reports a name refused as lying outside the game folder. A name refused
// for a link on its way (a folder or the file itself) that leads to nothing
// inside the game folder says so, naming the link as named. One refused only
// for where a folder on its way leads (a link out of the game folder) says
// that its save folder leads outside: the first such folder, as named, when
// the name is a save's (`save`), else when that folder is the save folder
// Save/ (a file command on a numbered save). Any other name gets the plain
// refusal. The name shows on the second line, the command's place on the
// third.
void Report_Name_Outside_Game_Folder(const std::string& name, bool save);
// The first line of that report, for commands that lay out their own.
std::string Name_Outside_Game_Folder_Text(const std::string& name, bool save);
// The same report of a name refused for a link on its way that leads to
// nothing; false, with nothing reported, for any other name (the reads,
// which say nothing of other names here).
bool Report_Name_Linked_To_Nothing(const std::string& name);
// The cache key of a path as written: lower-cased byte by byte ("A".."Z"
// only).
std::string Save_Key(const std::string& path);

// The title block at the save cursor; true.
bool Write_Save_Header();
// Reads the title block at the save cursor: false (after its report and
// rename) for another game's save or a newer version; false with the
// cursor overrun for a block that runs out of the file.
bool Check_Save_Header(Save_Manager& manager);

// A save longer than this (16 MiB, the longest string) is a long write: a
// request to end the program stops it between its pieces, and the old file
// stays. A shorter save is always finished.
constexpr int64_t Long_Save_Bytes = int64_t(16) << 20;

// The whole file's bytes for a record, scrambled with the seeds (all 0:
// plain, check byte 0); empty when a value of the record does not fit its
// field (Save_Refused_Field names it), or when `go_on`, asked between the
// steps of a long save, says no.
std::vector<uint8_t> Build_Save_Bytes(Game_State_Record& record, const uint8_t seeds[3],
                                      bool (*go_on)() = nullptr);

// Writes the cache entry of the path's key to the file at the path. False,
// with the old file untouched and the path still dirty, when it cannot be
// written (reported when `report`), and, not reported, when it gave way to a
// file another writer landed there as it was written (Own_Save_Write).
bool Write_Save_File(Save_Manager& manager, bool report, std::string path);
// The same with the path's key known (Save_File_Key's).
bool Write_Save_File(Save_Manager& manager, bool report, const std::string& path, const std::string& key);
// The same write of a record the cache may not hold: on success the save's
// marks say its file is written (loaded, not missing, not dirty), and the
// caller keeps the record in the cache or lets it go.
bool Write_Record_File(Save_Manager& manager, Game_State_Record& record, bool report, const Named_Save& save);

// Reads a save slot: a cache read (no flag), a full load into the live game,
// or a replay load. True when the slot's record is valid. The cache keeps a
// record read while the strings' total has room for it; else it is marked
// passing and let go after its one use. A refused or
// damaged file is reported and leaves the live game as it was.
bool Load_Save_Slot(Save_Manager& manager, int slot, bool full_load, bool replay_load,
                    std::string prefix_or_name);
bool Load_Save_Slot(Save_Manager& manager, const Named_Save& save, bool full_load, bool replay_load);

// Draws the three seeds of a new save (tests replace it).
extern void (*Save_Seed_Source)(uint8_t seeds[3]);
// The steps of a full load on the running game, run at the save cursor once
// the file is known good; the driver sets it at start-up. While it is unset
// a full load is refused and nothing changes.
extern void (*Full_Load_Into_Live_Game)();
