// A replay through the running game: the frame loop reads scripted devices
// for 600 frames while the game draws random numbers; played back from the
// record with other devices, every frame's logical keys and draws match.
#include <gtest/gtest.h>

#include <vector>

#include "driver/frame_loop.h"
#include "driver/frame_meter.h"
#include "driver/main_scene.h"
#include "map/current_map.h"
#include "map/game_character.h"
#include "map/map_screen.h"
#include "pictures/screen_state.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/window.h"
#include "shell/game_random.h"
#include "shell/globals.h"
#include "shell/input_state.h"
#include "shell/replay_record.h"
#include "shell/runtime_state.h"
#include "variables/variable_store.h"

namespace {

struct Frame_Record {
  uint8_t keys[8];
  int random;
  bool operator==(const Frame_Record& o) const {
    return random == o.random && std::equal(keys, keys + 8, o.keys);
  }
};

struct Replay_Game : ::testing::Test {
  static Replay_Game* current;
  std::vector<Frame_Record> frames;
  int stop_after = 0;
  bool recording = true;

  void SetUp() override {
    Library_End();
    ASSERT_EQ(Library_Init(), 0);
    Reset_World();
    Reset_Frame_Meter();
    Replay_Playing = Replay_Ended = 0;
    The_Input_State = Input_State();
    Input_Script_Enable(true);
    Window_Test_Set_Active(true);
    Virtual_Clock_Enable(true, 5000000);
    current = this;
  }
  void TearDown() override {
    Frame_Loop_Test_Hook = nullptr;
    Replay_Playing = Replay_Ended = 0;
    Input_Script_Enable(false);
    Virtual_Clock_Enable(false);
    Reset_World();
    Library_End();
  }

  // The devices for the frame after `frame`.
  static void Script_Devices(int frame, bool recording) {
    Input_Script_Clear_Keys();
    Input_Script_Set_Pad(1, Pad_Raw_State{});
    if (recording) {
      Crt_Srand(uint32_t(frame) * 7919u + 1u);
      int r = Crt_Rand();
      Input_Script_Set_Key(Key_Up, r & 1);
      Input_Script_Set_Key(Key_Right, (r & 6) == 2);
      Input_Script_Set_Key(Key_Z, (r & 24) == 8);
      Input_Script_Set_Key(Key_X, (r & 96) == 32);
      if (frame % 40 < 8) {
        Pad_Raw_State pad;
        pad.connected = true;
        pad.left_y = 32767; // stick down
        pad.buttons[Pad_X] = true;
        Input_Script_Set_Pad(1, pad);
      }
    } else {
      // Playback: other keys entirely, never a cancel key (it would stop the playback).
      Input_Script_Set_Key(Key_Left, frame & 1);
      Input_Script_Set_Key(Key_Down, frame % 3 == 0);
      Input_Script_Set_Key(Key_C, frame % 5 == 0);
    }
  }

  void Run(int count, bool record) {
    stop_after = count;
    recording = record;
    frames.clear();
    Map_Screen map_screen;
    The_Runtime_State.scene_index = 1;
    // The game stands on its map already: no map file is entered.
    The_Current_Map.map_id = The_Runtime_State.target_map = 0;
    Script_Devices(-1, record);
    Frame_Loop_Test_Hook = [] {
      Replay_Game& t = *current;
      const Input_State& in = The_Input_State;
      t.frames.push_back({{in.up, in.down, in.left, in.right, in.decision, in.cancel, in.sub, in.extra},
                          Game_Random(0)}); // the game draws once a frame
      Script_Devices(int(t.frames.size()) - 1, t.recording);
      if (int(t.frames.size()) >= t.stop_after) The_Runtime_State.scene_index = 0;
    };
    map_screen.Run_Frame_Loop();
  }
};
Replay_Game* Replay_Game::current = nullptr;

} // namespace

TEST_F(Replay_Game, SixHundredFramesPlayBackAsRecorded) {
  Game_Random(2, 424242);
  The_Replay_Record = Replay_Record();
  Run(600, true);
  ASSERT_EQ(frames.size(), 600u);
  std::vector<Frame_Record> recorded = frames;
  int pressed = 0;
  for (const auto& f : recorded)
    pressed += f.keys[0] + f.keys[1] + f.keys[3] + f.keys[4] + f.keys[5] + f.keys[6];
  EXPECT_GT(pressed, 600) << "the script pressed keys";

  // The load command's part: the record is kept, the playback flag set, and
  // the reset block seeds the generator from the record's first entry.
  The_Replay_Record.Flush_Run();
  Replay_Record record = The_Replay_Record;
  The_Replay_Record = record;
  Replay_Playing = 1;
  Replay_Ended = 0;
  Game_Random(2, Replay_First_Seed());
  EXPECT_EQ(Replay_First_Seed(), 424242);
  The_Input_State = Input_State();
  Run(600, false);
  ASSERT_EQ(frames.size(), 600u);
  int mismatched = 0;
  for (size_t i = 0; i < 600; ++i) mismatched += !(frames[i] == recorded[i]);
  EXPECT_EQ(mismatched, 0);
  EXPECT_EQ(The_Replay_Record.frames_played, 600);
  EXPECT_FALSE(Replay_Ended);
}
