// The time a loaded machine adds to a process's own, for the tests that
// bound how long a real process (a player, a fork of the test that plays
// one, the process of its box) takes to do what it must.
//
// On a busy machine a process is slow through no fault of its own: its
// threads are ready to run and wait for a processor. The kernel counts that
// wait for every thread (the second number of /proc/PID/task/TID/schedstat,
// which grows each time the thread gets a processor after waiting for it),
// and, where the system keeps that count, the time its reads, writes and
// flushes waited for a disk that other processes keep busy.
// A process's own time over a stretch is the time that passed less that
// wait of its main thread, which does the work being bounded and its waits,
// and of the copies of it that it forks (the process of a desktop box,
// which the player kills and waits for as it ends; the sanitizers' leak
// check, which stops the process while it reads it). The kernel books a
// wait when the task gets its processor: a task found ready to run, and not
// run, at both ends of a stretch counts as waiting until then. A wait of the
// process's own making (a sleep, a timeout, a poll of the window) is its
// own: the kernel does not count a sleeping thread as waiting for a
// processor. But while the main thread neither runs nor waits itself it may
// wait for its other threads (the GL driver's, the one that closes the
// sound at the end), for a program it started (the desktop's opener of a
// page, whose work the test waits for) or for a server it has to itself, if
// the test names one (an X server only it talks to: a write of a long
// request waits until that server has taken it in): their waits for a
// processor count within that time, every 100 ms and over the whole. All
// that counts is never more than the time the main thread did not run.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// The nanoseconds a thread has run, and has waited: ready to run, and,
// where the system keeps that count (kernel.task_delayacct), for a disk
// other processes keep busy (the time its synchronous reads and writes,
// a flush of a file, waited for the disk); false when it is gone.
struct Thread_Times {
  int64_t run_ns = 0, wait_ns = 0;
  char state = '?'; // R running or ready to run, S sleeping, D waiting for a disk, T stopped...
};
inline bool Read_Thread_Times(pid_t pid, pid_t tid, Thread_Times& times) {
  const std::string task = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid);
  std::ifstream in(task + "/schedstat");
  long long run = 0, wait = 0;
  if (!(in >> run >> wait)) return false;
  // The disk's: the 42nd field of the thread's stat, in clock ticks (0
  // where the system does not count it); the fields after the name, which
  // may hold spaces, start with the third.
  std::ifstream stat_file(task + "/stat");
  std::string line;
  char state = '?';
  if (std::getline(stat_file, line) && line.rfind(')') != std::string::npos) {
    std::istringstream fields(line.substr(line.rfind(')') + 1));
    std::string field;
    for (int i = 3; i <= 42 && fields >> field; ++i) {
      if (i == 3) state = field[0];
      if (i == 42) wait += std::stoll(field) * (1000000000LL / sysconf(_SC_CLK_TCK));
    }
  }
  times = {run, wait, state};
  return true;
}

// The processes the threads of `pid` started and have not reaped.
inline std::vector<pid_t> Children_Of_Threads(pid_t pid) {
  std::vector<pid_t> children;
  std::error_code error;
  for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    std::ifstream in(it->path() / "children");
    for (pid_t child = 0; in >> child;) children.push_back(child);
  }
  return children;
}

// The file a process runs ("" when it is gone or ended).
inline std::string Executable_Of(pid_t pid) {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error).string();
}

// The threads of `pid` (none when it is gone).
inline std::vector<pid_t> Threads_Of(pid_t pid) {
  std::vector<pid_t> threads;
  std::error_code error;
  for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error))
    threads.push_back(pid_t(std::atol(it->path().filename().c_str())));
  return threads;
}

