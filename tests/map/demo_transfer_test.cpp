// A transfer request of the frame loop lands the player on the demo's house,
// whose events are built and whose automatic greeting runs.
#include <gtest/gtest.h>

#include "map/current_map.h"
#include "map/game_character.h"
#include "platform/input.h"
#include "shell/globals.h"
#include "shell/runtime_state.h"
#include "support/demo_game.h"
#include "support/demo_run.h"
#include "variables/variable_store.h"

TEST(Demo_Transfer_Test, ATransferRequestMovesTheGameToTheHouse) {
  int map_before = -2, map_after = -2, player_x = -1;
  size_t events_after = 0;
  int32_t visited = -1;
  Demo_Run run = Run_Demo_Game(
      [&](const Demo_Run& r) {
        // The opening's greeting waits for Enter: a tap every sixth frame.
        Input_Script_Set_Key(Key_Return, r.frames % 6 == 0);
        if (r.frames == 130) {
          map_before = The_Current_Map.map_id;
          Runtime_State& rs = The_Runtime_State;
          rs.target_map = 1;
          rs.target_x = 12;
          rs.target_y = 16;
          rs.map_change_request = 1;
        }
        if (r.frames < 170) return true;
        map_after = The_Current_Map.map_id;
        events_after = The_Current_Map.events.size();
        visited = The_Variable_Store.Get_Number(Demo_House_Visited_Variable);
        player_x = The_Game_Player.x;
        return false;
      },
      {.tag = "demo_transfer"});
  ASSERT_TRUE(run.made);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(map_before, 0);
  EXPECT_EQ(map_after, 1);
  EXPECT_EQ(events_after, Demo_Map(1).events.size());
  EXPECT_EQ(visited, 1);
  EXPECT_EQ(player_x, 12);
  for (const std::string& report : run.reports) ADD_FAILURE() << report;
  EXPECT_TRUE(run.boxes.empty());
}
