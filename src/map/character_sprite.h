// The drawable of one character on the map: its sheet cell by direction and
// walking pattern, placed at the character's screen position with the map's
// shake and zoom, drawn with the character's opacity and blend kind, a jump
// shadow, a translucent foot, a colour flash or cycle, and its overlays.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Game_Character;

struct Character_Sprite {
  int image_slot = -1; // graphic-cache slot of the sheet; -1 none
  int cell = 0;        // entry of the sheet's handle list (0 the whole image, cells from 1)
  int shadow_cell = 0;
  int shadow_slot = -1;
  Game_Character* character = nullptr;
  int screen_x = 0, screen_y = 0; // bottom centre in map-screen pixels
  int priority_bonus = 0;
  int foot_y = 0;
  int opacity = 0;
  int blend_kind = 0;
  int graphic_number = -1; // -1: the graphic is a file
  int half_cell_width = 0, cell_height = 0;
  int shadow_half_width = 0, shadow_cell_height = 0;
  std::string file_name;
  uint8_t hidden = 0; // a sheet or overlay failed to load: nothing is drawn until rebuilt
  int cell_width = 0;
  int chip_kind = 0;
  int columns_per_row = 6;
  int shadow_columns_per_row = 0;
  std::vector<int32_t> overlay_slots;
  std::vector<std::string> overlay_names;
  std::vector<int32_t> overlay_half_widths, overlay_cell_heights, overlay_cell_widths, overlay_heights;
  // The graphic cache's remakes when the sheet, shadow and overlays were
  // last read: a file written over one of them since may have changed sizes.
  uint32_t cache_remakes = 0;

  Character_Sprite() = default;
  // Binds the sprite to the character (which points back) and runs it once.
  explicit Character_Sprite(Game_Character* bound);

  // Reloads the sheet, shadow and overlays when the character changed them.
  void Load_Graphic();
  void Update_And_Draw();
  // For the script query: kind 0 cells per row, 1 rows, 2 the cell drawn.
  int Get_Cell_Count(int kind) const;

private:
  void Load_Overlays();
};

// The height of the character's jump above its foot in pixels (0 on the ground).
int Character_Jump_Height(const Game_Character& c);
