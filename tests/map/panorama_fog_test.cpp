// The panorama and the fog: a number written as a system value loads the
// image at once through the map screen's links, the links never outlive the
// map screen, and each layer's movement per frame at 60 and 30 frames per
// second.
#include <memory>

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
