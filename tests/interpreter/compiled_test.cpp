#include <random>

#include "data/common_event.h"
#include "data/database.h"
#include "data/operand_storage.h"
#include "interpreter/common_event_runner.h"
#include "interpreter/compiled_forms.h"
#include "interpreter/system_values.h"
#include "interpreter_harness.h"
#include "map/current_map.h"
#include "pictures/screen_state.h"
#include "save_game_fixture.h"
#include "shell/globals.h"
#include "shell/run_settings.h"
#include "support/common_event_writer.h"
#include "support/database_writer.h"
#include "variables/variable_store.h"

namespace {

constexpr int32_t Var_Base = 2000000;
constexpr int32_t Self_Base = 1600000;
constexpr int32_t User_Cell = 1000000000;      // user database type 0, data 0, item 0
constexpr int32_t Cdb_Cell_0_1_0 = 1100000100; // changeable database type 0, data 1, item 0
constexpr int32_t Cdb_Cell_0_2_0 = 1100000200; // changeable database type 0, data 2, item 0

struct Compiled_Test : Interpreter_Test {
  void Lists(const std::vector<Script>& scripts) {
    Common_Events.Resize(int(scripts.size()));
    for (size_t i = 0; i < scripts.size(); ++i) {
      Common_Events[int(i)].commands = scripts[i].commands;
      Common_Events[int(i)].commands.push_back(Script().End().commands[0]);
    }
    The_Variable_Store.Reset();
    The_Variable_Store.Variable_Sets[0].assign(100, 0);
    The_Variable_Store.Variable_Sets[0][9] = 1; // a data number held by a variable
    Make_Databases();
  }
  // Changeable and user databases with one type each: items 0 and 2
  // numbers, item 1 a string, three rows.
  static void Make_Databases() {
    for (Database* db : {&The_Changeable_Database, &The_User_Database}) {
      *db = Database();
      db->kind = db == &The_User_Database ? Db_Kind_User : Db_Kind_Changeable;
      db->Set_Type_Count(0);
      Add_Db_Type(*db, "T", {{"a", 1, 3}, {"s", 2}, {"b", 1, 4}}, {"r0", "r1", "r2"},
                  {{1, 2}, {3, 4}, {5, 6}}, {{"x"}, {"y"}, {"z"}});
    }
    Changeable_Db_Initial_Counts = {3};
    Build_Database_Name_Maps();
  }
  void Run_Common(int i) {
    Main().Start(&Common_Events[i].commands, -1, i);
    for (int k = 0; k < 10 && Main().Is_Running(); ++k) Run_Frames(1);
    ASSERT_FALSE(Main().Is_Running());
  }
  static const Event_Command& At(int event, int line) { return Common_Events[event].commands[size_t(line)]; }
};

// 121 with flags: assignment x, operator y.
Event_Command Op(int32_t target, int32_t a, int32_t b, int x, int y, int indent = 0) {
  return Script().Add(121, indent, {target, a, b, (x << 8) | (y << 12)}).commands[0];
}

Script& Push(Script& s, const Event_Command& c) {
  s.commands.push_back(c);
  return s;
}

// A script of arithmetic and loops over normal and common self variables,
// with values small enough that no plain result is clamped.
Script Random_Script(std::mt19937& rng) {
  Script s;
  auto pick = [&](int n) { return int(rng() % uint32_t(n)); };
  auto operand = [&]() -> int32_t {
    switch (pick(3)) {
    case 0: return pick(20);
    case 1: return Var_Base + pick(8);
    default: return Self_Base + pick(5);
    }
  };
  auto target = [&]() -> int32_t { return pick(2) ? Var_Base + pick(8) : Self_Base + pick(5); };
  int depth = 0;
  // A database command: writes into changeable type 0, reads from it or
  // from user type 0, by assignments whose compiled and plain forms agree.
  auto database = [&]() {
    static constexpr int Kinds[] = {0, 1, 2, 4, 6, 7};
    const bool read = pick(2) != 0;
    const int selector = read && pick(2) ? 2 : 0;
    const int32_t data = read ? pick(3) : (pick(3) ? pick(5) : Var_Base + 9);
    const int32_t item = pick(2) ? 0 : 2;
    const int32_t flags = (Kinds[pick(6)] << 4) | (selector << 8) | ((read ? 1 : 0) << 12);
    s.Add(250, depth, {0, data, item, flags, read ? target() : operand()});
  };
  // A number condition of one to four tests on variables or user-database
  // cells, with an else case. Some flag words have bit 31 set (the kind is
  // their low four bits); some conditions have one case fewer than tests, so
  // that their last test enters no case.
  auto condition = [&]() {
    const int tests = pick(2) ? 1 : 2 + pick(3);
    std::vector<int32_t> args = {tests};
    for (int i = 0; i < tests; ++i) {
      const int32_t left = pick(3) ? Var_Base + pick(8) : User_Cell + pick(3) * 100;
      const int32_t kind = pick(7);
      const int32_t right = pick(2) ? pick(20) : Var_Base + pick(8);
      int32_t flags = kind | (right < 1000000 ? 0x10 : 0);
      if (pick(6) == 0) flags |= INT32_MIN;
      args.insert(args.end(), {left, right, flags});
    }
    s.Add(111, depth, args);
    const int cases = tests > 1 && pick(3) == 0 ? tests - 1 : tests;
    for (int k = 1; k <= cases; ++k) {
      s.Add(401, depth, {k});
      Push(s, Op(target(), operand(), operand(), 1, k % 2, depth + 1));
    }
    s.Add(420, depth, {0});
    Push(s, Op(target(), operand(), operand(), 2, 0, depth + 1));
    s.Add(499, depth);
  };
  std::vector<bool> counted;
  for (int n = 0; n < 24; ++n) {
    int what = pick(11);
    if (what < 6) {
      int x = pick(3), y = pick(2);
      Event_Command c = Op(target(), operand(), operand(), x, y, depth);
      // Some flag words have bit 31 set (the fields are their bits).
      if (pick(6) == 0) c.args[4] |= INT32_MIN;
      Push(s, c);
    } else if (what == 6 && depth < 2) {
      s.Loop_Count(pick(4), depth);
      ++depth;
    } else if (what == 7 && depth > 0) {
      s.Loop_End(depth - 1);
      --depth;
    } else if (what == 8 && depth > 0) {
      s.Add(pick(2) ? 171 : 176, depth);
    } else if (what == 8 || what == 9) {
      pick(2) ? database() : condition();
    } else if (what == 10) {
      s.Add(103, depth, {}, {"note"});
    }
  }
  while (depth > 0) s.Loop_End(--depth);
  return s;
}

} // namespace