// What a process is doing now, for a failure's message: each thread's name,
// state, time run and what it sleeps in (the top of its kernel stack where
// the system shows it), and the same of the processes it started, to three
// levels ("" when it is gone).
inline std::string Activity_Of(pid_t pid, int depth = 0) {
  const std::string process = "/proc/" + std::to_string(pid);
  auto lines_of = [](const std::string& file, size_t most) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; lines.size() < most && std::getline(in, line);) lines.push_back(line);
    return lines;
  };
  std::string out;
  for (pid_t tid : Threads_Of(pid)) {
    const std::string task = process + "/task/" + std::to_string(tid);
    const std::vector<std::string> stat = lines_of(task + "/stat", 1);
    const size_t name_end = stat.empty() ? std::string::npos : stat[0].rfind(')');
    if (name_end == std::string::npos || name_end + 2 >= stat[0].size()) continue;
    Thread_Times times;
    Read_Thread_Times(pid, tid, times);
    std::string frames;
    for (const std::string& frame : lines_of(task + "/stack", 3))
      frames += (frames.empty() ? " [" : " < ") + frame.substr(std::min(frame.size(), frame.find(']') + 2));
    out += std::string(out.empty() ? "" : ", ") +
           stat[0].substr(stat[0].find('(') + 1, name_end - stat[0].find('(') - 1) + " " +
           stat[0][name_end + 2] + " ran " + std::to_string(times.run_ns / 1000000) + " ms" +
           (frames.empty() ? "" : frames + "]");
  }
  if (out.empty()) return "";
  out = std::string(size_t(depth) * 2, ' ') + std::to_string(pid) + " " + Executable_Of(pid) + ": " + out +
        "\n";
  if (depth < 3)
    for (pid_t child : Children_Of_Threads(pid)) out += Activity_Of(child, depth + 1);
  return out;
}

// The processes `pid` started, theirs, and so on, to three levels.
inline void Descendants_Of(pid_t pid, std::vector<pid_t>& found, int depth = 0) {
  if (depth == 3) return;
  for (pid_t child : Children_Of_Threads(pid)) {
    found.push_back(child);
    Descendants_Of(child, found, depth + 1);
  }
}

// One task's times from a moment on. The kernel books a wait when the task
// gets its processor: one found ready to run at both ends of a stretch in
// which it neither ran nor had a wait booked waited all of it, which counts
// as pending until its wait is booked. What counts is at most the time
// since the moment less what the task ran: a wait begun before it counts
// from there.
struct Task_Times {
  Thread_Times first, last;
  int64_t pending_ns = 0, longest_pending_ns = 0, waited_ns = 0;

  // Takes a new reading, `stretch` ns after the last and `elapsed` ns after
  // the moment; how much the wait counted grew (less than 0 when a pending
  // wait was booked shorter).
  int64_t Update(const Thread_Times& now, int64_t stretch, int64_t elapsed) {
    const bool queued =
        now.run_ns == last.run_ns && now.wait_ns == last.wait_ns && now.state == 'R' && last.state == 'R';
    pending_ns = queued ? pending_ns + stretch : 0;
    longest_pending_ns = std::max(longest_pending_ns, pending_ns);
    last = now;
    const int64_t waited = std::clamp<int64_t>(last.wait_ns - first.wait_ns + pending_ns, 0,
                                               std::max<int64_t>(0, elapsed - Ran_Ns()));
    const int64_t grown = waited - waited_ns;
    waited_ns = waited;
    return grown;
  }
  int64_t Ran_Ns() const { return last.run_ns - first.run_ns; }
};

// The wait for a processor of one process, its forks, its other threads,
// the programs it started and its server, from a moment on (Begin), taken
// from samples made while it runs (Sample, as often as the test looks at
// it); read back for any moment after Begin.
class Machine_Delay {
public:
  using Clock = std::chrono::steady_clock;

  // From now on, for `process` (and the copies of it it forks, its other
  // threads and the programs it starts), and the server it has to itself,
  // if any, while that server runs (counted until it is gone, or its
  // number names another program).
  void Begin(pid_t process, pid_t server = -1) {
    process_ = process;
    program_ = Executable_Of(process);
    server_ = server;
    server_program_ = server_ > 0 ? Executable_Of(server_) : std::string();
    if (server_program_.empty()) server_ = -1;
    start_ = Clock::now();
    start_real_ = std::chrono::system_clock::now();
    main_ = Task_Times{};
    Read_Thread_Times(process_, process_, main_.first);
    main_.last = main_.first;
    forks_.clear();
    helpers_.clear();
    helpers_waited_ns_ = others_stretch_ns_ = others_left_ns_ = elapsed_ns_ = 0;
    Sample_Others(true, 0);
    samples_.clear();
    samples_.push_back({start_, 0});
  }
  bool Begun() const { return process_ > 0; }
  Clock::time_point Started() const { return start_; }

