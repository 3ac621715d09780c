// The panorama and the fog: a number written as a system value loads the
// image at once through the map screen's links, the links never outlive the
// map screen, and each layer's movement per frame at 60 and 30 frames per
// second.
#include <memory>

#include "catalog/message_catalog.h"
#include "catalog/message_fill.h"

#include "interpreter/system_values.h"
#include "map_draw_fixture.h"

namespace {

struct Panorama_Fog_Test : Map_Draw_Test {};

} // namespace

// A script sets the number and then its own speeds in one frame: the row's
// speeds come with the number, and the script's speeds stay for the draw.
TEST_F(Panorama_Fog_Test, ANumberWrittenAsASystemValueLoadsAtOnce) {
  struct Case {
    const char* layer;
    int number_value, speed_x_value, speed_y_value;
    bool fog;
  } cases[] = {{"panorama", 66, 67, 68, false}, {"fog", 61, 62, 63, true}};
  for (const Case& c : cases) {
    Map_Screen screen;
    screen.Update();
    Scrolling_Layer& layer = c.fog ? static_cast<Scrolling_Layer&>(screen.fog) : screen.panorama;
    const int32_t* speeds = c.fog ? The_Screen_State.fog_values : The_Screen_State.panorama_values;
    Set_System_Variable(c.number_value, 0); // the row of type 13: speed 6, 2
    EXPECT_EQ(layer.number, 0) << c.layer;
    EXPECT_NE(layer.image_slot, -1) << c.layer;
    EXPECT_EQ(speeds[0], 6) << c.layer;
    Set_System_Variable(c.speed_x_value, -3);
    Set_System_Variable(c.speed_y_value, 1);
    Draw_Map(screen);
    EXPECT_EQ(speeds[0], -3) << c.layer;
    EXPECT_EQ(speeds[1], 1) << c.layer;
    // -1 takes the image away at once.
    Set_System_Variable(c.number_value, -1);
    EXPECT_EQ(layer.number, -1) << c.layer;
  }
  for (const Error_Report& r : errors.reports) ADD_FAILURE() << r.All();
}

// The links follow the map screen that was built last and are gone with it:
// a number written afterwards is only stored, for the next map screen's draw.
TEST_F(Panorama_Fog_Test, TheLinksNeverOutliveTheMapScreen) {
  Runtime_State& rs = The_Runtime_State;
  auto first = std::make_unique<Map_Screen>();
  first->Update();
  auto second = std::make_unique<Map_Screen>();
  second->Update();
  first.reset();
  EXPECT_EQ(rs.panorama_link, &second->panorama);
  EXPECT_EQ(rs.fog_link, &second->fog);
  second->Update(); // the members replaced: the links stay on them
  EXPECT_EQ(rs.panorama_link, &second->panorama);
  second.reset();
  EXPECT_EQ(rs.panorama_link, nullptr);
  EXPECT_EQ(rs.fog_link, nullptr);
  Set_System_Variable(66, 0);
  Set_System_Variable(61, 0);
  EXPECT_EQ(The_Screen_State.panorama_number, 0);
  Map_Screen third;
  third.Update();
  EXPECT_EQ(third.panorama.number, -1);
  Draw_Map(third);
  EXPECT_EQ(third.panorama.number, 0);
  EXPECT_EQ(third.fog.number, 0);
}

// The panorama moves by its speed for every sixtieth of a second; the fog by
// its speed divided by the frame interval (integer division) in every frame.
TEST_F(Panorama_Fog_Test, MovementPerFrameAtSixtyAndThirtyFramesPerSecond) {
  struct Case {
    bool fog;
    int frame_interval, speed, step;
  } cases[] = {
      {false, 1, 6, 6}, {false, 2, 6, 12}, {false, 2, -3, -6}, {true, 1, 6, 6},
      {true, 2, 6, 3},  {true, 2, 1, 0},   {true, 2, -3, -1},
  };
  for (const Case& c : cases) {
    The_Screen_Metrics.frame_interval = c.frame_interval;
    Map_Screen screen;
    screen.Update();
    Screen_State& ss = The_Screen_State;
    Scrolling_Layer& layer = c.fog ? static_cast<Scrolling_Layer&>(screen.fog) : screen.panorama;
    (c.fog ? ss.fog_number : ss.panorama_number) = 0;
    layer.Load();
    int32_t* speeds = c.fog ? ss.fog_values : ss.panorama_values;
    speeds[0] = c.speed, speeds[1] = 0;
    const int period = layer.width * 8;
    ASSERT_GT(period, 0);
    const int from = layer.position_x, from_y = layer.position_y;
    screen.Update_Members();
    EXPECT_EQ(layer.position_x, ((from + c.step) % period + period) % period)
        << (c.fog ? "fog" : "panorama") << " at interval " << c.frame_interval << ", speed " << c.speed;
    EXPECT_EQ(layer.position_y, from_y);
  }
}

