// Plays the demo game headless with random input for a while and prints the
// resident memory each minute and every report: soak_demo [MINUTES]
// (default 1). The game starts again whenever it ends. Exits with 1 when a
// report was made or the game ended with a failure.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "platform/input.h"
#include "support/demo_run.h"

namespace {

using Clock = std::chrono::steady_clock;

// The keys a player of the demo presses; function keys, which reset or
// leave the game, are not among them.
const int Keys[] = {Key_Up,    Key_Down, Key_Left, Key_Right, Key_Return,
                    Key_Space, Key_Z,    Key_X,    Key_C,     Key_Left_Shift};

long Resident_Kib() {
  long pages = 0, resident = 0;
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (!statm) return -1;
  if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = -1;
  std::fclose(statm);
  return resident < 0 ? -1 : resident * (sysconf(_SC_PAGESIZE) / 1024);
}

} // namespace

int main(int argc, char** argv) {
  const double minutes = argc > 1 ? std::atof(argv[1]) : 1.0;
  if (!(minutes > 0)) {
    std::fprintf(stderr, "usage: %s [MINUTES]\n", argv[0]);
    return 2;
  }
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);

  const Clock::time_point start = Clock::now();
  const Clock::time_point end = start + std::chrono::duration_cast<Clock::duration>(
                                            std::chrono::duration<double, std::ratio<60>>(minutes));
  std::mt19937 random(20261215);
  int hold[sizeof Keys / sizeof Keys[0]] = {};
  long total_frames = 0, reports = 0, runs = 0;
  int next_minute = 1;
  bool failed = false;

  while (Clock::now() < end) {
    ++runs;
    size_t reports_seen = 0;
    Demo_Run run = Run_Demo_Game(
        [&](const Demo_Run& now) {
          // Each key stays as it is for a random number of frames, pressed about a fifth of the time.
          for (size_t k = 0; k < sizeof Keys / sizeof Keys[0]; ++k) {
            if (--hold[k] > 0) continue;
            hold[k] = 1 + int(random() % 40);
            Input_Script_Set_Key(Keys[k], random() % 5 == 0);
          }
          for (; reports_seen < now.reports.size(); ++reports_seen)
            std::printf("report at frame %ld:\n%s\n", total_frames + now.frames,
                        now.reports[reports_seen].c_str());
          const Clock::time_point t = Clock::now();
          if (t >= start + std::chrono::minutes(next_minute)) {
            std::printf("minute %d: %ld frames, resident %ld KiB\n", next_minute, total_frames + now.frames,
                        Resident_Kib());
            std::fflush(stdout);
            ++next_minute;
          }
          return t < end;
        },
        {.tag = "soak_demo"});
    total_frames += run.frames;
    reports += long(run.reports.size());
    for (; reports_seen < run.reports.size(); ++reports_seen)
      std::printf("report:\n%s\n", run.reports[reports_seen].c_str());
    for (const Recorded_Message_Box& box : run.boxes)
      std::printf("message box [%s]: %s\n", box.caption.c_str(), box.text.c_str());
    if (!run.made || run.exit_code != 0 || !run.boxes.empty()) failed = true;
    if (!run.made) break;
  }
  std::printf("soak: %.1f minutes, %ld frames in %ld run(s), %ld report(s), resident %ld KiB at the end\n",
              minutes, total_frames, runs, reports, Resident_Kib());
  return failed || reports > 0 ? 1 : 0;
}
