/*
 * Turns the map's cell values into drawn tiles in passes that share a progress table for the
 * current mode. Pass 0 must come first: it clears that table and shifts the scroll by the shake,
 * and later passes resume in each cell above the layer last drawn. Tile flags become a priority
 * per tile, and a cell stops at the first tile whose priority exceeds the pass, which keeps its
 * layers in order. Images are held by the shared graphic cache, and the visible range lives in the
 * runtime state until marked stale. Ground_Covers repeats the arithmetic of pass 0 without
 * drawing, so the two must change together.
 */
#include "map/tile_layer_renderer.h"

#include <algorithm>

#include "catalog/message_catalog.h"
#include "catalog/message_fill.h"
#include "data/graphic_cache.h"
#include "map/current_map.h"
#include "pictures/mask_layer.h"
#include "pictures/screen_state.h"
#include "platform/graph.h"
#include "shell/error_display.h"
#include "shell/globals.h"
#include "shell/runtime_state.h"
#include "shell/screen_metrics.h"

namespace {

// At least 1, because the chip size is a divisor throughout the renderer.
int Chip() { return std::max(1, The_Screen_Metrics.chip_size); }

// a mod b in 0..b-1 (b >= 1).
int Wrap(int64_t a, int b) {
  // C++ remainders can be negative: -1 with b = 20 gives -1, which becomes 19.
  int64_t r = a % b;
  return int(r < 0 ? r + b : r);
}

void Draw_Setup_Report(const std::string& line1) {
  Show_Error_Box(true, line1, Message_Text(u"このままでは強制終了の可能性があります。"),
                 Message_Text(u"「タイルセット設定」で適切なタイル用ファイルを選択してください"));
}

// Corner of a zoomed rectangle: p moves away from the zoom centre c (both in output pixels).
double Zoomed(double p, double c, int zoom) { return p + (p - c) * (zoom - 100) / 100; }

} // namespace

// Not game state: the renderer object the map screen holds.
static const Tile_Layer_Renderer* Live_Renderer = nullptr;

// The current map and the screen settings must be in place before construction, since images and
// priorities are read from them here.
Tile_Layer_Renderer::Tile_Layer_Renderer()
    : layer_progress(size_t(Tile_Table_Side) * Tile_Table_Side, -1),
      picture_layer_progress(size_t(Tile_Table_Side) * Tile_Table_Side, -1),
      span_table(size_t(Tile_Table_Side) * Tile_Table_Side, 0) {
  priority_table.assign(The_Current_Map.tile_flags.size(), 0);
  Load_Tile_Flags();
  Live_Renderer = this;
}

Tile_Layer_Renderer::~Tile_Layer_Renderer() {
  // The test keeps an older renderer, destroyed late, from unregistering a newer one.
  if (Live_Renderer == this) Live_Renderer = nullptr;
}

const Tile_Layer_Renderer* Live_Tile_Layer_Renderer() { return Live_Renderer; }

bool Zoom_Rows_On() {
  const int option = The_Screen_State.screen_y_option;
  return option == Zoom_Rows_Widened || option == Zoom_Rows_Exact;
}

int Zoom_Row_Offset() {
  if (!Zoom_Rows_On()) return 0;
  const int32_t* v = The_Runtime_State.visible_cells;
  // -99999 in the first entry marks the range as stale. Otherwise a first row of -3 gives -3, and
  // a first row of 0 is lowered to -1.
  return v[0] == -99999 ? -1 : std::min(v[1], -1);
}

void Tile_Layer_Renderer::Load_Tile_Flags() {
  // Must run before the table is sized, because loading the base image can lengthen tile_flags.
  Check_Tileset_Images();
  const std::vector<int32_t>& flags = The_Current_Map.tile_flags;
  if (priority_table.size() < flags.size()) priority_table.resize(flags.size(), 0);
  // Bit 0x10 wins over 0x100, so flags of 0x110 give priority 2.
  for (size_t i = 0; i < flags.size(); ++i)
    priority_table[i] = int8_t((flags[i] & 0x10) ? 2 : (flags[i] & 0x100) ? 1 : 0);
}

