/*
 * Makes one chosen step of a temporary-file write fail, or run an action, by defining the C
 * library's file calls in the program itself. A Write_Step_Fault fills the shared record and arms
 * the wrappers; its destructor clears both. The wrappers recognise the folder and the temporary
 * name in openat, follow the descriptor through write, fsync and close, and match the name again
 * in renameat. Everything else is handed on to the real call. There is one record, so a second
 * fault replaces the first.
 */
#include "support/write_step_fault.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <functional>
#include <mutex>

#include "data/file_layer.h"

// The sanitizer's own forms of the calls, where the program has them: a call
// handed on goes through its checks as before.
extern "C" {
// Weak, so a program built without the sanitizer still links; the addresses are then null.
int __interceptor_openat(int, const char*, int, ...) __attribute__((weak));
ssize_t __interceptor_write(int, const void*, size_t) __attribute__((weak));
int __interceptor_fsync(int) __attribute__((weak));
int __interceptor_close(int) __attribute__((weak));
int __interceptor_renameat(int, const char*, int, const char*) __attribute__((weak));
}

namespace {

// RTLD_NEXT finds the next definition after this program's own; a plain lookup by name could find
// the wrapper again and recurse without end.
template <typename Function> Function Next(Function interceptor, const char* name) {
  return interceptor ? interceptor : reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

struct Fault {
  bool active = false, met = false;
  std::string folder, temporary; // the folder's last part; the start of the file's temporary names
  Write_Step step = Write_Step::Open_Folder;
  int error = 0;
  int file = -1;                // the temporary file, while open
  std::function<void()> action; // run at the step, whose call then goes on
};
std::mutex fault_mutex;
Fault fault;
// Read before the mutex is taken, so that calls made with no fault set skip the lock.
std::atomic<bool> armed{false};

bool Starts_With(const char* text, const std::string& start) {
  return text && std::string(text).compare(0, start.size(), start) == 0;
}

// True when the call of `step` fails now: errno is set. A fault with an
// action runs it instead, without the lock (what it does may write), and
// the call goes on.
bool Fails(Write_Step step, std::unique_lock<std::mutex>& lock) {
  if (!fault.active || fault.met || fault.step != step) return false;
  // Set before the action runs: the action's own writes pass through the wrappers and must not
  // meet the fault again. It also makes the fault strike once, so a retry goes through.
  fault.met = true;
  if (fault.action) {
    // Copied because the record may be changed or cleared once the lock is released. The mutex is
    // not recursive, so an action that writes while it was held would deadlock.
    const std::function<void()> action = fault.action;
    lock.unlock();
    action();
    lock.lock();
    return false;
  }
  errno = fault.error;
  return true;
}

} // namespace

const char* Write_Step_Name(Write_Step step) {
  static const char* const names[] = {"OpenFolder", "Create", "Write", "Flush", "Close", "Rename"};
  return step < Write_Step::Count ? names[int(step)] : "";
}

Write_Step_Fault::Write_Step_Fault(std::string folder, std::string name, Write_Step step, int error) {
  std::lock_guard<std::mutex> lock(fault_mutex);
  // The temporary name is matched as a prefix: the file's name followed by File_Temporary_Mark,
  // with whatever the write path adds after it.
  fault = Fault{true, false, std::move(folder), name + File_Temporary_Mark, step, error, -1, nullptr};
  armed = true;
}

Write_Step_Fault::Write_Step_Fault(std::string folder, std::string name, Write_Step step,
                                   std::function<void()> action) {
  std::lock_guard<std::mutex> lock(fault_mutex);
  fault = Fault{true, false, std::move(folder), name + File_Temporary_Mark, step, 0, -1, std::move(action)};
  armed = true;
}

Write_Step_Fault::~Write_Step_Fault() {
  std::lock_guard<std::mutex> lock(fault_mutex);
  armed = false;
  fault = Fault{};
}

bool Write_Step_Fault::Met() const {
  std::lock_guard<std::mutex> lock(fault_mutex);
  return fault.met;
}

extern "C" int openat(int folder, const char* path, int flags, ...) {
  static const auto next = Next(__interceptor_openat, "openat");
  mode_t mode = 0;
  // The mode argument is passed only with these flags; reading it without them would be undefined.
  if (flags & (O_CREAT | __O_TMPFILE)) {
    va_list more;
    va_start(more, flags);
    mode = mode_t(va_arg(more, int));
    va_end(more);
  }
  if (!armed.load()) return next(folder, path, flags, mode);
  std::unique_lock<std::mutex> lock(fault_mutex);
  // The folder must equal the path exactly as openat receives it, and only opens with O_DIRECTORY
  // count.
  if ((flags & O_DIRECTORY) && fault.folder == path && Fails(Write_Step::Open_Folder, lock))
    return -1;
  const bool temporary = (flags & O_CREAT) && Starts_With(path, fault.temporary);
  if (temporary && Fails(Write_Step::Create, lock)) return -1;
  const int opened = next(folder, path, flags, mode);
  // Asked again because an action run at the Create step had the lock released, and the fault may
  // have ended meanwhile.
  if (temporary && fault.active && opened >= 0) fault.file = opened;
  return opened;
}

extern "C" ssize_t write(int file, const void* bytes, size_t size) {
  static const auto next = Next(__interceptor_write, "write");
  if (armed.load()) {
    std::unique_lock<std::mutex> lock(fault_mutex);
    if (file == fault.file && Fails(Write_Step::Write, lock)) return -1;
  }
  return next(file, bytes, size);
}

extern "C" int fsync(int file) {
  static const auto next = Next(__interceptor_fsync, "fsync");
  if (armed.load()) {
    std::unique_lock<std::mutex> lock(fault_mutex);
    if (file == fault.file && Fails(Write_Step::Flush, lock)) return -1;
  }
  return next(file);
}

extern "C" int close(int file) {
  static const auto next = Next(__interceptor_close, "close");
  if (armed.load()) {
    std::unique_lock<std::mutex> lock(fault_mutex);
    // Forgotten before the close, since the system may give the same number to another file next.
    // The real close comes first, so a failing Close step reports an error without leaking the
    // descriptor, and an action here runs with the file already closed.
    if (file == fault.file) {
      // The descriptor goes whatever the close says, as the system closes it.
      fault.file = -1;
      const int closed = next(file);
      if (Fails(Write_Step::Close, lock)) return -1;
      return closed;
    }
  }
  return next(file);
}

extern "C" int renameat(int from_folder, const char* from, int to_folder, const char* to) {
  static const auto next = Next(__interceptor_renameat, "renameat");
  if (armed.load()) {
    std::unique_lock<std::mutex> lock(fault_mutex);
    // The descriptor is closed by now, so the source name identifies the file; on failure the real
    // rename is not made and the temporary file stays.
    if (Starts_With(from, fault.temporary) && Fails(Write_Step::Rename, lock)) return -1;
  }
  return next(from_folder, from, to_folder, to);
}
