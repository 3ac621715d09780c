// Ending the process, and starting programs. Tests replace the exit by a hook
// (which may throw) so that a reader's "exit with code 1" can be observed
// in-process, and the starting of programs by a launcher.
#pragma once

#include <csignal>
#include <functional>
#include <string>
#include <vector>

[[noreturn]] void Process_Exit(int code);

// While set, Process_Exit calls the hook; a hook that returns is followed by
// a real exit.
void Process_Set_Exit_Hook(std::function<void(int)> hook);

// A request to end the program (SIGTERM, as a desktop's logout or `timeout`
// sends, or SIGINT) is only noted here: the player ends at the next command
// of a script, or from whatever it waits for (the window service's wait, a
// box), through its ordinary shutdown. A second
// request before that ends the process at once. Process_Catch_Termination
// installs the handlers (before the window library starts, which then
// leaves them alone) and forgets an earlier request.
void Process_Catch_Termination();
// Read between the commands of a script, so it is one load.
extern volatile std::sig_atomic_t Process_Termination_Flag;
inline bool Process_Termination_Requested() { return Process_Termination_Flag != 0; }
// Asked between the pieces of a script's long work (reads, conversions,
// writes): true until the program is asked to end.
inline bool Process_Work_Goes_On() { return Process_Termination_Flag == 0; }

// How programs are started: always with an argument vector (the program's
// name first), never through a shell, so no text of a game can change what
// runs. `spawn` starts a program found on the search path that the player
// only hands something to (the desktop's opener of a page or a file): it
// returns once the program has started (false when it cannot be started)
// and never waits for its end, which a thread of its own collects; the
// program runs on when the player ends. `replace` puts a program file in
// place of this process (it returns only when that failed).
struct Process_Launcher {
  std::function<bool(const std::vector<std::string>& arguments)> spawn;
  std::function<bool(const std::string& program, const std::vector<std::string>& arguments)> replace;
};
// Sets the launcher; one with empty functions puts the real ones back.
void Process_Set_Launcher(Process_Launcher launcher);
// True while a launcher set by Process_Set_Launcher is in place.
bool Process_Launcher_Replaced();
bool Process_Spawn(const std::vector<std::string>& arguments);
bool Process_Replace(const std::string& program, const std::vector<std::string>& arguments);
// A player that restarted itself (Process_Replace) is the same process: the
// programs its earlier run started are its children still, and their ends
// are collected here as those of the programs it starts. Called first thing.
void Process_Collect_Inherited_Programs();