void Tile_Layer_Renderer::Check_Tileset_Images() {
  // The images may be new or reloaded in place: their opacity is looked at anew.
  base_cover.clear();
  autotile_cover.clear();
  Current_Map& map = The_Current_Map;
  Screen_State& ss = The_Screen_State;
  Graphic_Cache& cache = The_Graphic_Cache;
  const int c = Chip();
  if (ss.tile_mode == 1) {
    size_t n = ss.tile_files.size();
    picture_images.assign(n, 0);
    picture_frames.assign(n, {});
    ss.tile_sizes.assign(n, 0);
    for (size_t i = 0; i < n; ++i) {
      const std::string& name = ss.tile_files[i];
      if (name.empty()) continue;
      int frames = i < ss.tile_frame_counts.size() ? std::max(1, ss.tile_frame_counts[i]) : 1;
      if (!LoadGraphic(1, frames, 0, name)) continue;
      const std::vector<int>& handles = cache.slots[size_t(cache.Slot_Of(name))];
      if (handles.empty()) continue;
      picture_images[i] = handles[0];
      // Handle 0 is the whole image and its frames follow. An image without separate frames serves
      // as its own single frame, so a loaded entry has at least one frame to draw.
      if (handles.size() > 1)
        picture_frames[i].assign(handles.begin() + 1, handles.end());
      else
        picture_frames[i] = {handles[0]};
      int w = 0, h = 0;
      Graph_Get_Size(picture_frames[i][0], &w, &h);
      // Width and height are packed into one number, 64 x 48 becoming 640048; Draw_Picture_Tiles
      // takes them apart again, which needs a height below 10000.
      ss.tile_sizes[i] = w * 10000 + h;
    }
    return;
  }
  if (ss.tile_mode != 0) return;
  // The name is stored before loading and stays even if that fails, so Draw does not try a missing
  // image again on each frame.
  base_image_name = map.base_tile_file;
  for (int i = 0; i < 31; ++i) autotile_image_names[size_t(i)] = map.autotile_files[size_t(i)];
  base_image_slot = -1;
  if (!base_image_name.empty() && LoadGraphic(c, c, 1, base_image_name)) {
    base_image_slot = cache.Slot_Of(base_image_name);
    int w = 0, h = 0;
    Graph_Get_Size(cache.Handle(base_image_slot, 0), &w, &h);
    // A wrong width is reported, but the image stays in use.
    if (w != 8 * c)
      Draw_Setup_Report(Fill_Message(
          Message_Text(u"基本タイルセットの横サイズが%dピクセルになっていません！ => 横%dピクセル"),
          {8 * c, w}));
    // Eight tiles per row of the image follow the 32 entries of the empty cell and the autotiles:
    // with chips of 32 pixels a height of 320 needs 10 * 8 + 32 = 112 flags. Added entries are 0,
    // passable and below the characters.
    size_t needed = size_t(std::max(0, h / c)) * 8 + 32;
    if (map.tile_flags.size() < needed) map.tile_flags.resize(needed, 0);
  }
  for (int i = 0; i < 31; ++i) {
    const std::string& name = autotile_image_names[size_t(i)];
    autotile_slots[size_t(i)] = -1;
    autotile_frame_counts[size_t(i)] = 0;
    if (name.empty()) {
      autotile_present[size_t(i)] = 0;
      continue;
    }
    // Present means named, not loaded. If loading fails the slot stays -1, and Draw counts the
    // layer as done without drawing it.
    autotile_present[size_t(i)] = 1;
    if (!LoadGraphic(c / 2, c / 2, 1, name)) continue;
    int slot = cache.Slot_Of(name);
    autotile_slots[size_t(i)] = slot;
    int w = 0, h = 0;
    Graph_Get_Size(cache.Handle(slot, 0), &w, &h);
    // Animation frames lie side by side, one chip wide each: 96 pixels with chips of 32 give 3
    // frames.
    autotile_frame_counts[size_t(i)] = w / c;
    if (w < c || h < 5 * c)
      Draw_Setup_Report(Fill_Message(
          Message_Text(
              u"オートタイル「%s」が既定値より小さいサイズです！ => 横%d x 縦%dピクセル(既定 %d x %d)"),
          {name, w, h, c, 5 * c}));
  }
}

int Tile_Layer_Renderer::Priority(int index) const {
  // Indices outside the table count as priority 0 and are drawn in pass 0.
  return index >= 0 && size_t(index) < priority_table.size() ? priority_table[size_t(index)] : 0;
}

const int32_t* Tile_Layer_Renderer::Visible_Cells(bool picture_mode) {
  int32_t* v = The_Runtime_State.visible_cells;
  // While the stored range is fresh picture_mode is ignored, so a change of mode, zoom or screen
  // size takes effect only once the first entry is set to -99999.
  if (v[0] != -99999) return v;
  Compute_Visible_Cells(picture_mode, v);
  return v;
}

