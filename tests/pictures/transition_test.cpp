// Preparing, running and ending transitions, the rule images they keep, the
// undrawn frame's second half and the map display's frozen copy.
#include "picture_fixture.h"

#include "data/database.h"
#include "shell/runtime_state.h"
#include "support/database_writer.h"
#include "support/demo_game.h"

namespace {

struct Transition_Test : Picture_Test {
  void SetUp() override {
    Picture_Test::SetUp();
    // System-database type 11 with a rule image, a missing one and one outside the game folder.
    Database& db = The_System_Database;
    for (int type = 0; type < 11; type++) Add_Db_Type(db, "Type", {Db_Item_Spec{"Value", 1, 0}}, {}, {}, {});
    Add_Db_Type(db, "Transitions", {Db_Item_Spec{"File", 2, 0}}, {"Iris", "Missing", "Outside"}, {},
                {{"rule.png"}, {"missing.png"}, {"../../rule.png"}});
    ASSERT_TRUE(Demo_Rule_Image(32, 24).Save_Png((folder / "Data" / "rule.png").string()));
    The_Runtime_State.Create_Work_Graphs();
  }
  static bool Alive(int32_t graph) { return Graph_Get_Size(graph, nullptr, nullptr) == 0; }
  // One frame of the countdown and the drawing.
  static void Frame() {
    The_Runtime_State.Update();
    The_Runtime_State.Draw_Transition();
  }
};

TEST_F(Transition_Test, PreparingKeepsARuleImageOrAFade) {
  Runtime_State& rs = The_Runtime_State;
  rs.Load_Transition_Image(0, 25, 1);
  EXPECT_GT(rs.rule_image, 0);
  EXPECT_EQ(rs.rule_image_cleared, 0);
  EXPECT_EQ(rs.prepared_frames, 25);
  EXPECT_EQ(rs.transition_option, 1);
  EXPECT_EQ(rs.rule_image_name, The_Game_Paths.exe_folder + "Data/rule.png");
  const int32_t first = rs.rule_image;
  // -2 loads the kept image again and changes nothing else.
  rs.Load_Transition_Image(-2, 3, 0);
  EXPECT_FALSE(Alive(first));
  EXPECT_TRUE(Alive(rs.rule_image));
  EXPECT_EQ(rs.prepared_frames, 25);
  EXPECT_EQ(rs.transition_option, 1);
  // Any other negative number: a fade; the rule image goes.
  const int32_t second = rs.rule_image;
  rs.Load_Transition_Image(-1, 8, 0);
  EXPECT_FALSE(Alive(second));
  EXPECT_EQ(rs.rule_image, 0);
  EXPECT_EQ(rs.rule_image_cleared, 1);
  EXPECT_TRUE(rs.rule_image_name.empty());
  EXPECT_EQ(rs.prepared_frames, 8);
  // -2 with no kept name does nothing.
  rs.Load_Transition_Image(-2, 40, 1);
  EXPECT_EQ(rs.rule_image, 0);
  EXPECT_EQ(rs.prepared_frames, 8);
  EXPECT_EQ(Picture_Reports().size(), 0u);
}

TEST_F(Transition_Test, ARuleImageStaysLoadedAcrossTransitionsUntilANewOneIsPrepared) {
  Runtime_State& rs = The_Runtime_State;
  rs.Load_Transition_Image(0, 2, 0);
  const int32_t rule = rs.rule_image;
  for (int run = 0; run < 2; run++) {
    ASSERT_TRUE(rs.Freeze_Screen());
    rs.Start_Prepared_Transition();
    EXPECT_EQ(rs.transition_kind, 0);
    EXPECT_EQ(rs.transition_rule_graph, rule);
    for (int i = 0; i < 3; i++) Frame();
    EXPECT_EQ(rs.transition_active, 0) << run;
    EXPECT_EQ(rs.transition_kind, -1);
    EXPECT_TRUE(Alive(rule)) << "the running copy is the kept image";
  }
  // A new setting while a transition runs with the old image keeps it until the end.
  rs.Freeze_Screen();
  rs.Start_Prepared_Transition();
  rs.Load_Transition_Image(0, 2, 0);
  EXPECT_TRUE(Alive(rule));
  EXPECT_NE(rs.rule_image, rule);
  for (int i = 0; i < 3; i++) Frame();
  EXPECT_FALSE(Alive(rule));
  EXPECT_EQ(rs.transition_rule_graph, -1);
}

struct Countdown_Case {
  int interval, frames;
  std::vector<int> remaining; // after each frame's update
  int drawn_frames;           // frames that still draw before the end
};

TEST_F(Transition_Test, TheCountdownRunsByTheFrameIntervalAndTheLastFrameEndsIt) {
  const Countdown_Case cases[] = {
      {1, 4, {2, 1, 0, -1}, 3},
      {2, 4, {0, -2}, 1},
      {1, 0, {-2}, 0}, // no length: the first drawn frame ends it
  };
  for (const Countdown_Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.interval << " " << c.frames);
    Runtime_State& rs = The_Runtime_State;
    The_Screen_Metrics.frame_interval = c.interval;
    rs.Load_Transition_Image(-1, c.frames, 0);
    rs.Freeze_Screen();
    rs.Start_Prepared_Transition();
    int drawn = 0;
    for (int expected : c.remaining) {
      Frame();
      EXPECT_EQ(rs.transition_remaining, expected);
      if (rs.transition_active) drawn++;
    }
    EXPECT_EQ(drawn, c.drawn_frames);
    EXPECT_EQ(rs.transition_active, 0);
  }
}

