// Golden frames of picture filters (hue turned and set, blur, inversion,
// levels) beside the unfiltered picture, of a blinking and flashing picture,
// and of pictures drawn through the mask layer over a map.
#include "../map/map_draw_fixture.h"
#include "picture_fixture.h"
#include "pictures/picture_effects.h"
#include "support/screen_golden.h"

namespace {

std::vector<uint32_t> Screen_Pixels(int width, int height) {
  std::vector<uint32_t> pixels;
  pixels.reserve(size_t(width) * size_t(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels.push_back(Graph_Get_Pixel(Back_Buffer_Screen, x, y));
  return pixels;
}

struct Effects_Golden : Picture_Test {
  // Four coloured quarters, a white disc over their meeting point and a black
  // bar: hue, blur, inversion and levels each show on it.
  void Sample_Image() {
    Demo_Canvas canvas(64, 48, 0xFFE03020);
    canvas.Fill_Rect(32, 0, 32, 24, 0xFF30C040);
    canvas.Fill_Rect(0, 24, 32, 24, 0xFF3050E0);
    canvas.Fill_Rect(32, 24, 32, 24, 0xFFF0D030);
    canvas.Fill_Circle(32, 24, 10, 0xFFFFFFFF);
    canvas.Fill_Rect(4, 38, 56, 4, 0xFF000000);
    ASSERT_TRUE(canvas.Save_Png((folder / "Data" / "sample.png").string()));
    Demo_Canvas back(320, 240);
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 320; ++x) back.Set(x, y, Demo_Mix(0xFF204050, 0xFF707070, (x + y) * 256 / 560));
    ASSERT_TRUE(back.Save_Png((folder / "Data" / "back.png").string()));
  }
  static void Draw_All() {
    Screen_Clear();
    for (int layer = -2; layer <= 1; layer++) Draw_Picture_Layer(layer);
  }
};

TEST_F(Effects_Golden, EachFilterBesideTheUnfilteredPicture) {
  Sample_Image();
  Show(-100000, "back.png");
  struct Tile {
    int code, a, b, c, d;
  };
  // Unfiltered; hue turned by 120; hue set to 200 and desaturated; blur of
  // strength 10; inverted; levels 64..192 stretched to 16..240; all four of
  // the colour filters in a row on one picture.
  const Tile tiles[6] = {{-1, 0, 0, 0, 0},
                         {Effect_Filter_Hsb, 120, 0, 0, 0},
                         {Effect_Filter_Hsb_Absolute, 200, -128, 0, 0},
                         {Effect_Filter_Blur, 10, 0, 0, 0},
                         {Effect_Filter_Invert, 0, 0, 0, 0},
                         {Effect_Filter_Level, 64, 192, 16, 240}};
  for (int i = 0; i < 6; i++) {
    Show(i + 1, "sample.png", 24 + i % 3 * 100, 24 + i / 3 * 80);
    const Tile& t = tiles[i];
    if (t.code >= 0) Apply_Picture_Effect(i + 1, i + 1, t.code, t.a, t.b, t.c, t.d);
  }
  Show(7, "sample.png", 124, 184);
  for (const Tile& t : {Tile{Effect_Filter_Hsb, 60, 0, 0, 0}, Tile{Effect_Filter_Blur, 4, 0, 0, 0},
                        Tile{Effect_Filter_Invert, 0, 0, 0, 0}})
    Apply_Picture_Effect(7, 7, t.code, t.a, t.b, t.c, t.d);
  Draw_All();
  EXPECT_TRUE(Matches_Shell_Golden("picture_filters", Screen_Pixels(320, 240), 320, 240));
  // The shared image stays as it was: a second picture of it is unfiltered.
  EXPECT_EQ(The_Picture_Image_Cache.names.size(), 2u);
  EXPECT_EQ(Graph_Get_Pixel(The_Picture_List.Find(1)->graph, 2, 2) & 0xFFFFFF, 0xE03020u);
}

TEST_F(Effects_Golden, FlashBlinkAndShakeMidway) {
  Sample_Image();
  Show(-100000, "back.png");
  Show(1, "sample.png", 24, 24);
  Apply_Picture_Effect(1, 1, Effect_Flash, 200, 200, 200, 20); // white flash, half faded below
  Show(2, "sample.png", 124, 24);
  Apply_Picture_Effect(2, 2, Effect_Blink_Double, -200, -200, 200, 8); // blinks towards blue
  Show(3, "sample.png", 224, 24);
  Apply_Picture_Effect(3, 3, Effect_Colour_Factors, -60, -60, 0, 10); // dimmed, blue kept
  Show(4, "sample.png", 24, 120);
  Apply_Picture_Effect(4, 4, Effect_Shake, 12, 0, 100000, 4); // shaking across
  Show(5, "sample.png", 124, 120);
  Apply_Picture_Effect(5, 5, Effect_Angle_Offset, 300, 0, 0, 0);
  Apply_Picture_Effect(5, 5, Effect_Zoom_Factor, 130, 80, 0, 0);
  Show(6, "sample.png", 224, 120);
  Apply_Picture_Effect(6, 6, Effect_Flash_Rise_Fall, 200, -200, -200, 20); // red at its peak
  for (int i = 0; i < 10; i++) Update_Pictures();
  Draw_All();
  EXPECT_TRUE(Matches_Shell_Golden("picture_effects_midway", Screen_Pixels(320, 240), 320, 240));
}

struct Mask_Over_Map : Map_Draw_Test {
  void TearDown() override {
    Mask_Screen_Set_Active(0);
    Mask_Screen_Delete();
    Mask_Delete_All();
    The_Picture_List.Clear(true);
    Map_Draw_Test::TearDown();
  }
};

TEST_F(Mask_Over_Map, DarkOverlayWithALitCircleAndBars) {
  // The mask: a white (masking) disc on black, and bars that only add masking.
  Demo_Canvas spot(Fixture_Screen_W, Fixture_Screen_H, 0xFF000000);
  spot.Fill_Circle(150, 110, 70, 0xFFFFFFFF);
  ASSERT_TRUE(spot.Save_Png(folder + "Data/Picture/spot.png"));
  Demo_Canvas bars(64, 24, 0xFF000000);
  for (int x = 0; x < 64; x += 16) bars.Fill_Rect(x, 0, 8, 24, 0xFFFFFFFF);
  ASSERT_TRUE(bars.Save_Png(folder + "Data/Picture/bars.png"));
  Demo_Canvas dark(Fixture_Screen_W, Fixture_Screen_H, 0xFF101038);
  ASSERT_TRUE(dark.Save_Png(folder + "Data/Picture/dark.png"));
  Demo_Canvas mark(24, 24, 0xFFE04040);
  ASSERT_TRUE(mark.Save_Png(folder + "Data/Picture/mark.png"));
  Fill_Mask_Layer(0);
  Draw_Mask_Image("Picture/spot.png", 0, 0, 0, 0);
  Draw_Mask_Image("Picture/bars.png", 260, 200, 1, 1);
  // The overlay goes through the mask; the red mark does not.
  Show_Pictures(1, 1, "Picture/dark.png", 1, 1, 0, 0, 1, 200, 0, 0, 100, 100, 0, 0, Picture_Neutral_Colour, 0,
                0, 0);
  Show_Pictures(2, 2, "Picture/mark.png", 1, 1, 140, 100, 1, 255, 0, 0, 100, 100, 0, 0,
                Picture_Neutral_Colour, 0, 0, 0);
  Apply_Picture_Effect(1, 1, Effect_Mask_On, 0, 0, 0, 0);
  Map_Screen screen;
  screen.Update();
  Draw_Map(screen);
  Draw_Picture_Layer(0);
  EXPECT_TRUE(Matches_Shell_Golden("mask_over_map", Picture(), Fixture_Screen_W, Fixture_Screen_H));
  for (const Error_Report& r : errors.reports) ADD_FAILURE() << r.All();
}

} // namespace
