// The variable operation command: operators, assignment kinds, real mode,
// clamps, ranges, indirection, string targets and random numbers.
#include <climits>
#include <set>
#include <vector>

#include "catalog/message_catalog.h"
#include "data/data_messages.h"
#include "data/database.h"
#include "data/file_utils.h"
#include "interpreter/script_text.h"
#include "interpreter_harness.h"
#include "map/current_map.h"
#include "shell/game_random.h"
#include "shell/globals.h"
#include "support/database_writer.h"
#include "variables/variable_store.h"

namespace {

using Variable_Command_Test = Interpreter_Test;

constexpr int32_t Target = 2000010;
// 4 takes A as written and 8 takes B as written; without them the argument is read as an ID, so
// 2000012 would stand for that variable's value.
constexpr int32_t Literals = 4 | 8;
// Real mode carries the fraction of A op B into the assignment: 9 x= 1 / 2 gives 4, where an
// integer quotient of 0 would give 0.
constexpr int32_t Real = 2;

// The assignment kind sits from bit 8 and the operator from bit 12: Flags(1, 3, Real) is 12 + 256
// + 12288 + 2 = 12558, meaning += A / B in real mode.
int32_t Flags(int kind, int op, int32_t extra = 0) { return Literals | (kind << 8) | (op << 12) | extra; }

// Runs one variable command on the target holding `current`; its new value.
int32_t Run_One(Interpreter_Test& t, int32_t flags, int32_t a, int32_t b, int32_t current) {
  // The value is set before the script starts because kinds such as += combine it with the result,
  // and a kind such as 12 must leave it as it is.
  The_Variable_Store.Set_Number(Target, current);
  t.Start_Main(Script().Add(121, 0, {Target, a, b, flags}).End());
  t.Run_Frames(1);
  return Interpreter_Test::Var(Target - 2000000);
}

// The command forms R from a and b with the operator, then applies the kind to current and R. The
// angle kind is the exception: it takes a and b as the point (a, b), so (0, 1) gives 900 tenths of
// a degree.
struct Arithmetic_Case {
  const char* name;
  int32_t flags, a, b, current, expected;
};

} // namespace

