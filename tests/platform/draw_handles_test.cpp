// Graph handle rules, derived regions, draw targets, screen copies and soft images.
#include "draw_fixture.h"

#include <unordered_set>

TEST(Draw_Handles, NeverZeroNeverLiveTwiceAndDeadHandlesFail) {
  Fresh_Drawing();
  int a = Graph_Make_Drawable(4, 4);
  int b = Graph_Make_Drawable(4, 4);
  EXPECT_GT(a, 0);
  EXPECT_GT(b, a);
  EXPECT_EQ(Graph_Get_Handle_Count(), 2);
  EXPECT_EQ(Graph_Delete(a), 0);
  EXPECT_EQ(Graph_Delete(a), -1); // a second delete is harmless
  int c = Graph_Make_Drawable(4, 4);
  EXPECT_NE(c, a);
  EXPECT_GT(c, b);
  EXPECT_EQ(Graph_Get_Handle_Count(), 2);
  Graph_Delete_All();
  EXPECT_EQ(Graph_Get_Handle_Count(), 0);
  const int after_all = Graph_Make_Drawable(1, 1);
  for (int dead : {a, b, c}) EXPECT_NE(after_all, dead) << "a freed handle rests before it comes back";

  int w = 0, h = 0;
  for (int dead : {a, 0, -1, 123456}) {
    EXPECT_EQ(Graph_Delete(dead), -1) << dead;
    EXPECT_EQ(Graph_Get_Size(dead, &w, &h), -1) << dead;
    EXPECT_EQ(Draw_Graph(0, 0, dead, 1), -1) << dead;
    EXPECT_EQ(Draw_Graph_Stretched(0, 0, 8, 8, dead, 1), -1) << dead;
    EXPECT_EQ(Draw_Graph_Rotated_F(4, 4, 1, 1, dead, 1), -1) << dead;
    EXPECT_EQ(Draw_Graph_Tiled(0, 0, 8, 8, 0, 0, 1, 0, dead, 1), -1) << dead;
    EXPECT_EQ(Graph_Derive_Region(0, 0, 1, 1, dead), -1) << dead;
    EXPECT_EQ(Draw_Set_Screen(dead), -1) << dead;
    EXPECT_EQ(Graph_Apply_Filter(dead, Filter_Invert), -1) << dead;
    EXPECT_EQ(Draw_Screen_Copy_To_Graph(0, 0, 1, 1, dead), -1) << dead;
    EXPECT_EQ(Graph_Save_Png(dead, 0, 0, 1, 1, "/nonexistent/x.png"), -1) << dead;
  }
}

TEST(Draw_Handles, FreedHandlesComeBackButNeverNameAnotherGraph) {
  // Cut pictures and text images make and delete graphs every frame: the
  // handles come back rather than run out, yet a deleted handle stays dead
  // while its slot serves new graphs, and no handle is live twice.
  Fresh_Drawing();
  std::unordered_set<int> kept;
  for (int i = 0; i < 8; ++i) kept.insert(Graph_Make_Drawable(2, 2));
  const int soft = Soft_Image_Make(2, 2);
  const int first = Graph_Make(1, 1);
  ASSERT_GT(first, 0);
  Graph_Delete(first);
  std::unordered_set<int> slots; // the handles' slots (their low bits)
  constexpr int Rounds = 300000;
  int stale_named = 0, live_twice = 0, not_positive = 0;
  for (int i = 0; i < Rounds; ++i) {
    const int g = Graph_Make(1, 1);
    not_positive += g <= 0;
    live_twice += g == soft || kept.count(g);
    stale_named += g == first || Graph_Get_Size(first, nullptr, nullptr) != -1;
    slots.insert(g & ((1 << Handle_Slot_Bits) - 1));
    // One in a thousand outlives its round by a while.
    if (i % 1000 == 0) {
      kept.insert(g);
      continue;
    }
    Graph_Delete(g);
  }
  EXPECT_EQ(not_positive, 0);
  EXPECT_EQ(live_twice, 0);
  EXPECT_EQ(stale_named, 0);
  EXPECT_LT(slots.size(), size_t(Rounds / 3)) << "freed slots are taken again";
  for (int g : kept) EXPECT_EQ(Graph_Get_Size(g, nullptr, nullptr), 0);
  EXPECT_EQ(Graph_Get_Handle_Count(), int(kept.size()));
  EXPECT_EQ(Soft_Image_Delete(soft), 0);
}

