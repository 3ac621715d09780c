// Graphs (images in memory), draw targets, drawing with blend modes, the mask
// screen and the image filters: the software compositor of the player.
//
// Handles. Graph, soft-image and mask handles are positive and never 0: a
// slot number (never 0) with the slot's generation above it. A deleted
// handle's slot is taken again only after 65,536 other slots were freed
// after it (or when no fresh slot is left), with its generation moved on, so
// a deleted handle names no graph until its slot has gone round all 8,192
// generations, half a billion deletions later; at most 262,143 are live at
// once. Deleting -1, 0, a dead or an unknown handle does nothing and returns
// -1; every other operation on such a handle returns -1.
// Draw target -2 is the back buffer (see back_buffer.h), presented once a
// frame by the window service.
//
// Pixels. Graphs hold 32-bit premultiplied ARGB words (0xAARRGGBB with the
// colour already multiplied by alpha). Colours passed to the primitives are
// 0x00RRGGBB words from `Color_From_Rgb`; a primitive is an opaque source.
// Coordinates are output (screen) pixels; rectangles are x1, y1 inclusive and
// x2, y2 exclusive.
//
// Blend rules. Let s be the source pixel (premultiplied, channels 0..255),
// sa its alpha, d the destination pixel, p = param / 255 (param clamped to
// 0..255), and b = the draw brightness / 255 per channel. First the source
// colour is scaled by brightness: s.rgb := s.rgb * b. A draw with the
// transparency flag off treats every source pixel as opaque (sa := 255).
// Pixels where the active mask screen holds 1 are left unchanged.
//   0 none:            d := s + d * (1 - sa)          (param unused; per-pixel
//                       alpha is honoured, so an opaque source is a plain copy)
//   1 alpha:           d := s * p + d * (1 - sa * p)
//   2 additive:        d.rgb := min(255, d.rgb + s.rgb * p), d.a kept
//   3 subtractive:     d.rgb := max(0, d.rgb - s.rgb * p), d.a kept
//   10 inverted source: as alpha, with the source colour inverted first
//                       (s.rgb := sa - s.rgb, i.e. 255 - colour, premultiplied)
//   11 multiplication: d.rgb := d.rgb * (1 - sa * p + s.rgb * p), d.a kept
//                       (the destination times the source colour, weighted by
//                       the source's opacity times p)
//   any other mode:    as alpha.
// Results are rounded to nearest and are exact at p = 0 (no change, except
// mode 0) and p = 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/back_buffer.h"

// The draw target that is the back buffer.
constexpr int Back_Buffer_Screen = -2;

// Blend modes of `Draw_Set_Blend_Mode`.
enum Blend_Mode : int {
  Blend_None = 0,
  Blend_Alpha = 1,
  Blend_Add = 2,
  Blend_Subtract = 3,
  Blend_Inverted_Source = 10,
  Blend_Multiply = 11,
};

// Filter types of `Graph_Apply_Filter`.
enum Graph_Filter_Type : int {
  Filter_Mono = 0,   // (cb, cr): grey by luminance, tinted by the two colour-difference offsets -255..255
  Filter_Blur = 1,   // (pixel width 8/16/32, strength: 100 = one unit, capped at 1600)
  Filter_Hsb = 5,    // (mode 0 relative / 1 absolute, hue degrees, saturation, brightness)
  Filter_Invert = 6, // ()
  Filter_Level = 7,  // (input low, input high, gamma x 100, output low, output high), 0..255
};

// 0x00RRGGBB from three channels, each clamped to 0..255.
unsigned int Color_From_Rgb(int r, int g, int b);

// --- Graph handles -------------------------------------------------------

// Image files are game files: the data layer hands the platform its reader of
// whole files (archive-aware) at start. Without one, or with null, a file is
// read from the disk as named.
using Graph_File_Reader = bool (*)(const std::string& path, std::vector<uint8_t>& bytes);
void Graph_Set_File_Reader(Graph_File_Reader reader);

// Loads a PNG, JPEG, BMP or TIFF file (UTF-8 path). Handle or -1.
int Graph_Load(const std::string& path, int reverse_flag = 0);
// Decodes an image file held in memory. Handle or -1.
int Graph_Create_From_Image_Memory(const void* bytes, std::size_t size, int unused_a = 0, int unused_b = 0,
                                   int use_alpha = 1, int unused_c = 0);