void Tile_Layer_Renderer::Compute_Visible_Cells(bool picture_mode, int32_t* v) const {
  const Screen_Metrics& m = The_Screen_Metrics;
  const Current_Map& map = The_Current_Map;
  const int c = Chip(), s = std::max(1, m.scale);
  const int option = The_Screen_State.screen_y_option;
  if (!picture_mode && option == 0) {
    // 640 pixels with chips of 32 give 20 + 1 = 21. With chips of 16 they give 41, and since 640 -
    // 656 + 32 is at least 1, one more: 42.
    auto end_of = [&](int pixels) {
      int w = pixels / s;
      int e = w / c + (w % c > 0 ? 1 : 0) + 1;
      if (w - e * c + 32 >= 1) ++e;
      return e;
    };
    v[0] = -1, v[1] = -1, v[2] = end_of(m.width), v[3] = end_of(m.height), v[4] = 1, v[5] = 2;
    return;
  }
  if (picture_mode || option == 1) {
    const int z = std::max(1, map.Zoom_Percent());
    // Margins grow as the view zooms out: at 50 percent q is 2 and extra is 6. Above 100 percent
    // they stay at 1 and 3.
    const int zc = std::min(z, 100), q = 100 / zc, extra = 300 / zc;
    auto range = [&](int pixels, int centre, int min_offset, int lift, int32_t* first, int32_t* end,
                     int32_t* offset) {
      // Undoes the zoom to find the first cell in view. With centre 320, chips of 32 and zoom 50,
      // -500 / 50 = -10, less the margin of 2, gives -12.
      int64_t f = (int64_t(z - 100) * centre / c) / z - q - lift;
      // The same for the far side: 640 pixels under those settings reach map pixel 960, cell 30,
      // and the margin makes it 36.
      int64_t e = ((int64_t(pixels / s - centre) * 100) / z + centre) / c + extra;
      if (pixels - (int64_t(c) * z * e) / 100 + 32 >= 1) e += q + 1;
      // A range of 150 cells or more is cut around its middle: -100 to 100 becomes -75 to 75, and
      // the last limit below ends it at 74. The offset, here 75, moves the first cell to table
      // index 0.
      if (e - f >= 150) {
        int64_t mid = (e + f) / 2;
        f = mid - 75, e = mid + 75;
      }
      *offset = int32_t(std::max<int64_t>(-f, min_offset));
      *first = int32_t(f);
      *end = int32_t(std::min(e, f + 149));
    };
    range(m.width, map.Zoom_X(), 1, 0, &v[0], &v[2], &v[4]);
    // Picture tiles may be taller than a cell, so rows are taken from ten higher up to catch
    // images reaching down into view.
    range(m.height, map.Zoom_Y(), 2, picture_mode ? 10 : 0, &v[1], &v[3], &v[5]);
    return;
  }
  // With the remaining options the range is fixed, whatever the screen size.
  v[0] = -1, v[1] = -1, v[2] = 21, v[3] = 16, v[4] = 1, v[5] = 2;
}

void Tile_Layer_Renderer::Place(int handle, int x, int y, int size) const {
  const int s = std::max(1, The_Screen_Metrics.scale);
  const int z = The_Current_Map.Zoom_Percent();
  if (s == 1 && z == 100) {
    Draw_Graph(x, y, handle, 1);
    return;
  }
  const double cx = double(The_Current_Map.Zoom_X()) * s, cy = double(The_Current_Map.Zoom_Y()) * s;
  // Corners are scaled and then moved away from the zoom centre: at zoom 200 with centre 320, 100
  // goes to -120. Both corners are computed this way, so neighbouring tiles share the same edge
  // before rounding.
  double x1 = Zoomed(double(x) * s, cx, z), y1 = Zoomed(double(y) * s, cy, z);
  double x2 = Zoomed(double(x + size) * s, cx, z), y2 = Zoomed(double(y + size) * s, cy, z);
  // This option keeps fractional corners and stretches the tile down by half a map pixel,
  // overlapping the row below.
  if (The_Screen_State.layer_option == 1)
    Draw_Graph_Stretched_F(float(x1), float(y1), float(x2), float(y2 + s * z / 100.0 * 0.5), handle, 1);
  else
    Draw_Graph_Stretched(int(x1), int(y1), int(x2), int(y2), handle, 1);
}

