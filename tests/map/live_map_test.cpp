#include <unistd.h>

#include <filesystem>

#include "../interpreter/interpreter_harness.h"
#include "data/common_event.h"
#include "data/database.h"
#include "data/file_layer.h"
#include "map/current_map.h"
#include "map/game_character.h"
#include "pictures/screen_state.h"
#include "shell/game_paths.h"
#include "shell/globals.h"
#include "shell/run_settings.h"
#include "shell/runtime_state.h"
#include "shell/screen_metrics.h"
#include "support/database_writer.h"
#include "support/game_version.h"
#include "support/map_writer.h"
#include "variables/variable_store.h"

namespace {

constexpr int32_t V = 2000000; // normal variable 0

// A page condition "variable op value" in the first slot.
Event_Condition When(int32_t variable, int comparison, int32_t value, int trigger = 0) {
  Event_Condition c;
  c.trigger = uint8_t(trigger);
  c.ops[0] = uint8_t(0x01 | (comparison << 4));
  c.left[0] = variable;
  c.right[0] = value;
  return c;
}

Event_Page Page_Of(const Script& script, Event_Condition conditions = {}) {
  Event_Page page;
  page.conditions = conditions;
  page.commands = script.commands;
  page.commands.push_back(Event_Command_End_List()[0]);
  return page;
}

Map_Event_Data Event_Of(int id, const char* name, int x, int y, std::vector<Event_Page> pages) {
  Map_Event_Data e;
  e.head.id = id;
  e.head.name = name;
  e.head.x = x;
  e.head.y = y;
  e.head.page_count = int32_t(pages.size());
  e.pages = std::move(pages);
  return e;
}

// A 20 x 15 field with three events of several pages.
Map_Data Field_Map() {
  Map_Data map;
  map.info.name = "Field";
  map.info.width = 20, map.info.height = 15;
  map.Init_Layers();
  // The sign: page 1 from variable 5 >= 1, page 2 from variable 5 >= 2.
  Event_Page sign0 = Page_Of(Script().Add_To(V + 10, 1));
  Event_Page sign1 = Page_Of(Script().Set(V + 11, 1), When(V + 5, 1, 1));
  Event_Page sign2 = Page_Of(Script().Set(V + 11, 2), When(V + 5, 1, 2));
  // The greeter: starts by itself while variable 6 is 0, then goes quiet.
  Event_Page auto0 = Page_Of(Script().Add_To(V + 12, 1).Set(V + 6, 1), When(V + 6, 2, 0, 1));
  Event_Page auto1 = Page_Of(Script(), When(V + 6, 2, 1));
  // The well: a parallel page; from variable 7 >= 1 a page started by touch.
  Event_Page well0 = Page_Of(Script().Add_To(V + 13, 1), When(V + 7, 2, 0, 2));
  Event_Page well1 = Page_Of(Script().Add_To(V + 14, 1), When(V + 7, 1, 1, 4));
  map.events = {Event_Of(1, "Sign", 3, 3, {sign0, sign1, sign2}),
                Event_Of(2, "Greeter", 5, 5, {auto0, auto1}), Event_Of(3, "Well", 7, 7, {well0, well1})};
  map.info.event_count = 3;
  return map;
}

Map_Data Small_Map(int tileset) {
  Map_Data map;
  map.info.name = "Room";
  map.info.width = 12, map.info.height = 10;
  map.info.tileset = tileset;
  map.Init_Layers();
  map.events = {Event_Of(1, "Lamp", 2, 2, {Page_Of(Script().Add_To(V + 15, 1))})};
  map.info.event_count = 1;
  return map;
}

struct Live_Map_Test : Interpreter_Test {
  std::string folder;

