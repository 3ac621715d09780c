// Picture effects: what each effect code stores, the packing of colour
// operands, durations in sixtieths of a second, and the filters with their
// private copy of the image (made once, kept apart from the shared image,
// dropped without a leak).
#include <climits>
#include <cmath>
#include <functional>

#include "picture_fixture.h"
#include "pictures/picture_effects.h"
#include "pictures/picture_image_cache.h"
#include "platform/back_buffer.h"

namespace {

using Picture_Effects = Picture_Test;

// Colour channels held apart as 0..255 numbers, so that a test can check or bound one channel
// without the others.
struct Channels {
  int r, g, b;
};
// Splits a packed effect colour into its channels: red in bits 16 to 23, green in 8 to 15, blue in
// 0 to 7. Higher bits are masked off, so 150 << 16 | 100 << 8 | 50 gives 150, 100, 50.
Channels Unpack(int32_t colour) { return {colour >> 16 & 255, colour >> 8 & 255, colour & 255}; }
// Reads one pixel of a graph or of the back buffer in the same channel order; the alpha byte is
// dropped, so the checks hold whatever it is.
Channels Pixel_Of(int graph, int x, int y) {
  const uint32_t p = Graph_Get_Pixel(graph, x, y);
  return {int(p >> 16 & 255), int(p >> 8 & 255), int(p & 255)};
}

TEST_F(Picture_Effects, ColourOperandsArePackedAndClamped) {
  struct Case {
    int a, b, c;
    Channels packed;
  };
  // A packed channel is 100 plus half the operand, held to 0..200, with 100 as neutral: 100 gives
  // 150, -100 gives 50, 300 stops at 200. Halving rounds towards zero, so 1 and -1 both stay at
  // 100. The INT_MIN and INT_MAX operands must reach the limits without overflowing on the way.
  for (const Case& k : {Case{100, 0, -100, {150, 100, 50}}, Case{300, -300, 1, {200, 0, 100}},
                        Case{-1, 199, 200, {100, 199, 200}}, Case{INT_MIN, INT_MAX, -201, {0, 200, 0}}}) {
    const Channels got = Unpack(Pack_Effect_Colour(k.a, k.b, k.c));
    EXPECT_EQ(got.r, k.packed.r) << k.a;
    EXPECT_EQ(got.g, k.packed.g) << k.b;
    EXPECT_EQ(got.b, k.packed.b) << k.c;
  }
}

TEST_F(Picture_Effects, EachCodeStoresItsFields) {
  struct Case {
    const char* what;
    int code, a, b, c, d;
    // prepare puts the picture into the state the effect starts from, such as a glide under way;
    // check then looks at the fields after the effect has been applied.
    std::function<void(Picture&)> prepare;
    std::function<void(const Picture&)> check;
  };
  auto none = [](Picture&) {};
  // The effect codes stand here as plain numbers, which pins the numbering itself: renumbering the
  // named constants would show up as failures in this table.
  const Case cases[] = {
      {"flash", 0, 100, 0, -100, 20, none,
       [](const Picture& p) {
         EXPECT_EQ(p.flash_colour, 150 << 16 | 100 << 8 | 50);
         EXPECT_EQ(p.flash_length, 20);
         EXPECT_EQ(p.flash_countdown, 20);
       }},
      {"colour factors start from the factors in force", 1, 50, 50, 50, 10,
       [](Picture& p) {
         // Half-way through a glide from 100 to 200: the factors in force are 200 - 100 x 5 / 10 =
         // 150, which becomes the new start. The new target is 100 + 50 / 2 = 125, so the colour
         // does not jump when one glide cuts off another.
         p.colour_factors = 200 << 16 | 200 << 8 | 200;
         p.colour_factors_start = 100 << 16 | 100 << 8 | 100;
         p.colour_factors_length = 10;
         p.colour_factors_countdown = 5;
       },
       [](const Picture& p) {
         EXPECT_EQ(p.colour_factors_start, 150 << 16 | 150 << 8 | 150);
         EXPECT_EQ(p.colour_factors, 125 << 16 | 125 << 8 | 125);
         EXPECT_EQ(p.colour_factors_countdown, 10);
       }},
      {"offset from the offset in force", 2, 30, -20, 0, 4,
       [](Picture& p) {
         p.offset_x = 10;
         p.offset_length = 10;
         p.offset_countdown = 5; // 10 - 10 x 5 / 10 = 5 in force
       },
       [](const Picture& p) {
         EXPECT_EQ(p.offset_x_start, 5);
         EXPECT_EQ(p.offset_x, 30);
         EXPECT_EQ(p.offset_y, -20);
         EXPECT_EQ(p.offset_countdown, 4);
       }},
      {"shake with no period swings every frame", 3, 8, 4, 6, 0, none,
       [](const Picture& p) {
         EXPECT_EQ(p.shake_x, 8);
         EXPECT_EQ(p.shake_count, 6);
         // A length of 0 is stored as a period of 1 here, unlike the zoom pulse below, whose
         // period stays 0.
         EXPECT_EQ(p.shake_period, 1);
         EXPECT_EQ(p.shake_phase, 2);
       }},
      {"point zoom from rest jumps to the new centre", 4, 160, 120, 200, 10, none,
       [](const Picture& p) {
         // A zoom of 100 percent is the resting state. Its old centre has no visible effect, so
         // the start centre takes the new one at once and only the percentage glides, from 100 to
         // 200.
         EXPECT_EQ(p.fx4_x_start, 160);
         EXPECT_EQ(p.fx4_y_start, 120);
         EXPECT_EQ(p.fx4_percent_start, 100);
         EXPECT_EQ(p.fx4_percent, 200);
       }},
      {"point zoom during a zoom glides from the centre in force", 4, 100, 100, 50, 10,
       [](Picture& p) {
         // Five of ten frames remain, so the centre in force is 200 - 200 x 5 / 10 = 100 across
         // and the zoom in force is 300 - 200 x 5 / 10 = 200 percent. These become the start of
         // the new glide.
         p.fx4_x = 200, p.fx4_x_start = 0, p.fx4_y = 0, p.fx4_y_start = 0;
         p.fx4_percent = 300, p.fx4_percent_start = 100, p.fx4_length = 10, p.fx4_countdown = 5;
       },
       [](const Picture& p) {
         EXPECT_EQ(p.fx4_x_start, 100);
         EXPECT_EQ(p.fx4_percent_start, 200);
         EXPECT_EQ(p.fx4_x, 100);
       }},
      {"blink over two periods", 5, 200, 200, 200, 12, none,
       [](const Picture& p) {
         EXPECT_EQ(p.blink_colour, 200 << 16 | 200 << 8 | 200);
         EXPECT_EQ(p.blink_period, 12);
         EXPECT_EQ(p.blink_mode, 0);
       }},
      {"blink over one period", 6, 0, 0, 0, 8, none, [](const Picture& p) { EXPECT_EQ(p.blink_mode, 1); }},
      {"zoom pulse of no length stays off", 7, 20, 10, 5, 0, none,
       [](const Picture& p) {
         EXPECT_EQ(p.wave_a, 20);
         EXPECT_EQ(p.wave_c, 5);
         // Period 0 means the pulse is off, although its operands are stored.
         EXPECT_EQ(p.wave_period, 0);
         EXPECT_EQ(p.wave_phase, 0);
       }},
      {"animation round trip", 10, 2, 5, 0, 3, none,
       [](const Picture& p) {
         // The first two operands are the current and the last cell, and the duration operand is
         // the number of frames per step. The mode is what tells the round trip from the other
         // animation codes.
         EXPECT_EQ(p.anim_current, 2);
         EXPECT_EQ(p.anim_last, 5);
         EXPECT_EQ(p.anim_step_frames, 3);
         EXPECT_EQ(p.anim_mode, 2);
       }},
      {"axis offset", 11, 7, 9, 0, 6, none,
       [](const Picture& p) {
         EXPECT_EQ(p.fx11_a, 7);
         EXPECT_EQ(p.fx11_b, 9);
         EXPECT_EQ(p.fx11_countdown, 6);
       }},
      {"zoom factor", 12, 150, 50, 0, 6, none,
       [](const Picture& p) {
         // Zoom factors are percentages, so a picture with no earlier factor starts its glide from
         // 100, not from 0.
         EXPECT_EQ(p.fx12_zoom_x_start, 100);
         EXPECT_EQ(p.fx12_zoom_x, 150);
         EXPECT_EQ(p.fx12_zoom_y, 50);
       }},
      {"angle offset", 13, 900, 0, 0, 6, none,
       [](const Picture& p) {
         EXPECT_EQ(p.fx13_value, 900);
         EXPECT_EQ(p.fx13_countdown, 6);
       }},
      {"opacity offset", 14, -100, 0, 0, 0, none, [](const Picture& p) { EXPECT_EQ(p.fx14_value, -100); }},
      {"second flash", 17, -100, 0, 0, 30, none,
       [](const Picture& p) {
         // Packed like the first flash: -100 becomes 50 and the two zero operands become the
         // neutral 100.
         EXPECT_EQ(p.flash2_colour, 50 << 16 | 100 << 8 | 100);
         EXPECT_EQ(p.flash2_countdown, 30);
       }},
      {"movie speed 0 pauses", 18, 0, 0, 0, 0, none,
       [](const Picture& p) {
         // Speed and the playing flag change together: speed 0 clears the flag and a speed such as
         // 150 sets it.
         EXPECT_EQ(p.movie_speed, 0);
         EXPECT_EQ(p.movie_playing, 0);
       }},
      {"movie speed", 18, 150, 0, 0, 0, none,
       [](const Picture& p) {
         EXPECT_EQ(p.movie_speed, 150);
         EXPECT_EQ(p.movie_playing, 1);
       }},
      {"movie position", 19, 1234, 0, 0, 0, none,
       [](const Picture& p) { EXPECT_EQ(p.movie_position, 1234); }},
      {"movie volume", 20, 40, 0, 0, 0, none, [](const Picture& p) { EXPECT_EQ(p.movie_volume, 40); }},
      {"unknown code", 99, 1, 2, 3, 4, none, [](const Picture& p) { EXPECT_TRUE(p == Picture()); }},
  };
  for (const Case& c : cases) {
    // The checks run inside lambdas, so the trace is what names the failing case in the output.
    SCOPED_TRACE(c.what);
    // A new picture for each case keeps the fields of one effect out of the next, and lets the
    // unknown code be compared with an untouched picture.
    Picture p;
    c.prepare(p);
    p.Apply_Effect(c.code, c.a, c.b, c.c, c.d);
    c.check(p);
  }
}

TEST_F(Picture_Effects, DurationsAreSixtiethsButFilterOperandsAreNot) {
  Image("a.png", 8, 8, 0xFF808080);
  struct Case {
    // interval is the number of sixtieths one update stands for. A duration is divided by it,
    // rounded down, but a duration above 0 is stored as at least 1: 60 / 2 = 30, 7 / 4 = 1, and 1
    // / 2 becomes 1 so that the effect still runs. 0 stays 0.
    int interval, code, d, stored;
  };
  for (const Case& c : {Case{1, 0, 60, 60}, Case{2, 0, 60, 30}, Case{2, 0, 1, 1}, Case{2, 0, 0, 0},
                        Case{4, 13, 7, 1}, Case{2, 26, 200, 200}}) {
    The_Screen_Metrics.frame_interval = c.interval;
    Picture& p = Show(1, "a.png");
    p.Apply_Effect(c.code, 0, 255, 0, c.d);
    // A filter keeps its operands in a record with the filter's kind first, so index 4 is the
    // fourth operand. It is a level and no duration, hence 200 stays 200 at interval 2.
    const int32_t stored = c.code == 0 ? p.flash_length : c.code == 13 ? p.fx13_length : p.filters.back()[4];
    EXPECT_EQ(stored, c.stored) << c.interval << " " << c.code << " " << c.d;
  }
}

TEST_F(Picture_Effects, HueAndBlurOperands) {
  struct Hue {
    int a, hue;
  };
  // Hues are wrapped by whole turns into -180 up to, but not including, 180: 450 - 360 = 90, 190 -
  // 360 = -170, and 180 itself becomes -180.
  for (const Hue& h : {Hue{90, 90}, Hue{450, 90}, Hue{190, -170}, Hue{180, -180}, Hue{0, 0}, Hue{-90, -90}})
    EXPECT_EQ(Filter_Hue(h.a), h.hue) << h.a;
  struct Blur {
    int a, width, power;
  };
  // The width steps from 8 to 16 at strength 8 and to 32 at strength 12. Up to 12 the power is 10
  // x strength x (strength + 1), as in 10 x 7 x 8 = 560; at 20 it is 3360 instead of the 4200 this
  // would give. Negative strengths count as 0, and a huge one ends at INT32_MAX instead of
  // overflowing.
  for (const Blur& b :
       {Blur{-5, 8, 0}, Blur{0, 8, 0}, Blur{7, 8, 560}, Blur{8, 16, 720}, Blur{10, 16, 1100},
        Blur{11, 16, 1320}, Blur{12, 32, 1560}, Blur{20, 32, 3360}, Blur{INT_MAX, 32, INT32_MAX}}) {
    int width = 0, power = 0;
    Filter_Blur_Width_Power(b.a, &width, &power);
    EXPECT_EQ(width, b.width) << b.a;
    EXPECT_EQ(power, b.power) << b.a;
  }
}

TEST_F(Picture_Effects, FiltersWorkOnAPrivateCopyAndLeaveNoHandles) {
  Image("red.png", 16, 8, 0xFFFF0000);
  // Counted before the image is loaded, so the last check of this test covers the shared image and
  // its cells as well as the filter copies.
  const int before = Graph_Get_Handle_Count();
  Picture& p = Show(1, "red.png", 0, 0, 0, 0, 255, 2, 1);
  const int shown = Graph_Get_Handle_Count();
  const int32_t shared = p.graph;
  const std::vector<int32_t> shared_cells = p.cell_graphs;
  // Two quarter turns of the hue: red becomes cyan; both records stay.
  p.Apply_Effect(Effect_Filter_Hsb, 90, 0, 0, 0);
  const int32_t copy = p.filter_graph;
  ASSERT_NE(copy, -1);
  p.Apply_Effect(Effect_Filter_Hsb, 90, 0, 0, 0);
  // The second filter works on the existing copy. A new copy per filter would lose the first turn
  // of the hue or leave a handle behind.
  EXPECT_EQ(p.filter_graph, copy);
  EXPECT_EQ(p.graph, copy);
  // While filtered, graph points at the copy and filter_source_graph remembers the shared image,
  // which is what removing the filters goes back to.
  EXPECT_EQ(p.filter_source_graph, shared);
  ASSERT_EQ(p.filters.size(), 2u);
  EXPECT_EQ(p.filters[1], (std::vector<int32_t>{0, 90, 0, 0, 0}));
  ASSERT_EQ(p.cell_graphs.size(), 2u);
  const Channels cyan = Pixel_Of(p.cell_graphs[1], 3, 3);
  // The limits leave room for rounding in the two hue turns; exact cyan would be 0, 255, 255.
  EXPECT_LT(cyan.r, 40);
  EXPECT_GT(cyan.g, 215);
  EXPECT_GT(cyan.b, 215);
  EXPECT_EQ(Pixel_Of(shared, 3, 3).r, 255); // the shared image is untouched
  // Removing the filters gives the shared image and its cells back.
  p.Apply_Effect(Effect_Remove_Filters, 0, 0, 0, 0);
  EXPECT_EQ(p.graph, shared);
  EXPECT_EQ(p.cell_graphs, shared_cells);
  EXPECT_TRUE(p.filters.empty());
  EXPECT_EQ(p.filter_graph, -1);
  EXPECT_EQ(Graph_Get_Handle_Count(), shown);
  // A setup, an erase and a copy onto a range each end or make copies of their own.
  p.Apply_Effect(Effect_Filter_Invert, 0, 0, 0, 0);
  // Setting the same number up again must free the old copy first: the count returns to that of
  // one plain picture.
  Picture& again = Show(1, "red.png", 0, 0, 0, 0, 255, 2, 1);
  EXPECT_TRUE(again.filters.empty());
  EXPECT_EQ(Graph_Get_Handle_Count(), shown);
  again.Apply_Effect(Effect_Filter_Invert, 0, 0, 0, 0);
  // Copies picture 1, given as the first operand, onto pictures 2 and 3, which do not exist yet.
  Apply_Picture_Effect(2, 3, Effect_Copy, 1, 0, 0, 0);
  const Picture* second = The_Picture_List.Find(2);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second->filter_graph, -1);
  // The copied picture needs a filter graph of its own: with a shared one, ending either picture
  // would delete the graph the other still draws.
  EXPECT_NE(second->filter_graph, The_Picture_List.Find(1)->filter_graph);
  EXPECT_EQ(second->filters.size(), 1u);
  EXPECT_EQ(Pixel_Of(second->cell_graphs[0], 1, 1).g, 255); // inverted red
  Erase_Pictures(1, 3, 0, 0, 0);
  // The erase has no duration, and the pictures are expected to be gone after this one update.
  Update_Pictures();
  EXPECT_TRUE(The_Picture_List.pictures.empty());
  EXPECT_EQ(Graph_Get_Handle_Count(), before);
}