TEST_F(Compiled_Test, CommentRunsLoopsAndVariablesCompile) {
  Script s;
  s.Add(103).Add(103).Add(103).Set(Var_Base, 1).Add(103).Set(Var_Base, 2); // 0..5
  s.Loop(0).Loop_Count(2, 1).Break(2).Loop_End(1).Break(1).Loop_End(0);    // 6..11
  s.Loop_Count(0, 0).Add_To(Var_Base + 1, 1, 1).Loop_End(0);               // 12..14
  Push(s, Op(Var_Base + 2, 3, 3, 4, 1));                                   // 15
  Push(s, Op(Var_Base + 2, 3, 3, 4, 0));                                   // 16
  Lists({s});
  ASSERT_TRUE(Compile_Common_Events());
  EXPECT_EQ(At(0, 0).Code(), Compiled_Comment_Run);
  EXPECT_EQ(At(0, 0).jump_cache, std::vector<int32_t>{2});
  EXPECT_EQ(At(0, 1).Code(), 103);
  EXPECT_EQ(At(0, 4).Code(), 103) << "a single comment stays";
  EXPECT_EQ(At(0, 3).Code(), Compiled_Variable);
  EXPECT_EQ(At(0, 8).Code(), Compiled_Break);
  EXPECT_EQ(At(0, 8).jump_cache, std::vector<int32_t>{9}) << "past the innermost loop end only";
  EXPECT_EQ(At(0, 9).Code(), Compiled_Counted_End);
  EXPECT_EQ(At(0, 10).jump_cache, std::vector<int32_t>{11});
  EXPECT_EQ(At(0, 11).Code(), Compiled_Endless_End);
  EXPECT_EQ(At(0, 12).Code(), Compiled_Skip_Loop);
  EXPECT_EQ(At(0, 15).Code(), 121) << "3 - 3 divides by 0";
  EXPECT_EQ(At(0, 16).Code(), Compiled_Variable + 40);
  Run_Common(0);
  EXPECT_EQ(Var(0), 2);
  EXPECT_EQ(Var(1), 0) << "a counted loop of 0 skips its body";
  EXPECT_EQ(Var(2), 0) << "0 / 6";
  EXPECT_TRUE(Main().Loop_Indents.empty());
}

TEST_F(Compiled_Test, ConditionsCompileUpToFourTests) {
  auto condition = [](int n) {
    std::vector<int32_t> args = {n};
    for (int i = 0; i < n; ++i) args.insert(args.end(), {Var_Base, 1, 0x10});
    Script s;
    s.Add(111, 0, args).Add(401, 0, {1}).Add(402, 1).Add(499, 0);
    return s;
  };
  Lists({condition(1), condition(5)});
  Compile_Common_Events();
  EXPECT_EQ(At(0, 0).Code(), Compiled_Condition + 0);
  EXPECT_EQ(At(0, 0).operands.size(), 2u);
  EXPECT_EQ(At(0, 1).jump_cache, (std::vector<int32_t>{2, 3}));
  EXPECT_EQ(At(1, 0).Code(), 111) << "five conditions stay plain";
}

TEST_F(Compiled_Test, CompilationServesTheWindowEveryFortyCommonEvents) {
  int pumps = 0;
  The_System_Value_Services().pump_messages = [&] { ++pumps; };
  struct Case {
    int common_events, pumps;
  };
  for (const Case& c : {Case{39, 0}, Case{40, 1}, Case{85, 2}}) {
    pumps = 0;
    Lists(std::vector<Script>(size_t(c.common_events), Script().Set(Var_Base, 1)));
    EXPECT_TRUE(Compile_Common_Events());
    EXPECT_EQ(pumps, c.pumps) << c.common_events << " common events";
  }
  Reset_System_Value_Services();
}

