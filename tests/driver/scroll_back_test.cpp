// The scroll back to the player in a running game, on screens of several
// sizes in chips: the view comes to rest where the camera centres it when
// the player arrives, inside the map's edges (on a map that loops, the short
// way round), and a scroll that waits lets its script go on once the view is
// there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/game_settings.h"
#include "map/current_map.h"
#include "platform/window.h"
#include "shell/error_display.h"
#include "shell/globals.h"
#include "support/event_writer.h"
#include "support/game_fixture.h"
#include "variables/variable_store.h"

namespace {

constexpr int32_t Done = 2000000;              // the start event has begun its one run
constexpr int32_t Centred = 2000001;           // 1 once the view has centred on the arrived player
constexpr int32_t Went_On = 2000002;           // 1 once the script is past the scroll back
constexpr int Map_Width = 60, Map_Height = 45; // tiles

std::vector<std::string> Reports;
void Record_Report(const std::string& line1, const std::string& line2, const std::string& line3) {
  Reports.push_back(line1 + "\n" + line2 + "\n" + line3);
}

// The view as a frame leaves it.
struct View {
  int x = 0, y = 0; // quarter pixels
  bool scrolling = false, centred = false, went_on = false;
};

struct Scroll_Back_Test : Game_Folder_Test {
  static std::vector<View> views;

  // A map of 60 x 45 tiles (looping both ways when `loops` is set) whose
  // event 1 starts by itself once: it moves the player to tile (x, y), waits
  // for the camera to centre on it, scrolls the view away by (away_x, away_y)
  // tiles at once, and then back to the player at speed level 5, waiting for
  // the scroll when `wait` is set.
  void Write_Game(const Game_Dat_Fixture& game, int x, int y, int away_x, int away_y, bool wait, bool loops) {
    Database system = Plain_System_Database();
    ASSERT_TRUE(system.Write_Number(0, 1, 3, loops ? 3 : 0)); // the start map's looping
    ASSERT_TRUE(Write_Small_Game(folder, {}, game, system));
    Map_Data map = Map_Of({Start_Once_Event(
        Done,
        {Make_Event_Command(130, {-1, x, y, -1}), Make_Event_Command(180, {3}),
         Make_Event_Command(121, {Centred, 1, 0, 0}), Make_Event_Command(281, {0 | 8 << 4, away_x, away_y}),
         Make_Event_Command(180, {2}), Make_Event_Command(281, {1 | 5 << 4 | (wait ? 0x100 : 0)}),
         Make_Event_Command(121, {Went_On, 1, 0, 0})})});
    map.info.width = Map_Width;
    map.info.height = Map_Height;
    map.Init_Layers();
    ASSERT_TRUE(Write_Map_File(folder + "Data/MapData/Start.mps", map));
  }

  // Plays until the script is past the scroll back and the view has rested
  // for ten frames (at most 600 frames); the view after every frame.
  std::vector<View> Play() {
    views.clear();
    Reports.clear();
    Set_Error_Report_Listener(Record_Report);
    Frame_Loop_Test_Hook = [] {
      const Current_Map& map = The_Current_Map;
      Variable_Store& store = The_Variable_Store;
      views.push_back({map.display_x, map.display_y, map.Is_Scrolling(), store.Get_Number(Centred) == 1,
                       store.Get_Number(Went_On) == 1});
      int resting = 0;
      for (auto v = views.rbegin(); v != views.rend() && v->went_on && !v->scrolling; ++v) ++resting;
      if (resting >= 10 || views.size() >= 600) Window_Test_Request_Close();
    };
    EXPECT_EQ(Run_Game(), 0);
    Frame_Loop_Test_Hook = nullptr;
    Set_Error_Report_Listener(nullptr);
    return views;
  }
};
std::vector<View> Scroll_Back_Test::views;

Game_Dat_Fixture Screen_Of(int chip, int width, int height) {
  Game_Dat_Fixture game = Default_Game_Dat();
  game.bytes[Byte_Chip_Size] = int8_t(chip);
  game.bytes[Byte_Free_Screen_Size] = 1;
  game.bytes[Byte_Window_Scale] = 1;
  game.words[Word_Screen_Width] = int16_t(width);
  game.words[Word_Screen_Height] = int16_t(height);
  return game;
}

} // namespace

