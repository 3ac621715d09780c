#include "platform/process.h"

#include <cstdio>
#include <cstdlib>

namespace {
std::function<void(int)> exit_hook;
}

void Process_Exit(int code) {
  if (exit_hook) exit_hook(code);
  std::fflush(nullptr);
  std::exit(code);
}

void Process_Set_Exit_Hook(std::function<void(int)> hook) { exit_hook = std::move(hook); }
