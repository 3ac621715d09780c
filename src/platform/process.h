// Ending the process. Tests replace the exit by a hook (which may throw) so
// that a reader's "exit with code 1" can be observed in-process.
#pragma once

#include <functional>

[[noreturn]] void Process_Exit(int code);

// While set, Process_Exit calls the hook; a hook that returns is followed by
// a real exit.
void Process_Set_Exit_Hook(std::function<void(int)> hook);