void Tile_Layer_Renderer::Report_Negative_Cell(int value, int layer, int map_x, int map_y) {
  // Reported once per map; the cell value is skipped and play goes on.
  if (negative_cell_reported) return;
  negative_cell_reported = 1;
  Show_Error_Box(
      true, Message_Text(u"【エラー】"),
      Message_Text(
          u"存在しないタイル番号でマップを表示しています、指定箇所を今使用中のチップで上書きしてください"),
      Fill_Message(Message_Text(u"　=>　タイルID %d 　座標(レイヤー%d X:%d Y:%d)"),
                   {value, layer + 1, map_x, map_y}));
}

void Tile_Layer_Renderer::Draw(int pass, int row) {
  Set_Mask_Use(The_Screen_State.map_mask_on);
  if (The_Screen_State.tile_mode == 1) {
    Draw_Picture_Tiles(pass, row);
    return;
  }
  Current_Map& map = The_Current_Map;
  // Only the base file name is compared here; a change of autotile files alone needs a call of
  // Load_Tile_Flags.
  if (map.base_tile_file != base_image_name) Load_Tile_Flags();
  const int z = map.Zoom_Percent();
  if (z <= 0 || map.map_data.layers.size() < 3) return;
  const Graphic_Cache& cache = The_Graphic_Cache;
  static const std::vector<int> no_handles;
  const std::vector<int>& base = base_image_slot >= 0 && size_t(base_image_slot) < cache.slots.size()
                                     ? cache.slots[size_t(base_image_slot)]
                                     : no_handles;
  // Handle 0 is the whole image, so the tiles start at handle 1 and number one less than the
  // handles.
  const int cell_count = base.empty() ? 0 : int(base.size()) - 1;
  // The renderer that draws is the one the script queries reach.
  Live_Renderer = this;
  const int c = Chip(), W = std::max(1, map.Width()), H = std::max(1, map.Height());
  const int map_h = H * c;
  if (pass == 0) {
    if (scroll_y < 0) scroll_y += map_h;
    scroll_y %= map_h;
    // The shake is taken off once per frame, and passes 1 and 2 reuse the shifted scroll. The
    // scroll must therefore be set anew before the next pass 0, or the shakes add up.
    scroll_x -= map.shake_offset_x;
    scroll_y -= map.shake_offset_y;
    std::fill(layer_progress.begin(), layer_progress.end(), -1);
  } else {
    scroll_y %= map_h;
  }
  animation_step = map.frame_counter / 20;
  Draw_Set_Blend_Mode(Blend_None, 255);
  const int32_t* v = Visible_Cells(false);
  const int first_col = v[0], first_row = v[1], end_col = v[2], end_row = v[3], col_off = v[4],
            row_off = v[5];
  int row_from = first_row, row_to = end_row;
  if (pass == 1) {
    if (row <= -2) return; // the row marker of no row
    int t = scroll_y < 0 && scroll_y + map.shake_offset_y < 0 ? scroll_y + map_h : scroll_y;
    // Turns a map row into a screen row: row 12 with a scroll of 320 and chips of 32 is screen row
    // 2.
    int r = row - t / c;
    if (r >= end_row) return;
    row_from = r, row_to = r + 1;
  }
  const int sx_cells = scroll_x / c, sy_cells = scroll_y / c;
  // Quotient and remainder both round toward zero and so fit together under a negative scroll: -5
  // gives cell 0 and remainder -5, which puts column 0 at X = 5, and column -1 fills the gap.
  const int rem_x = scroll_x % c, rem_y = scroll_y % c, half = c / 2;
  const auto& layers = map.map_data.layers;
  for (int r = row_from; r < row_to; ++r) {
    if (!map.loop_y && (r + sy_cells < 0 || r + sy_cells >= H)) continue;
    if (r + row_off < 0 || r + row_off >= Tile_Table_Side) return;
    const int my = Wrap(int64_t(sy_cells) + r, H);
    const int Y = r * c - rem_y;
    int32_t* progress_row = &layer_progress[size_t(r + row_off) * Tile_Table_Side];
    for (int col = first_col; col < end_col; ++col) {
      if (!map.loop_x && (col + sx_cells < 0 || col + sx_cells >= W)) continue;
      if (col + col_off < 0 || col + col_off >= Tile_Table_Side) continue;
      const int mx = Wrap(int64_t(sx_cells) + col, W);
      const int X = col * c - rem_x;
      int32_t& progress = progress_row[col + col_off];
      // Resumes above the layer an earlier pass reached, so no layer is drawn twice in a frame.
      for (int L = progress + 1; L <= 2; ++L) {
        const int32_t value = layers[size_t(L)][size_t(mx)][size_t(my)];
        if (value >= 100000) {
          const int n = value / 100000;
          // Stops the whole cell, not just this layer: drawing a higher layer now would put it
          // beneath the one still waiting. For 301234, n is 3, the priority entry is 2 and the
          // image is autotile 1.
          if (Priority(n - 1) > pass) break;
          if (n < 2 || n > 32 || !autotile_present[size_t(n - 2)]) continue;
          // Set before the slot is checked, so an autotile whose image failed to load is not tried
          // again in later passes.
          progress = L;
          const int slot = autotile_slots[size_t(n - 2)];
          if (slot < 0 || size_t(slot) >= cache.slots.size()) continue;
          const std::vector<int>& q = cache.slots[size_t(slot)];
          const int k = std::max(1, autotile_frame_counts[size_t(n - 2)]);
          const int f = animation_step % k;
          const int d1 = value % 100000 / 1000, d2 = value % 1000 / 100, d3 = value % 100 / 10,
                    d4 = value % 10;
          // The image is a grid of quarter chips, 2k to a row, and each shape takes two such rows.
          // With k = 3, f = 1 and digit 1, the upper left quarter is 2 + 12 + 1 = 15 and the lower
          // left 2 * (3 * 3 + 1) + 1 = 21. The final 1 or 2 skips the whole image at handle 0 and
          // picks left or right.
          const int64_t entries[4] = {2 * f + 4 * int64_t(d1) * k + 1, 2 * f + 4 * int64_t(d2) * k + 2,
                                      2 * ((2 * int64_t(d3) + 1) * k + f) + 1,
                                      2 * ((2 * int64_t(d4) + 1) * k + f) + 2};
          const int qx[4] = {X, X + half, X, X + half}, qy[4] = {Y, Y, Y + half, Y + half};
          for (int i = 0; i < 4; ++i)
            // A shape digit beyond the image's rows names no quarter.
            if (entries[i] < int64_t(q.size())) Place(q[size_t(entries[i])], qx[i], qy[i], half);
        } else if (value < 0) {
          Report_Negative_Cell(value, L, sx_cells + col, sy_cells + r);
        } else {
          if (value >= cell_count) continue;
          // Base tile 0 has priority entry 32, behind the autotiles, but handle 1, so the two
          // offsets differ.
          if (Priority(value + 32) > pass) break;
          progress = L;
          Place(base[size_t(value) + 1], X, Y, c);
        }
      }
    }
  }
}

