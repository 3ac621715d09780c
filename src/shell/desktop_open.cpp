#include "shell/desktop_open.h"

#include "catalog/message_catalog.h"
#include "data/data_messages.h"
#include "platform/system.h"
#include "shell/error_display.h"
#include "shell/globals.h"

namespace {

// Said once in the run: the opener is missing for every page and file alike.
void Report_Nothing_Opens(const std::string& what, const std::string& location) {
  if (Desktop_Opener_Failure_Reported) return;
  Desktop_Opener_Failure_Reported = true;
  Show_Error_Box(
      true,
      Message_Text(u"ページやファイルを開くプログラムを起動できません（デスクトップがないか、xdg-open "
                   u"がないか起動できません）。次のものは開かれませんでした（この報告は一度だけです）"),
      what, location);
}

} // namespace

bool Open_Page_On_Desktop(const std::string& address, const std::string& location) {
  if (address.rfind("http://", 0) != 0 && address.rfind("https://", 0) != 0) return false;
  if (System_Open_Url(address)) return true;
  Report_Nothing_Opens(address, location);
  return false;
}

bool Open_File_On_Desktop(const std::string& path) {
  if (path.empty()) return false;
  if (System_Open_With_Default_Program(path)) return true;
  Report_Nothing_Opens(Game_File_Name(path), "");
  return false;
}