TEST_F(Scroll_Back_Test, TheViewComesBackToWhereTheCameraCentresThePlayer) {
  struct Screen {
    const char* name;
    Game_Dat_Fixture game;
  };
  const Screen screens[] = {
      {"16-pixel chips on 640 x 480 (40 x 30 chips)", Screen_Of(16, 640, 480)},
      {"32-pixel chips on 320 x 240 at scale 2 (10 x 7.5 chips)", Screen_Of(32, 320, 240)},
      {"the default: 32-pixel chips on 20 x 15", Default_Game_Dat()},
  };
  struct Case {
    const char* name;
    int x, y;           // the player's tile
    int away_x, away_y; // the scroll away, in tiles
    bool wait;
    bool loops = false; // the map loops both ways
  };
  const Case cases[] = {
      {"near the right and bottom edges", Map_Width - 2, Map_Height - 2, -6, -5, false},
      {"in the middle", Map_Width / 2, Map_Height / 2, -6, -5, false},
      {"near the left and top edges", 1, 1, 6, 5, false},
      {"near the right and bottom edges, waiting", Map_Width - 2, Map_Height - 2, -6, -5, true},
      // Away past the left and top edges, the view's position wraps round.
      {"near the left and top edges of a looping map, away past them", 1, 1, -6, -5, true, true},
      {"near the right and bottom edges of a looping map, away past them", Map_Width - 2, Map_Height - 2, 6,
       5, true, true},
  };
  for (const Screen& screen : screens) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(screen.name) + ", " + c.name);
      Start_Next_Case();
      Write_Game(screen.game, c.x, c.y, c.away_x, c.away_y, c.wait, c.loops);
      if (HasFatalFailure()) return;
      const std::vector<View> seen = Play();
      ASSERT_FALSE(seen.empty());
      ASSERT_TRUE(seen.back().went_on && !seen.back().scrolling) << "the scroll back ended";
      size_t centred_at = 0;
      while (centred_at < seen.size() && !seen[centred_at].centred) ++centred_at;
      ASSERT_LT(centred_at, seen.size());
      const View centred = seen[centred_at];
      // How far a view lies from the centred one on each axis, in quarter
      // pixels: on a map that loops, positions a whole map apart are one.
      const int chip = screen.game.bytes[Byte_Chip_Size];
      auto apart = [&](int a, int b, int tiles) {
        int64_t d = std::llabs(int64_t(a) - b);
        if (c.loops) {
          const int64_t span = 4 * int64_t(tiles) * chip;
          d = std::min(d % span, span - d % span);
        }
        return d;
      };
      auto at_centre = [&](const View& v) {
        return apart(v.x, centred.x, Map_Width) == 0 && apart(v.y, centred.y, Map_Height) == 0;
      };
      bool away = false;
      int64_t furthest_x = 0, furthest_y = 0;
      for (size_t i = centred_at; i < seen.size(); ++i) {
        away = away || !at_centre(seen[i]);
        furthest_x = std::max(furthest_x, apart(seen[i].x, centred.x, Map_Width));
        furthest_y = std::max(furthest_y, apart(seen[i].y, centred.y, Map_Height));
      }
      EXPECT_TRUE(away) << "the view left the player";
      EXPECT_TRUE(at_centre(seen.back()))
          << seen.back().x << ", " << seen.back().y << " against " << centred.x << ", " << centred.y;
      // The way back is the way away, not round the map.
      EXPECT_LE(furthest_x, 4 * std::abs(c.away_x) * chip);
      EXPECT_LE(furthest_y, 4 * std::abs(c.away_y) * chip);
      // The frame from which the view rests where it ends, and the frame
      // whose script went on past the scroll back.
      size_t rests = seen.size() - 1, went_on = 0;
      while (rests > 0 && at_centre(seen[rests - 1])) --rests;
      while (!seen[went_on].went_on) ++went_on;
      if (c.wait) {
        EXPECT_GE(went_on, rests) << "the script waited for the view";
        EXPECT_LE(went_on, rests + 1) << "the script went on once the view was there";
      }
      int scrolling_at_rest = 0;
      for (size_t i = rests + 1; i < seen.size(); ++i) scrolling_at_rest += seen[i].scrolling ? 1 : 0;
      EXPECT_EQ(scrolling_at_rest, 0) << "frames with distance left while the view rests";
      for (const std::string& report : Reports) ADD_FAILURE() << report;
    }
  }
}
