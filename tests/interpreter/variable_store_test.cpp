#include "catalog/message_catalog.h"
#include "data/common_event.h"
#include "data/data_messages.h"
#include "data/database.h"
#include "data/game_settings.h"
#include "interpreter_harness.h"
#include "map/current_map.h"
#include "map/game_character.h"
#include "shell/globals.h"
#include "support/database_writer.h"
#include "support/game_version.h"
#include "variables/variable_store.h"

namespace {

// A store with 5 normal variables, 3 in reserve set 1, four common events,
// a changeable database with a number and a string item, one map event and
// the player.
struct Variable_Store_Test : Interpreter_Test {
  void SetUp() override {
    Interpreter_Test::SetUp();
    Common_Events.Resize(4);
    The_Variable_Store.Reset();
    The_Variable_Store.Variable_Sets[0] = {10, 11, 12, 13, 14};
    The_Variable_Store.Variable_Sets[1] = {20, 21, 22};
    The_Changeable_Database = Database();
    Add_Db_Type(The_Changeable_Database, "Party", {{"Level", 1, 0}, {"Name", 2, 0}}, {"Hero"}, {{7}},
                {{"Ann"}});
    The_Current_Map.map_id = 2;
    The_Current_Map.events.resize(1);
    The_Current_Map.events[0].id = 3;
    The_Current_Map.events[0].x = 9; // half tiles
    The_Current_Map.events[0].graphic_file = "cat.png";
  }
};

enum Op { Read_N, Read_S, Write_N, Write_S };

struct Id_Case {
  Op op;
  int32_t id;
  int32_t number;   // read: expected; write: the value written
  const char* text; // read: expected; write: the text written
  int reports;
  int32_t check_id = 0; // after a write: this ID reads as `check`
  int32_t check = 0;
};

} // namespace

