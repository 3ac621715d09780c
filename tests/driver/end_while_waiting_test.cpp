// Whatever the player waits for (the focus, a script's long wait, a box, a
// report, a download, a movie, a program it started), a request to end it
// (SIGTERM, as a desktop's logout sends; SIGINT, as Ctrl+C in its terminal
// sends) or a press of its window's close button ends it soon through its
// ordinary shutdown: Game.ini is written and the values a script wrote into
// a save reach the save's file. The Game executable runs on private X
// servers, one for each way to end it, the three side by side; the test
// moves the focus, minimises and closes as a window manager does for a
// person.
#include <gtest/gtest.h>

#if PLAYER_TEST_X11
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/x_server.h"
#include "support/child_processes.h"
#include "support/demo_png.h"
#include "support/event_writer.h"
#include "support/game_fixture.h"
#include "support/movie_writer.h"

// Xlib last: its macros (None, Status, Bool) would rename the player's words.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using Clock = std::chrono::steady_clock;

// A player that does not see the request waits for ever (minutes were seen).
// One that sees it ends in well under a second, its shutdown included (the
// writing of a save that a wait held back); under the sanitizers on a loaded
// machine it took up to 2.5 s.
constexpr auto End_Limit = std::chrono::seconds(10);
// The request is seen within a slice of the wait (50 ms), and the shutdown
// writes Game.ini 0.05 to 0.2 s after the request (0.35 s under the
// sanitizers with the players on two loaded cores); a player that sees the
// request only after a pause of its own is late.
constexpr auto Shutdown_Limit = std::chrono::milliseconds(1500);

int Ignore_X_Errors(Display*, XErrorEvent*) { return 0; }

// The desktop as a window manager would handle it for the person at it.
class X_Desktop {
public:
  explicit X_Desktop(const std::string& display) : x_(XOpenDisplay(display.c_str())) {
    XSetErrorHandler(Ignore_X_Errors); // a window may go away between two requests
  }
  ~X_Desktop() {
    if (x_) XCloseDisplay(x_);
  }
  X_Desktop(const X_Desktop&) = delete;
  X_Desktop& operator=(const X_Desktop&) = delete;
  bool Open() const { return x_ != nullptr; }

