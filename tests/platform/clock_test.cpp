// The clock's virtual modes: waits that take no time, and (following the real
// clock) work between the waits that still takes its real time.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/clock.h"

TEST(Clock, TheFollowingVirtualClockSkipsWaitsButNotWork) {
  for (bool follow : {false, true}) {
    SCOPED_TRACE(follow ? "following the real clock" : "virtual");
    Virtual_Clock_Enable(true, 1000000, follow);
    const auto real_start = std::chrono::steady_clock::now();
    const int64_t start = Time_Get_Now_Us();
    EXPECT_GE(start, 1000000);
    Time_Wait_Ms(10000);
    Time_Wait_Until_Us(Time_Get_Now_Us() + 5000000);
    EXPECT_GE(Time_Get_Now_Us() - start, 15000000);
    EXPECT_LT(std::chrono::steady_clock::now() - real_start, std::chrono::seconds(5))
        << "the waits took no time";
    const int64_t before_work = Time_Get_Now_Us();
    std::this_thread::sleep_for(std::chrono::milliseconds(30)); // work of 30 ms
    if (follow)
      EXPECT_GE(Time_Get_Now_Us() - before_work, 30000);
    else
      EXPECT_EQ(Time_Get_Now_Us(), before_work);
  }
  Virtual_Clock_Enable(false);
}