TEST(Draw_Handles, BadSizesAndBadImagesGiveMinusOne) {
  Fresh_Drawing();
  EXPECT_EQ(Graph_Make_Drawable(0, 4), -1);
  EXPECT_EQ(Graph_Make_Drawable(4, -1), -1);
  EXPECT_EQ(Graph_Make_Drawable(100000, 4), -1);
  EXPECT_EQ(Graph_Load("/nonexistent/file.png"), -1);
  const uint8_t junk[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  EXPECT_EQ(Graph_Create_From_Image_Memory(junk, sizeof junk), -1);
  EXPECT_EQ(Graph_Create_From_Image_Memory(nullptr, 0), -1);
  EXPECT_EQ(Graph_Get_Handle_Count(), 0);
}

TEST(Draw_Handles, RegionsShareAndOutliveTheirSource) {
  Fresh_Drawing();
  int source = Graph_Make_Drawable(8, 8, 1);
  struct Case {
    int x, y, w, h;
    int want_w, want_h; // -1: no region
  } cases[] = {
      {2, 2, 4, 4, 4, 4},   {6, 6, 4, 4, 2, 2},   {-2, 0, 4, 8, 2, 8},
      {8, 0, 2, 2, -1, -1}, {0, 0, 0, 4, -1, -1}, {0, 0, -3, 4, -1, -1},
  };
  for (auto c : cases) {
    int region = Graph_Derive_Region(c.x, c.y, c.w, c.h, source);
    int w = -1, h = -1;
    if (c.want_w < 0) {
      EXPECT_EQ(region, -1) << c.x << "," << c.y;
      continue;
    }
    ASSERT_GT(region, 0);
    Graph_Get_Size(region, &w, &h);
    EXPECT_EQ(w, c.want_w);
    EXPECT_EQ(h, c.want_h);
  }
  int region = Graph_Derive_Region(2, 2, 4, 4, source);
  Put_Pixel(source, 3, 3, 0xFF112233u);
  EXPECT_EQ(Graph_Get_Pixel(region, 1, 1), 0xFF112233u);
  // Drawing into a region of a drawable graph draws into the source.
  ASSERT_EQ(Draw_Set_Screen(region), 0);
  Draw_Box(0, 0, 1, 1, 0x445566, 1);
  EXPECT_EQ(Graph_Get_Pixel(source, 2, 2), 0xFF445566u);
  Graph_Delete(source);
  EXPECT_EQ(Graph_Get_Pixel(region, 0, 0), 0xFF445566u);
  EXPECT_EQ(Draw_Set_Screen(-2), 0);
}

TEST(Draw_Handles, DrawTargetsAndClearing) {
  Fresh_Drawing(8, 8);
  int loaded = Solid_Graph(2, 2, 0xFFFFFFFFu);
  EXPECT_EQ(Draw_Set_Screen(loaded), -1); // not drawable
  EXPECT_EQ(Draw_Get_Screen(), -2);
  int opaque = Graph_Make_Drawable(4, 4, 0), clear = Graph_Make_Drawable(4, 4, 1);
  EXPECT_EQ(Graph_Get_Pixel(opaque, 0, 0), 0xFF000000u);
  EXPECT_EQ(Graph_Get_Pixel(clear, 0, 0), 0x00000000u);
  ASSERT_EQ(Draw_Set_Screen(clear), 0);
  EXPECT_EQ(Draw_Get_Screen(), clear);
  Draw_Box(0, 0, 4, 4, 0xFF0000, 1);
  Screen_Clear_Rect(1, 1, 3, 3);
  EXPECT_EQ(Graph_Get_Pixel(clear, 0, 0), 0xFFFF0000u);
  EXPECT_EQ(Graph_Get_Pixel(clear, 1, 1), 0u);
  // Deleting the current target makes later draws fail, without a crash.
  Graph_Delete(clear);
  EXPECT_EQ(Draw_Box(0, 0, 1, 1, 0, 1), -1);
  EXPECT_EQ(Draw_Set_Screen(-2), 0);
  EXPECT_EQ(Draw_Box(0, 0, 1, 1, 0, 1), 0);
}

TEST(Draw_Handles, ScreenCopiesAndSoftImages) {
  Fresh_Drawing(8, 8);
  Draw_Box(0, 0, 8, 8, 0x102030, 1);
  Draw_Box(2, 2, 4, 4, 0xFFFFFF, 1);
  int copy = Graph_Make_Drawable(8, 8);
  ASSERT_EQ(Draw_Screen_Copy_To_Graph(2, 2, 6, 6, copy), 0);
  EXPECT_EQ(Graph_Get_Pixel(copy, 0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(Graph_Get_Pixel(copy, 2, 2), 0xFF102030u);
  EXPECT_EQ(Graph_Get_Pixel(copy, 5, 5), 0xFF000000u); // outside the copied rectangle

  // A copy of a graph into a region of itself, one pixel down and right:
  // every row lands as it was before the copy, none is copied twice.
  int target = Graph_Make_Drawable(8, 8);
  ASSERT_EQ(Draw_Set_Screen(target), 0);
  for (int y = 0; y < 8; ++y) Draw_Box(0, y, 8, y + 1, unsigned(0x10 * (y + 1)), 1);
  int shifted = Graph_Derive_Region(1, 1, 7, 7, target);
  ASSERT_EQ(Draw_Screen_Copy_To_Graph(0, 0, 8, 8, shifted), 0);
  for (int y = 1; y < 8; ++y) EXPECT_EQ(Graph_Get_Pixel(target, 3, y), 0xFF000000u | unsigned(0x10 * y)) << y;
  EXPECT_EQ(Graph_Get_Pixel(target, 3, 0), 0xFF000010u);
  ASSERT_EQ(Draw_Set_Screen(-2), 0);

  int soft = Soft_Image_Make(8, 8);
  ASSERT_GT(soft, 0);
  EXPECT_EQ(Soft_Image_From_Draw_Screen(0, 0, 8, 8, soft), 0);
  Screen_Clear();
  int from_soft = Graph_Create_From_Soft_Image(soft);
  ASSERT_GT(from_soft, 0);
  EXPECT_EQ(Graph_Get_Pixel(from_soft, 3, 3), 0xFFFFFFFFu);
  EXPECT_EQ(Soft_Image_Delete(soft), 0);
  EXPECT_EQ(Soft_Image_Delete(soft), -1);
  EXPECT_EQ(Graph_Create_From_Soft_Image(soft), -1);
  EXPECT_EQ(Graph_Get_Pixel(from_soft, 3, 3), 0xFFFFFFFFu);
}
