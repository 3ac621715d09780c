#include "pictures/picture_list.h"

#include <algorithm>

#include "catalog/message_catalog.h"
#include "data/string_bytes.h"
#include "pictures/mask_layer.h"
#include "pictures/picture_map_view.h"
#include "platform/process.h"
#include "shell/error_display.h"
#include "shell/globals.h"
#include "text/long_text.h"
#include "variables/variable_store.h"

void Picture_List::Clear(bool release_images) {
  if (release_images) {
    // The filter copies and private reloads belong to the pictures alone.
    for (Picture& p : pictures) p.Release_Own_Graphs();
    The_Picture_Image_Cache.Clear();
  }
  pictures.clear();
  indexed_count = 0;
}

int32_t Picture_List::Find_Position(int32_t id) const {
  auto it = std::lower_bound(pictures.begin(), pictures.end(), id,
                             [](const Picture& p, int32_t value) { return p.id < value; });
  return int32_t(it - pictures.begin());
}

Picture* Picture_List::Find(int32_t id) {
  int32_t at = Find_Position(id);
  return size_t(at) < pictures.size() && pictures[size_t(at)].id == id ? &pictures[size_t(at)] : nullptr;
}

const std::string& Get_Picture_Name(int32_t id) {
  static const std::string not_found = "<<NotFound>>";
  const Picture* p = The_Picture_List.Find(id);
  if (!p) return not_found;
  return p->is_text ? p->text_box.source : p->file_name;
}

namespace {

void Mark_Location(int32_t* where) {
  where[0] = Current_Map_View().map_id;
  where[1] = Current_Map_Event_Id;
  where[2] = Current_Common_Event_Id;
  where[3] = Current_Line;
}

// A show of 10,000 numbers or more is warned about; a range wider than the
// limit is refused: the numbers come from variables, and a range of billions
// would exhaust memory.
bool Range_Allowed(int32_t first, int32_t last, bool warn) {
  const int64_t span = int64_t(last) - int64_t(first);
  if (span < 10000) return true;
  if (warn)
    Show_Error_Box(
        true,
        Message_Text(u"[ピクチャ表示] "
                     u"10000枚以上のピクチャを同時表示しようとしています！　クラッシュの危険性があります！"),
        std::to_string(first) + " - " + std::to_string(last), Get_Error_Location_Text());
  return span < Picture_Range_Limit;
}

size_t Text_Bytes(const Picture& p) {
  return Held_String_Bytes(p.text_box.text) + Held_String_Bytes(p.text_box.source) +
         Held_String_Bytes(p.text_box.source_copy);
}

size_t Held_Bytes(const Picture& p) {
  size_t n = Text_Bytes(p) + Held_String_Bytes(p.previous_file_name) + Held_String_Bytes(p.file_name) +
             Held_String_Bytes(p.image_name);
  for (const std::vector<std::string>& texts : p.delay_texts)
    for (const std::string& text : texts) n += Held_String_Bytes(text);
  return n;
}

// True when the pictures first..last may keep `each` bytes of strings more
// apiece, in place of what `replaced` (when given) counts in those already
// there: the strings' total has room (else refused with its report).
bool Range_Has_Room(int32_t first, int32_t last, size_t each, size_t (*replaced)(const Picture&)) {
  size_t old = 0;
  const Picture_List& list = The_Picture_List;
  for (size_t at = size_t(list.Find_Position(first)); replaced && at < list.pictures.size(); at++) {
    if (list.pictures[at].id > last) break;
    old += replaced(list.pictures[at]);
  }
  return Held_Strings_Within_Limit(old, size_t(int64_t(last) - first + 1) * each);
}

// Shows first..last (ordered here) with `setup`; a range of string pictures
// keeps `held_each` bytes of text apiece, `replaces_text` when the setup
// takes the place of the pictures' texts (it does not when delayed). A long
// range stops between pictures when the program is asked to end.
template <typename Setup>
void Show_Range(int32_t first, int32_t last, Setup setup, size_t held_each = 0, bool replaces_text = false) {
  if (first > last) std::swap(first, last);
  if (!Range_Allowed(first, last, true)) return;
  if (held_each > 0 && !Range_Has_Room(first, last, held_each, replaces_text ? &Text_Bytes : nullptr)) return;
  Picture_List& list = The_Picture_List;
  size_t p = size_t(list.Find_Position(first));
  for (int64_t k = 0; k <= int64_t(last) - first; k++) {
    if (k > 0 && !Process_Work_Goes_On()) break;
    const int32_t id = int32_t(first + k);
    const size_t at = p + size_t(k);
    if (at >= list.pictures.size() || list.pictures[at].id != id) {
      list.pictures.insert(list.pictures.begin() + long(at), Picture());
      list.pictures[at].id = id;
    }
    setup(list.pictures[at]);
    Mark_Location(list.pictures[at].shown_by);
  }
  list.Rebuild_Picture_Index();
}

template <typename Operation> void Each_In_Range(int32_t first, int32_t last, Operation operation) {
  if (first > last) std::swap(first, last);
  Picture_List& list = The_Picture_List;
  for (size_t at = size_t(list.Find_Position(first)); at < list.pictures.size(); at++) {
    Picture& p = list.pictures[at];
    if (p.id > last) break;
    operation(p);
  }
}

} // namespace

