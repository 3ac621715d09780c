// Whatever the player waits for (its start, the focus, a script's long
// wait, a box, a report, a download, a movie, a program it started, a frame
// whose scripts run long), every way a desktop or a terminal ends a program
// ends it soon through its ordinary shutdown: a request (SIGTERM, as a
// desktop's logout sends; SIGINT, as Ctrl+C in its terminal sends; SIGHUP,
// as its terminal sends when it closes; more than one of them), a press of
// its window's close button, or the loss of its display. Game.ini is
// written, and the value a script wrote into a save is read back from the
// save's file. The Game executable runs on private X servers, one for each
// way to end it, side by side; the test moves the focus, minimises and
// closes as a window manager does for a person.
#include <gtest/gtest.h>

#if PLAYER_TEST_X11
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "data/save_file.h"
#include "shell/error_display.h"
#include "support/child_processes.h"
#include "support/demo_png.h"
#include "support/event_writer.h"
#include "support/game_fixture.h"
#include "support/movie_writer.h"

// Xlib last: its macros (None, Status, Bool) would rename the player's words.
#include "driver/real_player.h"

namespace {

using Clock = std::chrono::steady_clock;

// The limits are on the player's own time from the request (the time a
// loaded machine keeps it waiting for a processor is not its own: see
// support/machine_delay.h).
// A player that does not see the request waits for ever (minutes were seen).
// One that sees it ends in well under a second, its shutdown included (the
// writing of a save that a wait held back).
constexpr auto End_Limit = std::chrono::seconds(10);
// The request is seen within a slice of the wait (50 ms), and the shutdown
// writes Game.ini 0.05 to 0.2 s after the request (0.35 s under the
// sanitizers); a player that sees the request only after a pause of its own
// is late.
constexpr auto Shutdown_Limit = std::chrono::milliseconds(1500);

enum class Desk_Action { Stay, Focus_Elsewhere, Minimise };

// When the ending comes: once the player settled in its wait; as soon as
// its window is shown (the start still runs); or once its frame of long
// scripts runs (the test lets it begin with the game folder's
// "long_frame", and the script marks it with "Long").
enum class Ending_Time { Settled, Window_Shown, Long_Frame };

struct Waiting_State {
  const char* name;
  std::vector<Event_Command> waiting; // the script's commands after the save value
  Desk_Action action;
  bool own_process; // the state is reached once the player has started a process (its box, an opener)
  bool fontless;    // on a desktop without core fonts (the box is drawn in the window)
  std::vector<Event_Command> before = {}; // the script's commands before the save value
  Ending_Time time = Ending_Time::Settled;
  bool every_ending = false;   // ended in every way, not only those of every state
  bool cut_short_save = false; // the game has Save/Cut.sav, a save cut short after its marker
};

enum class Ending {
  Terminate,
  Interrupt,
  Close,
  Hang_Up,
  Terminate_Then_Hang_Up,
  Terminate_Twice,
  Close_Then_Terminate,
  Display_Lost,
  Connection_Cut
};

struct Ending_Case {
  Ending ending;
  const char* name;
  int status;          // the player's exit status
  bool in_every_state; // else only in the states with every ending
};

// Every way a desktop or a terminal asks a program to end. The signals
// share one way into the player, the close a second and the lost display a
// third: those three ways end every wait. SIGHUP, more requests in a row
// and a desktop that cuts the player off go the same ways; they end the
// waits of the states with every ending (the start, a plain wait, a frame
// of long scripts). A lost display ends the player with status 1, as a
// game that could not go on.
const Ending_Case Endings[] = {
    {Ending::Terminate, "SIGTERM", 0, true},
    {Ending::Interrupt, "SIGINT", 0, true},
    {Ending::Close, "the close button", 0, true},
    {Ending::Display_Lost, "its X server ended", 1, true},
    {Ending::Hang_Up, "SIGHUP, its terminal closed", 0, false},
    {Ending::Terminate_Then_Hang_Up, "SIGTERM and SIGHUP 10 ms later, the session's end", 0, false},
    {Ending::Terminate_Twice, "two SIGTERMs 30 ms apart", 0, false},
    {Ending::Close_Then_Terminate, "the close button and SIGTERM 30 ms later", 0, false},
    {Ending::Connection_Cut, "the desktop cut its connection (xkill)", 1, false},
};
constexpr size_t Ending_Count = sizeof Endings / sizeof Endings[0];

// The normal variable the game writes into save 1 (a value of its own in
// each row), read back from the file once the player ended.
constexpr int32_t Save_Variable = 2000003;

// One player of the table: its own game folder and desktop, waiting in one
// state until it is ended one way.
struct Player_Run : Real_Player {
  const Ending_Case* ending = nullptr;
  int32_t value = 0;                    // what its script writes into the save
  std::unique_ptr<X_Server> own_server; // a desktop of its own, to be ended
  std::string display;                  // its desktop's, for DISPLAY

