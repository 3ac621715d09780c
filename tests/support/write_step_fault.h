// A fault at one step of the player's one write path, for the tests of what
// a failed write leaves: the system call of that step fails once with the
// error given (EIO, ENOSPC), as a failing disk makes it fail, and every
// other call goes on. Made without hooks in the player: the test program
// that uses it takes the calls of the write path (openat, write, fsync,
// close, renameat) itself and hands them on to the system (through the
// sanitizer's own checks where there are any).
#pragma once

#include <functional>
#include <string>

// The steps of a write, in order: the target's folder is opened, the
// temporary file beside the target is created, written, flushed and closed,
// and renamed over the target.
enum class Write_Step { Open_Folder, Create, Write, Flush, Close, Rename, Count };
const char* Write_Step_Name(Write_Step step);

// While alive, the next write of the file `name` (its last part, in the case
// it has on disk) in the folder `folder` (the folder's last part) fails at
// `step` with `error`: once, at the first such call after the fault is made.
// The folder's step is the first open of a folder of that name; the others
// are the calls on that file's temporary file.
class Write_Step_Fault {
public:
  Write_Step_Fault(std::string folder, std::string name, Write_Step step, int error);
  // The same, where what comes at the step is `action` (run on the thread
  // that writes, as the step's call is made), and the call then goes on.
  Write_Step_Fault(std::string folder, std::string name, Write_Step step, std::function<void()> action);
  ~Write_Step_Fault();
  Write_Step_Fault(const Write_Step_Fault&) = delete;
  Write_Step_Fault& operator=(const Write_Step_Fault&) = delete;
  // True once a call has failed (or the action ran).
  bool Met() const;
};
