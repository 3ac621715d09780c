// Pictures of the running demo game saved and loaded back into it: a cut
// picture, a string picture, a filtered picture and a screenshot picture;
// then a screen-mode switch, whose full reload of the graphics keeps them.
#include <gtest/gtest.h>

#include "data/save_file.h"
#include "data/save_manager.h"
#include "interpreter/system_values.h"
#include "pictures/picture_effects.h"
#include "pictures/picture_list.h"
#include "platform/graph.h"
#include "shell/globals.h"
#include "support/demo_game.h"
#include "support/demo_run.h"

namespace {

const char* const Title = "Picture/title.png";
const char* const Cut_Title = "<CUT/X8-24/Y4-16>Picture/title.png";

void Show(int32_t id, const std::string& name, int x, int y) {
  Show_Pictures(id, id, name, 1, 1, x, y, 1, 255, 0, 0, 100, 100, 0, 0, Picture_Neutral_Colour, 0, 0, 0);
}

bool Alive(int32_t graph) {
  int w = 0, h = 0;
  return graph > 0 && Graph_Get_Size(graph, &w, &h) == 0 && w > 0 && h > 0;
}

// What a live picture of the test holds, taken at one moment.
struct Seen {
  bool present = false, unset = true, graph_alive = false, cells_alive = false;
  int32_t width = 0, height = 0, cut = 0, filters = 0;
  bool filtered_copy = false;
  uint32_t pixel = 0; // picture 1: the graph's pixel at the cut's top left

  static Seen Of(int32_t id) {
    Seen s;
    const Picture* p = The_Picture_List.Find(id);
    if (!p) return s;
    s.present = true;
    s.unset = p->unset;
    s.graph_alive = Alive(p->graph);
    s.cells_alive =
        !p->cell_graphs.empty() && std::all_of(p->cell_graphs.begin(), p->cell_graphs.end(), Alive);
    s.width = p->width, s.height = p->height, s.cut = p->cut;
    s.filters = int(p->filters.size());
    s.filtered_copy = p->filter_graph != -1 && Alive(p->filter_graph);
    if (s.graph_alive) s.pixel = Graph_Get_Pixel(p->graph, p->cut_x, p->cut_y);
    return s;
  }
};

TEST(Picture_Live_Load, PicturesComeBackFromASaveAndThroughAScreenModeSwitch) {
  Seen cut_loaded, text_loaded, filtered_loaded, shot_loaded, cut_switched, filtered_switched;
  bool load_ok = false;
  uint32_t title_pixel = 0;
  int32_t text_width = 0;
  Demo_Run run = Run_Demo_Game([&](const Demo_Run& r) {
    if (r.frames == 5) {
      Show(1, Cut_Title, 10, 10);
      Show_Text_Pictures(2, 2, "Saved", 40, 40, 1, 255, 0, 0, 100, 100, 0, 0, Picture_Neutral_Colour, 0, 0);
      text_width = The_Picture_List.Find(2)->width;
      Show(3, Title, 60, 60);
      Apply_Picture_Effect(3, 3, Effect_Filter_Invert, 0, 0, 0, 0);
      Show(4, "<SCREENSHOT>", 0, 0);
      EXPECT_TRUE(Save_Game(Demo_Save_Slot, "Save/SaveData"));
      // The game goes on: the pictures go, then the save is loaded.
      Erase_Pictures(1, 4, 0, 0, Picture_Keep_Tint);
      load_ok = Load_Save_Slot(The_Save_Manager, Demo_Save_Slot, true, false, "Save/SaveData");
      cut_loaded = Seen::Of(1), text_loaded = Seen::Of(2), filtered_loaded = Seen::Of(3);
      shot_loaded = Seen::Of(4);
      int title = Graph_Load(The_Game_Paths.exe_folder + The_Game_Paths.data_folder + Title);
      title_pixel = Graph_Get_Pixel(title, 8, 4);
      Graph_Delete(title);
    }
    if (r.frames == 10) Set_System_Variable(138, 1); // maximise: every graphic is loaded again
    if (r.frames == 12) {
      cut_switched = Seen::Of(1), filtered_switched = Seen::Of(3);
      Set_System_Variable(138, 0);
    }
    return r.frames < 14;
  });
  ASSERT_TRUE(run.made);
  EXPECT_EQ(run.exit_code, 0);
  for (const std::string& report : run.reports) ADD_FAILURE() << report;
  EXPECT_TRUE(load_ok);
  // The cut picture fetches the file after its tag and keeps its cut size.
  EXPECT_TRUE(cut_loaded.present);
  EXPECT_FALSE(cut_loaded.unset);
  EXPECT_TRUE(cut_loaded.graph_alive);
  EXPECT_EQ(cut_loaded.cut, 1);
  EXPECT_EQ(cut_loaded.width, 16);
  EXPECT_EQ(cut_loaded.height, 12);
  EXPECT_EQ(cut_loaded.pixel, title_pixel);
  // The string picture is laid out again at its measured size.
  EXPECT_FALSE(text_loaded.unset);
  EXPECT_GT(text_width, 0);
  EXPECT_EQ(text_loaded.width, text_width);
  // The filter is applied again on a copy of the fetched image.
  EXPECT_FALSE(filtered_loaded.unset);
  EXPECT_EQ(filtered_loaded.filters, 1);
  EXPECT_TRUE(filtered_loaded.filtered_copy);
  // Screen captures are not saved: the screenshot picture is gone.
  EXPECT_FALSE(shot_loaded.present);
  // After the switch the cut picture shows the image loaded again, and the
  // filtered one a new filtered copy.
  EXPECT_TRUE(cut_switched.graph_alive);
  EXPECT_TRUE(cut_switched.cells_alive);
  EXPECT_EQ(cut_switched.width, 16);
  EXPECT_EQ(cut_switched.pixel, title_pixel);
  EXPECT_TRUE(filtered_switched.filtered_copy);
}

} // namespace
