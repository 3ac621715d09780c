#include "platform/message_box.h"
#include "platform/drawn_message_box.h"
#include "platform/system.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool recording = false;
int recorded_answer = Message_Box_Answer_Ok;
std::vector<Recorded_Message_Box> recorded;
bool force_drawn = false;

} // namespace

int Message_Box(const std::string& text, const std::string& caption, int buttons) {
  if (recording) {
    recorded.push_back({text, caption, buttons});
    return recorded_answer;
  }
  std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
  if (!System_Has_Display() && !force_drawn) return Message_Box_Answer_Ok;

  SDL_MessageBoxButtonData choices[2] = {
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, Message_Box_Answer_Ok, "OK"},
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, Message_Box_Answer_Cancel, "Cancel"},
  };
  SDL_MessageBoxData box{};
  box.flags = SDL_MESSAGEBOX_INFORMATION;
  box.title = caption.c_str();
  box.message = text.c_str();
  box.numbuttons = buttons == Message_Box_Ok_Cancel ? 2 : 1;
  box.buttons = choices;
  int answer = Message_Box_Answer_Ok;
  if (force_drawn || SDL_ShowMessageBox(&box, &answer) != 0) {
    // The desktop cannot show it: draw it in the game's own window; without
    // a window the report stays on standard error only.
    answer = Drawn_Message_Box_Run(text, caption, buttons);
    return answer != 0 ? answer : Message_Box_Answer_Ok;
  }
  return answer < 0 ? Message_Box_Answer_Ok : answer;
}

void Message_Box_Record(bool on, int answer) {
  recording = on;
  recorded_answer = answer;
}

const std::vector<Recorded_Message_Box>& Message_Box_Recorded() { return recorded; }

void Message_Box_Clear_Recorded() { recorded.clear(); }

void Message_Box_Test_Force_Drawn(bool on) { force_drawn = on; }