TEST_F(Transition_Test, AFadeShowsTheFrozenCopyByTheShareLeft) {
  Runtime_State& rs = The_Runtime_State;
  Draw_Box(0, 0, 320, 240, Color_From_Rgb(200, 100, 0), 1);
  rs.Load_Transition_Image(-1, 4, 0);
  rs.Freeze_Screen();
  rs.Start_Prepared_Transition();
  EXPECT_EQ(rs.screen_frozen, 0);
  Screen_Clear();
  rs.transition_remaining = 2; // half of it left
  Draw_Set_Bright(10, 10, 10);
  rs.Draw_Transition();
  EXPECT_EQ(Graph_Get_Pixel(Back_Buffer_Screen, 5, 5), 0xFF643200u);
  int mode = 0, param = 0;
  Draw_Get_Blend_Mode(&mode, &param);
  EXPECT_EQ(mode, Blend_None) << "the frame's overlays draw as before";
}

TEST_F(Transition_Test, ARuleImageThatCannotBeLoadedIsReportedAndFadesInstead) {
  Runtime_State& rs = The_Runtime_State;
  for (int row : {1, 2}) {
    Picture_Reports().clear();
    rs.Load_Transition_Image(row, 4, 0);
    EXPECT_LE(rs.rule_image, 0) << row;
    EXPECT_EQ(Picture_Reports().size(), 1u) << row;
    EXPECT_EQ(Reports_With(row == 1 ? "missing.png" : "../../rule.png"), 1) << row;
  }
  Draw_Box(0, 0, 320, 240, Color_From_Rgb(0, 0, 255), 1);
  rs.Freeze_Screen();
  rs.Start_Prepared_Transition();
  EXPECT_EQ(rs.transition_kind, 0);
  Screen_Clear();
  rs.transition_remaining = 2;
  rs.Draw_Transition();
  EXPECT_EQ(Graph_Get_Pixel(Back_Buffer_Screen, 100, 100), 0xFF00007Fu) << "the plain fade";
}

