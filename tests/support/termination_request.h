// A request to end the player, as the desktop sends it (SIGTERM), for tests
// of the long work that stops when it comes: while alive, the request has
// come; after, it is forgotten and the signals are as they were at start.
#pragma once

#include <csignal>

#include "platform/process.h"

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
