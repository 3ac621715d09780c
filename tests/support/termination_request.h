// A request to end the player, as the desktop sends it (SIGTERM), for tests
// of the long work that stops when it comes: while alive, the request has
// come; after, it is forgotten and the signals are as they were at start.
#pragma once

#include <csignal>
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
    Process_Catch_Termination(); // the request is forgotten
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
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
    Set_Error_Report_Listener(
        [](const std::string&, const std::string&, const std::string&) { std::raise(SIGTERM); });
  }
  ~Termination_Requested_At_Report() {
    Set_Error_Report_Listener(nullptr);
    Process_Catch_Termination(); // the request is forgotten
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
  }
  Termination_Requested_At_Report(const Termination_Requested_At_Report&) = delete;
  Termination_Requested_At_Report& operator=(const Termination_Requested_At_Report&) = delete;
};