TEST_F(Variable_Store_Test, EveryRangeReadsWritesAndReportsAsItShould) {
  const Id_Case cases[] = {
      {Read_N, 999999, 999999, "", 0},
      {Read_N, -5, -5, "", 0},
      {Read_S, 999999, 0, "<<ERROR>>", 0},
      {Write_N, 12, 5, "", 0, 12, 12},
      {Read_N, 1000000, 0, "", 0},
      {Write_N, 1000031, 6, "", 0, 1000031, 6},
      {Read_N, 1500000, 0, "", 1},
      {Read_S, 1599999, 0, "<<ERROR>>", 1},
      {Write_N, 1500000, 1, "", 0},
      {Write_S, 1500000, 0, "x", 1},
      {Read_N, 1600003, 0, "", 0},
      {Read_S, 1600005, 0, "<<ERROR>>", 0},
      {Write_N, 1600003, 4, "", 0, 1600003, 0},
      {Read_N, 2000004, 14, "", 0},
      {Read_N, 2000005, 0, "", 0},
      {Read_S, 2000000, 0, "<<ERROR>>", 0},
      {Write_N, 2000004, -1, "", 0, 2000004, -1},
      {Write_N, 2000005, 1, "", 1, 2000005, 0},
      {Read_N, 2100002, 22, "", 0},
      {Write_N, 2100003, 1, "", 1},
      {Read_N, 2900000, 0, "", 0},
      {Write_N, 2900000, 1, "", 1},
      {Read_N, 3000000, -1, "", 1},
      {Write_N, 3000000, 1, "", 0},
      {Write_S, 3000010, 0, "ten", 0},
      {Read_S, 3000011, 0, "", 0},
      {Read_N, 4000000, 0, "", 0},
      {Read_S, 7999999, 0, "<<ERROR>>", 0},
      {Read_N, 8000000, 0, "", 0},
      {Write_N, 8000005, 3, "", 0},
      {Read_N, 9000001, -1, "", 0},
      {Read_N, 9100030, 4, "", 0},
      {Read_N, 9100032, 9, "", 0},
      {Read_S, 9100039, 0, "cat.png", 0},
      {Read_S, 9100031, 0, "<<ERROR>>", 0},
      {Read_N, 9100050, 0, "", 0},
      {Write_N, 9100032, 14, "", 0, 9100032, 14},
      {Write_N, 9100052, 14, "", 0, 9100052, 0},
      {Read_N, 9180060, -1, "", 0}, // party member 6: beyond the five followers
      {Read_N, 9190000, 0, "", 0},
      {Read_N, 9200000, 0, "", 0},
      {Read_N, 9900000, 0, "", 0},
      {Read_S, 9900000, 0, "", 0},
      {Read_N, 10000000, 0, "", 0},
      {Write_S, 15000307, 0, "seven", 0},
      {Read_S, 15000307, 0, "seven", 0},
      {Write_N, 15000307, 1, "", 1},
      {Write_N, 15000301, 8, "", 0, 15000301, 8},
      {Read_S, 15000301, 0, "<<ERROR>>", 0},
      {Write_S, 15000302, 0, "two", 1},
      {Read_N, 15999999, 0, "", 0},
      {Read_N, 16000000, 0, "", 0},
      {Read_N, 1100000000, 7, "", 0},
      {Read_S, 1100000001, 0, "Ann", 0},
      {Write_N, 1100000001, 3, "", 1},
      {Write_S, 1100000000, 0, "x", 1},
      {Write_N, 1100000000, 9, "", 0, 1100000000, 9},
      {Read_N, 1200000000, 0, "", 0},
      {Write_N, 1200000000, 1, "", 1},
      {Read_N, 1400000000, 0, "", 0},
      {Write_N, 2147483647, 1, "", 1},
      // String writes: ignored where nothing is stored, an error where a number is.
      {Write_S, 12, 0, "lost", 0},
      {Write_S, -5, 0, "lost", 0},
      {Write_S, 4000000, 0, "lost", 0},
      {Write_S, 5000000, 0, "lost", 0},
      {Write_S, 8000005, 0, "lost", 0},
      {Write_S, 9200000, 0, "lost", 0},
      {Write_S, 9899999, 0, "lost", 0},
      {Write_S, 10000000, 0, "lost", 0},
      {Write_S, 14999999, 0, "lost", 0},
      {Write_S, 16000000, 0, "lost", 0},
      {Write_S, 999999999, 0, "lost", 0},
      {Write_S, 1000031, 0, "lost", 1, 1000031, 6},
      {Write_S, 2000004, 0, "lost", 1, 2000004, -1},
      {Write_S, 9000000, 0, "lost", 1},
      {Write_S, 9100032, 0, "lost", 1, 9100032, 14},
      {Write_S, 1200000000, 0, "lost", 1},
      {Write_S, 1400000000, 0, "lost", 1},
  };
  Variable_Store& store = The_Variable_Store;
  for (const Id_Case& c : cases) {
    size_t before = errors.reports.size();
    switch (c.op) {
    case Read_N: EXPECT_EQ(store.Get_Number(c.id), c.number) << c.id; break;
    case Read_S: EXPECT_EQ(store.Get_String(c.id), c.text) << c.id; break;
    case Write_N: store.Set_Number(c.id, c.number); break;
    case Write_S: store.Set_String(c.id, 0, c.text); break;
    }
    EXPECT_EQ(errors.reports.size() - before, size_t(c.reports)) << c.id;
    if (c.check_id) {
      EXPECT_EQ(store.Get_Number(c.check_id), c.check) << c.id;
    }
  }
  EXPECT_EQ(store.String_Variables.size(), 11u);
  EXPECT_EQ(store.Variable_Sets[0].size(), 5u) << "sets never grow";
}

