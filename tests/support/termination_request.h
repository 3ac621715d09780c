// A request to end the player, as the desktop sends it (SIGTERM), for tests
// of the long work that stops when it comes: while alive, the request has
// come; after, it is forgotten and the signals are as they were at start.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <string>

#include "platform/process.h"
#include "shell/error_display.h"

class Termination_Requested {
public:
  Termination_Requested() {
    Process_Catch_Termination();
    std::raise(SIGTERM);
  }
  ~Termination_Requested() {
    Process_Release_Termination(); // the request is forgotten, the signals are as before
  }
  Termination_Requested(const Termination_Requested&) = delete;
  Termination_Requested& operator=(const Termination_Requested&) = delete;
};

// The request to end comes while the player shows its next report (the
// desktop asks the player to end while a report is up); until then, and
// after, as Termination_Requested.
class Termination_Requested_At_Report {
public:
  Termination_Requested_At_Report() {
    Process_Catch_Termination();
    // Once: a further request three seconds after the first would end the
    // test's process at once.
    Set_Error_Report_Listener([](const std::string&, const std::string&, const std::string&) {
      if (!Process_Termination_Requested()) std::raise(SIGTERM);
    });
  }
  ~Termination_Requested_At_Report() {
    Set_Error_Report_Listener(nullptr);
    Process_Release_Termination(); // the request is forgotten, the signals are as before
  }
  Termination_Requested_At_Report(const Termination_Requested_At_Report&) = delete;
  Termination_Requested_At_Report& operator=(const Termination_Requested_At_Report&) = delete;
};

// The request to end comes when the player first touches the memory page
// that holds `inside` (a page in the middle of a long text, or of the room
// kept for it to grow into), as the desktop's request comes while the player
// works through that text; until then, and after, as Termination_Requested.
// The page must lie wholly in memory the test's strings hold. One at a time.
class Termination_Requested_At_Touch {
public:
  explicit Termination_Requested_At_Touch(const void* inside) {
    Process_Catch_Termination();
    const uintptr_t size = uintptr_t(sysconf(_SC_PAGESIZE));
    page_ = reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(inside) & ~(size - 1));
    page_size_ = size;
    touched_ = 0;
    struct sigaction action = {};
    action.sa_sigaction = On_Fault;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, &old_action_);
    mprotect(page_, page_size_, PROT_NONE);
  }
  ~Termination_Requested_At_Touch() {
    mprotect(page_, page_size_, PROT_READ | PROT_WRITE);
    sigaction(SIGSEGV, &old_action_, nullptr);
    Process_Release_Termination(); // the request is forgotten, the signals are as before
  }
  Termination_Requested_At_Touch(const Termination_Requested_At_Touch&) = delete;
  Termination_Requested_At_Touch& operator=(const Termination_Requested_At_Touch&) = delete;
  // True once the page was touched (and the request came).
  static bool Touched() { return touched_ != 0; }

private:
  static void On_Fault(int, siginfo_t* info, void*) {
    char* const at = static_cast<char*>(info->si_addr);
    if (at >= page_ && at < page_ + page_size_) {
      mprotect(page_, page_size_, PROT_READ | PROT_WRITE);
      touched_ = 1;
      std::raise(SIGTERM);
      return; // the access is made again, now allowed
    }
    sigaction(SIGSEGV, &old_action_, nullptr); // any other fault is a fault
  }
  static inline char* page_ = nullptr;
  static inline size_t page_size_ = 0;
  static inline struct sigaction old_action_ = {};
  static inline volatile std::sig_atomic_t touched_ = 0;
};
