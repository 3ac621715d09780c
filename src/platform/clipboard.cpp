/*
 * Both calls pick between the desktop clipboard and a string held by the process, asking afresh on
 * each call, so text set before video starts stays in the private string.
 */
#include "platform/clipboard.h"

#include <cstring>

#include <SDL.h>

namespace {

// Stands in for the desktop clipboard when there is no display.
std::string private_clipboard;

bool Has_Desktop_Clipboard() {
  if (!(SDL_WasInit(SDL_INIT_VIDEO) & SDL_INIT_VIDEO)) return false;
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "offscreen") != 0;
}

} // namespace

std::string Clipboard_Get_Text() {
  if (!Has_Desktop_Clipboard()) return private_clipboard;
  if (!SDL_HasClipboardText()) return "";
  char* text = SDL_GetClipboardText();
  if (!text) return "";
  std::string out = text;
  // SDL hands over an allocated copy that the caller must free, so the text is copied into out
  // first.
  SDL_free(text);
  return out;
}

bool Clipboard_Set_Text(const std::string& text) {
  if (!Has_Desktop_Clipboard()) {
    private_clipboard = text;
    return true;
  }
  return SDL_SetClipboardText(text.c_str()) == 0;
}