TEST_F(Transition_Test, AnUndrawnFrameFadesOutThenStartsAgainFromTheScreenItCaptures) {
  Runtime_State& rs = The_Runtime_State;
  rs.Load_Transition_Image(-1, 2, 0);
  Draw_Box(0, 0, 320, 240, Color_From_Rgb(255, 255, 255), 1);
  rs.no_draw = 1;
  rs.Freeze_Screen();
  rs.Start_Prepared_Transition();
  EXPECT_TRUE(rs.Transition_Running()) << "it holds the interpreters";
  // The frame draws only the transition, over a cleared screen.
  for (int i = 0; i < 2; i++) {
    Screen_Clear();
    Frame();
  }
  EXPECT_EQ(rs.no_draw, 0) << "captured";
  EXPECT_EQ(rs.transition_active, 1);
  EXPECT_EQ(rs.transition_remaining, 2);
  EXPECT_EQ(rs.transition_wait_count, 2);
  EXPECT_EQ(Graph_Get_Pixel(rs.frozen_screen, 0, 0), 0xFF000000u) << "the second half starts from black";
  EXPECT_FALSE(rs.Transition_Running());
  rs.End_Transition();
  EXPECT_EQ(rs.transition_active, 0);
  EXPECT_EQ(rs.transition_kind, -1);
}

TEST_F(Transition_Test, TheMapDisplayFreezeDrawsItsCopyInPlaceOfTheMap) {
  Runtime_State& rs = The_Runtime_State;
  Draw_Box(0, 0, 320, 240, Color_From_Rgb(30, 60, 90), 1);
  Draw_Screen_Copy_To_Graph(0, 0, 320, 240, rs.frozen_map);
  Screen_Clear();
  Draw_Set_Blend_Mode(Blend_Add, 100);
  rs.Draw_Frozen_Screen();
  EXPECT_EQ(Graph_Get_Pixel(Back_Buffer_Screen, 319, 239), 0xFF1E3C5Au);
}

// The work graphs asked for again (three times in each start and return to
// the title): kept and cleared while of the screen's size and their own,
// made afresh when gone, of another size or shared with a region.
TEST_F(Transition_Test, WorkGraphsAskedForAgainAreClearedOrMadeAfresh) {
  Runtime_State& rs = The_Runtime_State;
  auto size_of = [](int32_t graph) {
    int w = 0, h = 0;
    return Graph_Get_Size(graph, &w, &h) == 0 ? std::to_string(w) + "x" + std::to_string(h) : "gone";
  };
  Draw_Box(0, 0, 320, 240, Color_From_Rgb(30, 60, 90), 1);
  ASSERT_TRUE(rs.Freeze_Screen());
  Draw_Screen_Copy_To_Graph(0, 0, 320, 240, rs.frozen_map);
  const int32_t screen = rs.frozen_screen, map = rs.frozen_map;
  ASSERT_EQ(Graph_Get_Pixel(screen, 5, 5), 0xFF1E3C5Au);
  rs.Create_Work_Graphs();
  EXPECT_EQ(rs.frozen_screen, screen);
  EXPECT_EQ(rs.frozen_map, map);
  EXPECT_EQ(Graph_Get_Pixel(screen, 5, 5), 0xFF000000u);
  EXPECT_EQ(Graph_Get_Pixel(map, 319, 239), 0xFF000000u);

  // One deleted under the state, one shared with a region of it.
  Graph_Delete(map);
  const int32_t region = Graph_Derive_Region(0, 0, 8, 8, screen);
  Draw_Screen_Copy_To_Graph(0, 0, 320, 240, screen);
  rs.Create_Work_Graphs();
  EXPECT_EQ(size_of(rs.frozen_map), "320x240");
  EXPECT_EQ(size_of(rs.frozen_screen), "320x240");
  EXPECT_EQ(Graph_Get_Pixel(region, 5, 5), 0xFF1E3C5Au); // the region keeps its pixels
  EXPECT_EQ(Graph_Get_Pixel(rs.frozen_screen, 5, 5), 0xFF000000u);

  // A screen of another size.
  The_Screen_Metrics.width = 160, The_Screen_Metrics.height = 120;
  rs.Create_Work_Graphs();
  EXPECT_EQ(size_of(rs.frozen_screen), "160x120");
  EXPECT_EQ(size_of(rs.frozen_map), "160x120");
  The_Screen_Metrics.width = 320, The_Screen_Metrics.height = 240;
}

} // namespace
