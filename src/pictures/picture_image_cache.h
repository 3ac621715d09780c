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
  std::map<std::string, int32_t> release_candidates;
  std::map<std::string, int32_t> last_users;
  // Movie names that could not be decoded: reported once, not again.
  std::set<std::string> failed_movies;

  // Removes entry i from every table; deletes its graphs unless it is a
  // screenshot, whose graphs belong to the screen state.
  void Erase_Entry(size_t i);
  // Deletes every graph and empties every table (the failed movies stay).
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
// The key of a file named from the game folder (a screen capture's file).
std::string Game_File_Image_Key(const std::string& file);
// Deletes every cached image of the name's key and makes the pictures that
// show it load it again.
void Release_Cached_Image(const std::string& name);
// The same for a file named from the game folder, just written anew.
void Release_Cached_Game_File(const std::string& file);
// After a graphics reset: mode 0 reloads into the existing handles, 1 deletes
// and loads again.
void Reload_Picture_Images(int mode);
