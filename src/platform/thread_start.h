// The one way the player makes a thread of its own. A thread may not be
// made (the user's limit of processes and threads reached, no memory for
// its stack): the caller is told and goes on without it, where the
// constructor of std::thread would throw and end the player without its
// shutdown.
#pragma once

#include <signal.h>

#include <thread>
#include <utility>

// Starts `work` on a new thread held by `thread`; false when none can be
// made. The thread is born with the signals that ask the player (to end,
// to stop) blocked, so that they reach its main thread and its waits; a
// fault of the thread's own (a bad address, an illegal instruction) is
// still its own and reported.
template <class Work> bool Start_Thread(std::thread& thread, Work&& work) {
  sigset_t asked, kept;
  sigfillset(&asked);
  for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) sigdelset(&asked, fault);
  pthread_sigmask(SIG_SETMASK, &asked, &kept);
  bool made = true;
  try {
    thread = std::thread(std::forward<Work>(work));
  } catch (...) { // no thread (std::system_error), or no memory for its state
    made = false;
  }
  pthread_sigmask(SIG_SETMASK, &kept, nullptr);
  return made;
}