TEST_F(Picture_Effects, FiltersSkipStringsShapesAndMovies) {
  Image("a.png", 8, 8, 0xFF808080);
  // Each entry turns an ordinary image picture into another kind by its marking field alone, so
  // the kind is the only reason for the filters to be skipped.
  const std::function<void(Picture&)> kinds[] = {
      [](Picture& p) { p.is_text = true; },
      [](Picture& p) { p.shape = 0; },
      [](Picture& p) { p.is_movie = 1; },
  };
  for (const auto& make : kinds) {
    Picture& p = Show(1, "a.png");
    make(p);
    const int handles = Graph_Get_Handle_Count();
    for (int code : {21, 22, 23, 24, 26}) p.Apply_Effect(code, 10, 10, 10, 10);
    EXPECT_TRUE(p.filters.empty());
    EXPECT_EQ(p.filter_graph, -1);
    EXPECT_EQ(Graph_Get_Handle_Count(), handles);
    // The kind is put back because picture 1 still holds the image, and the next round sets the
    // same number up again.
    p.is_text = false, p.shape = -1, p.is_movie = 0;
  }
}

TEST_F(Picture_Effects, ResetLeavesFiltersAndMovie) {
  Image("a.png", 8, 8, 0xFF808080);
  Picture& p = Show(1, "a.png");
  for (int code : {0, 1, 2, 3, 4, 5, 7, 9, 11, 12, 13, 14, 17}) p.Apply_Effect(code, 50, 60, 70, 20);
  p.Apply_Effect(Effect_Filter_Invert, 0, 0, 0, 0);
  p.Apply_Effect(Effect_Movie_Speed, 0, 0, 0, 0);
  // Counts the effects on by one frame, so that the reset meets them under way and not just
  // stored.
  p.Update();
  p.Apply_Effect(Effect_Reset, 0, 0, 0, 0);
  // An untouched picture gives the resting values, so this test need not repeat the defaults.
  Picture rest;
  EXPECT_EQ(p.flash_countdown, rest.flash_countdown);
  EXPECT_EQ(p.colour_factors, rest.colour_factors);
  EXPECT_EQ(p.colour_factors_start, rest.colour_factors_start);
  EXPECT_EQ(p.shake_count, 0);
  EXPECT_EQ(p.fx4_percent, 100);
  EXPECT_EQ(p.fx4_percent_start, 100);
  EXPECT_EQ(p.blink_period, 0);
  EXPECT_EQ(p.anim_step_frames, 0);
  EXPECT_EQ(p.fx12_zoom_y_start, 100);
  EXPECT_EQ(p.fx14_value, 0);
  EXPECT_FALSE(p.fx_zoom_active || p.fx_single_active || p.fx_pair_active);
  // The filter record and its copy must survive together: a record without the copy would show the
  // plain image.
  EXPECT_EQ(p.filters.size(), 1u);
  EXPECT_NE(p.filter_graph, -1);
  EXPECT_EQ(p.movie_playing, 0);
}

