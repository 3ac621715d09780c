// The archive-aware file layer: every read of a game file goes through here.
// A folder X may be replaced by an archive file "X.<extension>" beside it;
// any path through X then reads from that archive, otherwise from disk.
//
// Paths are UTF-8; "/" and "\" both separate folders. Loose files are found
// in any letter case (games made on Windows mix case), through a cached
// listing of each folder. The archive walk looks for folder-named archives
// only below the game folder (the executable's folder): folders above it are
// never tried.
//
// Every function here keeps to the game folder: a path outside it, or through
// a link that leads out of it (or nowhere), names nothing, whatever reads,
// writes or lists it. Each path is walked from the game folder one part at a
// time, found in any letter case exactly as it is then opened, and opened
// without following a link. Only regular files are read: a pipe, a device or
// a socket is refused without blocking. The player's own files outside the
// game (system fonts, the soundfont) are read by the platform layer, never
// through here.
//
// Whole-file reads go: File_Get_Size, a buffer of that size, File_Open, one
// File_Read of the whole size, File_Close. A file-exists test is
// File_Find_First followed by File_Find_Close when a handle came back.
//
// All calls come from the game thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A file handle: positive; 0 means that no handle was made.
using File_Handle = int;

// At most this many files (loose or in archives) are open at once.
constexpr int File_Max_Open = 32768;
// At most this many archives are open at once.
constexpr int Archive_Max_Open = 4096;

// Opens a file for reading (asynchronous is always 0). A handle, or 0 when the
// file opens neither in an archive nor on disk, or no handle is left.
File_Handle File_Open(const std::string& path, int asynchronous = 0);
// The file that File_Open of `path` opens, named as every name of it names
// it (in any letter case, through a link): a loose file's path on disk with
// its links resolved, an archived file's archive and its name there in upper
// case; "" when nothing opens.
std::string File_Read_Identity(const std::string& path);
// Reads up to `size` bytes; the number read (fewer at the end, 0 at the end),
// -1 for an invalid handle.
int64_t File_Read(void* buffer, int64_t size, File_Handle file);
// Moves the read position (origin 0 start, 1 current, 2 end), clamped to the
// file; clears the end-of-file flag. 0, or -1 for an invalid handle.
int File_Seek(File_Handle file, int64_t offset, int origin);
// The read position, -1 for an invalid handle.
int64_t File_Tell(File_Handle file);
// -1 when a read found the end, 0 otherwise (also -1 for an invalid handle).
int File_Eof(File_Handle file);
// 1 when the handle reads from an archive, 0 for a loose file, -1 invalid.
int File_Is_Archived(File_Handle file);
// 0; -1 for an invalid handle.
int File_Close(File_Handle file);
// Size of the file's content (decoded, for an archived file); -1 when it
// cannot be opened.
int64_t File_Get_Size(const std::string& path);

// Reads a whole file through the layer; false when it cannot be read.
bool File_Read_All(const std::string& path, std::vector<uint8_t>& bytes);
// The same; `error` receives why it failed: ENOENT when nothing is there
// under the name in any letter case (or the name lies outside the game
// folder), else the system's reason for a file that is there but cannot be
// read (EACCES, EIO, EMFILE, EISDIR for a folder, ...); 0 after a read.
bool File_Read_All(const std::string& path, std::vector<uint8_t>& bytes, int& error);
// The same in pieces of 1 MiB, asking `go_on` before each: false, with no
// bytes, as soon as it says no (a script's long read, which a request to end
// the program does not wait for).
bool File_Read_All(const std::string& path, std::vector<uint8_t>& bytes, bool (*go_on)());

