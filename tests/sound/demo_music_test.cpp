// The demo game plays its village music, looped at the file's tags, from the
// first map on, and plays its sound-effect rows.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "driver/game_main.h"
#include "driver/main_scene.h"
#include "pictures/screen_state.h"
#include "platform/clock.h"
#include "platform/graph.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/sound.h"
#include "platform/window.h"
#include "shell/globals.h"
#include "sound/sound_manager.h"
#include "support/demo_game.h"
#include "support/demo_sound.h"

namespace {

// Thrown by the exit hook in place of ending the process, so the exit code reaches the test's
// catch block.
struct Process_Ended {
  int code;
};

// Filled by the frame hook and checked after the loop has ended. live and owned start at different
// values, so their comparison fails if frame 40 is never reached.
struct Seen {
  int bgm_number = -2, playing = -2, volume = -2;
  int64_t loop_back = -2, loop_end = -2;
  int effect_playing = -2;
  int live = -1, owned = -2;
} seen;
int frames_run = 0;

} // namespace

TEST(Demo_Music_Test, The_Village_Plays_Its_Looped_Music_And_Its_Effects) {
  char buffer[4096];
  std::string old_folder = getcwd(buffer, sizeof buffer) ? buffer : "/tmp";
  // The process id keeps test runs going on at the same time out of each other's folder.
  std::string folder =
      (std::filesystem::temp_directory_path() / ("demo_music_" + std::to_string(getpid()))).string() + "/";
  std::filesystem::remove_all(folder);
  ASSERT_TRUE(Make_Demo_Game(folder));
  // The loop points are checked only where oggenc is found.
  bool tagged = std::system("command -v oggenc >/dev/null 2>&1") == 0;
  ASSERT_EQ(chdir(folder.c_str()), 0);
  Reset_World();
  Virtual_Clock_Enable(true, 1000000);
  Message_Box_Record(true);
  Message_Box_Clear_Recorded();
  Process_Set_Exit_Hook([](int code) { throw Process_Ended{code}; });
  // Both outlive the test, so a repeated run in one process has to start them afresh.
  frames_run = 0;
  seen = {};
  // The lambda captures nothing; what it counts and records lives at namespace scope.
  Frame_Loop_Test_Hook = [] {
    ++frames_run;
    Sound_Manager& m = The_Sound_Manager;
    if (frames_run == 20) {
      seen.bgm_number = The_Screen_State.bgm_number;
      seen.playing = Sound_Is_Playing(m.bgm_handle);
      seen.volume = Sound_Get_Volume(m.bgm_handle);
      seen.loop_back = Sound_Get_Loop_Back_Samples(m.bgm_handle);
      seen.loop_end = Sound_Get_Loop_End_Samples(m.bgm_handle);
      // Requested on frame 20, looked at on frame 21.
      Play_Se_If_Set(Demo_Decision_Sound);
    }
    // The window sounds play as duplicates of their row's sound.
    if (frames_run == 21 && m.se_requests.size() == 1)
      seen.effect_playing = Sound_Is_Playing(m.se_requests[0].handle);
    if (frames_run == 40) {
      // A live count above the owned one means a handle that the manager no longer holds.
      seen.live = Sound_Count();
      seen.owned = int(Sound_Manager_Owned_Handles().size());
      Window_Test_Request_Close();
    }
  };
  // Stays -100 if both calls return without reaching the exit hook, which fails the check for 0.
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
  Message_Box_Record(false);
  Virtual_Clock_Enable(false);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(seen.bgm_number, Demo_Music_Row);
  EXPECT_EQ(seen.playing, 1);
  EXPECT_EQ(seen.volume, 200); // the row's 80 % x 2.5
  if (tagged) {
    EXPECT_EQ(seen.loop_back, Demo_Music_Loop_Start);
    EXPECT_EQ(seen.loop_end, Demo_Music_Loop_Start + Demo_Music_Loop_Length);
  }
  EXPECT_EQ(seen.effect_playing, 1);
  EXPECT_EQ(seen.live, seen.owned);
  EXPECT_TRUE(Message_Box_Recorded().empty());
  Reset_World();
  // Leave the folder before deleting it; the saved path is absolute.
  ASSERT_EQ(chdir(old_folder.c_str()), 0);
  std::filesystem::remove_all(folder);
}