TEST_F(Picture_Effects, LevelBlurAndAReloadKeepTheFilters) {
  // Along x the image is grey for 0..7, black for 8..15 and white for 16..31. The samples at 10
  // and 20 thus read black and white, and the blur is looked at across the edge between 15 and 16.
  Demo_Canvas canvas(32, 16, 0xFF000000);
  canvas.Fill_Rect(16, 0, 16, 16, 0xFFFFFFFF);
  canvas.Fill_Rect(0, 0, 8, 16, 0xFF808080);
  ASSERT_TRUE(canvas.Save_Png((folder / "Data" / "edge.png").string()));
  const int before = Graph_Get_Handle_Count();
  // The level maps input 0..255 to output 64..192, the output high given
  // through the duration operand; at two frames per update it still is 192.
  The_Screen_Metrics.frame_interval = 2;
  Picture& level = Show(1, "edge.png");
  level.Apply_Effect(Effect_Filter_Level, 0, 255, 64, 192);
  EXPECT_EQ(Pixel_Of(level.graph, 20, 8).r, 192);
  EXPECT_EQ(Pixel_Of(level.graph, 10, 8).r, 64);
  // The blur's strength is capped: beyond it, a stronger blur looks the same.
  Show(2, "edge.png").Apply_Effect(Effect_Filter_Blur, 16, 0, 0, 0);
  Show(3, "edge.png").Apply_Effect(Effect_Filter_Blur, INT_MAX, 0, 0, 0);
  const Picture &strong = *The_Picture_List.Find(2), &huge = *The_Picture_List.Find(3);
  for (int x = 0; x < 32; x++)
    EXPECT_EQ(Graph_Get_Pixel(strong.graph, x, 8), Graph_Get_Pixel(huge.graph, x, 8)) << x;
  EXPECT_GT(Pixel_Of(strong.graph, 15, 8).r, 20); // the edge is softened
  EXPECT_LT(Pixel_Of(strong.graph, 16, 8).r, 235);
  // After a graphics reset the filters are applied again on a new copy.
  Reload_Picture_Images(1);
  const Picture& reloaded = *The_Picture_List.Find(1);
  EXPECT_EQ(reloaded.filters.size(), 1u);
  EXPECT_NE(reloaded.filter_graph, -1);
  // White gives 192 only if the level ran once on a fresh copy. Run again on its own result it
  // would give 64 + 192 x 128 / 255 = 160.
  EXPECT_EQ(Pixel_Of(reloaded.graph, 20, 8).r, 192);
  EXPECT_EQ(Pixel_Of(The_Picture_List.Find(1)->filter_source_graph, 20, 8).r, 255);
  The_Picture_List.Clear(true);
  // The mask layer and its screen are put back too, so that the handle count below compares the
  // pictures' graphs alone.
  The_Mask_Layer = Mask_Layer();
  Mask_Screen_Delete();
  EXPECT_EQ(Graph_Get_Handle_Count(), before);
}