size_t Picture_String_Bytes(const Picture_List& list) {
  size_t n = 0;
  for (const Picture& p : list.pictures) n += Held_Bytes(p);
  return n;
}

void Show_Pictures(int32_t first, int32_t last, const std::string& name, int dx, int dy, int x, int y,
                   int pattern, int opacity, int flags, int frames, int zoom_x, int zoom_y, int angle,
                   int anchor, int colour, int delay, int relative, int window_flag) {
  Show_Range(first, last, [&](Picture& p) {
    p.Setup(dx, dy, x, y, pattern, opacity, flags, frames, zoom_x, zoom_y, angle, anchor, colour, delay,
            relative, window_flag ? 4 : 0, name);
  });
}

void Show_Pictures_Free_Transform(int32_t first, int32_t last, const std::string& name, int dx, int dy,
                                  const int k[8], int pattern, int opacity, int flags, int frames, int zoom_x,
                                  int zoom_y, int angle, int anchor, int colour, int delay, int relative) {
  Show_Range(first, last, [&](Picture& p) {
    p.Setup_Free_Transform(dx, dy, k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7], pattern, opacity, flags,
                           frames, zoom_x, zoom_y, angle, anchor, colour, delay, relative, 5, name);
  });
}

void Show_Text_Pictures(int32_t first, int32_t last, const std::string& text, int x, int y, int pattern,
                        int opacity, int flags, int frames, int zoom_x, int zoom_y, int angle, int anchor,
                        int colour, int delay, int relative) {
  // Set up, a string picture keeps its text three times; delayed, once until
  // it runs, but counted as it will be kept.
  Show_Range(
      first, last,
      [&](Picture& p) {
        // Each keeps a copy of its own, made in pieces: asked to end
        // meanwhile, the picture stays as it was.
        std::string own;
        if (!Copy_Long_Text(own, text)) return;
        p.Setup_Text(x, y, pattern, opacity, flags, frames, zoom_x, zoom_y, angle, anchor, colour, delay,
                     relative, std::move(own));
      },
      3 * text.size(), delay < 1);
}

void Move_Pictures(int32_t first, int32_t last, int x, int y, int pattern, int opacity, int blend, int frames,
                   int zoom_x, int zoom_y, int angle, int colour, int delay, int relative) {
  Each_In_Range(first, last, [&](Picture& p) {
    p.Move(x, y, pattern, opacity, blend, frames, zoom_x, zoom_y, angle, colour, delay, relative);
    Mark_Location(p.moved_by);
  });
}

void Move_Pictures_Free_Transform(int32_t first, int32_t last, const int k[8], int pattern, int opacity,
                                  int blend, int frames, int zoom_x, int zoom_y, int angle, int colour,
                                  int delay, int relative) {
  Each_In_Range(first, last, [&](Picture& p) {
    p.Move_Free_Transform(k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7], pattern, opacity, blend, frames,
                          zoom_x, zoom_y, angle, colour, delay, relative);
    Mark_Location(p.moved_by);
  });
}

void Erase_Pictures(int32_t first, int32_t last, int frames, int delay, int colour) {
  Each_In_Range(first, last, [&](Picture& p) { p.Erase(frames, delay, colour); });
}

