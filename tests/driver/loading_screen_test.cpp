// The start as a player sees it: the loading screen that fades in, the
// gauge that fills and the fade-out, drawn at the window scale, with the
// background Game.dat names by "<RAND>" tags; and the window title with its
// gauge while the game loads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "data/game_settings.h"
#include "platform/clock.h"
#include "platform/window.h"
#include "shell/globals.h"
#include "support/demo_png.h"
#include "support/game_fixture.h"

namespace {

// What the player showed at one wait of the start: the title and a few
// pixels of the frame the last flip presented.
struct Start_Frame {
  std::string title;
  uint32_t background = 0;     // far from the gauge
  uint32_t corner = 0;         // the screen's bottom-right pixel
  uint32_t gauge_first = 0;    // the gauge's top-left pixel
  uint32_t gauge_last = 0;     // its bottom-right pixel
  uint32_t left_of_gauge = 0;  // just left of it
  uint32_t right_of_gauge = 0; // just right of it
  uint32_t below_gauge = 0;    // just below it
};

// Gauge place (game pixels) and the images' sizes.
constexpr int Gauge_X = 40, Gauge_Y = 200, Gauge_Width = 100, Gauge_Height = 8;
constexpr int Scale = 2;

std::vector<Start_Frame> Seen;
bool Started = false; // the frame loop runs: the start is over
int Last_Flip = 0;

uint32_t Pixel(const Presented_Frame& f, int x, int y) {
  if (x < 0 || y < 0 || x >= f.width || y >= f.height) return 0xDEADBEEF;
  return f.pixels[size_t(y) * size_t(f.width) + size_t(x)] & 0xFFFFFF;
}

// Every wait of the start that follows a new flip: what it showed.
void Note_Start_Frame() {
  const Presented_Frame& f = Screen_Get_Presented_Frame();
  if (Started || f.flip_count == Last_Flip || f.pixels.empty()) return;
  Last_Flip = f.flip_count;
  const int x1 = Gauge_X * Scale, y1 = Gauge_Y * Scale;
  const int x2 = (Gauge_X + Gauge_Width) * Scale - 1, y2 = (Gauge_Y + Gauge_Height) * Scale - 1;
  Seen.push_back({Window_Get_Text(), Pixel(f, 20, 20), Pixel(f, f.width - 1, f.height - 1), Pixel(f, x1, y1),
                  Pixel(f, x2, y2), Pixel(f, x1 - 1, y1), Pixel(f, x2 + 1, y2), Pixel(f, x1, y2 + 1)});
}

uint32_t Rgb(int r, int g, int b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }
// Each channel of `c` by (255 - alpha) / 255: black laid over it at `alpha`.
uint32_t Darkened(uint32_t c, int alpha) {
  uint32_t out = 0;
  for (int shift : {16, 8, 0}) out |= uint32_t(((c >> shift) & 255) * uint32_t(255 - alpha) / 255) << shift;
  return out;
}
bool Near(uint32_t a, uint32_t b) {
  for (int shift : {16, 8, 0})
    if (std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)) > 1) return false;
  return true;
}

struct Loading_Case {
  const char* name;
  const char* gauge_file;    // Game.dat's gauge image, "<LIGHT>" for an added gauge
  const char* loading_title; // Game.dat's title while loading ("" the player's own)
  const char* game_title;    // Game.dat's title once loaded ("" the player's own)
  const char* title_empty;   // the loading title before the loading begins (empty gauge)
  const char* title_full;    // the loading title at its end (full gauge)
};

} // namespace

