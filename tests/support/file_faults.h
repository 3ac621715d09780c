// Faults of the disk for tests of the write and read paths, made without
// hooks in the player: a file size limit makes every write past it fail (as a
// full disk does), a descriptor limit makes every open fail, and the file
// permissions hold for a test that runs as root.
#pragma once

#include <linux/capability.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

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

// While alive, the calling thread meets the file permissions as any user
// does, also when the tests run as root: the capabilities that let root read,
// search and write every file and folder are left out of its effective set
// (they stay permitted and come back after). `chmod 000` on a folder then
// keeps the player out of it, as it keeps out a player run by another user.
class File_Permissions_Hold {
public:
  File_Permissions_Hold() {
    if (syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct data[2] = {saved_[0], saved_[1]};
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
      data[cap / 32].effective &= ~(1u << (cap % 32));
    changed_ = syscall(SYS_capset, &header_, data) == 0;
  }
  ~File_Permissions_Hold() {
    if (changed_) syscall(SYS_capset, &header_, saved_);
  }
  File_Permissions_Hold(const File_Permissions_Hold&) = delete;
  File_Permissions_Hold& operator=(const File_Permissions_Hold&) = delete;

private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2] = {};
  bool changed_ = false;
};