bool Tile_Layer_Renderer::Base_Covers(int value, int graph) {
  if (base_cover.size() <= size_t(value)) base_cover.resize(size_t(value) + 1);
  Cover_Entry& e = base_cover[size_t(value)];
  // A handle is examined once and looked at again only if another one takes its place. Handle 0
  // matches the default entry and so never covers.
  if (e.graph != graph) {
    const int c = Chip();
    int w = 0, h = 0;
    e.graph = graph;
    e.covers = Graph_Get_Size(graph, &w, &h) == 0 && w == c && h == c && Graph_Is_Opaque(graph) == 1;
  }
  return e.covers;
}

// An autotile covers its cells when its image is opaque and each of its
// quarters is half a cell square.
bool Tile_Layer_Renderer::Autotile_Covers(int index, const std::vector<int>& quarters) {
  if (autotile_cover.size() <= size_t(index)) autotile_cover.resize(size_t(index) + 1);
  Cover_Entry& e = autotile_cover[size_t(index)];
  if (quarters.empty()) return false;
  if (e.graph != quarters[0]) {
    const int c = Chip(), half = c / 2;
    e.graph = quarters[0];
    // An odd chip size cannot cover: 33 halves to 16, and two quarters span only 32 pixels.
    e.covers = c % 2 == 0 && Graph_Is_Opaque(quarters[0]) == 1;
    for (size_t i = 1; i < quarters.size() && e.covers; ++i) {
      int w = 0, h = 0;
      e.covers = Graph_Get_Size(quarters[i], &w, &h) == 0 && w == half && h == half;
    }
  }
  return e.covers;
}

