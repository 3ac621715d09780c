// The map screenshot that pictures show follows the map drawn: it is taken
// again after a transfer and after a script changes the map's tiles. A
// picture of it set up before the first capture, or loaded from a save,
// shows it once the frame captures.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "data/common_event.h"
#include "interpreter/event_interpreter.h"
#include "map/current_map.h"
#include "pictures/picture_list.h"
#include "pictures/screen_state.h"
#include "platform/graph.h"
#include "platform/input.h"
#include "platform/window.h"
#include "shell/globals.h"
#include "shell/screen_metrics.h"
#include "support/common_event_writer.h"
#include "support/demo_game.h"
#include "support/demo_run.h"

namespace {

// Runs one event command's handler in a script of its own.
void Run_Command(bool (Event_Interpreter::*handler)(), std::vector<int32_t> args) {
  Event_Command command;
  command.args = std::move(args);
  Event_Interpreter script;
  script.Current_Command = &command;
  (script.*handler)();
  script.Current_Command = nullptr;
}

// A summary of the map screenshot's pixels; 0 when there is none.
uint64_t Shot_Sum() {
  const int32_t graph = The_Screen_State.map_shot_graph;
  int w = 0, h = 0;
  if (graph <= 0 || Graph_Get_Size(graph, &w, &h) != 0) return 0;
  uint64_t sum = 0;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) sum = sum * 31 + Graph_Get_Pixel(graph, x, y);
  return sum;
}

TEST(Map_Screenshot, IsTakenAgainWhenTheMapDrawnChanges) {
  uint64_t village = 0, house = 0, edited = 0;
  int32_t map_after_transfer = -1;
  Demo_Run run = Run_Demo_Game([&](const Demo_Run& r) {
    if (r.frames == 10) {
      village = Shot_Sum();
      Run_Command(&Event_Interpreter::Command_Transfer,
                  {130, -1, Demo_House_Entry_X, Demo_House_Entry_Y, 1}); // the player into the house
    }
    if (r.frames == 40) {
      house = Shot_Sum();
      map_after_transfer = The_Current_Map.map_id;
      Run_Command(&Event_Interpreter::Command_Set_Map_Tile,
                  {242, 1, 0, 0, Demo_House_Width, Demo_House_Height, 0}); // the floor cleared
    }
    if (r.frames == 50) edited = Shot_Sum();
    return r.frames < 50;
  });
  ASSERT_TRUE(run.made);
  EXPECT_EQ(map_after_transfer, 1);
  EXPECT_NE(village, 0u);
  EXPECT_NE(house, village) << "taken again after the transfer";
  EXPECT_NE(edited, house) << "taken again after the tiles changed";
}

// A region of the presented frame is black (each channel below 8): the map
// screenshot picture of the test stands there, blackened by its colour.
bool Region_Is_Black(int left, int top, int right, int bottom) {
  const Presented_Frame& frame = Screen_Get_Presented_Frame();
  if (frame.width < right || frame.height < bottom) return false;
  for (int y = top; y < bottom; y += 4)
    for (int x = left; x < right; x += 4)
      if (frame.pixels[size_t(y) * size_t(frame.width) + size_t(x)] & 0xF8F8F8) return false;
  return true;
}

// Runs the commands as the main event, ended by the end command.
void Run_Script(std::vector<Event_Command> commands) {
  commands.push_back(Make_Event_Command(Event_Command_End_Code));
  Event_Interpreter& main = The_Screen_State.main_interpreter;
  main.Own_Commands = std::move(commands);
  main.Start(&main.Own_Commands, -1, -1);
}

// A picture shown at a quarter of its size at (x, 0) at once, in its own
// colours or all black (colour 0 % in each channel).
Event_Command Show_Quarter(int32_t id, int32_t x, const std::string& name, int32_t colour = 0x646464) {
  return Make_Event_Command(150, {0, id, 0, 1, 1, 1, 255, x, 0, 25, 0, 0, colour, 0}, {name});
}
Event_Command Show_Quarter_Black(int32_t id, int32_t x, const std::string& name) {
  return Show_Quarter(id, x, name, 0);
}

