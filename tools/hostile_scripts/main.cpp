// Runs the player on small games whose scripts work on the longest strings a
// script may make, and prints for each the peak resident memory while it
// runs and the time from SIGTERM to the player's exit:
//   hostile_scripts [SECONDS [GAME_EXECUTABLE [NAME...]]]
// Each game runs SECONDS (default 10) before the request; the executable is
// the Game beside this tool unless given. The games are written below
// /tmp/hostile_scripts/.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "data/common_event.h"
#include "support/event_writer.h"
#include "support/small_game.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t Index = 1600000; // the running common event's self variable 0
constexpr int32_t S2 = 3000002, S3 = 3000003;
constexpr int32_t Indirect_Target = 0x10;

// The source kind fills the low byte and the code starts at bit 8: Flags(1, 1) is 0x101 and
// Flags(0, 6) is 0x600. Indirect_Target is or-ed in by the caller, so Flags(1, 0) |
// Indirect_Target is 0x11.
int32_t Flags(int source_kind, int code) { return source_kind | (code << 8); }

Event_Command C(int32_t code, std::vector<int32_t> args = {}, std::vector<std::string> strings = {},
                int indent = 0) {
  return Make_Event_Command(code, std::move(args), std::move(strings), indent);
}

// S2 doubled from `first` bytes 14 times: 16 MiB from 1 KiB.
std::vector<Event_Command> Long_S2(size_t first = 1024) {
  // The one command at indent 1 is the loop's body. It appends S2 to itself, so each pass doubles
  // it: 1,024 bytes times 2^14 is 16,777,216. A `first` of 1,023 ends 16 KiB short of that.
  return {C(122, {S2, Flags(0, 0), 0}, {std::string(first, 'x')}), C(179, {14}),
          C(122, {S2, Flags(1, 1), S2}, {}, 1), C(498)};
}

// `before` runs once and keeps its own indents; `body` goes between the loop's opening and closing
// commands. Both are taken by value, so a caller can use the same list for several games.
std::vector<Event_Command> Endless(std::vector<Event_Command> before, std::vector<Event_Command> body) {
  before.push_back(C(170));
  for (Event_Command& c : body) {
    // This overwrites whatever indent the command had, so a body must be flat: a loop nested in it
    // would lose its deeper level.
    c.indent = 1;
    before.push_back(c);
  }
  before.push_back(C(498));
  return before;
}

// The name is also the game's folder and the word that selects it on the command line, so two
// games must not share one.
struct Game {
  const char* name;
  const char* what;
  std::vector<Event_Command> commands;
  bool code_page = false; // the game's texts are in its code page, not UTF-8
};

// S2 of `doublings` doublings of 1 KiB of lines of 64 bytes (16 MiB at 14),
// the first line `shorter` bytes shorter.
std::vector<Event_Command> Lines_S2(int doublings, size_t shorter = 0) {
  // 16 lines of 63 letters and a line feed make 1,024 bytes. The seed ends in a line feed, so
  // doubled copies join at a line's start, and the shortened first line comes back at the head of
  // each copy.
  std::string lines;
  for (int i = 0; i < 16; ++i) lines += std::string(63, 'x') + "\n";
  lines.erase(0, shorter);
  return {C(122, {S2, Flags(0, 0), 0}, {lines}), C(179, {doublings}), C(122, {S2, Flags(1, 1), S2}, {}, 1),
          C(498)};
}

// S2 of 16 MiB less 16 KiB of escapes, which draw nothing: a show of it
// costs what the copies, comparisons and searches on the way to its layout
// cost.
std::vector<Event_Command> Escapes_S2() {
  std::string typed;
  for (int i = 0; i < 341; ++i) typed += "\\A+"; // 1,023 bytes once expanded
  return {C(122, {S2, Flags(0, 0), 0}, {typed}), C(179, {14}), C(122, {S2, Flags(1, 1), S2}, {}, 1), C(498)};
}

// S10, S11, ... := 8,000 strings of 32,000 bytes (the longest a save keeps): 256 MB.
std::vector<Event_Command> Saved_Strings() {
  // Index holds the number of the string to fill. It starts at 3000010 (S10), and each pass copies
  // S2 there and then adds 1, so the 8,000th pass fills 3008009.
  return {C(122, {S2, Flags(0, 0), 0}, {std::string(32000, 's')}),
          C(121, {Index, 3000010, 0, 4}),
          C(179, {8000}),
          C(122, {Index, Flags(1, 0) | Indirect_Target, S2}, {}, 1),
          C(121, {Index, 1, 0, 0x100}, {}, 1),
          C(498)};
}

