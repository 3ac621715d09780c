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
// of the copies of it that it forks and waits for (the process of a
// desktop box, which the player kills and waits for as it ends), and of a
// server it has to itself, if the test names one (an X server only it
// talks to: its writes of a long request wait until that server has taken
// them in). A wait of the process's own making (a sleep, a timeout, a poll
// of the window) stays its own: the kernel does not count a sleeping thread
// as waiting for a processor. The waits of its other threads (the sound's,
// the window's) are left out: they wait side by side with the main thread,
// and would be counted twice. The server's is counted only within the time
// its main thread neither ran nor waited itself, in each stretch between
// two samples and over the whole: it may fall in one of the process's own
// sleeps, but no wait counts twice and the process's own time never falls
// below the time it ran.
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
  if (std::getline(stat_file, line) && line.rfind(')') != std::string::npos) {
    std::istringstream fields(line.substr(line.rfind(')') + 1));
    std::string field;
    for (int i = 3; i <= 42 && fields >> field; ++i)
      if (i == 42) wait += std::stoll(field) * (1000000000LL / sysconf(_SC_CLK_TCK));
  }
  times = {run, wait};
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

// What a process is doing now, for a failure's message: each thread's name,
// state and what it sleeps in, the main thread's kernel stack where the
// system shows it, and the same of the processes it started, to three
// levels ("" when it is gone).
inline std::string Activity_Of(pid_t pid, int depth = 0) {
  const std::string process = "/proc/" + std::to_string(pid);
  auto first_line = [](const std::string& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
  };
  std::string out;
  std::error_code error;
  for (auto it = std::filesystem::directory_iterator(process + "/task", error);
       !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    const std::string task = it->path().string();
    const std::string stat = first_line(task + "/stat");
    const size_t name_end = stat.rfind(')');
    if (name_end == std::string::npos || name_end + 2 >= stat.size()) continue;
    out += (out.empty() ? "" : ", ") + stat.substr(stat.find('(') + 1, name_end - stat.find('(') - 1) + " " +
           stat[name_end + 2] + " in " + first_line(task + "/wchan");
  }
  if (out.empty()) return "";
  std::ifstream stack(process + "/task/" + std::to_string(pid) + "/stack");
  std::string frames;
  for (std::string frame; frames.size() < 400 && std::getline(stack, frame);)
    frames += (frames.empty() ? "" : " < ") + frame.substr(std::min(frame.size(), frame.find(']') + 2));
  out = std::string(size_t(depth) * 2, ' ') + std::to_string(pid) + " " + Executable_Of(pid) + ": " + out +
        (frames.empty() ? "" : "; main thread's stack: " + frames) + "\n";
  if (depth < 3)
    for (pid_t child : Children_Of_Threads(pid)) out += Activity_Of(child, depth + 1);
  return out;
}

// The wait for a processor of one process, its forks and its server from a
// moment on (Begin), taken from samples made while it runs (Sample, as
// often as the test looks at it); read back for any moment after Begin.
class Machine_Delay {
public:
  using Clock = std::chrono::steady_clock;

  // From now on, for `process` (and the copies of it it forks), and the
  // server it has to itself, if any, while that server runs (counted until
  // it is gone, or its number names another program).
  void Begin(pid_t process, pid_t server = -1) {
    process_ = process;
    server_ = server;
    server_last_ = Thread_Times{};
    server_waited_ns_ = 0;
    server_program_ = server_ > 0 ? Executable_Of(server_) : std::string();
    if (server_program_.empty() || !Read_Thread_Times(server_, server_, server_last_)) server_ = -1;
    server_first_ = server_last_;
    program_ = Executable_Of(process);
    start_ = Clock::now();
    start_real_ = std::chrono::system_clock::now();
    forks_.clear();
    samples_.clear();
    main_first_ = main_last_ = Thread_Times{};
    Read_Thread_Times(process_, process_, main_first_);
    main_last_ = main_first_;
    for (pid_t child : Children_Of_Threads(process_)) Note_Fork(child, true);
    samples_.push_back({start_, 0});
  }
  bool Begun() const { return process_ > 0; }
  Clock::time_point Started() const { return start_; }

