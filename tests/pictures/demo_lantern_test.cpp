// The demo game's lantern post, played headless: talking to it shows its two
// glow pictures; closing the message fades the first out at once and the
// second after its delay.
#include <gtest/gtest.h>

#include "map/game_character.h"
#include "pictures/picture_list.h"
#include "platform/input.h"
#include "shell/globals.h"
#include "support/demo_game.h"
#include "support/demo_run.h"

namespace {

constexpr int Opening_Frames = 150;

TEST(Demo_Lantern_Test, TalkingToThePostShowsAndThenFadesItsPictures) {
  int phase = 0, walk_started = 0, asked_at = 0, closed_at = 0;
  bool both_shown = false, warm_gone_first = false, blue_gone = false;
  std::string shown_file;
  Demo_Run run = Run_Demo_Game([&](const Demo_Run& r) {
    if (r.frames < Opening_Frames) {
      Input_Script_Set_Key(Key_Return, r.frames % 6 == 0);
      return true;
    }
    const Picture* warm = The_Picture_List.Find(Demo_Lantern_Warm_Picture);
    const Picture* blue = The_Picture_List.Find(Demo_Lantern_Blue_Picture);
    switch (phase) {
    case 0:
      // Two tiles below the post, walking up until it stops the player.
      Input_Script_Clear_Keys();
      The_Game_Player.Move_To_Centered(Demo_Lantern_Post_X * 2, (Demo_Lantern_Post_Y + 2) * 2);
      Input_Script_Set_Key(Key_Up, true);
      walk_started = r.frames;
      phase = 1;
      break;
    case 1:
      // Then the action key, tapped until the post's event runs.
      if (r.frames - walk_started < 60) break;
      Input_Script_Set_Key(Key_Up, false);
      Input_Script_Set_Key(Key_Return, r.frames % 6 == 0);
      if (warm && blue && !warm->erase_pending && !blue->erase_pending) {
        both_shown = true;
        shown_file = warm->file_name;
        asked_at = r.frames;
        phase = 2;
      }
      if (r.frames > Opening_Frames + 300) return false;
      break;
    case 2:
      // Once the message has typed out, close it.
      Input_Script_Set_Key(Key_Return, r.frames - asked_at == 90);
      if (r.frames - asked_at > 90) {
        closed_at = r.frames;
        phase = 3;
      }
      break;
    case 3:
      Input_Script_Set_Key(Key_Return, false);
      if (!warm && blue) warm_gone_first = true;
      if (!blue) {
        blue_gone = true;
        return false;
      }
      if (r.frames - closed_at > 200) return false;
      break;
    default: return false;
    }
    return r.frames < 1000;
  });
  ASSERT_TRUE(run.made);
  for (const std::string& report : run.reports) ADD_FAILURE() << report;
  EXPECT_TRUE(both_shown);
  EXPECT_EQ(shown_file, "Picture/lantern_glow.png");
  EXPECT_TRUE(warm_gone_first);
  EXPECT_TRUE(blue_gone);
}

} // namespace
