// Golden frames of the demo game with its greeting: the message window while
// the text is shown, then the message with its open choice window.
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "../shell/shell_golden.h"
#include "driver/game_main.h"
#include "driver/main_scene.h"
#include "platform/back_buffer.h"
#include "platform/clock.h"
#include "platform/graph.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/window.h"
#include "shell/error_display.h"
#include "shell/globals.h"
#include "support/demo_game.h"

namespace {

struct Process_Ended {
  int code;
};

int frames_run = 0;
int width = 0, height = 0;
std::vector<uint32_t> message_frame, choice_frame;

// The frame the last flip presented (the one drawn in the previous step).
std::vector<uint32_t> Screen_Pixels() {
  const Presented_Frame& frame = Screen_Get_Presented_Frame();
  width = frame.width;
  height = frame.height;
  return frame.pixels;
}

TEST(Window_Golden_Test, TheDemoGreetingShowsItsMessageAndThenItsChoices) {
  char buffer[4096];
  std::string old_folder = getcwd(buffer, sizeof buffer) ? buffer : "/tmp";
  std::string folder =
      (std::filesystem::temp_directory_path() / ("window_golden_" + std::to_string(getpid()))).string() + "/";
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
    if (frames_run == 6) message_frame = Screen_Pixels();
    if (frames_run == 40) {
      choice_frame = Screen_Pixels();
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
  if (Library_Is_Initialised()) Library_End();
  Process_Set_Exit_Hook(nullptr);
  Virtual_Clock_Enable(false);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(Message_Box_Recorded().empty());
  Message_Box_Record(false);
  EXPECT_TRUE(Matches_Shell_Golden("demo_message", message_frame, width, height));
  EXPECT_TRUE(Matches_Shell_Golden("demo_choice", choice_frame, width, height));
  Reset_World();
  ASSERT_EQ(chdir(old_folder.c_str()), 0);
  std::filesystem::remove_all(folder);
}

} // namespace