TEST_F(Picture_Effects, ScreenshotPictureFollowsANewScreenshotAndFiltersIt) {
  Show(1, "<SCREENSHOT>", 0, 0, 0, 0, 255, 2, 1); // takes the full screenshot
  Show(2, "<SCREENSHOT>", 0, 0, 0, 0, 255, 2, 1);
  const int first = The_Screen_State.full_shot_graph;
  ASSERT_GT(first, 0);
  int32_t width = 0, height = 0;
  Graph_Get_Size(first, &width, &height);
  // Made before the handles are counted, and with the size of the first capture, so the count
  // changes only if cells are leaked or made twice.
  const int second = Graph_Make_Drawable(width, height, 0);
  const int handles = Graph_Get_Handle_Count();
  // A new screenshot graph: the cells are derived from it once, for both pictures.
  The_Screen_State.full_shot_graph = second;
  for (int32_t id : {1, 2}) The_Picture_List.Find(id)->Rederive_Cells();
  const Picture &p = *The_Picture_List.Find(1), &q = *The_Picture_List.Find(2);
  EXPECT_EQ(p.graph, second);
  ASSERT_EQ(p.cell_graphs.size(), 2u);
  // Equal handles show that the second picture took the cells derived for the first instead of
  // cutting its own.
  EXPECT_EQ(p.cell_graphs, q.cell_graphs);
  EXPECT_EQ(Graph_Get_Handle_Count(), handles);
  // The filter copy of a screenshot keeps the cache's cells for its return.
  Apply_Picture_Effect(1, 1, Effect_Filter_Invert, 0, 0, 0, 0);
  EXPECT_EQ(Pixel_Of(The_Picture_List.Find(1)->cell_graphs[1], 0, 0).g, 255);
  Apply_Picture_Effect(1, 1, Effect_Remove_Filters, 0, 0, 0, 0);
  EXPECT_EQ(The_Picture_List.Find(1)->cell_graphs, q.cell_graphs);
  EXPECT_EQ(Graph_Get_Handle_Count(), handles);
  // The order matters: the pictures let go of the second graph and the screen state gets its own
  // capture back before that graph is deleted, so nothing is left pointing at it.
  The_Picture_List.Clear(true);
  The_Screen_State.full_shot_graph = first; // the screen state keeps its own capture
  Graph_Delete(second);
}

