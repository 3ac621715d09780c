/*
 * Exercises event page conditions: how operands are resolved, compared and loaded from bytes.
 * Condition builds an Event_Condition, Test asks a number reader for both operands, and
 * Recorded_Variables supplies that reader, so a test can check which IDs were asked for as well as
 * the result. The high four bits of an operator byte pick the comparison and the lowest bit
 * enables it: 0x21 is an enabled "equal", 0x20 a disabled one.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "data/page_conditions.h"
#include "event_test_support.h"
#include "support/map_writer.h"

namespace {

// A variable store double: numbers by ID, and the IDs read in order.
struct Recorded_Variables {
  std::map<int32_t, int32_t> values;
  std::vector<int32_t> reads;
  Variable_Number_Reader Reader() {
    // The lambda holds a pointer to this object, so the object must stay in place for as long as
    // the reader may be called.
    return [this](int32_t id) {
      reads.push_back(id);
      auto it = values.find(id);
      // IDs below 1,000,000 are the number itself.
      return it != values.end() ? it->second : (id < 1000000 ? id : 0);
    };
  }
};

// Sizes are not checked: pass at most four entries of each, as a fifth would be written past the
// arrays.
Event_Condition Condition(std::vector<uint8_t> ops, std::vector<int32_t> left = {},
                          std::vector<int32_t> right = {}) {
  Event_Condition c;
  for (size_t k = 0; k < ops.size(); ++k) c.ops[k] = ops[k];
  for (size_t k = 0; k < left.size(); ++k) c.left[k] = left[k];
  for (size_t k = 0; k < right.size(); ++k) c.right[k] = right[k];
  return c;
}

TEST(EventPageConditionsTest, ComparisonsByCode) {
  struct Case {
    int code;
    int32_t a, b;
    bool holds;
  };
  // Code 6 wants every bit of b set in a: 13 & 5 is 5 and holds, while 13 & 7 is 5, not 7, and
  // fails.
  const Case cases[] = {
      {0, 5, 5, false},
      {0, 6, 5, true},
      {1, 5, 5, true},
      {1, 4, 5, false},
      {2, 5, 5, true},
      {2, -5, 5, false},
      {3, 5, 5, true},
      {3, 6, 5, false},
      {4, -6, -5, true},
      {4, 5, 5, false},
      {5, 5, 6, true},
      {5, 5, 5, false},
      {6, 13, 5, true},
      {6, 13, 7, false},
      {7, 5, 5, false},
      {15, 0, 0, false},
      {0, 1, -1, true} /* signed */,
  };
  for (const Case& c : cases)
    EXPECT_EQ(Compare_By_Code(c.code, c.a, c.b), c.holds) << c.code << " " << c.a << " " << c.b;
}

TEST(EventPageConditionsTest, TheFirstDisabledConditionEndsTheList) {
  Recorded_Variables vars;
  vars.values[2000000] = 1;
  // Only the first condition is tested: the third is enabled but follows a disabled one.
  Event_Condition c = Condition({0x21, 0x20, 0x51, 0x20}, {2000000, 0, 2000000}, {1, 0, 1});
  EXPECT_TRUE(c.Test(3, vars.Reader()));
  // Left is read before right, and plain numbers pass through the reader too. Testing the third
  // condition would add two reads and fail on 1 != 1.
  EXPECT_EQ(vars.reads, (std::vector<int32_t>{2000000, 1}));
  vars.reads.clear();
  EXPECT_TRUE(Event_Condition().Test(3, vars.Reader()));
  EXPECT_TRUE(vars.reads.empty());
  EXPECT_FALSE(Condition({0x71}).Test(3, vars.Reader())) << "comparison 7 never holds";
  EXPECT_FALSE(Condition({0x01}, {5}, {5}).Test(3, vars.Reader())) << "0 means greater than";
}