  // The top-level window the process `pid` shows, once it is mapped; 0 when
  // none is shown by `deadline`. Asked once the game runs: while the player
  // starts, the window library may make its window anew (for its renderer).
  Window Window_Of(pid_t pid, Clock::time_point deadline) {
    const Atom pid_atom = XInternAtom(x_, "_NET_WM_PID", False);
    while (Clock::now() < deadline) {
      Window root = 0, parent = 0, *children = nullptr;
      unsigned count = 0;
      Window found = 0;
      if (XQueryTree(x_, DefaultRootWindow(x_), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !found; ++i) {
          Atom type = 0;
          int format = 0;
          unsigned long items = 0, after = 0;
          unsigned char* data = nullptr;
          if (XGetWindowProperty(x_, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                                 &after, &data) == Success &&
              data && items == 1 && format == 32 && pid_t(*reinterpret_cast<unsigned long*>(data)) == pid) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(x_, children[i], &attributes) && attributes.map_state == IsViewable)
              found = children[i];
          }
          if (data) XFree(data);
        }
        if (children) XFree(children);
      }
      if (found) return found;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
  }

  // The keyboard focus to `window`, as a click on it gives.
  void Focus(Window window) {
    XSetInputFocus(x_, window, RevertToParent, CurrentTime);
    XSync(x_, False);
  }

  // Another program's window takes the focus.
  void Focus_Another_Window() {
    if (!other_) {
      other_ = XCreateSimpleWindow(x_, DefaultRootWindow(x_), 0, 0, 200, 150, 0, 0, 0xFFFFFF);
      XMapRaised(x_, other_);
      XSync(x_, False);
    }
    Focus(other_);
  }

  // Another program's white window is dragged over all of `window` (the
  // focus stays), then away again.
  void Cover(Window window) {
    XWindowAttributes at;
    XGetWindowAttributes(x_, window, &at);
    cover_ = XCreateSimpleWindow(x_, DefaultRootWindow(x_), at.x, at.y, unsigned(at.width),
                                 unsigned(at.height), 0, 0, 0xFFFFFF);
    XMapRaised(x_, cover_);
    XSync(x_, False);
  }
  void Uncover() {
    XDestroyWindow(x_, cover_);
    XSync(x_, False);
    cover_ = 0;
  }

  // The colour (0xRRGGBB) the screen shows at the middle of `window`.
  uint32_t Middle_Colour(Window window) {
    XWindowAttributes at;
    if (!XGetWindowAttributes(x_, window, &at)) return 0;
    // Read from the screen (the root window), whichever window shows there.
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(x_, window, DefaultRootWindow(x_), at.width / 2, at.height / 2, &x, &y, &child);
    XImage* image = XGetImage(x_, DefaultRootWindow(x_), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0;
    const uint32_t colour = uint32_t(XGetPixel(image, 0, 0)) & 0xFFFFFF;
    XDestroyImage(image);
    return colour;
  }

  // Minimised from its title bar: the window is unmapped, and the focus
  // leaves it.
  void Minimise(Window window) {
    XUnmapWindow(x_, window);
    XSync(x_, False);
  }

  // The close button of the window's frame: the window is asked to close.
  void Press_Close(Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(x_, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(x_, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(x_, window, False, NoEventMask, &event);
    XSync(x_, False);
  }

private:
  Display* x_;
  Window other_ = 0, cover_ = 0;
};

// A server that takes the connection and the request and never answers: a
// download waits on it until its stall timeout.
class Silent_Server {
public:
  Silent_Server() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd_, 4) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    port_ = ntohs(address.sin_port);
  }
  ~Silent_Server() {
    if (fd_ >= 0) close(fd_);
  }
  Silent_Server(const Silent_Server&) = delete;
  Silent_Server& operator=(const Silent_Server&) = delete;
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

private:
  int fd_ = -1;
  int port_ = 0;
};

enum class Desk_Action { Stay, Focus_Elsewhere, Minimise };

struct Waiting_State {
  const char* name;
  std::vector<Event_Command> waiting; // the script's commands after the save value
  Desk_Action action;
  bool own_process; // the state is reached once the player has started a process (its box, an opener)
  bool fontless;    // on a desktop without core fonts (the box is drawn in the window)
};

enum class Ending { Terminate, Interrupt, Close };

struct Ending_Case {
  Ending ending;
  const char* name;
};

const Ending_Case Endings[] = {
    {Ending::Terminate, "SIGTERM"}, {Ending::Interrupt, "SIGINT"}, {Ending::Close, "the close button"}};
constexpr size_t Ending_Count = sizeof Endings / sizeof Endings[0];

// The desktop's opener of pages, in place of xdg-open: it runs until the
// game folder's "opener_holds" goes (as a browser the opener runs until it
// is closed), and never outlives the test's folder.
const char* const Held_Opener = "#!/bin/sh\n"
                                "while [ -e opener_holds ]; do sleep 0.05; done\n";

// One player of the table: its own game folder and desktop, waiting in one
// state until it is ended one way.
struct Player_Run {
  std::string name;   // the state and the ending, for failures
  std::string folder; // its game folder, the player's working folder
  const Ending_Case* ending = nullptr;
  std::unique_ptr<X_Desktop> desk;
  pid_t pid = -1;
  Window window = 0;
  Clock::time_point asked;
  bool wrote_game_ini = false, ended = false;
  Clock::duration to_game_ini{}, to_end{};
  int status = 0;

  Player_Run() = default;
  Player_Run(const Player_Run&) = delete;
  Player_Run& operator=(const Player_Run&) = delete;
  // A player left running (a failed case) is killed and reaped; only it:
  // a pid of 0 or less would name other processes.
  ~Player_Run() {
    if (pid > 0 && kill(pid, SIGKILL) == 0) waitpid(pid, nullptr, 0);
  }
};

struct End_While_Waiting : Game_Folder_Test {
  std::string film_file; // a movie every game has as Picture/film_loop.ogv, when set

