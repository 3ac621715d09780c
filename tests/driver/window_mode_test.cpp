/*
 * Runs a small game from start to close and checks that two window mode toggles leave its state
 * and picture unchanged. A hook called by the frame loop counts passes, scripts the keys by that
 * count and copies the state at three of them. The checks run once the game has ended, against the
 * first copy.
 */
#include <gtest/gtest.h>

#include "data/game_settings.h"
#include "map/current_map.h"
#include "platform/input.h"
#include "shell/game_ini.h"
#include "shell/globals.h"
#include "shell/runtime_state.h"
#include "support/game_fixture.h"

namespace {

// The frame and the game state at one moment.
struct Moment {
  std::vector<uint32_t> pixels;
  int width = 0, height = 0;
  int scene = 0, map = 0, overlay = 0;
  bool windowed = false;
  int mode_flag = -1;
};

Moment Take_Moment() {
  Moment m;
  const Presented_Frame& f = Screen_Get_Presented_Frame();
  // Copied, since f refers to the presented frame, which later passes replace.
  m.pixels = f.pixels;
  m.width = f.width;
  m.height = f.height;
  m.scene = The_Runtime_State.scene_index;
  m.map = The_Current_Map.map_id;
  m.overlay = The_Runtime_State.status_overlay_mode;
  m.windowed = Window_Is_Windowed();
  m.mode_flag = The_Config_Settings.WindowModeFlag;
  return m;
}

int Differing_Pixels(const Moment& a, const Moment& b) {
  // Frames of unequal size give -1, which fails a comparison with 0 and keeps the loop inside both
  // vectors.
  if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size()) return -1;
  int n = 0;
  // The mask drops the top byte, so only colour counts.
  for (size_t i = 0; i < a.pixels.size(); i++) n += (a.pixels[i] & 0xFFFFFF) != (b.pixels[i] & 0xFFFFFF);
  return n;
}

} // namespace

// Shift+F11 (test play) in full screen returns to a window and restores every graphic; the
// game goes on where it was and the next frames look as before.
TEST_F(Game_Folder_Test, WindowModeToggleKeepsTheGameAndTheFrame) {
  Game_Dat_Fixture game = Default_Game_Dat();
  if (game.bytes.size() <= size_t(Byte_Key_F11)) game.bytes.resize(size_t(Byte_Key_F11) + 1);
  game.bytes[Byte_Key_F11] = 1;
  Write_Minimal_Game(game);
  Write_File("Game.ini", "[DEFAULT]\r\nStart=0\r\nWindowModeFlag=0\r\n");
  Input_Script_Enable(true);
  Input_Script_Clear_Keys();
  Screen_Keep_Presented_Frame(true);
  // The hook captures nothing, so what it shares with the checks is static and is reset before the
  // run.
  static int frames;
  static Moment before, after_window, after_again;
  frames = 0;
  before = after_window = after_again = Moment();
  Frame_Loop_Test_Hook = [] {
    ++frames;
    Input_Script_Set_Key(0x42, frames >= 2); // F8 held: the debug-data page over the frame
    if (frames == 150) before = Take_Moment();
    // Down for one pass: pressed at 151, released at 152, then pressed again at 181. The copies at
    // 170 and 200 each come 19 passes after a press.
    Input_Script_Set_Key(0x2A, frames == 151 || frames == 181); // Shift+F11 in test play
    Input_Script_Set_Key(0x57, frames == 151 || frames == 181);
    if (frames == 170) after_window = Take_Moment();
    if (frames == 200) after_again = Take_Moment();
    if (frames == 210) Window_Test_Request_Close();
  };
  EXPECT_EQ(Run_Game({"Test_Of_Main"}), 0);
  Input_Script_Clear_Keys();
  Input_Script_Enable(false);
  ASSERT_EQ(frames, 210);
  EXPECT_FALSE(before.windowed);
  EXPECT_EQ(before.mode_flag, 0);
  EXPECT_TRUE(after_window.windowed);
  EXPECT_EQ(after_window.mode_flag, 1);
  for (const Moment* m : {&after_window, &after_again}) {
    EXPECT_EQ(m->scene, before.scene);
    EXPECT_EQ(m->map, before.map);
    EXPECT_EQ(m->overlay, before.overlay);
    EXPECT_EQ(Differing_Pixels(before, *m), 0);
  }
  // Two black frames would also compare equal.
  int lit = 0;
  for (uint32_t p : before.pixels) lit += (p & 0xFFFFFF) != 0;
  EXPECT_GT(lit, 0) << "the frame compared shows something";
}
