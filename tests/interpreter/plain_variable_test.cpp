// The fast path of plain variable commands against the general path: the
// same scripts, once as a game runs them and once with the value watch on
// (which sends every store down the general path), leave the same variables,
// reports and random numbers behind; and a command decoded once follows the
// storage and its list as a load, a reset or a reread script changes them.
#include <random>
#include <string>
#include <vector>

#include "data/common_event.h"
#include "data/cursor.h"
#include "data/map_data.h"
#include "interpreter_harness.h"
#include "map/current_map.h"
#include "pictures/screen_state.h"
#include "shell/game_random.h"
#include "shell/globals.h"
#include "support/common_event_writer.h"
#include "support/game_version.h"
#include "support/test_folder.h"
#include "variables/variable_store.h"

namespace {

constexpr int32_t Literal_A = 4, Literal_B = 8;

int32_t Flags(int assignment, int op, int32_t extra = 0) { return (assignment << 8) | (op << 12) | extra; }

struct Plain_Variable_Test : Interpreter_Test {
  // Self variable n of map event e on map m, 0 when it does not exist.
  static int32_t Self(size_t map, size_t event, size_t n) {
    const auto& maps = The_Variable_Store.Map_Self_Variables;
    if (map >= maps.size() || event >= maps[map].size() || n >= maps[map][event].size()) return 0;
    return maps[map][event][n];
  }
  static int32_t Slot(size_t common, size_t slot) {
    return The_Variable_Store.Common_Self_Numbers[common][slot];
  }
  // A load of the variables: `saved` written as a save holds it, read into the live store.
  static void Load(const Variable_Store& saved) {
    Byte_Cursor kept = std::move(Save_Cursor);
    Save_Cursor = Byte_Cursor();
    Save_Cursor.Begin_Write();
    const_cast<Variable_Store&>(saved).Write_Save();
    std::vector<uint8_t> bytes = Save_Cursor.Written();
    Save_Cursor = Byte_Cursor();
    Save_Cursor.Attach(std::move(bytes));
    Save_Cursor.version = kept.version;
    ASSERT_TRUE(The_Variable_Store.Read_Save(false));
    Save_Cursor = std::move(kept);
  }
};

// An operand or target over every range the fast path decodes, and some it
// leaves to the general path (strings, the retired range, the empty ranges).
int32_t Random_Id(std::mt19937& rng) {
  auto pick = [&](int n) { return int32_t(rng() % uint32_t(n)); };
  switch (pick(16)) {
  case 0: return pick(40) - 10;
  case 1: return pick(2) ? -1999999999 - pick(3) : 1999999 - pick(3) * 1000000; // large literals
  case 2:
  case 3: return 2000000 + pick(24); // 20 normal variables
  case 4: return 2100000 + pick(6);  // reserve set 1 of 5
  case 5: return 2900000 + pick(2);  // reserve set 9, empty
  case 6: return 1100000 + pick(10); // the running event's self variables
  case 7: return 1000000 + pick(7) * 10 + pick(10);
  case 8: return 1200000 + pick(7) * 10 + pick(10); // the same events, further on
  case 9: return 1600000 + pick(12);                // the running common event's slots, strings too
  case 10: return 15000000 + pick(4) * 100 + pick(12);
  case 11: return 8000000 + pick(10); // random numbers
  case 12: return 3000000 + pick(3);  // string variables
  case 13: return 1500000 + pick(3);  // retired
  case 14: return pick(2) ? 4000000 + pick(9) : 10000000 + pick(9);
  default: return 2000000 + pick(4);
  }
}

// A script of 30 variable commands run three times by a counted loop, with
// every assignment kind and operator, the flag bits and mostly the usual ones.
Script Random_Script(std::mt19937& rng) {
  auto pick = [&](int n) { return int32_t(rng() % uint32_t(n)); };
  Script s;
  s.Loop_Count(3);
  for (int i = 0; i < 30; ++i) {
    const int assignment = pick(4) ? pick(3) : pick(16), op = pick(4) ? pick(2) : pick(16);
    int32_t extra = 0;
    if (pick(5) == 0) extra |= 1;
    if (pick(3) == 0) extra |= Literal_A;
    if (pick(3) == 0) extra |= Literal_B;
    if (pick(12) == 0) extra |= 2;               // real arithmetic
    if (pick(20) == 0) extra |= 0x10 << pick(3); // an indirection
    const bool range = pick(20) == 0;
    if (range) extra |= 0x10000;
    std::vector<int32_t> args = {Random_Id(rng), Random_Id(rng), Random_Id(rng),
                                 Flags(assignment, op, extra)};
    if (range) args.push_back(pick(4) - 1);
    s.Add(121, 1, args);
  }
  s.Loop_End();
  return s.End();
}

// The variables every run starts from: values near the bounds among small
// ones, self variables of events 0..4 on map 2 and of 0..2 (five each) on
// map 3, three common events and three string variables.
void Fill_Store(std::mt19937& rng) {
  auto pick = [&](int n) { return int32_t(rng() % uint32_t(n)); };
  auto value = [&] { return pick(3) ? pick(41) - 20 : int32_t(int64_t(rng() % 4000000001u) - 2000000000); };
  Common_Events.Resize(3);
  Variable_Store& store = The_Variable_Store;
  store.Reset();
  store.Variable_Sets[0].assign(20, 0);
  store.Variable_Sets[1].assign(5, 0);
  for (int s : {0, 1})
    for (int32_t& v : store.Variable_Sets[size_t(s)]) v = value();
  store.Map_Self_Variables.assign(4, {});
  store.Map_Self_Variables[2].assign(5, std::vector<int32_t>(10));
  store.Map_Self_Variables[3].assign(3, std::vector<int32_t>(5));
  for (auto& events : store.Map_Self_Variables)
    for (auto& values : events)
      for (int32_t& v : values) v = value();
  for (auto& slots : store.Common_Self_Numbers)
    for (int32_t& v : slots) v = value();
  store.String_Variables = {"12abc", "-7", "x"};
}

struct Outcome {
  Variable_Store store;
  std::vector<std::string> reports;
  int next_random = 0;
};

} // namespace

