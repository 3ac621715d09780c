// The test-play reload of the game data: the map, its tile set, the
// databases and the common events come from their changed files, while the
// scroll position and the changeable database stay.
#include <filesystem>

#include "data/common_event.h"
#include "data/database.h"
#include "data/database_files.h"
#include "data/map_data.h"
#include "data/tile_set.h"
#include "map/current_map.h"
#include "pictures/screen_state.h"
#include "platform/input.h"
#include "shell/game_paths.h"
#include "shell/globals.h"
#include "shell/runtime_state.h"
#include "sound/sound_manager.h"
#include "support/game_fixture.h"

namespace {

// The start map (map 1), larger than the screen, with `events` events, one per
// column of row 2.
bool Write_Start_Map_File(const std::string& folder, int events) {
  Map_Data map;
  map.info.width = 40, map.info.height = 30;
  map.Init_Layers();
  for (int i = 0; i < events; ++i) {
    Map_Event_Data e;
    e.head.id = i;
    e.head.name = "Event " + std::to_string(i);
    e.head.x = i, e.head.y = 2;
    map.events.push_back(e);
  }
  map.info.event_count = events;
  return Write_Map_File(folder + "Data/MapData/Start.mps", map);
}

struct Reload_Test : Game_Folder_Test {
  const std::string basic = "Data/BasicData/";

  void SetUp() override {
    Game_Folder_Test::SetUp();
    The_Game_Paths.exe_folder = folder;
    The_Game_Paths.data_folder_path = folder + "Data/";
  }

  void Write_Start_Map(int events) { ASSERT_TRUE(Write_Start_Map_File(folder, events)); }

  // Common event 0, and a parallel one named "Rain" when asked.
  void Write_Common_Events(bool rain) {
    Common_Event_List list;
    list.Resize(rain ? 2 : 1);
    if (rain) {
      list[1].name = "Rain";
      list[1].start = 0x23; // parallel, always
    }
    ASSERT_TRUE(Write_Common_Event_Dat(folder + basic + "CommonEvent.dat", list));
  }

  void Write_Tile_Sets(const char* name) {
    Tile_Set_List list;
    list[0].name = name;
    ASSERT_TRUE(Write_Tile_Set_Data(folder + basic + "TileSetData.dat", list));
  }

  // Map settings with the music items (map 1, the start map, keeps the music
  // playing) and the start position in the middle of map 1.
  void Write_System_Database() {
    Database system;
    system.Set_Type_Count(0);
    Add_Db_Type(system, "maps", {{"file", 2, 0}, {"music", 1, -2}, {"sound", 1, -2}, {"loop", 1, 0}},
                {"zero", "one"}, {{-2, -2, 0}, {-2, -2, 0}}, {{"MapData/Start.mps"}, {"MapData/Start.mps"}});
    for (int type = 1; type < 7; type++) Add_Db_Type(system, "type" + std::to_string(type), {}, {}, {}, {});
    Add_Db_Type(system, "start", {{"map", 1, 0}, {"x", 1, 0}, {"y", 1, 0}}, {"start"}, {{1, 20, 15}}, {{}});
    ASSERT_TRUE(Write_Database_Pair(folder, "BasicData/SysDataBase", system));
  }

  void Write_User_Database(int32_t value) {
    Database user;
    user.Set_Type_Count(0);
    Add_Db_Type(user, "Items", {{"Price", 1, 0}}, {"Potion"}, {{value}}, {{}});
    ASSERT_TRUE(Write_Database_Pair(folder, "BasicData/DataBase", user));
  }
};

} // namespace

