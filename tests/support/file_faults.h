// Faults of the disk for tests of the write path, made without hooks in the
// player: a file size limit makes every write past it fail (as a full disk
// does), also for a test that runs as root.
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
