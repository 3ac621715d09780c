// The one clock of the player: milliseconds and microseconds since start.
// Tests replace it by a virtual clock that they step by hand.
#pragma once

#include <cstdint>

int Time_Get_Now_Ms();         // milliseconds since the clock started
int64_t Time_Get_Now_Us();     // microseconds since the clock started
void Time_Wait_Ms(int ms);     // sleeps; on the virtual clock, advances it
void Time_Wait_Us(int64_t us); // sleeps; on the virtual clock, advances it
uint32_t Tick_Count();         // milliseconds since boot (the system tick count)

// Returns at the deadline (never before it). Where the system's timers are
// fine (microseconds) it sleeps to the deadline; elsewhere it sleeps until
// about 1 ms before and spins the rest.
void Time_Wait_Until_Us(int64_t deadline_us);

// The virtual clock: while on, time moves only by Time_Wait_* and
// Virtual_Clock_Advance_Us. With `follow_real_time` it moves with the real
// clock as well, only the waits take no time: the whole player runs as fast
// as it can while the work between waits still takes its real time.
void Virtual_Clock_Enable(bool on, int64_t start_us = 0, bool follow_real_time = false);
bool Virtual_Clock_Enabled();
void Virtual_Clock_Advance_Us(int64_t us);
// Tests: called after every wait that moved the virtual clock, with the clock
// at its new time (a test acts in the middle of a long wait). nullptr: none;
// Virtual_Clock_Enable drops it.
void Virtual_Clock_Set_Wait_Hook(void (*hook)());
// True when a wait takes no real time and nothing happens in the middle of it
// (the virtual clock without a wait hook): a long wait needs no slices then.
bool Time_Waits_Take_No_Time();

// Time the player was waited for (a message box, a report waiting for its
// key, a question), in microseconds since start on this clock. A guard of the
// time scripts run leaves it out. Nested waits count once.
int64_t Time_Get_Player_Wait_Us();
// While alive, the time passes as a wait for the player.
class Player_Wait_Scope {
public:
  Player_Wait_Scope();
  ~Player_Wait_Scope();
  Player_Wait_Scope(const Player_Wait_Scope&) = delete;
  Player_Wait_Scope& operator=(const Player_Wait_Scope&) = delete;

private:
  int64_t start_us_;
};