TEST_F(Compiled_Test, AValueWatchInTestPlayLeavesEverythingPlain) {
  The_Run_Settings.test_play = 1;
  std::string title;
  std::vector<std::string> window; // what the window saw, in order
  The_System_Value_Services().window_set_title = [&](const std::string& t) {
    title = t;
    window.push_back("title");
  };
  The_System_Value_Services().pump_messages = [&] { window.push_back("pump"); };
  Script first;
  first.Add(103).Add(103).Add(103).Set(Var_Base, 1);
  Script second;
  second.Add(106, 0, {}, {"ValWatch: 2000000"});
  Lists({first, second});
  EXPECT_FALSE(Compile_Common_Events());
  EXPECT_EQ(At(0, 0).Code(), 103);
  EXPECT_EQ(At(0, 3).Code(), 121);
  EXPECT_TRUE(At(0, 3).operands.empty());
  EXPECT_NE(title.find("ValWatch"), std::string::npos);
  EXPECT_EQ(window, (std::vector<std::string>{"title", "pump"})) << "the new title is drawn before the wait";
  Reset_System_Value_Services();
}

TEST_F(Compiled_Test, OperandsNeverDangleWhenTheStorageMoves) {
  Script s;
  Push(s, Op(Var_Base + 1, Var_Base, 5, 0, 0));
  Lists({s});
  Compile_Common_Events();
  ASSERT_EQ(At(0, 0).Code(), Compiled_Variable);
  // The variables are sized again, or a fresh store is put in their place
  // (as a new game does): the old storage is freed.
  for (bool fresh_store : {false, true}) {
    if (fresh_store)
      The_Variable_Store = Variable_Store();
    else
      The_Variable_Store.Reset();
    The_Variable_Store.Variable_Sets[0].assign(50, 0);
    The_Variable_Store.Variable_Sets[0][0] = 7;
    Run_Common(0);
    EXPECT_EQ(Var(1), 12) << "fresh store " << fresh_store;
  }
  // A copy of the list made before a new compilation is compiled again
  // before it runs.
  std::vector<Event_Command> copy = Common_Events[0].commands;
  The_Variable_Store.Reset();
  The_Variable_Store.Variable_Sets[0].assign(60, 0);
  Compile_Common_Events();
  The_Variable_Store.Variable_Sets[0][0] = 1;
  Main().Own_Commands = copy;
  Main().Start(&Main().Own_Commands, -1, 0);
  Run_Frames(1);
  EXPECT_EQ(Var(1), 6);
}

// The same scripts run plain and compiled leave the same variables.
TEST_F(Compiled_Test, CompiledAndPlainRunsAgree) {
  std::mt19937 rng(20261215);
  std::vector<Script> scripts;
  for (int i = 0; i < 60; ++i) scripts.push_back(Random_Script(rng));
  auto run_all = [&](bool compiled) {
    Lists(scripts);
    if (compiled) Compile_Common_Events();
    for (int i = 0; i < int(scripts.size()); ++i) Run_Common(i);
    return std::make_tuple(The_Variable_Store.Variable_Sets[0], The_Variable_Store.Common_Self_Numbers,
                           The_Changeable_Database, The_User_Database);
  };
  auto plain = run_all(false);
  auto compiled = run_all(true);
  EXPECT_EQ(std::get<0>(plain), std::get<0>(compiled));
  EXPECT_EQ(std::get<1>(plain), std::get<1>(compiled));
  EXPECT_TRUE(std::get<2>(plain) == std::get<2>(compiled)) << "changeable database";
  EXPECT_TRUE(std::get<3>(plain) == std::get<3>(compiled)) << "user database";
  // The corpus does reach the compiled database and condition forms, also
  // conditions of several tests and tests without a case of their own.
  int database_forms = 0, condition_forms = 0, several_tests = 0, caseless_tests = 0, sign_bit_forms = 0;
  for (int i = 0; i < Common_Events.Count(); ++i)
    for (const Event_Command& c : Common_Events[i].commands) {
      sign_bit_forms += Is_Compiled_Variable_Code(c.Code()) && c.args[4] < 0;
      database_forms += c.Code() == Compiled_Database_To_Cell || c.Code() == Compiled_Database_From_Cell;
      condition_forms += c.Code() >= Compiled_Condition && c.Code() <= Compiled_Condition + 6;
      if (c.Code() != 111 || c.jump_cache.size() < 11 || c.jump_cache[0] != 1) continue;
      ++several_tests;
      const int32_t tests = c.jump_cache[1];
      int found = 0;
      for (size_t k = size_t(c.jump_cache[10]); k-- > size_t(c.jump_cache[6]);)
        found +=
            Common_Events[i].commands[k].Code() == 401 && Common_Events[i].commands[k].indent == c.indent;
      caseless_tests += found < tests;
    }
  EXPECT_GT(database_forms, 20);
  EXPECT_GT(condition_forms, 20);
  EXPECT_GT(several_tests, 20);
  EXPECT_GT(caseless_tests, 3);
  EXPECT_GT(sign_bit_forms, 20);
  EXPECT_TRUE(errors.reports.empty());
}

