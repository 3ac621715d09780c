// The graph table, soft images, draw targets, the drawing state and the mask
// screen.
#include <algorithm>
#include <cstring>
#include <deque>
#include <unordered_map>

#include "platform/graph.h"
#include "platform/graph_internal.h"

// Keeps graphs, soft images and mask images in three maps whose integer handles all come from one
// table, beside the back buffer, the mask screen and the current drawing state. A graph entry is a
// window into a shared pixel store, so regions can view the same pixels as their source. Loading
// reads and decodes an image, then registers its store under a new handle. Drawing and copying
// look up the target held in Draw_State_Now through Current_Surface, and the mask screen takes its
// size from the back buffer, which needs a store first. Graph and soft image pixels are
// premultiplied; conversion happens where single colours are read out.
Draw_State Draw_State_Now;

namespace {

// Handles: the slot in the low bits (1..262,143), its generation in the 13
// bits above (0..8,191), so that every handle is positive and never 0.
constexpr int Slot_Bits = Handle_Slot_Bits;
constexpr uint32_t Slot_Count = 1u << Slot_Bits;
constexpr uint32_t Generation_Count = 1u << (31 - Slot_Bits);
// Freed slots that wait before the first of them is taken again: a deleted
// handle comes back only after Resting_Slots x Generation_Count deletions.
constexpr std::size_t Resting_Slots = 65536;

// The generation list starts with one entry for slot 0, so the first handle given is 1. Graphs,
// soft images and masks all draw from this table, so a live handle of one kind is not also a live
// handle of another.
struct Handle_Table {
  std::vector<uint16_t> generation{0}; // per slot; slot 0 is never given
  std::deque<uint32_t> freed;          // slots in the order they were freed
  int Take() {
    uint32_t slot = 0;
    // A freed slot is reused once 65,536 are waiting, or earlier when no new slot can be added.
    // Otherwise the table grows, which keeps old handles invalid for longer.
    if (!freed.empty() && (freed.size() >= Resting_Slots || generation.size() >= Slot_Count)) {
      slot = freed.front();
      freed.pop_front();
    } else if (generation.size() < Slot_Count) {
      slot = uint32_t(generation.size());
      generation.push_back(0);
    } else {
      // Reached when all 262,143 slots are in use and none is waiting.
      return -1;
    }
    // Slot 5 in generation 1 gives 1 << 18 | 5 = 262149; in generation 0 it gives plain 5.
    return int(uint32_t(generation[slot]) << Slot_Bits | slot);
  }
  // Callers remove the entry from its map and release its handle once per deletion. The generation
  // inside the handle is not compared with the slot's, so a second release would queue the slot
  // twice.
  void Give_Back(int handle) {
    const uint32_t slot = uint32_t(handle) & (Slot_Count - 1);
    if (handle <= 0 || slot == 0 || slot >= generation.size()) return;
    // Raised on release, so the next handle for this slot differs from the old one. After 8191 it
    // wraps to 0.
    generation[slot] = uint16_t((generation[slot] + 1) % Generation_Count);
    freed.push_back(slot);
  }
};
Handle_Table handles;

std::unordered_map<int, Graph_Entry> graphs;

struct Soft_Image {
  std::vector<uint32_t> pixels; // premultiplied
  int width = 0, height = 0;
};
std::unordered_map<int, Soft_Image> soft_images;

struct Mask_Image {
  std::vector<uint8_t> values; // 0 lets through, 1 masks
  int width = 0, height = 0;
};
std::unordered_map<int, Mask_Image> mask_images;

// The back buffer, draw target -2.
Graph_Entry back_buffer;

// The mask screen, back-buffer sized; empty when not created.
std::vector<uint8_t> mask_screen;
// The back buffer's size at the time the mask screen was created; rows of mask_screen are
// mask_width bytes apart.
int mask_width = 0, mask_height = 0;

bool Valid_Size(int width, int height) {
  return width > 0 && height > 0 && width <= Graph_Max_Side && height <= Graph_Max_Side;
}

// Clips a rectangle to 0..width, 0..height; false when nothing is left.
bool Clip_Rect(int& x1, int& y1, int& x2, int& y2, int width, int height) {
  // x2 and y2 are exclusive. On a width of 8, -5..10 becomes 0..8, while 9..12 becomes 9..8 and
  // counts as empty. The arguments are changed in place, even when the result is false.
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, width);
  y2 = std::min(y2, height);
  return x1 < x2 && y1 < y2;
}

} // namespace