// Every failure of a layer's image is reported with its number or file name,
// and nothing is drawn until the number or the string changes: a number that
// names no row of the distant views, a row whose image is missing, a file
// string naming a missing image, and one whose image is smaller than a
// screen (reported, and drawn all the same).
TEST_F(Panorama_Fog_Test, EachFailureOfTheImageIsReportedAsTheTableSays) {
  ASSERT_TRUE(Demo_Canvas(100, 50).Save_Png(folder + "Data/Picture/small.png"));
  Database& db = The_System_Database;
  db.Set_Data_Count(13, 2);
  ASSERT_TRUE(db.Write_String(13, 1, 0, "Picture/gone.png"));
  auto text = [](const char16_t* key) { return std::string(Message_Text(key)); };
  auto numbered = [](bool fog, int number) {
    return Fill_Message(fog ? Message_Text(u"フォグ画像%d番に変更されましたが、画像がありません！")
                            : Message_Text(u"遠景画像%d番に変更されましたが、画像がありません！"),
                        {number});
  };
  auto too_small = [](bool fog) {
    return Fill_Message(fog ? Message_Text(u"変更されたフォグ画像が、１画面以上のサイズになっていません！ > "
                                           u"横%d 縦%d (必須 %dx%d以上)")
                            : Message_Text(u"変更された遠景画像が、１画面以上のサイズになっていません！ > "
                                           u"横%d 縦%d (必須 %dx%d以上)"),
                        {100, 50, 320, 240});
  };
  const std::string by_name_p = text(u"遠景画像が変更されましたが、以下の画像はありません！");
  const std::string by_name_f = text(u"フォグ画像が変更されましたが、以下の画像はありません！");
  const std::string grow =
      text(u"このままでは正常に表示されません、画像のサイズを１画面分に増やしてください");
  struct Case {
    const char* what;
    bool fog;
    int number;         // written as a system value, or -2 for the file string
    const char* string; // the file string
    std::string line1, line2, line3;
    bool drawn;
  };
  const Case cases[] = {
      {"panorama of no row", false, 7, "", numbered(false, 7), "", "", false},
      {"fog of no row", true, 7, "", numbered(true, 7), "", "", false},
      {"panorama of a negative number", false, -5, "", numbered(false, -5), "", "", false},
      {"panorama of a row without its image", false, 1, "", numbered(false, 1), "Picture/gone.png", "",
       false},
      {"fog of a row without its image", true, 1, "", numbered(true, 1), "Picture/gone.png", "", false},
      {"panorama file string without its image", false, -2, "Picture/lost.png\n1\n1", by_name_p,
       "Picture/lost.png", "", false},
      {"fog file string without its image", true, -2, "Picture/lost.png", by_name_f, "Picture/lost.png", "",
       false},
      {"panorama file string smaller than a screen", false, -2, "Picture/small.png", too_small(false),
       "Picture/small.png", grow, true},
      {"fog file string smaller than a screen", true, -2, "Picture/small.png", too_small(true),
       "Picture/small.png", grow, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    errors.reports.clear();
    Map_Screen screen;
    screen.Update();
    Scrolling_Layer& layer = c.fog ? static_cast<Scrolling_Layer&>(screen.fog) : screen.panorama;
    if (c.number == -2)
      Set_System_String(c.fog ? 31 : 30, c.string);
    else
      Set_System_Variable(c.fog ? 61 : 66, c.number);
    Draw_Map(screen);
    Draw_Map(screen); // reported once, not at every draw
    std::vector<Error_Report> own;
    for (const Error_Report& r : errors.reports)
      if (r.line1.find("LoadGraphic") == std::string::npos) own.push_back(r);
    ASSERT_EQ(own.size(), 1u) << (own.empty() ? "" : own.back().All());
    EXPECT_EQ(own[0].line1, c.line1);
    EXPECT_EQ(own[0].line2, c.line2);
    EXPECT_EQ(own[0].line3, c.line3);
    EXPECT_EQ(layer.image_slot != -1, c.drawn);
    // A layer that failed is cleared for the next case.
    Set_System_Variable(c.fog ? 61 : 66, -1);
  }
}
