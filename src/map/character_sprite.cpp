/*
 * Draws one map character from cached sheets. Each run first compares the sprite's copies of the
 * graphic settings with the character's fields and reloads only what differs; cell sizes and
 * column counts from that step feed everything after it. It then turns direction and pattern into
 * a cell number, places the cell with shake and zoom, and draws the shadow, the sheet and the
 * overlays, with a second additive pass for colour effects. Sprite and character point at each
 * other, and the measured cell size is written back to the character. A sheet or overlay that
 * fails to load sets hidden, which ends later runs right after the load step.
 */
#include "map/character_sprite.h"

#include <algorithm>
#include <cstdlib>

#include "catalog/message_catalog.h"
#include "catalog/message_fill.h"
#include "data/database.h"
#include "data/game_settings.h"
#include "data/graphic_cache.h"
#include "map/current_map.h"
#include "map/game_character.h"
#include "pictures/mask_layer.h"
#include "pictures/screen_state.h"
#include "platform/graph.h"
#include "shell/error_display.h"
#include "shell/game_ini.h"
#include "shell/globals.h"
#include "shell/runtime_state.h"
#include "shell/screen_metrics.h"

namespace {

// Both are kept at 1 or more because they serve as divisors below.
int Chip() { return std::max(1, The_Screen_Metrics.chip_size); }
int Scale() { return std::max(1, The_Screen_Metrics.scale); }

// Walking patterns per direction (Game.dat), at least 1.
int Walk_Patterns() {
  // A setting below 1 counts as 3 patterns, not 1.
  int x = The_Game_Settings.Byte(Byte_Walk_Patterns);
  return x >= 1 ? x : 3;
}

// The count includes entry 0, the whole image, so valid cells run from 1 to count - 1. An unknown
// slot gives 0.
int Handle_Count(int slot) {
  const Graphic_Cache& cache = The_Graphic_Cache;
  return slot >= 0 && size_t(slot) < cache.slots.size() ? int(cache.slots[size_t(slot)].size()) : 0;
}

// The blend of a character's kind at `param`; 0 (none) only for kind 0 when asked.
void Set_Kind_Blend(int kind, int param, bool plain) {
  // Only kind 0 heeds plain; a kind outside 0..3 leaves the mode set before.
  switch (kind) {
  case 0: Draw_Set_Blend_Mode(plain ? Blend_None : Blend_Alpha, plain ? 255 : param); break;
  case 1: Draw_Set_Blend_Mode(Blend_Add, param); break;
  case 2: Draw_Set_Blend_Mode(Blend_Subtract, param); break;
  case 3: Draw_Set_Blend_Mode(Blend_Multiply, param); break;
  default: break;
  }
}

int Channel(int packed, int shift) { return (packed >> shift) & 255; }

} // namespace

// A parabola over the timer: zero at 0 and at twice the peak, highest at the peak. With jump_peak
// 10 and chip size 32 the divisor is 160 / 32 = 5, so timer 10 gives 100 * 3 / 5 = 60 pixels. The
// inner max keeps chips larger than 160 from dividing by zero.
int Character_Jump_Height(const Game_Character& c) {
  const int T = Chip();
  int64_t j = std::abs(c.jump_timer - c.jump_peak);
  int64_t arc = (j * j - int64_t(c.jump_peak) * c.jump_peak) * 3 / std::max(1, 160 / T);
  return int(-arc);
}

Character_Sprite::Character_Sprite(Game_Character* bound) : character(bound) {
  if (character) character->sprite = this;
  Update_And_Draw();
}