// The views point into the store's pixels, so callers drop them before the store is replaced or
// the entry is erased.
void Graph_Entry::Drop_Views() {
  view_alpha.reset();
  view_opaque.reset();
}

uint32_t Premultiply(uint32_t argb) {
  uint32_t a = argb >> 24;
  if (a == 255) return argb;
  // Every fully transparent pixel becomes plain 0, whatever its colour was.
  if (a == 0) return 0;
  uint32_t r = Mul_255((argb >> 16) & 255, a), g = Mul_255((argb >> 8) & 255, a), b = Mul_255(argb & 255, a);
  return (a << 24) | (r << 16) | (g << 8) | b;
}

// Divides each channel by alpha, rounding to nearest: alpha 128 with channel 64 gives (64 * 255 +
// 64) / 128 = 128. Alpha 0 holds no colour to recover, so the result is 0.
uint32_t Unpremultiply(uint32_t argb) {
  uint32_t a = argb >> 24;
  if (a == 255 || a == 0) return a == 0 ? 0 : argb;
  // A channel larger than its alpha would give more than 255 and spill into the neighbouring
  // channel's bits, hence the limit.
  auto un = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
  return (a << 24) | (un((argb >> 16) & 255) << 16) | (un((argb >> 8) & 255) << 8) | un(argb & 255);
}

// Out-of-range channels are clamped and the top byte stays 0: (300, -5, 16) gives 0xFF0010.
unsigned int Color_From_Rgb(int r, int g, int b) {
  auto c = [](int v) { return unsigned(std::clamp(v, 0, 255)); };
  return (c(r) << 16) | (c(g) << 8) | c(b);
}

int Next_Handle() { return handles.Take(); }

void Release_Handle(int handle) { handles.Give_Back(handle); }

std::shared_ptr<Pixel_Store> Make_Store(int width, int height, uint32_t fill) {
  auto store = std::make_shared<Pixel_Store>();
  store->width = width;
  store->height = height;
  // The product is taken in size_t so that it cannot overflow int. The fill value is stored as it
  // is, so it must already be premultiplied.
  store->pixels.assign(std::size_t(width) * height, fill);
  return store;
}

int Add_Graph(Graph_Entry entry) {
  int handle = Next_Handle();
  // With no handle left the entry is dropped here, and its share of the store goes with it.
  if (handle == -1) return -1;
  graphs.emplace(handle, std::move(entry));
  return handle;
}

// Zero and negative values, including the -1 of a failed creation and the back buffer's number,
// give null. The pointer stays good while other graphs are added, but not after this one is
// deleted.
Graph_Entry* Find_Graph(int handle) {
  if (handle <= 0) return nullptr;
  auto it = graphs.find(handle);
  return it == graphs.end() ? nullptr : &it->second;
}

// --- Back buffer ------------------------------------------------------------

Graph_Entry& Back_Buffer_Entry() { return back_buffer; }

bool Mask_Screen_Exists() { return !mask_screen.empty(); }

// --- Graph handles ------------------------------------------------------------

namespace {

int Add_Loaded(std::shared_ptr<Pixel_Store> store, bool use_alpha) {
  // A failed decode arrives here as a null store and becomes -1 for the caller.
  if (!store) return -1;
  // Sets the alpha byte alone and leaves the premultiplied colour: half transparent white
  // 0x80808080 turns into opaque grey 0xFF808080, as if laid over black.
  if (!use_alpha)
    for (auto& p : store->pixels) p |= 0xFF000000u;
  Graph_Entry entry;
  entry.width = store->width;
  entry.height = store->height;
  entry.store = std::move(store);
  return Add_Graph(std::move(entry));
}

// Replaces the pixels of a live graph with a decoded image.
int Replace_Pixels(int graph, std::shared_ptr<Pixel_Store> store) {
  Graph_Entry* entry = Find_Graph(graph);
  if (!entry || !store) return -1;
  entry->Drop_Views();
  if (entry->store && entry->x0 == 0 && entry->y0 == 0 && entry->store->width == store->width &&
      entry->store->height == store->height) {
    // Copied in place: regions of it and their pixman views keep pointing here.
    std::copy(store->pixels.begin(), store->pixels.end(), entry->store->pixels.begin());
  } else {
    // Graphs that share the old store keep it alive and go on showing the old pixels.
    entry->store = std::move(store);
    entry->x0 = entry->y0 = 0;
  }
  // Read from the entry's own store, because the store argument has been moved from in one of the
  // two branches.
  entry->width = entry->store->width;
  entry->height = entry->store->height;
  return 0;
}

} // namespace