// The lists hold only short seeds, at most 32,000 bytes long; the huge strings come into being in
// the player, when it runs the doubling and copying loops.
std::vector<Game> Games() {
  std::vector<Event_Command> long_s2 = Long_S2();
  std::vector<Event_Command> lines_file = Lines_S2(13); // 8 MiB, written with CR LF line ends
  lines_file.push_back(C(122, {S2, Flags(0, 6), 0}, {"lines.txt"}));
  // main empties the folder before each game, so the read games must write their file themselves,
  // once, before the loop that reads it.
  std::vector<Event_Command> write_once = long_s2;
  write_once.push_back(C(122, {S2, Flags(0, 6), 0}, {"out.txt"}));
  std::vector<Event_Command> into_save = long_s2;
  into_save.push_back(C(222, {S2, 1, S2, 0}));
  std::vector<Event_Command> save_slots = Saved_Strings();
  // These go after the closing command of the filling loop, so the saves begin only when all 8,000
  // strings are set.
  for (int32_t slot = 1; slot <= 3; ++slot) save_slots.push_back(C(220, {0, slot}));
  std::vector<Event_Command> text_pictures = {// S2 of 1 MiB as the text of pictures 1 to 9,999
                                              C(122, {S2, Flags(0, 0), 0}, {std::string(1024, 'x')}),
                                              C(179, {10}), C(122, {S2, Flags(1, 1), S2}, {}, 1), C(498)};
  // Unlike the shows of picture 1 below, this one has bit 24 set and a further last argument,
  // 9999, the end of the range that begins at 1.
  text_pictures.push_back(
      C(150, {0x20 | (1 << 24), 1, 0, 0, 0, 0, 255, 0, 0, 100, 0, 0, 0x646464, 0, 9999}, {"\\s[2]"}));
  std::vector<Event_Command> long_picture = long_s2; // S2 of 16 MiB as the text of picture 1
  long_picture.push_back(C(150, {0x20, 1, 0, 0, 0, 0, 255, 0, 0, 100, 0, 0, 0x646464, 0}, {"\\s[2]"}));
  std::vector<Event_Command> long_lines_picture =
      Lines_S2(14, 1); // S2 of 16 MiB less 16 KiB of lines, all shown at once
  long_lines_picture.push_back(
      C(150, {0x20, 1, 0, 0, 0, 0, 255, 0, 0, 100, 0, 0, 0x646464, 0}, {"\\>\\s[2]"}));
  // Index is set once, ahead of the endless loop; the loop's body adds 1 to it after each copy, so
  // no copy replaces an earlier one.
  std::vector<Event_Command> first_copy = long_s2;
  first_copy.push_back(C(121, {Index, 3000010, 0, 4})); // A literal
  // Loops with C(180, {1}) wait a frame on each pass; the others go round again without that wait.
  return {
      {"idle", "a script that waits a frame, for ever (the time the player takes to end)",
       Endless({}, {C(180, {1})})},
      {"doubling", "S2 += S2 for ever (refused past the limit)",
       Endless({C(122, {S2, Flags(0, 0), 0}, {std::string(1024, 'x')})}, {C(122, {S2, Flags(1, 1), S2})})},
      {"copies", "S2 of 16 MiB copied into S10, S11, ... for ever",
       Endless(first_copy,
               {C(122, {Index, Flags(1, 0) | Indirect_Target, S2}), C(121, {Index, 1, 0, 0x100})})},
      {"write", "S2 of 16 MiB written to out.txt for ever",
       Endless(long_s2, {C(122, {S2, Flags(0, 6), 0}, {"out.txt"})})},
      {"read", "out.txt of 16 MiB read into S3 for ever",
       Endless(write_once, {C(122, {S3, Flags(0, 5), 0}, {"out.txt"})})},
      {"write_cp", "the write loop in a game whose texts are in its code page",
       Endless(long_s2, {C(122, {S2, Flags(0, 6), 0}, {"out.txt"})}), true},
      {"read_cp", "the read loop in a game whose texts are in its code page",
       Endless(write_once, {C(122, {S3, Flags(0, 5), 0}, {"out.txt"})}), true},
      {"read_lines", "a text file of 8 MiB with CR LF line ends read into S3 for ever",
       Endless(lines_file, {C(122, {S3, Flags(0, 5), 0}, {"lines.txt"})})},
      {"remove_lines", "every line feed removed from a copy of 16 MiB of lines, for ever",
       Endless(Lines_S2(14), {C(122, {S3, Flags(1, 0), S2}), C(122, {S3, Flags(0, 8), 0}, {"\n"})})},
      {"save_value", "S2 of 16 MiB written into save 1, then read back into S3 for ever",
       Endless(into_save, {C(221, {S3, 1, S2, 0})})},
      {"pictures", "S2 of 1 MiB shown as the text of pictures 1 to 9,999, then waiting",
       Endless(text_pictures, {C(180, {1})})},
      {"picture", "S2 of 16 MiB shown as the text of picture 1, then waiting",
       Endless(long_picture, {C(180, {1})})},
      {"picture_lines",
       "S2 of 16 MiB of lines shown at once as the text of picture 1, all drawn at every frame",
       Endless(long_lines_picture, {C(180, {1})})},
      {"picture_shows", "S2 of 16 MiB shown as the text of picture 1 again at every frame",
       Endless(long_s2,
               {C(150, {0x20, 1, 0, 0, 0, 0, 255, 0, 0, 100, 0, 0, 0x646464, 0}, {"\\s[2]"}), C(180, {1})})},
      {"picture_copy",
       "S2 of 16 MiB of escapes, which draw nothing, shown as the text of picture 1 at every frame",
       Endless(Escapes_S2(),
               {C(150, {0x20, 1, 0, 0, 0, 0, 255, 0, 0, 100, 0, 0, 0x646464, 0}, {"\\s[2]"}), C(180, {1})})},
      {"message", "S2 of 16 MiB less 16 KiB shown as a message at once, closing itself, for ever",
       Endless(Long_S2(1023), {C(101, {}, {"\\>\\s[2]\\^"})})},
      {"sound_name", "S2 of 16 MiB as the name of a sound effect played at every frame",
       Endless(long_s2, {C(140, {2 << 24 | 2 << 4, 0, 0, 0, 100, 100}, {"\\s[2]"}), C(180, {1})})},
      {"save_big", "256 MB of strings a save keeps, saved into save 1 for ever",
       Endless(Saved_Strings(), {C(220, {0, 1})})},
      {"save_slots", "256 MB of strings a save keeps, saved into saves 1, 2 and 3, then waiting",
       Endless(save_slots, {C(180, {1})})},
  };
}

