// The zoom-range setting and the characters' rows: which rows above and below
// the screen the draw lists take, and where a vertically looping map wraps a
// character's screen position, for the setting's values and zoomed views.
#include "map_draw_fixture.h"
#include "pictures/screen_state.h"

namespace {

struct Zoom_Rows_Test : Map_Draw_Test {
  // The visible range as the tile renderer leaves it, first row `first_row`.
  static void Set_First_Row(int first_row) {
    int32_t* v = The_Runtime_State.visible_cells;
    v[0] = -1, v[1] = first_row, v[2] = 21, v[3] = 16, v[4] = 1, v[5] = std::max(-first_row, 2);
  }

  // The list-1 row holding event `index`, or -1 when the lists left it out.
  static int Row_Of(const Draw_Rows& rows, int index) {
    const auto& list = rows.lists[1];
    for (size_t r = 0; r < list.size(); ++r)
      for (int32_t entry : list[r])
        if (entry == index) return int(r);
    return -1;
  }
};

// With the widening value (the default) the lists keep the rows above the
// screen that the visible range starts at and at least the zoomed screen's
// rows below; the exact value takes both as they are, so a zoomed-in view
// scans fewer rows; the other values widen nothing.
TEST_F(Zoom_Rows_Test, TheSettingChoosesTheRowsAboveAndBelowTheScreen) {
  std::vector<Game_Event>& events = The_Current_Map.events;
  events.clear();
  events.push_back(Hero_At(1, 3, 0, 2, 1)); // foot 8 pixels above the screen
  events.back().precise_y -= 4 * 40;
  events.push_back(Hero_At(2, 5, 6, 2, 1)); // low on the screen
  for (Game_Event& e : events) e.cell_height = 48;
  struct Case {
    int option, zoom, first_row;
    int extra_rows, above_row, low_row; // -1: left out
  };
  // Sub-rows of 4 pixels; the low event's foot is at 224 (sub-row 56), the
  // one above at -8 (sub-row -2).
  const Case cases[] = {
      {1, 100, -1, 8, 6, 64},   {1, 100, -5, 40, 38, 96}, {1, 200, -1, 8, 6, 64},  {2, 100, -1, 8, 6, 64},
      {2, 100, -5, 40, 38, 96}, {2, 200, -1, 8, 6, -1},   {0, 100, -5, 0, -1, 56}, {3, 200, -5, 0, -1, 56},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "setting " << c.option << ", zoom " << c.zoom << ", first row "
                                    << c.first_row);
    The_Screen_State.screen_y_option = c.option;
    The_Current_Map.zoom[10] = c.zoom;
    Set_First_Row(c.first_row);
    Draw_Rows rows;
    rows.Build();
    EXPECT_EQ(rows.extra_rows, c.extra_rows);
    EXPECT_EQ(rows.lists[1].size(), size_t(c.extra_rows + 10 * 8 + 1));
    EXPECT_EQ(Row_Of(rows, 0), c.above_row);
    EXPECT_EQ(Row_Of(rows, 1), c.low_row);
  }
  The_Screen_State.screen_y_option = 1;
  The_Current_Map.zoom[10] = 100;
}

// The lists are walked up to a number of rows that grows for a zoomed-out
// view only while the setting widens the rows.
TEST_F(Zoom_Rows_Test, AZoomedOutViewWalksMoreRowsOnlyWhileTheSettingWidensThem) {
  Current_Map& map = The_Current_Map;
  map.map_data.info.height = 40;
  map.map_data.Init_Layers();
  map.zoom[10] = 10; // walks 240 * 100 / 10 / 32 + 3000 / 10 = 375 rows instead of 37 * 8 = 296
  std::vector<Game_Event>& events = map.events;
  events.clear();
  events.push_back(Hero_At(1, 3, 36, 2, 1)); // foot at 1184: sub-row 296
  events.back().cell_height = 40 * 32;
  for (int option : {0, 1}) {
    SCOPED_TRACE(testing::Message() << "setting " << option);
    The_Screen_State.screen_y_option = option;
    Set_First_Row(-1);
    Draw_Rows rows;
    rows.Build();
    ASSERT_NE(Row_Of(rows, 0), -1);
    bool returned = false;
    for (int e = rows.Next(0); e != Draw_Entry_End; e = rows.Next(0)) returned |= e == 0;
    EXPECT_EQ(returned, option == 1);
  }
  The_Screen_State.screen_y_option = 1;
  map.zoom[10] = 100;
}

// On a vertically looping map a character just above the top edge is wrapped
// down by a map height, unless a zoomed-out view shows the rows above the
// screen: then only what lies above them wraps.
TEST_F(Zoom_Rows_Test, ALoopingMapWrapsAboveTheRowsAZoomedOutViewShows) {
  Current_Map& map = The_Current_Map;
  map.loop_y = 1;
  map.display_y = 4 * 2 * Fixture_Chip; // two tiles down: row 0 is above the screen
  Game_Event e = Hero_At(1, 3, 0, 2, 1);
  e.height_offset = 5;
  const int span = Fixture_Height * Fixture_Chip;
  struct Case {
    int option, first_row; // first row 0: the range is stale
    bool wrapped;
  };
  const Case cases[] = {{1, -5, false}, {2, -5, false}, {1, -1, true},
                        {1, 0, true},   {0, -5, true},  {3, -5, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "setting " << c.option << ", first row " << c.first_row);
    The_Screen_State.screen_y_option = c.option;
    Set_First_Row(c.first_row);
    if (c.first_row == 0) The_Runtime_State.visible_cells[0] = -99999;
    const int base = -Fixture_Chip + (c.wrapped ? span : 0);
    EXPECT_EQ(e.Screen_Y_Base(), base);
    EXPECT_EQ(e.Screen_Y(true), base - 5);
  }
  // Further up than the rows shown: (first row + 1) * 4 chips above the top.
  The_Screen_State.screen_y_option = 1;
  Set_First_Row(-2);
  e.precise_y -= 4 * 4 * Fixture_Chip;
  EXPECT_EQ(e.Screen_Y_Base(), -5 * Fixture_Chip + span);
  Set_First_Row(-3);
  EXPECT_EQ(e.Screen_Y_Base(), -5 * Fixture_Chip);
  map.loop_y = 0;
  map.display_y = 0;
}

} // namespace