int Graph_Load(const std::string& path, int) {
  std::vector<uint8_t> bytes;
  if (!Read_Whole_File(path, &bytes)) return -1;
  return Add_Loaded(Decode_Image(bytes.data(), bytes.size()), true);
}

int Graph_Create_From_Image_Memory(const void* bytes, std::size_t size, int, int, int use_alpha, int) {
  if (!bytes) return -1;
  return Add_Loaded(Decode_Image(static_cast<const uint8_t*>(bytes), size), use_alpha != 0);
}

int Graph_Reload(const std::string& path, int graph, int) {
  // An unknown handle fails before the file is read. If reading or decoding fails later, the graph
  // keeps its old pixels.
  if (!Find_Graph(graph)) return -1;
  std::vector<uint8_t> bytes;
  if (!Read_Whole_File(path, &bytes)) return -1;
  return Replace_Pixels(graph, Decode_Image(bytes.data(), bytes.size()));
}

int Graph_Recreate_From_Image_Memory(const void* bytes, std::size_t size, int graph) {
  if (!bytes || !Find_Graph(graph)) return -1;
  return Replace_Pixels(graph, Decode_Image(static_cast<const uint8_t*>(bytes), size));
}

int Graph_Load_Blend(const std::string& path) {
  int handle = Graph_Load(path);
  // A failed load gives -1, which Find_Graph answers with null, so the failure passes through
  // unchanged.
  if (Graph_Entry* entry = Find_Graph(handle)) entry->is_blend = true;
  return handle;
}

int Graph_Make_Drawable(int width, int height, int alpha) {
  if (!Valid_Size(width, height)) return -1;
  Graph_Entry entry;
  // With alpha the graph starts fully transparent, without it opaque black.
  entry.store = Make_Store(width, height, alpha ? 0u : 0xFF000000u);
  entry.width = width;
  entry.height = height;
  entry.drawable = true;
  entry.alpha = alpha != 0;
  return Add_Graph(std::move(entry));
}

// The flag is the reverse of the one Graph_Make_Drawable takes.
int Graph_Make(int width, int height, int no_alpha) {
  return Graph_Make_Drawable(width, height, no_alpha ? 0 : 1);
}

// Brings an existing graph back to the state of a new drawable without alpha, keeping its handle
// and memory. It returns -1 and changes nothing unless the graph matches that size and kind and is
// the sole owner of its whole store.
int Graph_Clear_Drawable(int graph, int width, int height) {
  Graph_Entry* entry = Find_Graph(graph);
  // A store shared with a region or with another graph is not its own.
  if (!entry || !entry->store || !entry->drawable || entry->alpha || entry->is_blend || entry->x0 != 0 ||
      entry->y0 != 0 || entry->width != width || entry->height != height || entry->store->width != width ||
      entry->store->height != height || entry->store.use_count() != 1)
    return -1;
  std::fill(entry->store->pixels.begin(), entry->store->pixels.end(), 0xFF000000u);
  return 0;
}

// Makes a window on the source's store without copying pixels, so drawing into either shows in the
// other. The store lives until the last graph using it is gone.
int Graph_Derive_Region(int x, int y, int width, int height, int source) {
  Graph_Entry* src = Find_Graph(source);
  if (!src) return -1;
  if (width <= 0 || height <= 0) return -1;
  int x1 = x, y1 = y;
  // The sum is made in 64 bits, since x + width may pass the int range, and is limited to the
  // source before narrowing.
  int x2 = int(std::min<int64_t>(int64_t(x) + width, src->width));
  int y2 = int(std::min<int64_t>(int64_t(y) + height, src->height));
  if (!Clip_Rect(x1, y1, x2, y2, src->width, src->height)) return -1;
  Graph_Entry entry;
  entry.store = src->store;
  // Offsets add up for a region of a region: a source at x0 = 16 with x1 = 8 starts at column 24
  // of the store.
  entry.x0 = src->x0 + x1;
  entry.y0 = src->y0 + y1;
  entry.width = x2 - x1;
  entry.height = y2 - y1;
  entry.drawable = src->drawable;
  entry.alpha = src->alpha;
  entry.is_blend = src->is_blend;
  return Add_Graph(std::move(entry));
}

