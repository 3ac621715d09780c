// Golden frames of the screen effects: the multiply and the additive tone, a
// flash, each screen filter, a rule transition at a quarter, half and three
// quarters, and the map display's frozen copy. Each frame is drawn in the
// order of the game step's draw phase over a made-up scene: colour bands for
// the map, a box with fine lines for the blur, and a window above them that
// only the second filter stage reaches.
#include "picture_fixture.h"

#include "shell/runtime_state.h"
#include "support/demo_game.h"

namespace {

enum Scene { Village, House };

// The map part of the frame (drawn under the tone).
void Draw_Map_Part(Scene scene) {
  Draw_Set_Blend_Mode(Blend_None, 255);
  if (scene == House) {
    for (int y = 0; y < 168; y += 24)
      for (int x = 0; x < 320; x += 32)
        Draw_Box(x, y, x + 32, y + 24,
                 ((x / 32 + y / 24) & 1) ? Color_From_Rgb(120, 80, 40) : Color_From_Rgb(90, 60, 30), 1);
    Draw_Oval(160, 84, 40, 30, Color_From_Rgb(240, 220, 150), 1);
    return;
  }
  const unsigned bands[8] = {0xE03030, 0xF09020, 0xF0E040, 0x40C040, 0x40D0D0, 0x3050E0, 0xC040C0, 0x909090};
  for (int i = 0; i < 8; i++)
    for (int shade = 0; shade < 4; shade++) {
      unsigned c = bands[i];
      int r = int(c >> 16) * (4 - shade) / 4, g = int(c >> 8 & 255) * (4 - shade) / 4,
          b = int(c & 255) * (4 - shade) / 4;
      Draw_Box(i * 40, shade * 42, i * 40 + 40, shade * 42 + 42, Color_From_Rgb(r, g, b), 1);
    }
  // Fine white lines on black, where a blur shows.
  Draw_Box(200, 100, 300, 150, Color_From_Rgb(0, 0, 0), 1);
  for (int x = 204; x < 300; x += 6) Draw_Line(x, 102, x, 148, Color_From_Rgb(255, 255, 255));
}

// The window part (drawn after the first filter stage).
void Draw_Window_Part() {
  Draw_Set_Blend_Mode(Blend_None, 255);
  Draw_Box(10, 176, 310, 232, Color_From_Rgb(24, 40, 96), 1);
  Draw_Box(10, 176, 310, 232, Color_From_Rgb(240, 240, 240), 0);
  Draw_Box(24, 190, 120, 200, Color_From_Rgb(255, 200, 80), 1);
  Draw_Box(24, 208, 220, 218, Color_From_Rgb(200, 220, 255), 1);
}

// One frame as the game step draws it.
void Draw_Frame(Scene scene) {
  Screen_State& ss = The_Screen_State;
  Runtime_State& rs = The_Runtime_State;
  ss.Apply_Screen_Filter(0);
  Screen_Clear_Rect();
  ss.Draw_Tone(false, false);
  if (ss.map_display_on)
    Draw_Map_Part(scene);
  else
    rs.Draw_Frozen_Screen();
  ss.Draw_Tone(true, false);
  ss.Draw_Tone(false, true);
  Draw_Set_Blend_Mode(Blend_None, 255);
  ss.Apply_Screen_Filter(1);
  Draw_Window_Part();
  ss.Draw_Flash();
  rs.Draw_Transition();
  ss.Apply_Screen_Filter(2);
}

struct Screen_Golden : Picture_Test {
  void SetUp() override {
    Picture_Test::SetUp();
    The_Runtime_State.Create_Work_Graphs();
  }
};

TEST_F(Screen_Golden, Tones) {
  Screen_State& ss = The_Screen_State;
  Set_Tone_Target(-160, -90, 0, 0); // dusk: red and green darkened
  ss.Update_Effects();
  ss.Update_Effects();
  Draw_Frame(Village);
  EXPECT_TRUE(Matches_Picture_Golden("tone_multiply"));
  Set_Tone_Target(90, 50, 0, -1); // a warm glow, at once
  ss.Update_Effects();
  Draw_Frame(Village);
  EXPECT_TRUE(Matches_Picture_Golden("tone_additive"));
}

TEST_F(Screen_Golden, Flash) {
  Start_Flash(0, -60, -255, 9); // orange
  The_Screen_State.flash_remaining = 5;
  Draw_Frame(Village);
  EXPECT_TRUE(Matches_Picture_Golden("flash"));
}

TEST_F(Screen_Golden, EachScreenFilter) {
  struct Filter {
    const char* name;
    int type, a, b, c;
  };
  const Filter filters[] = {
      {"filter_hsb_relative", 1, 120, 0, 0},
      {"filter_hsb_absolute", 2, 200, -60, 30},
      {"filter_blur", 3, 3, 0, 0},
      {"filter_hsb_relative_whole", 6, -90, 80, 0},
      {"filter_hsb_absolute_whole", 7, 40, 0, -40},
      {"filter_blur_whole", 8, 2, 0, 0},
  };
  for (const Filter& f : filters) {
    SCOPED_TRACE(f.name);
    The_Screen_State = Screen_State(); // a clear keeps the HSB modes: start afresh
    The_Screen_State.Set_Screen_Filter(f.type, f.a, f.b, f.c, 0);
    Draw_Frame(Village);
    EXPECT_TRUE(Matches_Picture_Golden(f.name));
  }
}

TEST_F(Screen_Golden, RuleTransition) {
  Runtime_State& rs = The_Runtime_State;
  ASSERT_TRUE(Demo_Rule_Image(160, 120).Save_Png((folder / "Data" / "rule.png").string()));
  rs.rule_image = Graph_Load_Blend((folder / "Data" / "rule.png").string());
  rs.rule_image_cleared = 0;
  rs.prepared_frames = 100;
  Draw_Frame(Village);
  ASSERT_TRUE(rs.Freeze_Screen());
  rs.Start_Prepared_Transition();
  for (int percent : {25, 50, 75}) {
    rs.transition_remaining = 100 - percent;
    Draw_Frame(House);
    EXPECT_TRUE(Matches_Picture_Golden("rule_transition_" + std::to_string(percent)));
  }
}

TEST_F(Screen_Golden, FrozenMapDisplay) {
  Draw_Frame(Village);
  Draw_Screen_Copy_To_Graph(0, 0, 320, 240, The_Runtime_State.frozen_map);
  // The map display is off: the house is not drawn, the kept copy is, with
  // the window and a tone on top of it.
  The_Screen_State.map_display_on = 0;
  Set_Tone_Target(0, 0, 80, -1);
  The_Screen_State.Update_Effects();
  Draw_Frame(House);
  EXPECT_TRUE(Matches_Picture_Golden("frozen_map_display"));
}

} // namespace
