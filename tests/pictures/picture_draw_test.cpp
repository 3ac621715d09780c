// Where turned pictures land: the turning point and single scale of old game
// data, and the wrap of map-linked pictures on a looping map.
#include "picture_fixture.h"

#include "data/game_settings.h"
#include "map/current_map.h"
#include "platform/back_buffer.h"
#include "support/game_version.h"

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

} // namespace
