// The demo game's doors change the map through the rule transition and tint
// the house with a warm tone, played headless.
#include <gtest/gtest.h>

#include <cstdlib>

#include "map/current_map.h"
#include "map/game_character.h"
#include "pictures/screen_state.h"
#include "platform/graph.h"
#include "platform/input.h"
#include "shell/globals.h"
#include "shell/runtime_state.h"
#include "support/demo_game.h"
#include "support/demo_run.h"

namespace {

// Plays the demo game headless with a scripted keyboard and checks what its frames show.
// Run_Demo_Game hands a callback the run so far; the callback steers through the input script,
// reads the shared runtime, screen and map state, and ends the run by returning false. The tests
// spend the first 150 frames tapping Return to get through the opening, and check the collected
// values after the run.
constexpr int Opening_Frames = 150;

} // namespace

TEST(Demo_Transition_Test, TheHouseDoorBlendsIntoTheHouseThroughTheRuleImageAndTintsIt) {
  int phase = 0, rule_frames = 0;
  bool rule_loaded = false;
  // Both start at values the final checks reject, so a tone that was not copied fails: the house
  // expects 25, -12, -63 and the village 0, 0, 0.
  int16_t house_tone[3] = {0, 0, 0}, village_tone[3] = {1, 1, 1};
  Demo_Run run = Run_Demo_Game([&](const Demo_Run& r) {
    if (r.frames < Opening_Frames) {
      // Return is down on one frame in six and up on the other five, which makes separate presses
      // instead of one held key.
      Input_Script_Set_Key(Key_Return, r.frames % 6 == 0);
      return true;
    }
    const Runtime_State& rs = The_Runtime_State;
    const Screen_State& ss = The_Screen_State;
    if (rs.transition_active && rs.transition_kind == 0) {
      ++rule_frames;
      rule_loaded = Graph_Get_Size(rs.transition_rule_graph, nullptr, nullptr) == 0;
    }
    switch (phase) {
    case 0:
      Input_Script_Clear_Keys();
      // Positions count half tiles, hence the doubling; Y + 1 puts the player on the tile below
      // the door, so that holding Up walks into it.
      The_Game_Player.Move_To_Centered(Demo_Village_Door_X * 2, (Demo_Village_Door_Y + 1) * 2);
      Input_Script_Set_Key(Key_Up, true);
      phase = 1;
      break;
    case 1:
      if (The_Current_Map.map_id == 1) {
        Input_Script_Set_Key(Key_Up, false);
        phase = 2;
      }
      break;
    case 2:
      // The tone has reached the lamplight once the transition is over.
      if (!rs.transition_active && ss.tone_remaining == -1) {
        std::copy(ss.tone_current, ss.tone_current + 3, house_tone);
        Input_Script_Set_Key(Key_Down, true);
        phase = 3;
      }
      break;
    case 3:
      // The map number alone is not enough: until the blend is over and no tone change is left
      // (-1), the tone may still lie between lamplight and 0.
      if (The_Current_Map.map_id == 0 && !rs.transition_active && ss.tone_remaining == -1) {
        Input_Script_Set_Key(Key_Down, false);
        std::copy(ss.tone_current, ss.tone_current + 3, village_tone);
        return false;
      }
      break;
    }
    return r.frames < 1500;
  });
  ASSERT_TRUE(run.made);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(phase, 3) << "into the house and out again";
  EXPECT_TRUE(rule_loaded);
  EXPECT_GE(rule_frames, 2 * 28) << "both doors blend through the rule image";
  // Offsets from 100 percent on a scale of 255, cut toward 0: +10 percent is 25.5, so 25; -5 is
  // -12.75, so -12; -25 is -63.75, so -63.
  const int16_t lamplight[3] = {25, -12, -63}; // 110, 95 and 75 percent
  for (int c = 0; c < 3; c++) {
    EXPECT_EQ(house_tone[c], lamplight[c]) << c;
    EXPECT_EQ(village_tone[c], 0) << c;
  }
  for (const std::string& report : run.reports) ADD_FAILURE() << report;
  EXPECT_TRUE(run.boxes.empty());
}