  ~Player_Run() { desk.reset(); } // the test's connection goes before its desktop

  // Ends the player its way: a signal to it, its window's close, or its
  // desktop's end. The request is made when the signal is sent, when the
  // desktop has passed the close on (the server answered), and when the
  // desktop has gone (its server ended).
  void Ask_To_End() {
    auto later = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    switch (ending->ending) {
    case Ending::Terminate: Note_Request(), Signal(SIGTERM); break;
    case Ending::Interrupt: Note_Request(), Signal(SIGINT); break;
    case Ending::Close: desk->Press_Close(window), Note_Request(); break;
    case Ending::Hang_Up: Note_Request(), Signal(SIGHUP); break;
    case Ending::Terminate_Then_Hang_Up: Note_Request(), Signal(SIGTERM), later(10), Signal(SIGHUP); break;
    case Ending::Terminate_Twice: Note_Request(), Signal(SIGTERM), later(30), Signal(SIGTERM); break;
    case Ending::Close_Then_Terminate:
      desk->Press_Close(window), Note_Request(), later(30), Signal(SIGTERM);
      break;
    case Ending::Display_Lost:
      desk.reset(); // the test's own connection goes first
      own_server.reset();
      Note_Request();
      break;
    case Ending::Connection_Cut: desk->Cut_Off(window), Note_Request(); break;
    }
  }
};

struct End_While_Waiting : Game_Folder_Test {
  std::string film_file; // a movie every game has as Picture/film_loop.ogv, when set

  // The small game in `game` whose parallel common event marks that it
  // runs, writes `value` into save 1 (written to the file when the step
  // ends) and then waits as the state does.
  void Write_Waiting_Game(const std::string& game, const Waiting_State& state, int32_t value) {
    for (const char* left : {"Running", "Long", "long_frame", "Save", "Game.ini"})
      std::filesystem::remove_all(game + left);
    std::filesystem::create_directories(game + "Save");
    if (state.cut_short_save)
      std::ofstream(game + "Save/Cut.sav") << std::string(20, '\0') << char(Save_Marker);
    Common_Event_List list;
    list.Resize(1);
    list[0].start = 0x23; // parallel, always
    std::vector<Event_Command>& commands = list[0].commands;
    commands = {Make_Event_Command(1000, {1}, {"Running"})};
    commands.insert(commands.end(), state.before.begin(), state.before.end());
    commands.push_back(Make_Event_Command(222, {value, 1, Save_Variable}));
    commands.insert(commands.end(), state.waiting.begin(), state.waiting.end());
    commands.push_back(Make_Event_Command(Event_Command_End_Code));
    Database system = Start_Map_System_Database();
    Add_Plain_Types(system);
    ASSERT_TRUE(Write_Small_Game(game, list, Default_Game_Dat(), system));
    std::filesystem::create_directories(game + "Data/Picture");
    if (!film_file.empty())
      std::filesystem::copy_file(film_file, game + "Data/Picture/film_loop.ogv",
                                 std::filesystem::copy_options::overwrite_existing);
    Write_Held_Opener(game);
  }

