// Characters' graphic names that the running game sets count in the strings'
// total, whichever command sets them: a move route's graphic command, the
// effect command's graphic and overlay, the party command, the followers'
// system strings and the characters' graphic strings.
#include <functional>
#include <string>

#include "catalog/message_catalog.h"
#include "data/database.h"
#include "interpreter_harness.h"
#include "map/current_map.h"
#include "map/game_character.h"
#include "shell/globals.h"
#include "support/database_writer.h"
#include "variables/variable_store.h"

namespace {

constexpr int32_t S1 = 3000001, S2 = 3000002;
constexpr int32_t Route_Name_Cell = 1308000100; // system database type 8, row 1, item 0
constexpr size_t Long = 1000u << 14;            // 16,384,000 bytes

// Command 122 "target := string 0".
Script& Store_Text(Script& s, int32_t target, const std::string& text) {
  return s.Add(122, 0, {target, 0, 0}, {text});
}

struct Graphic_Name_Total_Test : Interpreter_Test {
  void SetUp() override {
    Interpreter_Test::SetUp();
    // The game's data: type 8 of the system database names the graphics of
    // the move routes' graphic command; map 1 holds events 1 and 2.
    Database system;
    for (int type = 0; type < 8; ++type) Add_Db_Type(system, "type" + std::to_string(type), {}, {}, {}, {});
    Add_Db_Type(system, "Graphics", {{"File", 2, 0}}, {"walker", "long"}, {},
                {{"CharaChip/walker.png"}, {"CharaChip/walker.png"}});
    The_System_Database = system;
    Use_Blank_Map(1, 20, 15);
    for (int id : {1, 2}) {
      Map_Event_Data event;
      event.head.id = id;
      event.head.x = 2 * id, event.head.y = 3;
      event.head.page_count = 1;
      Event_Page page;
      page.graphic.file = "CharaChip/walker.png";
      page.commands = Script().End().commands;
      event.pages = {page};
      The_Current_Map.map_data.events.push_back(event);
      The_Current_Map.events.emplace_back(1, event);
    }
  }
  void Run(const Script& script, int frames = 1) {
    Start_Main(script);
    Run_Frames(frames);
  }
};

// A name of 1,000 bytes in five folders, each part short enough for a file name.
std::string Long_Graphic_Name(char letter) {
  std::string name = "CharaChip/";
  for (int part = 0; part < 4; ++part) name += std::string(240, letter) + "/";
  name += std::string(1000 - name.size() - 4, letter) + ".png";
  return name;
}

} // namespace

