// Faults of the disk for tests of the write and read paths, made without
// hooks in the player: a file size limit makes every write past it fail (as a
// full disk does), and a descriptor limit makes every open fail, also for a
// test that runs as root.
#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <cstddef>

// While alive, no file of this process grows past `bytes`; a write past it
// fails with EFBIG instead of ending the process.
class File_Size_Limit {
public:
  explicit File_Size_Limit(size_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_limit_);
    old_handler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_limit_;
    limit.rlim_cur = rlim_t(bytes);
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~File_Size_Limit() {
    setrlimit(RLIMIT_FSIZE, &old_limit_);
    signal(SIGXFSZ, old_handler_);
  }
  File_Size_Limit(const File_Size_Limit&) = delete;
  File_Size_Limit& operator=(const File_Size_Limit&) = delete;

private:
  rlimit old_limit_{};
  sighandler_t old_handler_ = SIG_DFL;
};

// While alive, this process opens no new file, folder or listing: every open
// fails with EMFILE ("Too many open files"), as in a game that has used up
// its descriptors. What is open already stays usable.
class No_Free_Descriptors {
public:
  No_Free_Descriptors() {
    getrlimit(RLIMIT_NOFILE, &old_limit_);
    rlimit limit = old_limit_;
    limit.rlim_cur = 0;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  ~No_Free_Descriptors() { setrlimit(RLIMIT_NOFILE, &old_limit_); }
  No_Free_Descriptors(const No_Free_Descriptors&) = delete;
  No_Free_Descriptors& operator=(const No_Free_Descriptors&) = delete;

private:
  rlimit old_limit_{};
};
