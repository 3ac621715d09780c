// What a save carries through a load into the running game, reached as a
// game reaches it: by its scripts and keys.
// - With system value 127 set, a save holds no tile layers: the loaded map
//   shows the layers of the map file as it is at the load, and a tile a
//   script set before the save is gone; without it the set tile comes back.
// - A forced route given by the route command, and the party graphics the
//   party command remembered, come back from the save: the character returns
//   to its own route when the forced one ends, and the recall shows the
//   graphics remembered before the save.
// - The load command's replay mode goes back to the title and plays the keys
//   the save recorded, from the seed they started from, to the frame of the
//   save.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/message_catalog.h"
#include "data/event_command.h"
#include "data/map_data.h"
#include "data/save_file.h"
#include "map/current_map.h"
#include "map/game_character.h"
#include "pictures/screen_state.h"
#include "platform/input.h"
#include "shell/globals.h"
#include "shell/replay_record.h"
#include "shell/runtime_state.h"
#include "support/demo_game.h"
#include "support/demo_run.h"
#include "support/map_writer.h"

namespace {

constexpr int32_t System_Value = 9000000; // variable ID of system value 0
constexpr int Layers_Not_Saved = 127;     // the system value that keeps tile layers out of saves

Event_Command Command(std::vector<int32_t> args) {
  Event_Command c;
  c.args = std::move(args);
  return c;
}

// Runs the commands as the main event, ended by the end command.
void Run_Script(std::vector<Event_Command> commands) {
  commands.push_back(Command({Event_Command_End_Code}));
  Event_Interpreter& main = The_Screen_State.main_interpreter;
  main.Own_Commands = std::move(commands);
  main.Start(&main.Own_Commands, -1, -1);
}

// The greeting at the start is answered with the first choice.
void Answer_The_Greeting(int frame) {
  if (frame <= 170) Input_Script_Set_Key(Key_Return, frame % 6 == 0);
}

Game_Character* Party_Member(int m) {
  return m == 1
             ? static_cast<Game_Character*>(&The_Game_Player)
             : (size_t(m - 2) < The_Game_Player.followers.size() ? &The_Game_Player.followers[size_t(m - 2)]
                                                                 : nullptr);
}

std::vector<std::string> Party_Graphics() {
  std::vector<std::string> out;
  for (int m = 1; m <= 6; ++m) out.push_back(Party_Member(m) ? Party_Member(m)->graphic_file : "?");
  return out;
}

} // namespace

// The script sets a tile (layer 1, at (2, 3)) and saves; the test then
// changes another tile (layer 1, at (4, 3)) in the map file; the script
// loads the save.
TEST(Demo_Saved_State_Test, MapSavedWithoutLayersTakesThemFromTheMapFile) {
  constexpr int Set_X = 2, Set_Y = 3, File_X = 4, File_Y = 3;
  constexpr int32_t Set_Tile = 12; // the script's tile number: cell 4 of the base image
  for (bool without_layers : {true, false}) {
    SCOPED_TRACE(without_layers ? "saved without layers" : "saved with layers");
    int32_t file_cell = -1, set_cell = -1, set_after = -1, file_after = -1, file_before = -1;
    int32_t original_set_cell = -1, saved_option = -1;
    int map_id = -1;
    Demo_Run run = Run_Demo_Game([&](const Demo_Run& r) {
      Answer_The_Greeting(r.frames);
      Current_Map& map = The_Current_Map;
      if (r.frames == 200) {
        map_id = map.map_id;
        original_set_cell = map.map_data.layers[0][Set_X][Set_Y];
        Run_Script({Command({121, System_Value + Layers_Not_Saved, without_layers ? 1 : 0, 0, 0}),
                    Command({242, 1, Set_X, Set_Y, 1, 1, Set_Tile}), Command({220, 0, Demo_Save_Slot})});
      }
      if (r.frames == 202) {
        set_cell = map.map_data.layers[0][Set_X][Set_Y];
        file_before = map.map_data.layers[0][File_X][File_Y];
        saved_option = The_Screen_State.map_save_option;
        Map_Data changed = Demo_Map(map_id);
        file_cell = changed.layers[0][File_X][File_Y] == 6 ? 7 : 6;
        changed.layers[0][File_X][File_Y] = file_cell;
        EXPECT_TRUE(Write_Map_File(Map_File_Path(Map_File_Name(map_id)), changed));
        Run_Script({Command({220, 1, Demo_Save_Slot})});
      }
      if (r.frames == 206) {
        set_after = map.map_data.layers[0][Set_X][Set_Y];
        file_after = map.map_data.layers[0][File_X][File_Y];
      }
      return r.frames < 206;
    });
    ASSERT_TRUE(run.made);
    EXPECT_EQ(run.exit_code, 0);
    for (const std::string& report : run.reports) ADD_FAILURE() << report;
    EXPECT_EQ(saved_option, without_layers ? 1 : 0);
    EXPECT_EQ(set_cell, 4) << "the script set the tile";
    EXPECT_NE(original_set_cell, 4);
    if (without_layers) {
      EXPECT_EQ(set_after, original_set_cell) << "the map file's tile, not the one set before the save";
      EXPECT_EQ(file_after, file_cell) << "the map file as it is at the load";
    } else {
      EXPECT_EQ(set_after, 4) << "the saved layers";
      EXPECT_EQ(file_after, file_before);
    }
  }
}