// Local date and time of a listing entry.
struct File_Date {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// What a listing gives for each entry (text in UTF-8).
struct File_Find_Info {
  std::string name;       // as stored, no folder part
  bool directory = false; // a folder ("." and ".." are folders)
  int64_t size = 0;       // content bytes (0 for folders)
  File_Date creation;
  File_Date last_write;
};

// Lists entries matching a path or pattern ("Data/Picture/*.png"; "*" any
// run, "?" one character). Inside an archive only the archive is listed;
// elsewhere the disk, with letters matched in any case. A find handle (0 or
// more), or -1 when nothing matches.
int File_Find_First(const std::string& pattern, File_Find_Info* info);
// The next match: 0, or -1 when the listing is over.
int File_Find_Next(int find, File_Find_Info* info);
// 0, or -1 for an unknown find handle.
int File_Find_Close(int find);
// File_Find_First + File_Find_Close: a file or folder exists.
bool File_Exists(const std::string& path);

// Archive extension without its dot ("marl"); an empty text or one of 64 or
// more characters selects the default "DXA". 0.
int Archive_Set_Extension(const std::string& extension);
// The key string archives are opened with, cut to 63 bytes; nullptr means
// that archives use the built-in default key string. An empty string is a
// key string of its own (its file keys differ from the default's). 0.
int Archive_Set_Key_String(const char* key);
// 0: archives before loose files; 1: loose files before archives. 0.
int Archive_Set_Prefer_Files(int prefer_files);
// 1: paths are routed into archives; 0: loose files only. 0.
int Archive_Set_Use(int use);
// Reads an archive whole into memory, descrambled once; later reads from it
// come from memory. 0, or -1 when it cannot be opened.
int Archive_Preload(const std::string& path, int asynchronous = 0);
// Drops the preload's reference and closes every unreferenced archive; a
// path that is not open is ignored. 0.
int Archive_Release_Preload(const std::string& path);

// The game folder: where the archive walk starts and what every path is kept
// in (the executable's folder; the working folder until set).
void File_Set_Game_Folder(const std::string& folder);

// Ends the layer: closes every file, find and archive, forgets the listing
// cache and puts the settings back to their start values (for tests, and at
// the game library's end).
void File_Layer_Term();

// The texts the layer wrote to the library log since the last clear (tests).
const std::vector<std::string>& File_Layer_Log();
void File_Layer_Clear_Log();

// ---------------------------------------------------------------- writing
// Every file the player writes goes through these. A write never follows a
// link planted at its temporary name, and never leaves a half-written target.

// Receives the next bytes of a file being written; false when they could not
// be written.
using File_Write_Sink = std::function<bool(const void* bytes, size_t size)>;

// Writes a file whole: the content goes to a new temporary file beside the
// target (a unique name, created exclusively, never through a link), every
// write and the close are checked, the file is flushed to disk and renamed
// over the target, and the folder is flushed. The target is found in any
// letter case; its folder must exist. On failure the old file stays as it was
// and the temporary file is removed. Later look-ups of the layer see the new
// file at once; nothing else of the layer changes (open files, archives and
// settings stay). Safe to call from the download worker.
bool File_Write_Whole(const std::string& path, const void* bytes, size_t size);
bool File_Write_Whole(const std::string& path, const std::string& bytes);
bool File_Write_Whole(const std::string& path, const std::vector<uint8_t>& bytes);
// The same in pieces of 1 MiB, asking `go_on` before each: when it says no
// the file is abandoned (the old one stays) and the result is false.
bool File_Write_Whole(const std::string& path, const std::string& bytes, bool (*go_on)());
bool File_Write_Whole(const std::string& path, const void* bytes, size_t size, bool (*go_on)());
// The same write with the content produced in pieces: `produce` hands each
// piece to the sink and returns false to abandon the file (the old file then
// stays).
bool File_Write_Streamed(const std::string& path, const std::function<bool(const File_Write_Sink&)>& produce);
// Copies a file through File_Write_Streamed. With `replace` false an existing
// target is kept and the copy fails. The source is read without following a
// link at its last name. `go_on`, when given, is asked between pieces of
// 1 MiB: when it says no the copy is abandoned (the old target stays).
enum File_Copy_Result {
  File_Copy_Done,
  File_Copy_Failed, // the source could not be read, or the target written (or kept)
  // The source's newest bytes, held elsewhere, could not be written to it
  // first (the change listener's copying_from): the target stays as it was.
  File_Copy_Refused,
};
File_Copy_Result File_Copy(const std::string& from, const std::string& to, bool replace,
                           bool (*go_on)() = nullptr);
// Makes a folder of the game folder, and with `parents` every missing folder
// above it (without, only its last part may be missing); each existing part
// is found in any letter case and no link is followed. True when the folder
// exists afterwards.
bool File_Make_Folders(const std::string& path, bool parents = true);
// Appends bytes at the end of a file (made when missing, never through a
// link); false unless every byte was written.
bool File_Append(const std::string& path, const std::string& bytes);
// The mark in the names of the write path's temporary files
// ("<name>.~wtmp-<16 hex digits>").
extern const char* const File_Temporary_Mark;
// Removes the temporary files a killed writer left in a folder (its own
// pattern only, files and links, never followed); the number removed. With
// `below`, in every folder below it as well (reached without following a
// link; folders whose names begin with "." are left alone).
int File_Remove_Stale_Temporaries(const std::string& folder, bool below = false);
// Removes the temporary files of the writes under way, on every thread: for
// an end of the process from within one of them (its display lost as a long
// write looks at the window), which never returns to finish or remove it.
// The targets keep what they held.
void File_Abandon_Unfinished_Writes();

// ---------------------------------------------------------------- changing entries
// Removing, renaming aside, listing and merging work in the folder of the
// entry held open, reached from the game folder one part at a time without
// following a link: a folder swapped for a link after the name was checked
// makes them fail, never act elsewhere.

enum File_Change_Result {
  File_Change_Done,    // removed
  File_Change_Missing, // nothing of that name
  File_Change_Kept,    // it belongs to the folder that is kept
  File_Change_Failed,  // outside the game folder, a folder, or the system refused
};
// Removes a file of the game folder (a link at the name is removed itself, a
// folder never). A file whose folder, as reached, is the game folder
// `kept_folder` ("Data/") or lies below it, whatever links lead there, and
// the archive that stands for that folder ("Data.<extension>" beside it, in
// any letter case, with the extension set for reads) are kept.
File_Change_Result File_Remove(const std::string& path, const std::string& kept_folder = "");
// Renames a regular file of the game folder within its own folder to its
// name followed by `suffix`, one "x" more while that name is taken (at most
// 64 tries); only when its folder, as reached, lies in the game folder
// `inside_folder` ("Save/"; "" anywhere) and it does not belong to
// `kept_folder` as File_Remove judges it. The new path, or "".
std::string File_Rename_Aside(const std::string& path, const std::string& suffix,
                              const std::string& inside_folder, const std::string& kept_folder);
// The names in a folder of the game ("." and ".." left out), in the order
// the system gives them; false when it cannot be opened.
bool File_List_Folder(const std::string& path, std::vector<std::string>& names);
// Moves what a folder of the game holds into another one: each file replaces
// the file of its name through the write path and then leaves the source;
// names beginning with "." stay, links are neither followed nor moved, and
// a destination entry that is a link is never written through. A source that
// is a link, or the destination itself, is refused. With `remove_source` the
// emptied source folder is removed. True when everything else was moved.
// `go_on`, when given, is asked before each entry and between the pieces of
// 1 MiB of a file: once it says no the move ends there, the file being
// copied is abandoned (its old destination stays whole) and it and every
// entry not moved yet stay in the source (false).
bool File_Move_Tree(const std::string& source, const std::string& destination, bool remove_source,
                    bool (*go_on)() = nullptr);

// ---------------------------------------------------------------- listening

// Who is told of the files the layer changes (the save cache and the picture
// image cache).
struct File_Change_Listener {
  // After a write, copy, append, move, removal or rename landed on a file:
  // its on-disk path as File_Write_Location names it, and whether no file is
  // left there (removed, renamed away, moved out; a removal that finds
  // nothing there tells it too). Called on the thread that wrote (the
  // download worker too), after a write while no other write lands: it only
  // takes note, and calls nothing of the layer.
  void (*changed)(const std::string& path, bool gone) = nullptr;
  // Before File_Copy reads its source: the source's on-disk path with its
  // links resolved, as File_Find_On_Disk names it; on the thread that copies.
  // False when the source's newest bytes, held elsewhere, could not be
  // written to it: the copy is refused and its target stays as it was.
  bool (*copying_from)(const std::string& path) = nullptr;
  // Before a write's new file replaces its target: the target's on-disk
  // path, as `changed` names it; on the thread that writes, while no other
  // write lands, so every write landed before has been told of. False
  // abandons the write: the target keeps what is there. Calls nothing of
  // the layer.
  bool (*replacing)(const std::string& path) = nullptr;
};
// Installed once, before any thread writes; File_Layer_Term keeps it.
void Set_File_Change_Listener(const File_Change_Listener& listener);
// The on-disk path that a write, removal or rename of `path` (absolute or
// relative to the working folder) lands on: its folders as the write path
// reaches them (links resolved), its name as found in any letter case (a
// link there is the entry itself), else as given; "" outside the game folder.
std::string File_Write_Location(const std::string& path);

// Tests: called with the on-disk path of every name the layer has just
// checked, before it acts on it (a test swaps a folder there); reset by
// File_Layer_Term.
extern void (*File_Layer_Reach_Hook)(const std::string& path);

// ---------------------------------------------------------------- confinement

// The one check for every name that comes from outside (game data, saves,
// scripts, downloads): true when the name, taken relative to the game folder
// with "\" as "/", is not absolute, has no drive or UNC form ("C:", "//srv"),
// no "%", no "." or ".." part, no dot before a separator ("a./b"), and the
// path the layer opens for it (each existing part found in any letter case)
// passes through no symbolic link that leads out of the game folder or
// nowhere. `strict` is kept for callers.
// A name with a zero byte, longer than Safe_Path_Max_Length bytes or with a
// part longer than Safe_Path_Max_Part_Length bytes is refused as well.
bool Is_Safe_Path(std::string path, int strict = 0);
constexpr size_t Safe_Path_Max_Length = 2048;
constexpr size_t Safe_Path_Max_Part_Length = 255;
// The resolving form: for a name Is_Safe_Path accepts, the absolute path in
// the game folder that the layer opens for it ("\" as "/", its existing
// folders as they are on disk in any letter case with their links resolved,
// its last part as it is on disk, the rest as given); "" for a refused name.
// An empty name names the game folder. Every command that turns a script's
// name into a file it reads, writes, lists, creates or removes goes through
// here.
std::string Safe_Game_Path(const std::string& name);
// The file a name that Is_Safe_Path accepts reaches, named relative to the
// game folder: each existing part as it is on disk in any letter case, every
// link on its way resolved, the last part too ("Save/Alias.sav", a link to
// "SaveData01.sav" beside it, gives "Save/SaveData01.sav"), the rest as
// given; "" for a refused name, or one that names the game folder itself.
// Every name of one file gives the same text (up to the letter case of the
// parts that are not there). One confinement, as Is_Safe_Path's.
std::string File_Reached_Name(const std::string& name);
// Where and why the confinement refuses a name whose text Is_Safe_Path
// accepts: its first part (a folder, or the file itself) that is a link
// leading out of the game folder or to nothing.
struct File_Refused_Link {
  // The name up to that part, as named ("Save/" for a folder, with "/" after
  // it; "Save/SaveData01.sav" for the file); "" when no link refuses the
  // name, or its text itself is refused.
  std::string part;
  // The link leads to no file or folder, at a place inside the game folder
  // (one to a place outside leads out, whether or not anything is there).
  bool leads_nowhere = false;
};
File_Refused_Link File_Link_Refusing(const std::string& name);
// A name with its "." and ".." parts applied as text ("Data/../Shot.png"
// gives "Shot.png"; "\" counts as "/"); "" when it climbs above its start.
// For names that game data writes relative to a folder of the game; the
// result still goes through Is_Safe_Path.
std::string Collapse_Parent_Parts(const std::string& name);
// True when `path` (absolute or relative to the working folder), with every
// link of its existing part resolved, names `folder` or lies below it (links
// of the folder resolved too); a missing file is judged by its existing
// folders.
bool File_Lies_Inside(const std::string& folder, const std::string& path);
// True when a path (absolute or relative to the working folder) lies in the
// game folder (the folder set, else the working folder) as the layer finds
// it: no link on its existing part leads out.
bool File_Is_Inside_Game_Folder(const std::string& path);

// Finds a loose file or folder of the game folder in any letter case: the
// path the layer opens for it (links resolved), or "" when nothing matches
// or it lies outside. "\" counts as "/".
std::string File_Find_On_Disk(const std::string& path);
// For a folder of the game that holds no symbolic link (absolute, or
// relative to the working folder): its path as the layer reaches it (its
// folders as they are on disk in any letter case, links on its way
// resolved; a part not there as given), under which every name in it lies
// as named: File_Write_Location of "folder/name" is this path, "/" and the
// name in its letter case on disk. "" when it holds a link, cannot be
// listed, or lies outside the game folder.
std::string File_Folder_Without_Links(const std::string& folder);

// What tells one state of a loose file from the next: the file it is (device
// and inode), its size and its change times. Two stamps of a file are equal
// while nothing has written, replaced or renamed it.
struct File_Stamp {
  bool there = false; // a file or folder was found
  uint64_t device = 0, inode = 0;
  int64_t size = 0, modified_ns = 0, changed_ns = 0;
  bool operator==(const File_Stamp&) const = default;
};
// The stamp of a loose file of the game folder, found in any letter case as
// File_Find_On_Disk finds it; not `there` when nothing is found or it cannot
// be looked at.
File_Stamp File_Stamp_Of(const std::string& path);
