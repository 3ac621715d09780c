#include <unistd.h>

#include <filesystem>

#include "../interpreter/interpreter_harness.h"
#include "driver/game_main.h"
#include "driver/main_scene.h"
#include "interpreter/variable_store.h"
#include "map/current_map.h"
#include "map/game_character.h"
#include "pictures/screen_state.h"
#include "platform/clock.h"
#include "platform/graph.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/window.h"
#include "shell/globals.h"
#include "shell/runtime_state.h"
#include "support/demo_game.h"

namespace {

struct Process_Ended {
  int code;
};

int frames_run = 0;
int map_before = -2, map_after = -2;
size_t events_after = 0;
int32_t visited = -1;

} // namespace

// A transfer request of the frame loop lands the player on the demo's house,
// whose events are built and whose automatic greeting runs.
TEST(Demo_Transfer_Test, ATransferRequestMovesTheGameToTheHouse) {
  Error_Sink errors;
  char buffer[4096];
  std::string old_folder = getcwd(buffer, sizeof buffer) ? buffer : "/tmp";
  std::string folder =
      (std::filesystem::temp_directory_path() / ("demo_transfer_" + std::to_string(getpid()))).string() + "/";
  std::filesystem::remove_all(folder);
  ASSERT_TRUE(Make_Demo_Game(folder));
  ASSERT_EQ(chdir(folder.c_str()), 0);
  Reset_World();
  Virtual_Clock_Enable(true, 1000000);
  Message_Box_Record(true);
  Message_Box_Clear_Recorded();
  Process_Set_Exit_Hook([](int code) { throw Process_Ended{code}; });
  frames_run = 0;
  Frame_Loop_Test_Hook = [] {
    ++frames_run;
    // The opening's greeting waits for Enter: a tap every sixth frame.
    if (frames_run == 1) Input_Script_Enable(true);
    Input_Script_Set_Key(Key_Return, frames_run % 6 == 0);
    if (frames_run == 130) {
      map_before = The_Current_Map.map_id;
      Runtime_State& rs = The_Runtime_State;
      rs.target_map = 1;
      rs.target_x = 12;
      rs.target_y = 16;
      rs.map_change_request = 1;
    }
    if (frames_run == 170) {
      map_after = The_Current_Map.map_id;
      events_after = The_Current_Map.events.size();
      visited = The_Variable_Store.Get_Number(Demo_House_Visited_Variable);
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
  EXPECT_EQ(map_before, 0);
  EXPECT_EQ(map_after, 1);
  EXPECT_EQ(events_after, Demo_Map(1).events.size());
  EXPECT_EQ(visited, 1);
  EXPECT_EQ(The_Game_Player.x, 12);
  for (const Error_Report& r : errors.reports) ADD_FAILURE() << r.All();
  EXPECT_TRUE(Message_Box_Recorded().empty());
  Reset_World();
  ASSERT_EQ(chdir(old_folder.c_str()), 0);
  std::filesystem::remove_all(folder);
}
