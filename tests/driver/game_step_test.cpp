/*
 * Checks the order of work inside one game step by comparing the names it traces with expected
 * lists. The fixture points the global trace at its own list, and its helper sets the data
 * version, runs one step on a new screen and returns what was recorded. The cases then vary the
 * version, a loaded save, freezing, drawing flags and a map change. The last case looks at the
 * screen itself, not at the trace.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/database.h"
#include "data/file_layer.h"
#include "data/game_settings.h"
#include "data/map_data.h"
#include "driver/frame_meter.h"
#include "driver/game_step.h"
#include "map/current_map.h"
#include "map/game_character.h"
#include "map/map_screen.h"
#include "pictures/screen_state.h"
#include "shell/globals.h"
#include "shell/runtime_state.h"
#include "support/database_writer.h"
#include "support/game_version.h"
#include "support/map_writer.h"

namespace {

using Calls = std::vector<std::string>;

// The full drawing pass in order. Both data versions end a drawn step with it, so a changed
// drawing order has to be changed only here.
const Calls Draw_Calls = {
    "Screen_State::Apply_Screen_Filter(0)",
    "Screen_State::Draw_Tone(0,0,0)",
    "Map_Screen::Draw",
    "Screen_State::Draw_Tone(1,0,0)",
    "Screen_State::Draw_Tone(0,1,0)",
    "Screen_State::Apply_Screen_Filter(1)",
    "Draw_Picture_Layer(0)",
    "Message_Window::Draw",
    "Choice_Window::Draw",
    "Draw_Picture_Layer(1)",
    "Screen_State::Draw_Flash",
    "Runtime_State::Draw_Transition",
    "Apply_Input_Colors",
    "Draw_Status_Overlay",
    "Screen_State::Apply_Screen_Filter(2)",
};

// Updates that follow the interpreters and the player's input in both versions. The last entry is
// also where a step without drawing ends, which the frozen and undrawn cases rely on.
const Calls Late_Updates = {"Choice_Window::Update", "Message_Window::Update",
                            "Update_Pictures",       "Sound_Manager::Update_Fades",
                            "Runtime_State::Update", "Screen_State::Update_Effects"};

Calls Join(std::initializer_list<Calls> parts) {
  Calls all;
  for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

struct Game_Step_Calls : ::testing::Test {
  Calls calls;
  void SetUp() override {
    Reset_World();
    Reset_Frame_Meter();
    The_Game_Settings = Game_Settings();
    The_Current_Map.map_id = 3;
    // Same value as the current map, so a step does not begin with a map change unless a test asks
    // for one.
    The_Runtime_State.target_map = 3;
    The_Runtime_State.scene_index = 1;
    Game_Step_Trace = &calls;
  }
  void TearDown() override {
    // The trace points into this fixture object, so it must be unhooked before the object goes.
    Game_Step_Trace = nullptr;
    The_Game_Settings = Game_Settings();
    Reset_World();
  }
  Calls Step(int version, bool draw) {
    EXPECT_TRUE(Read_Game_Dat_Version(version));
    Map_Screen screen;
    screen.frame_loop.draw_flag = draw ? 1 : 0;
    // Cleared right before the step, so the list holds this step alone even when a test calls the
    // helper several times.
    calls.clear();
    Game_Step(screen);
    return calls;
  }
};

} // namespace

TEST_F(Game_Step_Calls, UpdateAndDrawOrderByDataVersion) {
  struct Case {
    int version;
    Calls expected;
  } cases[] = {
      {231, Join({{"Current_Map::Update", "Game_Player::Update_Input(0,1)", "Map_Screen::Update_Members",
                   "Poll_Download", "Event_Interpreter::Run", "Common_Event_Runner::Run",
                   "Game_Player::Update_Input(1,0)"},
                  Late_Updates,
                  Draw_Calls})},
      {230, Join({{"Current_Map::Update", "Event_Interpreter::Run", "Common_Event_Runner::Run",
                   "Game_Player::Update_Input(1,1)"},
                  Late_Updates,
                  {"Map_Screen::Update_Members", "Poll_Download"},
                  Draw_Calls})},
  };
  for (auto& c : cases) EXPECT_EQ(Step(c.version, true), c.expected) << c.version;
}

TEST_F(Game_Step_Calls, LoadedSaveCutsTheStepShortAfterTheInterpreters) {
  for (int version : {230, 231}) {
    // With the flag set, neither the late updates nor the drawing follow, although drawing was
    // asked for; the player's input after the interpreters is left out too.
    Game_Loaded_Flag = 1;
    Calls got = Step(version, true);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back(), "Common_Event_Runner::Run") << version;
  }
  Game_Loaded_Flag = 0;
}

TEST_F(Game_Step_Calls, FrozenScreenAndTransitionOnlyFrames) {
  The_Runtime_State.screen_frozen = 1;
  Calls frozen = Step(231, true);
  EXPECT_EQ(frozen.back(), "Screen_State::Update_Effects"); // nothing drawn
  The_Runtime_State.screen_frozen = 0;
  The_Runtime_State.no_draw = 1;
  Calls transition = Step(231, true);
  // Only the end of the step is compared, since the updates before it still run. Of the drawing
  // pass just the first and last filter, the transition and the overlay remain.
  Calls tail(transition.end() - 4, transition.end());
  EXPECT_EQ(tail, (Calls{"Screen_State::Apply_Screen_Filter(0)", "Runtime_State::Draw_Transition",
                         "Draw_Status_Overlay", "Screen_State::Apply_Screen_Filter(2)"}));
  The_Runtime_State.no_draw = 0;
  Calls undrawn = Step(231, false);
  EXPECT_EQ(undrawn.back(), "Screen_State::Update_Effects");
}

TEST_F(Game_Step_Calls, StepCounterWrapsAndTheMapIsEnteredFirst) {
  // One step takes the counter from 9999999 to 0 and not to 10000000.
  The_Screen_State.text_option = 9999999;
  Step(231, false);
  EXPECT_EQ(The_Screen_State.text_option, 0);
  // Map 5 is a small map file of its own.
  std::string folder =
      (std::filesystem::temp_directory_path() / ("step_map_" + std::to_string(getpid()))).string() + "/";
  std::filesystem::create_directories(folder + "MapData");
  Map_Data map;
  map.Init_Layers();
  ASSERT_TRUE(Write_Map_File(folder + "MapData/Five.mps", map));
  The_Game_Paths.data_folder_path = folder;
  File_Set_Game_Folder(folder); // the map file is the game's
  // Six rows make index 5 valid, and all name the same file, so the target map 5 finds it.
  Add_Db_Type(The_System_Database, "maps", {{"file", 2, 0}}, std::vector<std::string>(6),
              std::vector<std::vector<int32_t>>(6),
              std::vector<std::vector<std::string>>(6, {"MapData/Five.mps"}));
  // Differs from the target, so the step has to enter the map before its other work, even with
  // drawing off.
  The_Current_Map.map_id = -1;
  The_Runtime_State.target_map = 5;
  The_Runtime_State.target_x = 8;
  The_Runtime_State.target_y = 6;
  Calls entered = Step(231, false);
  ASSERT_FALSE(entered.empty());
  EXPECT_EQ(entered.front(), "Apply_Map_Change");
  EXPECT_EQ(The_Current_Map.map_id, 5);
  EXPECT_EQ(The_Game_Player.x, 8);
  EXPECT_EQ(The_Game_Player.y, 6);
  EXPECT_EQ(The_Game_Player.last_input, -1);
  The_Game_Paths.data_folder_path.clear();
  File_Layer_Term();
  std::filesystem::remove_all(folder);
}

TEST_F(Game_Step_Calls, DrawOriginIsTheScrollInPixels) {
  // Four scroll units make a pixel, rounded toward zero: 130 / 4 gives 32, and -7 / 4 gives -1,
  // where rounding down would give -2.
  The_Current_Map.display_x = 130;
  The_Current_Map.display_y = -7;
  ASSERT_TRUE(Read_Game_Dat_Version(231));
  // Kept by the test because the fixture's helper discards its screen, and the origin is read from
  // it after the step.
  Map_Screen screen;
  Game_Step(screen);
  EXPECT_EQ(screen.tiles.scroll_x, 32);
  EXPECT_EQ(screen.tiles.scroll_y, -1);
}