TEST_F(Variable_Command_Test, IntegerOperatorsAndAssignmentKinds) {
  // A sum, difference or product is held to +-2,000,000,000 before the assignment, so A + 0 cannot
  // bring in INT_MIN. The rows that need such an R use operator 5 instead: -2100000000 AND -1
  // passes unchanged, and its absolute value 2100000000 is stored without a clamp. Quotients are
  // held only at the top in these rows: INT_MIN / -1 gives 2000000000, INT_MIN / 1 stays INT_MIN.
  const Arithmetic_Case cases[] = {
      // Operators (assignment =).
      {"3 + 4", Flags(0, 0), 3, 4, 9, 7},
      {"sum beyond the bound", Flags(0, 0), 2000000000, 1, 0, 2000000000},
      {"INT_MIN + -1", Flags(0, 0), INT_MIN, -1, 0, -2000000000},
      {"difference beyond the bound", Flags(0, 1), -2000000000, 5, 0, -2000000000},
      {"INT_MAX - INT_MIN", Flags(0, 1), INT_MAX, INT_MIN, 0, 2000000000},
      {"-7 x 3", Flags(0, 2), -7, 3, 0, -21},
      {"product beyond the bound", Flags(0, 2), 50000, 50000, 0, 2000000000},
      {"INT_MIN x -1", Flags(0, 2), INT_MIN, -1, 0, 2000000000},
      {"INT_MIN x INT_MIN", Flags(0, 2), INT_MIN, INT_MIN, 0, 2000000000},
      {"7 / 0 counts as 7 / 1", Flags(0, 3), 7, 0, 1, 7},
      {"-7 / 2 truncates", Flags(0, 3), -7, 2, 1, -3},
      {"0 / 0", Flags(0, 3), 0, 0, 1, 0},
      {"INT_MIN / -1 holds to the bound", Flags(0, 3), INT_MIN, -1, 1, 2000000000},
      {"INT_MIN / 1 is not clamped", Flags(0, 3), INT_MIN, 1, 1, INT_MIN},
      {"7 mod 0", Flags(0, 4), 7, 0, 1, 0},
      {"-7 mod 3 keeps the sign of A", Flags(0, 4), -7, 3, 1, -1},
      {"7 mod -3", Flags(0, 4), 7, -3, 1, 1},
      {"INT_MIN mod -1", Flags(0, 4), INT_MIN, -1, 1, 0},
      {"12 AND 10", Flags(0, 5), 12, 10, 0, 8},
      {"-1 AND 5", Flags(0, 5), -1, 5, 0, 5},
      {"operator 7 gives 0", Flags(0, 7), 3, 4, 9, 0},
      {"operator 15 gives 0", Flags(0, 15), 3, 4, 9, 0},
      // Assignment kinds (R = A + 0).
      {"+=", Flags(1, 0), 3, 0, 5, 8},
      {"+= beyond the bound", Flags(1, 0), 1, 0, 2000000000, 2000000000},
      {"-= beyond the bound", Flags(2, 0), 5, 0, -2000000000, -2000000000},
      {"x=", Flags(3, 0), 4, 0, -3, -12},
      {"x= beyond the bound", Flags(3, 0), 100000, 0, 100000, 2000000000},
      {"/= 0 leaves the value", Flags(4, 0), 0, 0, 7, 7},
      {"/= 2", Flags(4, 0), 2, 0, -9, -4},
      {"INT_MIN /= -1 holds to the bound", Flags(4, 5), -1, -1, INT_MIN, 2000000000},
      {"mod= 0 stores 0", Flags(5, 0), 0, 0, 7, 0},
      {"mod= 3", Flags(5, 0), 3, 0, -7, -1},
      {"INT_MIN mod= -1", Flags(5, 5), -1, -1, INT_MIN, 0},
      {"at least, larger kept", Flags(6, 0), 3, 0, 5, 5},
      {"at least, R larger", Flags(6, 0), 5, 0, 3, 5},
      {"at most", Flags(7, 0), 3, 0, 5, 3},
      {"absolute", Flags(8, 0), -5, 0, 0, 5},
      {"absolute of INT_MIN holds to the bound", Flags(8, 5), INT_MIN, -1, 0, 2000000000},
      {"absolute beyond the bound is not clamped", Flags(8, 5), -2100000000, -1, 0, 2100000000},
      {"angle of (1, 0)", Flags(9, 0), 1, 0, 5, 0},
      {"angle of (0, 1)", Flags(9, 0), 0, 1, 5, 900},
      {"angle of (-1, 0)", Flags(9, 0), -1, 0, 5, 1800},
      {"angle of (0, -1)", Flags(9, 0), 0, -1, 5, 2700},
      {"angle of (INT_MIN, INT_MAX)", Flags(9, 0), INT_MIN, INT_MAX, 5, 1350},
      {"sine of 900", Flags(10, 0), 900, 0, 5, 1000},
      {"sine of 0", Flags(10, 0), 0, 0, 5, 0},
      {"cosine of 900", Flags(11, 0), 900, 0, 5, 0},
      {"cosine of 0", Flags(11, 0), 0, 0, 5, 1000},
      {"kind 12 stores nothing", Flags(12, 0), 3, 0, 9, 9},
      {"kind 15 stores nothing", Flags(15, 0), 3, 0, 9, 9},
      // The +-999,999 limit.
      {"limit high", Flags(0, 0, 1), 1500000, 0, 0, 999999},
      {"limit low", Flags(0, 0, 1), -1500000, 0, 0, -999999},
      {"limit inside", Flags(0, 0, 1), 999999, 0, 0, 999999},
      {"limit leaves the angle", Flags(9, 0, 1), 0, -1, 0, 2700},
  };
  for (const Arithmetic_Case& c : cases)
    EXPECT_EQ(Run_One(*this, c.flags, c.a, c.b, c.current), c.expected) << c.name;
  EXPECT_TRUE(errors.reports.empty());
}