  void SetUp() override {
    Interpreter_Test::SetUp();
    folder =
        (std::filesystem::temp_directory_path() / ("live_map_" + std::to_string(getpid()))).string() + "/";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "Data/MapData");
    ASSERT_TRUE(Write_Map_File(folder + "Data/MapData/Field.mps", Field_Map()));
    ASSERT_TRUE(Write_Map_File(folder + "Data/MapData/Room.mps", Small_Map(0)));
    ASSERT_TRUE(Write_Map_File(folder + "Data/MapData/Odd.mps", Small_Map(7)));
    The_Game_Paths.data_folder_path = folder + "Data/";
    File_Set_Game_Folder(folder); // the maps are the game's
    Database db;
    db.kind = Db_Kind_System;
    std::vector<std::string> files = {"MapData/Field.mps", "MapData/Room.mps", "MapData/Odd.mps",
                                      "MapData/Missing.mps"};
    std::vector<std::vector<std::string>> strings;
    for (const std::string& f : files) strings.push_back({f});
    Add_Db_Type(db, "Maps", {{"File", 2, 0}, {"Music", 1, -2}, {"Sound", 1, -2}, {"Loop", 1, 0}},
                {"Field", "Room", "Odd", "Missing"}, {{-2, -2, 3}, {-2, -2, 0}, {-2, -2, 0}, {-2, -2, 0}},
                strings);
    The_System_Database = db;
    Tile_Set base;
    base.name = "Base";
    base.files[0] = "base.png";
    The_Current_Map.tile_sets.sets = {base};
    Common_Events = Common_Event_List();
  }

  void TearDown() override {
    Interpreter_Test::TearDown();
    The_Game_Paths.data_folder_path.clear();
    File_Layer_Term();
    std::filesystem::remove_all(folder);
  }

  // The world part of a game step: the map, the player's update, the main
  // interpreter, the runners, the player's keys (none are pressed).
  void Run_Game_Frames(int frames) {
    for (int i = 0; i < frames; ++i) {
      The_Current_Map.Update();
      The_Game_Player.Update_Input(0, 1);
      Main().Run();
      for (Common_Event_Runner& runner : The_Current_Map.runners) runner.Run();
      The_Game_Player.Update_Input(1, 0);
    }
  }

  // The player walks `steps` steps of a move route command `code`, given by
  // a script, until the route has ended and the player stands still.
  void Walk_Player(int code, int steps) {
    Move_Route route;
    route.commands.assign(size_t(steps), Move_Command{uint8_t(code), {}, ""});
    Script walk;
    walk.Add(201, 0, {-2});
    walk.commands.back().route = {route};
    Start_Main(walk.End());
    const Game_Player& p = The_Game_Player;
    Run_Game_Frames(1);
    for (int i = 0; i < 20 * steps && (p.forced_route || p.Is_Busy()); ++i) Run_Game_Frames(1);
    ASSERT_FALSE(p.forced_route || p.Is_Busy()) << "still walking";
  }

  void Set_Var(int i, int32_t value) {
    The_Variable_Store.Set_Number(V + i, value);
    The_Current_Map.page_refresh_request = 1;
  }

  Game_Event& Event(int id) { return *The_Current_Map.Find_Event(id); }
};

} // namespace

TEST_F(Live_Map_Test, SetupBuildsTheEventsInFileOrderWithTheLastPageWhoseConditionsHold) {
  The_Current_Map.Setup(0);
  ASSERT_EQ(The_Runtime_State.scene_index, 1);
  ASSERT_EQ(The_Current_Map.events.size(), 3u);
  EXPECT_EQ(The_Current_Map.Width(), 20);
  EXPECT_EQ(The_Current_Map.Height(), 15);
  EXPECT_EQ(The_Current_Map.base_tile_file, "base.png");
  EXPECT_TRUE(The_Current_Map.loop_x && The_Current_Map.loop_y);
  EXPECT_EQ(The_Current_Map.event_names.at("Well"), 3);
  EXPECT_EQ(Event(1).x, 6);
  EXPECT_EQ(Event(1).y, 6);

  struct Page_Case {
    int32_t variable_5;
    int page;
  };
  const Page_Case cases[] = {{0, 0}, {1, 1}, {2, 2}, {7, 2}, {0, 0}};
  for (const Page_Case& c : cases) {
    Set_Var(5, c.variable_5);
    Run_Game_Frames(1);
    EXPECT_EQ(Event(1).active_page, c.page) << "variable 5 = " << c.variable_5;
  }

  // Entering another map without looping clears the flags and builds its own events.
  The_Current_Map.Setup(1);
  EXPECT_FALSE(The_Current_Map.loop_x || The_Current_Map.loop_y);
  ASSERT_EQ(The_Current_Map.events.size(), 1u);
  EXPECT_EQ(The_Current_Map.events[0].record.head.name, "Lamp");
}