// Re-reads a file (or memory image) into an existing handle; the handle keeps
// its number and its regions keep their own pixels. 0 or -1.
int Graph_Reload(const std::string& path, int graph, int reverse_flag = 0);
int Graph_Recreate_From_Image_Memory(const void* bytes, std::size_t size, int graph);
// A grey-level rule image for `Draw_Graph_With_Blend_Graph`. Handle or -1.
int Graph_Load_Blend(const std::string& path);
// A new graph that can be a draw target: opaque black without alpha,
// transparent with it. Handle or -1 (sizes must be 1..16384).
int Graph_Make_Drawable(int width, int height, int alpha = 0);
int Graph_Make(int width, int height, int no_alpha = 0);
// Clears a graph as Graph_Make_Drawable(width, height) makes it (drawable,
// without alpha, of that size and pixels of its own) to opaque black, as
// though made again; -1, and nothing changes, for any other graph.
int Graph_Clear_Drawable(int graph, int width, int height);
// A view of a rectangle of `source` sharing its pixels; the rectangle is clipped
// to the source. Handle or -1 (nothing left after clipping).
int Graph_Derive_Region(int x, int y, int width, int height, int source);
int Graph_Get_Size(int graph, int* width, int* height);
// 1 when every pixel of the graph has alpha 255 (drawn with the transparency
// flag it hides what is below), 0 when one does not, -1 for an invalid handle.
int Graph_Is_Opaque(int graph);
int Graph_Delete(int graph, int keep_flag = 0);
// Deletes every graph (the back buffer stays). 0.
int Graph_Delete_All(int keep_flag = 0);
// Live graph handles.
int Graph_Get_Handle_Count();
// Options of graph creation that this compositor does not need; stored only.
int Graph_Set_Create_Option_A(int value);
int Graph_Set_Create_Option_B(int value);
int Graph_Set_Create_Option_C(int value);
// Encodes the rectangle of a graph as PNG (compression level 0..9) / JPEG
// (quality 0..100) into `bytes`; the file is written by the caller (the
// image savers of data/image_files.h). 0 or -1.
int Graph_Encode_Png(int graph, int x1, int y1, int x2, int y2, std::vector<uint8_t>& bytes, int level = 6);
int Graph_Encode_Jpeg(int graph, int x1, int y1, int x2, int y2, std::vector<uint8_t>& bytes, int quality = 85,
                      int sampling_flag = 1);
// The same for the current draw screen.
int Draw_Screen_Encode_Png(int x1, int y1, int x2, int y2, std::vector<uint8_t>& bytes, int level = 6);
int Draw_Screen_Encode_Jpeg(int x1, int y1, int x2, int y2, std::vector<uint8_t>& bytes, int quality = 85,
                            int sampling_flag = 1);
// One pixel as straight (not premultiplied) 0xAARRGGBB, or 0 outside / on an invalid handle.
uint32_t Graph_Get_Pixel(int graph, int x, int y);
// The graph's pixels (premultiplied); empty view for an invalid handle.
Pixel_View Graph_View(int graph);
// Applies a filter in place (see Graph_Filter_Type). 0 or -1.
int Graph_Apply_Filter(int graph, int type, int a = 0, int b = 0, int c = 0, int d = 0, int e = 0);

// --- Soft images (pixel buffers that are not drawn directly) -------------

int Soft_Image_Make(int width, int height);
int Soft_Image_Delete(int soft);
int Soft_Image_Delete_All();
// Copies the rectangle of the draw screen into the soft image at (0, 0).
int Soft_Image_From_Draw_Screen(int x1, int y1, int x2, int y2, int soft);
int Graph_Create_From_Soft_Image(int soft);

// --- Draw target and drawing state ----------------------------------------

// Any drawable graph, or -2 for the back buffer. 0 or -1 (target unchanged).
int Draw_Set_Screen(int target);
int Draw_Get_Screen();
// Clears the draw target: opaque black, transparent for a graph with alpha.
int Screen_Clear();
int Screen_Clear_Rect(int x1 = 0, int y1 = 0, int x2 = 1 << 30, int y2 = 1 << 30);
// Copies the rectangle of the draw screen into `graph` at (0, 0).
int Draw_Screen_Copy_To_Graph(int x1, int y1, int x2, int y2, int graph);
int Draw_Set_Blend_Mode(int mode, int param);
int Draw_Get_Blend_Mode(int* mode, int* param);
// Brightness per channel, each clamped to 0..255 (255 = unchanged).
int Draw_Set_Bright(int r, int g, int b);
int Draw_Get_Bright(int* r, int* g, int* b);
// Sampling of scaled and rotated draws: 0 nearest, any other value bilinear.
int Draw_Set_Filter_Mode(int mode);
int Draw_Get_Filter_Mode();
// Blend mode 0 / 255, brightness 255, nearest sampling, back buffer, mask off.
void Draw_Reset_State();