TEST_F(Variable_Command_Test, RealModeOperatorsAndAssignmentKinds) {
  // The fraction survives until the store, which truncates. 7 /= 1 / 2 divides by 0.5 and gives
  // 14. The sine of 1801 / 2 is taken at 900.5 tenths of a degree, about 999.9996 after scaling by
  // 1000, and stores 999; an operand cut to 900 would give 1000. The remainder differs: a divisor
  // of 1 / 2 counts as 1, so 7 gives 0.
  const Arithmetic_Case cases[] = {
      {"3 + 4", Flags(0, 0, Real), 3, 4, 0, 7},
      {"sum beyond the bound", Flags(0, 0, Real), 2000000000, 2000000000, 0, 2000000000},
      {"7 / 2 truncates", Flags(0, 3, Real), 7, 2, 0, 3},
      {"-7 / 2 truncates toward zero", Flags(0, 3, Real), -7, 2, 0, -3},
      {"7 / 0 counts as 7 / 1", Flags(0, 3, Real), 7, 0, 0, 7},
      {"C + 7 / 2 keeps the half", Flags(1, 3, Real), 7, 2, 1, 4},
      {"C + 7 / 2 twice", Flags(1, 3, Real), 7, 2, 4, 7},
      {"3 x -4", Flags(0, 2, Real), 3, -4, 0, -12},
      {"product at the bound", Flags(0, 2, Real), 50000, 50000, 0, 2000000000},
      {"INT_MIN x INT_MIN", Flags(0, 2, Real), INT_MIN, INT_MIN, 0, 2000000000},
      {"7 mod 0", Flags(0, 4, Real), 7, 0, 5, 0},
      {"-7 mod 3", Flags(0, 4, Real), -7, 3, 5, -1},
      {"INT_MIN mod -1", Flags(0, 4, Real), INT_MIN, -1, 5, 0},
      {"12 AND 10", Flags(0, 5, Real), 12, 10, 5, 8},
      {"random gives 0", Flags(0, 6, Real), 3, 9, 5, 0},
      {"operator 9 gives 0", Flags(0, 9, Real), 3, 9, 5, 0},
      {"+= beyond the bound", Flags(1, 0, Real), 2000000000, 0, 2000000000, 2000000000},
      {"-= beyond the bound", Flags(2, 0, Real), 2000000000, 0, -2000000000, -2000000000},
      {"x= 1 / 2", Flags(3, 3, Real), 1, 2, 9, 4},
      {"x= at the bound", Flags(3, 2, Real), 2000000000, 2000000000, 2000000000, 2000000000},
      {"x= INT_MIN", Flags(3, 0, Real), 2000000000, 0, INT_MIN, -2000000000},
      {"/= 0", Flags(4, 0, Real), 0, 0, 7, 7},
      {"/= 1 / 2", Flags(4, 3, Real), 1, 2, 7, 14},
      {"INT_MIN /= -1", Flags(4, 0, Real), -1, 0, INT_MIN, 2000000000},
      {"mod= 1 / 2 divides by 1", Flags(5, 3, Real), 1, 2, 7, 0},
      {"mod= 3", Flags(5, 0, Real), 3, 0, 7, 1},
      {"INT_MIN mod= -1", Flags(5, 0, Real), -1, 0, INT_MIN, 0},
      {"at least", Flags(6, 3, Real), 7, 2, 3, 3},
      {"at most", Flags(7, 3, Real), 7, 2, 4, 3},
      {"absolute of -7 / 2", Flags(8, 3, Real), -7, 2, 0, 3},
      {"angle", Flags(9, 0, Real), -1, 0, 0, 1800},
      {"sine of 900", Flags(10, 0, Real), 900, 0, 0, 1000},
      {"sine of 1801 / 2", Flags(10, 3, Real), 1801, 2, 0, 999},
      {"cosine of 0", Flags(11, 0, Real), 0, 0, 5, 1000},
      {"kind 13 stores nothing", Flags(13, 0, Real), 3, 0, 9, 9},
      {"limit", Flags(0, 0, Real | 1), 1500000, 0, 0, 999999},
  };
  for (const Arithmetic_Case& c : cases)
    EXPECT_EQ(Run_One(*this, c.flags, c.a, c.b, c.current), c.expected) << c.name;
  EXPECT_TRUE(errors.reports.empty());
}