void Character_Sprite::Load_Graphic() {
  Game_Character* c = character;
  if (!c) return;
  Graphic_Cache& cache = The_Graphic_Cache;
  const int X = Walk_Patterns(), chip = Chip();
  // Compared before the next line takes over the new count, so one remake causes one reload even
  // under the same file name.
  const bool remade = cache_remakes != cache.remakes;
  cache_remakes = cache.remakes;
  // The request is only read here, not cleared, so one sprite's reload does not hide it from the
  // others.
  const bool reload_all = The_Runtime_State.graphic_reload_request != 0 || remade;
  // Noted now because chip_kind may be overwritten below, while the overlay step still needs to
  // know that it changed.
  const bool kind_changed = c->chip_kind != chip_kind;
  bool reloaded = false;
  if (reload_all || c->graphic_number != graphic_number || c->graphic_file != file_name || kind_changed) {
    reloaded = true;
    graphic_number = c->graphic_number;
    file_name = c->graphic_file;
    if (graphic_number >= 0) {
      const std::string& base = The_Current_Map.base_tile_file;
      image_slot = LoadGraphic(chip, chip, 1, base) ? cache.Slot_Of(base) : -1;
      // Entry 0 is the whole image, so tile 0 is cell 1.
      cell = graphic_number + 1;
      cell_width = cell_height = chip;
      columns_per_row = 8;
    } else if (file_name.empty()) {
      image_slot = shadow_slot = -1;
    } else {
      chip_kind = c->chip_kind;
      // With X = 3, kinds 0, 1 and 2 have 6, 8 and 12 columns when the sheet holds diagonals, and
      // half of that otherwise. Kind -1 is a single picture.
      int P = chip_kind == 0 ? 2 * X : chip_kind == 1 ? 2 * X + 2 : chip_kind == 2 ? 4 * X : columns_per_row;
      if (chip_kind >= 0 && !c->eight_way_graphic) P /= 2;
      if (chip_kind == -1) P = 1;
      columns_per_row = std::max(1, P);
      if (chip_kind >= 0) {
        if (!LoadGraphic(columns_per_row, 4, 0, file_name)) {
          // The name and kind are already stored, so the same failing file is not tried again on
          // the next run unless a reload is forced.
          hidden = 1;
          return;
        }
      } else if (!LoadGraphic(1, 1, 0, file_name)) {
        // Without a slot the drawing stops later, but hidden stays clear, so a new file name can
        // bring the character back.
        image_slot = -1;
        return;
      }
      image_slot = cache.Slot_Of(file_name);
      int w = 0, h = 0;
      // Entry 0 gives the size of the whole sheet: 96 x 128 with 3 columns makes cells of 32 x 32.
      Graph_Get_Size(cache.Handle(image_slot, 0), &w, &h);
      cell_width = chip_kind >= 0 ? w / columns_per_row : w;
      cell_height = chip_kind >= 0 ? h / 4 : h;
    }
    half_cell_width = cell_width / 2;
    c->cell_width = cell_width;
    c->cell_height = cell_height;
  }
  const int shadow_number = c->page_bytes.empty() ? 255 : c->page_bytes[0];
  // The last shadow number applied is kept on the character. While the character has no graphic
  // file, a changed number alone does not trigger this step.
  if (reloaded || (shadow_number != c->applied_shadow && !c->graphic_file.empty())) {
    c->applied_shadow = int16_t(shadow_number);
    shadow_columns_per_row = c->eight_way_graphic ? 2 * X : X;
    shadow_slot = -1;
    const Database& db = The_System_Database;
    // 255 means no shadow; other numbers are rows of type 9 in the system database and must lie
    // below its row count before the name is read.
    if (shadow_number != 255 && The_Game_Settings.Byte(Byte_Character_Shadow) == 1 &&
        shadow_number < db.Data_Count(9) && db.Item_Count(9) > 0) {
      std::string name = db.Read_String(9, shadow_number, 0);
      if (!name.empty() && LoadGraphic(shadow_columns_per_row, 4, 0, name)) {
        shadow_slot = cache.Slot_Of(name);
        int w = 0, h = 0;
        Graph_Get_Size(cache.Handle(shadow_slot, 0), &w, &h);
        shadow_half_width = (w / std::max(1, shadow_columns_per_row)) / 2;
        shadow_cell_height = h / 4;
      }
    }
  }
  // Overlays are fitted to the base sheet's cells, so a reloaded base has them looked at again
  // even if their own names did not change.
  if (c->overlays_changed || (reloaded && !overlay_slots.empty())) {
    const bool full = kind_changed || reload_all || c->overlays.size() != overlay_slots.size();
    // The placeholder stands for "not loaded": it differs from ordinary file names, so
    // Load_Overlays takes each entry as changed.
    if (full) overlay_names.assign(c->overlays.size(), std::string("\x01"));
    Load_Overlays();
  }
}

