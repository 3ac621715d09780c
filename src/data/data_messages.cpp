/*
 * Builds the report texts for game files that could not be read and names those files relative to
 * the game folder. File_Read_Error finds the reason by reading the file again,
 * Unreadable_File_Text turns such an error number into a message, and Game_File_Name supplies the
 * name shown in it.
 */
#include "data/data_messages.h"

#include <limits.h>
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <vector>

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

std::string Unreadable_File_Text(const std::string& path, int error) {
  return error == 0 || error == ENOENT ? "" : Unreadable_Text(path, std::strerror(error));
}

int File_Read_Error(const std::string& path) {
  if (path.empty()) return ENOENT; // a name no path was made for (one that leaves the game folder)
  std::vector<uint8_t> bytes;
  int error = ENOENT;
  File_Read_All(path, bytes, error);
  return error;
}

std::string Game_File_Name(const std::string& path) {
  // Before the start-up has set the game folder, it is the working folder.
  const std::string& set = The_Game_Paths.exe_folder;
  const std::string folder = set.empty() ? Get_Exe_Folder() : set;
  // Without a closing slash a prefix test would also match a sibling folder, as "/game" matches
  // "/game2/a.dat"; the path is then returned whole.
  if (folder.empty() || folder.back() != '/') return path;
  auto below = [&](const std::string& root) {
    return path.size() > root.size() && path.compare(0, root.size(), root) == 0;
  };
  if (below(folder)) return path.substr(folder.size());
  char real[PATH_MAX];
  // Second try with links resolved, for paths that do not start with the folder as given.
  if (!realpath(folder.c_str(), real)) return path;
  std::string root = real;
  if (root.back() != '/') root += '/';
  return below(root) ? path.substr(root.size()) : path;
}
