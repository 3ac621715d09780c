// A map event that the player starts with the action key turns to the player
// for its script and turns back when the main script ends, however it ends;
// the end of a called event's script or of a parallel common event's script
// leaves it turned.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/game_settings.h"
#include "map/current_map.h"
#include "pictures/screen_state.h"
#include "platform/input.h"
#include "platform/window.h"
#include "shell/error_display.h"
#include "shell/globals.h"
#include "support/event_writer.h"
#include "support/game_fixture.h"
#include "support/image_bytes.h"
#include "variables/variable_store.h"

namespace {

// Normal variables: the event's direction as its script reads it at each
// point, and the switches of the parallel common events.
constexpr int32_t Facing_Start = 2000001, Facing_After_Common = 2000002, Facing_After_Page = 2000003,
                  Facing_After_Runner = 2000004, Run_Caller = 2000005, Run_Aborter = 2000006,
                  Past_The_End = 2000007;
constexpr int32_t Event_Direction = 9100000 + 1 * 10 + 6; // attribute 6 of map event 1

std::vector<std::string> Reports;
void Record_Report(const std::string& line1, const std::string& line2, const std::string& line3) {
  Reports.push_back(line1 + "\n" + line2 + "\n" + line3);
}

Event_Command Store(int32_t target, int32_t source) {
  return Make_Event_Command(121, {target, source, 0, 0});
}

// A parallel common event that runs while `variable` is 1: its commands, then
// `variable` := 0.
Common_Event Parallel_While(int32_t variable, std::vector<Event_Command> commands) {
  Common_Event e;
  e.start = 0x22; // parallel while the variable equals the value
  e.condition_variable = variable;
  e.condition_value = 1;
  e.commands = std::move(commands);
  e.commands.push_back(Store(variable, 0));
  e.commands.push_back(Make_Event_Command(Event_Command_End_Code));
  return e;
}

struct Event_Facing_Test : Game_Folder_Test {
  struct Seen {
    int frames = 0;
    int started_at = 0; // the frame whose script turned the event, 0 never
    int ended_at = 0;   // the first frame after it without a main script
    int direction = 0;  // the event's, ten frames after that
    int32_t start = 0, after_common = 0, after_page = 0, after_runner = 0, past_the_end = 0; // its readings
  };
  static Seen seen;

  // The start map: the player starts at tile (2, 3), facing down, above
  // event 1 at (2, 4), facing down too. The action key starts event 1's
  // first page: it reads its direction, calls common event 0 and its own
  // second page, lets common event 1 call that page in parallel, reads its
  // direction after each, and ends by `ending`. Common event 2 aborts the
  // main script in parallel.
  void Write_Game(const std::vector<Event_Command>& ending) {
    Game_Dat_Fixture game = Default_Game_Dat();
    game.bytes[Byte_Whole_Tile_Steps] = 1; // the tile ahead is the next whole tile
    Common_Event_List commons;
    commons.Resize(3);
    commons[0].start = 0x20; // called
    commons[0].commands = {Make_Event_Command(180, {1}), Make_Event_Command(Event_Command_End_Code)};
    commons[1] = Parallel_While(Run_Caller, {Make_Event_Command(210, {1, 1})});
    commons[2] = Parallel_While(Run_Aborter, {Make_Event_Command(1002)});
    for (int i = 0; i < 3; ++i) commons[i].id = i;
    ASSERT_TRUE(Write_Small_Game(folder, commons, game, Plain_System_Database()));

    std::vector<Event_Command> script = {Store(Facing_Start, Event_Direction),
                                         Make_Event_Command(210, {500000, 0}),
                                         Store(Facing_After_Common, Event_Direction),
                                         Make_Event_Command(210, {1, 1}),
                                         Store(Facing_After_Page, Event_Direction),
                                         Store(Run_Caller, 1),
                                         Make_Event_Command(180, {5}),
                                         Store(Facing_After_Runner, Event_Direction)};
    script.insert(script.end(), ending.begin(), ending.end());
    script.push_back(Store(Past_The_End, 1));
    Map_Event_Data event = Event_At(1, 2, 4, script);
    event.pages[0].graphic.file = "Chara.png";
    Event_Page called; // never active: its variable stays 0
    called.conditions.ops[0] = uint8_t(0x01 | (2 << 4));
    called.conditions.left[0] = 2000009;
    called.conditions.right[0] = 1;
    called.commands = {Make_Event_Command(180, {1}), Make_Event_Command(Event_Command_End_Code)};
    event.pages.push_back(called);
    event.head.page_count = 2;
    ASSERT_TRUE(Write_Map_File(folder + "Data/MapData/Start.mps", Map_Of({event})));
    ASSERT_TRUE(Write_Fixture_File(folder + "Data/Chara.png",
                                   Png_Bytes(24, 32, 8, 2, std::vector<uint8_t>(32 * (1 + 24 * 3), 0))));
  }