void Character_Sprite::Load_Overlays() {
  Game_Character* c = character;
  Graphic_Cache& cache = The_Graphic_Cache;
  // At most five overlays are used; further names are ignored.
  const size_t n = std::min<size_t>(c->overlays.size(), 5);
  overlay_slots.resize(n, -1);
  overlay_names.resize(n, std::string("\x01"));
  overlay_half_widths.resize(n, 0);
  overlay_cell_heights.resize(n, 0);
  overlay_cell_widths.resize(n, 0);
  overlay_heights.resize(n, 0);
  for (size_t i = 0; i < n; ++i) {
    // An unchanged name keeps its slot and measures.
    if (overlay_names[i] == c->overlays[i]) continue;
    overlay_names[i] = c->overlays[i];
    overlay_slots[i] = -1;
    const std::string& name = overlay_names[i];
    if (name.empty()) continue;
    bool loaded = chip_kind >= 0 ? LoadGraphic(columns_per_row, 4, 0, name) : LoadGraphic(1, 1, 0, name);
    if (!loaded) {
      // One overlay that fails to load hides the whole character, not just its layer.
      hidden = 1;
      return;
    }
    int slot = cache.Slot_Of(name);
    int w = 0, h = 0;
    Graph_Get_Size(cache.Handle(slot, 0), &w, &h);
    // The base sheet's cell layout: a one-cell sheet is one cell, the others
    // hold their columns by four rows.
    const int columns = chip_kind >= 0 ? columns_per_row : 1, rows = chip_kind >= 0 ? 4 : 1;
    // Overlays are drawn with the base's cell number, so the layouts must match: 3 columns of 32 x
    // 32 cells require 96 x 128.
    if (w != columns * cell_width || h != rows * cell_height) {
      Show_Error_Box(
          true,
          Fill_Message(
              Message_Text(u"重ねキャラチップのサイズがベースと異なります！ > 横%d 縦%d (ベース %d x %d)"),
              {w, h, columns * cell_width, rows * cell_height}),
          name, Get_Error_Location_Text());
      // The name is cleared on both sides, so the two stay equal and the error box does not come
      // up again for it.
      c->overlays[i].clear();
      overlay_names[i].clear();
      continue;
    }
    overlay_slots[i] = slot;
    overlay_cell_widths[i] = chip_kind >= 0 ? w / columns_per_row : w;
    overlay_heights[i] = chip_kind >= 0 ? h / 4 : h;
    overlay_half_widths[i] = overlay_cell_widths[i] / 2;
    overlay_cell_heights[i] = overlay_heights[i];
  }
  c->overlays_changed = 0;
}

int Character_Sprite::Get_Cell_Count(int kind) const {
  const bool by_number = graphic_number >= 0;
  switch (kind) {
  // A tile graphic answers 1 although columns_per_row holds 8 for it, the width of the tile sheet.
  case 0: return by_number ? 1 : columns_per_row;
  case 1: return by_number ? 1 : 4;
  default: return cell;
  }
}