TEST_F(Reload_Test, TheMapTileSetDatabasesAndCommonEventsComeFromTheirFilesAgain) {
  Write_Minimal_Game();
  Write_System_Database();
  Write_Start_Map(1);
  Write_Common_Events(false);
  Write_Tile_Sets("Before");
  Write_User_Database(10);
  // The game as the start-up and the first map entry leave it.
  Load_Databases(false);
  Build_Database_Name_Maps();
  ASSERT_EQ(Load_Common_Events("BasicData/CommonEvent.dat"), 1);
  ASSERT_EQ(Load_Tile_Sets(The_Current_Map.tile_sets), 1);
  Current_Map& map = The_Current_Map;
  map.Setup(1);
  ASSERT_EQ(map.events.size(), 1u);
  ASSERT_EQ(map.tile_set.name, "Before");
  ASSERT_TRUE(map.runners.empty());
  map.display_x = 4 * 37, map.display_y = 4 * 21;
  The_Screen_State.panorama_number = 3;
  Inserted_Common_Files["Old.common"] = 1; // an inserted file: gone with the re-read list
  Add_Db_Type(The_Changeable_Database, "Kept", {{"Value", 1, 0}}, {"Row"}, {{77}}, {{}});
  const int kept = The_Changeable_Database.Type_Count() - 1;
  The_Sound_Manager.loaded_se_count = 4;

  // The author saves the map, the tile sets, the database and the common events.
  Write_Start_Map(3);
  Write_Common_Events(true);
  Write_Tile_Sets("After");
  Write_User_Database(25);
  Reload_Game_Data();

  EXPECT_NE(The_Runtime_State.scene_index, -1);
  EXPECT_EQ(map.map_id, 1);
  EXPECT_EQ(map.events.size(), 3u);
  EXPECT_EQ(map.tile_set.name, "After");
  EXPECT_EQ(The_User_Database.Read_Number(0, 0, 0), 25);
  EXPECT_EQ(Db_Data_Name_Maps[2][0].count("Potion"), 1u);
  EXPECT_EQ(The_Changeable_Database.Read_Number(kept, 0, 0), 77);
  ASSERT_EQ(Common_Events.Count(), 2);
  EXPECT_EQ(Common_Event_Name_Index.count("Rain"), 1u);
  EXPECT_TRUE(Inserted_Common_Files.empty());
  ASSERT_EQ(map.runners.size(), 1u) << "the runners are built again for the new parallel event";
  EXPECT_EQ(map.runners[0].common_event_id, 1);
  EXPECT_EQ(The_Screen_State.panorama_number, -1);
  EXPECT_EQ(The_Sound_Manager.loaded_se_count, 0);
  EXPECT_EQ(map.display_x, 4 * 37);
  EXPECT_EQ(map.display_y, 4 * 21);
}

// The reload key in test play, in the running game: the next game step
// finishes the reload, and the map shows the events of its changed file where
// it was scrolled to.
TEST_F(Reload_Test, TheReloadKeyInARunningGameShowsTheChangedMapInPlace) {
  Write_Minimal_Game();
  Write_System_Database();
  Write_Start_Map(1);
  struct Seen {
    size_t events = 0;
    int display_x = 0, display_y = 0, scene = 0;
    bool sprites_bound = false;
  };
  static int frames;
  static Seen before, after;
  static std::string game_folder;
  frames = 0;
  before = after = Seen();
  game_folder = folder;
  Input_Script_Enable(true);
  Input_Script_Clear_Keys();
  Frame_Loop_Test_Hook = [] {
    auto look = [] {
      Seen seen;
      const Current_Map& map = The_Current_Map;
      seen.events = map.events.size();
      seen.display_x = map.display_x, seen.display_y = map.display_y;
      seen.scene = The_Runtime_State.scene_index;
      seen.sprites_bound = !map.events.empty();
      for (const Game_Event& e : map.events) seen.sprites_bound = seen.sprites_bound && e.sprite;
      return seen;
    };
    ++frames;
    if (frames == 5) {
      before = look();
      // The author adds two events while the game runs, and presses F11.
      ASSERT_TRUE(Write_Start_Map_File(game_folder, 3));
    }
    Input_Script_Set_Key(0x57, frames == 5);
    if (frames == 10) after = look();
    if (frames == 12) Window_Test_Request_Close();
  };
  EXPECT_EQ(Run_Game({"Test_Of_Main"}), 0);
  Input_Script_Clear_Keys();
  Input_Script_Enable(false);
  ASSERT_EQ(frames, 12);
  EXPECT_EQ(before.events, 1u);
  EXPECT_GT(before.display_x, 0);
  EXPECT_GT(before.display_y, 0);
  EXPECT_EQ(after.scene, 1);
  EXPECT_EQ(after.events, 3u);
  EXPECT_TRUE(after.sprites_bound) << "the map screen was rebuilt for the new events";
  EXPECT_EQ(after.display_x, before.display_x);
  EXPECT_EQ(after.display_y, before.display_y);
}
