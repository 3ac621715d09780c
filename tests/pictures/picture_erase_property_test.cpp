// Erasing a picture (at once, with a fade, after a delay, towards a colour)
// and the property queries of pictures of every kind.
#include <cmath>

#include "data/game_settings.h"
#include "map/current_map.h"
#include "picture_fixture.h"
#include "support/game_version.h"

namespace {

using Picture_Erase = Picture_Test;

// "1" while the picture is reported as shown after each update, "0" after,
// "-" once it has left the list.
std::string Shown_Sequence(int32_t id, int updates) {
  // The first character tells the state after one update, not the state on entry. The picture is
  // looked up again after each update because an update can take it out of the list, which would
  // leave an older pointer dangling.
  std::string seen;
  for (int i = 0; i < updates; i++) {
    Update_Pictures();
    Picture* p = The_Picture_List.Find(id);
    // Property 9 has to be 0 or 1 here, since it is added to '0' to give a single digit.
    seen += p ? char('0' + p->Get_Property(9)) : '-';
  }
  return seen;
}

TEST_F(Picture_Erase, EraseByFramesDelayAndState) {
  Image("a.png", 8, 8, 0xFF00FF00);
  struct Case {
    const char* what;
    int frames, delay, colour;
    bool fading_first; // a 4-frame erase is already running
    int interval;
    const char* shown;   // after each update
    int opacity_after_1; // drawn opacity after the first update
  };
  // A delay of n leaves n updates as they are and starts the erase on the next one, so a delay of
  // 2 and a fade of 2 read "111--": two waiting updates, one at half fade, then gone. Opacity is
  // cut towards zero: 255 * 2/3 = 170, two frames of four give 127, and one frame of the running
  // 4-frame erase gives 191.
  const Case cases[] = {
      {"at once", 0, 0, Picture_Keep_Tint, false, 1, "----", -1},
      {"fade of 3 frames", 3, 0, Picture_Keep_Tint, false, 1, "11--", 170},
      {"fade of 4 frames, two frames an update", 4, 0, Picture_Keep_Tint, false, 2, "1--", 127},
      {"delayed by 2, then at once", 0, 2, Picture_Keep_Tint, false, 1, "11--", 255},
      {"delayed by 2, then a fade of 2", 2, 2, Picture_Keep_Tint, false, 1, "111--", 255},
      {"an erase during a fade changes nothing", 0, 0, Picture_Keep_Tint, true, 1, "111--", 191},
      {"a fade towards black", 3, 0, 0, false, 1, "11--", 170},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    The_Screen_Metrics.frame_interval = c.interval;
    The_Picture_List.Clear(true);
    Show(1, "a.png");
    // Has to come before the erase of the case itself: the second call must find a fade under way
    // and leave its four frames as they were.
    if (c.fading_first) Erase_Pictures(1, 1, 4, 0, Picture_Keep_Tint);
    Erase_Pictures(1, 1, c.frames, c.delay, c.colour);
    // An immediate erase marks the picture and takes its graph away within the call, but the entry
    // stays in the list until the next update. Find must therefore still succeed here.
    if (c.frames <= 0 && c.delay == 0 && !c.fading_first) {
      // Off the drawing at once, before any update.
      Picture& p = *The_Picture_List.Find(1);
      EXPECT_TRUE(p.erase_pending);
      EXPECT_EQ(p.graph, 0);
      EXPECT_EQ(p.Get_Property(9), 0);
    }
    // The first update is made here and not in Shown_Sequence, so that the picture can be drawn
    // and its opacity read between the first and second updates.
    Update_Pictures();
    Picture* p = The_Picture_List.Find(1);
    if (p) {
      // Set to a value no drawing gives, so that the number read below must come from this Draw.
      p->drawn_opacity = -1;
      p->Draw(1);
    }
    EXPECT_EQ(p ? p->drawn_opacity : -1, c.opacity_after_1);
    // Colour 0 is a real target, black, and differs from Picture_Keep_Tint, which leaves the tint
    // at 0.
    if (p && c.colour == 0) EXPECT_EQ(p->tint[0], Tint_Of_Percent(0));
    if (p && c.colour == Picture_Keep_Tint) EXPECT_EQ(p->tint[0], 0);
    // One state is already known from the update above, so the sequence is asked for one character
    // less than the expected text.
    EXPECT_EQ(std::string(p ? "1" : "-") + Shown_Sequence(1, int(std::string(c.shown).size()) - 1), c.shown);
  }
}

TEST_F(Picture_Erase, PropertyQueries) {
  Image("a.png", 40, 20, 0xFF00FF00);
  Image("cells.png", 64, 32, 0xFF0000FF);
  Show(1, "a.png", 100, 50);
  // Ten frames long and looked at after five updates, so the queries see the halfway values: x
  // 150, y 100, opacity 205, angle 450, zooms 125 and 150.
  Move_Pictures(1, 1, 200, 150, Picture_Unchanged, 155, 15, 10, 150, 200, 900, Picture_Neutral_Colour, 0, 0);
  Show(2, "cells.png", 10, 10, 0, 0, 255, 4, 2);
  The_Picture_List.Find(2)->pattern = 6;
  Show_Pictures(3, 3, "a.png", 100, 60, 0, 0, 1, 255, 0, 0, 130, 130, 0, 0, Picture_Neutral_Colour, 0, 0, 1);
  const int corners[8] = {10, 20, 50, 21, 12, 60, 53, 61};
  Show_Pictures_Free_Transform(4, 4, "a.png", 1, 1, corners, 1, 255, 0, 0, Picture_Unchanged,
                               Picture_Unchanged, Picture_Unchanged, 0, Picture_Neutral_Colour, 0, 0);
  Show(5, "a.png", 30, 40);
  The_Picture_List.Find(5)->map_linked = true;
  for (int i = 0; i < 5; i++) Update_Pictures();
  // The scroll is set after the last update, so picture 5 gives 30 - 12 = 18 and 40 - 7 = 33 only
  // if the query itself reads the scroll. The display position counts four units to a pixel.
  The_Current_Map.display_x = 4 * 12;
  The_Current_Map.display_y = 4 * 7;
  struct Case {
    int32_t id;
    int kind, value;
  };
  // Picture 1 reports its size without the zoom (40 x 20), picture 2 that of one cell (64 / 4 by
  // 32 / 2), and picture 3, of kind 1, its size with the zoom: 60 * 130 % = 78. The free transform
  // gives the mean of its corners as position, 125 / 4 cut to 31 and 162 / 4 cut to 40. Kinds 13
  // to 20 are its corners and -1 for a plain picture. A number not in the list gives -1, but 0 for
  // kind 9.
  const Case cases[] = {
      {1, 0, 150}, {1, 1, 100},  {1, 2, 40},   {1, 3, 20},  {1, 4, 1},   {1, 5, 205}, {1, 6, 450},
      {1, 7, 125}, {1, 11, 125}, {1, 12, 150}, {1, 9, 1},   {1, 10, -1}, {1, 13, -1}, {1, 20, -1},
      {1, -1, -1}, {1, 23, -1},  {2, 2, 16},   {2, 3, 16},  {2, 4, 6},   {3, 2, 130}, {3, 3, 78},
      {4, 0, 31},  {4, 1, 40},   {4, 13, 10},  {4, 14, 20}, {4, 15, 50}, {4, 16, 21}, {4, 17, 12},
      {4, 18, 60}, {4, 19, 53},  {4, 20, 61},  {5, 0, 18},  {5, 1, 33},  {99, 0, -1}, {99, 9, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Get_Picture_Property(c.id, c.kind), c.value) << c.id << " kind " << c.kind;
  // Zoom 100 % across reports the zoom down.
  Picture& p = *The_Picture_List.Find(2);
  p.zoom_y = p.zoom_y_start = 150;
  EXPECT_EQ(p.Get_Property(7), 150);
}

TEST_F(Picture_Erase, MouseOverRotatedPictureByDataVersion) {
  Image("a.png", 40, 40, 0xFF00FF00);
  Show(1, "a.png", 100, 100, 0, 1);
  Picture& p = *The_Picture_List.Find(1);
  // Angles are in tenths of a degree, so this is 45 degrees. The 40 x 40 box spans 80 to 120 both
  // ways, while the turned square reaches about 28 pixels from the centre along each axis. That
  // puts (100, 73) inside only when the turn is followed.
  p.angle = p.angle_start = 450;
  struct Case {
    int version, x, y, over;
  };
  // (83, 83) lies in the unrotated box but outside the turned square.
  for (const Case& c : {Case{230, 100, 100, 1}, Case{230, 83, 83, 0}, Case{230, 100, 73, 1},
                        Case{229, 83, 83, 1}, Case{229, 100, 100, 1}, Case{229, 121, 100, 0}}) {
    // From 230 on the test follows the turned outline; 229 still uses the upright box, where (83,
    // 83) counts as over.
    ASSERT_TRUE(Read_Game_Dat_Version(c.version));
    The_Input_State.mouse_x = c.x;
    The_Input_State.mouse_y = c.y;
    EXPECT_EQ(p.Get_Property(8), c.over) << c.version << " at " << c.x << "," << c.y;
  }
  The_Game_Settings = Game_Settings();
}

} // namespace
