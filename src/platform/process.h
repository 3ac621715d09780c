// Ending the process, and starting programs.
#pragma once

#include <atomic>
#include <csignal>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Every way the process ends comes here: its game over, a start or a data
// file that cannot go on, a restart that cannot be made, its display lost.
// The program's own end (its shutdown: what runs is stopped, the saves'
// values and Game.ini are written, the libraries are ended) runs first, once
// however often an end is begun; then the process ends with `code`: its
// output flushed and, in a sanitizer build, its leak check made, without the
// destructors of the program's objects. Those hold the live state, and some
// of them would call into services of the platform that are gone by then,
// in whatever order the linker chose. Tests replace the last step by a
// hook (which may throw) so that an exit can be observed in-process.
[[noreturn]] void Process_Exit(int code);
// The program's own end, set as its game starts (null: none); setting it
// forgets an end that began before.
void Process_Set_Ending(void (*ending)());
// Runs the program's own end now, for an end that goes on otherwise (a
// restart replaces the process by a new player): once, as Process_Exit
// would, which then ends the process without it.
void Process_Run_Ending();
// While set, Process_Exit calls the hook after the program's end; a hook
// that returns is followed by the real end.
void Process_Set_Exit_Hook(std::function<void(int)> hook);

// A request to end the program (SIGTERM, as a desktop's logout or `timeout`
// sends; SIGINT, as Ctrl+C in its terminal sends; SIGHUP, as its terminal
// or the session sends when they close; SIGXCPU, as the system sends when
// the program passed its limit of processor time), a close of its window and
// the loss of its display are only noted here: the player ends at the next
// command of a script, between the pieces of its long work, or from whatever
// it waits for (the window service's wait, a box), through its ordinary
// shutdown. Further requests do not cut the shutdown short; one that comes
// Process_End_Grace_Ms or more after the first ends the process at once, by
// the signal's own action, so that a shutdown that hangs can still be ended.
// What the system sends for a fault of the program's surroundings rather
// than a request neither ends nor stops it: a write to a pipe or a socket
// whose reader has gone (SIGPIPE: standard output or error, the display's
// connection, the sound server's), past the file-size limit (SIGXFSZ), or to
// or from its terminal while it runs in the terminal's background (SIGTTOU,
// SIGTTIN) fails, and the path that made it goes on as after any failed
// write (a lost display is then seen by the window library).
// Process_Catch_Termination installs all this (before the window library
// starts, which then leaves the signals alone; a request the player was
// started with ignored, as `nohup` starts it, stays ignored) and forgets
// every earlier request. The programs the player starts get every signal's
// default action back.
void Process_Catch_Termination();
// Puts back the actions the signals had before Process_Catch_Termination
// took them over, and forgets every request: for a program that catches
// them for a while only (the tests that play a game in their own process).
void Process_Release_Termination();
constexpr int64_t Process_End_Grace_Ms = 3000;

// What the tests below look at: bits of Process_End_Flags.
enum Process_End_Bit : int {
  Process_End_Asked = 1,      // a signal asked the program to end, or its display went away
  Process_End_Closed = 2,     // its window was asked to close (forgotten as a new one opens)
  Process_End_Look = 4,       // the window went unserved for a while: a close may wait in its events
  Process_End_Ending = 8,     // the shutdown runs: its own long work goes on to its end
  Process_End_Replacing = 16, // a program takes the process's place: a request ends it at once
};
extern std::atomic<int> Process_End_Flags;
// The halves of the tests below taken once a bit is set: they look at the
// window's events first when that is due (on the window's thread).
bool Process_End_Is_Requested();
bool Process_End_Lets_Work_Go_On();
// Read between the commands of a script: one load while no bit is set.
inline bool Process_Termination_Requested() {
  return Process_End_Flags.load(std::memory_order_relaxed) != 0 && Process_End_Is_Requested();
}
// Asked between the pieces of a script's long work (reads, conversions,
// writes): true until the program is asked to end, and again for the
// shutdown's own writes.
inline bool Process_Work_Goes_On() {
  return Process_End_Flags.load(std::memory_order_relaxed) == 0 || Process_End_Lets_Work_Go_On();
}
// Notes a request to end (Process_End_Asked or Process_End_Closed); safe in
// a signal handler and on any thread.
void Process_Request_End(Process_End_Bit why);
// A new window opens, or the close was answered: the close noted goes.
void Process_Forget_Close();
// From the window's watcher: the window has gone unserved for a while, so
// the next test looks whether it was closed meanwhile.
void Process_Look_For_Close();
// The shutdown begins: the writes it makes from here on (the saves' values,
// Game.ini) are finished whatever request comes.
void Process_Begin_Ending();
// A fresh process's state: no request, no shutdown (for a new world).
void Process_Forget_Requests();

// How programs are started: always with an argument vector (the program's
// name first), never through a shell, so no text of a game can change what
// runs. `spawn` starts a program found on the search path that the player
// only hands something to (the desktop's opener of a page or a file): it
// returns once the program has started (false when it cannot be started)
// and never waits for its end, which a thread of its own collects; the
// program runs on when the player ends, its standard input, output and error
// on /dev/null (none of the player's). `replace` puts a program file in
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
// A program handed something fails when it ends with a status other than 0
// or is killed, within this long of its start; one that ends so later ended
// what it ran for the page or file (a browser in its foreground, closed),
// and one that ends with 0 handed it on (to a browser already running).
constexpr int64_t Process_Handover_Failure_Ms = 10000;
// Takes the argument vector of the first program started by Process_Spawn
// that failed since the last take; false when none did. Safe on any thread;
// one load while none did.
bool Process_Take_Failed_Handover(std::vector<std::string>& arguments);
// Once the program is called to take this process's place, the process has
// nothing left to write: a request that comes from then on ends it at once
// (status 0) rather than be lost with it, and one that came before keeps it
// from being replaced (false).
bool Process_Replace(const std::string& program, const std::vector<std::string>& arguments);
// The search path without its empty and relative folders, which name the
// working folder (the game's) or folders in it: no program the player
// starts (the opener, the desktop's box), nor any that one starts, is then
// a file of the game. Called first thing, before any thread is made.
void Process_Keep_Absolute_Search_Path();
// A player that restarted itself through its running executable
// (System_Running_Exe_Path) is named by the system after that link ("exe"):
// it takes back the name it was started with, which `ps` and `pkill` show.
// Called first thing.
void Process_Take_Name(const char* program);
// A player that restarted itself (Process_Replace) is the same process: the
// programs its earlier run started are its children still, and their ends
// are collected here as those of the programs it starts. Called first thing.
void Process_Collect_Inherited_Programs();