TEST_F(Live_Map_Test, AWatchedVariableSwitchesThePageAtTheNextRefreshOnly) {
  The_Current_Map.Setup(0);
  Set_Var(5, 1);
  EXPECT_EQ(Event(1).active_page, 0); // the change waits for the next map update
  Run_Game_Frames(1);
  EXPECT_EQ(Event(1).active_page, 1);
  EXPECT_EQ(The_Current_Map.page_refresh_request, 0);
}

// A page change turns the event to the new page's direction when that
// differs: from version 317 from the direction the event faces now, below
// 317 only from the direction the last page gave (a turn made by a route
// then stays).
TEST_F(Live_Map_Test, APageChangeTurnsTheEventByTheGameVersion) {
  struct Case {
    int version;
    int direction; // after the page change
  };
  const Case cases[] = {{316, 4}, {317, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    ASSERT_TRUE(Read_Game_Dat_Version(c.version));
    Set_Var(5, 0);
    The_Current_Map.Setup(0);
    Run_Game_Frames(1);
    ASSERT_EQ(Event(1).direction, 2);
    // A route turns the sign left (move command 9); both its pages face down.
    Script turn;
    turn.Add(201, 0, {1});
    Move_Route route;
    route.commands = {Move_Command{9, {}, ""}};
    turn.commands.back().route = {route};
    Start_Main(turn.End());
    Run_Game_Frames(2);
    ASSERT_EQ(Event(1).direction, 4);
    Set_Var(5, 1);
    Run_Game_Frames(1);
    ASSERT_EQ(Event(1).active_page, 1);
    EXPECT_EQ(Event(1).direction, c.direction);
  }
}

TEST_F(Live_Map_Test, ConfirmTouchAndAutomaticPagesStartTheirScripts) {
  The_Current_Map.Setup(0);
  Main().Setup(1);
  // Automatic: runs at once, and its own variable change ends the page.
  Run_Game_Frames(3);
  EXPECT_EQ(Var(12), 1);
  EXPECT_EQ(Event(2).active_page, 1);
  EXPECT_EQ(Event(2).trigger, 0);
  EXPECT_EQ(Event(2).Request_Start(), 0); // an empty page never starts
  Run_Game_Frames(3);
  EXPECT_EQ(Var(12), 1);

  // Confirm: one request, one run.
  EXPECT_GT(Event(1).Request_Start(), 0);
  Run_Game_Frames(3);
  EXPECT_EQ(Var(10), 1);
  EXPECT_EQ(Event(1).start_requested, 0);

  // Event touch: the page starts while the player stands on it. The player
  // walks there from the corner, down and right half a tile at a time.
  Set_Var(7, 1);
  Run_Game_Frames(1);
  ASSERT_EQ(Event(3).trigger, 4);
  ASSERT_EQ(The_Game_Player.x, 0);
  ASSERT_EQ(The_Game_Player.y, 0);
  Walk_Player(5, Event(3).x - 1);
  EXPECT_EQ(Var(14), 0) << "a step short of it";
  Walk_Player(5, 1);
  ASSERT_EQ(The_Game_Player.x, Event(3).x);
  ASSERT_EQ(The_Game_Player.y, Event(3).y);
  EXPECT_GE(Var(14), 1);
  Walk_Player(7, 1);
  int32_t touched = Var(14);
  Run_Game_Frames(3);
  EXPECT_EQ(Var(14), touched); // no more touches once the player left
}

TEST_F(Live_Map_Test, AParallelPageRunsItsOwnInterpreterEveryFrame) {
  The_Current_Map.Setup(0);
  Main().Setup(1);
  ASSERT_EQ(Event(3).interpreter.size(), 1u);
  EXPECT_EQ(Event(3).interpreter[0].Is_Parallel, 1);
  Run_Game_Frames(10);
  EXPECT_EQ(Var(13), 10);
  // Leaving the parallel page drops its interpreter.
  Set_Var(7, 1);
  Run_Game_Frames(1);
  EXPECT_TRUE(Event(3).interpreter.empty());
  int32_t count = Var(13);
  Run_Game_Frames(5);
  EXPECT_EQ(Var(13), count);
}

TEST_F(Live_Map_Test, AnEraseFadesTheEventOutAndEndsIt) {
  The_Current_Map.Setup(0);
  Game_Event& sign = Event(1);
  sign.opacity = 200;
  sign.Start_Erase(4);
  EXPECT_EQ(sign.Request_Start(), int(sign.commands.size()));
  EXPECT_EQ(sign.start_requested, 0); // no start while fading
  std::vector<int> seen;
  for (int i = 0; i < 6 && !sign.erased; ++i) {
    sign.Update();
    seen.push_back(sign.opacity);
  }
  EXPECT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0], 150);
  EXPECT_EQ(seen[3], 0);
  EXPECT_EQ(sign.erased, 1);
  EXPECT_EQ(sign.active_page, -1);
  EXPECT_TRUE(sign.commands.empty());
  // Erased stays erased: no page comes back and no graphic is taken.
  Set_Var(5, 2);
  Run_Game_Frames(1);
  EXPECT_EQ(sign.active_page, -1);
  sign.Set_Graphic_File("Hero.png");
  EXPECT_EQ(sign.graphic_file, "");

  // An erase of 0 frames ends the event at its next update.
  Game_Event& well = Event(3);
  well.Start_Erase(0);
  EXPECT_EQ(well.opacity, 0);
  well.Update();
  EXPECT_EQ(well.erased, 1);
}

