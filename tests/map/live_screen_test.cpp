// The live map screen stepped as the frame loop steps it, with scripted keys:
// what holds the player's keys (a window that is up, a player transfer and
// its transition, but not a transition of a parallel event), and the tile
// renderer the autotile queries reach after a map change.


#include "../interpreter/scripted_input.h"
#include "data/common_event.h"
#include "data/database.h"
#include "data/game_settings.h"
#include "map/current_map.h"
#include "map/game_character.h"
#include "pictures/screen_state.h"
#include "shell/globals.h"
#include "shell/runtime_state.h"
#include "support/live_map_screen.h"
#include "support/map_writer.h"
#include "variables/variable_store.h"

namespace {

constexpr int32_t V = 2000000; // normal variable 0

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

// Map 0, the town: a parallel event that shows a message while variable 1 is
// 1, one that runs a transition while variable 3 is 1, and a sign under the
// player's start (tile 2, 2) started by the confirm key. Map 1, the yard: an
// autotile (autotile 2, shape 4321) on tile (1, 1).
Map_Data Town() {
  Map_Data map;
  map.info.name = "Town";
  map.info.width = 20, map.info.height = 15;
  map.Init_Layers();
  Event_Page quiet = Page_Of(Script());
  Event_Page talker = Page_Of(Script().Add(101, 0, {}, {"Hello"}).Set(V + 1, 2), When(V + 1, 2, 1, 2));
  Event_Page idle = Page_Of(Script());
  Event_Page fader = Page_Of(Script().Add(162).Set(V + 3, 2), When(V + 3, 2, 1, 2));
  Event_Page sign = Page_Of(Script().Add_To(V + 2, 1));
  map.events = {Event_Of(1, "Talker", 10, 10, {quiet, talker}), Event_Of(2, "Fader", 12, 10, {idle, fader}),
                Event_Of(3, "Sign", 2, 2, {sign})};
  map.info.event_count = 3;
  return map;
}

Map_Data Yard() {
  Map_Data map;
  map.info.name = "Yard";
  map.info.width = 12, map.info.height = 10;
  map.Init_Layers();
  map.layers[0][1][1] = 300000 + 4321;
  return map;
}

struct Live_Screen_Test : Scripted_Input_Test, Live_Map_Screen {
  void SetUp() override {
    Scripted_Input_Test::SetUp();
    Make_Game_Folder("live_screen");
    ASSERT_TRUE(Write_Map_File(folder + "Data/MapData/Town.mps", Town()));
    ASSERT_TRUE(Write_Map_File(folder + "Data/MapData/Yard.mps", Yard()));
    Game_Settings& g = The_Game_Settings;
    g.word_settings.resize(size_t(Word_Setting_Count));
    g.word_settings[size_t(Word_Data_Version)] = 250;
    The_System_Database = Map_Files_Database({"Town", "Yard"}, {"MapData/Town.mps", "MapData/Yard.mps"});
    Common_Events = Common_Event_List();
    Runtime_State& rs = The_Runtime_State;
    rs.target_map = 0, rs.target_x = 4, rs.target_y = 4;
    Open_Screen(1);
    Step(); // the start: the town is entered
    ASSERT_EQ(The_Current_Map.map_id, 0);
  }
  void TearDown() override {
    Close();
    Scripted_Input_Test::TearDown();
  }

  // Holds a key for `frames` frames, then lets it go for one.
  void Hold(int key_index, int frames) {
    Input_Script_Set_Key(key_index, true);
    Steps(frames);
    Input_Script_Set_Key(key_index, false);
    Step();
  }
  void Set_Var(int i, int32_t value) {
    The_Variable_Store.Set_Number(V + i, value);
    The_Current_Map.page_refresh_request = 1;
  }
};

} // namespace

// A message of a parallel event holds the player's keys while it is up, and
// the key that closes it starts nothing in the same frame.
TEST_F(Live_Screen_Test, AWindowThatIsUpHoldsThePlayersKeys) {
  Set_Var(1, 1); // the talker talks
  for (int i = 0; i < 60 && !screen->message_window.open; ++i) Step();
  ASSERT_TRUE(screen->message_window.open) << "the talker's message is shown";
  Steps(60); // the text is fully shown and waits for its key
  const int x = The_Game_Player.x;
  Hold(Key_Right, 40);
  EXPECT_EQ(The_Game_Player.x, x) << "the player waited for the message";
  Hold(Key_Return, 1);
  Steps(3);
  EXPECT_FALSE(screen->message_window.open);
  EXPECT_EQ(Var(2), 0) << "the closing key started the sign";
  // With the window gone the keys work again.
  Hold(Key_Return, 1);
  Steps(3);
  EXPECT_EQ(Var(2), 1);
  Hold(Key_Right, 20);
  Steps(20);
  EXPECT_GT(The_Game_Player.x, x);
}

// A transition that a parallel event runs over the map holds nothing; a
// player transfer holds the keys until it is applied and its transition has
// ended.
TEST_F(Live_Screen_Test, OnlyAPlayerTransferAndItsTransitionHoldThePlayersKeys) {
  Set_Var(3, 1); // the fader runs a transition
  Steps(2);
  ASSERT_EQ(The_Runtime_State.transition_active, 1);
  const int x = The_Game_Player.x;
  Hold(Key_Right, 12);
  EXPECT_EQ(The_Runtime_State.transition_active, 1) << "still running";
  EXPECT_GT(The_Game_Player.x, x) << "the player walked during the parallel event's transition";
  Steps(40);
  ASSERT_EQ(The_Runtime_State.transition_active, 0);
  // A player transfer with the prepared transition, from the main script.
  Main().Own_Commands = Script().Add(130, 0, {-1, 3, 3, -1, 0x10}).End().commands;
  Main().Start(&Main().Own_Commands, -1, -1);
  Step();
  ASSERT_EQ(The_Runtime_State.transition_active, 1);
  ASSERT_EQ(The_Game_Player.x, 6);
  Hold(Key_Right, 10);
  EXPECT_EQ(The_Game_Player.x, 6) << "held during the transfer's transition";
  Steps(30);
  ASSERT_EQ(The_Runtime_State.transition_active, 0);
  Hold(Key_Right, 20);
  Steps(20);
  EXPECT_GT(The_Game_Player.x, 6);
}

// After a transfer the map screen builds a new tile renderer; the next draw
// links it, so the autotile queries of the variable operation plus answer.
TEST_F(Live_Screen_Test, AutotileQueriesAnswerAfterATransfer) {
  Main().Own_Commands = Script().Add(130, 0, {-1, 5, 5, 1}).End().commands;
  Main().Start(&Main().Own_Commands, -1, -1);
  Steps(3);
  ASSERT_EQ(The_Current_Map.map_id, 1);
  const int32_t position = 2 << 12; // source 2: a position, in tiles
  Main().Own_Commands = Script()
                            .Add(124, 0, {V + 5, position | (11 << 16), 1, 1})
                            .Add(124, 0, {V + 6, position | (16 << 16), 1, 1})
                            .Add(124, 0, {V + 7, position | (11 << 16), 2, 2})
                            .End()
                            .commands;
  Main().Start(&Main().Own_Commands, -1, -1);
  Step();
  EXPECT_EQ(Var(5), 4321 + 1111) << "the shape digits of the autotile, each plus 1";
  EXPECT_EQ(Var(6), 2) << "the autotile's index at the position";
  EXPECT_EQ(Var(7), -1) << "no autotile there";
}
