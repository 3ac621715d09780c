#include "data/data_messages.h"

#include "catalog/message_catalog.h"
#include "data/file_layer.h"
#include "data/file_utils.h"
#include "shell/game_paths.h"
#include "shell/globals.h"

std::string Number_Text(long long value) { return std::to_string(value); }

std::string Unreadable_File_Text(const std::string& path) {
  const std::string reason = File_Unreadable_Reason(path);
  if (reason.empty()) return "";
  return Fill_Message(Message_Text(u"ファイル %s を読み込めません（%s）"), {Game_File_Name(path), reason});
}

std::string Game_File_Name(const std::string& path) {
  // Before the start-up has set the game folder, it is the working folder.
  const std::string& set = The_Game_Paths.exe_folder;
  const std::string folder = set.empty() ? Get_Exe_Folder() : set;
  if (folder.empty() || folder.back() != '/' || path.size() <= folder.size() ||
      path.compare(0, folder.size(), folder) != 0)
    return path;
  return path.substr(folder.size());
}