  // The small game in `game` whose parallel common event marks that it
  // runs, writes a value into save slot 1 (written to the file when the step
  // ends) and then waits as the state does.
  void Write_Waiting_Game(const std::string& game, const std::vector<Event_Command>& waiting) {
    for (const char* left : {"Running", "Save", "Game.ini"}) std::filesystem::remove_all(game + left);
    std::filesystem::create_directories(game + "Save");
    Common_Event_List list;
    list.Resize(1);
    list[0].start = 0x23; // parallel, always
    list[0].commands = {Make_Event_Command(1000, {1}, {"Running"}), Make_Event_Command(222, {7, 1, 5})};
    list[0].commands.insert(list[0].commands.end(), waiting.begin(), waiting.end());
    list[0].commands.push_back(Make_Event_Command(Event_Command_End_Code));
    Database system = Start_Map_System_Database();
    Add_Plain_Types(system);
    ASSERT_TRUE(Write_Small_Game(game, list, Default_Game_Dat(), system));
    std::filesystem::create_directories(game + "Data/Picture");
    if (!film_file.empty())
      std::filesystem::copy_file(film_file, game + "Data/Picture/film_loop.ogv",
                                 std::filesystem::copy_options::overwrite_existing);
    // The opener the player finds first on its search path.
    std::filesystem::create_directories(game + "bin");
    std::ofstream(game + "bin/xdg-open") << Held_Opener;
    std::filesystem::permissions(game + "bin/xdg-open", std::filesystem::perms::owner_all);
    std::ofstream(game + "opener_holds").put('h');
  }

