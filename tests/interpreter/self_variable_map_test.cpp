// The map whose self variables a script's reads and stores address, in a
// running game: a map event's script started on map 5 goes on after the game
// has entered map 2, and another script then adds to a self variable of the
// current map. Whatever the first script read or stored last, the other one
// addresses its own map.

#include <string>
#include <vector>

#include "data/common_event.h"
#include "data/database.h"
#include "data/save_manager.h"
#include "map/current_map.h"
#include "scripted_input.h"
#include "shell/globals.h"
#include "shell/runtime_state.h"
#include "support/game_version.h"
#include "support/live_map_screen.h"
#include "support/map_writer.h"
#include "variables/variable_store.h"

namespace {

constexpr int32_t Self_1 = 1100001;         // self variable 1 of the running map event
constexpr int32_t Self_2 = 1100002;         // self variable 2 of the running map event
constexpr int32_t Current_Self_1 = 1000011; // self variable 1 of event 1 of the current map
constexpr int32_t Go = 2000001;             // the parallel common event runs while it is 1
constexpr int32_t Step_Mark = 2000002;      // 1 once the first script is at its access
constexpr int32_t Seen = 2000003;           // the mark as the other script found it
constexpr int32_t Number = 2000010, Other_Number = 2000011, Source_Id = 2000012;
constexpr int32_t S0 = 3000000, S1 = 3000001, Save_Name = 3000002;

// Common event 0, the other script: parallel while Go is 1, and callable.
// Self variable 1 of event 1 of the current map += 1, the mark taken, Go := 0.
Common_Event Adder() {
  Common_Event adder;
  adder.start = 0x22; // parallel while the variable equals the value
  adder.condition_variable = Go;
  adder.condition_value = 1;
  adder.commands = Script().Add_To(Current_Self_1, 1).Set(Seen, Step_Mark).Set(Go, 0).End().commands;
  return adder;
}

struct Self_Variable_Map_Test : Scripted_Input_Test, Live_Map_Screen {
  void SetUp() override {
    Scripted_Input_Test::SetUp();
    Make_Game_Folder("self_variable_map");
    Map_Data blank;
    blank.info.width = 20, blank.info.height = 15;
    blank.Init_Layers();
    ASSERT_TRUE(Write_Map_File(folder + "Data/MapData/Blank.mps", blank));
    // Map 3 holds event 1: facing down, and up on its second page, which
    // shows while its self variable 0 is 1.
    Map_Data field = blank;
    Map_Event_Data turner;
    turner.head.id = 1, turner.head.name = "turner", turner.head.x = 10, turner.head.y = 10;
    turner.pages.resize(2);
    turner.pages[1].graphic.direction = 8;
    turner.pages[1].conditions.ops[0] = 0x01 | 2 << 4; // =
    turner.pages[1].conditions.left[0] = 1000000;      // its own self variable 0
    turner.pages[1].conditions.right[0] = 1;
    turner.head.page_count = 2;
    field.events = {turner};
    ASSERT_TRUE(Write_Map_File(folder + "Data/MapData/Field.mps", field));
    // Maps 0 to 5 read the blank map, map 3 the field.
    std::vector<std::string> files(6, "MapData/Blank.mps");
    files[3] = "MapData/Field.mps";
    The_System_Database = Map_Files_Database(std::vector<std::string>(6, "map"), files);
    Common_Events.Resize(1);
    Common_Events[0] = Adder();
    The_Variable_Store.Reset();
    The_Variable_Store.Variable_Sets[0].assign(100, 0);
    The_Variable_Store.String_Variables.assign(4, std::string());
    The_Save_Manager = Save_Manager();
    Runtime_State& rs = The_Runtime_State;
    rs.target_map = 2, rs.target_x = 4, rs.target_y = 4;
    Open_Screen(0);
  }
  void TearDown() override {
    Close();
    The_Save_Manager = Save_Manager();
    Scripted_Input_Test::TearDown();
  }

  // Map event 1 of the current map runs `script` in the main interpreter
  // until it has ended (or 60 frames).
  void Run_As_Event_1(const Script& script) {
    Start_Main(script, 1);
    for (int i = 0; i < 60 && Main().Is_Running(); ++i) Step();
  }
  // Self variable 1 of event 1 of map `map`.
  static int32_t Self_1_On(size_t map) {
    const auto& maps = The_Variable_Store.Map_Self_Variables;
    return map < maps.size() && maps[map].size() > 1 && maps[map][1].size() > 1 ? maps[map][1][1] : 0;
  }
};

struct Access_Case {
  const char* name;
  Script access; // what the first script does last before the other script runs
  bool called;   // the other script is called by the first (210), else it runs in parallel
};

std::vector<Access_Case> Access_Cases() {
  constexpr int32_t Literal_Right = 16; // 111: the right operand is the number itself
  return {
      {"number read", Script().Set(Number, Self_2), false},
      {"number store", Script().Set(Self_2, 7), false},
      {"string read", Script().Add(122, 0, {S1, 1, S0}), false},
      {"string store", Script().Add(122, 0, {S0, 0, 0}, {"stored"}), false},
      {"append of the command's text", Script().Add(122, 0, {S0, 1 << 8, 0}, {"+"}), false},
      {"append of a variable read in place", Script().Add(122, 0, {S0, 1 | 1 << 8, S1}), false},
      {"text that reads a self variable", Script().Add(122, 0, {S0, 0, 0}, {"\\self[2]"}), false},
      {"number condition, left side", Script().Add(111, 0, {1, Number, 5, 2 | Literal_Right}), false},
      {"number condition, right side", Script().Add(111, 0, {1, Number, Other_Number, 2}), false},
      {"string condition, left side", Script().Add(112, 0, {1, S0}, {"text"}), false},
      {"string condition, right side", Script().Add(112, 0, {1, S0 | 1 << 24, S1}), false},
      {"string condition, then a call", Script().Add(112, 0, {1, S0}, {"text"}).Add(210, 0, {500000, 0}),
       true},
      {"string operation, source read by its number", Script().Add(122, 0, {S0, 2, Source_Id}), false},
      {"text file written under the source's name", Script().Add(122, 0, {S0, 1 | 6 << 8, S1}), false},
      {"text entry that starts with the target's text", Script().Add(122, 0, {S0, 3 | 0x2000, 10}), false},
      {"save value read from a save named by a string", Script().Add(221, 0, {Number, Save_Name, 2000005}),
       false},
      {"save value written from a string", Script().Add(222, 0, {S0, 1, 3000003}), false},
  };
}

} // namespace