TEST_F(Plain_Variable_Test, FastAndGeneralPathsAgreeOnRandomScripts) {
  struct Context {
    int version, start_map, current_map, map_event, common_event;
  };
  // Map events on the map they started on and after the game has left it;
  // common events of older and newer games (whose self variables address the
  // start map or the current one); both at once; neither.
  const Context contexts[] = {{320, 2, 2, 3, -1}, {320, 2, 3, 3, -1}, {316, 2, 3, -1, 1},
                              {320, 2, 3, -1, 1}, {320, 2, 2, 4, 2},  {320, 2, 2, -1, -1}};
  std::mt19937 rng(51);
  int commands = 0, fast = 0;
  for (const Context& context : contexts) {
    ASSERT_TRUE(Read_Game_Dat_Version(context.version));
    for (int n = 0; n < 25; ++n) {
      const Script script = Random_Script(rng);
      const uint32_t seed = rng();
      auto run = [&](bool watched) {
        std::mt19937 values(seed);
        Fill_Store(values);
        Game_Random(2, int(seed % 1000000 + 1));
        errors.reports.clear();
        // The debug window watches a variable no script touches: nothing is
        // traced, but every store goes the general way.
        Debug_Window_Visible = watched ? 1 : 0;
        Value_Watch_Ids = {2099999};
        Use_Blank_Map(context.start_map, 10, 10);
        Start_Main(script, context.map_event, context.common_event);
        Use_Blank_Map(context.current_map, 10, 10);
        Run_Frames(1);
        EXPECT_FALSE(Main().Is_Running());
        Debug_Window_Visible = 0;
        Value_Watch_Ids.clear();
        Outcome out{The_Variable_Store, {}, Game_Random(0)};
        for (const Error_Report& r : errors.reports) out.reports.push_back(r.All());
        return out;
      };
      const Outcome general = run(true);
      const Outcome plain = run(false);
      for (const Event_Command& c : Main().Own_Commands) {
        commands += c.Code() == 121;
        fast += c.Code() == 121 && Plain_Form_Runs_Fast(c);
      }
      SCOPED_TRACE("version " + std::to_string(context.version) + ", event " +
                   std::to_string(context.map_event) + ", common " + std::to_string(context.common_event) +
                   ", script " + std::to_string(n));
      EXPECT_TRUE(plain.store == general.store);
      EXPECT_EQ(plain.store.Variable_Sets, general.store.Variable_Sets);
      EXPECT_EQ(plain.store.Map_Self_Variables, general.store.Map_Self_Variables);
      EXPECT_EQ(plain.store.Common_Self_Numbers, general.store.Common_Self_Numbers);
      EXPECT_EQ(plain.reports, general.reports);
      EXPECT_EQ(plain.next_random, general.next_random);
    }
  }
  // The corpus runs many commands fast, and leaves others to the general path.
  EXPECT_GT(fast, commands / 4);
  EXPECT_LT(fast, commands);
}

