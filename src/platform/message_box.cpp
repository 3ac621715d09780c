#include "platform/message_box.h"
#include "platform/clock.h"
#include "platform/drawn_message_box.h"
#include "platform/process.h"
#include "platform/system.h"
#include "platform/window.h"

#include <SDL.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

bool recording = false;
int recorded_answer = Message_Box_Answer_Ok;
int64_t recorded_answer_after_us = 0;
std::vector<Recorded_Message_Box> recorded;
bool force_drawn = false;

// The desktop's box runs in a copy of the process that the window library
// forks for it and waits for. Such a copy ends with the player: it is killed
// when the player ends, however the player ends, and never outlives it.
volatile pid_t box_owner = 0; // the player while a box is open, else 0
// Whether this thread opens a box. Only its fork is the box's: a fork that
// another thread makes meanwhile (a program it starts) is none of the box's
// business, and its copy of this flag, made from that thread, is false.
// A plain thread-local flag: reading it in a fork's child is safe.
thread_local bool opening_box = false;
// The box's process names itself on a page the two processes share, so
// that the player can end it.
std::atomic<pid_t>* box_process = nullptr;
bool serving = false;   // the player serves its window while the box's process shows the box
bool box_ended = false; // the player ended the box: it was asked to end, or its window closed

// Whether the child `pid` has ended; it is left for its parent's wait to reap.
bool Child_Ended(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == pid;
}

void Before_Fork() {}

// In the player, right after the fork: while the box's process shows the
// box, the player serves its own window (uncovered, it gets its last frame
// again; its close is seen), and a request to end or the close ends the
// box's process, so that the box returns and the player goes on to its end.
void In_Parent_After_Fork() {
  if (!opening_box || box_owner == 0 || serving || !box_process) return;
  serving = true;
  // The box's process names itself first thing; a fork that failed names
  // nobody, and the box is then shown in this process.
  pid_t box = 0;
  for (int tries = 0; tries < 2000 && (box = box_process->load()) == 0; ++tries) usleep(500);
  if (box > 0) {
    auto closed = [box] { return Child_Ended(box); };
    auto no_input = [](const void*) {}; // the box has the player's keys
    if (!Window_Wait_Us(Window_Wait_Forever, closed, no_input)) {
      kill(box, SIGKILL);
      box_ended = true;
    }
  }
  serving = false;
}

void In_Child_After_Fork() {
  if (!opening_box || box_owner == 0) return;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != box_owner) _exit(1); // the player ended before the line above
  if (box_process) box_process->store(getpid());
}

// While it lives, a box is owned by the player. (A box the window library
// shows in the player's own process, when it cannot fork, waits for its
// answer; a request to end is seen after it.)
struct Open_Box {
  Open_Box() {
    static const bool registered =
        pthread_atfork(Before_Fork, In_Parent_After_Fork, In_Child_After_Fork) == 0;
    (void)registered;
    if (!box_process) {
      void* page = mmap(nullptr, sizeof(std::atomic<pid_t>), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
      if (page != MAP_FAILED) box_process = new (page) std::atomic<pid_t>(0);
    }
    if (box_process) box_process->store(0);
    box_ended = false;
    box_owner = getpid();
    opening_box = true;
  }
  ~Open_Box() {
    opening_box = false;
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
  // Asked to end, or the window closed: nobody is asked, and the box gives
  // its cancelling answer (that of its only button when it has one).
  const int cancel = Message_Box_Answer_Of(buttons, Message_Box_Button_Count(buttons) - 1);
  if (Window_Must_End()) return cancel;
  const Player_Wait_Scope waiting;

  if (!force_drawn) {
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
    bool shown = false;
    {
      const Open_Box open;
      shown = SDL_ShowMessageBox(&box, &answer) == 0;
    }
    if (box_ended || Window_Must_End()) return cancel;
    if (shown) return answer < 0 ? first : answer;
  }
  // The desktop cannot show it: draw it in the game's own window; without a
  // window the report stays on standard error only.
  const int answer = Drawn_Message_Box_Run(text, caption, buttons);
  return answer != 0 ? answer : Window_Must_End() ? cancel : first;
}

void Message_Box_Record(bool on, int answer, int64_t answer_after_us) {
  recording = on;
  recorded_answer = answer;
  recorded_answer_after_us = answer_after_us;
}

const std::vector<Recorded_Message_Box>& Message_Box_Recorded() { return recorded; }

void Message_Box_Clear_Recorded() { recorded.clear(); }

void Message_Box_Test_Force_Drawn(bool on) { force_drawn = on; }