TEST_F(Variable_Command_Test, RandomOperatorStaysInsideItsBounds) {
  Game_Random(2, 12345);
  std::set<int32_t> seen;
  // A is the larger bound here: the operator takes its bounds in either order and includes both
  // ends, so 5 and 3 give 3, 4 or 5. The fixed seed keeps the check for all three values
  // repeatable.
  for (int i = 0; i < 60; ++i) seen.insert(Run_One(*this, Flags(0, 6), 5, 3, 0));
  EXPECT_EQ(seen, (std::set<int32_t>{3, 4, 5}));
  struct Bounds {
    int32_t a, b;
  };
  // The first two pairs span 4294967295, more than an int32_t difference can hold. With INT_MIN
  // twice only INT_MIN itself passes, so a draw is not held to -2,000,000,000 as a sum is.
  const Bounds bounds[] = {{INT_MAX, INT_MIN}, {INT_MIN, INT_MAX}, {INT_MIN, INT_MIN}, {-1, 0}, {7, 7}};
  for (const Bounds& r : bounds)
    for (int i = 0; i < 20; ++i) {
      int32_t v = Run_One(*this, Flags(0, 6), r.a, r.b, 0);
      EXPECT_GE(v, std::min(r.a, r.b));
      EXPECT_LE(v, std::max(r.a, r.b));
    }
}

TEST_F(Variable_Command_Test, ASeededScriptDrawsTheSameNumbersOnEveryRun) {
  Script script;
  // Each pass draws 1 to 1000 into variable 30, adds it to variable 31, reduces that modulo 7 and
  // adds the remainder to variable 32. Summing the running remainders makes variable 32 depend on
  // the order of the draws, not just on their total. After the loop, variable 33 takes one more
  // draw through the operand 8000099.
  script.Loop_Count(10)
      .Add(121, 1, {2000030, 1, 1000, Flags(0, 6)})
      .Add(121, 1, {2000031, 2000030, 0, 8 | (1 << 8)})
      .Add(121, 1, {2000031, 2000031, 7, 8 | (4 << 12)}) // a running mix of the draws
      .Add(121, 1, {2000032, 2000031, 0, 8 | (1 << 8)})
      .Loop_End()
      .Add(121, 0, {2000033, 8000099, 0, 8})
      .End();
  auto run = [&] {
    // Variables 31 and 32 accumulate through +=, so leftovers from an earlier run would change the
    // result even with the same seed.
    for (int i = 30; i < 34; ++i) The_Variable_Store.Set_Number(2000000 + i, 0);
    Game_Random(2, 777);
    Start_Main(script);
    Run_Frames(1);
    return std::vector<int32_t>{Var(30), Var(31), Var(32), Var(33)};
  };
  std::vector<int32_t> first = run(), second = run();
  EXPECT_EQ(first, second);
  Game_Random(2, 778);
  Start_Main(script);
  Run_Frames(1);
  EXPECT_NE(Var(32) * 1000 + Var(33), first[2] * 1000 + first[3]);
}

TEST_F(Variable_Command_Test, RangesSkipStringsAndIndirectionReadsThroughVariables) {
  // A run over common-event slots 3..5: slot 5 holds a string and is skipped.
  Start_Main(Script().Add(121, 0, {15000003, 7, 0, Flags(0, 0, 0x10000), 2}).End());
  Run_Frames(1);
  EXPECT_EQ(The_Variable_Store.Get_Number(15000003), 7);
  EXPECT_EQ(The_Variable_Store.Get_Number(15000004), 7);
  EXPECT_EQ(The_Variable_Store.Get_String(15000005), "");
  // A negative extent counts as 0.
  Start_Main(Script().Add(121, 0, {2000040, 4, 0, Flags(0, 0, 0x10000), -3}).End());
  Run_Frames(1);
  EXPECT_EQ(Var(40), 4);
  EXPECT_EQ(Var(41), 0);
  // Indirect target and operands.
  The_Variable_Store.Set_Number(2000010, 2000011);
  The_Variable_Store.Set_Number(2000012, 2000013);
  The_Variable_Store.Set_Number(2000013, 42);
  The_Variable_Store.Set_Number(2000011, 1);
  // 0x10 sends the store to the ID held by variable 10, and 0x20 reads A through variable 12,
  // which names variable 13 and so yields 42. B is the literal 3, and += adds to the 1 in variable
  // 11: 1 + 42 + 3 = 46.
  Start_Main(Script().Add(121, 0, {2000010, 2000012, 3, 0x10 | 0x20 | 8 | (1 << 8)}).End());
  Run_Frames(1);
  EXPECT_EQ(Var(11), 1 + 42 + 3);
  EXPECT_EQ(Var(10), 2000011);
  // A string operand counts by its leading digits.
  The_Variable_Store.Set_String(3000000, 0, "12abc");
  The_Variable_Store.Set_String(3000001, 0, "99999999999");
  // Flags 0 read both strings. The second holds to INT_MAX as a number, so 12 + 2147483647 passes
  // the int32_t range before the sum is held to 2000000000.
  Start_Main(Script().Add(121, 0, {2000020, 3000000, 3000001, 0}).End());
  Run_Frames(1);
  EXPECT_EQ(Var(20), 2000000000);
  Start_Main(Script().Add(121, 0, {2000020, 3000000, 1, 8}).End());
  Run_Frames(1);
  EXPECT_EQ(Var(20), 13);
  EXPECT_TRUE(errors.reports.empty());
}