  // The Game executable in the game folder `game` on `display`; its
  // standard error goes to stderr.txt there.
  pid_t Start_Player(const std::string& game, const std::string& display) {
    const std::string path = game + "bin:" + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin");
    const pid_t pid = fork();
    if (pid != 0) return pid;
    if (chdir(game.c_str()) != 0) _exit(120);
    const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err >= 0) dup2(err, 2);
    setenv("DISPLAY", display.c_str(), 1);
    setenv("PATH", path.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1); // the time to the exit is the player's own
    execl(GAME_EXECUTABLE, "Game", static_cast<char*>(nullptr));
    _exit(121);
  }

  // Runs the game in the state once for each ending, the players side by
  // side, each on its own desktop; failures name the state and the ending.
  void Run_State(const std::vector<const X_Server*>& servers, const Waiting_State& state) {
    std::vector<std::unique_ptr<Player_Run>> runs;
    for (size_t i = 0; i < Ending_Count; ++i) {
      auto run = std::make_unique<Player_Run>();
      run->ending = &Endings[i];
      run->name = std::string(state.name) + ", " + run->ending->name;
      run->folder = folder + "player" + std::to_string(i) + "/";
      Write_Waiting_Game(run->folder, state.waiting);
      if (HasFatalFailure()) return;
      run->desk = std::make_unique<X_Desktop>(servers[i]->Display());
      ASSERT_TRUE(run->desk->Open()) << run->name;
      run->pid = Start_Player(run->folder, servers[i]->Display());
      ASSERT_GT(run->pid, 0) << run->name;
      runs.push_back(std::move(run));
    }
    const Clock::time_point start_limit = Clock::now() + std::chrono::seconds(60);
    for (auto& run : runs) {
      while (!std::filesystem::exists(run->folder + "Running") && Clock::now() < start_limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ASSERT_TRUE(std::filesystem::exists(run->folder + "Running"))
          << run->name << ": the game's script did not run\n"
          << Read_Fixture_File(run->folder + "stderr.txt");
      run->window = run->desk->Window_Of(run->pid, start_limit);
      ASSERT_NE(run->window, 0u) << run->name << ": the player shows no window\n"
                                 << Read_Fixture_File(run->folder + "stderr.txt");
      run->desk->Focus(run->window);
      // The start wrote Game.ini; only the shutdown writes it again.
      std::filesystem::remove(run->folder + "Game.ini");
      if (state.action == Desk_Action::Focus_Elsewhere) run->desk->Focus_Another_Window();
      if (state.action == Desk_Action::Minimise) run->desk->Minimise(run->window);
    }
    for (auto& run : runs)
      if (state.own_process) {
        while (Children_Of(run->pid).empty() && Clock::now() < start_limit)
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_FALSE(Children_Of(run->pid).empty()) << run->name << ": the player started no process";
      }
    // Time for the players to take the focus change and settle in their wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    for (auto& run : runs)
      if (waitpid(run->pid, nullptr, WNOHANG) != 0) {
        run->pid = 0; // reaped (or gone): nothing is left to kill
        FAIL() << run->name << ": the player ended by itself\n"
               << Read_Fixture_File(run->folder + "stderr.txt");
      }

    // One after another, so that each shutdown has the machine to itself.
    for (auto& run : runs) {
      ASSERT_GT(run->pid, 0) << run->name; // a signal goes to this player only
      switch (run->ending->ending) {
      case Ending::Terminate: kill(run->pid, SIGTERM); break;
      case Ending::Interrupt: kill(run->pid, SIGINT); break;
      case Ending::Close: run->desk->Press_Close(run->window); break;
      }
      run->asked = Clock::now();
      while (!run->ended && Clock::now() < run->asked + End_Limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!run->wrote_game_ini && std::filesystem::exists(run->folder + "Game.ini")) {
          run->wrote_game_ini = true;
          run->to_game_ini = Clock::now() - run->asked;
        }
        if (waitpid(run->pid, &run->status, WNOHANG) == run->pid) {
          run->pid = 0; // reaped
          run->ended = true;
          run->to_end = Clock::now() - run->asked;
        }
      }
    }
    for (auto& run : runs) {
      std::filesystem::remove(run->folder + "opener_holds");
      if (!run->ended) {
        ADD_FAILURE() << run->name << ": the player still runs";
        continue;
      }
      EXPECT_TRUE(WIFEXITED(run->status) && WEXITSTATUS(run->status) == 0)
          << run->name << ": ended with status " << run->status << "\n"
          << Read_Fixture_File(run->folder + "stderr.txt");
      EXPECT_NE(Read_Fixture_File(run->folder + "Game.ini").find("Start=0\r\n"), std::string::npos)
          << run->name << ": Game.ini was not written at the end";
      EXPECT_LT(run->to_game_ini, Shutdown_Limit)
          << run->name << ": the shutdown wrote Game.ini "
          << std::chrono::duration_cast<std::chrono::milliseconds>(run->to_game_ini).count()
          << " ms after the request (the player ended after "
          << std::chrono::duration_cast<std::chrono::milliseconds>(run->to_end).count() << " ms)";
      // The value's write made the file empty; the save reaches it when the
      // step ends, or at the shutdown when a wait held the step.
      std::error_code no_file;
      EXPECT_GT(std::filesystem::file_size(run->folder + "Save/SaveData01.sav", no_file), 0u)
          << run->name << ": the value written into the save did not reach its file";
    }
  }
};

} // namespace