int Graph_Get_Size(int graph, int* width, int* height) {
  const Graph_Entry* entry = graph == Back_Buffer_Screen ? &back_buffer : Find_Graph(graph);
  if (!entry || !entry->store) return -1;
  if (width) *width = entry->width;
  if (height) *height = entry->height;
  return 0;
}

int Graph_Is_Opaque(int graph) {
  const Graph_Entry* entry = graph == Back_Buffer_Screen ? &back_buffer : Find_Graph(graph);
  if (!entry || !entry->store) return -1;
  for (int y = 0; y < entry->height; ++y) {
    const uint32_t* row = entry->Row(y);
    // ANDs a whole row together, so the top byte stays 255 only if every alpha in it is 255; a
    // single 254 makes it smaller than the start value. Checking per row allows an early exit.
    uint32_t all = 0xFF000000u;
    for (int x = 0; x < entry->width; ++x) all &= row[x];
    if (all < 0xFF000000u) return 0;
  }
  return 1;
}

// Regions derived from this graph keep the shared store alive. If the graph is the draw target,
// the target keeps the dead handle and Current_Surface fails until another is set.
int Graph_Delete(int graph, int) {
  auto it = graph > 0 ? graphs.find(graph) : graphs.end();
  if (it == graphs.end()) return -1;
  it->second.Drop_Views();
  graphs.erase(it);
  Release_Handle(graph);
  return 0;
}

int Graph_Delete_All(int) {
  for (auto& [handle, entry] : graphs) {
    entry.Drop_Views();
    // Releasing touches the handle table alone, so the map can be walked here and emptied
    // afterwards.
    Release_Handle(handle);
  }
  graphs.clear();
  return 0;
}

int Graph_Get_Handle_Count() { return int(graphs.size()); }

// The comma expression stores the value and returns 0. Draw_Reset_State carries the three options
// over.
int Graph_Set_Create_Option_A(int value) { return Draw_State_Now.create_option_a = value, 0; }
int Graph_Set_Create_Option_B(int value) { return Draw_State_Now.create_option_b = value, 0; }
int Graph_Set_Create_Option_C(int value) { return Draw_State_Now.create_option_c = value, 0; }

uint32_t Graph_Get_Pixel(int graph, int x, int y) {
  const Graph_Entry* entry = graph == Back_Buffer_Screen ? &back_buffer : Find_Graph(graph);
  // Outside the graph, or with an unknown handle, the result is 0, which is also what a fully
  // transparent pixel gives.
  if (!entry || !entry->store || x < 0 || y < 0 || x >= entry->width || y >= entry->height) return 0;
  return Unpremultiply(entry->Row(y)[x]);
}

// The view borrows the store's premultiplied pixels and must not outlive them; an unknown handle
// gives an empty view.
Pixel_View Graph_View(int graph) {
  const Graph_Entry* entry = graph == Back_Buffer_Screen ? &back_buffer : Find_Graph(graph);
  if (!entry || !entry->store) return {};
  return {entry->Row(0), entry->width, entry->height, entry->Pitch()};
}

