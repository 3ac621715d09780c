// Images loaded by name for the map screen and the text drawing (tiles,
// character sheets, panoramas, fogs, icons in texts), kept until the next map
// change, reset or save load. Each image is one graph handle for the whole
// image plus one derived handle per cell of the grid it was cut into.
#pragma once

#include "data/file_layer.h"
#include "shell/globals.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

// How often an image file that could not be decoded is read again while its
// stamp stays the same: once a second.
constexpr int64_t Undecodable_Image_Recheck_Us = 1000000;

struct Graphic_Cache {
  // Image name as the caller gave it (relative to the data folder, letter
  // case kept) -> slot number.
  std::map<std::string, int> name_map;
  // Slot k: entry 0 the whole image, entries 1, 2, ... the cells in row order.
  std::vector<std::vector<int>> slots;
  std::vector<int> column_counts; // grid of each slot as it was made
  std::vector<int> row_counts;
  // How each slot's image was asked for (LoadGraphic's counts and mode): a
  // file written anew is cut again as its image was first asked.
  struct Request {
    int columns = 1, rows = 1, mode = 0;
    bool operator==(const Request&) const = default;
  };
  std::vector<Request> requests;
  // Where each slot's image was read from when its name is a link to
  // another file (Image_Read_Location), else empty.
  std::vector<std::string> read_from;
  // Names whose load failed and was reported. Asked for again (by every
  // text that shows the image, every frame), a missing file is looked for
  // again; a file that was there and could not be decoded is read again at
  // once when its stamp has changed, and otherwise once
  // Undecodable_Image_Recheck_Us has passed since it was last read: a file
  // written through a memory map, or twice within one step of the file
  // system's clock, keeps its stamp (a file inside an archive has none). A
  // failure is not reported a second time until the cache is released.
  struct Failure {
    bool undecodable = false;
    File_Stamp stamp;    // of the undecodable file
    int64_t read_us = 0; // when it was last read, on the player's clock
    bool operator==(const Failure&) const = default;
  };
  std::map<std::string, Failure> failed_names;
  // Files written anew since the cache last looked: on-disk paths as the
  // file layer's change notices name them, in capitals. Noted from any
  // thread under the lock of Note_Changed_Graphic_File.
  std::set<std::string> changed_files;
  // Counts the looks at written files that made slots again (it only grows,
  // across releases as well): whoever keeps what it read of a slot's image
  // (its size, its cells) reads it again once the count has moved.
  uint32_t remakes = 0;
  // Image name -> the count of remakes when a write last made it again (or
  // took it out of the cache, its file no image any more); kept across
  // releases too. Whoever laid out a name's image (a string picture its
  // text) lays it out again only when the name was made again since
  // (Image_Remade_Since).
  std::map<std::string, uint32_t> remade_at;

  // Slot of a name, or -1.
  int Slot_Of(const std::string& name) const;
  // Handle `index` of a slot (0 whole image, 1 + cell), or -1.
  int Handle(int slot, int index) const;

  bool operator==(const Graphic_Cache&) const = default;
};

// Files the file layer wrote anew (on-disk paths in capitals, as its change
// notices name them), and whether one of them is the file an image name
// (from the data folder, as the image caches know it) is read from: where a
// write of the name lands, or `read_from` (the name's Image_Read_Location
// when the image was read).
struct Written_Image_Files {
  std::set<std::string> paths;
  std::set<std::string> last_parts; // of the paths: most names are told apart by them alone
  explicit Written_Image_Files(std::set<std::string> changed);
  bool Hold(const std::string& name, const std::string& read_from = std::string()) const;
};

// The file an image name is read from when the name is a link to another
// file of the game folder (its on-disk path, in capitals: a write there
// changes the image too); empty when a write of the name lands on the file
// read, as for every name that is no link.
std::string Image_Read_Location(const std::string& name);

// Takes note of a file the file layer changed (its on-disk path; gone: no
// file is left there). From any thread: nothing of the cache is touched.
void Note_Changed_Graphic_File(const std::string& path, bool gone);
// The files written anew since the last look (a copy, a download, a text
// write, a capture, any file written over an image): each cached image of
// such a file is made again from what the file holds now, in its own slot
// (its number stays, so whoever holds the slot shows the new image), cut as
// it was first asked; one the file no longer makes leaves the cache, to be
// looked for (and reported) at its next load. A name whose load failed
// counts as made again when its file is written (it comes later than the
// text that names it): it is loaded at its next ask. The tiles then take
// their images anew, and the characters and distant views read their sizes
// again (Graphic_Cache::remakes). A file that went stays shown. Every load
// and every frame's picture update begin with it.
void Take_Changed_Graphic_Files();
// Whether a write made the image of the name again after the cache's count
// of remakes was `remakes`.
bool Image_Remade_Since(const std::string& name, uint32_t remakes);

// Loads an image into the cache. Mode 1: the counts are the cell width and
// height in pixels; any other mode: the numbers of columns and rows. True when
// the image is in the cache afterwards (at once when it was there already; an
// empty name loads nothing); false when the image cannot be loaded, reported
// the first time the name fails (until the cache is released). A grid of zero
// cells (a count of 0, or an image smaller than one cell) is one cell.
bool LoadGraphic(int columns, int rows, int mode, const std::string& name);

// Whether an image name that a script gives is read from inside the game
// folder (Graphic_Path has a path for it); an empty name, which clears a
// graphic, always passes. A name that leaves the folder is reported with the
// running command's place.
bool Script_Graphic_Name_Allowed(const std::string& name);

// Rebuilds every cached image from its file after the graphics were lost.
// Mode 0 decodes into the existing handles; mode 1 makes new handles (slot
// numbers and names stay). False at the first file that cannot be opened.
bool ReLoadGraphic(int mode);

// Deletes every handle and empties the cache; true.
bool Release_All_Graphics();

// Loads an image outside the cache; when `handles` is set and the grid has
// more than one cell, fills it with the whole image and the cells. The
// whole image's handle, or -1 (reported unless quiet).
int Load_Split_Graphic(int columns, int rows, std::vector<int>* handles, bool quiet, const std::string& name);

// The path an image name is read from: the game folder, the data folder and
// the name with its parent parts applied; "" when it would leave the game
// folder (Is_Safe_Path).
std::string Graphic_Path(const std::string& name);