// A range with the largest count names the IDs up to the end of its first
// target's kind, and each further ID counts toward the frame's command limit
// (system value 108, read right after it); a range longer than the frame may
// run is stopped by the runaway guard, and the script goes on after its pause.
TEST_F(Variable_Command_Test, RangesEndWithTheirKindAndCountTowardTheFramesLimit) {
  constexpr int32_t Frame_Commands = 9000108;
  struct Case {
    const char* name;
    int32_t first;
    int32_t further; // IDs the range names after the first
  };
  // The extents are counted to the last ID of each kind: from 3000000 to 3999999 is 999999 further
  // IDs, and from 15999990 to 15999999 is 9.
  const Case cases[] = {
      {"string variables, skipped to the last", 3000000, 999999},
      {"common-event slots to the end of theirs", 15999990, 9},
      {"the running event's attributes to the end of theirs", 9199990, 9},
  };
  for (const Case& c : cases) {
    Start_Main(Script()
                   .Add(121, 0, {c.first, 1, 0, Flags(0, 0, 0x10000), INT32_MAX})
                   .Add(121, 0, {2000001, Frame_Commands, 0, 0})
                   .End());
    Run_Frames(1);
    // The second command copies the frame's command count into variable 1. Each further ID must
    // have counted once; the margin of 3 leaves room for the commands themselves.
    EXPECT_GE(Var(1), c.further) << c.name;
    EXPECT_LE(Var(1), c.further + 3) << c.name;
    EXPECT_FALSE(Main().Is_Running()) << c.name;
  }
  EXPECT_EQ(The_Variable_Store.Get_Number(15999999), 1);
  EXPECT_TRUE(errors.reports.empty());
  // Past the frame's limit: the unused IDs from 16,000,000 run to 999,999,999.
  Start_Main(Script().Add(121, 0, {16000000, 1, 0, Flags(0, 0, 0x10000), INT32_MAX}).Set(2000002, 5).End());
  // 983,999,999 further IDs cannot fit in one frame, so the guard stops the command partway with
  // one report, and the Set after it has not run yet.
  Run_Frames(1);
  EXPECT_EQ(errors.Count(Message_Text(
                u"1フレームあたりの処理が500万回を越えました！ 無限ループに入った疑いがあります")),
            1);
  EXPECT_EQ(Var(2), 0);
  Run_Frames(3);
  EXPECT_EQ(Var(2), 5);
  // After the pause the script takes up the next command. Starting the range over would hit the
  // guard again and add a second report.
  EXPECT_EQ(errors.reports.size(), 1u);
}

