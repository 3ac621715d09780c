// A private working folder for a fuzz target: made under the temporary
// folder, entered, and removed with everything in it when the process ends,
// so a target neither depends on the folder it is started in nor leaves
// files there (the error log is written to the working folder). Without a
// TMPDIR of its own it goes to memory (/dev/shm) where there is one: a target
// that plays a game writes its saves and files, each synced to the disk, in
// every input.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

inline const std::string& Fuzz_Work_Folder(const char* name) {
  static const std::string folder = [name] {
    std::filesystem::path under = std::filesystem::temp_directory_path();
    if (!std::getenv("TMPDIR") && std::filesystem::is_directory("/dev/shm") &&
        ::access("/dev/shm", W_OK) == 0)
      under = "/dev/shm";
    std::string f = (under / (std::string(name) + "_" + std::to_string(::getpid()))).string();
    std::filesystem::remove_all(f);
    std::filesystem::create_directories(f);
    std::filesystem::current_path(f);
    // A copy that outlives the string's destructor, for the exit handler.
    static char removed_at_exit[4096];
    std::strncpy(removed_at_exit, f.c_str(), sizeof removed_at_exit - 1);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
      std::filesystem::remove_all(removed_at_exit, ignored);
    });
    return f;
  }();
  return folder;
}
