// The desktop clipboard, as UTF-8 text. Without a display a private
// clipboard of the process stands in, so headless runs and tests work.
#pragma once

#include <string>

// The clipboard's text ("" when it holds none).
std::string Clipboard_Get_Text();
// Replaces the clipboard's text. true on success.
bool Clipboard_Set_Text(const std::string& text);
