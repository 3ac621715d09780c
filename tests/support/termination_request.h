// A request to end the player, as the desktop sends it (SIGTERM), for tests
// of the long work that stops when it comes: while alive, the request has
// come; after, it is forgotten and the signals are as they were at start.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <initializer_list>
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
// From the request on, the pages that hold `watched` (when given: one
// before and one after it in that text) tell whether anything reads them:
// long work that stops between its pieces, whichever way a piece is copied,
// reaches neither. Each page must lie wholly in memory the test's strings
// hold. One at a time.
class Termination_Requested_At_Touch {
public:
  explicit Termination_Requested_At_Touch(const void* inside,
                                          std::initializer_list<const void*> watched = {}) {
    Process_Catch_Termination();
    page_size_ = uintptr_t(sysconf(_SC_PAGESIZE));
    page_ = Page_Of(inside);
    watched_count_ = 0;
    for (const void* at : watched)
      if (watched_count_ < Most_Watched) watched_[watched_count_++] = Page_Of(at);
    touched_ = 0;
    watched_touched_ = 0;
    struct sigaction action = {};
    action.sa_sigaction = On_Fault;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, &old_action_);
    mprotect(page_, page_size_, PROT_NONE);
  }
  ~Termination_Requested_At_Touch() {
    mprotect(page_, page_size_, PROT_READ | PROT_WRITE);
    for (size_t i = 0; i < watched_count_; ++i) mprotect(watched_[i], page_size_, PROT_READ | PROT_WRITE);
    sigaction(SIGSEGV, &old_action_, nullptr);
    Process_Release_Termination(); // the request is forgotten, the signals are as before
  }
  Termination_Requested_At_Touch(const Termination_Requested_At_Touch&) = delete;
  Termination_Requested_At_Touch& operator=(const Termination_Requested_At_Touch&) = delete;
  // True once the page was touched (and the request came).
  static bool Touched() { return touched_ != 0; }
  // True when a watched page was touched after the request.
  static bool Watched_Touched() { return watched_touched_ != 0; }

private:
  static constexpr size_t Most_Watched = 2;
  static char* Page_Of(const void* at) {
    return reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(at) & ~(page_size_ - 1));
  }
  static bool On(const char* page, const char* at) { return at >= page && at < page + page_size_; }
  static void On_Fault(int, siginfo_t* info, void*) {
    char* const at = static_cast<char*>(info->si_addr);
    if (On(page_, at)) {
      mprotect(page_, page_size_, PROT_READ | PROT_WRITE);
      for (size_t i = 0; i < watched_count_; ++i) mprotect(watched_[i], page_size_, PROT_NONE);
      touched_ = 1;
      std::raise(SIGTERM);
      return; // the access is made again, now allowed
    }
    for (size_t i = 0; i < watched_count_; ++i)
      if (On(watched_[i], at)) {
        mprotect(watched_[i], page_size_, PROT_READ | PROT_WRITE);
        watched_touched_ = 1;
        return;
      }
    sigaction(SIGSEGV, &old_action_, nullptr); // any other fault is a fault
  }
  static inline char* page_ = nullptr;
  static inline char* watched_[Most_Watched] = {};
  static inline size_t watched_count_ = 0;
  static inline size_t page_size_ = 0;
  static inline struct sigaction old_action_ = {};
  static inline volatile std::sig_atomic_t touched_ = 0;
  static inline volatile std::sig_atomic_t watched_touched_ = 0;
};