  // Reads the numbers now; a task that has gone keeps the last ones read.
  void Sample() {
    if (process_ <= 0) return;
    const Clock::time_point now = Clock::now();
    const int64_t stretch =
        std::chrono::duration_cast<std::chrono::nanoseconds>(now - samples_.back().at).count();
    elapsed_ns_ = std::chrono::duration_cast<std::chrono::nanoseconds>(now - start_).count();
    const int64_t ran_before = main_.Ran_Ns();
    Thread_Times times;
    const int64_t waited =
        Read_Thread_Times(process_, process_, times) ? main_.Update(times, stretch, elapsed_ns_) : 0;
    // What the main thread left of the stretch; the others are read every
    // 100 ms, for all the stretches since.
    others_stretch_ns_ += stretch;
    others_left_ns_ += std::max<int64_t>(0, stretch - (main_.Ran_Ns() - ran_before) - waited);
    if (others_stretch_ns_ >= 100000000) {
      helpers_waited_ns_ += std::clamp<int64_t>(Sample_Others(false, others_stretch_ns_), 0, others_left_ns_);
      others_stretch_ns_ = others_left_ns_ = 0;
    }
    samples_.push_back({now, Waited_Ns(now)});
  }

  // The wait for a processor from Begin to `at`; for a moment between two
  // samples, the wait between them in proportion.
  std::chrono::nanoseconds Waited_Until(Clock::time_point at) const {
    if (samples_.empty() || at <= samples_.front().at) return {};
    for (size_t i = 1; i < samples_.size(); ++i) {
      const Sample_Point &before = samples_[i - 1], &after = samples_[i];
      if (at > after.at) continue;
      const double share =
          double((at - before.at).count()) / double(std::max<Clock::rep>(1, (after.at - before.at).count()));
      return std::chrono::nanoseconds(before.wait_ns +
                                      int64_t(share * double(after.wait_ns - before.wait_ns)));
    }
    return std::chrono::nanoseconds(samples_.back().wait_ns);
  }

  // The process's own time from Begin to `at` (none before Begin).
  Clock::duration Own_Time_Until(Clock::time_point at) const {
    const auto waited = std::chrono::duration_cast<Clock::duration>(Waited_Until(at));
    return std::max(Clock::duration{}, at - start_ - waited);
  }
  Clock::duration Own_Time_Until_Now() const { return Own_Time_Until(Clock::now()); }

