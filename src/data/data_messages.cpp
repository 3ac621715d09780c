#include "data/data_messages.h"

#include <limits.h>
#include <stdlib.h>

#include <cstring>

#include "catalog/message_catalog.h"
#include "data/file_layer.h"
#include "data/file_utils.h"
#include "shell/game_paths.h"
#include "shell/globals.h"

std::string Number_Text(long long value) { return std::to_string(value); }

namespace {

std::string Unreadable_Text(const std::string& path, const std::string& reason) {
  return Fill_Message(Message_Text(u"ファイル %s を読み込めません（%s）"), {Game_File_Name(path), reason});
}

} // namespace

std::string Unreadable_File_Text(const std::string& path) {
  const std::string reason = File_Unreadable_Reason(path);
  return reason.empty() ? "" : Unreadable_Text(path, reason);
}

std::string Unreadable_File_Text(const std::string& path, int error) {
  return Unreadable_Text(path, std::strerror(error));
}

std::string Game_File_Name(const std::string& path) {
  // Before the start-up has set the game folder, it is the working folder.
  const std::string& set = The_Game_Paths.exe_folder;
  const std::string folder = set.empty() ? Get_Exe_Folder() : set;
  if (folder.empty() || folder.back() != '/') return path;
  auto below = [&](const std::string& root) {
    return path.size() > root.size() && path.compare(0, root.size(), root) == 0;
  };
  if (below(folder)) return path.substr(folder.size());
  char real[PATH_MAX];
  if (!realpath(folder.c_str(), real)) return path;
  std::string root = real;
  if (root.back() != '/') root += '/';
  return below(root) ? path.substr(root.size()) : path;
}
