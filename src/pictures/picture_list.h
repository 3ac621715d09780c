// The numbered pictures of the running game, sorted by picture number, with
// the entries that apply one picture operation to a range of numbers and the
// list-wide passes of the frame: update, drawing by layer, reload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pictures/picture.h"
#include "pictures/picture_image_cache.h"

// The widest range of picture numbers one operation may show; a wider one is
// reported and refused, so numbers from variables cannot exhaust memory.
constexpr int64_t Picture_Range_Limit = 100000;

struct Picture_List {
  std::vector<Picture> pictures; // sorted by id, no two alike
  int32_t indexed_count = 0;     // list size when the list was last settled

  // Empties the list; with `release_images` also deletes every cached image
  // and the graphs the pictures own alone.
  void Clear(bool release_images);
  // The first position whose picture number is at least `id`.
  int32_t Find_Position(int32_t id) const;
  // The picture numbered `id`, or null.
  Picture* Find(int32_t id);
  void Rebuild_Picture_Index() { indexed_count = int32_t(pictures.size()); }
  // The picture list's part of a save file at the save cursor
  // (picture_save_part.cpp). More than 32,767 pictures are refused.
  // Read_Save fetches the images again with `load_images` (a load into the
  // running game); false (the cursor overrun) when the part is damaged.
  void Write_Save();
  bool Read_Save(bool load_images);

  bool operator==(const Picture_List&) const = default;
};

// Bytes of the strings the pictures keep, as the strings' total counts them:
// texts (a string picture keeps its text three times: as set, as laid out
// last and the copy drawn), image names and the texts of delayed operations.
size_t Picture_String_Bytes(const Picture_List& list);

// The name of picture n: the text of a string picture, the file name of any
// other, "<<NotFound>>" when there is no picture n. Held by the picture
// until it changes.
const std::string& Get_Picture_Name(int32_t id);

// Range entries (first and last are ordered by the caller).
void Show_Pictures(int32_t first, int32_t last, const std::string& name, int divisions_x, int divisions_y,
                   int x, int y, int pattern, int opacity, int flags, int frames, int zoom_x, int zoom_y,
                   int angle, int anchor, int colour, int delay, int relative, int window_flag);
void Show_Pictures_Free_Transform(int32_t first, int32_t last, const std::string& name, int divisions_x,
                                  int divisions_y, const int corners[8], int pattern, int opacity, int flags,
                                  int frames, int zoom_x, int zoom_y, int angle, int anchor, int colour,
                                  int delay, int relative);
void Show_Text_Pictures(int32_t first, int32_t last, const std::string& text, int x, int y, int pattern,
                        int opacity, int flags, int frames, int zoom_x, int zoom_y, int angle, int anchor,
                        int colour, int delay, int relative);
void Move_Pictures(int32_t first, int32_t last, int x, int y, int pattern, int opacity, int blend, int frames,
                   int zoom_x, int zoom_y, int angle, int colour, int delay, int relative);
void Move_Pictures_Free_Transform(int32_t first, int32_t last, const int corners[8], int pattern, int opacity,
                                  int blend, int frames, int zoom_x, int zoom_y, int angle, int colour,
                                  int delay, int relative);
void Erase_Pictures(int32_t first, int32_t last, int frames, int delay, int colour);
void Reset_Picture_Delays(int32_t first, int32_t last);
// Codes 15 (copy) and 16 (move) of one picture onto the range, 1001/1002 mask use.
void Apply_Picture_Effect(int32_t first, int32_t last, int code, int a, int b, int c, int d);
void Copy_Picture_To_Range(int32_t first, int32_t last, int32_t source_id, bool move);
// -1 for an absent picture (0 for query 9, "shown").
int Get_Picture_Property(int32_t id, int query);

void Update_Pictures();
// Layer -2: numbers to -100,000; -1: -99,999 to -1; 0: 0 to 99,999; 1: 100,000 and above.
void Draw_Picture_Layer(int layer);