// A whole-screen filter in the real frame: drawn on the filter screen and put
// on the back buffer at the end, so the presented frame is grey.
TEST(Demo_Transition_Test, AWholeScreenFilterReachesThePresentedFrame) {
  int checked = 0, coloured_before = 0, coloured_after = 0;
  auto coloured = [] {
    int n = 0;
    // Samples 30 rows of 40 points, 1200 pixels; channels that differ by at most 2 still count as
    // grey, which leaves room for rounding.
    for (int y = 8; y < 480; y += 16)
      for (int x = 8; x < 640; x += 16) {
        uint32_t p = Graph_Get_Pixel(Back_Buffer_Screen, x, y);
        int r = int(p >> 16 & 255), g = int(p >> 8 & 255), b = int(p & 255);
        if (std::abs(r - g) > 2 || std::abs(g - b) > 2) n++;
      }
    return n;
  };
  Demo_Run run = Run_Demo_Game([&](const Demo_Run& r) {
    if (r.frames < Opening_Frames) {
      Input_Script_Set_Key(Key_Return, r.frames % 6 == 0);
      return true;
    }
    if (r.frames == Opening_Frames) {
      coloured_before = coloured();
      The_Screen_State.Set_Screen_Filter(6, 0, -255, 0, 0); // no saturation over the whole frame
    } else if (r.frames == Opening_Frames + 3) {
      coloured_after = coloured();
      checked = 1;
      return false;
    }
    return true;
  });
  ASSERT_TRUE(run.made);
  EXPECT_EQ(checked, 1);
  EXPECT_GT(coloured_before, 100);
  EXPECT_EQ(coloured_after, 0);
}

// A frozen screen stays as it was while the game goes on under it, until the
// prepared transition starts from it.
TEST(Demo_Transition_Test, AFrozenScreenStaysUntilTheTransitionRuns) {
  // Multiplying by 31 before each pixel makes the order count, so two pixels that trade places
  // change the sum too; the unsigned overflow simply wraps.
  auto screen_sum = [] {
    uint64_t sum = 0;
    for (int y = 0; y < 480; y += 4)
      for (int x = 0; x < 640; x += 4) sum = sum * 31 + Graph_Get_Pixel(Back_Buffer_Screen, x, y);
    return sum;
  };
  uint64_t frozen = 0, after = 0;
  int same_frames = 0, moved = 0, running_frames = 0;
  int start_x = 0;
  Demo_Run run = Run_Demo_Game([&](const Demo_Run& r) {
    if (r.frames < Opening_Frames) {
      Input_Script_Set_Key(Key_Return, r.frames % 6 == 0);
      return true;
    }
    Runtime_State& rs = The_Runtime_State;
    const int step = r.frames - Opening_Frames;
    if (step == 0) {
      Input_Script_Clear_Keys();
      EXPECT_TRUE(rs.Freeze_Screen());
      // Taken before Left is pressed, so the reference holds nothing of the walk; steps 1 to 29
      // are compared with it, hence the 29 below.
      frozen = screen_sum();
      start_x = The_Game_Player.x;
      Input_Script_Set_Key(Key_Left, true); // the player walks on under the frozen screen
    } else if (step < 30) {
      if (screen_sum() == frozen) same_frames++;
    } else if (step == 30) {
      Input_Script_Set_Key(Key_Left, false);
      moved = start_x - The_Game_Player.x;
      rs.Start_Prepared_Transition();
    } else if (rs.transition_active) {
      running_frames++;
    } else {
      after = screen_sum();
      return false;
    }
    return step < 200;
  });
  ASSERT_TRUE(run.made);
  EXPECT_EQ(same_frames, 29);
  EXPECT_GT(moved, 0);
  EXPECT_GE(running_frames, 18) << "the default length, 20 frames";
  EXPECT_NE(after, frozen) << "the game under it shows again";
}