  // The process's own time from Begin to the last change of `file` (its
  // write, on the system's clock: the test may see it later), or -1 ns when
  // the file is not there.
  Clock::duration Own_Time_Until_Written(const std::string& file) const {
    struct stat info {};
    if (stat(file.c_str(), &info) != 0) return Clock::duration(-1);
    const std::chrono::system_clock::time_point written(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
    return Own_Time_Until(start_ + std::chrono::duration_cast<Clock::duration>(written - start_real_));
  }

  // What the wait was made of, for a failure's message.
  std::string Describe() const {
    auto ms = [](int64_t ns) { return std::to_string(ns / 1000000) + " ms"; };
    std::ostringstream out;
    out << "its main thread waited for a processor or the disk " << ms(main_.waited_ns) << " and ran "
        << ms(main_.Ran_Ns());
    if (main_.longest_pending_ns > 0)
      out << " (ready to run without running for " << ms(main_.longest_pending_ns) << " at most)";
    for (const auto& [pid, fork] : forks_)
      out << ", its fork " << pid << " waited " << ms(fork.waited_ns) << " and ran " << ms(fork.Ran_Ns());
    out << ", its other threads, programs" << (server_program_.empty() ? "" : " and server") << " waited "
        << ms(helpers_waited_ns_) << " while its main thread neither ran nor waited itself; now:\n"
        << Activity_Of(process_);
    if (server_ > 0) out << Activity_Of(server_);
    return out.str();
  }

private:
  struct Sample_Point {
    Clock::time_point at;
    int64_t wait_ns;
  };

  // Reads the forks (the descendants that run the process's own program),
  // and the other threads, the other programs it started (their main
  // threads) and the server, which its main thread may wait for; one that
  // has come since Begin (a new thread, a program one of its forks went on
  // to run) counts from its start. The wait of the latter since the last
  // sample.
  int64_t Sample_Others(bool at_begin, int64_t stretch) {
    int64_t helpers = 0;
    auto read = [&](auto& tasks, auto key, pid_t pid, pid_t tid) -> int64_t {
      Thread_Times times;
      if (!Read_Thread_Times(pid, tid, times)) return 0;
      auto [it, fresh] = tasks.try_emplace(key);
      if (fresh) {
        if (at_begin) it->second.first = times;
        it->second.last = it->second.first;
      }
      return it->second.Update(times, stretch, elapsed_ns_);
    };
    for (pid_t tid : Threads_Of(process_))
      if (tid != process_) helpers += read(helpers_, Key(process_, tid), process_, tid);
    std::vector<pid_t> descendants;
    Descendants_Of(process_, descendants);
    for (pid_t pid : descendants) {
      // One that is ending no longer shows its program: one already known
      // is read on to its end (a box the player waits for as it ends).
      std::string program = Executable_Of(pid);
      if (program.empty()) {
        if (forks_.count(pid))
          program = program_;
        else if (!helpers_.count(Key(pid, pid)))
          continue;
      }
      if (program == program_) {
        read(forks_, pid, pid, pid);
        continue;
      }
      // A fork that went on to run another program (one the process
      // starts, in a fork of its own first) is none of its copies.
      forks_.erase(pid);
      helpers += read(helpers_, Key(pid, pid), pid, pid);
    }
    if (server_ > 0 && Executable_Of(server_) != server_program_) server_ = -1;
    if (server_ > 0) helpers += read(helpers_, Key(server_, server_), server_, server_);
    return helpers;
  }
  static int64_t Key(pid_t pid, pid_t tid) { return int64_t(pid) << 32 | uint32_t(tid); }

  // Up to `now`, the moment of the last sample: the waits counted, within
  // the time the main thread did not run. A stretch may show the main
  // thread idle while it waited, and the next one its wait booked: the
  // waits of its helpers count within what the whole leaves.
  int64_t Waited_Ns(Clock::time_point now) const {
    const int64_t not_run = std::max<int64_t>(
        0, std::chrono::duration_cast<std::chrono::nanoseconds>(now - start_).count() - main_.Ran_Ns());
    int64_t total = main_.waited_ns;
    for (const auto& [pid, fork] : forks_) total += fork.waited_ns;
    total = std::min(total, not_run);
    return total + std::clamp<int64_t>(helpers_waited_ns_, 0, not_run - total);
  }

  pid_t process_ = -1, server_ = -1;
  std::string program_, server_program_;
  Clock::time_point start_;
  std::chrono::system_clock::time_point start_real_;
  Task_Times main_;
  std::map<pid_t, Task_Times> forks_;
  std::map<int64_t, Task_Times> helpers_;              // other threads, programs, the server
  int64_t helpers_waited_ns_ = 0;                      // within each stretch the main thread left
  int64_t others_stretch_ns_ = 0, others_left_ns_ = 0; // since the others were read
  int64_t elapsed_ns_ = 0;                             // from Begin to the last sample
  std::vector<Sample_Point> samples_;
};

// Waits until `done()` holds, looking every `every`, or until `limit` of the
// process's own time since `since` began has passed (on a busy machine more
// time passes, at most ten times the limit); whether it holds.
template <class Done>
bool Holds_Within_Own_Time(Machine_Delay& since, Machine_Delay::Clock::duration limit, Done done,
                           std::chrono::milliseconds every = std::chrono::milliseconds(20)) {
  const Machine_Delay::Clock::time_point give_up = since.Started() + 10 * limit;
  while (!done()) {
    if (since.Own_Time_Until_Now() >= limit || Machine_Delay::Clock::now() >= give_up) return done();
    std::this_thread::sleep_for(every);
    since.Sample();
  }
  return true;
}