TEST_F(Variable_Store_Test, ErrorTextsNameTheSizeToAskFor) {
  The_Variable_Store.Set_Number(2000005, 1);
  The_Variable_Store.Set_Number(2100003, 1);
  ASSERT_EQ(errors.reports.size(), 2u);
  EXPECT_EQ(
      errors.reports[0].line2,
      Fill_Message(
          Message_Text(
              u"エラー：以下の変数の保存領域が確保されていません、通常変数のサイズを%d個に増やしてください"),
          {"6"}));
  EXPECT_EQ(errors.reports[0].line3, "2000005");
  EXPECT_EQ(errors.reports[1].line2,
            Fill_Message(Message_Text(u"エラー：以下の変数の保存領域が確保されていません、予備変数%"
                                      u"dのサイズを%d個に増やしてください"),
                         {"1", "4"}));
}

TEST_F(Variable_Store_Test, RandomNumbersStayInTheirRange) {
  for (int i = 0; i < 200; ++i) {
    int32_t v = The_Variable_Store.Get_Number(8000005);
    EXPECT_GE(v, 0);
    EXPECT_LE(v, 5);
  }
}

TEST_F(Variable_Store_Test, SetsAreSizedFromTheSystemDatabase) {
  Database system;
  for (int type = 0; type < 16; ++type) {
    std::vector<std::string> names(type == 14 ? 7 : type == 15 ? 2 : 0);
    Add_Db_Type(system, "t", {{"v", 1, 0}}, names, std::vector<std::vector<int32_t>>(names.size(), {0}), {});
  }
  The_System_Database = system;
  Variable_Store fresh;
  EXPECT_EQ(fresh.Variable_Sets.size(), 10u);
  EXPECT_EQ(fresh.Variable_Sets[0].size(), 7u);
  EXPECT_EQ(fresh.Variable_Sets[1].size(), 2u);
  EXPECT_EQ(fresh.Common_Self_Numbers.size(), 4u);
  The_System_Database.Set_Type_Count(15);
  EXPECT_TRUE(Variable_Store().Variable_Sets[0].empty()) << "fewer than 16 types: all sets empty";
}