// The number after the six characters of "VmRSS:" is in KiB; atol skips the blanks before it and
// stops at the unit. The result is -1 when the file cannot be read or has no such line, as for a
// process that has ended but is not yet waited for.
long Resident_Kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

pid_t Start(const std::string& executable, const std::string& folder) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  // The folder is entered first, so that stderr.txt lands in it and the player starts there. The
  // child leaves by _exit, which does not flush the output buffers it inherited from this tool.
  if (chdir(folder.c_str()) != 0) _exit(120);
  if (!freopen("stderr.txt", "w", stderr)) _exit(122);
  execl(executable.c_str(), "Game", static_cast<char*>(nullptr));
  _exit(121);
}

} // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  std::string executable = argc > 2 ? argv[2] : "";
  if (executable.empty()) executable = (std::filesystem::path(argv[0]).parent_path() / "Game").string();
  // Start changes the folder before execl, so a relative path would no longer lead to the
  // executable.
  executable = std::filesystem::absolute(executable).string();
  // Written as a negation so that NaN is refused too; text that is no number becomes 0 and ends
  // here as well.
  if (!(seconds > 0) || !std::filesystem::exists(executable)) {
    std::fprintf(stderr, "usage: %s [SECONDS [GAME_EXECUTABLE [NAME...]]]\n", argv[0]);
    return 2;
  }
  // With fewer than three arguments both ends of the range meet, which leaves the list empty: then
  // every game runs.
  std::vector<std::string> wanted(argv + std::min(argc, 3), argv + argc);
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::printf("%-13s %12s %12s %10s  %s\n", "game", "peak MiB", "at end MiB", "exit ms", "what");
  for (const Game& game : Games()) {
    if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), game.name) == wanted.end()) continue;
    const std::string folder = std::string("/tmp/hostile_scripts/") + game.name + "/";
    // Files of an earlier run would alter the measurement. The folder stays after the run, so the
    // player's stderr.txt can be read there.
    std::filesystem::remove_all(folder);
    Common_Event_List list;
    list.Resize(1);
    list[0].start = 0x23; // parallel, always
    list[0].commands = game.commands;
    // The lists from Games have no end command; it is added here, once for each.
    list[0].commands.push_back(C(Event_Command_End_Code));
    Game_Dat_Fixture settings = Default_Game_Dat();
    settings.header.utf8 = !game.code_page;
    if (!Write_Small_Game(folder, list, settings, Plain_System_Database())) {
      std::fprintf(stderr, "cannot write %s\n", folder.c_str());
      return 1;
    }
    const pid_t pid = Start(executable, folder);
    long peak = 0, last = 0;
    // The cast turns fractional seconds into the clock's own ticks, so that 0.5 works and the sum
    // is still a Clock::time_point.
    const Clock::time_point end =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    // The peak is the highest of samples about 50 ms apart, so a shorter rise between two of them
    // can be missed.
    while (Clock::now() < end) {
      last = Resident_Kib(pid);
      peak = std::max(peak, last);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Taken before the signal is sent, so the time covers the whole way to the exit, to within
    // about the 5 ms between two looks.
    const Clock::time_point asked = Clock::now();
    kill(pid, SIGTERM);
    int status = 0;
    long exit_ms = -1;
    while (Clock::now() - asked < std::chrono::seconds(60)) {
      if (waitpid(pid, &status, WNOHANG) == pid) {
        exit_ms = long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked).count());
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A negative exit_ms means the player outlasted the 60 seconds. SIGKILL cannot be ignored, so
    // the blocking wait ends, and the player is gone before the next game starts.
    if (exit_ms < 0) kill(pid, SIGKILL), waitpid(pid, &status, 0);
    std::printf("%-13s %12.0f %12.0f %10ld  %s%s\n", game.name, peak / 1024.0, last / 1024.0, exit_ms,
                game.what, exit_ms < 0 ? " (killed after 60 s)" : "");
    // Into a pipe or a file the output is buffered; this shows each row as soon as its game is
    // done.
    std::fflush(stdout);
  }
  return 0;
}
