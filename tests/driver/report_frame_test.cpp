// Reports raised while a frame is being drawn: an image that cannot be
// loaded is reported once however many characters show it, and the report
// stands over the last whole frame the player saw, in a later game too.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/window.h"
#include "shell/globals.h"
#include "shell/runtime_state.h"
#include "support/demo_png.h"
#include "support/event_writer.h"
#include "support/game_fixture.h"

namespace {

constexpr int32_t Shown_Variable = 2000000;
constexpr uint32_t Red = 0xFFE02020, Blue = 0xFF2040E0;

// The minimal game with variables (system-database type 14), one tile set
// and a start map whose first event shows a picture of the colour over the
// screen, waits `wait` frames and sets the variable; then three characters
// take a sheet that is not there, in the middle of the map's drawing.
void Write_Game_With_A_Missing_Sheet(Game_Folder_Test& test, uint32_t colour = Red, int wait = 20) {
  test.Write_Minimal_Game();
  const std::string data = test.folder + "Data/";
  Database system = Plain_System_Database();
  ASSERT_TRUE(Write_Database_Pair(test.folder, "BasicData/SysDataBase", system));
  Tile_Set_List tiles;
  tiles.sets.resize(1);
  ASSERT_TRUE(Write_Tile_Set_Data(data + "BasicData/TileSetData.dat", tiles));
  ASSERT_TRUE(Demo_Canvas(640, 200, colour).Save_Png(data + "Picture/red.png"));

  Map_Data map;
  map.Init_Layers();
  Event_Page opening;
  opening.conditions.trigger = 1; // starts by itself while the variable is 0
  opening.conditions.ops[0] = 0x21;
  opening.conditions.left[0] = Shown_Variable;
  opening.conditions.right[0] = 0;
  opening.commands = {Make_Event_Command(150, {0, 1, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0}, {"Picture/red.png"}),
                      Make_Event_Command(180, {wait}), Make_Event_Command(121, {Shown_Variable, 1, 0, 0}),
                      Make_Event_Command(0)};
  for (int id = 0; id < 3; ++id) {
    Event_Page shown;
    shown.conditions.ops[0] = 0x21; // once the variable is 1
    shown.conditions.left[0] = Shown_Variable;
    shown.conditions.right[0] = 1;
    shown.graphic.file = "CharaChip/missing.png";
    shown.commands = {Make_Event_Command(0)};
    Map_Event_Data e;
    e.head.id = id + 1;
    e.head.x = 4 + 2 * id, e.head.y = 12;
    e.pages =
        id == 0 ? std::vector<Event_Page>{opening, shown} : std::vector<Event_Page>{Event_Page(), shown};
    e.head.page_count = int32_t(e.pages.size());
    map.events.push_back(e);
  }
  map.info.event_count = int32_t(map.events.size());
  ASSERT_TRUE(Write_Map_File(data + "MapData/Start.mps", map));
}

} // namespace

TEST_F(Game_Folder_Test, AMissingSheetIsReportedOnceOverTheLastWholeFrame) {
  Write_Game_With_A_Missing_Sheet(*this);
  if (HasFatalFailure()) return;
  static std::vector<uint32_t> behind_report;
  static int frames, report_frame;
  behind_report.clear();
  frames = report_frame = 0;
  Frame_Loop_Test_Hook = [] {
    ++frames;
    // The report's band was the last frame presented in this pass.
    if (report_frame == 0 && !The_Runtime_State.Last_Error_Text.empty()) {
      report_frame = frames;
      behind_report = Screen_Get_Presented_Frame().pixels;
    }
    if (frames == 60) Window_Test_Request_Close();
  };
  Screen_Keep_Presented_Frame(true);
  EXPECT_EQ(Run_Game(), 0);
  Screen_Keep_Presented_Frame(false);
  ASSERT_GT(report_frame, 20) << "the sheet is asked for once the picture stands:\n"
                              << Read_File("Game_ErrorLog.txt");
  const std::string log = Read_File("Game_ErrorLog.txt");
  EXPECT_NE(log.find("missing.png"), std::string::npos) << log;
  EXPECT_EQ(log.find("missing.png"), log.rfind("missing.png")) << "one report for three characters:\n" << log;
  ASSERT_EQ(behind_report.size(), size_t(640 * 480));
  // Above the band: the picture of the last whole frame, not the frame
  // that was being drawn (cleared, the picture not yet on it).
  EXPECT_EQ(behind_report[10 * 640 + 10] & 0xFFFFFF, Red & 0xFFFFFF);
  EXPECT_EQ(behind_report[180 * 640 + 320] & 0xFFFFFF, Red & 0xFFFFFF);
}

// Two games, one after the other in one process, each report one flip
// later than the one before: every band stands over its own game's last
// frame, never over a frame an earlier game left.
TEST_F(Game_Folder_Test, EachGamesBandStandsOverItsOwnLastFrame) {
  struct Game_Case {
    const char* name;
    uint32_t colour;
    int wait; // frames before the sheet is asked for
  };
  const Game_Case games[] = {
      {"the first game", Red, 20}, {"the next game", Blue, 21}, {"the third", Red, 22}};
  static std::vector<uint32_t> behind_report;
  static bool reported;
  for (const Game_Case& game : games) {
    if (&game != games) {
      TearDown();
      SetUp();
    }
    Write_Game_With_A_Missing_Sheet(*this, game.colour, game.wait);
    if (HasFatalFailure()) return;
    behind_report.clear();
    reported = false;
    Frame_Loop_Test_Hook = [] {
      if (!reported && !The_Runtime_State.Last_Error_Text.empty()) {
        reported = true;
        behind_report = Screen_Get_Presented_Frame().pixels;
      }
      if (reported) Window_Test_Request_Close();
    };
    Screen_Keep_Presented_Frame(true);
    EXPECT_EQ(Run_Game(), 0) << game.name;
    Screen_Keep_Presented_Frame(false);
    ASSERT_TRUE(reported) << game.name << ":\n" << Read_File("Game_ErrorLog.txt");
    ASSERT_EQ(behind_report.size(), size_t(640 * 480)) << game.name;
    EXPECT_EQ(behind_report[10 * 640 + 10] & 0xFFFFFF, game.colour & 0xFFFFFF) << game.name;
  }
}
