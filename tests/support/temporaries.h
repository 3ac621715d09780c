// The temporary files a game folder may hold while a write is under way.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "data/file_layer.h"

// The write path's temporaries and the downloads' ("NAME_tmp") anywhere in
// `folder`: what a write cut short leaves.
inline std::vector<std::string> Temporaries_In(const std::string& folder) {
  std::vector<std::string> left;
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.find(File_Temporary_Mark) != std::string::npos || name.ends_with("_tmp"))
      left.push_back(entry.path().string());
  }
  return left;
}