TEST_F(Picture_Effects, AReleasedImageIsLoadedAgainWithTheFiltersOfThePicturesShowingIt) {
  Image("red.png", 16, 8, 0xFFFF0000);
  Picture& filtered = Show(1, "red.png", 0, 0, 0, 0, 255, 2, 1);
  filtered.Apply_Effect(Effect_Filter_Invert, 0, 0, 0, 0);
  Show(2, "red.png", 0, 0, 0, 0, 255, 2, 1);
  const int handles = Graph_Get_Handle_Count();
  // The name is given in capitals although the pictures were shown with small letters: the cache
  // finds images without regard to case.
  Release_Cached_Image("RED.PNG");
  const Picture &p = *The_Picture_List.Find(1), &plain = *The_Picture_List.Find(2);
  EXPECT_EQ(p.filters.size(), 1u);
  EXPECT_NE(p.filter_graph, -1);
  EXPECT_EQ(p.filter_source_graph, plain.graph); // a copy of the image loaded again
  ASSERT_EQ(p.cell_graphs.size(), 2u);
  EXPECT_EQ(Pixel_Of(p.cell_graphs[1], 1, 1).g, 255); // inverted red
  EXPECT_EQ(plain.filter_graph, -1);
  EXPECT_EQ(Pixel_Of(plain.cell_graphs[1], 1, 1).r, 255);
  EXPECT_EQ(Graph_Get_Handle_Count(), handles);
  // A filtered screenshot picture keeps its filter when a later screenshot
  // picture takes a new capture.
  Show(3, "<SCREENSHOT>").Apply_Effect(Effect_Filter_Invert, 0, 0, 0, 0);
  The_Screen_State.Update_Effects(); // the next frame
  Show(4, "<SCREENSHOT>");
  const Picture& shot = *The_Picture_List.Find(3);
  EXPECT_EQ(shot.filters.size(), 1u);
  EXPECT_NE(shot.filter_graph, -1);
  EXPECT_EQ(shot.filter_source_graph, The_Screen_State.full_shot_graph);
}