  // Taps the action key on frame 5 and plays until ten frames after the
  // script has ended (at most 600 frames).
  Seen Play() {
    seen = Seen();
    Reports.clear();
    Set_Error_Report_Listener(Record_Report);
    Frame_Loop_Test_Hook = [] {
      if (++seen.frames == 1) {
        Window_Test_Set_Active(true);
        Input_Script_Enable(true);
      }
      Input_Script_Set_Key(Key_Return, seen.frames == 5);
      const bool running = The_Screen_State.main_interpreter.Is_Running();
      if (running && seen.started_at == 0) seen.started_at = seen.frames;
      if (!running && seen.started_at != 0 && seen.ended_at == 0) seen.ended_at = seen.frames;
      const Game_Event* event = The_Current_Map.Find_Event(1);
      if (seen.ended_at != 0 && seen.frames == seen.ended_at + 10) {
        seen.direction = event ? event->direction : 0;
        Variable_Store& store = The_Variable_Store;
        seen.start = store.Get_Number(Facing_Start);
        seen.after_common = store.Get_Number(Facing_After_Common);
        seen.after_page = store.Get_Number(Facing_After_Page);
        seen.after_runner = store.Get_Number(Facing_After_Runner);
        seen.past_the_end = store.Get_Number(Past_The_End);
        Window_Test_Request_Close();
      }
      if (seen.frames >= 600) Window_Test_Request_Close();
    };
    EXPECT_EQ(Run_Game(), 0);
    Input_Script_Enable(false);
    Frame_Loop_Test_Hook = nullptr;
    Set_Error_Report_Listener(nullptr);
    return seen;
  }
};
Event_Facing_Test::Seen Event_Facing_Test::seen;

} // namespace

TEST_F(Event_Facing_Test, TheEventTurnsBackWhenTheMainScriptEndsItOnlyThen) {
  struct Case {
    const char* name;
    std::vector<Event_Command> ending;
  };
  const Case cases[] = {
      {"the end of its list", {Make_Event_Command(Event_Command_End_Code)}},
      {"a stop (172)", {Make_Event_Command(172)}},
      {"its own abort (1002)", {Make_Event_Command(1002), Make_Event_Command(180, {30})}},
      {"an abort by a parallel common event", {Store(Run_Aborter, 1), Make_Event_Command(180, {30})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start_Next_Case();
    Write_Game(c.ending);
    if (HasFatalFailure()) return;
    const Seen s = Play();
    ASSERT_NE(s.started_at, 0) << "the action key started the event";
    ASSERT_NE(s.ended_at, 0) << "its script ended";
    EXPECT_EQ(s.start, 8) << "turned to the player above it";
    EXPECT_EQ(s.after_common, 8) << "after the called common event";
    EXPECT_EQ(s.after_page, 8) << "after its called page";
    EXPECT_EQ(s.after_runner, 8) << "after the parallel common event's call";
    EXPECT_EQ(s.past_the_end, 0);
    EXPECT_EQ(s.direction, 2) << "turned back";
    for (const std::string& report : Reports) ADD_FAILURE() << report;
  }
}