void Reset_Picture_Delays(int32_t first, int32_t last) {
  Each_In_Range(first, last, [](Picture& p) {
    p.delay_queue.clear();
    p.delay_texts.clear();
  });
}

void Apply_Picture_Effect(int32_t first, int32_t last, int code, int a, int b, int c, int d) {
  if (code == 15 || code == 16) {
    Copy_Picture_To_Range(first, last, a, code == 16);
    return;
  }
  if (code == 1001 || code == 1002) {
    Each_In_Range(first, last, [code](Picture& p) { p.use_mask = code == 1001 ? 1 : 0; });
    return;
  }
  Each_In_Range(first, last, [&](Picture& p) { p.Apply_Effect(code, a, b, c, d); });
}

void Copy_Picture_To_Range(int32_t first, int32_t last, int32_t source_id, bool move) {
  Picture_List& list = The_Picture_List;
  if (first > last) std::swap(first, last);
  const Picture* found = list.Find(source_id);
  if (!found || (first == last && last == source_id)) return;
  if (!Range_Allowed(first, last, false)) return;
  if (!Range_Has_Room(first, last, Held_Bytes(*found), &Held_Bytes)) return;
  Picture copy = *found;
  // The copy starts from the source's own image: a filter copy belongs to
  // the source alone, and a private reload too.
  if (copy.filter_graph != -1) {
    copy.graph = copy.filter_source_graph;
    copy.cell_graphs = copy.filter_cell_graphs;
  }
  copy.filter_graph = copy.filter_source_graph = -1;
  copy.filter_cell_graphs.clear();
  copy.private_graph = 0;
  copy.private_cell_graphs.clear();
  if (move) list.Find(source_id)->Erase(0, 0, 0);
  int64_t k = 0, n = int64_t(last) - first + 1;
  size_t at = size_t(std::max(list.Find_Position(first) - 1, 0));
  while (n > 0 && at <= list.pictures.size()) {
    if (k > 0 && !Process_Work_Goes_On()) break;
    const int32_t id = int32_t(first + k);
    const bool replace = at < list.pictures.size() && list.pictures[at].id == id;
    if (replace || at >= list.pictures.size() || list.pictures[at].id > last ||
        list.pictures[at].id >= first) {
      Picture placed = copy;
      placed.id = id;
      // Each copy filters a copy of its own.
      placed.Reapply_Filters();
      Mark_Location(placed.shown_by);
      if (replace) {
        // The picture of that number goes at once, with its queue and the
        // graphs it owns, so no show or delayed setup finds two pictures of
        // one number; its image is left to the purge.
        Picture& old = list.pictures[at];
        old.Release_Own_Graphs();
        Mark_Image_Name(old.image_name, 1, -1);
        old = std::move(placed);
      } else {
        list.pictures.insert(list.pictures.begin() + long(at), std::move(placed));
      }
      k++, n--;
    }
    at++;
  }
}

int Get_Picture_Property(int32_t id, int query) {
  Picture* p = The_Picture_List.Find(id);
  if (!p) return query == 9 ? 0 : -1;
  return p->Get_Property(query);
}

void Update_Pictures() {
  Take_Changed_Picture_Files();
  Picture_List& list = The_Picture_List;
  for (Picture& p : list.pictures) p.Update();
  // An erased picture with no queued operation left is dropped; the others keep their order.
  std::erase_if(list.pictures, [](const Picture& p) {
    if (!(p.erase_pending && p.delay_queue.empty())) return false;
    const_cast<Picture&>(p).Release_Own_Graphs();
    return true;
  });
  list.Rebuild_Picture_Index();
  Purge_Unused_Images();
}

void Draw_Picture_Layer(int layer) {
  int64_t low, high;
  switch (layer) {
  case -2: low = INT32_MIN, high = -100000; break;
  case -1: low = -99999, high = -1; break;
  case 0: low = 0, high = 99999; break;
  case 1: low = 100000, high = INT32_MAX; break;
  default: low = 1, high = 0; break;
  }
  for (Picture& p : The_Picture_List.pictures)
    if (p.id >= low && p.id <= high) p.Draw(1);
  Set_Mask_Use(-1);
}
