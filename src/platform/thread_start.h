// The one way the player makes a thread of its own. A thread may not be
// made (the user's limit of processes and threads reached, no memory for
// its stack): the caller is told and goes on without it, where the
// constructor of std::thread would throw and end the player without its
// shutdown.
#pragma once

#include <signal.h>

#include <system_error>
#include <thread>
#include <utility>

// Starts `work` on a new thread held by `thread`; false when none can be
// made. The thread is born with every signal blocked, so that a request to
// end reaches the player's main thread and its waits.
template <class Work> bool Start_Thread(std::thread& thread, Work&& work) {
  sigset_t all, kept;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &kept);
  bool made = true;
  try {
    thread = std::thread(std::forward<Work>(work));
  } catch (const std::system_error&) {
    made = false;
  }
  pthread_sigmask(SIG_SETMASK, &kept, nullptr);
  return made;
}