namespace {

int Encode_Rect(const Graph_Entry* entry, int x1, int y1, int x2, int y2, std::vector<uint8_t>& bytes,
                bool png, int level_or_quality, bool flag) {
  // Cleared first, so a bad graph or an empty rectangle leaves no old data behind.
  bytes.clear();
  if (!entry || !entry->store) return -1;
  // A rectangle wholly outside is a failure here, unlike in Screen_Clear_Rect, because there is
  // nothing to encode.
  if (!Clip_Rect(x1, y1, x2, y2, entry->width, entry->height)) return -1;
  const uint32_t* origin = entry->Row(y1) + x1;
  bool ok =
      png ? Encode_Png_Bytes(bytes, origin, x2 - x1, y2 - y1, entry->Pitch(), level_or_quality, entry->alpha)
          : Encode_Jpeg_Bytes(bytes, origin, x2 - x1, y2 - y1, entry->Pitch(), level_or_quality, flag);
  return ok ? 0 : -1;
}

// Unlike Current_Surface, this does not ask for the target to be drawable, since encoding just
// reads it.
const Graph_Entry* Target_Entry() {
  return Draw_State_Now.target == Back_Buffer_Screen ? &back_buffer : Find_Graph(Draw_State_Now.target);
}

} // namespace

int Graph_Encode_Png(int graph, int x1, int y1, int x2, int y2, std::vector<uint8_t>& bytes, int level) {
  return Encode_Rect(graph == Back_Buffer_Screen ? &back_buffer : Find_Graph(graph), x1, y1, x2, y2, bytes,
                     true, level, false);
}

int Graph_Encode_Jpeg(int graph, int x1, int y1, int x2, int y2, std::vector<uint8_t>& bytes, int quality,
                      int sampling_flag) {
  return Encode_Rect(graph == Back_Buffer_Screen ? &back_buffer : Find_Graph(graph), x1, y1, x2, y2, bytes,
                     false, quality, sampling_flag != 0);
}

int Draw_Screen_Encode_Png(int x1, int y1, int x2, int y2, std::vector<uint8_t>& bytes, int level) {
  return Encode_Rect(Target_Entry(), x1, y1, x2, y2, bytes, true, level, false);
}

int Draw_Screen_Encode_Jpeg(int x1, int y1, int x2, int y2, std::vector<uint8_t>& bytes, int quality,
                            int sampling_flag) {
  return Encode_Rect(Target_Entry(), x1, y1, x2, y2, bytes, false, quality, sampling_flag != 0);
}

// --- Soft images --------------------------------------------------------------

int Soft_Image_Make(int width, int height) {
  if (!Valid_Size(width, height)) return -1;
  int handle = Next_Handle();
  if (handle == -1) return -1;
  Soft_Image& soft = soft_images[handle];
  soft.width = width;
  soft.height = height;
  // A new soft image is opaque black.
  soft.pixels.assign(std::size_t(width) * height, 0xFF000000u);
  return handle;
}

int Soft_Image_Delete(int soft) {
  // The erase count guards the release: deleting the same handle again finds nothing and returns
  // -1 before the slot could be queued twice.
  if (soft <= 0 || !soft_images.erase(soft)) return -1;
  Release_Handle(soft);
  return 0;
}

int Soft_Image_Delete_All() {
  for (const auto& [handle, image] : soft_images) Release_Handle(handle);
  soft_images.clear();
  return 0;
}

int Soft_Image_From_Draw_Screen(int x1, int y1, int x2, int y2, int soft) {
  auto it = soft > 0 ? soft_images.find(soft) : soft_images.end();
  Surface surface;
  if (it == soft_images.end() || !Current_Surface(&surface)) return -1;
  Soft_Image& image = it->second;
  // Must come before Clip_Rect overwrites x1 and y1. With x1 = -10, screen column 0 belongs in
  // image column 10, so dx is 10. Negating in 64 bits also holds for the lowest int.
  int64_t dx = x1 < 0 ? -int64_t(x1) : 0, dy = y1 < 0 ? -int64_t(y1) : 0;
  if (!Clip_Rect(x1, y1, x2, y2, surface.width, surface.height)) return 0;
  // Limited by the room left in the image: 100 pixels wide with dx = 10 leaves at most 90 columns.
  int w = int(std::min<int64_t>(x2 - x1, image.width - dx)),
      h = int(std::min<int64_t>(y2 - y1, image.height - dy));
  if (w <= 0 || h <= 0) return 0;
  for (int y = 0; y < h; ++y)
    std::memcpy(&image.pixels[std::size_t(y + dy) * image.width + dx], surface.Row(y1 + y) + x1,
                std::size_t(std::max(w, 0)) * 4);
  return 0;
}

