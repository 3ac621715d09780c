/*
 * Builds the demo game into a temporary folder and passes its files through the game's own
 * readers, then checks separately how the builder reads its command line. The loading test goes
 * from settings to databases, common events, tile sets, maps and images. Later steps lean on
 * earlier ones: the system database supplies the map names, and the tile sets are looked up by the
 * number each map stores.
 */
#include <gtest/gtest.h>

#include "data/common_event.h"
#include "data/database.h"
#include "data/database_files.h"
#include "data/game_settings.h"
#include "data/map_data.h"
#include "data/tile_set.h"
#include "event_test_support.h"
#include "platform/graph.h"
#include "support/data_file_writer.h"
#include "support/demo_game.h"

namespace {

// Takes its folder and message box helpers from Event_Files_Test; the separate class gives these
// tests a suite name of their own.
class DemoGameTest : public Event_Files_Test {};

// The demo game builds and every reader takes its files without a report.
TEST_F(DemoGameTest, BuildsAndLoadsThroughEveryReader) {
  std::string error;
  ASSERT_TRUE(Make_Demo_Game(folder.string(), &error)) << error;
  std::string data = Path("Data/");

  Game_Settings settings;
  EXPECT_EQ(settings.Load(data + "BasicData/Game.dat", true), 1);
  EXPECT_EQ(settings.Text(Text_Title), "Demo Village");
  EXPECT_EQ(settings.Word(Word_Data_Version), Demo_Newest_Data_Version);
  // An older game when asked for.
  ASSERT_TRUE(Make_Demo_Game(Path("Old/"), &error, Demo_English, 200)) << error;
  // The older game went into its own folder, so the files at `data` are still those of the newest
  // version for the checks below.
  Game_Settings old;
  EXPECT_EQ(old.Load(Path("Old/Data/BasicData/Game.dat"), true), 1);
  EXPECT_EQ(old.Word(Word_Data_Version), 200);

  // The databases; the system database names the map files.
  Database system;
  for (const char* name : {User_Database_Name, Changeable_Database_Name, System_Database_Name}) {
    std::string dat = Read_Fixture_File(data + name + ".dat"),
                project = Read_Fixture_File(data + name + ".project");
    // Load_From_Memory works on byte vectors, so the text read from disk is converted first.
    std::vector<uint8_t> dat_bytes(dat.begin(), dat.end()), project_bytes(project.begin(), project.end());
    Database db;
    std::string fault;
    EXPECT_TRUE(db.Load_From_Memory(dat_bytes, &project_bytes, &fault)) << name << ": " << fault;
    // `db` ends with each pass of the loop, so the system database is copied out for the map name
    // check.
    if (std::string(name) == System_Database_Name) system = db;
  }
  std::vector<std::string> maps = Demo_Map_Files();
  ASSERT_EQ(maps.size(), 2u);
  // Map_File_Name takes only an index and looks in The_System_Database, so the loaded one is put
  // there for the loop and the old one restored afterwards. EXPECT does not leave the test on a
  // mismatch, so the restore still runs.
  Database saved = The_System_Database;
  The_System_Database = system;
  for (size_t i = 0; i < maps.size(); ++i) EXPECT_EQ(Map_File_Name(int(i)), maps[i]);
  The_System_Database = saved;

  Common_Event_List events;
  ASSERT_EQ(Load_Common_Events_From(events, data + "BasicData/CommonEvent.dat"), 1);
  // The opening, the greeting, a spare one, the counting event, the message frame and the bump.
  ASSERT_EQ(events.Count(), 6);
  EXPECT_EQ(events[0].name, "Opening");
  EXPECT_EQ(events[0].Start_Type(), 1);
  // Every command list must close with code -1; the map pages below are held to the same rule.
  for (const Common_Event& e : events.events) EXPECT_EQ(e.commands.back().Code(), -1) << e.name;

  Tile_Set_List tiles;
  ASSERT_EQ(Load_Tile_Sets_From(tiles, data + "BasicData/TileSetData.dat"), 1);
  ASSERT_EQ(tiles.Count(), 1);
  EXPECT_EQ(tiles[0].flags.size(), 56u); // the autotiles and 24 base tiles

  for (const std::string& name : maps) {
    Map_Data map;
    ASSERT_TRUE(map.Load_From(data + name, name)) << name;
    EXPECT_GE(map.events.size(), 2u) << name;
    // The tile set number comes from the map itself, so an empty first file would mean the map
    // points at a set without an image.
    Tile_Set set = tiles.Take_For_Map(map.info.tileset);
    EXPECT_FALSE(set.files[0].empty()) << name;
    for (const Map_Event_Data& e : map.events)
      for (const Event_Page& page : e.pages) {
        EXPECT_EQ(page.commands.back().Code(), -1) << name << " " << e.head.name;
        for (const Event_Command& c : page.commands)
          if (c.Code() == 130) {
            // Argument 4 of command 130 is the target map's index. The cast turns a negative index
            // into a huge value, so one comparison checks both ends of the range.
            EXPECT_LT(size_t(c.args[4]), maps.size()) << "transfers lead to demo maps";
          }
      }
  }

  for (const std::string& image : Demo_Image_Files()) {
    int graph = Graph_Load(data + image);
    EXPECT_GT(graph, 0) << image;
    // Starting from zero makes the area check fail unless both sizes are filled in.
    int w = 0, h = 0;
    Graph_Get_Size(graph, &w, &h);
    EXPECT_GT(w * h, 0) << image;
    Graph_Delete(graph);
  }
  // Placed last so that it covers every load above; the text of the last box is printed on
  // failure.
  EXPECT_EQ(Boxes(), 0u) << Last_Box_Text();
}

// The builder's command line: help is printed, never written as a folder,
// and an output that looks like an option is refused.
TEST(DemoGameArgumentsTest, HelpPrintsTheUsageAndOptionLikeFoldersAreRefused) {
  using A = Demo_Game_Arguments;
  struct Case {
    std::vector<std::string> arguments;
    A::Outcome outcome;
    const char* folder;
    int language, data_version;
  };
  // Help wins even after a folder name. Options alone are refused because no folder is given, and
  // "2x" is refused whole instead of being read as 2.
  const Case cases[] = {
      {{"--help"}, A::Usage, "", Demo_English, Demo_Newest_Data_Version},
      {{"-h"}, A::Usage, "", Demo_English, Demo_Newest_Data_Version},
      {{"Demo", "--help"}, A::Usage, "", Demo_English, Demo_Newest_Data_Version},
      {{}, A::Refused, "", Demo_English, Demo_Newest_Data_Version},
      {{"--japanese"}, A::Refused, "", Demo_English, Demo_Newest_Data_Version},
      {{"-x"}, A::Refused, "", Demo_English, Demo_Newest_Data_Version},
      {{""}, A::Refused, "", Demo_English, Demo_Newest_Data_Version},
      {{"Demo", "--data-version"}, A::Refused, "", Demo_English, Demo_Newest_Data_Version},
      {{"Demo", "--data-version", "2x"}, A::Refused, "", Demo_English, Demo_Newest_Data_Version},
      {{"Demo", "--data-version", "40000"}, A::Refused, "", Demo_English, Demo_Newest_Data_Version},
      {{"Demo", "--colour"}, A::Refused, "", Demo_English, Demo_Newest_Data_Version},
      {{"Demo"}, A::Build, "Demo", Demo_English, Demo_Newest_Data_Version},
      {{"out/Demo", "--japanese", "--data-version", "200"}, A::Build, "out/Demo", Demo_Japanese, 200},
  };
  for (const Case& c : cases) {
    const A read = Read_Demo_Game_Arguments(c.arguments);
    std::string line;
    // The brackets tell an empty argument, shown as [], from no arguments at all, which shows
    // nothing.
    for (const std::string& a : c.arguments) line += "[" + a + "]";
    EXPECT_EQ(read.outcome, c.outcome) << line;
    // The remaining fields count only for a build; in the other cases they are fillers and go
    // unchecked.
    if (c.outcome != A::Build) continue;
    EXPECT_EQ(read.folder, c.folder) << line;
    EXPECT_EQ(read.language, c.language) << line;
    EXPECT_EQ(read.data_version, c.data_version) << line;
  }
  const std::string usage = Demo_Game_Usage("make_demo_game");
  // Searching backwards from position 0 can match only at the very start, so this tests for a
  // prefix.
  EXPECT_EQ(usage.rfind("usage: make_demo_game OUTPUT_FOLDER", 0), 0u) << usage;
  EXPECT_NE(usage.find("--help"), std::string::npos) << usage;
}

} // namespace
