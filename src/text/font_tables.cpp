#include "text/font_tables.h"

void Font_Tables::Setup_Fonts() { slot_names.assign(5, std::string()); }

void Font_Tables::Set_Font_Slot(int slot, std::string font_name) {
  if (slot >= 0 && size_t(slot) < slot_names.size()) slot_names[size_t(slot)] = std::move(font_name);
}

void Clear_Glyph_Caches() {}

void Load_Icon_Images() {}
