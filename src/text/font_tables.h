// The fonts and icons of the game's text: the default face chosen for the
// game's language, the faces of the four font slots that \font[n] selects,
// the font handles made on first use, keyed by (slot, outline, anti-alias,
// pixel size), and the icon table that \i[n] draws from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Font_Tables {
  // Handle vectors at slot * 20 + outline * 2 + anti-alias, indexed by pixel
  // size; 0 not made yet, -1 could not be made (not tried again until the
  // tables are cleared).
  std::vector<std::vector<int32_t>> handle_tables = std::vector<std::vector<int32_t>>(100);
  int32_t type_plain = 34, type_outlined = 35; // font types of anti-alias index 1 in automatic mode
  int32_t created_count = 0;                   // handles made since the tables were last cleared
  int32_t slot_charsets[4] = {7, 7, 7, 7};
  int32_t anti_alias_default = 1;
  std::string default_font_name = "MS Gothic";
  std::vector<std::string> slot_font_names = std::vector<std::string>(4);
  std::vector<int32_t> icon_graphs; // graph of icon n at index n (<= 0 none)
  std::vector<int32_t> icon_widths; // 10,000 entries once icons were loaded
  std::vector<int32_t> icon_heights;
  int32_t font_percent = 100; // 200 in the pixelated font mode
  int32_t code_page = 65001;

  // Chooses the default face for the game's language, the slot faces and the
  // font settings of Game.dat.
  void Setup_Fonts();
  // The handle for the key, made when missing; -1 when no face can be made.
  int32_t Create_Font_Handle(int slot, int size, int thickness, int outline, int mode);
  // The named face when installed or a standard Windows face the platform
  // draws with a face in its place, else the slot's Game.dat face or the
  // default face; records the result in the screen state. 1.
  int Set_Font_Slot(int slot, std::string font_name);

  bool operator==(const Font_Tables&) const = default;
};

// Deletes every font handle and empties the handle tables.
void Clear_Glyph_Caches();
// Loads the icon table from the icon list, else from the icon files found.
void Load_Icon_Images();
