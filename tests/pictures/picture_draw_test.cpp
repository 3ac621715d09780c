// Where turned pictures land: the turning point and single scale of old game
// data, and the wrap of map-linked pictures on a looping map.
#include "picture_fixture.h"

#include "data/game_settings.h"
#include "data/graphic_cache.h"
#include "map/current_map.h"
#include "platform/back_buffer.h"
#include "shell/game_ini.h"
#include "support/game_version.h"
#include "text/text_expand.h"

namespace {

using Picture_Draw = Picture_Test;

struct Extent {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1; // right and bottom exclusive
};

// The box of the back buffer's green pixels.
Extent Green_Extent() {
  const Pixel_View screen = Back_Buffer_View();
  Extent e;
  for (int y = 0; y < screen.height; y++)
    for (int x = 0; x < screen.width; x++)
      if ((screen.pixels[size_t(y) * size_t(screen.pitch) + size_t(x)] >> 8 & 255) > 128) {
        e.left = std::min(e.left, x), e.right = std::max(e.right, x + 1);
        e.top = std::min(e.top, y), e.bottom = std::max(e.bottom, y + 1);
      }
  return e;
}

// A 20 x 10 picture at (100, 50) turned by half a turn, so that its box is
// the unturned one placed about the turning point.
TEST_F(Picture_Draw, HalfTurnedPicturesOfOldAndNewGameData) {
  Image("cell.png", 20, 10, 0xFF00FF00);
  The_Screen_State.picture_option = 1; // nearest sampling: sharp edges
  struct Case {
    const char* what;
    int version, anchor;
    double zoom_x, zoom_x_start, zoom_y;
    int left, top, right, bottom;
  };
  const Case cases[] = {
      {"centre", 229, 1, 100, 100, 100, 90, 45, 110, 55},
      {"top-centre", 230, 5, 100, 100, 100, 90, 50, 110, 60},
      // Old data turns anchors 5 and 6 about a point half the picture right
      // of and above the centre.
      {"top-centre, old", 229, 5, 100, 100, 100, 100, 45, 120, 55},
      {"bottom-centre, old", 229, 6, 100, 100, 100, 100, 35, 120, 45},
      // Old data takes one scale: zoom X, or zoom Y where zoom X is 100,
      // for the target (200) and the start (50) apart: 125 half-way.
      {"zoom, old", 229, 1, 200, 100, 50, 88, 44, 113, 57},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Read_Game_Dat_Version(c.version));
    The_Picture_List.Clear(true);
    Picture& p = Show(1, "cell.png", 100, 50, 0, c.anchor);
    p.angle = p.angle_start = 1800;
    p.zoom_x = c.zoom_x, p.zoom_x_start = c.zoom_x_start;
    p.zoom_y = p.zoom_y_start = c.zoom_y;
    p.opacity_start = 255;
    p.countdown = 5, p.length = 10;
    Screen_Clear();
    p.Draw(1);
    const Extent e = Green_Extent();
    EXPECT_NEAR(e.left, c.left, 1) << c.what;
    EXPECT_NEAR(e.top, c.top, 1) << c.what;
    EXPECT_NEAR(e.right, c.right, 1) << c.what;
    EXPECT_NEAR(e.bottom, c.bottom, 1) << c.what;
  }
  The_Game_Settings = Game_Settings();
}

// A string picture turned by a quarter and a half turn: from version 230 the
// text turns about the centre of its unturned place, so its top-left corner
// moves; older game data does not turn text and keeps it where it stands.
TEST_F(Picture_Draw, TurnedTextOfOldGameDataStaysInPlace) {
  struct Case {
    int version, angle;
    bool moved;
  };
  const Case cases[] = {{229, 900, false}, {229, 1800, false}, {230, 900, true}, {230, 1800, true}};
  for (const Case& c : cases) {
    ASSERT_TRUE(Read_Game_Dat_Version(c.version));
    The_Picture_List.Clear(true);
    Show_Text_Pictures(1, 1, "Turned text", 100, 100, 1, 255, 0, 0, 100, 100, c.angle, 0,
                       Picture_Neutral_Colour, 0, 0);
    Picture& p = *The_Picture_List.Find(1);
    Screen_Clear();
    p.Draw(1);
    ASSERT_GT(p.drawn_right - p.drawn_left, 0) << "the text has a size";
    const bool moved = p.text_box.x != 100 || p.text_box.y != 100;
    EXPECT_EQ(moved, c.moved) << c.version << " " << c.angle << ": " << p.text_box.x << ", " << p.text_box.y;
  }
  The_Game_Settings = Game_Settings();
}

