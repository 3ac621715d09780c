// The map screenshot that pictures show follows the map drawn: it is taken
// again after a transfer and after a script changes the map's tiles.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "interpreter/event_interpreter.h"
#include "map/current_map.h"
#include "pictures/screen_state.h"
#include "platform/graph.h"
#include "shell/globals.h"
#include "shell/screen_metrics.h"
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

} // namespace
