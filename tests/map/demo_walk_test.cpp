// In the demo village the arrow keys walk the player, the trees on the edge
// stop it, and the guard walks its route.
#include <gtest/gtest.h>

#include "map/current_map.h"
#include "map/game_character.h"
#include "platform/input.h"
#include "shell/globals.h"
#include "support/demo_run.h"

TEST(Demo_Walk_Test, ArrowKeysWalkThePlayerTreesStopItAndTheGuardWalksItsRoute) {
  constexpr int Greeting_Frames = 150;
  int start_x = -1, after_right_x = -1, top_y = -1, guard_start = -1;
  bool guard_moved = false;
  Demo_Run run = Run_Demo_Game(
      [&](const Demo_Run& r) {
        const int frame = r.frames;
        // First the opening's greeting: Enter tapped every sixth frame until it has run.
        if (frame <= Greeting_Frames) Input_Script_Set_Key(Key_Return, frame % 6 == 0);
        const Game_Event* guard = The_Current_Map.Find_Event(5);
        if (frame == Greeting_Frames + 10) {
          guard_start = guard ? guard->x : -1;
          Input_Script_Set_Key(Key_Up, true);
        }
        if (guard && guard_start >= 0 && guard->x != guard_start) guard_moved = true;
        if (frame == Greeting_Frames + 300) {
          top_y = The_Game_Player.y;
          Input_Script_Set_Key(Key_Up, false);
        }
        if (frame == Greeting_Frames + 320) {
          start_x = The_Game_Player.x;
          Input_Script_Set_Key(Key_Right, true);
        }
        if (frame == Greeting_Frames + 360) Input_Script_Set_Key(Key_Right, false);
        if (frame < Greeting_Frames + 400) return true;
        after_right_x = The_Game_Player.x;
        return false;
      },
      {.tag = "demo_walk"});
  ASSERT_TRUE(run.made);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_GT(after_right_x, start_x) << "the right arrow walked the player";
  // Steps are whole tiles: the player stops on tile row 1 (half tile 2), right below the trees of row 0.
  EXPECT_EQ(top_y, 2) << "the player stops right below the row of trees at the top";
  EXPECT_TRUE(guard_moved);
  for (const std::string& report : run.reports) ADD_FAILURE() << report;
}