  // The Game executable in the game folder `game` on `display`, as a
  // terminal starts it.
  static Player_Start Start_In(const std::string& game, const std::string& display) {
    Player_Start how;
    how.folder = game;
    how.display = display;
    how.leak_check = true;
    return how;
  }

  using Runs = std::vector<std::unique_ptr<Player_Run>>;

  // Runs the game in the state once for each of its endings, the players
  // side by side, each on its own desktop (`servers`, one for each ending,
  // or one of its own where the ending ends it); failures name the state
  // and the ending. The players of row `row` write values of their own.
  // Every game and desktop is made before the first player starts, and the
  // players start together: none is far into its game while the test still
  // makes the next one's.
  void Run_State(const std::vector<const X_Server*>& servers, const Waiting_State& state, int row) {
    Runs runs;
    for (size_t i = 0; i < Ending_Count; ++i) {
      if (!Endings[i].in_every_state && !state.every_ending) continue;
      auto run = std::make_unique<Player_Run>();
      run->ending = &Endings[i];
      run->name = std::string(state.name) + ", " + run->ending->name;
      run->folder = folder + "player" + std::to_string(i) + "/";
      run->value = 100 + row * 16 + int32_t(i);
      Write_Waiting_Game(run->folder, state, run->value);
      if (HasFatalFailure()) return;
      const X_Server* server = servers[i];
      if (run->ending->ending == Ending::Display_Lost) {
        run->own_server =
            std::make_unique<X_Server>(state.fontless ? X_Fonts::Built_In_Only : X_Fonts::Installed);
        ASSERT_TRUE(run->own_server->Started()) << run->name;
        server = run->own_server.get();
      }
      run->desk = std::make_unique<X_Desktop>(server->Display());
      ASSERT_TRUE(run->desk->Open()) << run->name;
      run->display = server->Display();
      runs.push_back(std::move(run));
    }
    for (auto& run : runs) ASSERT_TRUE(run->Start(Start_In(run->folder, run->display))) << run->name;
    if (state.time == Ending_Time::Window_Shown)
      End_As_The_Windows_Show(runs);
    else
      End_Once_Settled(runs, state);
    if (HasFatalFailure()) return;
    for (auto& run : runs) {
      std::filesystem::remove(run->folder + "opener_holds");
      if (!run->ended) {
        ADD_FAILURE() << run->name << ": the player still runs";
        continue;
      }
      EXPECT_TRUE(WIFEXITED(run->status) && WEXITSTATUS(run->status) == run->ending->status)
          << run->name << ": ended with status " << run->status << "\n"
          << Read_Fixture_File(run->folder + "stderr.txt");
      EXPECT_NE(Read_Fixture_File(run->folder + "Game.ini").find("Start=0\r\n"), std::string::npos)
          << run->name << ": Game.ini was not written at the end";
      if (state.time == Ending_Time::Window_Shown) {
        // Asked while it starts, the player ends before its game runs: the
        // start goes on to the main loop, which ends it.
        EXPECT_FALSE(std::filesystem::exists(run->folder + "Running")) << run->name << ": the game ran";
        continue;
      }
      const Clock::duration to_game_ini = run->Own_Time_Until_Written("Game.ini");
      EXPECT_LT(to_game_ini, Shutdown_Limit)
          << run->name << ": the shutdown wrote Game.ini "
          << std::chrono::duration_cast<std::chrono::milliseconds>(to_game_ini).count()
          << " ms of the player's own time after the request (it ended after "
          << std::chrono::duration_cast<std::chrono::milliseconds>(run->to_end).count() << " ms; "
          << run->machine.Describe() << ")";
      // The save reaches its file when the step ends, or at the shutdown
      // when a wait held the step.
      EXPECT_EQ(Read_Saved_Number(run->folder, 1, Save_Variable), run->value)
          << run->name << ": the value written into the save did not reach its file";
    }
  }

