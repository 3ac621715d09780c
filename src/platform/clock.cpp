#include "platform/clock.h"

#include <sys/prctl.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <thread>

namespace {

using Steady = std::chrono::steady_clock;
const Steady::time_point clock_start = Steady::now();

bool virtual_on = false;
bool virtual_follows_real = false; // then virtual_now_us is what the waits added to the real clock
int64_t virtual_now_us = 0;
void (*virtual_wait_hook)() = nullptr;

void Virtual_Wait(int64_t us) {
  virtual_now_us += us;
  if (virtual_wait_hook) virtual_wait_hook();
}

// The waits for the player: their sum and how many are open now.
int64_t player_wait_us = 0;
int open_player_waits = 0;

int64_t Real_Now_Us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(Steady::now() - clock_start).count();
}

// Whether sleeps can end on a deadline to the microsecond: the monotonic
// clock (the steady clock's) has a resolution of a microsecond or finer, as
// with high-resolution timers. Elsewhere a sleep ends about 1 ms early and
// the rest is spun.
bool Fine_Timers() {
  static const bool fine = [] {
    timespec resolution{};
    return clock_getres(CLOCK_MONOTONIC, &resolution) == 0 && resolution.tv_sec == 0 &&
           resolution.tv_nsec <= 1000;
  }();
  return fine;
}

// A sleep of the calling thread may end this much after its deadline by the
// kernel's choice: 1 µs in place of the default 50 µs, set once per thread.
void Tighten_Timer_Slack() {
  thread_local bool done = false;
  if (done) return;
  prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL);
  done = true;
}

} // namespace

int64_t Time_Get_Now_Us() {
  if (!virtual_on) return Real_Now_Us();
  return virtual_follows_real ? virtual_now_us + Real_Now_Us() : virtual_now_us;
}

int Time_Get_Now_Ms() { return int(Time_Get_Now_Us() / 1000); }

int64_t Time_Get_Player_Wait_Us() { return player_wait_us; }

Player_Wait_Scope::Player_Wait_Scope() : start_us_(Time_Get_Now_Us()) { ++open_player_waits; }

Player_Wait_Scope::~Player_Wait_Scope() {
  if (--open_player_waits == 0) {
    const int64_t waited = Time_Get_Now_Us() - start_us_;
    if (waited > 0) player_wait_us += waited;
  }
}

void Time_Wait_Us(int64_t us) {
  if (us <= 0) return;
  if (virtual_on) {
    Virtual_Wait(us);
    return;
  }
  std::this_thread::sleep_for(std::chrono::microseconds(us));
}

void Time_Wait_Ms(int ms) { Time_Wait_Us(int64_t(ms) * 1000); }

void Time_Wait_Until_Us(int64_t deadline_us) {
  if (virtual_on) {
    const int64_t now = Time_Get_Now_Us();
    if (deadline_us > now) Virtual_Wait(deadline_us - now);
    return;
  }
  if (Fine_Timers()) {
    // An absolute sleep wakes at the deadline or just after it: nothing to spin.
    Tighten_Timer_Slack();
    const int64_t ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(clock_start.time_since_epoch()).count() +
        deadline_us * 1000;
    const timespec at = {time_t(ns / 1000000000), long(ns % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
    return;
  }
  int64_t left = deadline_us - Real_Now_Us();
  if (left > 1500) std::this_thread::sleep_for(std::chrono::microseconds(left - 1000));
  while (Real_Now_Us() < deadline_us) std::this_thread::yield();
}

uint32_t Tick_Count() {
  if (virtual_on) return uint32_t(Time_Get_Now_Us() / 1000);
  return uint32_t(
      std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now().time_since_epoch()).count());
}

void Virtual_Clock_Enable(bool on, int64_t start_us, bool follow_real_time) {
  virtual_on = on;
  virtual_follows_real = on && follow_real_time;
  virtual_now_us = virtual_follows_real ? start_us - Real_Now_Us() : start_us;
  virtual_wait_hook = nullptr;
}

bool Virtual_Clock_Enabled() { return virtual_on; }

void Virtual_Clock_Advance_Us(int64_t us) {
  if (virtual_on && us > 0) virtual_now_us += us;
}

void Virtual_Clock_Set_Wait_Hook(void (*hook)()) { virtual_wait_hook = hook; }

bool Time_Waits_Take_No_Time() { return virtual_on && !virtual_wait_hook; }
