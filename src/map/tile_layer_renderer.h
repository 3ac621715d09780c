// The three tile layers of the current map on the screen: plain tiles and
// autotiles from the tile set's images (tile-set mode) or free-sized animated
// images per tile (picture-tile mode), in three kinds of passes so that the
// characters stand between the tiles, with the map's scroll, shake, zoom and
// looping. Also computes the visible cell range the sprites and draw lists share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Side of the per-screen-cell tables; the visible range is capped at 150
// columns and rows, so every cell fits.
constexpr int Tile_Table_Side = 200;

struct Tile_Layer_Renderer {
  std::string base_image_name;
  std::vector<std::string> autotile_image_names = std::vector<std::string>(31);
  int base_image_slot = -1; // graphic-cache slot; -1 none
  std::vector<int32_t> autotile_slots = std::vector<int32_t>(31, -1);
  std::vector<int32_t> autotile_frame_counts = std::vector<int32_t>(31, 0); // image width / chip
  std::vector<int8_t> priority_table; // per tile-set index: 0 below, 1 with the characters' row, 2 above
  std::vector<uint8_t> autotile_present = std::vector<uint8_t>(31, 0);
  int animation_step = 0; // map frame counter / 20
  // Per screen cell, the highest layer drawn this frame (-1 none), for each mode.
  std::vector<int32_t> layer_progress, picture_layer_progress;
  // Picture-tile mode: per visible row, links from one column holding a cell to the next.
  std::vector<int32_t> span_table;
  int span_origin_x = -1, span_origin_y = -1;       // map cell the span table was built from
  std::vector<int32_t> picture_images;              // per picture-tile index, the whole image; 0 none
  std::vector<std::vector<int32_t>> picture_frames; // per picture-tile index, its frames
  int scroll_x = 0, scroll_y = 0;                   // the map scroll in pixels
  uint8_t negative_cell_reported = 0;
  // Per base tile and per autotile, the graph whose opacity the covering test
  // last looked at (graph handles are never reused; the images are checked
  // anew whenever they are loaded or reloaded) and whether it covers its cell
  // with opaque pixels.
  struct Cover_Entry {
    int32_t graph = 0;
    bool covers = false;
  };
  std::vector<Cover_Entry> base_cover, autotile_cover;

  // Links the current map and loads its images; the newest renderer alive
  // is the one the script queries reach.
  Tile_Layer_Renderer();
  ~Tile_Layer_Renderer();
  Tile_Layer_Renderer(const Tile_Layer_Renderer&) = default;
  Tile_Layer_Renderer& operator=(const Tile_Layer_Renderer&) = default;

  // Reloads the images and rebuilds the priority table.
  void Load_Tile_Flags();
  // Loads and checks the images of the current mode.
  void Check_Tileset_Images();
  // Pass 0 everything below the characters, pass 1 the middle layers of map
  // row `row`, pass 2 everything left.
  void Draw(int pass, int row);
  void Draw_Picture_Tiles(int pass, int row);
  void Build_Span_Table(int first_column, int column_count, int first_row, int row_count);
  // The autotile query of the script commands (x, y in half tiles).
  int Autotile_Info(int kind, int tile_set_index, int x, int y, int layer, int per_quarter) const;

  // The visible cell range (first column, first row, end column, end row,
  // column offset, row offset), computed when stale.
  const int32_t* Visible_Cells(bool picture_mode);
  // Whether pass 0 of this frame will cover the target's width x height
  // pixels with opaque ground tiles of layer 0, drawn unblended in the
  // tile-set mode at scale 1 and zoom 100, so that nothing drawn before it
  // shows (the frame then needs no clear). Reads the scroll the game step set.
  bool Ground_Covers(int width, int height);

private:
  void Compute_Visible_Cells(bool picture_mode, int32_t* v) const;
  bool Base_Covers(int value, int graph);
  bool Autotile_Covers(int index, const std::vector<int>& quarters);
  int Priority(int index) const;
  void Place(int handle, int x, int y, int size) const;
  void Report_Negative_Cell(int value, int layer, int map_x, int map_y);
};

// The renderer of the map screen now alive, or null while there is none.
const Tile_Layer_Renderer* Live_Tile_Layer_Renderer();

// Values of the zoom-range setting that widen the characters' rows for
// zoomed views: the widening one (the default) and the exact one.
constexpr int Zoom_Rows_Widened = 1, Zoom_Rows_Exact = 2;
// Whether one of them is on.
bool Zoom_Rows_On();
// The row offset they apply: the first visible row, at most -1 (-1 while the
// range is stale); 0 while neither is on.
int Zoom_Row_Offset();