TEST_F(Variable_Store_Test, ClassifyAndPointTo) {
  struct Case {
    int32_t id;
    bool number;
    bool addressable;
  };
  const Case cases[] = {
      {5, true, false},          {1600005, false, false},  {1600004, true, true},
      {2000004, true, true},     {2000005, true, false},   {3000000, false, false},
      {9100039, false, false},   {9900001, false, false},  {15000307, false, false},
      {15000301, true, true},    {1100000000, true, true}, {1100000001, false, false},
      {1200000000, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(The_Variable_Store.Classify_Id(c.id), c.number) << c.id;
    EXPECT_EQ(The_Variable_Store.Pointer_To(c.id, 1) != nullptr, c.addressable) << c.id;
  }
  *The_Variable_Store.Pointer_To(2000001) = 99;
  EXPECT_EQ(The_Variable_Store.Get_Number(2000001), 99);
}

TEST_F(Variable_Store_Test, OperandFormsFollowTheRunningEvent) {
  Event_Interpreter e;
  e.Map_Event_Id = 3;
  e.Common_Event_Id = 2;
  e.Start_Map_Id = 2;
  e.Trace_Number_Store(1100004, 40); // self variable 4 of event 3
  e.Trace_Number_Store(1600010, 50); // slot 10 of common event 2
  e.Trace_Number_Store(9190002, 12); // attribute 2 of event 3
  EXPECT_EQ(The_Variable_Store.Get_Number(1000034), 40);
  EXPECT_EQ(The_Variable_Store.Get_Number(15000210), 50);
  EXPECT_EQ(The_Current_Map.events[0].x, 12);
  EXPECT_EQ(e.Read_Number(1100004), 40);
  EXPECT_EQ(e.Read_Number(1600010), 50);
  EXPECT_EQ(e.Read_Number(9190000), 6);
  EXPECT_EQ(e.Read_String(9190009), "cat.png");
  e.Map_Event_Id = -1;
  e.Trace_Number_Store(1100004, 1);
  ASSERT_EQ(errors.reports.size(), 1u);
  EXPECT_EQ(errors.reports[0].line1,
            Fill_Message(
                Message_Text(
                    u"マップEvのセルフ変数に格納しようとしましたが、呼出元マップEvがありませんでした => %d"),
                {"1100004"}));
  e.Trace_String_Store(1100004, "x"); // not rewritten: a self variable holds no string
  EXPECT_EQ(errors.reports.size(), 2u);
}

// A common event started on map 5 goes on after the game has entered map 2:
// below version 317 its self-variable reads and writes address the events
// of the map it started on, from 317 those of the current map. A map
// event's script always addresses its own map.
TEST_F(Variable_Store_Test, SelfVariablesOfCommonEventsFollowTheGameVersion) {
  struct Case {
    int version;
    int common_event;
    int32_t read; // self variable 0 of event 1
    size_t written_map;
  };
  const Case cases[] = {{316, 1, 55, 5}, {317, 1, 22, 2}, {317, -1, 55, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.version) + (c.common_event < 0 ? " map event" : " common event"));
    ASSERT_TRUE(Read_Game_Dat_Version(c.version));
    The_Variable_Store.Map_Self_Variables.clear();
    The_Variable_Store.Variable_Sets[0].assign(5, 0);
    Use_Blank_Map(5, 10, 10);
    The_Variable_Store.Set_Number(1000010, 55);
    Use_Blank_Map(2, 10, 10);
    The_Variable_Store.Set_Number(1000010, 22);
    Use_Blank_Map(5, 10, 10);
    // The script waits a frame, in which the game enters map 2.
    Start_Main(Script().Wait(1).Set(2000000, 1000010).Set(1000011, 7).End(), c.common_event < 0 ? 1 : -1,
               c.common_event);
    Run_Frames(1);
    Use_Blank_Map(2, 10, 10);
    Run_Frames(2);
    EXPECT_EQ(Var(0), c.read);
    // Self variable 1 of event 1 on each map: 7 on the one written, 0 on the other.
    auto written = [](size_t map) {
      const auto& maps = The_Variable_Store.Map_Self_Variables;
      return map < maps.size() && maps[map].size() > 1 && maps[map][1].size() > 1 ? maps[map][1][1] : 0;
    };
    EXPECT_EQ(written(c.written_map), 7);
    EXPECT_EQ(written(c.written_map == 5 ? 2 : 5), 0);
    EXPECT_EQ(The_Variable_Store.Self_Map_Id, -1);
  }
}

