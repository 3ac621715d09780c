#include "platform/message_box.h"
#include "platform/clock.h"
#include "platform/drawn_message_box.h"
#include "platform/process.h"
#include "platform/system.h"
#include "platform/window.h"

#include <SDL.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool recording = false;
int recorded_answer = Message_Box_Answer_Ok;
int64_t recorded_answer_after_us = 0;
std::vector<Recorded_Message_Box> recorded;
bool force_drawn = false;

// The desktop's box may run in a copy of the process that the window library
// forks for it. Such a copy ends with the player: it is killed when the
// player ends, however the player ends, and never outlives it.
volatile pid_t box_owner = 0; // the player while a box is open, else 0

void Before_Fork() {}
void In_Parent_After_Fork() {}
void In_Child_After_Fork() {
  if (box_owner == 0) return;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != box_owner) _exit(1); // the player ended before the line above
}

// While it lives, a box is owned by the player: a request to end the player
// ends it at once, and so its box.
struct Open_Box {
  Open_Box() {
    static const bool registered =
        pthread_atfork(Before_Fork, In_Parent_After_Fork, In_Child_After_Fork) == 0;
    (void)registered;
    box_owner = getpid();
    Process_End_At_Once_On_Termination(true);
  }
  ~Open_Box() {
    Process_End_At_Once_On_Termination(false);
    box_owner = 0;
  }
  Open_Box(const Open_Box&) = delete;
  Open_Box& operator=(const Open_Box&) = delete;
};

} // namespace

int Message_Box_Answer_Of(int buttons, int button) {
  bool second = button == 1 && Message_Box_Button_Count(buttons) == 2;
  if (buttons == Message_Box_Yes_No) return second ? Message_Box_Answer_No : Message_Box_Answer_Yes;
  return second ? Message_Box_Answer_Cancel : Message_Box_Answer_Ok;
}

const char* Message_Box_Label_Of(int buttons, int button) {
  if (buttons == Message_Box_Yes_No) return button == 1 ? "No" : "Yes";
  return button == 1 ? "Cancel" : "OK";
}

int Message_Box(const std::string& text, const std::string& caption, int buttons) {
  if (recording) {
    recorded.push_back({text, caption, buttons});
    const Player_Wait_Scope waiting;
    Time_Wait_Us(recorded_answer_after_us);
    return recorded_answer;
  }
  Console_Write_Report("[" + caption + "] " + text);
  const int first = Message_Box_Answer_Of(buttons, 0);
  if (!System_Has_Display() && !force_drawn) return first;
  const Player_Wait_Scope waiting;

  SDL_MessageBoxButtonData choices[2] = {
      {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, first, Message_Box_Label_Of(buttons, 0)},
      {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, Message_Box_Answer_Of(buttons, 1),
       Message_Box_Label_Of(buttons, 1)},
  };
  SDL_MessageBoxData box{};
  box.flags = SDL_MESSAGEBOX_INFORMATION;
  // Owned by the game's window, the box stays above it.
  box.window = static_cast<SDL_Window*>(Window_Get_Main_Handle());
  box.title = caption.c_str();
  box.message = text.c_str();
  box.numbuttons = Message_Box_Button_Count(buttons);
  box.buttons = choices;
  int answer = first;
  const Open_Box open;
  if (force_drawn || SDL_ShowMessageBox(&box, &answer) != 0) {
    // The desktop cannot show it: draw it in the game's own window; without
    // a window the report stays on standard error only.
    answer = Drawn_Message_Box_Run(text, caption, buttons);
    return answer != 0 ? answer : first;
  }
  return answer < 0 ? first : answer;
}

void Message_Box_Record(bool on, int answer, int64_t answer_after_us) {
  recording = on;
  recorded_answer = answer;
  recorded_answer_after_us = answer_after_us;
}

const std::vector<Recorded_Message_Box>& Message_Box_Recorded() { return recorded; }

void Message_Box_Clear_Recorded() { recorded.clear(); }

void Message_Box_Test_Force_Drawn(bool on) { force_drawn = on; }