// Answers true only if each cell in view passes; any doubt gives false.
bool Tile_Layer_Renderer::Ground_Covers(int width, int height) {
  Current_Map& map = The_Current_Map;
  const Screen_State& ss = The_Screen_State;
  if (ss.tile_mode != 0 || std::max(1, The_Screen_Metrics.scale) != 1) return false;
  if (map.Zoom_Percent() != 100 || map.base_tile_file != base_image_name || map.map_data.layers.size() < 3)
    return false;
  const Graphic_Cache& cache = The_Graphic_Cache;
  if (base_image_slot < 0 || size_t(base_image_slot) >= cache.slots.size()) return false;
  const std::vector<int>& base = cache.slots[size_t(base_image_slot)];
  const int cell_count = base.empty() ? 0 : int(base.size()) - 1;
  const int c = Chip(), W = std::max(1, map.Width()), H = std::max(1, map.Height());
  // The scroll of pass 0, as Draw makes it.
  const int map_h = H * c;
  // Works on copies, because Draw will apply the wrap and the shake to the members itself later in
  // the frame.
  int sy = scroll_y < 0 ? scroll_y + map_h : scroll_y;
  sy %= map_h;
  const int sx = scroll_x - map.shake_offset_x;
  sy -= map.shake_offset_y;
  int32_t v[6];
  // Computed into a local array, which leaves the shared range and its stale mark untouched.
  Compute_Visible_Cells(false, v);
  const int first_col = v[0], first_row = v[1], end_col = v[2], end_row = v[3], col_off = v[4],
            row_off = v[5];
  const int sx_cells = sx / c, sy_cells = sy / c, rem_x = sx % c, rem_y = sy % c;
  // The drawn rows and columns reach every edge of the target.
  if (first_col * c - rem_x > 0 || end_col * c - rem_x < width) return false;
  // End row 16 with chips of 32 and a remainder of 10 reaches 502 pixels, enough for a height of
  // 480.
  if (first_row * c - rem_y > 0 || end_row * c - rem_y < height) return false;
  const int frame = map.frame_counter / 20;
  const auto& ground = map.map_data.layers[0];
  for (int r = first_row; r < end_row; ++r) {
    const int Y = r * c - rem_y;
    // Cells wholly outside the target cannot leave a hole and are not tested.
    if (Y + c <= 0 || Y >= height) continue;
    if (r + row_off < 0 || r + row_off >= Tile_Table_Side) return false;
    // Draw skips rows beyond a map that does not loop, so the area would stay bare.
    if (!map.loop_y && (r + sy_cells < 0 || r + sy_cells >= H)) return false;
    const int my = Wrap(int64_t(sy_cells) + r, H);
    for (int col = first_col; col < end_col; ++col) {
      const int X = col * c - rem_x;
      if (X + c <= 0 || X >= width) continue;
      if (col + col_off < 0 || col + col_off >= Tile_Table_Side) return false;
      if (!map.loop_x && (col + sx_cells < 0 || col + sx_cells >= W)) return false;
      const int32_t value = ground[size_t(Wrap(int64_t(sx_cells) + col, W))][size_t(my)];
      if (value >= 100000) {
        const int n = value / 100000;
        // Priority must be 0: a higher one is held back until a later pass and does not cover in
        // pass 0.
        if (n < 2 || n > 32 || !autotile_present[size_t(n - 2)] || Priority(n - 1) != 0) return false;
        const int slot = autotile_slots[size_t(n - 2)];
        if (slot < 0 || size_t(slot) >= cache.slots.size()) return false;
        const std::vector<int>& q = cache.slots[size_t(slot)];
        if (!Autotile_Covers(n - 2, q)) return false;
        // Each quarter Draw would place must exist.
        const int k = std::max(1, autotile_frame_counts[size_t(n - 2)]), f = frame % k;
        const int d1 = value % 100000 / 1000, d2 = value % 1000 / 100, d3 = value % 100 / 10, d4 = value % 10;
        // The highest of the four handle indices is enough to check, since the others then exist
        // too.
        const int64_t last =
            std::max({2 * f + 4 * int64_t(d1) * k + 1, 2 * f + 4 * int64_t(d2) * k + 2,
                      2 * ((2 * int64_t(d3) + 1) * k + f) + 1, 2 * ((2 * int64_t(d4) + 1) * k + f) + 2});
        if (last >= int64_t(q.size())) return false;
      } else if (value < 0 || value >= cell_count || Priority(value + 32) != 0 ||
                 !Base_Covers(value, base[size_t(value) + 1])) {
        return false;
      }
    }
  }
  return true;
}