TEST_F(End_While_Waiting, EveryWaitEndsThePlayerThroughItsShutdownOnARequestOrAClose) {
  // A desktop for each ending, with the core fonts and without them.
  std::vector<std::unique_ptr<X_Server>> desktops, fontless_desktops;
  std::vector<const X_Server*> servers, fontless;
  for (size_t i = 0; i < Ending_Count; ++i) {
    desktops.push_back(std::make_unique<X_Server>());
    if (!desktops.back()->Started()) GTEST_SKIP() << "no X server can be started here (Xvfb)";
    servers.push_back(desktops.back().get());
    fontless_desktops.push_back(std::make_unique<X_Server>(X_Fonts::Built_In_Only));
    ASSERT_TRUE(fontless_desktops.back()->Started());
    fontless.push_back(fontless_desktops.back().get());
  }
  Silent_Server silent;
  Movie_Fixture film;
  film.frame_count = 60;
  film_file = folder + "film_loop.ogv";
  ASSERT_TRUE(Write_Movie_File(film_file, film));

  const Event_Command long_wait = Make_Event_Command(1000, {5, 600000}, {""}); // ten minutes
  const Event_Command box = Make_Event_Command(106, {}, {"MessageBox:Saved."});
  const std::vector<Waiting_State> states = {
      {"the focus, another window has it", {}, Desk_Action::Focus_Elsewhere, false, false},
      {"the focus, the window minimised", {}, Desk_Action::Minimise, false, false},
      {"a long extra wait", {long_wait}, Desk_Action::Stay, false, false},
      {"a long extra wait without the focus", {long_wait}, Desk_Action::Focus_Elsewhere, false, false},
      {"a desktop box", {box}, Desk_Action::Stay, true, false},
      {"a box drawn in the window", {box}, Desk_Action::Stay, false, true},
      {"a report of a missing picture",
       {Make_Event_Command(150, {0, 1, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0}, {"Picture/missing.png"})},
       Desk_Action::Stay,
       false,
       false},
      {"a download that gets no answer, without the focus",
       {Make_Event_Command(260, {2, 0}, {silent.Url("/news.txt"), "news.txt"})},
       Desk_Action::Focus_Elsewhere,
       false,
       false},
      {"a movie playing, without the focus",
       {Make_Event_Command(150, {0, 1, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0}, {"Picture/film_loop.ogv"}),
        Make_Event_Command(180, {600})},
       Desk_Action::Focus_Elsewhere,
       false,
       false},
      {"the desktop's opener of a page still running, the script gone on into a long wait",
       {Make_Event_Command(260, {0, -1}, {"http://example.invalid/", ""}), long_wait},
       Desk_Action::Stay,
       true,
       false},
  };
  for (const Waiting_State& state : states) {
    Run_State(state.fontless ? fontless : servers, state);
    if (HasFatalFailure()) return;
  }
}
TEST_F(End_While_Waiting, AWindowUncoveredDuringALongWaitShowsTheGameAgain) {
  // The game shows a red picture over its screen, lets it be presented, then
  // waits ten minutes (1000 kind 5) with its window focused; another window
  // is dragged over it and away.
  X_Server server;
  if (!server.Started()) GTEST_SKIP() << "no X server can be started here (Xvfb)";
  constexpr uint32_t Red = 0xE02020;
  ASSERT_TRUE(Demo_Canvas(640, 480, 0xFF000000u | Red).Save_Png(folder + "Data/Picture/red.png"));
  Write_Waiting_Game(folder,
                     {Make_Event_Command(150, {0, 1, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0}, {"Picture/red.png"}),
                      Make_Event_Command(180, {10}), Make_Event_Command(1000, {5, 600000}, {""})});
  if (HasFatalFailure()) return;
  X_Desktop desk(server.Display());
  ASSERT_TRUE(desk.Open());
  const pid_t player = Start_Player(folder, server.Display());
  ASSERT_GT(player, 0);
  struct Reaper {
    pid_t pid;
    ~Reaper() {
      if (pid > 0 && kill(pid, SIGKILL) == 0) waitpid(pid, nullptr, 0);
    }
  } reaper{player};
  const Clock::time_point start_limit = Clock::now() + std::chrono::seconds(60);
  while (!std::filesystem::exists(folder + "Running") && Clock::now() < start_limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const Window window = desk.Window_Of(player, start_limit);
  ASSERT_NE(window, 0u) << Read_File("stderr.txt");
  desk.Focus(window);
  // The picture is up and presented before the wait begins.
  while (desk.Middle_Colour(window) != Red && Clock::now() < start_limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(desk.Middle_Colour(window), Red) << "the game never showed its picture";
  std::this_thread::sleep_for(std::chrono::milliseconds(700)); // into the long wait

  desk.Cover(window);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(desk.Middle_Colour(window), 0xFFFFFFu) << "the other window does not cover the game's";
  desk.Uncover();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(desk.Middle_Colour(window), Red) << "the uncovered window kept the other window's picture";
}
#else
TEST(End_While_Waiting, EveryWaitEndsThePlayerThroughItsShutdownOnARequestOrAClose) {
  GTEST_SKIP() << "built without Xlib (libx11-dev)";
}
TEST(End_While_Waiting, AWindowUncoveredDuringALongWaitShowsTheGameAgain) {
  GTEST_SKIP() << "built without Xlib (libx11-dev)";
}
#endif
