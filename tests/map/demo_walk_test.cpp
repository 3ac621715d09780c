#include <unistd.h>

#include <filesystem>

#include "../interpreter/interpreter_harness.h"
#include "driver/game_main.h"
#include "driver/main_scene.h"
#include "pictures/screen_state.h"
#include "map/current_map.h"
#include "map/game_character.h"
#include "platform/clock.h"
#include "platform/graph.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/window.h"
#include "shell/globals.h"
#include "support/demo_game.h"

namespace {

struct Process_Ended {
  int code;
};

int frames_run = 0;
int start_x = -1, after_right_x = -1, top_y = -1, guard_start = -1;
bool guard_moved = false;

} // namespace

// In the demo village the arrow keys walk the player, the trees on the edge
// stop it, and the guard walks its route.
TEST(Demo_Walk_Test, ArrowKeysWalkThePlayerTreesStopItAndTheGuardWalksItsRoute) {
  Error_Sink errors;
  char buffer[4096];
  std::string old_folder = getcwd(buffer, sizeof buffer) ? buffer : "/tmp";
  std::string folder =
      (std::filesystem::temp_directory_path() / ("demo_walk_" + std::to_string(getpid()))).string() + "/";
  std::filesystem::remove_all(folder);
  ASSERT_TRUE(Make_Demo_Game(folder));
  ASSERT_EQ(chdir(folder.c_str()), 0);
  Reset_World();
  Virtual_Clock_Enable(true, 1000000);
  Message_Box_Record(true);
  Message_Box_Clear_Recorded();
  Process_Set_Exit_Hook([](int code) { throw Process_Ended{code}; });
  Input_Script_Enable(true);
  frames_run = 0;
  Frame_Loop_Test_Hook = [] {
    ++frames_run;
    // The game opens with a greeting and a choice: answer them with Enter,
    // then count the walk's frames from the first frame without a script.
    static int base = -1;
    if (frames_run == 1) base = -1;
    if (base < 0) {
      bool running = The_Screen_State.main_interpreter.Is_Running();
      Input_Script_Set_Key(Key_Return, running && frames_run % 6 == 0);
      if (running || frames_run < 10) return;
      base = frames_run;
    }
    int frame = frames_run - base + 10;
    const Game_Event* guard = The_Current_Map.Find_Event(5);
    if (frame == 10) {
      guard_start = guard ? guard->x : -1;
      Input_Script_Set_Key(Key_Up, true);
    }
    if (guard && guard_start >= 0 && guard->x != guard_start) guard_moved = true;
    if (frame == 300) {
      top_y = The_Game_Player.y;
      Input_Script_Set_Key(Key_Up, false);
    }
    if (frame == 320) {
      start_x = The_Game_Player.x;
      Input_Script_Set_Key(Key_Right, true);
    }
    if (frame == 360) Input_Script_Set_Key(Key_Right, false);
    if (frame == 400 || frames_run == 2000) {
      after_right_x = The_Game_Player.x;
      Window_Test_Request_Close();
    }
  };
  int code = -100;
  std::string arg0 = "Game";
  char* argv[] = {arg0.data(), nullptr};
  try {
    Game_Main(1, argv);
    Game_Exit();
  } catch (const Process_Ended& ended) {
    code = ended.code;
  }
  Frame_Loop_Test_Hook = nullptr;
  Input_Script_Enable(false);
  if (Library_Is_Initialised()) Library_End();
  Process_Set_Exit_Hook(nullptr);
  Message_Box_Record(false);
  Virtual_Clock_Enable(false);
  EXPECT_EQ(code, 0);
  EXPECT_GT(after_right_x, start_x) << "the right arrow walked the player";
  EXPECT_EQ(top_y, 1) << "the feet stop just below the row of trees at the top";
  EXPECT_TRUE(guard_moved);
  for (const Error_Report& r : errors.reports) ADD_FAILURE() << r.All();
  Reset_World();
  ASSERT_EQ(chdir(old_folder.c_str()), 0);
  std::filesystem::remove_all(folder);
}