void Tile_Layer_Renderer::Build_Span_Table(int first_column, int column_count, int first_row, int row_count) {
  const Current_Map& map = The_Current_Map;
  const int c = Chip(), W = std::max(1, map.Width()), H = std::max(1, map.Height());
  const int x0 = Wrap(int64_t(scroll_x / c) + first_column, W),
            y0 = Wrap(int64_t(scroll_y / c) + first_row, H);
  Runtime_State& rs = The_Runtime_State;
  // A change of cells under an unmoved view is noticed only through the dirty mark, so whoever
  // edits the layers has to set it.
  if (!rs.span_table_dirty && x0 == span_origin_x && y0 == span_origin_y) return;
  span_origin_x = x0, span_origin_y = y0;
  rs.span_table_dirty = 0;
  std::fill(span_table.begin(), span_table.end(), 0);
  if (map.map_data.layers.size() < 3) return;
  // Built in screen-column space: the cell of table column t is map column
  // (x0 + t) mod W, so a view that wraps round the map's edge links every
  // column it shows.
  const int nc = std::min(column_count, Tile_Table_Side - 1), nr = std::min(row_count, Tile_Table_Side);
  for (int tr = 0; tr < nr; ++tr) {
    const int y = (y0 + tr) % H;
    int32_t* entry = &span_table[size_t(tr) * Tile_Table_Side];
    int last = 0;
    for (int t = 0; t < nc; ++t) {
      const int x = (x0 + t) % W;
      for (int L = 0; L < 3; ++L) {
        int32_t value = map.map_data.layers[size_t(L)][size_t(x)][size_t(y)];
        // Values from 100000 to 199999 hold nothing to draw; one layer outside that range is
        // enough to link the column.
        if (value < 100000 || value > 199999) {
          entry[last] = t;
          last = t;
          break;
        }
      }
    }
    // Closes the chain at the end of the row. With cells in columns 2 and 5 of 22, entry 0 holds
    // 2, entry 2 holds 5 and entry 5 holds 22; the other entries stay 0.
    entry[last] = nc;
  }
}

void Tile_Layer_Renderer::Draw_Picture_Tiles(int pass, int row) {
  Current_Map& map = The_Current_Map;
  const Screen_State& ss = The_Screen_State;
  const int z = map.Zoom_Percent();
  if (z <= 0 || map.map_data.layers.size() < 3) return;
  if (pass == 0) {
    scroll_x -= map.shake_offset_x;
    scroll_y -= map.shake_offset_y;
    std::fill(picture_layer_progress.begin(), picture_layer_progress.end(), -1);
  }
  animation_step = map.frame_counter / 20;
  Draw_Set_Blend_Mode(Blend_None, 255);
  const int32_t* v = Visible_Cells(true);
  const int first_col = v[0], first_row = v[1], end_col = v[2], end_row = v[3], col_off = v[4],
            row_off = v[5];
  const int c = Chip(), W = std::max(1, map.Width()), H = std::max(1, map.Height());
  // Comes after the shake is applied, so the links start at the same map cell as the columns drawn
  // below. Passes 1 and 2 use them unchanged.
  if (pass == 0) Build_Span_Table(first_col, end_col - first_col + 1, first_row, end_row - first_row + 1);
  int row_from = first_row, row_to = end_row;
  if (pass == 1) {
    if (row <= -2) return;
    int r = row - scroll_y / c;
    // Rows above the range are refused too, because r - first_row indexes the span table.
    if (r < first_row || r >= end_row) return;
    row_from = r, row_to = r + 1;
  }
  const int sx_cells = scroll_x / c, sy_cells = scroll_y / c;
  const int rem_x = scroll_x % c, rem_y = scroll_y % c;
  const int s = std::max(1, The_Screen_Metrics.scale);
  const double cx = double(map.Zoom_X()) * s, cy = double(map.Zoom_Y()) * s;
  const auto& layers = map.map_data.layers;
  const int count = int(picture_images.size());
  for (int r = row_from; r < row_to; ++r) {
    if (!map.loop_y && (r + sy_cells < 0 || r + sy_cells >= H)) continue;
    if (r + row_off < 0 || r + row_off >= Tile_Table_Side || r - first_row >= Tile_Table_Side) continue;
    const int my = Wrap(int64_t(sy_cells) + r, H);
    const int Y = r * c - rem_y;
    int32_t* progress_row = &picture_layer_progress[size_t(r + row_off) * Tile_Table_Side];
    const int32_t* span_row = &span_table[size_t(r - first_row) * Tile_Table_Side];
    for (int col = first_col; col < end_col;) {
      const int t = col - first_col;
      // Jumps over empty columns. An entry that does not point forward, such as 0, falls back to
      // the next column, so the loop always advances.
      const int next = t < Tile_Table_Side && span_row[t] > t ? first_col + span_row[t] : col + 1;
      if ((!map.loop_x && (col + sx_cells < 0 || col + sx_cells >= W)) || col + col_off < 0 ||
          col + col_off >= Tile_Table_Side) {
        col = next;
        continue;
      }
      const int mx = Wrap(int64_t(sx_cells) + col, W);
      const int X = col * c - rem_x;
      int32_t& progress = progress_row[col + col_off];
      for (int L = progress + 1; L <= 2; ++L) {
        const int32_t value = layers[size_t(L)][size_t(mx)][size_t(my)];
        if (value == 100000 || value == 104444) continue;
        // Values -33 to -1 are the picture tiles 0 to 32; lower ones lie outside the table.
        const int i = value >= 100000 ? value / 100000 : value + 33;
        if (i < 0 || i >= count || picture_images[size_t(i)] <= 0 || picture_frames[size_t(i)].empty())
          continue;
        // The priority of picture tile i is entry i of the table, the entry
        // the tile-setting command (240) writes in this mode.
        if (Priority(i) > pass) break;
        progress = L;
        const std::vector<int32_t>& frames = picture_frames[size_t(i)];
        const int interval =
            size_t(i) < ss.tile_frame_intervals.size() ? std::max(1, ss.tile_frame_intervals[size_t(i)]) : 1;
        // With an interval of 10 and 3 frames, counter 45 gives 4 % 3, frame 1. The interval is
        // kept at 1 or more for this division.
        const int handle = frames[size_t(map.frame_counter / interval) % frames.size()];
        const int ox = size_t(i) < ss.tile_offsets_x.size() ? ss.tile_offsets_x[size_t(i)] : 0;
        const int oy = size_t(i) < ss.tile_offsets_y.size() ? ss.tile_offsets_y[size_t(i)] : 0;
        if (s == 1 && z == 100) {
          Draw_Graph(X + ox, Y + oy, handle, 1);
        } else {
          const int size = size_t(i) < ss.tile_sizes.size() ? ss.tile_sizes[size_t(i)] : 0;
          const int w = size / 10000, h = size % 10000;
          // Offsets are added after the scale, so they count in output pixels, and the zoom then
          // moves them with the tile.
          Draw_Graph_Stretched_F(float(Zoomed(double(X) * s + ox, cx, z)),
                                 float(Zoomed(double(Y) * s + oy, cy, z)),
                                 float(Zoomed(double(X + w) * s + ox, cx, z)),
                                 float(Zoomed(double(Y + h) * s + oy, cy, z)), handle, 1);
        }
      }
      col = next;
    }
  }
}