// Runs of compiled variable commands count toward the frame's limit of
// 5,000,000 commands one by one, as the plain commands do: the guard stops
// both at the same command.
TEST_F(Compiled_Test, CompiledRunsStopAtTheFramesLimitWherePlainRunsDo) {
  Script s;
  s.Loop();
  for (int i = 0; i < 3; ++i) Push(s, Op(Var_Base + i, 1, 0, 1, 0, 1)); // += 1 + 0
  s.Add(103, 1, {}, {"a single comment stays plain"});
  Push(s, Op(Var_Base + 3, 1, 0, 1, 0, 1));
  s.Loop_End();
  std::vector<int32_t> finals[2];
  for (bool compiled : {false, true}) {
    Lists({s});
    if (compiled) ASSERT_TRUE(Compile_Common_Events());
    ASSERT_EQ(At(0, 1).Code(), compiled ? Compiled_Variable + 10 : 121);
    Main().Start(&Common_Events[0].commands, -1, 0);
    Run_Frames(1);
    finals[compiled] = The_Variable_Store.Variable_Sets[0];
    Main().Clear();
  }
  EXPECT_EQ(finals[0], finals[1]);
  EXPECT_GT(finals[1][0], 800000);
  EXPECT_EQ(errors.reports.size(), 2u) << "the guard reported once in each run";
}

// Where the compiled form is defined to differ: it wraps where the plain
// form clamps at 2,000,000,000.
TEST_F(Compiled_Test, CompiledFormsWrapWherePlainFormsClamp) {
  struct Case {
    int x, y;
    int32_t a, b, plain, compiled;
  };
  const Case cases[] = {
      {0, 0, 2000000000, 1000000000, 2000000000, int32_t(uint32_t(3000000000u))},
      {0, 2, 100000, 100000, 2000000000, 1410065408},
      {0, 1, -2000000000, 1000000000, -2000000000, 1294967296},
  };
  for (const Case& c : cases) {
    for (bool compiled : {false, true}) {
      Script s;
      Push(s, Op(Var_Base + 2, Var_Base, Var_Base + 1, c.x, c.y));
      Lists({s});
      The_Variable_Store.Variable_Sets[0][0] = c.a;
      The_Variable_Store.Variable_Sets[0][1] = c.b;
      if (compiled) Compile_Common_Events();
      Run_Common(0);
      EXPECT_EQ(Var(2), compiled ? c.compiled : c.plain) << c.x << c.y << " compiled " << compiled;
    }
  }
}

TEST_F(Compiled_Test, DatabaseOperationsCompileWithTheirNamesResolved) {
  Script s;
  s.Add(250, 0, {0, 1, 2, (1 << 4) | (0 << 12), Var_Base + 3});                       // 0 cell += variable
  s.Add(250, 0, {0, Var_Base + 9, 0, (0 << 4) | (2 << 8) | (1 << 12), Var_Base + 4}); // 1 user cell read
  s.Add(250, 0, {0, 0, 0, 0x10000 | 0x20000 | 0x40000 | (1 << 12), Var_Base + 5}, {"", "T", "r2", "b"}); // 2
  s.Add(250, 0, {0, 0, 1, (1 << 12), 3000000});          // 3 a string item: plain
  s.Add(250, 0, {0, -1, 0, (1 << 12), Var_Base + 6});    // 4 a count: plain
  s.Add(250, 0, {0, 0, 0, 1 | (1 << 12), Var_Base + 7}); // 5 indirect: plain
  s.Add(250, 0, {0, 0, 0, (1 << 12), 5});                // 6 read into a literal: plain
  Lists({s});
  The_Variable_Store.Variable_Sets[0][3] = 10;
  ASSERT_TRUE(Compile_Common_Events());
  EXPECT_EQ(At(0, 0).Code(), Compiled_Database_To_Cell);
  EXPECT_EQ(At(0, 0).jump_cache[1], 1) << "item 2 is the second number of the row";
  EXPECT_EQ(At(0, 1).Code(), Compiled_Database_From_Cell);
  EXPECT_EQ(At(0, 2).Code(), Compiled_Database_From_Cell);
  EXPECT_EQ(At(0, 2).args[1], 0);
  EXPECT_EQ(At(0, 2).args[2], 2) << "the data name is resolved once";
  EXPECT_EQ(At(0, 2).args[3], 2);
  EXPECT_EQ(At(0, 2).args[4] & 0x70000, 0);
  for (int line : {3, 4, 5, 6}) EXPECT_EQ(At(0, line).Code(), 250) << line;
  Run_Common(0);
  EXPECT_EQ(The_Changeable_Database.Read_Number(0, 1, 2), 4 + 10);
  EXPECT_EQ(Var(4), 3) << "user row 1 item 0";
  EXPECT_EQ(Var(5), 6);
  EXPECT_EQ(Var(6), 3) << "the plain count still runs";
  EXPECT_TRUE(errors.reports.empty()) << errors.reports.front().All();
}