TEST_F(Live_Map_Test, ParallelCommonEventsStartAndStopByTheirConditions) {
  Common_Events.Resize(3);
  Common_Events[1].start = 0x02; // parallel while variable 22 > 0
  Common_Events[1].condition_variable = V + 22;
  Common_Events[1].commands = Script().Add_To(V + 23, 1).Wait(3).Add_To(V + 25, 1).End().commands;
  Common_Events[2].start = 0x23; // parallel always
  Common_Events[2].commands = Script().Add_To(V + 24, 1).End().commands;
  The_Current_Map.Setup(0);
  ASSERT_EQ(The_Current_Map.runners.size(), 2u);
  Run_Game_Frames(5);
  EXPECT_EQ(Var(23), 0);
  EXPECT_EQ(Var(24), 5);

  Set_Var(22, 1);
  Run_Game_Frames(2);
  EXPECT_EQ(Var(23), 1);
  // The condition fails in the middle of the wait: the script stops at once
  // and starts from the top when the condition holds again.
  Set_Var(22, 0);
  Run_Game_Frames(6);
  EXPECT_EQ(Var(25), 0);
  EXPECT_TRUE(The_Current_Map.runners[0].interpreter.empty());
  Set_Var(22, 1);
  Run_Game_Frames(1);
  EXPECT_EQ(Var(23), 2);

  // Runners survive a map change.
  The_Current_Map.Setup(1);
  EXPECT_EQ(The_Current_Map.runners.size(), 2u);
  EXPECT_FALSE(The_Current_Map.runners[0].interpreter.empty());
}

TEST_F(Live_Map_Test, AnAutomaticCommonEventStartsWhileItsConditionHolds) {
  Common_Events.Resize(2);
  Common_Events[1].start = 0x21; // automatic while variable 20 = 1
  Common_Events[1].condition_variable = V + 20;
  Common_Events[1].condition_value = 1;
  Common_Events[1].commands = Script().Add_To(V + 21, 1).Set(V + 20, 0).End().commands;
  The_Current_Map.Setup(1);
  Main().Setup(1);
  Run_Game_Frames(3);
  EXPECT_EQ(Var(21), 0);
  The_Variable_Store.Set_Number(V + 20, 1);
  Run_Game_Frames(3);
  EXPECT_EQ(Var(21), 1);
}

TEST_F(Live_Map_Test, TheMainInterpreterPicksReservedThenMapEventThenAutomaticCommonEvent) {
  Common_Events.Resize(2);
  Common_Events[0].commands = Script().Wait(5).End().commands;
  Common_Events[1].start = 0x21;
  Common_Events[1].condition_variable = V + 20;
  Common_Events[1].condition_value = 1;
  The_Current_Map.Setup(1);
  Event_Interpreter& main = Main();
  main.Setup(1);
  The_Variable_Store.Set_Number(V + 20, 1);
  The_Runtime_State.reserved_event = 0;
  Event(1).Request_Start();

  main.Pick_Next_Event();
  EXPECT_EQ(main.Common_Event_Id, 0);
  EXPECT_EQ(The_Runtime_State.reserved_event, -1);
  main.End_Event();
  main.Pick_Next_Event();
  EXPECT_EQ(main.Map_Event_Id, 1);
  EXPECT_EQ(main.Common_Event_Id, -1);
  EXPECT_EQ(Event(1).start_requested, 0);
  main.End_Event();
  main.Pick_Next_Event();
  EXPECT_EQ(main.Common_Event_Id, 1);
  EXPECT_EQ(main.Map_Event_Id, -1);

  // A reservation beyond the list is reported and the next candidate runs.
  main.End_Event();
  The_Runtime_State.reserved_event = 9;
  Event(1).Request_Start();
  main.Pick_Next_Event();
  EXPECT_EQ(errors.Count("9"), 1);
  EXPECT_EQ(main.Map_Event_Id, 1);
}

