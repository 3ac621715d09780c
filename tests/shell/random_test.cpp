#include <gtest/gtest.h>

#include "platform/clock.h"
#include "shell/game_random.h"

namespace {

struct Random_Clock : ::testing::Test {
  void SetUp() override {
    Virtual_Clock_Enable(true, 123456789000); // tick count 123,456,789 ms
    Game_Random_Forget_Seed();
  }
  void TearDown() override { Virtual_Clock_Enable(false); }
};

} // namespace

TEST_F(Random_Clock, ParkMillerVectors) {
  EXPECT_EQ(Game_Random(2, 1), 1);
  EXPECT_EQ(Game_Random(0), 16807);
  EXPECT_EQ(Game_Random(0), 282475249);
  EXPECT_EQ(Game_Random(1), 282475249); // reading does not advance
}

TEST_F(Random_Clock, ZeroStateAndFirstCallTakeTheTickCount) {
  EXPECT_EQ(Game_Random(1), 123456789); // first call seeds, mode 1 does not advance
  EXPECT_EQ(Game_Random(2, 0), 123456789);
  EXPECT_EQ(Game_Random(1), 123456789);
}

TEST_F(Random_Clock, StatesAboveTwoBillionAreSkipped) {
  // A seed whose successor lies above 2,000,000,000: mode 0 steps on to the next one.
  uint32_t seed = 1;
  while ((uint64_t(seed) * 16807u) % 2147483647u <= 2000000000u) seed++;
  uint64_t expected = (uint64_t(seed) * 16807u) % 2147483647u;
  while (expected > 2000000000u) expected = (expected * 16807u) % 2147483647u;
  Game_Random(2, int(seed));
  EXPECT_EQ(uint32_t(Game_Random(0)), uint32_t(expected));
}

TEST(Crt_Random, RunTimeGeneratorVectors) {
  Crt_Srand(1);
  const int from_one[] = {41, 18467, 6334, 26500, 19169};
  for (int expected : from_one) EXPECT_EQ(Crt_Rand(), expected);
  Crt_Srand(0);
  EXPECT_EQ(Crt_Rand(), 38);
  EXPECT_EQ(Crt_Rand(), 7719);
}