int Tile_Layer_Renderer::Autotile_Info(int kind, int tile_set_index, int x, int y, int layer,
                                       int per_quarter) const {
  const Current_Map& map = The_Current_Map;
  if (map.map_data.layers.size() < 3 || layer < 0 || layer > 2) return -1;
  const int W = std::max(1, map.Width()), H = std::max(1, map.Height());
  // The position wraps round the map on both axes, whether or not the map loops.
  const int32_t value = map.map_data.layers[size_t(layer)][size_t(Wrap(x / 2, W))][size_t(Wrap(y / 2, H))];
  // Quarters run 0 upper left, 1 upper right, 2 lower left, 3 lower right: x = 5, y = 4 is quarter
  // 1.
  const int quarter = Wrap(x, 2) + 2 * Wrap(y, 2);
  const int n = value / 100000;
  const int frames = n >= 2 && n <= 32 ? autotile_frame_counts[size_t(n - 2)] : 0;
  // Uses the step stored by the last Draw; k is at least 1 so that cells without an autotile do
  // not divide by zero.
  const int k = std::max(frames, 1), f = animation_step % k;
  const int digits[4] = {value % 100000 / 1000, value % 1000 / 100, value % 100 / 10, value % 10};
  switch (kind) {
  // Digits are reported from 1 up: 301234 gives 2345, or 2 for its upper left quarter alone.
  case 0: return per_quarter ? digits[quarter] + 1 : value % 10000 + 1111;
  case 1: return f + 1;
  case 2: return frames;
  case 3: {
    // The handle index exists per quarter only. The formulas below are those of Draw and must stay
    // equal to them.
    if (!per_quarter) return -1;
    int d = digits[quarter];
    switch (quarter) {
    case 0: return 2 * f + 4 * d * k + 1;
    case 1: return 2 * f + 4 * d * k + 2;
    case 2: return 2 * ((2 * d + 1) * k + f) + 1;
    default: return 2 * ((2 * d + 1) * k + f) + 2;
    }
  }
  // One animation step lasts 20 counts of the frame counter, so this is the length of a full
  // cycle, or 0 for a cell without an autotile.
  case 4: return frames * 20;
  case 5: return tile_set_index;
  default: return kind;
  }
}