// The panorama of a map's settings row: item 4 a number, or -3 for the file
// string of item 7.
TEST_F(Live_Map_Test, SetupTakesThePanoramaFromTheMapSettings) {
  struct Case {
    const char* what;
    int32_t item4;
    const char* item7;
    int32_t number;   // expected, from 5 before the setup
    const char* name; // the panorama file string after
    int32_t speed_x, speed_y, divisor;
    uint8_t flag;
  } cases[] = {
      {"a row of the panorama images", 2, "", 2, "old.png", 1, 1, 1, 0},
      {"none", -1, "", -1, "old.png", 1, 1, 1, 0},
      {"another negative number leaves it", -2, "x.png", 5, "old.png", 1, 1, 1, 0},
      {"a file with its speeds and divisor", -3, "hills.png\r\n3\n-2\n4", 5, "hills.png", 3, -2, 4, 1},
      {"a file without its numbers", -3, "hills.png", 5, "hills.png", 0, 0, 0, 1},
      {"an empty text clears the file", -3, "", 5, "", 0, 0, 0, 0},
      {"numbers without a file: none", -3, "\n1\n2\n3", -1, "", 1, 2, 3, 0},
  };
  for (const Case& c : cases) {
    Database db;
    db.kind = Db_Kind_System;
    Add_Db_Type(db, "Maps",
                {{"File", 2, 0},
                 {"Music", 1, -2},
                 {"Sound", 1, -2},
                 {"Loop", 1, 0},
                 {"Panorama", 1, 0},
                 {"Music file", 2, 0},
                 {"Sound file", 2, 0},
                 {"Panorama file", 2, 0}},
                {"Room"}, {{-2, -2, 0, c.item4}}, {{"MapData/Room.mps", "", "", c.item7}});
    The_System_Database = db;
    Screen_State& ss = The_Screen_State;
    ss.panorama_number = 5;
    ss.map_image_names[0] = "old.png";
    ss.panorama_values[0] = ss.panorama_values[1] = ss.panorama_frame = 1;
    The_Runtime_State.panorama_byte = 0;
    The_Current_Map.Setup(0);
    EXPECT_EQ(ss.panorama_number, c.number) << c.what;
    EXPECT_EQ(ss.map_image_names[0], c.name) << c.what;
    EXPECT_EQ(ss.panorama_values[0], c.speed_x) << c.what;
    EXPECT_EQ(ss.panorama_values[1], c.speed_y) << c.what;
    EXPECT_EQ(ss.panorama_frame, c.divisor) << c.what;
    EXPECT_EQ(The_Runtime_State.panorama_byte, c.flag) << c.what;
  }
  // A settings type of four items has no panorama: it stays as it was.
  SetUp();
  The_Screen_State.panorama_number = 5;
  The_Current_Map.Setup(1);
  EXPECT_EQ(The_Screen_State.panorama_number, 5);
}

TEST_F(Live_Map_Test, ATileSetOutsideTheListIsReportedOnceAndSetZeroUsed) {
  The_Current_Map.Setup(2);
  EXPECT_EQ(The_Current_Map.tile_set.name, "Base");
  The_Current_Map.Setup(0);
  The_Current_Map.Setup(2);
  EXPECT_EQ(errors.reports.size(), 1u);
  EXPECT_EQ(The_Runtime_State.scene_index, 1);
}

TEST_F(Live_Map_Test, AnUnreadableMapEndsTheProgramAndKeepsTheMap) {
  The_Current_Map.Setup(0);
  The_Current_Map.Setup(3);
  EXPECT_EQ(The_Runtime_State.scene_index, -1);
  EXPECT_EQ(The_Current_Map.events.size(), 3u);
}

