// The download and address command: opens an http or https address in the
// desktop's browser, or starts a download into a file of the game folder on
// the runtime shell's download worker.
// Each handler returns true when its command is done.
#include <cstdint>
#include <string>

#include "catalog/message_catalog.h"
#include "data/file_layer.h"
#include "data/file_utils.h"
#include "data/game_settings.h"
#include "data/save_file.h"
#include "data/text_convert.h"
#include "interpreter/event_interpreter.h"
#include "interpreter/script_text.h"
#include "shell/desktop_open.h"
#include "shell/download.h"
#include "shell/error_display.h"
#include "shell/globals.h"
#include "text/text_codes.h"

namespace {

// Flag bits of argument 3.
constexpr int32_t Keep_Address_Utf8 = 2;
constexpr int32_t Hex_Query = 4;
constexpr int32_t Post_Body = 16;
constexpr int32_t Keep_Body_Utf8 = 32;
constexpr int32_t Hex_Body = 64;
constexpr int32_t Keep_Received_Utf8 = 256;
// Bits of argument 1.
constexpr int32_t No_File_Bit = 1;
constexpr int32_t Wait_Bit = 2;

std::string To_Code_Page(const std::string& text) {
  return Utf8_To_Code_Page(Game_Locale_Name(), text.c_str());
}

} // namespace

bool Event_Interpreter::Command_Download_Or_Open_Url() {
  const bool utf8_game = The_Game_Settings.Is_Utf8() != 0;
  const int32_t flags = Argument_Count() >= 4 ? Argument(3) : 0;
  const std::string typed_address = Expand_Script_Text(*this, String_Argument(0));
  const std::string file = Escape_Forms_To_Text(Expand_Script_Text(*this, String_Argument(1)));
  int32_t status_id = Argument(2);
  if (status_id >= 1600000 && status_id <= 1699999)
    status_id = int32_t(15000000 + int64_t(Common_Event_Id) * 100 + status_id % 100);

  std::string address =
      (flags & Keep_Address_Utf8) && utf8_game ? typed_address : To_Code_Page(typed_address);
  // The query: the bytes after the first '?', in hexadecimal.
  if (const size_t mark = address.find('?'); (flags & Hex_Query) && mark != std::string::npos)
    address = address.substr(0, mark + 1) + Text_To_Hex(address.substr(mark + 1));
  const bool convert_received = !((flags & Keep_Received_Utf8) && utf8_game);
  bool post = false;
  std::string body;
  if ((flags & Post_Body) && Current_Command && Current_Command->strings.size() >= 3) {
    post = true;
    body = Escape_Forms_To_Text(Expand_Script_Text(*this, String_Argument(2)));
    if (!((flags & Keep_Body_Utf8) && utf8_game)) body = To_Code_Page(body);
    if (flags & Hex_Body) body = Text_To_Hex(body);
  }

  if (status_id == -4 || status_id == -1) {
    // The browser gets the address in UTF-8, as the desktop reads it; a
    // query in hex carries the bytes the download sends for it, those of
    // the game's code page unless the address stays in UTF-8.
    std::string shown = typed_address;
    const size_t typed_mark = typed_address.find('?'), sent_mark = address.find('?');
    if ((flags & Hex_Query) && typed_mark != std::string::npos && sent_mark != std::string::npos)
      shown = typed_address.substr(0, typed_mark + 1) + address.substr(sent_mark + 1);
    if (shown.rfind("http://", 0) == 0 || shown.rfind("https://", 0) == 0)
      Open_Page_On_Desktop(shown, Get_Error_Location_Text());
    else
      Show_Error_Box(
          true,
          Message_Text(
              u"【ダウンロード】「http://」または「https://」から始まるURL以外を開くことはできません。"),
          typed_address, Get_Error_Location_Text());
    return true;
  }

  if (!Is_Safe_Path(file)) {
    Report_Name_Outside_Game_Folder(file, false);
    return true;
  }
  The_Download_State.event_context[0] = Map_Event_Id;
  The_Download_State.event_context[1] = Common_Event_Id;
  The_Download_State.event_context[2] = Line;
  int32_t* wait_flag = Argument(1) & Wait_Bit ? &Download_Pending : nullptr;
  if (!Start_Download(address, file, (Argument(1) & No_File_Bit) != 0, status_id, wait_flag, post, body,
                      convert_received))
    Show_Error_Box(true, Message_Text(u"前のインターネット接続が未終了です、以下のURLに接続できませんでした"),
                   address, Get_Error_Location_Text());
  return true;
}