// With the strings' total within a few hundred bytes of its limit, every way
// a script gives a character a graphic name refuses a name of 1,000 bytes and
// leaves the graphic as it was; once a long string is let go, the same
// command sets it. Only the first refusal of the run is reported.
TEST_F(Graphic_Name_Total_Test, EveryScriptGraphicNameIsHeldToTheTotal) {
  Game_Player& player = The_Game_Player;
  auto event = [](int id) -> Game_Character& { return *The_Current_Map.Find_Event(id); };
  struct Case {
    const char* name;
    std::function<Script(const std::string& name)> script;
    std::function<std::string()> graphic;
    int frames = 1;
  };
  const Case cases[] = {
      {"move route graphic command 44 on event 1",
       [](const std::string&) {
         Move_Command graphic;
         graphic.code = 44;
         graphic.args = {1}; // the row
         Move_Route route;
         route.commands = {graphic};
         Script s;
         s.Add(201, 0, {1}).commands.back().route = {route};
         return s.End();
       },
       [&] { return event(1).graphic_file; }, 3},
      {"effect 50 on follower 3",
       [](const std::string& name) {
         return Script().Add(290, 0, {1 | 50 << 4, 0, -5, 0, 0, 0, 0}, {name}).End();
       },
       [&] { return player.followers[2].graphic_file; }},
      {"effect 51 on the player's overlay 2",
       [](const std::string& name) {
         return Script().Add(290, 0, {1 | 51 << 4, 0, -2, 0, 2, 0, 0}, {name}).End();
       },
       [&] { return player.overlays.size() > 1 ? player.overlays[1] : std::string(); }},
      {"party member 3 (270)",
       [](const std::string& name) {
         return Script().Add(270, 0, {2, 3, 0}, {name}).End();
       },
       [&] { return player.followers[1].graphic_file; }},
      {"system string 11 (follower 1)",
       [](const std::string& name) {
         Script s;
         return Store_Text(s, 9900011, name).End();
       },
       [&] { return player.followers[0].graphic_file; }},
      {"the player's graphic string 9,180,009",
       [](const std::string& name) {
         Script s;
         return Store_Text(s, 9180009, name).End();
       },
       [&] { return player.graphic_file; }},
      {"event 2's graphic string 9,100,029",
       [](const std::string& name) {
         Script s;
         return Store_Text(s, 9100029, name).End();
       },
       [&] { return event(2).graphic_file; }},
  };
  const std::string route_name = Long_Graphic_Name('r');
  // The game keeps the route's long name in its database, then sixteen
  // strings of 15.6 MiB: S1 doubled from 1,000 letters, and fifteen copies.
  Script fill;
  Store_Text(fill, Route_Name_Cell, route_name);
  Store_Text(fill, S1, std::string(1000, 'x')).Loop_Count(14).Add(122, 1, {S1, 1 | 1 << 8, S1}).Loop_End();
  for (int32_t id = 3000010; id < 3000010 + 15; ++id) fill.Add(122, 0, {id, 1, S1});
  Run(fill.End());
  ASSERT_EQ(The_Variable_Store.Get_String(3000024).size(), Long);
  ASSERT_EQ(The_System_Database.Read_String(8, 1, 0), route_name);
  ASSERT_TRUE(errors.reports.empty());
  // A copy of S1 in S2 is refused, with the report of the total it would
  // have made: what is left for a string is read from it.
  Run(Script().Add(122, 0, {S2, 1, S1}).End());
  EXPECT_TRUE(The_Variable_Store.Get_String(S2).empty());
  ASSERT_EQ(errors.reports.size(), 1u);
  const std::string total_text = Message_Text(
      u"スクリプトの文字列が合わせて大きすぎます（%d バイト）。合わせて %d バイトを超える文字列は持てません");
  const std::string prefix = total_text.substr(0, total_text.find("%d"));
  const std::string& report = errors.reports[0].line1;
  ASSERT_EQ(report.compare(0, prefix.size(), prefix), 0) << report;
  const size_t total = std::stoull(report.substr(prefix.size()));
  ASSERT_GT(total, Held_Strings_Limit);
  ASSERT_LT(total - Long, Held_Strings_Limit - 10000);
  const size_t room = Held_Strings_Limit - (total - Long);
  // S2 takes all but 300 bytes of it, less 1,000 bytes for every name set since.
  constexpr size_t Left = 300;
  size_t set_since = 0;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    Script squeeze;
    Run(Store_Text(squeeze, S2, std::string(room - Left - set_since, 'y')).End());
    ASSERT_EQ(The_Variable_Store.Get_String(S2).size(), room - Left - set_since) << c.name;
    const std::string name = i == 0 ? route_name : Long_Graphic_Name(char('a' + i));
    ASSERT_EQ(name.size(), 1000u);
    const std::string before = c.graphic();
    Run(c.script(name), c.frames);
    EXPECT_EQ(c.graphic(), before) << c.name << ": refused";
    Script let_go;
    Run(Store_Text(let_go, S2, "").End());
    Run(c.script(name), c.frames);
    EXPECT_EQ(c.graphic(), name) << c.name << ": set once there is room";
    set_since += 1000;
  }
  EXPECT_EQ(errors.reports.size(), 1u);
}