TEST(EventPageConditionsTest, BitTestAndAllFourConditions) {
  Recorded_Variables vars;
  vars.values[2000001] = 13;
  EXPECT_TRUE(Condition({0x61}, {2000001}, {5}).Test(1, vars.Reader()));
  EXPECT_FALSE(Condition({0x61}, {2000001}, {7}).Test(1, vars.Reader()));
  // In order: 1 == 1, 2 >= 2, 3 < 4 and 4 != 5. One failing condition fails the whole test.
  Event_Condition all = Condition({0x21, 0x11, 0x41, 0x51}, {1, 2, 3, 4}, {1, 2, 4, 5});
  EXPECT_TRUE(all.Test(1, vars.Reader()));
  all.right[3] = 4;
  EXPECT_FALSE(all.Test(1, vars.Reader()));
}

TEST(EventPageConditionsTest, OwnVariableIdsReferToTheTestedEvent) {
  struct Case {
    int32_t left, right;
    int32_t left_read, right_read;
  };
  // For event 12, own variable 3 is 1000000 + 12 * 10 + 3 = 1000123. On the left, 1000053 is
  // redirected there as well, but on the right it still means event 5.
  const Case cases[] = {
      {1100000 + 3, 0, 1000000 + 123, 0},          {1000000 + 3, 0, 1000000 + 123, 0},
      {1000000 + 5 * 10 + 3, 0, 1000000 + 123, 0}, {0, 1000000 + 5 * 10 + 3, 0, 1000000 + 53},
      {0, 1100000 + 3, 0, 1000000 + 123},          {9190000 + 4, 9190000 + 4, 9100000 + 124, 9100000 + 124},
      {2000000, 1199999, 2000000, 1000000 + 129},
  };
  for (const Case& c : cases) {
    Recorded_Variables vars;
    Condition({0x21}, {c.left}, {c.right}).Test(12, vars.Reader());
    EXPECT_EQ(vars.reads, (std::vector<int32_t>{c.left_read, c.right_read})) << c.left << " " << c.right;
  }
}

TEST(EventPageConditionsTest, HugeEventIdsDoNotOverflow) {
  Recorded_Variables vars;
  Condition({0x21}, {1000003}, {9190004}).Test(0x7FFFFFFF, vars.Reader());
  EXPECT_EQ(vars.reads.size(), 2u);
}

TEST(EventPageConditionsTest, ReadsThe37ByteForm) {
  Event_Condition c = Condition({0x21, 0x11, 0x31, 0x20}, {1, -2, 3, 4}, {5, 6, 1 << 30, 8});
  c.trigger = 2;
  Script_Byte_Writer w;
  Write_Event_Condition(w, c);
  // One trigger byte, four operator bytes and eight operands of four bytes: 1 + 4 + 32 = 37.
  ASSERT_EQ(w.Size(), 37u);
  Attach_Fixture(w.bytes);
  Event_Condition back;
  ASSERT_TRUE(back.Read());
  EXPECT_EQ(back.trigger, 2);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(back.ops[k], c.ops[k]);
    EXPECT_EQ(back.left[k], c.left[k]);
    EXPECT_EQ(back.right[k], c.right[k]);
  }
  Attach_Fixture(w.bytes.substr(0, 36));
  EXPECT_FALSE(back.Read());
}

TEST(EventPageConditionsTest, TheOneArgumentTestUsesTheInstalledReader) {
  Recorded_Variables vars;
  vars.values[2000000] = 4;
  Set_Condition_Number_Reader(vars.Reader());
  EXPECT_TRUE(Condition({0x21}, {2000000}, {4}).Test(1));
  // The installed reader points into vars, so it must be removed before vars goes out of scope.
  Set_Condition_Number_Reader(nullptr);
  EXPECT_TRUE(Condition({0x21}, {5}, {5}).Test(1)) << "the game's store: small IDs are the numbers";
  EXPECT_FALSE(Condition({0x21}, {5}, {4}).Test(1));
}

} // namespace