// --- Drawing graphs (0 or -1; a draw clipped away entirely returns 0) -------

int Draw_Graph(int x, int y, int graph, int trans);
int Draw_Graph_F(float x, float y, int graph, int trans);
// The source rectangle (src_x, src_y, width, height) of the graph at (x, y).
int Draw_Graph_Region(int x, int y, int src_x, int src_y, int width, int height, int graph, int trans);
int Draw_Graph_Stretched(int x1, int y1, int x2, int y2, int graph, int trans);
int Draw_Graph_Stretched_F(float x1, float y1, float x2, float y2, int graph, int trans);
// Centred at (cx, cy), scaled, rotated clockwise by angle radians, mirrored
// left-right when flip is 1.
int Draw_Graph_Rotated_F(float cx, float cy, double scale, double angle, int graph, int trans, int flip = 0);
// The graph's point (pivot_x, pivot_y) lands on (x, y); scaled per axis and
// rotated clockwise about it.
int Draw_Graph_Rotated_Pivot_Fast(float x, float y, float pivot_x, float pivot_y, float scale_x,
                                  float scale_y, float angle, int graph, int trans, int flip = 0);
int Draw_Graph_Rotated_Pivot(float x, float y, float pivot_x, float pivot_y, double scale_x, double scale_y,
                             double angle, int graph, int trans, int flip = 0);
// Four corners: top left, top right, bottom right, bottom left. A projective
// (perspective) mapping of the whole graph onto the quadrilateral.
int Draw_Graph_Quad_F(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                      int graph, int trans);
// Fills the rectangle with copies of the graph, scaled and rotated about the
// rectangle's top left, the tiling shifted by the offset (in screen pixels).
int Draw_Graph_Tiled(int x1, int y1, int x2, int y2, int offset_x, int offset_y, double scale, double angle,
                     int graph, int trans);
// Draws `graph` with per-pixel opacity from the rule graph's grey level g:
// border 0 shows every pixel, 255 none; with r = range (1..255) a pixel's
// opacity is clamp((g - border * (255 + r) / 255 + r) * 255 / r, 0, 255),
// times the blend parameter in alpha mode.
int Draw_Graph_With_Blend_Graph(int x, int y, int graph, int trans, int blend_graph, int border, int range);

// --- Primitives (colour 0x00RRGGBB) ---------------------------------------

int Draw_Box(int x1, int y1, int x2, int y2, unsigned int colour, int filled);
int Draw_Line(int x1, int y1, int x2, int y2, unsigned int colour, int thickness = 1);
int Draw_Oval(int cx, int cy, int rx, int ry, unsigned int colour, int filled, int thickness = 1);
int Draw_Triangle(int x1, int y1, int x2, int y2, int x3, int y3, unsigned int colour, int filled);
int Draw_Pixel(int x, int y, unsigned int colour);

// --- Mask screen ----------------------------------------------------------
// One value per back-buffer pixel: 0 lets draws through, 1 masks them. While
// active, every draw leaves masked pixels unchanged.

int Mask_Screen_Create();
int Mask_Screen_Delete();
int Mask_Screen_Fill(int value);
int Mask_Screen_Set_Active(int active);
int Mask_Screen_Is_Active();
// Value at a mask-screen pixel (0, 1), -1 without a mask screen.
int Mask_Screen_Get(int x, int y);
// A mask image: a pixel whose grey level is 128 or more masks (white masks,
// black lets through). Handle or -1.
int Mask_Load(const std::string& path);
// The same from an image file held in memory. Handle or -1.
int Mask_Create_From_Image_Memory(const void* bytes, std::size_t size);
int Mask_Get_Size(int mask, int* width, int* height);
// Combine type 0 writes the image's values over the mask screen; type 1 only
// adds its masking pixels (the others keep the screen's values).
int Mask_Draw(int x, int y, int mask, int combine_type);
int Mask_Delete(int mask);
int Mask_Delete_All();