// A flag word with its sign bit set decodes by its bits, as the plain command
// reads it: the compiled form names the database, the direction and the
// assignment those bits name, or the command stays plain.
TEST_F(Compiled_Test, DatabaseFlagWordsWithTheSignBitCompileByTheirBits) {
  const int32_t sign = int32_t(0x80000000u);
  struct Case {
    const char* name;
    int32_t flags;
    int32_t code;           // after compilation
    int32_t variable, cell; // variable 1 and the changeable cell (0, 1, 0) afterwards
  };
  const Case cases[] = {
      {"a read from the user database", sign | (2 << 8) | (1 << 12), Compiled_Database_From_Cell, 3, 3},
      {"an addition into the changeable database", sign | (1 << 4), Compiled_Database_To_Cell, 10, 13},
      {"database 15", sign | (15 << 8) | (1 << 12), 250, 10, 3},
      {"direction 15", sign | (15 << 12), 250, 10, 3},
      {"every bit", -1, 250, 10, 3},
  };
  for (const Case& c : cases) {
    for (bool compiled : {false, true}) {
      Script s;
      s.Add(250, 0, {0, 1, 0, c.flags, Var_Base + 1});
      Lists({s});
      The_Variable_Store.Variable_Sets[0][1] = 10;
      if (compiled) {
        ASSERT_TRUE(Compile_Common_Events());
        EXPECT_EQ(At(0, 0).Code(), c.code) << c.name;
      }
      Run_Common(0);
      EXPECT_EQ(Var(1), c.variable) << c.name << " compiled " << compiled;
      EXPECT_EQ(The_Changeable_Database.Read_Number(0, 1, 0), c.cell) << c.name << " compiled " << compiled;
    }
  }
  EXPECT_TRUE(errors.reports.empty());
}

// Where the compiled database form is defined to differ from the plain one:
// a remainder by 0 gives 1 (plain: 0), and a write goes into the database the
// flags name (plain: always the changeable one).
TEST_F(Compiled_Test, CompiledDatabaseFormsDifferWhereListed) {
  struct Case {
    const char* name;
    int32_t flags;
    int32_t plain, compiled; // the changeable cell (0, 0, 0) afterwards
    int32_t user_compiled;   // the user cell (0, 0, 0) afterwards, compiled
  };
  const Case cases[] = {
      {"remainder by 0", 5 << 4, 0, 1, 1},
      {"write naming the user database", 2 << 8, 0, 1, 0},
  };
  for (const Case& c : cases) {
    for (bool compiled : {false, true}) {
      Script s;
      s.Add(250, 0, {0, 0, 0, c.flags, Var_Base + 1});
      Lists({s});
      The_Variable_Store.Variable_Sets[0][1] = 0;
      if (compiled) ASSERT_TRUE(Compile_Common_Events());
      Run_Common(0);
      EXPECT_EQ(The_Changeable_Database.Read_Number(0, 0, 0), compiled ? c.compiled : c.plain)
          << c.name << " compiled " << compiled;
      if (compiled) EXPECT_EQ(The_User_Database.Read_Number(0, 0, 0), c.user_compiled) << c.name;
    }
  }
}

// A negative data number is reported; a write beyond the rows grows the type;
// after rows are removed the compiled command is compiled again, so its
// storage never dangles. A data number of 10,000 names the next type's cell.
TEST_F(Compiled_Test, CompiledDatabaseRowsGrowAndSurviveRemoval) {
  Script s;
  s.Add(250, 0, {0, Var_Base + 9, 2, 1 << 4, 7}); // cell (0, v9, 2) += 7
  Lists({s});
  Add_Db_Type(The_Changeable_Database, "Next", {{"a", 1}, {"b", 1}, {"c", 1}}, {"n0"}, {{0, 0, 30}}, {});
  ASSERT_TRUE(Compile_Common_Events());
  ASSERT_EQ(At(0, 0).Code(), Compiled_Database_To_Cell);
  The_Variable_Store.Variable_Sets[0][9] = 5;
  Run_Common(0);
  EXPECT_EQ(The_Changeable_Database.Data_Count(0), 6);
  EXPECT_EQ(The_Changeable_Database.Read_Number(0, 5, 2), 4 + 7) << "the new row starts at the default";
  The_Variable_Store.Variable_Sets[0][9] = -1;
  Run_Common(0);
  EXPECT_EQ(errors.Count("-1"), 1);
  ASSERT_TRUE(Remove_Variable_Db_Data(0, 0, 5));
  The_Variable_Store.Variable_Sets[0][9] = 0;
  Run_Common(0);
  EXPECT_EQ(The_Changeable_Database.Read_Number(0, 0, 2), 4 + 14);
  The_Variable_Store.Variable_Sets[0][9] = 10000;
  Run_Common(0);
  EXPECT_EQ(The_Changeable_Database.Data_Count(0), 1) << "row 10,000 is no row of type 0";
  EXPECT_EQ(The_Changeable_Database.Read_Number(1, 0, 2), 30 + 7) << "but item 2 of the next type's row 0";
  EXPECT_EQ(errors.reports.size(), 1u);
}

