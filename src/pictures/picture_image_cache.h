// The images pictures share: one graph per (name, divisions across, divisions
// down) with its derived cells. A picture that stops showing a name marks it;
// once per frame the purge deletes marked images that no picture shows.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

struct Picture_Image_Cache {
  std::vector<std::string> names; // relative to the data folder, or "<SCREENSHOT>" / "<MAP_SCREENSHOT>"
  std::vector<int32_t> divisions_x, divisions_y;
  std::vector<int32_t> graphs;
  std::vector<std::vector<int32_t>> cell_graphs;
  std::vector<int32_t> kinds; // bit 0 movie, bit 1 looping movie
  std::vector<int32_t> image_widths, image_heights;
  std::vector<int32_t> cell_widths, cell_heights;
  // Where each image was read from when its name is a link to another file
  // (Image_Read_Location), else empty.
  std::vector<std::string> read_from;
  std::map<std::string, int32_t> release_candidates;
  std::map<std::string, int32_t> last_users;
  // Names whose file failed to load (not there, unreadable, no image, a
  // movie that cannot be decoded, a tag no picture knows) and was reported
  // since the cache was last cleared. Shown again (a status display shows
  // its pictures every frame), such a name is looked for again, but its
  // failure is not reported again.
  std::set<std::string> failed_names;
  // Files written anew since the cache last looked: on-disk paths as the
  // file layer's change notices name them, in capitals. Noted from any
  // thread under the lock of Note_Changed_Picture_File.
  std::set<std::string> changed_files;
  // The graphic cache's remakes when the string pictures last measured their
  // texts: an image in a text may have been made again since.
  uint32_t graphic_remakes = 0;

  // Removes entry i from every table; deletes its graphs unless it is a
  // screenshot, whose graphs belong to the screen state.
  void Erase_Entry(size_t i);
  // Deletes every graph and empties every table, the failed names too.
  void Clear();

  bool operator==(const Picture_Image_Cache&) const = default;
};
// The live instance is in shell/globals.h.

// The screenshot names, whose graphs the screen state owns.
bool Is_Screenshot_Name(const std::string& name);
// Mode -1: the name is in use again; 0: picture `id` stopped using it; other:
// a release candidate without an owner.
void Mark_Image_Name(const std::string& name, int mode, int32_t id);
void Purge_Unused_Images();
// The key the cache knows an image name (from the data folder) by: the file
// it names, from the game folder, "/" between the parts, in capitals. Every
// way of writing one file ("Picture\a.png", "picture/A.PNG",
// "../Data/Picture/a.png") has one key; a screenshot name is its own key; a
// name that leaves the game folder (or names nothing) has the key "".
std::string Picture_Image_Key(const std::string& name);
// Deletes every cached image of the name's key and makes the pictures that
// show it load it again.
void Release_Cached_Image(const std::string& name);
// Takes note of a file the file layer changed (its on-disk path; gone: no
// file is left there). From any thread: nothing of the cache is touched.
void Note_Changed_Picture_File(const std::string& path, bool gone);
// The files written anew since the last look (a screen capture, a copy, a
// download, any file written over an image): each is released as
// Release_Cached_Image releases it, so every picture that shows it, and
// every later show, loads what the file holds now. A file that went stays
// shown. The graphic cache takes its own first (Take_Changed_Graphic_Files),
// and the string pictures measure their texts again when it made an image
// again.
// Every load of an image and every frame's picture update begin with it.
void Take_Changed_Picture_Files();
// After a graphics reset: mode 0 reloads into the existing handles, 1 deletes
// and loads again.
void Reload_Picture_Images(int mode);
