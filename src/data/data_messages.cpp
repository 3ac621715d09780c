#include "data/data_messages.h"

#include "catalog/message_catalog.h"
#include "data/file_layer.h"

std::string Number_Text(long long value) { return std::to_string(value); }

std::string Unreadable_File_Text(const std::string& path) {
  const std::string reason = File_Unreadable_Reason(path);
  if (reason.empty()) return "";
  return Fill_Message(Message_Text(u"ファイル %s を読み込めません（%s）"), {path, reason});
}