// A compiled variable command whose target is a changeable-database cell
// keeps working after the row command removes rows under it and after a
// re-initialisation of the type (run under AddressSanitizer).
TEST_F(Compiled_Test, CellTargetsSurviveRowCommands) {
  Script add;
  Push(add, Op(Cdb_Cell_0_2_0, 5, 0, 1, 0)); // cell (0, 2, 0) += 5
  Script rows;
  rows.Add(252, 0, {0, 0, 0, 1 << 12, 2}); // remove rows 0 and 1
  Script reset;
  reset.Add(250, 0, {0, -2, 0, 0, 0}); // type 0 back to its rows as loaded
  Lists({add, rows, reset});
  ASSERT_TRUE(Compile_Common_Events());
  ASSERT_EQ(At(0, 0).Code(), Compiled_Variable + 10);
  Run_Common(0);
  EXPECT_EQ(The_Changeable_Database.Read_Number(0, 2, 0), 5 + 5);
  Run_Common(1);
  EXPECT_EQ(The_Changeable_Database.Data_Count(0), 1);
  Run_Common(0);
  EXPECT_EQ(The_Changeable_Database.Data_Count(0), 3) << "the plain store grows the type again";
  EXPECT_EQ(The_Changeable_Database.Read_Number(0, 2, 0), 3 + 5);
  Run_Common(2);
  Run_Common(0);
  EXPECT_EQ(The_Changeable_Database.Read_Number(0, 2, 0), 3 + 5);
  EXPECT_TRUE(errors.reports.empty()) << errors.reports.front().All();
}

// After a command that moves the storage, a list is compiled again when it
// next runs, whether it is called then, reserved (a copy of it runs) or runs
// in parallel and ran before the move: its operands address the storage as
// it is now, and it goes on in its compiled forms. Each of common events 1,
// 2 and 3 computes a subtraction that wraps in its compiled form into
// variable 60 + its number and writes it into item 2 of row number - 1 of
// changeable type 0; common event 0 inserts two rows at row 0, calls 1 and
// reserves 2, while 3 runs in parallel from the frame before.
TEST_F(Compiled_Test, ListsThatRunAfterAStorageMoveAreCompiledAgainWhenTheyRun) {
  constexpr int32_t Wrapped = 294967296; // -2,000,000,000 - 2,000,000,000 in 32 bits
  auto checker = [](int k) {
    Script s;
    Push(s, Op(Var_Base + 70 + k, -40000, 50000, 0, 2)); // -2,000,000,000
    Push(s, Op(Var_Base + 80 + k, 40000, 50000, 0, 2));  // 2,000,000,000
    Push(s, Op(Var_Base + 60 + k, Var_Base + 70 + k, Var_Base + 80 + k, 0, 1));
    Push(s, Op(1100000000 + (k - 1) * 100 + 2, Var_Base + 60 + k, 0, 0, 0));
    return s;
  };
  Script mover = Script().Add(252, 0, {0, 0, 0, 0 << 12, 2}).Add(210, 0, {500001, 0}).Add(211, 0, {500002});
  Lists({mover, checker(1), checker(2), checker(3)});
  Common_Events[3].start = 0x03; // parallel for ever
  Compile_Common_Events();
  for (int k = 1; k <= 3; ++k) ASSERT_EQ(At(k, 3).Code(), Compiled_Variable) << k;
  Main().Setup(1);
  The_Current_Map.runners.emplace_back(3);
  // One game step's scripts: the main script, then the runner.
  auto frame = [&] {
    Run_Frames(1);
    The_Current_Map.runners[0].Run();
  };
  frame();
  ASSERT_EQ(The_Changeable_Database.Read_Number(0, 2, 2), Wrapped) << "before the move";
  Start_Main(Script().Add(210, 0, {500000, 0}).End());
  for (int k = 0; k < 3; ++k) frame();
  EXPECT_FALSE(Main().Is_Running());
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(Var(60 + k), Wrapped) << k;
  std::vector<int32_t> cells;
  for (int row = 0; row < The_Changeable_Database.Data_Count(0); ++row)
    cells.push_back(The_Changeable_Database.Read_Number(0, row, 2));
  // Rows 0 to 2 by events 1 to 3, then the old rows 1 and 2 (row 2 written
  // by event 3 before the move).
  EXPECT_EQ(cells, (std::vector<int32_t>{Wrapped, Wrapped, Wrapped, 4, Wrapped}));
  EXPECT_TRUE(errors.reports.empty()) << errors.reports.front().All();
}

namespace {

// A game of three databases whose changeable type 0 has three rows of a
// number item (default 3) and a string item, a save in slot 1, and the
// ".common" file "extra.common" (one event that adds 1 to variable 40).
struct Compiled_Storage_Test : Save_Game_Test {
  std::filesystem::path old_folder;