// The guest in the house walks its own route for ever; the route command
// gives it a forced route of waits. The party command remembers the party's
// graphics and then takes them away. A save and a load later the guest is
// still on the forced route and goes back to its own one when the waits are
// over; the recall shows the graphics remembered before the save.
TEST(Demo_Saved_State_Test, AForcedRouteAndTheRememberedPartyGraphicsComeBackFromASave) {
  constexpr int Remember = 4 | 7 << 4, Take_Away = 4 | 1 << 4, Recall = 4 | 8 << 4;
  Move_Route own_route;
  int own_index = -1;
  std::vector<std::string> remembered, after_load, recalled;
  bool forced_after_load = false, saved_route_after_load = false, forced_at_end = true;
  bool own_route_at_end = false;
  Demo_Run run = Run_Demo_Game([&](const Demo_Run& r) {
    Answer_The_Greeting(r.frames);
    if (r.frames == 130) {
      Runtime_State& rs = The_Runtime_State;
      rs.target_map = 1, rs.target_x = 6, rs.target_y = 6;
      rs.map_change_request = 1;
    }
    Game_Event* guest = The_Current_Map.Find_Event(Demo_Guest_Event);
    if (!guest) return r.frames < 400;
    if (r.frames == 200) {
      own_route = guest->route;
      own_index = guest->route_index;
      remembered = Party_Graphics();
      Move_Route wait;
      wait.route_flags = 0;
      // Three waits: a load ends the wait under way (its count is not
      // saved), and the route goes on with the next one.
      Move_Command pause;
      pause.code = 47;
      pause.args = {60};
      wait.commands = {pause, pause, pause};
      Event_Command route = Command({201, Demo_Guest_Event});
      route.route = {wait};
      Run_Script({Command({270, Remember, 0, 0}), Command({270, Take_Away, 0, 0}), route,
                  Command({220, 0, Demo_Save_Slot}), Command({220, 1, Demo_Save_Slot})});
    }
    if (r.frames == 204) {
      after_load = Party_Graphics();
      forced_after_load = guest->forced_route != 0;
      saved_route_after_load = guest->saved_route == own_route && guest->saved_route_index == own_index;
      Run_Script({Command({270, Recall, 0, 0})});
    }
    if (r.frames == 206) recalled = Party_Graphics();
    if (r.frames == 400) {
      forced_at_end = guest->forced_route != 0;
      own_route_at_end = guest->route == own_route;
    }
    return r.frames < 400;
  });
  ASSERT_TRUE(run.made);
  EXPECT_EQ(run.exit_code, 0);
  for (const std::string& report : run.reports) ADD_FAILURE() << report;
  ASSERT_FALSE(own_route.commands.empty()) << "the guest walks a route of its own";
  ASSERT_FALSE(remembered.empty());
  EXPECT_FALSE(remembered[0].empty()) << "the player had a graphic to remember";
  EXPECT_EQ(after_load, std::vector<std::string>(6, "")) << "the save holds the party without graphics";
  EXPECT_EQ(recalled, remembered);
  EXPECT_TRUE(forced_after_load);
  EXPECT_TRUE(saved_route_after_load) << "the own route waits in the save beside the forced one";
  EXPECT_FALSE(forced_at_end);
  EXPECT_TRUE(own_route_at_end);
}

// The keys of the greeting and a walk up the village path are recorded from
// the start; the player stands still when the script saves. Loaded in its
// replay mode, the save sends the game back to the title, the recorded keys
// play from the recorded seed, and when they are used up the player stands
// where it stood at the save; the report of the end follows.
TEST(Demo_Saved_State_Test, TheReplayLoadGoesBackToTheTitleAndPlaysTheSavesReplay) {
  struct Place {
    int map = -1, x = -1, y = -1, direction = -1;
    bool operator==(const Place&) const = default;
  };
  auto here = [] {
    return Place{The_Current_Map.map_id, The_Game_Player.x, The_Game_Player.y, The_Game_Player.direction};
  };
  Place saved, replayed, before_replay;
  int save_frame = -1, replay_frames = 0, frames_played = -1;
  int32_t first_seed = 0, seed_at_title = -1;
  bool load_ran = false, title_reached = false, ended = false;
  Demo_Run run = Run_Demo_Game([&](const Demo_Run& r) {
    if (save_frame < 0) {
      Answer_The_Greeting(r.frames);
      Input_Script_Set_Key(Key_Up, r.frames >= 180 && r.frames < 212);
      if (r.frames == 250) {
        Run_Script({Command({220, 0, Demo_Save_Slot})});
        save_frame = r.frames + 1;
      }
      return true;
    }
    if (r.frames == save_frame) {
      saved = here();
      first_seed = The_Replay_Record.First_Seed();
      Run_Script({Command({220, 2, Demo_Save_Slot})});
      return true;
    }
    if (Replay_Playing && !load_ran) {
      // The frame of the load: the game goes to the title after it.
      load_ran = true;
      return true;
    }
    if (Replay_Playing && !ended) {
      if (!title_reached) {
        title_reached = true;
        seed_at_title = The_Replay_Record.First_Seed();
        before_replay = here();
      }
      ++replay_frames;
      replayed = here();
      frames_played = The_Replay_Record.frames_played;
      return true;
    }
    if (title_reached) ended = true;
    return !ended && r.frames < 3 * save_frame;
  });
  ASSERT_TRUE(run.made);
  EXPECT_EQ(run.exit_code, 0);
  int end_reports = 0;
  for (const std::string& report : run.reports)
    if (report.find(Message_Text(u"リプレイデータが終了しました")) != std::string::npos)
      ++end_reports;
    else
      ADD_FAILURE() << report;
  EXPECT_EQ(end_reports, 1);
  ASSERT_TRUE(title_reached) << "the replay load started the replay";
  EXPECT_TRUE(ended) << "the replay came to its end";
  EXPECT_EQ(seed_at_title, first_seed);
  EXPECT_NE(before_replay, saved) << "the game went back to the start";
  EXPECT_EQ(replayed, saved) << "after " << replay_frames << " frames of replay";
  EXPECT_EQ(frames_played, save_frame);
}
