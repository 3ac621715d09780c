#include "shell/desktop_open.h"

#include "catalog/message_catalog.h"
#include "data/data_messages.h"
#include "platform/system.h"
#include "shell/error_display.h"
#include "shell/globals.h"

namespace {

// Said once in the run: the opener is missing, or opens nothing, for every
// page and file alike.
void Report_Nothing_Opens(const char16_t* why, const std::string& what, const std::string& location) {
  if (Desktop_Opener_Failure_Reported) return;
  Desktop_Opener_Failure_Reported = true;
  Show_Error_Box(true, Message_Text(why), what, location);
}

const char16_t* const Cannot_Start_Opener =
    u"ページやファイルを開くプログラムを起動できません（デスクトップがないか、xdg-open "
    u"がないか起動できません）。次のものは開かれませんでした（この報告は一度だけです）";

bool Is_Page(const std::string& address) {
  return address.rfind("http://", 0) == 0 || address.rfind("https://", 0) == 0;
}

} // namespace

bool Open_Page_On_Desktop(const std::string& address, const std::string& location) {
  if (!Is_Page(address)) return false;
  if (System_Open_Url(address)) return true;
  Report_Nothing_Opens(Cannot_Start_Opener, address, location);
  return false;
}

bool Open_File_On_Desktop(const std::string& path) {
  if (path.empty()) return false;
  if (System_Open_With_Default_Program(path)) return true;
  Report_Nothing_Opens(Cannot_Start_Opener, Game_File_Name(path), "");
  return false;
}

void Report_Failed_Desktop_Opener() {
  std::string handed;
  if (!System_Take_Failed_Open(handed)) return;
  // The command that handed it has long gone on: the report names what.
  Report_Nothing_Opens(
      u"ページやファイルを開くプログラムがありません（xdg-open "
      u"は起動しましたが、開けずに終わりました）。次のものは開かれませんでした（この報告は一度だ"
      u"けです）",
      Is_Page(handed) ? handed : Game_File_Name(handed), "");
}