  void SetUp() override {
    Save_Game_Test::SetUp();
    old_folder = std::filesystem::current_path();
    std::filesystem::current_path(folder.path); // the player runs in its game folder
    Database db;
    Add_Db_Type(db, "A", {{"n", 1, 3}, {"s", 2, 0}}, {"r0", "r1", "r2"}, {{1}, {2}, {3}},
                {{"x"}, {"y"}, {"z"}});
    ASSERT_TRUE(Write_Database_Pair(folder.path, "BasicData/CDataBase", db));
    Load_Databases(false);
    Build_Database_Name_Maps();
    Common_Event inserted;
    inserted.name = "inserted";
    inserted.commands = Script().Add_To(Var_Base + 40, 1).End().commands;
    ASSERT_TRUE(Write_Common_Event_File(folder.path + "/extra.common", {inserted}));
    Run(Script().Add(220, 0, {0, 1}).End());
    ASSERT_TRUE(Exists("Save/SaveData01.sav"));
  }
  void TearDown() override {
    std::filesystem::current_path(old_folder);
    Save_Game_Test::TearDown();
  }
};

constexpr int32_t Cdb_Cell_0_3_0 = 1100000300; // a row the type lacks when the events are compiled

// The event's first commands before its storage command: type 0 grows to
// eight rows (a compiled write into row 7), which moves no storage.
Script Grown() { return Script().Add(250, 0, {0, 7, 0, 0, Var_Base + 2}); }

// What follows the storage command in the compiled common event: variables
// and a slot of its own by compiled subtractions (they wrap where the plain
// form clamps at -2,000,000,000), a changeable cell as a compiled target, and
// a compiled remainder of a cell by a variable holding 0 (1 where the plain
// form gives 0). Last, a product of 3,000,000,000 into cell (0, 3, 0), which
// stays plain: the row did not exist when the events were compiled. Plain,
// it stores 2,000,000,000; compiled, it would wrap.
Script& Compiled_Tail(Script& s) {
  Push(s, Op(Var_Base + 28, -40000, 50000, 0, 2));                // V28 := -2,000,000,000
  Push(s, Op(Var_Base + 25, 40000, 50000, 0, 2));                 // V25 := 2,000,000,000
  Push(s, Op(Self_Base + 3, Var_Base + 28, Var_Base + 25, 0, 1)); // slot 3 := V28 - V25
  Push(s, Op(Var_Base + 27, Self_Base + 3, 0, 0, 0));             // V27 := slot 3 + 0
  Push(s, Op(Cdb_Cell_0_1_0, Var_Base + 27, 0, 0, 0));            // cell (0, 1, 0) := V27 + 0
  s.Set(Var_Base + 2, 7);
  s.Add(250, 0, {0, 0, 0, 0, Var_Base + 2});             // cell (0, 0, 0) := V2
  s.Add(250, 0, {0, 0, 0, 5 << 4, Var_Base + 1});        // cell (0, 0, 0) := cell mod V1 (0)
  s.Add(121, 0, {Var_Base + 22, 30000000, 0, 0xC});      // V22 := 30,000,000 (literals, plain)
  Push(s, Op(Cdb_Cell_0_3_0, Var_Base + 22, 100, 0, 2)); // cell (0, 3, 0) := V22 x 100
  return s.End();
}

} // namespace

