#include <unistd.h>

#include <filesystem>

#include "driver/game_main.h"
#include "driver/main_scene.h"
#include "interpreter/variable_store.h"
#include "interpreter_harness.h"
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
int32_t opening_loop = -1, opening_seen = -1, greeting_answer = -1;

} // namespace

// The demo game's opening script (a greeting with a choice answered by
// Enter, a variable set and a counted wait loop) runs in the player,
// headless, without a report.
TEST(Demo_Script_Test, TheOpeningScriptRunsWithoutAReport) {
  Error_Sink errors;
  char buffer[4096];
  std::string old_folder = getcwd(buffer, sizeof buffer) ? buffer : "/tmp";
  std::string folder =
      (std::filesystem::temp_directory_path() / ("demo_script_" + std::to_string(getpid()))).string() + "/";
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
    // The greeting's message and choice wait for Enter: a tap every sixth frame.
    if (++frames_run == 1) Input_Script_Enable(true);
    Input_Script_Set_Key(Key_Return, frames_run % 6 == 0);
    if (frames_run == 150) {
      opening_loop = The_Variable_Store.Get_Number(Demo_Opening_Loop_Variable);
      opening_seen = The_Variable_Store.Get_Number(2000000);
      greeting_answer = The_Variable_Store.Get_Number(Demo_Greeting_Answer_Variable);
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
  EXPECT_EQ(frames_run >= 150, true);
  EXPECT_GT(greeting_answer, 0); // the choice was answered
  EXPECT_EQ(opening_seen, 1);
  EXPECT_EQ(opening_loop, 3);
  for (const Error_Report& r : errors.reports) ADD_FAILURE() << r.All();
  EXPECT_TRUE(Message_Box_Recorded().empty());
  Reset_World();
  ASSERT_EQ(chdir(old_folder.c_str()), 0);
  std::filesystem::remove_all(folder);
}