int Graph_Create_From_Soft_Image(int soft) {
  auto it = soft > 0 ? soft_images.find(soft) : soft_images.end();
  if (it == soft_images.end()) return -1;
  auto store = Make_Store(it->second.width, it->second.height, 0);
  // The pixels are copied, so later changes to the soft image do not reach the graph.
  store->pixels = it->second.pixels;
  Graph_Entry entry;
  entry.width = store->width;
  entry.height = store->height;
  entry.store = std::move(store);
  return Add_Graph(std::move(entry));
}

// --- Draw target and state ----------------------------------------------------

bool Current_Surface(Surface* out) {
  Graph_Entry* entry =
      Draw_State_Now.target == Back_Buffer_Screen ? &back_buffer : Find_Graph(Draw_State_Now.target);
  // Fails for a deleted or non-drawable target and leaves *out untouched.
  if (!entry || !entry->store || !entry->drawable || entry->width <= 0) return false;
  out->pixels = entry->Row(0);
  out->width = entry->width;
  out->height = entry->height;
  out->pitch = entry->Pitch();
  // A borrowed pointer without ownership; Draw_Screen_Copy_To_Graph compares it to detect a shared
  // store.
  out->store = entry->store.get();
  out->alpha = entry->alpha;
  return true;
}

Blend_Params Current_Blend(bool trans) {
  Blend_Params bp;
  int mode = Draw_State_Now.mode;
  // Modes outside this list are drawn as mode 1: a set mode of 4 gives 1 here, while
  // Draw_Get_Blend_Mode still reports 4.
  bp.mode = (mode == 0 || mode == 1 || mode == 2 || mode == 3 || mode == 10 || mode == 11) ? mode : 1;
  bp.param = Draw_State_Now.param;
  bp.bright_r = Draw_State_Now.bright_r;
  bp.bright_g = Draw_State_Now.bright_g;
  bp.bright_b = Draw_State_Now.bright_b;
  bp.trans = trans;
  return bp;
}

// A refused target leaves the previous one in place. The back buffer is accepted without a look at
// its store; Current_Surface checks that later.
int Draw_Set_Screen(int target) {
  if (target != Back_Buffer_Screen) {
    Graph_Entry* entry = Find_Graph(target);
    if (!entry || !entry->drawable) return -1;
  }
  Draw_State_Now.target = target;
  return 0;
}

int Draw_Get_Screen() { return Draw_State_Now.target; }

int Screen_Clear() { return Screen_Clear_Rect(); }

int Screen_Clear_Rect(int x1, int y1, int x2, int y2) {
  Surface s;
  if (!Current_Surface(&s)) return -1;
  // A rectangle wholly outside the target counts as success with nothing to do.
  if (!Clip_Rect(x1, y1, x2, y2, s.width, s.height)) return 0;
  // Cleared pixels are transparent on a target with alpha and opaque black on one without.
  uint32_t fill = s.alpha ? 0u : 0xFF000000u;
  for (int y = y1; y < y2; ++y) Fill_Row(s.Row(y) + x1, x2 - x1, fill);
  return 0;
}