// A compiled common event goes on in its compiled forms after a command that
// moves or resizes the storage its operands address, whether it was called
// (it runs the common event's own list), runs in parallel, was called by
// common events that called each other, was reserved or started
// automatically (it runs a copy), or was called by a reserved one: its
// operands are taken anew and address the storage as it is now, and so do
// those of the events it returns to, which go on compiled as well. A command
// that ran plain because its storage was missing when the events were
// compiled stays plain when the storage is there at the compilation after the
// move, except where the list itself is compiled afresh: a file inserted
// compiles every common event's own list again, and the event that inserts
// it runs its own list from there on, when it ran a copy (reserved or
// automatic) as well; a copy that called it keeps its forms. The callers
// show it last with a product into a slot of common event 3, which the
// inserted file makes. A load ends the event that loads there; a parallel
// event neither loads nor inserts a file.
TEST_F(Compiled_Storage_Test, ACompiledCommonEventGoesOnCompiledThroughEveryStorageCommand) {
  constexpr int32_t Wrapped = 294967296; // -2,000,000,000 - 2,000,000,000 in 32 bits
  struct Case {
    const char* name;
    Script commands;
    int rows;  // of changeable type 0 afterwards
    bool ends; // the event ends at the command
  };
  const Case cases[] = {
      {"252 insert of two rows at row 0 (row 3 made)", Script().Add(252, 0, {0, 0, 0, 0 << 12, 2}), 5, false},
      {"252 insert of two rows into eight", Grown().Add(252, 0, {0, 0, 0, 0 << 12, 2}), 10, false},
      {"252 removal of row 0", Grown().Add(252, 0, {0, 0, 0, 1 << 12, 1}), 7, false},
      {"252 copy of row 2 onto row 0", Grown().Add(252, 0, {0, 2, 0, 2 << 12, 0}), 8, false},
      {"250 -2 after a growth to seven rows (row 3 gone)",
       Script().Add(250, 0, {0, 6, 0, 0, Var_Base + 2}).Add(250, 0, {0, -2, 0, 0, 0}), 4, false},
      {"220 load", Script().Add(220, 0, {1, 1}), 3, true},
      {"300 insert of a .common file", Grown().Add(300, 0, {0, 0}, {"extra.common"}), 8, false},
      {"string variable 500 made", Grown().Add(122, 0, {3000500, 0, 0}, {"x"}), 8, false},
      {"number slot of common event 60 made", Grown().Set(15006001, 5), 8, false},
      {"string slot of common event 60 made", Grown().Add(122, 0, {15006005, 0, 0}, {"x"}), 8, false},
      {"252 insert, then a wait", Grown().Add(252, 0, {0, 0, 0, 0 << 12, 2}).Wait(2), 10, false},
      {"252 insert inside a loop it then breaks",
       Grown().Loop().Add(252, 1, {0, 0, 0, 0 << 12, 2}).Break(1).Loop_End(), 10, false},
  };
  enum Start { Called, Parallel, Nested, Reserved, Automatic, Called_By_Reserved };
  const char* const start_names[] = {"called",   "parallel",  "called by two callers",
                                     "reserved", "automatic", "called by a reserved one"};
  // The callers (common events 1 and 2) go on after their call with a
  // compiled subtraction of the values the event leaves into variable
  // 50 + their number, then a product of 3,000,000,000 into slot `number`
  // of common event 3, plain while that event is not there.
  constexpr int32_t Slot_Of_Event_3 = 15000300;
  auto caller = [](int32_t callee, int number) {
    Script s = Script().Add(210, 0, {500000 + callee, 0});
    Push(s, Op(Var_Base + 50 + number, Var_Base + 28, Var_Base + 25, 0, 1));
    Push(s, Op(Slot_Of_Event_3 + number, Var_Base + 22, 100, 0, 2));
    return s.End().commands;
  };
  for (const Case& c : cases) {
    for (Start start : {Called, Parallel, Nested, Reserved, Automatic, Called_By_Reserved}) {
      const int32_t code = c.commands.commands.back().Code();
      if (start == Parallel && (c.ends || code == 300)) continue;
      SCOPED_TRACE(std::string(c.name) + ", " + start_names[start]);
      TearDown();
      SetUp();
      Common_Events.Resize(3);
      // An automatic start while variable 0 is 0, which the event ends; a
      // parallel start for ever.
      if (start == Automatic) Common_Events[0].start = 0x21;
      if (start == Parallel) Common_Events[0].start = 0x03;
      Script event = Script().Set(Var_Base, 1);
      event.commands.insert(event.commands.end(), c.commands.commands.begin(), c.commands.commands.end());
      Common_Events[0].commands = Compiled_Tail(event).commands;
      Common_Events[1].commands = caller(0, 1);
      Common_Events[2].commands = caller(1, 2);
      The_Variable_Store.Optimise_Common_Events();
      Main().Setup(1);
      const size_t first = 1 + c.commands.commands.size();
      ASSERT_EQ(Common_Events[0].commands[first + 2].Code(), Compiled_Variable + 1);
      ASSERT_EQ(Common_Events[0].commands[first + 4].Code(), Compiled_Variable);
      ASSERT_EQ(Common_Events[0].commands[first + 7].Code(), Compiled_Database_To_Cell);
      ASSERT_EQ(Common_Events[0].commands[first + 9].Code(), 121);
      ASSERT_EQ(Common_Events[1].commands[1].Code(), Compiled_Variable + 1);
      ASSERT_EQ(Common_Events[1].commands[2].Code(), 121);
      if (start == Parallel) {
        // The map's runner of the parallel common event, after the main
        // script in each frame, until the event has run once.
        The_Current_Map.runners.emplace_back(0);
        for (int frame = 0; frame < 5; ++frame) {
          Run_Frames(1);
          The_Current_Map.runners[0].Run();
          if (!The_Current_Map.runners[0].interpreter[0].Is_Running()) break;
        }
      } else if (start == Automatic) {
        Run_Frames(1);
      } else {
        const Script starts[] = {
            Script().Add(210, 0, {500000, 0}), Script(), Script().Add(210, 0, {500002, 0}),
            Script().Add(211, 0, {500000}),    Script(), Script().Add(211, 0, {500001})};
        Run(Script(starts[start]).End());
      }
      Run_Frames(4);
      EXPECT_FALSE(Main().Is_Running());
      EXPECT_EQ(The_Changeable_Database.Data_Count(0), c.rows);
      const int callers = start == Nested ? 2 : start == Called_By_Reserved ? 1 : 0;
      if (c.ends) {
        EXPECT_EQ(Var(27), 0) << "the loaded game";
        for (int k = 1; k <= callers; ++k) EXPECT_EQ(Var(50 + k), 0) << "the loaded game, caller " << k;
        EXPECT_TRUE(errors.reports.empty()) << errors.reports.front().All();
        continue;
      }
      EXPECT_EQ(Var(27), Wrapped);
      EXPECT_EQ(The_Variable_Store.Get_Number(15000003), Wrapped);
      EXPECT_EQ(The_Changeable_Database.Read_Number(0, 1, 0), Wrapped) << "the row that is row 1 now";
      for (int row = 2; row < c.rows; ++row)
        EXPECT_NE(The_Changeable_Database.Read_Number(0, row, 0), Wrapped);
      EXPECT_EQ(The_Changeable_Database.Read_Number(0, 0, 0), 1);
      const bool afresh = code == 300;
      EXPECT_EQ(The_Changeable_Database.Read_Number(0, 3, 0), afresh ? -1294967296 : 2000000000)
          << (afresh ? "compiled afresh with its row there" : "plain as it was compiled");
      for (int k = 1; k <= callers; ++k) {
        EXPECT_EQ(Var(50 + k), Wrapped) << "caller " << k;
        // A caller that runs the common event's own list is compiled afresh
        // with it; the copy a reservation runs keeps its plain form.
        const bool caller_afresh = afresh && start == Nested;
        EXPECT_EQ(The_Variable_Store.Get_Number(Slot_Of_Event_3 + k),
                  caller_afresh ? -1294967296 : 2000000000)
            << "caller " << k << (caller_afresh ? ", compiled afresh" : ", plain as it was compiled");
      }
      EXPECT_EQ(Var(40), code == 300 ? 1 : 0) << "the inserted event runs once";
      EXPECT_TRUE(errors.reports.empty()) << errors.reports.front().All();
    }
  }
}