TEST_F(Picture_Effects, FilterCopiesOfWindowFramesAndCutPictures) {
  Image("frame.png", 48, 48, 0xFFFF0000);
  // With the last argument set the picture is a window frame, and 80 and 60 are its size in pixels
  // where other pictures give their number of cells.
  Show_Pictures(1, 1, "frame.png", 80, 60, 0, 0, 1, 255, 0, 0, 100, 100, 0, 0, Picture_Neutral_Colour, 0, 0,
                1);
  Show(2, "<CUT/X16-32/Y0-8>frame.png", 10, 100);
  const int handles = Graph_Get_Handle_Count();
  Apply_Picture_Effect(1, 2, Effect_Filter_Invert, 0, 0, 0, 0);
  // A window frame keeps its nine cells in the copy, and its size in pixels.
  const Picture& frame = *The_Picture_List.Find(1);
  ASSERT_EQ(frame.cell_graphs.size(), 9u);
  EXPECT_EQ(frame.divisions_x, 80);
  EXPECT_EQ(Pixel_Of(frame.cell_graphs[8], 1, 1).g, 255);
  // A cut picture's copy is one cell of the whole image; the drawing cuts from it.
  const Picture& cut = *The_Picture_List.Find(2);
  ASSERT_EQ(cut.cell_graphs.size(), 1u);
  int w = 0, h = 0;
  Graph_Get_Size(cut.cell_graphs[0], &w, &h);
  // The copy is 48 wide like the file, not 16 like the cut. A copy of only the cut part would be
  // cut a second time when drawn.
  EXPECT_EQ(w, 48);
  Screen_Clear();
  Draw_Picture_Layer(0);
  // The cut is 16 x 8 and covers x 10..25 and y 100..107, so x 12 shows inverted red and x 27 the
  // cleared screen. The window frame ends at y 60 and does not touch this row.
  EXPECT_EQ(Graph_Get_Pixel(Back_Buffer_Screen, 12, 102) & 0xFFFFFF, 0x00FFFFu);
  EXPECT_EQ(Graph_Get_Pixel(Back_Buffer_Screen, 27, 102) & 0xFFFFFF, 0u); // 16 wide: past its edge
  Apply_Picture_Effect(1, 2, Effect_Remove_Filters, 0, 0, 0, 0);
  EXPECT_EQ(Graph_Get_Handle_Count(), handles);
}

