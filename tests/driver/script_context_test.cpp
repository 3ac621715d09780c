// The map whose self variables a command's text reads, in a running game: a
// map event's script moves the player to another map and goes on there.
// The sound command's file name reads the map the player now stands on; the
// other commands read the map their script started on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../platform/sound_fixtures.h"
#include "map/current_map.h"
#include "map/game_character.h"
#include "pictures/picture_list.h"
#include "pictures/screen_state.h"
#include "platform/window.h"
#include "shell/error_display.h"
#include "shell/globals.h"
#include "support/event_writer.h"
#include "support/game_fixture.h"
#include "support/image_bytes.h"
#include "variables/variable_store.h"

namespace {

constexpr int32_t Own_Self_0 = 1100000;   // the running map event's self variable 0
constexpr int32_t Done = 2000000;         // set when the script has run its commands
constexpr int32_t Label_Result = 2000001; // set after the label the jump found
constexpr int32_t Call_Result = 2000002;  // set by the common event called by name

std::vector<std::string> Reports;
void Record_Report(const std::string& line1, const std::string& line2, const std::string& line3) {
  Reports.push_back(line1 + "\n" + line2 + "\n" + line3);
}

Event_Condition While_Variable_Is(int32_t variable, int32_t value, int trigger) {
  Event_Condition c;
  c.trigger = uint8_t(trigger);
  c.ops[0] = uint8_t(0x01 | (2 << 4)); // equal
  c.left[0] = variable;
  c.right[0] = value;
  return c;
}

Map_Data Map_With_Event_5(Event_Page page) {
  Map_Data map;
  map.Init_Layers();
  page.commands.push_back(Make_Event_Command(Event_Command_End_Code));
  Map_Event_Data e;
  e.head.id = 5;
  e.head.x = 4, e.head.y = 4;
  e.pages = {page};
  e.head.page_count = 1;
  // Events 0..4 stand before it, so that event 5 is not the map's first.
  for (int id = 0; id < 5; ++id) {
    Map_Event_Data other;
    other.head.id = id;
    other.head.x = id, other.head.y = 1;
    map.events.push_back(other);
  }
  map.events.push_back(e);
  map.info.event_count = int32_t(map.events.size());
  return map;
}

struct Script_Context_Test : Game_Folder_Test {
  // Maps 3 (the start) and 7, each with an event 5. On map 7 it keeps its
  // self variable 0 at 777 (a parallel page). On map 3 it starts by itself:
  // its self variable 0 := 333, a transfer to map 7, then `commands`.
  void Write_Game(const std::vector<Event_Command>& commands) {
    Write_Minimal_Game();
    if (HasFatalFailure()) return;
    std::vector<std::string> maps(8, "MapData/Seven.mps");
    maps[3] = "MapData/Three.mps";
    const Database system = Maps_System_Database(maps, 3, 2, 3);
    ASSERT_TRUE(Write_Database_Pair(folder, "BasicData/SysDataBase", system));

    Event_Page start;
    start.conditions = While_Variable_Is(Done, 0, 1); // automatic, once
    start.commands = {Make_Event_Command(121, {Own_Self_0, 333, 0, 0}),
                      Make_Event_Command(130, {-1, 2, 2, 7}), Make_Event_Command(180, {5})};
    start.commands.insert(start.commands.end(), commands.begin(), commands.end());
    start.commands.push_back(Make_Event_Command(121, {Done, 1, 0, 0}));
    ASSERT_TRUE(Write_Map_File(folder + "Data/MapData/Three.mps", Map_With_Event_5(start)));
    Event_Page keeper;
    keeper.conditions.trigger = 2; // parallel
    keeper.commands = {Make_Event_Command(121, {Own_Self_0, 777, 0, 0})};
    ASSERT_TRUE(Write_Map_File(folder + "Data/MapData/Seven.mps", Map_With_Event_5(keeper)));

    // Common events called by name: "C333" and "C777" leave their number.
    Common_Event_List list;
    list.Resize(2);
    for (int i = 0; i < 2; ++i) {
      const int32_t n = i == 0 ? 333 : 777;
      list[i].name = "C" + std::to_string(n);
      list[i].commands = {Make_Event_Command(121, {Call_Result, n, 0, 0}),
                          Make_Event_Command(Event_Command_End_Code)};
    }
    ASSERT_TRUE(Write_Common_Event_Dat(folder + "Data/BasicData/CommonEvent.dat", list));
    for (const char* name : {"Chara333.png", "Chara777.png"})
      ASSERT_TRUE(Write_Fixture_File(folder + "Data/" + name,
                                     Png_Bytes(24, 32, 8, 2, std::vector<uint8_t>(32 * (1 + 24 * 3), 0))));
    for (const char* name : {"bgm333.wav", "bgm777.wav"})
      ASSERT_TRUE(Write_Fixture_File(
          folder + "Data/" + name, sound_fixture::Wav(sound_fixture::Sine(441, 44100, 440, 0.2), 44100, 1)));
  }