int Draw_Screen_Copy_To_Graph(int x1, int y1, int x2, int y2, int graph) {
  Graph_Entry* dst = Find_Graph(graph);
  Surface s;
  if (!dst || !Current_Surface(&s)) return -1;
  // Taken before clipping changes x1 and y1: the part of the rectangle left of or above the screen
  // becomes an offset in the destination, so the visible part keeps its place.
  int64_t ox64 = x1 < 0 ? -int64_t(x1) : 0, oy64 = y1 < 0 ? -int64_t(y1) : 0;
  if (!Clip_Rect(x1, y1, x2, y2, s.width, s.height)) return 0;
  int w = int(std::min<int64_t>(x2 - x1, dst->width - ox64)),
      h = int(std::min<int64_t>(y2 - y1, dst->height - oy64));
  // Limited to the destination's size so that narrowing to int keeps the value meaningful; an
  // offset at that limit leaves w or h at 0 or below, and the next line returns.
  int ox = int(std::min<int64_t>(ox64, dst->width)), oy = int(std::min<int64_t>(oy64, dst->height));
  if (w <= 0 || h <= 0) return 0;
  // A destination that shares the screen's store (a region of it) is copied
  // through a buffer; any other takes the rows straight from the screen.
  std::vector<uint32_t> rows;
  // Regions of one store may overlap, and copying directly could overwrite rows still to be read,
  // besides breaking memcpy's rule against overlap.
  const bool shared = dst->store.get() == s.store;
  if (shared) {
    rows.resize(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
      std::memcpy(&rows[std::size_t(y) * w], s.Row(y1 + y) + x1, std::size_t(w) * 4);
  }
  for (int y = 0; y < h; ++y) {
    uint32_t* out = dst->Row(oy + y) + ox;
    std::memcpy(out, shared ? &rows[std::size_t(y) * w] : s.Row(y1 + y) + x1, std::size_t(w) * 4);
    // The target may hold transparent pixels, but a graph without alpha must stay opaque.
    if (!dst->alpha)
      for (int x = 0; x < w; ++x) out[x] |= 0xFF000000u;
  }
  return 0;
}

int Draw_Set_Blend_Mode(int mode, int param) {
  // Kept as given, even if Current_Blend will replace it; the parameter is clamped to 0..255.
  Draw_State_Now.mode = mode;
  Draw_State_Now.param = std::clamp(param, 0, 255);
  return 0;
}

int Draw_Get_Blend_Mode(int* mode, int* param) {
  if (mode) *mode = Draw_State_Now.mode;
  if (param) *param = Draw_State_Now.param;
  return 0;
}

int Draw_Set_Bright(int r, int g, int b) {
  Draw_State_Now.bright_r = std::clamp(r, 0, 255);
  Draw_State_Now.bright_g = std::clamp(g, 0, 255);
  Draw_State_Now.bright_b = std::clamp(b, 0, 255);
  return 0;
}

int Draw_Get_Bright(int* r, int* g, int* b) {
  if (r) *r = Draw_State_Now.bright_r;
  if (g) *g = Draw_State_Now.bright_g;
  if (b) *b = Draw_State_Now.bright_b;
  return 0;
}

int Draw_Set_Filter_Mode(int mode) {
  Draw_State_Now.filter_mode = mode;
  return 0;
}

int Draw_Get_Filter_Mode() { return Draw_State_Now.filter_mode; }

// Puts the draw target, blending, brightness, filter and mask switch back to the initial values of
// Draw_State, keeping the three create options. The mask screen's contents are not touched.
void Draw_Reset_State() {
  Draw_State fresh;
  fresh.create_option_a = Draw_State_Now.create_option_a;
  fresh.create_option_b = Draw_State_Now.create_option_b;
  fresh.create_option_c = Draw_State_Now.create_option_c;
  Draw_State_Now = fresh;
}

// --- Mask screen ----------------------------------------------------------------

int Mask_Screen_Create() {
  // The size comes from the back buffer, so that must have its store first. Calling this again
  // gives a new screen of zeros and leaves the active switch as it is.
  if (!back_buffer.store) return -1;
  mask_width = back_buffer.width;
  mask_height = back_buffer.height;
  mask_screen.assign(std::size_t(mask_width) * mask_height, 0);
  return 0;
}

int Mask_Screen_Delete() {
  mask_screen.clear();
  // clear keeps the capacity, so this asks for the memory to be given back as well.
  mask_screen.shrink_to_fit();
  mask_width = mask_height = 0;
  Draw_State_Now.mask_active = false;
  return 0;
}

int Mask_Screen_Fill(int value) {
  if (mask_screen.empty()) return -1;
  // Any nonzero value is stored as 1, which keeps the screen to 0 and 1.
  std::fill(mask_screen.begin(), mask_screen.end(), uint8_t(value ? 1 : 0));
  return 0;
}

int Mask_Screen_Set_Active(int active) {
  // Switching on needs a mask screen; switching off succeeds without one.
  if (mask_screen.empty() && active) return -1;
  Draw_State_Now.mask_active = active != 0;
  return 0;
}

int Mask_Screen_Is_Active() { return Draw_State_Now.mask_active && !mask_screen.empty() ? 1 : 0; }

int Mask_Screen_Get(int x, int y) {
  // The -1 for a point outside, or for no mask screen, stays distinct from the stored 0 and 1.
  if (mask_screen.empty() || x < 0 || y < 0 || x >= mask_width || y >= mask_height) return -1;
  return mask_screen[std::size_t(y) * mask_width + x];
}

// Gives the n mask values starting at column x of row y, or null when masking is off or the span
// misses the screen. The result points into the mask screen or into scratch, which needs room for
// n bytes, so use it before either changes.
const uint8_t* Mask_Row(int y, int x, int n, uint8_t* scratch) {
  if (!Draw_State_Now.mask_active || mask_screen.empty() || y < 0 || y >= mask_height || x >= mask_width ||
      x + n <= 0)
    return nullptr;
  const uint8_t* row = &mask_screen[std::size_t(y) * mask_width];
  // A span wholly inside needs no copy.
  if (x >= 0 && x + n <= mask_width) return row + x;
  for (int i = 0; i < n; ++i) {
    int mx = x + i;
    // Columns outside the screen count as 0 and let drawing through: x = -2 with n = 5 gives 0, 0,
    // then the row's first three values.
    scratch[i] = (mx >= 0 && mx < mask_width) ? row[mx] : 0;
  }
  return scratch;
}

int Mask_Load(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!Read_Whole_File(path, &bytes)) return -1;
  return Mask_Create_From_Image_Memory(bytes.data(), bytes.size());
}