// A status display shows its string picture again every frame: the missing
// image in it is reported once, until the graphics are released.
TEST_F(Picture_Draw, AStringPictureShownEveryFrameReportsItsMissingImageOnce) {
  const std::string text =
      Expand_Text_Codes(-1, -1, -1, false, false, nullptr, nullptr, false, "HP \\img[Picture/none.png] 10");
  for (int round = 0; round < 2; round++) {
    if (round == 1) Release_All_Graphics();
    for (int frame = 0; frame < 30; frame++) {
      Show_Text_Pictures(1, 1, text, 10, 10, 1, 255, 0, 0, 100, 100, 0, 0, Picture_Neutral_Colour, 0, 0);
      The_Picture_List.Find(1)->Draw(1);
    }
    EXPECT_EQ(Reports_With("\\img,\\imgS"), round + 1) << "round " << round;
  }
}

// A 100 x 20 map-linked picture on a map that loops across and is as wide
// as the screen: it wraps when its left edge (turned: its centre) lies left
// of the screen.
TEST_F(Picture_Draw, MapLinkedPicturesWrapByTheirLeftEdgeOrTurnedByTheirCentre) {
  Image("bar.png", 100, 20, 0xFF00FF00);
  The_Current_Map.map_data.info.width = 320 / The_Screen_Metrics.chip_size;
  The_Current_Map.loop_x = 1;
  struct Case {
    int x, angle, wrap;
  };
  for (const Case& c : {Case{-40, 0, 320}, Case{-40, 900, 0}, Case{-70, 900, 320}, Case{10, 0, 0}}) {
    Show_Pictures(1, 1, "bar.png", 1, 1, c.x, 0, 1, 255, Picture_Map_Link_Flag, 0, 100, 100, c.angle, 0,
                  Picture_Neutral_Colour, 0, 0, 0);
    Picture& p = *The_Picture_List.Find(1);
    p.Draw(0);
    EXPECT_EQ(p.shake_offset_x, c.wrap) << c.x << " at " << c.angle;
    EXPECT_EQ(p.drawn_left, c.x + c.wrap) << c.x << " at " << c.angle;
  }
}

// From game data 306 on, a negative channel of the screen's colour tone
// darkens the pictures below the map's characters (negative numbers) too.
TEST_F(Picture_Draw, TheToneDarkensNegativePicturesFromVersion306) {
  Image("white.png", 8, 8, 0xFFFFFFFF);
  Set_Tone_Target(-100, 0, 50, 0);
  for (int i = 0; i < 2; i++) The_Screen_State.Update_Effects();
  ASSERT_EQ(The_Screen_State.tone_current[0], -100);
  struct Case {
    int version, id;
    uint32_t colour; // drawn
  };
  const Case cases[] = {
      {306, -5, 0xFF9BFFFF}, {305, -5, 0xFFFFFFFF}, {306, 5, 0xFFFFFFFF}, {305, 5, 0xFFFFFFFF}};
  for (const Case& c : cases) {
    ASSERT_TRUE(Read_Game_Dat_Version(c.version));
    The_Picture_List.Clear(true);
    Show(c.id, "white.png", 10, 10);
    Screen_Clear();
    Draw_Picture_Layer(c.id < 0 ? -1 : 0);
    EXPECT_EQ(Graph_Get_Pixel(Back_Buffer_Screen, 12, 12) | 0xFF000000u, c.colour)
        << c.id << " at version " << c.version;
  }
  The_Game_Settings = Game_Settings();
}

// In software drawing the rectangle of a picture is held to -20000..20000
// across: a picture stretched far beyond it is drawn over the held rectangle.
TEST_F(Picture_Draw, SoftwareDrawingHoldsTheRectangleToItsLimits) {
  Demo_Canvas halves(2, 2, 0xFFFF0000);
  halves.Fill_Rect(1, 0, 1, 2, 0xFF0000FF);
  ASSERT_TRUE(halves.Save_Png((folder / "Data" / "halves.png").string()));
  The_Screen_State.picture_option = 1; // nearest sampling: the halves stay apart
  // 2 pixels zoomed to 60100 from -30000: the halves meet at x 50 unheld,
  // at x 0 once the left edge is held at -20000 and the right at 20000.
  for (int soft : {0, 1}) {
    The_Config_Settings.SoftModeFlag = soft;
    The_Picture_List.Clear(true);
    Show_Pictures(1, 1, "halves.png", 1, 1, -30000, 10, 1, 255, 0, 0, 3005000, 1000, 0, 0,
                  Picture_Neutral_Colour, 0, 0, 0);
    Screen_Clear();
    Draw_Picture_Layer(0);
    EXPECT_EQ(Graph_Get_Pixel(Back_Buffer_Screen, 20, 15) | 0xFF000000u, soft ? 0xFF0000FFu : 0xFFFF0000u)
        << "software " << soft;
    EXPECT_EQ(Graph_Get_Pixel(Back_Buffer_Screen, 80, 15) | 0xFF000000u, 0xFF0000FFu) << "software " << soft;
  }
  The_Config_Settings.SoftModeFlag = 0;
}

} // namespace