  // Plays the game until the script is done (or 600 frames); what each
  // command left, read as the script ends.
  struct Seen {
    int frames = 0;
    int32_t map = -1;
    std::string music, picture, graphic;
    int32_t label = 0, call = 0;
    int32_t here = 0; // self variable 0 of event 5 of the map the player is on
  };
  static Seen seen;
  Seen Play() {
    seen = Seen();
    Reports.clear();
    Set_Error_Report_Listener(Record_Report);
    Frame_Loop_Test_Hook = [] {
      ++seen.frames;
      if (The_Variable_Store.Get_Number(Done) == 1 || seen.frames >= 600) {
        seen.map = The_Current_Map.map_id;
        seen.music = The_Screen_State.bgm_name;
        seen.picture = Get_Picture_Name(1);
        seen.graphic = The_Game_Player.graphic_file;
        seen.label = The_Variable_Store.Get_Number(Label_Result);
        seen.call = The_Variable_Store.Get_Number(Call_Result);
        seen.here = The_Variable_Store.Get_Number(1000050);
        Window_Test_Request_Close();
      }
    };
    EXPECT_EQ(Run_Game(), 0);
    Set_Error_Report_Listener(nullptr);
    return seen;
  }
};
Script_Context_Test::Seen Script_Context_Test::seen;

} // namespace

TEST_F(Script_Context_Test, TheSoundReadsTheMapOfThePlayerAndTheOtherCommandsTheMapOfTheScript) {
  struct Case {
    const char* command;
    std::vector<Event_Command> commands;
    std::string Seen::*text = nullptr;
    int32_t Seen::*number = nullptr;
    std::string text_wanted;
    int32_t number_wanted = 0;
  };
  const std::vector<int32_t> string_picture = {2 << 4, 1, 0,        1, 1, 1, 255, 12, 34, 100,
                                               0,      0, 0x646464, 0, 0, 0, 0,   0,  77};
  const Case cases[] = {
      {"140 music by file name",
       {Make_Event_Command(140, {(2 << 24), 0, 0, 0, 0, 0, 0}, {"bgm\\self[0].wav"})},
       &Seen::music,
       nullptr,
       "bgm777.wav"},
      {"150 string picture",
       {Make_Event_Command(150, string_picture, {"HP \\self[0]"})},
       &Seen::picture,
       nullptr,
       "HP 333"},
      {"213 label name",
       {Make_Event_Command(213, {}, {"L\\self[0]"}), Make_Event_Command(212, {}, {"L777"}),
        Make_Event_Command(121, {Label_Result, 777, 0, 0}), Make_Event_Command(213, {}, {"Next"}),
        Make_Event_Command(212, {}, {"L333"}), Make_Event_Command(121, {Label_Result, 333, 0, 0}),
        Make_Event_Command(212, {}, {"Next"})},
       nullptr,
       &Seen::label,
       "",
       333},
      {"290 character graphic",
       {Make_Event_Command(290, {1 | (50 << 4), 0, -2, 0, 0, 0, 0}, {"Chara\\self[0].png"})},
       &Seen::graphic,
       nullptr,
       "Chara333.png"},
      {"300 common event by name",
       {Make_Event_Command(300, {0, 1 << 8}, {"C\\self[0]"})},
       nullptr,
       &Seen::call,
       "",
       333},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    TearDown();
    SetUp();
    Write_Game(c.commands);
    if (HasFatalFailure()) return;
    const Seen s = Play();
    ASSERT_LT(s.frames, 600) << "the script ran to its end";
    EXPECT_EQ(s.map, 7) << "the player was moved on";
    EXPECT_EQ(s.here, 777) << "event 5 of map 7 holds its own value";
    if (c.text) EXPECT_EQ(s.*c.text, c.text_wanted);
    if (c.number) EXPECT_EQ(s.*c.number, c.number_wanted);
    for (const std::string& report : Reports) ADD_FAILURE() << report;
  }
}