// Below version 319 a script that reads a changeable-database row beyond
// the type's rows grows the type to that row; from 319 reads never grow it.
TEST_F(Variable_Store_Test, ReadsBeyondTheRowsGrowTheTypeBelowVersion319) {
  struct Case {
    int version;
    int32_t rows_after_number, rows_after_text; // of type 0
  };
  const Case cases[] = {{318, 4, 6}, {319, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    ASSERT_TRUE(Read_Game_Dat_Version(c.version));
    The_Changeable_Database.Set_Data_Count(0, 1);
    const int32_t level_of_row_3 = Cell_Base_Changeable + 3 * 100,
                  name_of_row_5 = Cell_Base_Changeable + 5 * 100 + 1;
    // A number read by the variable command, then a text read by the string command.
    Start_Main(Script().Set(2000000, level_of_row_3).Wait(1).Add(122, 0, {3000000, 1, name_of_row_5}).End());
    Run_Frames(1);
    EXPECT_EQ(The_Changeable_Database.Data_Count(0), c.rows_after_number);
    EXPECT_EQ(Var(0), 0);
    Run_Frames(2);
    EXPECT_EQ(The_Changeable_Database.Data_Count(0), c.rows_after_text);
  }
}

TEST_F(Variable_Store_Test, DirectionsWrittenByScripts) {
  struct Case {
    int32_t value;
    bool eight_way;
    bool player;
    int expected;
  };
  const Case cases[] = {
      {5, true, false, 2}, {0, true, false, 1},  {0, false, false, 2}, {-3, true, false, 1},
      {9, true, false, 9}, {9, false, false, 2}, {12, true, false, 9}, {4, false, false, 4},
      {7, false, true, 8}, {3, false, true, 2},  {1, false, true, 2},  {9, false, true, 8},
      {9, true, true, 9},
  };
  for (const Case& c : cases) {
    Game_Character& who =
        c.player ? static_cast<Game_Character&>(The_Game_Player) : The_Current_Map.events[0];
    who.eight_way_graphic = c.eight_way;
    The_Variable_Store.Set_Number(c.player ? 9180006 : 9100036, c.value);
    EXPECT_EQ(who.direction, c.expected) << c.value << (c.player ? " player" : " event");
  }
}

TEST_F(Variable_Store_Test, TargetCharacterReadsItsOperandFirst) {
  Event_Interpreter e;
  The_Variable_Store.Set_Number(2000000, -2);
  EXPECT_EQ(e.Target_Character(2000000), &The_Game_Player);
  EXPECT_EQ(e.Target_Character(-8), nullptr);
  EXPECT_EQ(e.Target_Character(-3), &The_Game_Player.followers[0]);
  EXPECT_EQ(e.Target_Character(-7), &The_Game_Player.followers[4]);
  EXPECT_EQ(e.Target_Character(-1), nullptr) << "no map event";
  EXPECT_EQ(e.Target_Character(3), &The_Current_Map.events[0]);
  EXPECT_EQ(e.Target_Character(4), nullptr);
  e.Map_Event_Id = 3;
  EXPECT_EQ(e.Target_Character(-1), &The_Current_Map.events[0]);
}

// The party's attributes 0..8 read and write the player and the followers
// with a graphic; the shadow number (5) written by a script stays over the
// next frame, and a member beyond the followers with a graphic reads -1 and
// takes no writes.
TEST_F(Variable_Store_Test, PartyAttributesOfThePlayerAndTheFollowers) {
  // An open field, so that the pixel moves of attributes 7 and 8 pass.
  The_Current_Map.map_data.info.width = 20, The_Current_Map.map_data.info.height = 15;
  The_Current_Map.map_data.Init_Layers();
  The_Current_Map.tile_flags.assign(64, 0);
  // Member 2 (the first follower) gets a graphic as a game gives it one.
  Start_Main(Script().Add(270, 0, {2, 2}, {"cat.png"}).End());
  Run_Frames(1);
  ASSERT_EQ(The_Game_Player.followers[0].graphic_file, "cat.png");
  struct Case {
    int32_t attribute, written;
    int32_t read_attribute, read;
  };
  const Case cases[] = {
      {2, 7, 2, 7},   {2, 7, 0, 3}, {0, 4, 2, 8}, {3, 5, 1, 2}, {1, 6, 3, 12},
      {4, 12, 4, 12}, {5, 3, 5, 3}, {6, 4, 6, 4}, {7, 5, 7, 5}, {8, 6, 8, 6},
  };
  Variable_Store& store = The_Variable_Store;
  for (int member : {0, 1}) {
    const int32_t base = 9180000 + 10 * member;
    for (const Case& c : cases) {
      store.Set_Number(base + c.attribute, c.written);
      EXPECT_EQ(store.Get_Number(base + c.read_attribute), c.read)
          << "member " << member << " attribute " << c.attribute << " read as " << c.read_attribute;
    }
  }
  // The next frame's player update sets the shadows again from what the script wrote.
  store.Set_Number(9180005, 7);
  store.Set_Number(9180015, 9);
  The_Game_Player.Update_Input(0, 1);
  EXPECT_EQ(store.Get_Number(9180005), 7) << "the player's shadow";
  EXPECT_EQ(store.Get_Number(9180015), 9) << "the first follower's shadow";
  // One follower: the second reads -1 and is not written.
  EXPECT_EQ(store.Get_Number(9180020), -1);
  store.Set_Number(9180022, 9);
  EXPECT_EQ(The_Game_Player.followers[1].x, 0);
  EXPECT_TRUE(errors.reports.empty());
}
