// The demo game played through with a scripted input, headless on the
// virtual clock: frames at fixed checkpoints must match the golden pictures
// in golden/, and the state at the end (the map, the player, every variable
// and string that is set) must match golden/final_state.txt line for line.
// `scripts/update_e2e` writes both again (PLAYER_UPDATE_GOLDEN=1).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "interpreter/variable_store.h"
#include "map/current_map.h"
#include "map/game_character.h"
#include "platform/input.h"
#include "platform/window.h"
#include "shell/globals.h"
#include "support/demo_run.h"
#include "support/screen_golden.h"

namespace {

// One change of the scripted input: `key` goes down or up at `frame`.
struct Input_Step {
  int frame;
  int key;
  bool down;
};

// A key held from `frame` for `length` frames.
void Hold(std::vector<Input_Step>& steps, int frame, int key, int length) {
  steps.push_back({frame, key, true});
  steps.push_back({frame + length, key, false});
}

// The play-through: the greeting answered, a walk through the village, into
// the house through its door and out again.
std::vector<Input_Step> Play_Through() {
  std::vector<Input_Step> steps;
  Hold(steps, 40, Key_Return, 2); // the greeting's text is read
  for (int frame = 90; frame <= 150; frame += 6) Hold(steps, frame, Key_Return, 2); // the first choice
  Hold(steps, 160, Key_Up, 44);    // up the path to the house's row
  Hold(steps, 220, Key_Left, 78);  // along the house to its door
  Hold(steps, 320, Key_Up, 12);    // into the door
  Hold(steps, 420, Key_Down, 12);  // out of the house again
  Hold(steps, 480, Key_Right, 60); // back towards the path
  return steps;
}

struct Checkpoint {
  int frame;
  const char* name;
};
constexpr Checkpoint Checkpoints[] = {
    {8, "e2e_greeting"}, {70, "e2e_choice"}, {300, "e2e_village"}, {380, "e2e_house"}, {600, "e2e_end"},
};
constexpr int Last_Frame = 620;

struct Captured_Frame {
  std::string name;
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

// The state a play-through ends in, one fact per line.
std::string Final_State() {
  std::ostringstream out;
  out << "map " << The_Current_Map.map_id << "\n";
  out << "player " << The_Game_Player.x << " " << The_Game_Player.y << " " << int(The_Game_Player.direction)
      << "\n";
  const Variable_Store& store = The_Variable_Store;
  for (size_t set = 0; set < store.Variable_Sets.size(); ++set)
    for (size_t i = 0; i < store.Variable_Sets[set].size(); ++i)
      if (int32_t value = store.Variable_Sets[set][i])
        out << "variable " << set << " " << i << " " << value << "\n";
  for (size_t i = 0; i < store.String_Variables.size(); ++i)
    if (!store.String_Variables[i].empty()) out << "string " << i << " " << store.String_Variables[i] << "\n";
  for (size_t map = 0; map < store.Map_Self_Variables.size(); ++map)
    for (size_t event = 0; event < store.Map_Self_Variables[map].size(); ++event)
      for (size_t i = 0; i < store.Map_Self_Variables[map][event].size(); ++i)
        if (int32_t value = store.Map_Self_Variables[map][event][i])
          out << "self " << map << " " << event << " " << i << " " << value << "\n";
  return out.str();
}

std::string Read_File(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return in ? text.str() : std::string();
}

TEST(Demo_Replay_Test, ThePlayThroughMatchesItsGoldenFramesAndFinalState) {
  const std::vector<Input_Step> steps = Play_Through();
  // PLAYER_E2E_TRACE=1 prints where the player is every ten frames, to write the route.
  const bool trace = std::getenv("PLAYER_E2E_TRACE") != nullptr;
  std::vector<Captured_Frame> frames;
  std::string state;
  Demo_Run run = Run_Demo_Game(
      [&](const Demo_Run& r) {
        for (const Input_Step& step : steps)
          if (step.frame == r.frames) Input_Script_Set_Key(step.key, step.down);
        if (trace && r.frames % 10 == 0)
          std::printf("frame %d: map %d player %d %d\n", r.frames, The_Current_Map.map_id, The_Game_Player.x,
                      The_Game_Player.y);
        for (const Checkpoint& point : Checkpoints)
          if (point.frame == r.frames) {
            const Presented_Frame& shown = Screen_Get_Presented_Frame();
            frames.push_back({point.name, shown.width, shown.height, shown.pixels});
          }
        if (r.frames < Last_Frame) return true;
        state = Final_State();
        return false;
      },
      {.tag = "demo_replay"});
  ASSERT_TRUE(run.made);
  EXPECT_EQ(run.exit_code, 0);
  for (const std::string& report : run.reports) ADD_FAILURE() << report;
  EXPECT_TRUE(run.boxes.empty());
  ASSERT_EQ(frames.size(), std::size(Checkpoints));
  for (const Captured_Frame& frame : frames)
    EXPECT_TRUE(Matches_Shell_Golden(frame.name, frame.pixels, frame.width, frame.height)) << frame.name;

  const std::string path = std::string(TEST_SOURCE_DIR) + "/golden/final_state.txt";
  if (std::getenv("PLAYER_UPDATE_GOLDEN")) {
    std::ofstream(path, std::ios::binary) << state;
    return;
  }
  EXPECT_EQ(state, Read_File(path));
}

} // namespace