TEST_F(Picture_Effects, FlashAddsTheOperandTimesTwoPointFiveFiveAtItsStart) {
  Image("grey.png", 8, 8, 0xFF808080);
  Show(1, "grey.png");
  Apply_Picture_Effect(1, 1, Effect_Flash, 100, 0, -100, 10);
  Screen_Clear();
  Draw_Picture_Layer(0);
  // Red +255 (the picture drawn once more, added), green as it was, blue
  // brought down by 254.99... to a brightness of 1.
  const Channels start = Pixel_Of(Back_Buffer_Screen, 4, 4);
  EXPECT_EQ(start.r, 255);
  EXPECT_EQ(start.g, 128);
  EXPECT_LE(start.b, 1);
  // Half-way the flash has faded to half: +127 and -127.
  for (int i = 0; i < 5; i++) Update_Pictures();
  Screen_Clear();
  Draw_Picture_Layer(0);
  const Channels half = Pixel_Of(Back_Buffer_Screen, 4, 4);
  // The flash scales with the picture's own grey of 128: red is 128 + 63 = 191 and blue 128 x 128
  // / 255 = 64. The tolerance of 1 covers rounding while drawing.
  EXPECT_NEAR(half.r, 128 + 128 * 127 / 255, 1);
  EXPECT_EQ(half.g, 128);
  EXPECT_NEAR(half.b, 128 * 128 / 255, 1);
}

} // namespace