void Character_Sprite::Update_And_Draw() {
  Game_Character* c = character;
  if (!c) return;
  Load_Graphic();
  // Set on each run, so the character points at this object even after the sprite was copied or
  // moved.
  c->sprite = this;
  if (hidden) return;
  Set_Mask_Use(c->use_mask);
  const Current_Map& map = The_Current_Map;
  const bool moving = c->Is_Busy() || c->keep_animating == 1;
  const int P = std::max(1, columns_per_row), X = Walk_Patterns();
  const int d = c->direction;
  int row = 0;
  if (graphic_number < 0 && chip_kind >= 0) {
    const int p = std::clamp<int>(c->pattern, 0, P - 1);
    int base = 0;
    const bool odd = d % 2 != 0;
    // Directions 2, 4, 6, 8 take rows 0 to 3; the diagonals 1, 3, 7, 9 take the same rows in the
    // right half of the sheet. With P = 6, direction 7 gives row 2 and base 3 + 12 = 15, so
    // pattern 1 of kind 0 is cell 17.
    if (!c->eight_way_graphic || !odd) {
      row = (d - 2) / 2;
      base = row * P;
    } else {
      row = (d + (d < 5 ? -1 : -3)) / 2;
      base = P / 2 + row * P;
    }
    if (chip_kind == 0)
      cell = base + p + 1;
    else if (chip_kind == 1)
      cell = base + (moving ? p + 2 : 1);
    else {
      // A moving character uses the block of patterns after the standing one. With X = 3 the shift
      // is 3 in all three cases: 6 / 2, X itself, and 12 / 4.
      int m = !moving ? 0 : !c->eight_way_graphic ? P / 2 : !odd ? X : P / 4;
      cell = base + m + p + 1;
    }
    shadow_cell =
        row * shadow_columns_per_row + p + 1 + (c->eight_way_graphic && odd ? shadow_columns_per_row / 2 : 0);
    // A fixed cell replaces the computed one only if the sheet has it.
    if (c->fixed_cell >= 1 && c->fixed_cell < Handle_Count(image_slot)) cell = c->fixed_cell;
  } else if (graphic_number < 0) {
    cell = 1;
    shadow_cell = 1;
  }
  screen_x = c->Screen_X(true) + map.shake_offset_x;
  screen_y = c->Screen_Y(true) + map.shake_offset_y;
  const int jump = Character_Jump_Height(*c);
  // The ground line below a jump; the shadow is placed by it while the sheet stays at screen_y.
  foot_y = screen_y + jump;
  priority_bonus = c->Priority_Bonus();
  blend_kind = c->blend;
  // The timed change is an offset on the character's own opacity; the sum is kept within 0..255.
  int64_t shown = std::min<int64_t>(c->opacity, 255 - (The_Config_Settings.SoftModeFlag ? 1 : 0)) +
                  c->Opacity_Change_Value();
  opacity = int(std::clamp<int64_t>(shown, 0, 255));
  // Cell, place and priority are already updated here, so they stay current for an invisible
  // character.
  if (opacity <= 0) return;
  const int chip = Chip();
  // The foot is faded only on the ground. Its opacity is divided by 3, so 255 becomes 85.
  const bool foot = map.Is_Foot_Translucent(c->x, c->y) && !c->Is_Jumping() && jump < 1;
  const int divisor = foot ? 3 : 1;
  // Unblended drawing needs exactly 255. In soft mode the character's own opacity stops at 254, so
  // it stays blended unless a timed change adds to it.
  Set_Kind_Blend(blend_kind, opacity / divisor, opacity == 255 && !foot);
  const int count = Handle_Count(image_slot);
  // A cell from a damaged direction or pattern names no cell of the sheet.
  if (image_slot < 0 || cell < 1 || cell >= count) return;

  const int Z = map.Zoom_Percent(), zx = map.Zoom_X(), zy = map.Zoom_Y(), S = Scale();
  // Zoom pushes points away from its centre: with zx = 160 and Z = 150, x = 200 becomes 200 + 40 *
  // 50 / 100 = 220. At 100 nothing moves.
  int sx = screen_x + (screen_x - zx) * (Z - 100) / 100;
  int sy = screen_y + (screen_y - zy) * (Z - 100) / 100;
  int fy = foot_y + (foot_y - zy) * (Z - 100) / 100;
  auto zoom = [&](int m) { return int(int64_t(m) * Z / 100); };
  const int hw = zoom(half_cell_width), ch = zoom(cell_height), cw = zoom(cell_width);
  const int screen_w = The_Screen_Metrics.width / S, screen_h = The_Screen_Metrics.height / S;
  // The top edge is tested with the foot line, so a character that has jumped above the screen is
  // not dropped while its foot is still near.
  if (sx + cw < -chip || sx - cw > screen_w + chip || fy < -4 * chip || sy - ch > screen_h + chip) return;
  sy += The_Screen_State.sprite_option;
  fy += The_Screen_State.sprite_option;
  const Graphic_Cache& cache = The_Graphic_Cache;
  const bool scaled = S != 1 || Z != 100;

  if (shadow_slot >= 0 && The_Game_Settings.Byte(Byte_Character_Shadow) == 1) {
    const int shadow_count = Handle_Count(shadow_slot);
    if (shadow_count > 1) {
      const int sc = std::clamp(shadow_cell, 1, shadow_count - 1);
      const int h = std::max(jump, 0);
      const int sw = zoom(shadow_half_width), sh = zoom(shadow_cell_height);
      // The shadow shrinks as the jump rises, up to a cap. For sw = 16, sh = 16 and h = 40, a is 5
      // and b is 10, so 32 x 16 pixels become 12 x 6.
      const int a = std::min(sw / 2, h / 8), b = std::min(sw * 4 / 5, h / 4);
      Draw_Graph_Stretched((sx - sw + b) * S, (fy - sh + a) * S, (sx + sw - b) * S, (fy - a) * S,
                           cache.Handle(shadow_slot, sc), 1);
    }
  }

  // Colour effect: a darkening pass, then an additive brightening pass.
  int R = 0, G = 0, B = 0;
  const bool colour = c->flash_left >= 1 || c->cycle_period >= 1;
  if (colour) {
    // Thousandths of the flash still to come: 15 of 60 frames left give 250.
    const int64_t k = c->flash_left >= 1 ? int64_t(c->flash_left) * 1000 / std::max(c->flash_total, 1) : 0;
    int64_t k2 = 0;
    // Mode 0 falls to zero at phase = period and rises again after it: with period 30, phases 15
    // and 45 both give 500. Other modes only fall as the phase grows.
    if (c->cycle_period >= 1)
      k2 = (c->cycle_mode == 0 ? std::abs(c->cycle_phase - c->cycle_period)
                               : c->cycle_period - c->cycle_phase) *
           int64_t(1000) / c->cycle_period;
    auto channel = [&](int shift) {
      // A channel value of 100 is neutral. At k = 500, 150 gives 25 * 2.55, cut to 63, and 50
      // gives -63.
      int f = c->flash_left >= 1 ? int(((Channel(c->flash_color, shift) - 100) * k / 1000) * 2.55) : 0;
      int cyc = c->cycle_period >= 1 ? Channel(c->cycle_color, shift) - 100 : 0;
      return int((cyc * k2 / 1000) * 2.55 + f);
    };
    R = channel(16), G = channel(8), B = channel(0);
  }

  const int foot_h = chip / 2, zoomed_foot = zoom(chip / 2);
  // One sheet (the base or an overlay) with its measures.
  auto draw_sheet = [&](int slot, int half_w, int height, int unzoomed_w, int unzoomed_h, int part) {
    // Base and overlays share the cell number, which is why Load_Overlays insists on equal
    // layouts.
    const int handle = cache.Handle(slot, cell);
    if (handle <= 0) return;
    if (!foot) {
      if (!scaled)
        Draw_Graph(sx - half_w, sy - height, handle, 1);
      else
        Draw_Graph_Stretched((sx - half_w) * S, (sy - height) * S, (sx + half_w) * S, sy * S, handle, 1);
      return;
    }
    const int whole = cache.Handle(slot, 0);
    // The cell's corner in the whole image: cell 17 with P = 6 is column 4, row 2, so 32 x 32
    // cells start at 128, 64.
    const int src_x = (cell - 1) % P * unzoomed_w, src_y = (cell - 1) / P * unzoomed_h;
    // part 0: the foot (bottom half chip); part 1: the rest above it.
    const int y0 = part == 0 ? src_y + unzoomed_h - foot_h : src_y;
    // With 32-pixel chips, a 48-pixel cell splits into 16 foot rows and 32 rows above; a cell no
    // taller than the foot has no upper part.
    const int rows = part == 0 ? std::min(foot_h, unzoomed_h) : std::max(0, unzoomed_h - foot_h);
    if (rows <= 0) return;
    const int top = part == 0 ? sy - zoomed_foot : sy - height, bottom = part == 0 ? sy : sy - zoomed_foot;
    if (!scaled) {
      Draw_Graph_Region(sx - half_w, top, src_x, y0, unzoomed_w, rows, whole, 1);
    } else {
      int region = Graph_Derive_Region(src_x, y0, unzoomed_w, rows, whole);
      Draw_Graph_Stretched((sx - half_w) * S, top * S, (sx + half_w) * S, bottom * S, region, 1);
      // The region handle is made for this one draw and must be released here, or each frame would
      // leave another behind.
      Graph_Delete(region);
    }
  };
  // The base goes first, so the overlays lie on top of it in list order.
  auto draw_all = [&](int part) {
    draw_sheet(image_slot, hw, ch, cell_width, cell_height, part);
    for (size_t i = 0; i < overlay_slots.size(); ++i)
      if (overlay_slots[i] >= 0)
        draw_sheet(overlay_slots[i], zoom(overlay_half_widths[i]), zoom(overlay_cell_heights[i]),
                   overlay_cell_widths[i], overlay_heights[i], part);
  };
  auto clamp_bright = [](int v) { return std::clamp(v, 0, 255); };
  int tone_r = 255, tone_g = 255, tone_b = 255;
  // The brightness in force is kept because both colour passes replace it; it is put back at the
  // end.
  Draw_Get_Bright(&tone_r, &tone_g, &tone_b);
  // Negative channels darken this pass: -63 draws at 192. Positive ones stay at 255 here and are
  // added in the second pass.
  if (colour)
    Draw_Set_Bright(clamp_bright(std::min(R + 255, 255)), clamp_bright(std::min(G + 255, 255)),
                    clamp_bright(std::min(B + 255, 255)));
  if (!foot) {
    draw_all(0);
  } else {
    draw_all(0);
    // The foot was drawn with the reduced opacity set earlier; the part above it needs the full
    // value again.
    Set_Kind_Blend(blend_kind, opacity, false);
    draw_all(1);
  }
  if (colour) {
    Draw_Set_Blend_Mode(Blend_Add, 255);
    // Only positive channels add light now; negative ones clamp to 0 and add nothing.
    Draw_Set_Bright(clamp_bright(std::min(R, 255)), clamp_bright(std::min(G, 255)),
                    clamp_bright(std::min(B, 255)));
    if (!foot) {
      draw_all(0);
    } else {
      draw_all(0);
      Draw_Set_Blend_Mode(Blend_Add, opacity);
      draw_all(1);
    }
    Draw_Set_Bright(tone_r, tone_g, tone_b);
  }
}