// Self variable 1 of event 1 is 3 on map 2 and 40 on map 5. The script of
// event 1 of map 5 moves the game to map 2 and goes on there; it makes one
// access of each kind, and the common event that runs next (in parallel, or
// called) adds 1 to self variable 1 of event 1 of the current map: map 2's
// becomes 4, map 5's stays 40. Below version 317 the common event addresses
// the map it started on, which is map 2 as well.
TEST_F(Self_Variable_Map_Test, NoAccessLeavesItsMapToTheNextScript) {
  for (int version : {316, 317}) {
    for (const Access_Case& c : Access_Cases()) {
      SCOPED_TRACE(std::string(c.name) + " at version " + std::to_string(version));
      TearDown();
      SetUp();
      ASSERT_TRUE(Read_Game_Dat_Version(version));
      Step(); // the game starts on map 2
      ASSERT_EQ(The_Current_Map.map_id, 2);
      Run_As_Event_1(Script().Set(Self_1, 3).Add(130, 0, {-1, 4, 4, 5}).End());
      ASSERT_EQ(The_Current_Map.map_id, 5);
      Script script;
      script.Set(Self_1, 40)
          .Set(Self_2, 6)
          .Set(Number, 5)
          .Set(Other_Number, 5)
          .Add(121, 0, {Source_Id, S1, 0, 4}) // the number 3,000,001
          .Add(122, 0, {S0, 0, 0}, {"text"})
          .Add(122, 0, {S1, 0, 0}, {"written.txt"})
          .Add(122, 0, {Save_Name, 0, 0}, {"Save/Named.sav"})
          .Add(130, 0, {-1, 4, 4, 2})
          .Wait(2);
      // The parallel common event starts at the next frame's refresh, and
      // runs after this script in the frame this script makes its access.
      if (!c.called) script.Set(Go, 1).Wait(1);
      script.Set(Step_Mark, 1);
      script.commands.insert(script.commands.end(), c.access.commands.begin(), c.access.commands.end());
      Start_Main(script.Wait(3).End(), 1);
      Steps(12);
      EXPECT_EQ(The_Current_Map.map_id, 2);
      EXPECT_EQ(The_Variable_Store.Get_Number(Seen), 1) << "the other script ran after the access";
      EXPECT_EQ(Self_1_On(2), 4);
      EXPECT_EQ(Self_1_On(5), 40);
      EXPECT_EQ(The_Variable_Store.Self_Map_Id, -1);
      Input_Script_Set_Key(Key_Return, true); // an open entry ends
      Step();
      Input_Script_Set_Key(Key_Return, false);
      Steps(5);
      EXPECT_FALSE(Main().Is_Running());
      EXPECT_TRUE(errors.reports.empty()) << errors.reports.front().All();
    }
  }
}

// An event's page is chosen by its self variables on the map it stands on.
// A script started on map 5, where self variable 0 of event 1 is 1, goes on
// on map 3, where it is 0, and turns event 1 of map 3 to the left: the store
// of the direction looks at the event's pages again, on map 3, so the event
// keeps its first page, and the turn, when the map's pages are looked at
// next.
TEST_F(Self_Variable_Map_Test, AStoreThatLooksAtPagesReadsThemOnTheCurrentMap) {
  constexpr int32_t Self_0 = 1100000, Event_1_Direction = 9100016;
  for (int version : {316, 317}) {
    SCOPED_TRACE("version " + std::to_string(version));
    TearDown();
    SetUp();
    ASSERT_TRUE(Read_Game_Dat_Version(version));
    Step(); // the game starts on map 2
    Run_As_Event_1(Script().Add(130, 0, {-1, 4, 4, 5}).End());
    ASSERT_EQ(The_Current_Map.map_id, 5);
    Start_Main(Script()
                   .Set(Self_0, 1)
                   .Add(130, 0, {-1, 4, 4, 3})
                   .Wait(2)
                   .Set(Number, Event_1_Direction) // the direction on arrival
                   .Set(Event_1_Direction, 4)
                   .Wait(3)
                   .End(),
               1);
    Steps(12);
    ASSERT_EQ(The_Current_Map.map_id, 3);
    EXPECT_FALSE(Main().Is_Running());
    EXPECT_EQ(The_Variable_Store.Get_Number(Number), 2) << "event 1 arrived on its first page";
    const Game_Event* turner = The_Current_Map.Find_Event(1);
    ASSERT_NE(turner, nullptr);
    EXPECT_EQ(turner->direction, 4);
    EXPECT_EQ(The_Variable_Store.Get_Number(Event_1_Direction), 4);
    EXPECT_EQ(The_Variable_Store.Self_Map_Id, -1);
    EXPECT_TRUE(errors.reports.empty()) << errors.reports.front().All();
  }
}