// Scripts hand the effects any 32-bit values. Every effect with extreme
// operands, on an image picture and a string picture, is counted on and drawn
// for a few frames without an undefined computation (the sanitised build
// stops at the first), and the drawn position stays a finite number.
TEST_F(Picture_Effects, ExtremeOperandsKeepTheDrawingDefined) {
  Image("a.png", 10, 10, 0xFFFF0000);
  struct Operands {
    int a, b, c, d;
  };
  // INT_MIN has no positive counterpart, so negating it is undefined, as are sums and products
  // past the ends of int. The lengths 1 and 2 run out within the three frames below, so the end of
  // an effect is reached as well as its middle.
  const Operands operands[] = {
      {INT_MAX, INT_MAX, INT_MAX, INT_MAX}, {INT_MIN, INT_MIN, INT_MIN, INT_MIN},
      {INT_MAX, INT_MIN, INT_MAX, 1},       {INT_MIN, INT_MAX, 0, INT_MAX},
      {INT_MAX, INT_MAX, INT_MIN, 2},       {INT_MIN, INT_MIN, 100000, INT_MIN + 1},
  };
  const int codes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 17, 25};
  for (const Operands& o : operands)
    for (int code : codes) {
      // Clearing the list gives each pair of code and operands new pictures, so that a failure
      // belongs to the code named in the message and not to leftovers of an earlier one.
      The_Picture_List.Clear(true);
      Show(1, "a.png", 100, 50);
      Show_Text_Pictures(2, 2, "A", 10, 10, 1, 255, 0, 0, 100, 100, 0, 0, Picture_Neutral_Colour, 0, 0);
      for (int32_t id : {1, 2}) The_Picture_List.Find(id)->Apply_Effect(code, o.a, o.b, o.c, o.d);
      for (int frame = 0; frame < 3; frame++) {
        Update_Pictures();
        for (int32_t id : {1, 2}) {
          Picture* p = The_Picture_List.Find(id);
          ASSERT_NE(p, nullptr);
          p->Draw(1);
          // Infinity or not-a-number can come out of floating-point steps without stopping a
          // sanitised build, so the position is checked on its own.
          EXPECT_TRUE(std::isfinite(double(p->drawn_left)) && std::isfinite(double(p->drawn_top)))
              << "code " << code << " operand " << o.a;
        }
      }
    }
}
