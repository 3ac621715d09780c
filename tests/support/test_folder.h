// A private temporary folder for each test, entered while the test runs.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

// Makes "<temp>/<tag>_<pid>_<running test's name>/" empty and enters it;
// returns its path ending in "/" ("" when it cannot be entered) and the
// folder the test was in as `old_folder`.
inline std::string Enter_Test_Folder(const std::string& tag, std::string& old_folder) {
  char buffer[4096];
  old_folder = getcwd(buffer, sizeof buffer) ? buffer : "/tmp";
  // A parameterised test's name holds a '/': one folder all the same.
  std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::replace(name.begin(), name.end(), '/', '_');
  const std::string folder =
      (std::filesystem::temp_directory_path() / (tag + "_" + std::to_string(getpid()) + "_" + name))
          .string() +
      "/";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return chdir(folder.c_str()) == 0 ? folder : std::string();
}

// Goes back to `old_folder` and removes `folder`.
inline void Leave_Test_Folder(const std::string& folder, const std::string& old_folder) {
  if (chdir(old_folder.c_str()) != 0) return;
  std::filesystem::remove_all(folder);
}
