// The demo game's stray cat and drummer, played headless: talking to the cat
// makes it the first follower, talking to the drummer shakes the screen.
#include <gtest/gtest.h>

#include "map/current_map.h"
#include "map/game_character.h"
#include "platform/input.h"
#include "shell/globals.h"
#include "support/demo_game.h"
#include "support/demo_run.h"
#include "variables/variable_store.h"

namespace {

// The opening's message and choice wait for Enter: a tap every sixth frame.
constexpr int Opening_Frames = 150;

} // namespace

TEST(Demo_Party_Test, TheStrayCatJoinsThePartyAndTheDrummerShakesTheScreen) {
  int phase = 0;
  std::string follower_graphic;
  int cat_event_graphic = -1; // 1 while the cat's event still shows its sheet
  int largest_shake = 0, shake_frames = 0;
  Demo_Run run = Run_Demo_Game([&](const Demo_Run& r) {
    Input_Script_Set_Key(Key_Return, r.frames % 6 == 0);
    if (r.frames < Opening_Frames) return true;
    Game_Player& player = The_Game_Player;
    Current_Map& map = The_Current_Map;
    switch (phase) {
    case 0:
      // Just above the cat, facing it.
      player.Move_To_Centered(Demo_Stray_Cat_X * 2, Demo_Stray_Cat_Y * 2 - 2); // one step (a whole tile) away
      player.Turn_Down();
      phase = 1;
      break;
    case 1:
      if (The_Variable_Store.Get_Number(Demo_Cat_Joined_Variable) == 1) {
        follower_graphic = player.followers[0].graphic_file;
        phase = 2;
      }
      break;
    case 2:
      // Once the page has changed, above the drummer.
      if (Game_Event* cat = map.Find_Event(Demo_Stray_Cat_Event))
        cat_event_graphic = cat->graphic_file.empty() ? 0 : 1;
      player.Move_To_Centered(Demo_Drummer_X * 2, Demo_Drummer_Y * 2 - 2);
      player.Turn_Down();
      phase = 3;
      break;
    case 3:
      largest_shake = std::max({largest_shake, std::abs(map.shake_offset_x), std::abs(map.shake_offset_y)});
      if (map.shake[4] > 0 || map.shake[5] > 0) ++shake_frames;
      if (shake_frames > 0 && map.shake[4] == 0 && map.shake[5] == 0) return false;
      break;
    }
    return r.frames < 2000;
  });
  ASSERT_TRUE(run.made);
  EXPECT_EQ(phase, 3);
  EXPECT_EQ(follower_graphic, "CharaChip/cat.png");
  EXPECT_EQ(cat_event_graphic, 0) << "the cat left the map";
  EXPECT_GT(largest_shake, 0);
  EXPECT_EQ(shake_frames, Demo_Shake_Frames + 1);
  for (const std::string& report : run.reports) ADD_FAILURE() << report;
  EXPECT_TRUE(run.boxes.empty());
}
