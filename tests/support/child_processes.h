// The processes a process started, read from /proc: for tests that watch
// what a player forks (the process that shows a desktop box) and what it
// hands something to (the desktop's opener of a page).
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

struct Child_Process {
  pid_t pid = 0;
  bool ended = false; // a zombie: it ended, and its parent has not collected its end
};

// The processes whose parent is `parent`, ended ones included.
inline std::vector<Child_Process> Child_Processes_Of(pid_t parent) {
  std::vector<Child_Process> children;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // "pid (name) state ppid ...": the name may hold blanks, so read after its ")".
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent)
      children.push_back({pid_t(std::stoi(name)), state == 'Z'});
  }
  return children;
}

// The living processes whose parent is `parent`.
inline std::vector<pid_t> Children_Of(pid_t parent) {
  std::vector<pid_t> living;
  for (const Child_Process& child : Child_Processes_Of(parent))
    if (!child.ended) living.push_back(child.pid);
  return living;
}

// The ended processes whose end `parent` has not collected.
inline std::vector<pid_t> Zombies_Of(pid_t parent) {
  std::vector<pid_t> zombies;
  for (const Child_Process& child : Child_Processes_Of(parent))
    if (child.ended) zombies.push_back(child.pid);
  return zombies;
}