int Mask_Create_From_Image_Memory(const void* bytes, std::size_t size) {
  auto store = Decode_Image(static_cast<const uint8_t*>(bytes), size);
  if (!store) return -1;
  // Taken after decoding, so a bad image uses up no handle.
  int handle = Next_Handle();
  if (handle == -1) return -1;
  Mask_Image& mask = mask_images[handle];
  mask.width = store->width;
  mask.height = store->height;
  mask.values.resize(store->pixels.size());
  for (std::size_t i = 0; i < store->pixels.size(); ++i) {
    // The original colour is judged, not the premultiplied one: half transparent white counts as
    // white and masks, while a fully transparent pixel becomes 0 and lets through.
    uint32_t p = Unpremultiply(store->pixels[i]);
    // The weights add up to 256, so white stays 255 after the shift. Pure green gives 150 * 255 >>
    // 8 = 149 and masks; pure red gives 76 and does not.
    uint32_t grey = (((p >> 16) & 255) * 77 + ((p >> 8) & 255) * 150 + (p & 255) * 29) >> 8;
    mask.values[i] = grey >= 128 ? 1 : 0;
  }
  return handle;
}

int Mask_Get_Size(int mask, int* width, int* height) {
  auto it = mask > 0 ? mask_images.find(mask) : mask_images.end();
  if (it == mask_images.end()) return -1;
  if (width) *width = it->second.width;
  if (height) *height = it->second.height;
  return 0;
}

// Places a mask image on the mask screen with its top left corner at x, y. Parts outside are
// skipped, and neither the position nor the active switch has to be set up beforehand.
int Mask_Draw(int x, int y, int mask, int combine_type) {
  auto it = mask > 0 ? mask_images.find(mask) : mask_images.end();
  if (it == mask_images.end() || mask_screen.empty() || (combine_type != 0 && combine_type != 1)) return -1;
  const Mask_Image& image = it->second;
  for (int iy = 0; iy < image.height; ++iy) {
    // Added in 64 bits, since a position near the int limit plus the row would overflow.
    int64_t sy = int64_t(y) + iy;
    if (sy < 0 || sy >= mask_height) continue;
    for (int ix = 0; ix < image.width; ++ix) {
      int64_t sx = int64_t(x) + ix;
      if (sx < 0 || sx >= mask_width) continue;
      uint8_t v = image.values[std::size_t(iy) * image.width + ix];
      uint8_t& m = mask_screen[std::size_t(sy) * mask_width + sx];
      // Type 0 overwrites, so zeros in the image open areas masked before; type 1 merges, so a
      // masked pixel stays masked.
      m = combine_type == 0 ? v : uint8_t(m | v);
    }
  }
  return 0;
}

// The mask screen holds copied values, so what this mask has already drawn there remains.
int Mask_Delete(int mask) {
  if (mask <= 0 || !mask_images.erase(mask)) return -1;
  Release_Handle(mask);
  return 0;
}

int Mask_Delete_All() {
  for (const auto& [handle, image] : mask_images) Release_Handle(handle);
  mask_images.clear();
  return 0;
}
