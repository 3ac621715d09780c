/*
 * Fills a table of functions with platform calls for the clock, clipboard, window and mouse, and
 * keeps the one shared copy. Callers get a mutable reference to it, so an entry assigned there
 * serves every later call through the table until a reset.
 */
#include "variables/system_value_state.h"

#include <chrono>

#include "platform/clipboard.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "platform/window.h"
#include "shell/game_ini.h"
#include "shell/globals.h"

namespace {

System_Value_Services Default_Services() {
  System_Value_Services s;
  s.now_seconds = [] {
    return int64_t(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
  };
  s.calendar = [](int64_t seconds, bool utc, std::tm& out) {
    std::time_t t = std::time_t(seconds);
    // The _r forms write into the caller's buffer; null means the time could not be broken down,
    // so out must not be used.
    return (utc ? gmtime_r(&t, &out) : localtime_r(&t, &out)) != nullptr;
  };
  s.clipboard_get = [] { return Clipboard_Get_Text(); };
  s.clipboard_set = [](const std::string& text) { return Clipboard_Set_Text(text); };
  s.ask_yes_no = [](const std::string& text, const std::string& caption) {
    return Message_Box(text, caption, Message_Box_Yes_No) == Message_Box_Answer_Yes;
  };
  s.window_active = [] { return Window_Is_Active(); };
  s.window_set_title = [](const std::string& title) { Window_Set_Text(title); };
  s.pump_messages = [] { Message_Process(); };
  s.window_scale = [] { return Window_Get_Size_Scale(); };
  s.window_set_scale = [](double scale) { Window_Set_Size_Scale(scale); };
  s.desktop_size = [](int* w, int* h) { Screen_Get_Desktop_Size(w, h); };
  // The current buttons are passed along so that a warp changes the position only.
  s.warp_mouse = [](int x, int y) { Input_Script_Set_Mouse(x, y, Mouse_Get_Buttons()); };
  s.show_pointer = [](bool on) { Mouse_Set_Visible(on ? 1 : 0); };
  s.set_screen_mode = [](int mode) {
    // Modes 1 and 2 both store 0 here, so this default cannot tell them apart.
    The_Config_Settings.WindowModeFlag = mode == 0 ? 1 : 0;
    ChangeWindowMode(mode == 0);
  };
  s.screen_mode = [] {
    if (!Window_Is_Windowed()) return 2;
    return Window_Maximized ? 1 : 0;
  };
  return s;
}

} // namespace

System_Value_Services& The_System_Value_Services() {
  static System_Value_Services services = Default_Services();
  return services;
}

// Assigns in place, so references already taken stay valid, but an installed screen mode switch is
// lost too.
void Reset_System_Value_Services() { The_System_Value_Services() = Default_Services(); }