TEST_F(Live_Map_Test, AMapOfWidthZeroIsReportedAndTakenAsOneTileWide) {
  Map_Data flat = Small_Map(0);
  flat.info.width = 0;
  flat.layers.clear();
  ASSERT_TRUE(Write_Map_File(folder + "Data/MapData/Room.mps", flat));
  The_Current_Map.Setup(1);
  ASSERT_EQ(The_Runtime_State.scene_index, 1);
  EXPECT_EQ(The_Current_Map.Width(), 1);
  EXPECT_EQ(The_Current_Map.map_data.layers.size(), 3u);
  EXPECT_EQ(The_Current_Map.map_data.layers[0].size(), 1u);
  EXPECT_EQ(errors.Count("width or height of 0"), 1);
  // The lamp on tile (2, 2) is now outside the map: reported and brought to its only column.
  EXPECT_EQ(errors.Count("outside the map"), 1);
  EXPECT_EQ(errors.reports.size(), 2u);
  ASSERT_EQ(The_Current_Map.events.size(), 1u);
  EXPECT_EQ(The_Current_Map.events[0].x, 0);
  EXPECT_EQ(The_Current_Map.events[0].y, 4);
}

TEST_F(Live_Map_Test, TheFrameCounterWraps) {
  The_Current_Map.Setup(1);
  The_Current_Map.frame_counter = Map_Frame_Counter_Wrap - 1;
  Run_Game_Frames(1);
  EXPECT_EQ(The_Current_Map.frame_counter, 0);
}

TEST(Game_Character_Test, ChipKindComesFromTheFileName) {
  struct Chip_Case {
    const char* file;
    int kind;
  };
  const Chip_Case cases[] = {{"Hero.png", 0},  {"DoorT.png", 1}, {"DoorT.PNG", 1}, {"BigTX.png", 2},
                             {"One$.png", -1}, {"Doort.png", 0}, {"$TX.png", 2}};
  for (const Chip_Case& c : cases) {
    Game_Character ch;
    ch.Set_Graphic_File(c.file);
    EXPECT_EQ(ch.chip_kind, c.kind) << c.file;
  }
}

TEST(Game_Character_Test, OverlaySlotsAreClampedAndTrailingEmptyNamesTrimmed) {
  Game_Character ch;
  ch.Set_Overlay_Graphic("a.png", 0);
  ASSERT_EQ(ch.overlays.size(), 1u);
  ch.Set_Overlay_Graphic("e.png", 9);
  ASSERT_EQ(ch.overlays.size(), 5u);
  EXPECT_EQ(ch.overlays[4], "e.png");
  ch.Set_Overlay_Graphic("", 5);
  EXPECT_EQ(ch.overlays.size(), 1u);
  ch.Set_Overlay_Graphic("", 1);
  EXPECT_TRUE(ch.overlays.empty());
}

TEST(Game_Character_Test, AShakeAlternatesItsSignAndAnEndlessCountNeverEnds) {
  Game_Character ch;
  ch.Start_Shake(4, 0, 3, 0); // half period 0 is taken as 1
  EXPECT_EQ(ch.shake_half, 1);
  std::vector<int> signs;
  for (int i = 0; i < 8; ++i) {
    ch.Update_Effects();
    if (ch.shake_offset_x != 0) signs.push_back(ch.shake_offset_x > 0 ? 1 : -1);
  }
  EXPECT_EQ(signs, (std::vector<int>{1, -1, 1}));
  EXPECT_EQ(ch.shake_count, 0);

  ch.Start_Shake(4, 0, Endless_Shake_Count + 1, 1);
  for (int i = 0; i < 1000; ++i) ch.Update_Effects();
  EXPECT_GE(ch.shake_count, Endless_Shake_Count);
}

TEST(Game_Character_Test, AnOpacityChangeStartsFromTheValueShownNow) {
  Game_Character ch;
  ch.Start_Opacity_Change(-100, 10);
  for (int i = 0; i < 5; ++i) ch.Update_Effects();
  EXPECT_EQ(ch.Opacity_Change_Value(), -50);
  ch.Start_Opacity_Change(0, 4);
  EXPECT_EQ(ch.opacity_from, -50);
  for (int i = 0; i < 4; ++i) ch.Update_Effects();
  EXPECT_EQ(ch.Opacity_Change_Value(), 0);
}
