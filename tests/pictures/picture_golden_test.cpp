// Golden frames of the picture drawing: the four layers, every blend mode,
// rotation and zoom with both samplings, a free transform, shapes, a
// gradient, a window frame, a string picture and a map-linked picture.
#include "picture_fixture.h"

#include "data/image_files.h"
#include "map/current_map.h"
#include "platform/back_buffer.h"

namespace {

struct Picture_Golden : Picture_Test {
  void Frame_Image() {
    // A 48 x 48 window frame of 16 x 16 cells: light border, dark centre.
    Demo_Canvas frame(48, 48, 0xFF203060);
    frame.Fill_Rect(0, 0, 48, 16, 0xFFC0C0E0);
    frame.Fill_Rect(0, 32, 48, 16, 0xFFC0C0E0);
    frame.Fill_Rect(0, 0, 16, 48, 0xFFC0C0E0);
    frame.Fill_Rect(32, 0, 16, 48, 0xFFC0C0E0);
    frame.Fill_Rect(18, 2, 12, 4, 0xFFFF8000); // marks on the edge cells show the tiling
    frame.Fill_Rect(2, 18, 4, 12, 0xFFFF8000);
    frame.Fill_Rect(20, 20, 8, 8, 0xFF80FF80);
    ASSERT_TRUE(frame.Save_Png((folder / "Data" / "frame.png").string()));
  }
  static void Draw_All() {
    Screen_Clear();
    for (int layer = -2; layer <= 1; layer++) Draw_Picture_Layer(layer);
  }
  static void Show_Full(int32_t id, const std::string& name, int x, int y, int flags, int zoom_x, int zoom_y,
                        int angle, int anchor, int colour = Picture_Neutral_Colour, int dx = 1, int dy = 1,
                        int kind = 0, int opacity = 255) {
    Show_Pictures(id, id, name, dx, dy, x, y, 1, opacity, flags, 0, zoom_x, zoom_y, angle, anchor, colour, 0, 0,
                  kind);
  }
};

TEST_F(Picture_Golden, LayersBlendsTransformsShapes) {
  Image("stripe.png", 64, 64, 0xFFE0E0E0, 0xFF404040);
  Image("tile.png", 32, 32, 0xFFFF4040, 0xFF2020A0);
  Image("back.png", 320, 240, 0xFF305070);
  Frame_Image();
  // Layer -2: the background; layer -1: a grey stripe the blends are drawn over.
  Show_Full(-100000, "back.png", 0, 0, 0, 100, 100, 0, 0);
  Show_Full(-5, "stripe.png", 0, 0, 0, 500, 80, 0, 0);
  // Layer 0: the five blend modes over the stripe.
  for (int blend = 0; blend < 5; blend++) Show_Full(10 + blend, "tile.png", 8 + blend * 40, 10, blend, 100, 100, 0, 0);
  // Rotated and zoomed, nearest and linear sampling.
  The_Screen_State.picture_option = 1;
  Show_Full(20, "tile.png", 40, 110, 0, 150, 100, 300, 1);
  The_Screen_State.picture_option = 0;
  Show_Full(21, "tile.png", 110, 110, 0, 150, 100, 300, 1);
  // A free transform.
  const int corners[8] = {150, 80, 210, 90, 140, 140, 200, 130};
  Show_Pictures_Free_Transform(22, 22, "tile.png", 1, 1, corners, 1, 255, 0, 0, Picture_Unchanged,
                               Picture_Unchanged, Picture_Unchanged, 0, Picture_Neutral_Colour, 0, 0);
  // Shapes coloured by their tint: a box outline, a triangle, a circle, a gradient.
  Show_Full(30, "<SQUARE>FRAME", 230, 80, 0, 100, 100, 0, 0, 0x64C864, 30, 20, 1);
  Show_Full(31, "<TRI-UP>", 270, 80, 0, 100, 100, 0, 0, 0xC8C864, 30, 20, 1);
  Show_Full(32, "<CIRCLE>", 230, 110, 0, 100, 100, 0, 0, 0x6464C8, 30, 20, 1);
  Show_Full(33, "<GRADX-900-009>", 10, 160, 0, 100, 100, 0, 0, Picture_Neutral_Colour, 120, 20, 1);
  // A window frame, stretched and tiled.
  Show_Full(34, "frame.png", 140, 160, 0, 100, 100, 0, 0, Picture_Neutral_Colour, 80, 60, 1);
  Show_Full(35, "frame.png", 230, 160, Picture_Window_Tiling_Flag, 100, 100, 0, 0, Picture_Neutral_Colour, 80, 60,
            1);
  // A map-linked picture on a scrolled map: drawn at its position less the scroll.
  The_Current_Map.display_x = 4 * 40;
  Show_Full(40, "tile.png", 40, 0, Picture_Map_Link_Flag, 50, 50, 0, 0);
  The_Current_Map.display_x = 4 * 60; // scrolled 20 further: the picture moves 20 left
  // Layer 1: a half-opaque picture above everything, darkened red tint.
  Show_Full(100000, "tile.png", 280, 200, 0, 100, 100, 0, 0, 0x326464, 1, 1, 0, 128);
  Draw_All();
  EXPECT_TRUE(Matches_Picture_Golden("layers_blends_shapes"));
  // Drawing leaves the state as it found it.
  int mode = 0, param = 0, r = 0, g = 0, b = 0;
  Draw_Get_Blend_Mode(&mode, &param);
  Draw_Get_Bright(&r, &g, &b);
  EXPECT_EQ(mode, 0);
  EXPECT_EQ(param, 255);
  EXPECT_EQ(r + g + b, 765);
  EXPECT_EQ(The_Picture_List.Find(40)->Get_Property(0), 20);
}

TEST_F(Picture_Golden, DrawnRectangleByAnchorAndCulling) {
  Image("cell.png", 40, 20, 0xFFFFFFFF);
  Picture& p = Show(1, "cell.png", 100, 50, 0, 1);
  p.zoom_x = p.zoom_x_start = p.zoom_y = p.zoom_y_start = 200;
  p.Draw(0);
  EXPECT_EQ(p.drawn_left, 60);
  EXPECT_EQ(p.drawn_top, 30);
  EXPECT_EQ(p.drawn_right, 140);
  EXPECT_EQ(p.drawn_bottom, 70);
  // Above the screen: skipped only with the lower edge at -11 or less.
  struct Case {
    int y;
    bool drawn;
  };
  for (const Case& c : {Case{-30, true}, Case{-31, false}}) {
    Screen_Clear();
    Picture& q = Show(2, "cell.png", 10, c.y);
    q.Draw(1);
    EXPECT_EQ(q.drawn_opacity == 255, c.drawn) << c.y;
    q.drawn_opacity = -1;
  }
}

} // namespace