// A command decoded in an earlier frame reads and writes the storage as it
// is now: after a load that grew the normal variables and dropped the self
// variables, and after a reset.
TEST_F(Plain_Variable_Test, DecodedCommandsFollowTheStorageThroughALoadAndAReset) {
  Common_Events.Resize(2);
  The_Variable_Store.Reset();
  The_Variable_Store.Variable_Sets[0].assign(100, 0);
  Use_Blank_Map(2, 10, 10);
  // Every frame: normal variable 150, the event's self variable 0 and common
  // event 1's slot 0 each go up by one.
  const int32_t add_one = Flags(1, 0, Literal_A | Literal_B);
  Script s;
  s.Loop()
      .Add(121, 1, {2000150, 1, 0, add_one})
      .Add(121, 1, {1100000, 1, 0, add_one})
      .Add(121, 1, {15000100, 1, 0, add_one})
      .Wait(1, 1)
      .Loop_End()
      .End();
  Start_Main(s, 3, -1);
  Run_Frames(2);
  // Beyond the 100 normal variables: reported each time, nothing stored; the
  // self variable grows its lists on the first store.
  EXPECT_EQ(errors.reports.size(), 2u);
  EXPECT_EQ(Self(2, 3, 0), 2);
  EXPECT_EQ(Slot(1, 0), 2);

  Variable_Store saved;
  saved.Variable_Sets[0].assign(200, 0);
  saved.Variable_Sets[0][150] = 40;
  saved.Map_Self_Variables.clear();
  saved.Common_Self_Numbers.assign(2, std::vector<int32_t>(100, 0));
  saved.Common_Self_Numbers[1][0] = 10;
  Load(saved);
  Run_Frames(1);
  EXPECT_EQ(Var(150), 41);
  EXPECT_EQ(Self(2, 3, 0), 1);
  EXPECT_EQ(Slot(1, 0), 11);
  EXPECT_EQ(errors.reports.size(), 2u);

  // The reset block's fresh store: no normal variables without a system database.
  The_Variable_Store = Variable_Store();
  The_Variable_Store.screen_state = &The_Screen_State;
  Run_Frames(1);
  EXPECT_EQ(errors.reports.size(), 3u);
  EXPECT_EQ(Self(2, 3, 0), 1);
  EXPECT_EQ(Slot(1, 0), 1);
}

// A common event's plain command keeps its decoded operands in the common
// event's own list; the list read anew from its file runs its new operands.
TEST_F(Plain_Variable_Test, ACommonEventReadAnewRunsItsNewCommands) {
  std::string old_folder;
  const std::string folder = Enter_Test_Folder("plain_variable", old_folder);
  ASSERT_FALSE(folder.empty());
  auto list_setting = [](int32_t value) {
    Common_Event_List list;
    list.Resize(1);
    list[0].commands =
        Script().Add(121, 0, {2000001, value, 0, Flags(0, 0, Literal_A | Literal_B)}).End().commands;
    return list;
  };
  Common_Events = list_setting(5);
  Main().Start(&Common_Events[0].commands, -1, 0);
  Run_Frames(1);
  EXPECT_EQ(Var(1), 5);
  ASSERT_TRUE(Plain_Form_Runs_Fast(Common_Events[0].commands[0]));

  const std::string path = folder + "CommonEvent.dat";
  ASSERT_TRUE(Write_Common_Event_Dat(path, list_setting(9)));
  ASSERT_GT(Load_Common_Events_From(Common_Events, path), 0);
  Main().Start(&Common_Events[0].commands, -1, 0);
  Run_Frames(1);
  EXPECT_EQ(Var(1), 9);
  Leave_Test_Folder(folder, old_folder);
}

// A parallel map event runs the decoded commands of its active page: after
// a page switch the line it stands on holds another command (the same shape,
// other operands), and after the map is entered anew its events hold new
// lists, perhaps where the old ones were.
TEST_F(Plain_Variable_Test, APageSwitchAndANewMapRunTheirOwnCommands) {
  Common_Events.Resize(1);
  The_Variable_Store.Reset();
  The_Variable_Store.Variable_Sets[0].assign(10, 0);
  // Page 0 adds 1 to variable 1 each frame; page 1, active once variable 5
  // is 1 or more, adds 100 to variable 2; page 1 of the new map adds 7 to
  // the event's self variable 0.
  auto page = [](int32_t target, int32_t value) {
    Event_Page p;
    p.conditions.trigger = 2; // parallel
    p.commands = Script().Loop().Add_To(target, value, 1).Wait(1, 1).Loop_End().End().commands;
    return p;
  };
  auto enter_map = [&](const std::vector<Event_Page>& pages) {
    Use_Blank_Map(1, 10, 10);
    Map_Event_Data e;
    e.head.id = 1;
    e.head.x = e.head.y = 2;
    e.head.page_count = int32_t(pages.size());
    e.pages = pages;
    e.pages[1].conditions.ops[0] = 0x11; // enabled, >=
    e.pages[1].conditions.left[0] = 2000005;
    e.pages[1].conditions.right[0] = 1;
    The_Current_Map.map_data.events.push_back(e);
    The_Current_Map.events.emplace_back(1, e);
  };
  enter_map({page(2000001, 1), page(2000002, 100)});
  Run_Frames(3);
  EXPECT_EQ(Var(1), 3);
  EXPECT_EQ(Var(2), 0);

  Start_Main(Script().Set(2000005, 1).End());
  Run_Frames(3);
  EXPECT_GE(Var(2), 200) << "the new page's command runs";
  const int32_t kept = Var(1);
  Run_Frames(2);
  EXPECT_EQ(Var(1), kept) << "the old page's command runs no more";

  enter_map({page(2000003, 1), page(1100000, 7)});
  const int32_t before = Var(2);
  Run_Frames(2);
  EXPECT_EQ(Var(2), before);
  EXPECT_EQ(Var(3), 0);
  EXPECT_EQ(Self(1, 1, 0), 14);
  EXPECT_TRUE(errors.reports.empty());
}