TEST_F(Variable_Command_Test, IndirectionBelowAMillionIsReportedAndStoresNothing) {
  struct Case {
    int32_t flags, a, b;
    const char16_t* key;
    int32_t shown;
  };
  // Variable 10 serves twice: the first two rows aim at it directly and must leave its 12 alone,
  // while the third treats the 12 as the address to store to and is refused.
  The_Variable_Store.Set_Number(2000010, 12);
  const Case cases[] = {
      {0x20 | 8, 5, 0, u"変数操作エラー：右辺１に999999以下の場所を読み込もうとしました > %d", 5},
      {0x40 | 4, 0, 7, u"変数操作エラー：右辺２に999999以下の場所を読み込もうとしました > %d", 7},
      {0x10 | 4 | 8, 1, 1, u"変数操作エラーD：999999以下の場所に格納しようとしました > %d", 12},
  };
  for (const Case& c : cases) {
    const std::string text = Fill_Message(Message_Text(c.key), {Number_Text(c.shown)});
    errors.reports.clear();
    Start_Main(Script().Add(121, 0, {2000010, c.a, c.b, c.flags}).Set(2000011, 1).End());
    Run_Frames(1);
    ASSERT_EQ(errors.reports.size(), 1u) << text;
    EXPECT_EQ(errors.reports[0].line1, text);
    EXPECT_EQ(Var(10), 12) << text;
    EXPECT_EQ(Var(11), 1) << "the script goes on: " << text;
    // Cleared so that the 1 in the next row can only come from that row's own Set.
    The_Variable_Store.Set_Number(2000011, 0);
  }
}

TEST_F(Variable_Command_Test, StringTargetsJoinExpandAndAppend) {
  Variable_Store& store = The_Variable_Store;
  store.Set_Number(2000005, 77);
  struct Case {
    const char* name;
    int32_t a, b, flags;
    const char* before;
    const char* after;
  };
  // With no literal bits, A and B are IDs here, and a B whose value is a number, such as 5, joins
  // as empty text. Operator 0 joins B to A, operator 1 leaves B out, and kind 1 puts the result
  // after the old text.
  const Case cases[] = {
      {"= A + B", 3000000, 3000002, 0, "x", "abcd"},
      {"+= appends", 3000000, 3000002, 1 << 8, "x", "xabcd"},
      {"- uses A alone", 3000000, 3000002, 1 << 12, "x", "ab"},
      {"B of 0 adds nothing", 3000000, 0, 0, "x", "ab"},
      {"A of 0: only B", 0, 3000002, 0, "x", "cd"},
      {"an error text adds nothing", 9100009, 3000002, 0, "x", "cd"},
      {"a number as B adds nothing", 3000000, 5, 0, "x", "ab"},
      {"codes are expanded", 3000003, 0, 0, "x", "v=77"},
  };
  for (const Case& c : cases) {
    store.Set_String(3000000, 0, "ab");
    store.Set_String(3000002, 0, "cd");
    store.Set_String(3000003, 0, "v=\\v[5]");
    store.Set_String(3000001, 0, c.before);
    Start_Main(Script().Add(121, 0, {3000001, c.a, c.b, c.flags}).End());
    Run_Frames(1);
    EXPECT_EQ(store.Get_String(3000001), c.after) << c.name;
  }
  EXPECT_TRUE(errors.reports.empty());
  // Indirect: the variable holds the string's ID.
  store.Set_Number(2000010, 3000001);
  Start_Main(Script().Add(121, 0, {2000010, 3000000, 0, 0x10}).End());
  Run_Frames(1);
  EXPECT_EQ(store.Get_String(3000001), "ab");
  // A number into a string target is refused.
  for (int32_t flags : {0, 4}) {
    errors.reports.clear();
    // Flags 0 read the number 77 out of variable 5 and flag 4 takes 2000005 itself as the number;
    // either way A is a number and the old text has to survive.
    store.Set_String(3000001, 0, "kept");
    Start_Main(Script().Add(121, 0, {3000001, 2000005, 0, flags}).End());
    Run_Frames(1);
    EXPECT_EQ(store.Get_String(3000001), "kept");
    ASSERT_EQ(errors.reports.size(), 1u);
    EXPECT_EQ(errors.reports[0].line1,
              Message_Text(u"エラー：[変数操作] 格納先の内容が文字列なのに数値を格納しようとしました"));
    EXPECT_EQ(errors.reports[0].line2,
              Message_Text(u"格納したい場合は、「右辺の左」にだけ、数値を格納して下さい"));
  }
}

