// Fonts and text drawing: font handles over FreeType faces found by
// fontconfig or registered from the game's own font files, a glyph cache per
// (face, size, type, outline), and text drawn onto the current draw target
// with the current blend mode, brightness and mask (see graph.h).
//
// Text is UTF-8. Sizes are pixel heights; positions are output pixels, the
// top left of the text's line box. Colours are 0x00RRGGBB (`Color_From_Rgb`).
//
// Font types: 0 plain, 1 and 2 edged (an outline of `edge_size` pixels in the
// edge colour around each glyph), 34 anti-aliased, 35 anti-aliased edged.
// Other values: bit 0 edged, bits 4-5 anti-aliased. Plain and edged fonts are
// drawn without grey levels. Thickness 0..9 is the weight: 7 and above draws
// the face's bold, or emboldens when the face has none.
//
// Face names: a game's private fonts first (by their family names, Japanese
// names included), then fontconfig's installed families. Windows face names
// ("ＭＳ ゴシック", "MS Gothic", "MS Mincho", "MS UI Gothic", "Meiryo",
// "Yu Gothic", ...) resolve to an installed face of the game's language
// (`Font_Set_Language`); a name that matches nothing uses that default.
//
// Handles are positive, never 0, never reused; -1 means failure or the
// default font where a handle is asked for.
#pragma once

#include <string>

// Game language for the default and substituted faces: 0 Japanese,
// 1 English (and other Latin), 2 simplified Chinese, 3 traditional Chinese,
// 4 Korean.
int Font_Set_Language(int language);
// Back to the language of a fresh process, Japanese, for a later game.
void Font_Reset_Language();

// Registers a font file (".ttf", ".ttc") for this run; 0 or -1. The file is
// read by path here, not through the game's file layer: the caller hands it
// a regular file that the layer found in the game folder. The system's own
// faces (fontconfig) are the player's files, outside any game.
int Font_Add_Private_File(const std::string& path);
// Removes one / every registered private font file; 0 or -1.
int Font_Remove_Private_File(const std::string& path);
int Font_Remove_Private_Files();

// 1 when `face` names an installed or private family (exactly, not by
// substitution), else 0.
int Font_Check_Name(const std::string& face, int charset = -1);
// 1 when Font_Create draws `face` with a face of that name (Font_Check_Name)
// or with the face it puts in place of a standard Windows face ("MS Mincho",
// "ＭＳ 明朝", "Meiryo", "SimSun", "Arial", ...); 0 for a name that matches
// nothing, which Font_Create also draws with the language's default.
int Font_Check_Name_Or_Substitute(const std::string& face);

// A font handle or -1 (also for a face that cannot draw at that size, as a
// bitmap font without it). Arguments below 0 take the default font's values.
int Font_Create(const std::string& face, int size, int thickness = -1, int type = -1, int charset = -1,
                int edge_size = -1, int italic = 0, int reuse_handle = -1);
int Font_Delete(int font);
int Font_Delete_All();
// 1 for a live handle, 0 otherwise.
int Font_Is_Valid(int font);
// 1: the glyphs of the font are kept rasterised between draws (always so for
// a live handle); -1 for an invalid handle.
int Font_Uses_Texture_Cache(int font);
// The pixel size and the line height of a font; -1 when invalid.
int Font_Get_Size(int font);
int Font_Get_Line_Height(int font);

// The default font used by Draw_String and friends.
int Font_Set_Default_Size(int size);
int Font_Get_Default_Size();
int Font_Set_Default_Name(const std::string& face, int charset = -1);
int Font_Set_Default_Thickness(int thickness);
int Font_Set_Default_Type(int type);
int Font_Set_Default_Edge_Size(int edge_size);
// Stored; no effect on drawing.
int Font_Set_Default_Option(int option);
// The handle of the default font as it is now (made on demand), or -1.
int Font_Get_Default_Handle();

// Advance width in pixels of the text; -1 for an invalid handle.
int Font_Get_String_Width(const std::string& text, int font);
// Where the longest piece of `text` that starts at byte `from` and is at most
// `width` pixels wide (as Font_Get_String_Width measures the piece alone)
// ends: a byte offset at which a UTF-8 character starts, or text.size() when
// the whole rest fits; `from` when not even its first character fits. The
// text is measured once, from `from` to the end of the piece. An invalid
// handle measures nothing: the whole rest fits.
size_t Font_Get_String_Fit(const std::string& text, size_t from, int width, int font);
int Draw_Get_String_Width(const std::string& text);

// 0 or -1.
int Draw_String(int x, int y, const std::string& text, unsigned int colour, unsigned int edge_colour = 0);
int Draw_Format_String(int x, int y, unsigned int colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
int Font_Draw_String(int x, int y, const std::string& text, unsigned int colour, int font,
                     unsigned int edge_colour = 0);
int Font_Draw_Format_String(int x, int y, unsigned int colour, int font, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
// Scaled text, top left at (x, y).
int Font_Draw_String_Scaled_F(float x, float y, double scale_x, double scale_y, const std::string& text,
                              unsigned int colour, int font, unsigned int edge_colour = 0);
// Scaled text rotated clockwise by angle radians about the point
// (centre_x, centre_y) of the unrotated text, which lands on (x, y).
int Font_Draw_String_Rotated(float x, float y, double scale_x, double scale_y, float centre_x, float centre_y,
                             double angle, const std::string& text, unsigned int colour, int font,
                             unsigned int edge_colour = 0);

// The font file behind a handle's face ("" for an invalid handle).
std::string Font_Get_Face_File(int font);

// Drops every rasterised glyph (the next draws rasterise again).
int Font_Clear_Glyph_Cache();
// Glyphs rasterised since start (a counter for tests and benchmarks).
long Font_Glyphs_Rasterised();