// A game at window scale 2 with a loading background named by "<RAND>" tags
// (1) and (1 to 3), a gauge and both fades. The start shows the background
// fading in from black, the empty gauge, the full gauge from 100 % on, its
// fade-out; everything at twice its size in game pixels; the window title
// shows the gauge's four steps empty, then full.
TEST_F(Game_Folder_Test, TheStartDrawsTheLoadingScreenAtTheWindowScaleAndTitlesItsGauge) {
  const uint32_t backgrounds[3] = {Rgb(60, 90, 120), Rgb(120, 60, 90), Rgb(90, 120, 60)};
  const uint32_t gauge_colour = Rgb(200, 40, 40);
  const Loading_Case cases[] = {
      {"the player's titles, a drawn gauge", "Picture/gauge.png", "", "", "Starting up, initialising ||||  ",
       "Starting up, initialising ////  "},
      {"the game's titles, an added gauge", "Picture/gauge.png<LIGHT>", "<TITLE><TITLE_PLUS> <GUAGE>",
       "<TITLE> plays", "Scale Test Plus ||||", "Scale Test Plus ////"},
  };
  for (const Loading_Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start_Afresh(); // each start is a new process's
    Game_Dat_Fixture game = Default_Game_Dat();
    game.bytes[Byte_Chip_Size] = 0x10; // 320 x 240
    game.bytes[Byte_Free_Screen_Size] = 0;
    game.bytes[Byte_Window_Scale] = Scale;
    game.bytes[Byte_Loading_Fades] = 3;
    game.bytes[Byte_Language] = 1; // English messages
    game.words[Word_Gauge_X] = Gauge_X;
    game.words[Word_Gauge_Y] = Gauge_Y;
    game.texts[Text_Title] = "Scale Test";
    game.texts[Text_Title_Plus] = " Plus";
    game.texts[Text_Loading_Background] = "Picture/Back<RAND>_<RAND3>.png";
    game.texts[Text_Loading_Gauge] = c.gauge_file;
    game.texts[Text_Title_Template_1] = c.loading_title;
    game.texts[Text_Title_Template_2] = c.game_title;
    Write_Minimal_Game(game);
    if (HasFatalFailure()) return;
    for (int i = 0; i < 3; i++)
      ASSERT_TRUE(Demo_Canvas(320, 240, 0xFF000000 | backgrounds[i])
                      .Save_Png(folder + "Data/Picture/Back1_" + std::to_string(i + 1) + ".png"));
    ASSERT_TRUE(Demo_Canvas(Gauge_Width, Gauge_Height, 0xFF000000 | gauge_colour)
                    .Save_Png(folder + "Data/Picture/gauge.png"));

    Seen.clear();
    Started = false;
    Last_Flip = 0;
    Screen_Keep_Presented_Frame(true);
    Virtual_Clock_Set_Wait_Hook(Note_Start_Frame);
    Frame_Loop_Test_Hook = [] {
      Started = true;
      Window_Test_Request_Close();
    };
    EXPECT_EQ(Run_Game(), 0);
    Virtual_Clock_Set_Wait_Hook(nullptr);
    Screen_Keep_Presented_Frame(false);
    EXPECT_TRUE(Message_Box_Recorded().empty());

    // 11 steps of the fade-in, from black to the background; then the full
    // gauge at 100, 130, 160 and 190 %, fading out from 130 % on.
    // The C run-time generator's first number in a process is 41: "<RAND>"
    // gives 1 and "<RAND3>" (41 mod 3) + 1 = 3, the third background.
    ASSERT_EQ(Seen.size(), 15u);
    const uint32_t background = backgrounds[2];
    EXPECT_EQ(Seen[10].background, background) << std::hex << Seen[10].background;
    for (int i = 0; i < 11; i++) {
      SCOPED_TRACE("fade-in step " + std::to_string(i));
      const Start_Frame& s = Seen[size_t(i)];
      const int alpha = (100 - 10 * i) * 255 / 100;
      EXPECT_TRUE(Near(s.background, Darkened(background, alpha))) << std::hex << s.background;
      EXPECT_EQ(s.corner, s.background) << "the background covers the screen";
      EXPECT_EQ(s.gauge_first, s.background) << "no gauge yet";
      EXPECT_EQ(s.title, c.title_empty);
    }
    const uint32_t gauge =
        std::string(c.gauge_file).find("<LIGHT>") != std::string::npos
            ? Rgb(std::min(255, 200 + int(background >> 16)),
                  std::min(255, 40 + int((background >> 8) & 255)), std::min(255, 40 + int(background & 255)))
            : gauge_colour;
    for (int i = 11; i < 15; i++) {
      SCOPED_TRACE("fade-out step " + std::to_string(i - 11));
      const Start_Frame& s = Seen[size_t(i)];
      const int alpha = 30 * (i - 11) * 255 / 100;
      EXPECT_TRUE(Near(s.background, Darkened(background, alpha))) << std::hex << s.background;
      EXPECT_TRUE(Near(s.gauge_first, Darkened(gauge, alpha))) << std::hex << s.gauge_first;
      EXPECT_TRUE(Near(s.gauge_last, Darkened(gauge, alpha))) << std::hex << s.gauge_last;
      for (uint32_t outside : {s.corner, s.left_of_gauge, s.right_of_gauge, s.below_gauge})
        EXPECT_EQ(outside, s.background) << std::hex << outside;
      EXPECT_EQ(s.title, c.title_full);
    }
  }
}