// A database target names the cell its ID composes, read and written down
// the ordinary ID path: past the ranges of one cell the next type, the next
// row, a user-database cell or the error range. An ID beyond 32 bits names
// nothing, but its operands are still read.
TEST_F(Variable_Command_Test, ChangeableDatabaseTargetsComposeTheirCellId) {
  auto make = [](int kind) {
    Database db;
    db.kind = kind;
    db.Set_Type_Count(0);
    return db;
  };
  The_Changeable_Database = make(Db_Kind_Changeable);
  Add_Db_Type(The_Changeable_Database, "A", {{"n", 1}, {"m", 1}}, {"a0", "a1"}, {{1, 2}, {3, 4}}, {});
  Add_Db_Type(The_Changeable_Database, "B", {{"n", 1}}, {"b0"}, {{5}}, {});
  The_User_Database = make(Db_Kind_User);
  Add_Db_Type(The_User_Database, "U", {{"n", 1}}, {"u0", "u1"}, {{6}, {8}}, {});
  struct Case {
    const char* name;
    int32_t type, data, item;
    Database* db; // where the cell lies (null: nowhere)
    int cell_type, cell_data, cell_item;
    int32_t before;
    size_t reports;
  };
  // The cell ID is 1100000000 + type * 1000000 + data * 100 + item. Data -999999 gives 1100000000
  // - 99999900 = 1000000100, which is row 1, item 0 of the user database's type 0. Item 100 adds
  // as much as one row, and type 100 gives 1200000000, which names no cell.
  const Case cases[] = {
      {"a cell within its ranges", 0, 1, 1, &The_Changeable_Database, 0, 1, 1, 4, 0},
      {"data -999,999: a user-database cell", 0, -999999, 0, &The_User_Database, 0, 1, 0, 8, 0},
      {"data 10,000: the next type", 0, 10000, 0, &The_Changeable_Database, 1, 0, 0, 5, 0},
      {"item 100: the next row", 0, 0, 100, &The_Changeable_Database, 0, 1, 0, 3, 0},
      {"type 100: the error range", 100, 0, 0, nullptr, 0, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    errors.reports.clear();
    // The numbers come from variables, as a script computes them; += 7 reads the cell first.
    The_Variable_Store.Set_Number(2000005, c.type);
    The_Variable_Store.Set_Number(2000006, c.data);
    The_Variable_Store.Set_Number(2000007, c.item);
    Start_Main(Script().Add(121, 0, {1100000000, 7, 0, Flags(1, 0), 2000005, 2000006, 2000007}).End());
    Run_Frames(1);
    if (c.db) {
      EXPECT_EQ(c.db->Read_Number(c.cell_type, c.cell_data, c.cell_item), c.before + 7) << c.name;
    }
    EXPECT_EQ(errors.reports.size(), c.reports) << c.name;
  }
  // A type that takes the ID beyond 32 bits stores nothing, and still draws
  // its random operand.
  const Database changeable = The_Changeable_Database, user = The_User_Database;
  // Records the number that follows one draw after this seed. The same seed is set again before
  // the command, so the later comparison shows that the command used up exactly one draw.
  Game_Random(2, 4321);
  Game_Random(0);
  const int after_one_draw = Game_Random(1);
  Game_Random(2, 4321);
  // INT_MAX * 1000000 is far past 32 bits; wrapped to 32 bits, the ID could fall on an existing
  // cell.
  The_Variable_Store.Set_Number(2000005, INT_MAX);
  Start_Main(Script().Add(121, 0, {1100000000, 8000009, 0, 8, 2000005, 0, 0}).End());
  Run_Frames(1);
  EXPECT_EQ(Game_Random(1), after_one_draw);
  EXPECT_TRUE(The_Changeable_Database == changeable);
  EXPECT_TRUE(The_User_Database == user);
}

TEST(Leading_Number_Test, AtoiRulesWithBoundedOverflow) {
  struct Case {
    const char* text;
    int32_t value;
  };
  // Leading blanks and one sign are accepted and reading stops at the first character that is not
  // a digit, so the blank in "- 5" ends it before any digit and gives 0. Values outside the range
  // hold to INT_MAX or INT_MIN: 2147483648 is one too many, while -2147483648 still fits.
  const Case cases[] = {{"12abc", 12},
                        {"  -7", -7},
                        {"+3", 3},
                        {"abc", 0},
                        {"", 0},
                        {"2147483647", INT_MAX},
                        {"2147483648", INT_MAX},
                        {"-2147483648", INT_MIN},
                        {"-99999999999999999999", INT_MIN},
                        {"- 5", 0}};
  for (const Case& c : cases) EXPECT_EQ(Leading_Number(c.text), c.value) << c.text;
}
