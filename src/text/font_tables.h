// The font tables: the font slots of the game's text and the icon images.
#pragma once

#include <string>
#include <vector>

struct Font_Tables {
  std::vector<std::string> slot_names = std::vector<std::string>(5);

  // Chooses the default fonts for the message language and creates the slots.
  void Setup_Fonts();
  // The named font when installed, else the slot's default.
  void Set_Font_Slot(int slot, std::string font_name);

  bool operator==(const Font_Tables&) const = default;
};

void Clear_Glyph_Caches();
void Load_Icon_Images();