TEST(Map_Screenshot, APictureOfItIsShownFromTheStartAndAgainAfterALoad) {
  constexpr int32_t Map_Shot_Picture = 5, Shot_Picture = 6, Filtered_Picture = 7;
  constexpr int32_t Save_Load = 220, Erase_Range = 2 | 1 << 24;
  // Picture effect 26, levels: every input level to output 0.
  const Event_Command levels_to_black =
      Make_Event_Command(290, {26 << 4, 0, Filtered_Picture, Filtered_Picture, 0, 255, 0});
  bool at_start = false, before_save = false, erased = true, loaded = false, later = false;
  bool filtered_before_save = false, filtered_erased = true, filtered_loaded = false;
  bool map_shot_loaded = false, shot_loaded = true;
  Demo_Run_Options options;
  options.tag = "map_screenshot";
  // The opening shows the map screenshot before the first frame is drawn.
  options.prepare = [](const std::string& folder) {
    Common_Event_List events = Demo_Common_Events();
    std::vector<Event_Command>& opening = events[0].commands;
    opening.insert(opening.begin(), Show_Quarter_Black(Map_Shot_Picture, 0, "<MAP_SCREENSHOT>"));
    return Write_Common_Event_Dat(folder + "Data/BasicData/CommonEvent.dat", events);
  };
  Demo_Run run = Run_Demo_Game(
      [&](const Demo_Run& r) {
        if (r.frames <= 170) Input_Script_Set_Key(Key_Return, r.frames % 6 == 0); // the greeting
        if (r.frames == 10) at_start = Region_Is_Black(0, 0, 160, 120);
        if (r.frames == 200)
          Run_Script({Show_Quarter_Black(Map_Shot_Picture, 0, "<MAP_SCREENSHOT>"),
                      Show_Quarter_Black(Shot_Picture, 320, "<SCREENSHOT>"),
                      Show_Quarter(Filtered_Picture, 160, "<MAP_SCREENSHOT>"), levels_to_black,
                      Make_Event_Command(Save_Load, {0, Demo_Save_Slot})});
        if (r.frames == 203) {
          before_save = Region_Is_Black(0, 0, 160, 120);
          filtered_before_save = Region_Is_Black(160, 0, 320, 120);
          Run_Script({Make_Event_Command(150, {Erase_Range, Map_Shot_Picture, 0, 0, 0, Filtered_Picture})});
        }
        if (r.frames == 206) {
          erased = Region_Is_Black(0, 0, 160, 120);
          filtered_erased = Region_Is_Black(160, 0, 320, 120);
          Run_Script({Make_Event_Command(Save_Load, {1, Demo_Save_Slot})});
        }
        if (r.frames == 209) {
          map_shot_loaded = The_Picture_List.Find(Map_Shot_Picture) != nullptr;
          shot_loaded = The_Picture_List.Find(Shot_Picture) != nullptr;
        }
        if (r.frames == 240) { // after the transition from the screen before the load
          loaded = Region_Is_Black(0, 0, 160, 120);
          filtered_loaded = Region_Is_Black(160, 0, 320, 120);
        }
        if (r.frames == 260) later = Region_Is_Black(0, 0, 160, 120);
        return r.frames < 260;
      },
      options);
  ASSERT_TRUE(run.made);
  EXPECT_EQ(run.exit_code, 0);
  for (const std::string& report : run.reports) ADD_FAILURE() << report;
  EXPECT_TRUE(at_start) << "set up before the first capture, shown once the frame captures";
  EXPECT_TRUE(before_save);
  EXPECT_FALSE(erased) << "the map shows where the picture stood";
  EXPECT_TRUE(map_shot_loaded) << "the map screenshot picture is saved";
  EXPECT_FALSE(shot_loaded) << "a screen capture is not";
  EXPECT_TRUE(loaded) << "drawn again after the load";
  EXPECT_TRUE(later);
  // Its filters are applied again to the image the capture gives it.
  EXPECT_TRUE(filtered_before_save);
  EXPECT_FALSE(filtered_erased);
  EXPECT_TRUE(filtered_loaded);
}

} // namespace