  // Reads the numbers now; a process or fork that has gone keeps the last
  // ones read.
  void Sample() {
    if (process_ <= 0) return;
    const Clock::time_point now = Clock::now();
    Thread_Times times;
    const Thread_Times main_before = main_last_;
    if (Read_Thread_Times(process_, process_, times)) main_last_ = times;
    if (server_ > 0 && Executable_Of(server_) != server_program_) server_ = -1;
    if (server_ > 0 && Read_Thread_Times(server_, server_, times)) {
      const int64_t blocked =
          std::chrono::duration_cast<std::chrono::nanoseconds>(now - samples_.back().at).count() -
          (main_last_.run_ns - main_before.run_ns) - (main_last_.wait_ns - main_before.wait_ns);
      server_waited_ns_ +=
          std::clamp<int64_t>(times.wait_ns - server_last_.wait_ns, 0, std::max<int64_t>(0, blocked));
      server_last_ = times;
    }
    for (pid_t child : Children_Of_Threads(process_)) Note_Fork(child, false);
    for (auto it = forks_.begin(); it != forks_.end();) {
      // A child that went on to run another program (one the process
      // starts, in a fork of its own first) is none of its copies.
      const std::string program = Executable_Of(it->first);
      if (!program.empty() && program != program_) {
        it = forks_.erase(it);
        continue;
      }
      if (Read_Thread_Times(it->first, it->first, times)) it->second.last = times;
      ++it;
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
    out << "its main thread waited for a processor or the disk "
        << ms(main_last_.wait_ns - main_first_.wait_ns) << " and ran "
        << ms(main_last_.run_ns - main_first_.run_ns);
    for (const auto& [pid, fork] : forks_)
      out << ", its fork " << pid << " waited " << ms(fork.last.wait_ns - fork.first.wait_ns) << " and ran "
          << ms(fork.last.run_ns - fork.first.run_ns);
    if (server_program_.size())
      out << ", its server ran " << ms(server_last_.run_ns - server_first_.run_ns) << " and waited "
          << ms(server_last_.wait_ns - server_first_.wait_ns) << ", " << ms(server_waited_ns_)
          << " of it while the main thread neither ran nor waited itself";
    out << "; now:\n" << Activity_Of(process_);
    if (server_ > 0) out << Activity_Of(server_);
    return out.str();
  }

private:
  struct Fork_Times {
    Thread_Times first, last;
  };
  struct Sample_Point {
    Clock::time_point at;
    int64_t wait_ns;
  };

  // A child that runs the process's own program is a fork of it. One
  // forked after Begin counts its wait from its start.
  void Note_Fork(pid_t child, bool at_begin) {
    if (forks_.count(child) || program_.empty() || Executable_Of(child) != program_) return;
    Fork_Times times;
    if (at_begin) Read_Thread_Times(child, child, times.first);
    times.last = times.first;
    Read_Thread_Times(child, child, times.last);
    forks_[child] = times;
  }
  // Up to `now`, the moment of the last sample.
  int64_t Waited_Ns(Clock::time_point now) const {
    int64_t total = main_last_.wait_ns - main_first_.wait_ns;
    for (const auto& [pid, fork] : forks_) total += fork.last.wait_ns - fork.first.wait_ns;
    // A wait is booked when it ends: a stretch may show the main thread
    // idle while it waited, and the next one its wait. The server's counts
    // within what the whole leaves.
    const int64_t idle = std::chrono::duration_cast<std::chrono::nanoseconds>(now - start_).count() -
                         (main_last_.run_ns - main_first_.run_ns) - total;
    return total + std::clamp<int64_t>(server_waited_ns_, 0, std::max<int64_t>(0, idle));
  }

  pid_t process_ = -1, server_ = -1;
  std::string program_, server_program_;
  Clock::time_point start_;
  std::chrono::system_clock::time_point start_real_;
  Thread_Times main_first_, main_last_, server_first_, server_last_;
  int64_t server_waited_ns_ = 0; // within each stretch the main thread left
  std::map<pid_t, Fork_Times> forks_;
  std::vector<Sample_Point> samples_;
};

// Waits until `done()` holds, looking every 20 ms, or until `limit` of the
// process's own time since `since` began has passed (on a busy machine more
// time passes, at most ten times the limit); whether it holds.
template <class Done>
bool Holds_Within_Own_Time(Machine_Delay& since, Machine_Delay::Clock::duration limit, Done done) {
  const Machine_Delay::Clock::time_point give_up = since.Started() + 10 * limit;
  while (!done()) {
    if (since.Own_Time_Until_Now() >= limit || Machine_Delay::Clock::now() >= give_up) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    since.Sample();
  }
  return true;
}
