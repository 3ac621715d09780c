// The numbered pictures, their image cache and their per-frame update and
// drawing, as the runtime shell and the save files reach them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Picture {
  int32_t id = 0;      // picture number
  double x = 0, y = 0; // position in game pixels
  int16_t anchor = 0;  // 0..6
  int32_t width = 0, height = 0;
  bool is_text = false;
  bool is_window = false; // drawn as a message-window frame
  std::string text, file_name;
  bool free_transform = false;
  double corner_x[4] = {0, 0, 0, 0}, corner_y[4] = {0, 0, 0, 0};
  int32_t opacity = 255;
  int32_t angle = 0;
  double zoom_x = 100, zoom_y = 100; // percent
  int32_t countdown = 0, length = 0; // frames left of the motion and its delay
  int32_t drawn_opacity = 0;
  int32_t shown_by[4] = {0, 0, 0, 0}; // map, event, common event, line
  int32_t moved_by[4] = {0, 0, 0, 0};

  // Property 8: 1 when the mouse cursor is over the picture.
  int Get_Property(int which) const;

  bool operator==(const Picture&) const = default;
};

struct Picture_List {
  std::vector<Picture> pictures; // in list order
  int count = 0;

  // Empties the list; with flag 1 also deletes every cached picture image.
  void Clear(int flag);
  // Part 5 of a save file at the save cursor.
  void Write_Save();
  void Read_Save(bool live);

  bool operator==(const Picture_List&) const = default;
};

// The name of picture n: the text of a string picture, the file name of any
// other, "<<NotFound>>" when there is no picture n.
std::string Get_Picture_Name(int32_t id);

void Update_Pictures();
// Layer 0: pictures 0 to 99,999; layer 1: 100,000 and above.
void Draw_Picture_Layer(int layer);

// The loaded picture image file names.
struct Picture_Image_Cache {
  std::vector<std::string> names;

  bool operator==(const Picture_Image_Cache&) const = default;
};
// The live instance is in shell/globals.h.

void Release_Cached_Image(const std::string& name);
// After a graphics reset: mode 0 reloads into the existing handles, 1 deletes
// and loads again.
void Reload_Picture_Images(int mode);
