// The demo game's doors, played headless: walking into the house door plays
// its sound effect and transfers the player to the house, the house's exit
// brings the player back; a transfer to a map the game lacks is reported.
#include <gtest/gtest.h>

#include "map/current_map.h"
#include "map/game_character.h"
#include "pictures/screen_state.h"
#include "platform/input.h"
#include "shell/globals.h"
#include "shell/runtime_state.h"
#include "sound/sound_manager.h"
#include "support/demo_game.h"
#include "support/demo_run.h"
#include "support/demo_sound.h"

namespace {

// The opening's message and choice wait for Enter: a tap every sixth frame.
constexpr int Opening_Frames = 150;

bool Opening(const Demo_Run& run) {
  Input_Script_Set_Key(Key_Return, run.frames % 6 == 0);
  return true;
}

} // namespace

TEST(Demo_Door_Test, TheHouseDoorPlaysItsSoundAndLeadsIntoTheHouseAndBack) {
  int phase = 0;
  bool door_sound_before = true, door_sound_at_request = false;
  int house_x = -1, house_y = -1, back_x = -1, back_y = -1;
  Demo_Run run = Run_Demo_Game([&](const Demo_Run& r) {
    if (r.frames < Opening_Frames) return Opening(r);
    Game_Player& player = The_Game_Player;
    Current_Map& map = The_Current_Map;
    switch (phase) {
    case 0:
      // Below the house door, walking up into it.
      Input_Script_Clear_Keys();
      player.Move_To_Centered(Demo_Village_Door_X * 2, (Demo_Village_Door_Y + 1) * 2);
      door_sound_before = The_Sound_Manager.Row_Handle(2, Demo_Cursor_Sound) != 0;
      Input_Script_Set_Key(Key_Up, true);
      phase = 1;
      break;
    case 1:
      // The request is applied in the frame it is made: the sound is loaded by then.
      if (The_Sound_Manager.Row_Handle(2, Demo_Cursor_Sound) != 0) door_sound_at_request = true;
      if (map.map_id == 1) {
        Input_Script_Set_Key(Key_Up, false);
        house_x = player.x, house_y = player.y;
        phase = 2;
      }
      break;
    case 2:
      // Down onto the exit below the entrance.
      Input_Script_Set_Key(Key_Down, true);
      if (map.map_id == 0) {
        Input_Script_Set_Key(Key_Down, false);
        back_x = player.x, back_y = player.y;
        return false;
      }
      break;
    }
    return r.frames < 1200;
  });
  ASSERT_TRUE(run.made);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(phase, 2) << "the player reached the house";
  EXPECT_FALSE(door_sound_before);
  EXPECT_TRUE(door_sound_at_request) << "the door's sound effect was played by its command";
  EXPECT_EQ(house_x, Demo_House_Entry_X * 2);
  EXPECT_EQ(house_y, Demo_House_Entry_Y * 2);
  EXPECT_EQ(back_x, Demo_Village_Door_X * 2);
  EXPECT_EQ(back_y, (Demo_Village_Door_Y + 1) * 2);
  for (const std::string& report : run.reports) ADD_FAILURE() << report;
  EXPECT_TRUE(run.boxes.empty());
}

TEST(Demo_Door_Test, ATransferToAMissingMapIsReported) {
  bool started = false;
  std::vector<Event_Command> script;
  Event_Command transfer;
  transfer.args = {130, -1, 2, 2, 7}; // map 7: the game has two maps
  Event_Command end;
  end.args = {0};
  script = {transfer, end};
  Demo_Run run = Run_Demo_Game([&](const Demo_Run& r) {
    if (r.frames < Opening_Frames) return Opening(r);
    Event_Interpreter& main = The_Screen_State.main_interpreter;
    if (!started && !main.Is_Running()) {
      main.Own_Commands = script;
      main.Start(&main.Own_Commands, -1, -1);
      started = true;
    }
    return r.frames < Opening_Frames + 120;
  });
  ASSERT_TRUE(run.made);
  EXPECT_TRUE(started);
  ASSERT_EQ(run.boxes.size(), 1u) << "the missing map is reported";
  EXPECT_NE(run.boxes[0].text.find("Map file"), std::string::npos) << run.boxes[0].text;
  // The map list has no row 7: the system database reports the read too.
  ASSERT_EQ(run.reports.size(), 1u);
  EXPECT_NE(run.reports[0].find("data number 7"), std::string::npos) << run.reports[0];
  EXPECT_LT(run.frames, Opening_Frames + 120) << "the player ends after the report";
  EXPECT_EQ(run.exit_code, 1) << "the game could not go on";
}
