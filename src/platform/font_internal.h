// Inside the font service: faces opened through FreeType, found by family
// name among the private fonts and fontconfig's installed fonts.
#pragma once

#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H

// A face to draw with, and whether the weight asked for must be made by
// emboldening (the family has no bold face).
struct Face_Choice {
  FT_Face face = nullptr;
  bool embolden = false;
  bool substituted = false; // the name matched nothing; the language's default face
};

// The FreeType library, started on first use; nullptr when it cannot start.
FT_Library Font_Library();
// The face for a family name and weight, by the rules of font.h. `face` is
// nullptr only when no font is installed at all.
Face_Choice Resolve_Face(const std::string& name, bool bold);
// Faces tried in order for a character the chosen face lacks: the language's
// default face, a Japanese face, a Latin face. nullptr past the end.
FT_Face Fallback_Face(int index);
// The file a face was opened from.
std::string Face_File(FT_Face face);
// The game language of font.h (0 Japanese ...).
int Font_Language_Now();
// Closes every face, the library and fontconfig's configuration (after
// Font_Delete_All); the next use reads the configuration anew.
void Font_Close_Faces();