  // Each player is asked to end as soon as its window is shown, while the
  // players start side by side.
  void End_As_The_Windows_Show(Runs& runs) {
    // Each within a minute of its own time.
    constexpr auto Start_Limit = std::chrono::seconds(60);
    for (auto& run : runs) run->looked.Begin(run->pid);
    auto starting = [&] {
      for (auto& run : runs)
        if (!run->window && run->looked.Own_Time_Until_Now() < Start_Limit &&
            Clock::now() < run->looked.Started() + 10 * Start_Limit)
          return true;
      return false;
    };
    while (starting()) {
      for (auto& run : runs)
        if (!run->window && (run->window = run->desk->Shown_Window(run->pid)) != 0) {
          run->Ask_To_End();
        } else if (run->window) {
          run->Watch();
        } else {
          run->looked.Sample();
        }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (auto& run : runs)
      ASSERT_NE(run->window, 0u) << run->name << ": the player shows no window (" << run->looked.Describe()
                                 << ")";
    for (auto& run : runs)
      run->Wait_For_End(End_Limit, [&] {
        for (auto& other : runs) other->Watch();
      });
  }

  // The players run the game, the desktop does what the state says, and
  // once they settled in their wait, they are asked to end one after
  // another, so that each shutdown has the machine to itself.
  void End_Once_Settled(Runs& runs, const Waiting_State& state) {
    for (auto& run : runs) {
      ASSERT_TRUE(run->Comes_Within_Own_Time(
          std::chrono::seconds(60), [&] { return std::filesystem::exists(run->folder + "Running"); }))
          << run->name << ": the game's script did not run (" << run->looked.Describe() << ")\n"
          << Read_Fixture_File(run->folder + "stderr.txt");
      run->window = run->desk->Window_Of(run->pid, Clock::now() + std::chrono::seconds(60));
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
        run->Comes_Within_Own_Time(std::chrono::seconds(60), [&] { return !Children_Of(run->pid).empty(); });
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
    for (auto& run : runs) {
      ASSERT_GT(run->pid, 0) << run->name; // a signal goes to this player only
      if (state.time == Ending_Time::Long_Frame) {
        std::ofstream(run->folder + "long_frame").put('l');
        run->Comes_Within_Own_Time(std::chrono::seconds(5),
                                   [&] { return std::filesystem::exists(run->folder + "Long"); });
        ASSERT_TRUE(std::filesystem::exists(run->folder + "Long"))
            << run->name << ": no long frame began (" << run->looked.Describe() << ")";
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // well into it
        ASSERT_FALSE(run->Ended_By_Itself()) << run->name << ": the player ended in its long frame";
      }
      run->Ask_To_End();
      run->Wait_For_End(End_Limit);
    }
  }
};

// The game waits until the test makes "long_frame" in its folder, marks
// with "Long" that it begins, and then copies a text of 1,024,000 letters
// over and over in one frame, which the frame's guard ends after ten seconds.
std::vector<Event_Command> Long_Frame_Script() {
  constexpr int32_t Letters = 3000001, Copy = 3000002, Found = 3000003;
  std::vector<Event_Command> script = Until_File_Exists(Found, "long_frame");
  const std::vector<Event_Command> long_frame = {
      Make_Event_Command(1000, {1}, {"Long"}),
      Make_Event_Command(122, {Letters, 0, 0}, {std::string(1000, 'x')}),
      Make_Event_Command(179, {10}),
      Make_Event_Command(122, {Letters, 1 | (1 << 8), Letters}, {}, 1),
      Make_Event_Command(498),
      Make_Event_Command(170),
      Make_Event_Command(122, {Copy, 1, Letters}, {}, 1),
      Make_Event_Command(498),
  };
  script.insert(script.end(), long_frame.begin(), long_frame.end());
  return script;
}

} // namespace

TEST_F(End_While_Waiting, EveryWaitEndsThePlayerThroughItsShutdownOnARequestOrAClose) {
  // A desktop for each ending, with the core fonts and without them (an
  // ending that ends the desktop has one of its own in each row).
  std::vector<std::unique_ptr<X_Server>> desktops, fontless_desktops;
  std::vector<const X_Server*> servers, fontless;
  for (size_t i = 0; i < Ending_Count; ++i) {
    if (Endings[i].ending == Ending::Display_Lost) {
      servers.push_back(nullptr), fontless.push_back(nullptr);
      continue;
    }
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
      {"the start, its window just shown",
       {},
       Desk_Action::Stay,
       false,
       false,
       {},
       Ending_Time::Window_Shown,
       true},
      {"the focus, another window has it", {}, Desk_Action::Focus_Elsewhere, false, false},
      {"the focus, the window minimised", {}, Desk_Action::Minimise, false, false},
      {"a long extra wait", {long_wait}, Desk_Action::Stay, false, false, {}, Ending_Time::Settled, true},
      {"a long extra wait without the focus", {long_wait}, Desk_Action::Focus_Elsewhere, false, false},
      {"a desktop box", {box}, Desk_Action::Stay, true, false},
      {"a box drawn in the window", {box}, Desk_Action::Stay, false, true},
      {"a report of a missing picture",
       {Make_Event_Command(150, {0, 1, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0}, {"Picture/missing.png"})},
       Desk_Action::Stay,
       false,
       false},
      {"a report that a save cannot be written, while the step writes the saves",
       {Make_Event_Command(122, {3000003, 0, 0}, {"Save/Cut.sav"}),
        Make_Event_Command(222, {1, 3000003, Save_Variable})},
       Desk_Action::Stay,
       false,
       false,
       {},
       Ending_Time::Settled,
       false,
       true},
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
      {"a frame of long scripts",
       Long_Frame_Script(),
       Desk_Action::Stay,
       false,
       false,
       {},
       Ending_Time::Long_Frame,
       true},
  };
  for (size_t row = 0; row < states.size(); ++row) {
    const Waiting_State& state = states[row];
    Run_State(state.fontless ? fontless : servers, state, int(row));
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
  const Waiting_State state = {
      "a long wait after a picture",
      {Make_Event_Command(150, {0, 1, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0}, {"Picture/red.png"}),
       Make_Event_Command(180, {10}), Make_Event_Command(1000, {5, 600000}, {""})},
      Desk_Action::Stay,
      false,
      false};
  Write_Waiting_Game(folder, state, 100);
  if (HasFatalFailure()) return;
  X_Desktop desk(server.Display());
  ASSERT_TRUE(desk.Open());
  const pid_t player = Start_Real_Player(Start_In(folder, server.Display()));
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
  const Clock::time_point cover_limit = Clock::now() + std::chrono::seconds(5);
  while (desk.Middle_Colour(window) != 0xFFFFFFu && Clock::now() < cover_limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(desk.Middle_Colour(window), 0xFFFFFFu) << "the other window does not cover the game's";
  // Within a second of the player's own time.
  Machine_Delay machine;
  desk.Uncover();
  machine.Begin(player);
  while (desk.Middle_Colour(window) != Red && machine.Own_Time_Until_Now() < std::chrono::seconds(1) &&
         Clock::now() < cover_limit + std::chrono::seconds(10)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    machine.Sample();
  }
  EXPECT_EQ(desk.Middle_Colour(window), Red)
      << "the uncovered window kept the other window's picture (" << machine.Describe() << ")";
}
// The game restarts itself (1001) and is ended meanwhile where nothing else
// would see it: its close button is pressed while the restart writes the
// saves, which read none of the window's events, and the restart gives the
// window back before any frame would read them; or SIGTERM comes as the new
// player is put in place, which would start without the request. The
// player ends there, with status 0 and its writes made, and no new player
// takes its place. The player runs in a copy of the test's process on a
// private X server, with its restart recorded, not made; the close comes
// as the restart's write of a save cut short is refused and reported.
TEST_F(End_While_Waiting, ARestartEndedMeanwhileEndsThePlayerThere) {
  X_Server server;
  if (!server.Started()) GTEST_SKIP() << "no X server can be started here (Xvfb)";
  struct Case {
    const char* name;
    void (*at_save_report)();
    void (*at_replace)();
  };
  static std::string display;
  display = server.Display();
  const Case cases[] = {
      {"the close button, as the restart writes the saves",
       [] {
         X_Desktop desk(display);
         desk.Press_Close(desk.Shown_Window(getpid()));
       },
       [] {}},
      {"SIGTERM, as the new player is put in place", [] {}, [] { std::raise(SIGTERM); }},
  };
  static const Case* running;
  constexpr int32_t Name = 3000003, Value = 4321;
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    running = &c;
    Common_Event_List list;
    list.Resize(1);
    list[0].start = 0x23; // parallel, always
    list[0].commands = {Make_Event_Command(122, {Name, 0, 0}, {"Save/Cut.sav"}),
                        Make_Event_Command(222, {Value, 1, Save_Variable}),
                        Make_Event_Command(222, {Value, Name, Save_Variable}), Make_Event_Command(1001),
                        Make_Event_Command(Event_Command_End_Code)};
    Database system = Start_Map_System_Database();
    Add_Plain_Types(system);
    ASSERT_TRUE(Write_Small_Game(folder, list, Default_Game_Dat(), system)) << c.name;
    std::filesystem::create_directories(folder + "Save");
    std::ofstream(folder + "Save/Cut.sav") << std::string(20, '\0') << char(Save_Marker);
    const std::string restarted = folder + "restarted";
    const pid_t player = fork();
    ASSERT_GE(player, 0) << c.name;
    if (player == 0) {
      setenv("DISPLAY", display.c_str(), 1);
      setenv("SDL_VIDEODRIVER", "x11", 1);
      Process_Launcher launcher;
      launcher.replace = [restarted](const std::string&, const std::vector<std::string>&) {
        running->at_replace();
        std::ofstream(restarted).put('r');
        return false;
      };
      Process_Set_Launcher(launcher);
      Set_Error_Report_Listener([](const std::string& line1, const std::string& line2, const std::string&) {
        if ((line1 + line2).find("Cut.sav") != std::string::npos) running->at_save_report();
      });
      _exit(Run_Game() == 0 ? 0 : 1);
    }
    int status = -1;
    // Its start included, which takes seconds on a loaded machine.
    const Clock::time_point limit = Clock::now() + std::chrono::seconds(60);
    while (waitpid(player, &status, WNOHANG) == 0 && Clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (status == -1) kill(player, SIGKILL), waitpid(player, nullptr, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << c.name << ": the player ended with status " << status;
    EXPECT_FALSE(std::filesystem::exists(restarted)) << c.name << ": a new player took this one's place";
    EXPECT_EQ(Read_Saved_Number(folder, 1, Save_Variable), Value)
        << c.name << ": the value did not reach its save";
    EXPECT_NE(Read_Fixture_File(folder + "Game.ini").find("Start=0\r\n"), std::string::npos)
        << c.name << ": Game.ini was not written at the end";
  }
}
#else
TEST(End_While_Waiting, EveryWaitEndsThePlayerThroughItsShutdownOnARequestOrAClose) {
  GTEST_SKIP() << "built without Xlib (libx11-dev)";
}
TEST(End_While_Waiting, AWindowUncoveredDuringALongWaitShowsTheGameAgain) {
  GTEST_SKIP() << "built without Xlib (libx11-dev)";
}
TEST(End_While_Waiting, ARestartEndedMeanwhileEndsThePlayerThere) {
  GTEST_SKIP() << "built without Xlib (libx11-dev)";
}
#endif
