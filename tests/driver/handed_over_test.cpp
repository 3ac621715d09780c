// The programs the player only hands something to (the desktop's opener of
// a page a script opens, and of the log the debug window saves) are no wait
// of the player: the game goes on at once, whether the program ends at once,
// runs on for long, cannot be started, or still runs when the player ends
// or restarts itself; no frame takes too long for it; the player ends soon
// when asked, without waiting for the program and without ending it; and
// nothing of the player is left behind but the program itself, which does
// not hold the player's output: a reader of it is done when the player ends.
// With no program to hand it to, the game says so once and goes on. The
// Game executable runs on private X servers, one player for each program
// side by side, with a desktop opener of our own (or none) on its search
// path; the path also names the game's folder, by an empty and a relative
// entry, where a program of the same name lies that never runs. And the
// page a game opens with its query in hex reaches the opener with the bytes
// its download sends.
#include <gtest/gtest.h>

#if PLAYER_TEST_X11
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/debug_panel.h"
#include "support/child_processes.h"
#include "support/event_writer.h"
#include "support/game_fixture.h"
#include "support/http_test_server.h"

// Xlib last: its macros (None, Status, Bool) would rename the player's words.
#include "driver/real_player.h"

#include <X11/keysym.h>
#include <poll.h>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

// The limits are on the player's own time (the time a loaded machine keeps
// it waiting for a processor is not its own: see support/machine_delay.h).
// As long as the waits of the player may take to see a request and end
// (see the table of waits the player ends from): the shutdown writes
// Game.ini 0.05 to 0.2 s after the request, 0.35 s under the sanitizers.
constexpr auto Shutdown_Limit = milliseconds(1500);
// What settles once the player has done its part (its ended opener
// collected, its windows gone, its output's end read), in the machine's
// time: at most this on a loaded machine, at once on a quiet one.
constexpr auto Settle_Limit = seconds(60);
constexpr auto End_Limit = seconds(10);
// To the script's first mark after a start (or a restart), in the player's
// own time from the test's look on.
constexpr auto Start_Limit = seconds(60);
// Sixty frames, a second of the game, within this while the program runs:
// a player held by the program runs none for as long as the program runs.
constexpr int Frames_To_Go_On = 60;
constexpr auto Frames_Limit = seconds(10);
// Past the ten seconds after which the frame guard reports a frame that
// took too long.
constexpr auto Long_Run = seconds(11);

// The programs the player starts to hand something over.
enum class Program { Page, Page_Minus_4, Saved_Log };
struct Program_Case {
  Program program;
  const char* name;
};
const Program_Case Programs[] = {
    {Program::Page, "a page a script opens (260, status -1)"},
    {Program::Page_Minus_4, "a page a script opens (260, status -4)"},
    {Program::Saved_Log, "the log the debug window saves"},
};
constexpr size_t Program_Count = sizeof Programs / sizeof Programs[0];
constexpr const char* Page = "https://example.invalid/news?a=1";

// The reader of a player's standard output and error, one pipe for both, as
// `play | tee log` reads them: what it reads goes to the game folder's
// stderr.txt, and it notes when the pipe ends (every writer has closed it).
class Output_Reader {
public:
  // The pipe's ends, -1 when it cannot be made; the programs this process
  // starts get neither (a player gets the write end as its output).
  Output_Reader() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) == 0) read_end_ = ends[0], write_end_ = ends[1];
  }
  ~Output_Reader() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (read_end_ >= 0) close(read_end_);
    if (write_end_ >= 0) close(write_end_);
  }
  Output_Reader(const Output_Reader&) = delete;
  Output_Reader& operator=(const Output_Reader&) = delete;

  int Write_End() const { return write_end_; }
  // Once the player has been started with the write end: the test's own
  // copy goes, and the reader copies into `file`.
  void Start(const std::string& file) {
    close(write_end_);
    write_end_ = -1;
    thread_ = std::thread([this, file] {
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      char buffer[4096];
      while (!stop_) {
        pollfd p{read_end_, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        const ssize_t n = read(read_end_, buffer, sizeof buffer);
        if (n <= 0) {
          ended_ = true;
          return;
        }
        out.write(buffer, n);
        out.flush();
      }
    });
  }
  // True once the pipe has ended; waits for it until `deadline`.
  bool Ended_By(Clock::time_point deadline) const {
    while (!ended_ && Clock::now() < deadline) std::this_thread::sleep_for(milliseconds(20));
    return ended_;
  }

private:
  int read_end_ = -1, write_end_ = -1;
  std::thread thread_;
  std::atomic<bool> stop_{false}, ended_{false};
};

// What the desktop's opener does with what it is handed.
enum class Opener {
  Returns_At_Once,
  Runs_30_Seconds,
  Cannot_Start,
  Not_Installed,
  Runs_Past_The_End,
  Runs_Across_A_Restart
};
struct Opener_Case {
  Opener opener;
  const char* name;
};
const Opener_Case Openers[] = {
    {Opener::Returns_At_Once, "the opener returns at once"},
    {Opener::Runs_30_Seconds, "the opener runs 30 s"},
    {Opener::Cannot_Start, "the opener cannot be started"},
    {Opener::Not_Installed, "no opener on the search path"},
    {Opener::Runs_Past_The_End, "the opener still runs when the player ends"},
    {Opener::Runs_Across_A_Restart, "the opener runs while the player restarts itself, and ends after"},
};

// No program runs for what the player hands over: the game reports it.
bool Nothing_Runs(Opener opener) { return opener == Opener::Cannot_Start || opener == Opener::Not_Installed; }

// One player: its own game folder, desktop and opener.
struct Player_Run : Real_Player {
  Program program = Program::Page;
  pid_t opener = -1;
  bool handed_over = false;   // the game went past the hand-over
  int ticks_handed = 0;       // the frame counter's marks when it did
  Machine_Delay since_handed; // the player's time from then on
  Output_Reader output;       // the player's standard output and error

  // An opener that runs on is killed and reaped as well; only it: a pid
  // of 0 or less would name other processes.
  ~Player_Run() {
    if (opener > 0 && kill(opener, SIGKILL) == 0) waitpid(opener, nullptr, 0);
  }

  // The marks another parallel event leaves every ten frames.
  int Ticks() const {
    int count = 0;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator(folder + "Ticks", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
      ++count;
    return count;
  }
  bool Opener_Runs() const { return opener > 0 && kill(opener, 0) == 0 && !Is_Zombie(opener); }
  // Whether the game goes on from now: sixty frames within the limit of
  // the player's own time.
  bool Goes_On() {
    Machine_Delay since;
    since.Begin(pid);
    const int from = Ticks();
    return Holds_Within_Own_Time(since, Frames_Limit, [&] { return Ticks() >= from + Frames_To_Go_On / 10; });
  }
  static bool Is_Zombie(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    return std::getline(stat, line) && line.find(") Z ") != std::string::npos;
  }
};

struct Handed_Over : Game_Folder_Test {
  // The game: its first parallel event marks that it runs and hands the
  // page over (the debug window's log is handed over from its panel), marks
  // that the command after it ran and waits an hour (or, when the opener
  // runs across a restart, until the test asks for the restart, and then
  // restarts itself); the second counts the frames,
  // leaving a mark every ten. The restarted game is the one the test has
  // written meanwhile (Write_Restarted_Game).
  void Write_Game(const Player_Run& run, Opener opener) {
    std::filesystem::create_directories(run.folder + "Ticks");
    Common_Event_List list;
    list.Resize(2);
    list[0].start = 0x23; // parallel, always
    list[0].commands = {Make_Event_Command(1000, {1}, {"Running"})};
    if (run.program != Program::Saved_Log)
      list[0].commands.push_back(
          Make_Event_Command(260, {0, run.program == Program::Page ? -1 : -4}, {Page, ""}));
    list[0].commands.push_back(Make_Event_Command(1000, {1}, {"Handed"}));
    if (opener == Opener::Runs_Across_A_Restart) {
      // Frame after frame until the test's file "Restart" is there.
      const std::vector<Event_Command> restart = Until_File_Exists(3000001, "Restart");
      list[0].commands.insert(list[0].commands.end(), restart.begin(), restart.end());
      list[0].commands.push_back(Make_Event_Command(1001));
    } else {
      list[0].commands.push_back(Make_Event_Command(180, {216000})); // an hour of frames
    }
    list[0].commands.push_back(Make_Event_Command(Event_Command_End_Code));
    list[1] = Frame_Counter("Ticks/\\v[0]");
    ASSERT_TRUE(Write_Small_Game(run.folder, list, Default_Game_Dat(), Plain_System_Database()));
    // The opener the player finds on its search path, which holds nothing
    // else: it notes its pid, what it was handed and the search path it got.
    std::filesystem::create_directories(run.folder + "bin");
    const std::string note = "echo \"$1\" > '" + run.folder + "opener.handed'\necho \"$PATH\" > '" +
                             run.folder + "opener.path'\necho $$ > '" + run.folder +
                             "opener.pid'\nPATH=/usr/bin:/bin\n";
    // The program of that name in the game's folder leaves a mark.
    std::ofstream(run.folder + "xdg-open") << "#!/bin/sh\n: > '" << run.folder << "game_program.ran'\n";
    std::filesystem::permissions(run.folder + "xdg-open", std::filesystem::perms::owner_all);
    std::ofstream script(run.folder + "bin/xdg-open");
    switch (opener) {
    case Opener::Returns_At_Once: script << "#!/bin/sh\n" << note; break;
    case Opener::Runs_30_Seconds:
    case Opener::Runs_Past_The_End: script << "#!/bin/sh\n" << note << "exec sleep 30\n"; break;
    case Opener::Cannot_Start: script << "#!/nowhere/sh\n" << note; break; // its interpreter is missing
    case Opener::Not_Installed: break;
    case Opener::Runs_Across_A_Restart:
      script << "#!/bin/sh\n"
             << note << "while [ -e '" << run.folder << "opener_holds' ]; do sleep 0.05; done\n";
      std::ofstream(run.folder + "opener_holds").put('h');
      break;
    }
    script.close();
    if (opener == Opener::Not_Installed)
      std::filesystem::remove(run.folder + "bin/xdg-open"); // the search path holds nothing
    else
      std::filesystem::permissions(run.folder + "bin/xdg-open", std::filesystem::perms::owner_all);
  }

  // A parallel common event that leaves a mark named `marks` every ten frames.
  static Common_Event Frame_Counter(const std::string& marks) {
    Common_Event counter;
    counter.start = 0x23; // parallel, always
    counter.commands = {Make_Event_Command(180, {10}), Make_Event_Command(121, {2000000, 1, 0, 0x100}),
                        Make_Event_Command(1000, {1}, {marks}), Make_Event_Command(Event_Command_End_Code)};
    return counter;
  }

  // The game the restart starts: it marks that it runs and counts its
  // frames on, with marks of new names.
  static void Write_Restarted_Game(const Player_Run& run) {
    Common_Event_List list;
    list.Resize(2);
    list[0].start = 0x23;
    list[0].commands = {Make_Event_Command(1000, {1}, {"Restarted"}), Make_Event_Command(180, {216000}),
                        Make_Event_Command(Event_Command_End_Code)};
    list[1] = Frame_Counter("Ticks/r\\v[0]");
    ASSERT_TRUE(Write_Common_Event_Dat(run.folder + "Data/BasicData/CommonEvent.dat", list));
  }

  // The Game executable in the run's folder on `display`, in a process
  // group of its own as a terminal's job is, with the search path naming
  // the game's folder by an empty and a relative entry; its standard
  // output and error go to the run's reader, which copies them to
  // stderr.txt there.
  static bool Start_Player(Player_Run& run, const std::string& display) {
    if (run.output.Write_End() < 0) return false;
    Player_Start how;
    how.folder = run.folder;
    how.display = display;
    how.search_path = ":" + run.folder + "bin:.";
    how.own_process_group = true;
    how.leak_check = true;
    how.output = run.output.Write_End();
    if (run.program == Program::Saved_Log) how.arguments = {"Use_Debug_Window"};
    if (!run.Start(how)) return false;
    run.output.Start(run.folder + "stderr.txt");
    return true;
  }

  // The opener's pid once it has noted it; -1 when it has not by `deadline`.
  static pid_t Opener_Of(const Player_Run& run, Clock::time_point deadline) {
    for (;;) {
      const std::string text = run.File("opener.pid");
      if (text.find('\n') != std::string::npos) return std::atoi(text.c_str());
      if (Clock::now() >= deadline) return -1;
      std::this_thread::sleep_for(milliseconds(20));
    }
  }

  // Hands the program its page or file, and waits until the game has gone
  // past the hand-over; false, with the failure, when it did not while the
  // opener ran.
  bool Hand_Over(Player_Run& run, const Opener_Case& opener, Clock::time_point deadline) {
    if (run.program == Program::Saved_Log) {
      const Window panel = run.desk->Window_Of(run.pid, deadline, Debug_Panel_Width);
      if (panel == 0) {
        ADD_FAILURE() << run.name << ": no debug window\n" << run.File("stderr.txt");
        return false;
      }
      run.desk->Tap(panel, XK_s); // the panel's save button, from the keyboard
    }
    if (!Nothing_Runs(opener.opener)) {
      run.opener = Opener_Of(run, deadline);
      if (run.opener <= 0) {
        ADD_FAILURE() << run.name << ": the opener did not run\n" << run.File("stderr.txt");
        return false;
      }
      const std::string handed =
          run.program == Program::Saved_Log ? run.folder + "DebugLog.txt" : std::string(Page);
      EXPECT_EQ(run.File("opener.handed"), handed + "\n") << run.name;
      EXPECT_EQ(run.File("opener.path"), run.folder + "bin\n")
          << run.name << ": the programs the opener starts are looked for in the game's folder";
    }
    // What comes after the hand-over comes at once: the script's next
    // command, or a report (the debug window's that the log was saved, the
    // game's that nothing opens what it hands over).
    const bool reports = run.program == Program::Saved_Log || Nothing_Runs(opener.opener);
    const std::string past =
        run.folder + (run.program == Program::Saved_Log ? "Game_ErrorLog.txt" : "Handed");
    const std::string next = reports ? run.folder + "Game_ErrorLog.txt" : past;
    Machine_Delay since;
    since.Begin(run.pid);
    if (!Holds_Within_Own_Time(since, Frames_Limit, [&] { return std::filesystem::exists(next); })) {
      ADD_FAILURE() << run.name << ": the game did not go past the hand-over (no "
                    << std::filesystem::path(next).filename().string() << "; "
                    << (run.Opener_Runs() ? "the opener still runs" : "the opener ended") << ")";
      return false;
    }
    if (reports) {
      // A report waits for the player: the person presses the decision key
      // until it goes (and the one after it) and the game goes on (a key
      // already held when the report comes up is not taken as its answer).
      const int ticks = run.Ticks();
      Holds_Within_Own_Time(since, Frames_Limit, [&] {
        if (run.Ticks() != ticks && std::filesystem::exists(past)) return true;
        run.desk->Tap(run.window, XK_Return);
        return false;
      });
    }
    run.since_handed.Begin(run.pid);
    run.ticks_handed = run.Ticks();
    return true;
  }

  void Run_Column(const std::vector<const X_Server*>& servers, const Opener_Case& opener) {
    std::vector<std::unique_ptr<Player_Run>> runs;
    for (size_t i = 0; i < Program_Count; ++i) {
      auto run = std::make_unique<Player_Run>();
      run->program = Programs[i].program;
      run->name = std::string(Programs[i].name) + ", " + opener.name;
      run->folder = folder + "player" + std::to_string(i) + "/";
      std::filesystem::remove_all(run->folder);
      Write_Game(*run, opener.opener);
      if (HasFatalFailure()) return;
      run->desk = std::make_unique<X_Desktop>(servers[i]->Display());
      ASSERT_TRUE(run->desk->Open()) << run->name;
      ASSERT_TRUE(Start_Player(*run, servers[i]->Display())) << run->name;
      runs.push_back(std::move(run));
    }
    for (auto& run : runs)
      ASSERT_TRUE(run->Click_Until_Running("Running", Start_Limit))
          << run->name << ": the game's script did not run (" << run->looked.Describe() << ")\n"
          << run->File("stderr.txt");
    for (auto& run : runs) {
      run->handed_over = Hand_Over(*run, opener, Clock::now() + Start_Limit);
      if (opener.opener == Opener::Runs_Across_A_Restart) Write_Restarted_Game(*run);
      if (HasFatalFailure()) return;
    }

    // The game goes on at once, while the program runs.
    for (auto& run : runs) {
      if (!run->handed_over) continue;
      EXPECT_TRUE(
          Holds_Within_Own_Time(run->since_handed, Frames_Limit,
                                [&] { return run->Ticks() >= run->ticks_handed + Frames_To_Go_On / 10; }))
          << run->name << ": the game did not go on ("
          << (run->Opener_Runs() ? "the opener still runs" : "the opener ended") << "; "
          << run->since_handed.Describe() << ")";
    }
    if (opener.opener == Opener::Runs_30_Seconds) {
      std::vector<int> ticks;
      for (auto& run : runs) ticks.push_back(run->Ticks());
      std::this_thread::sleep_until(runs.back()->since_handed.Started() + Long_Run);
      for (size_t i = 0; i < runs.size(); ++i) {
        if (!runs[i]->handed_over) continue;
        EXPECT_GT(runs[i]->Ticks(), ticks[i]) << runs[i]->name << ": the game stopped";
        EXPECT_TRUE(runs[i]->Opener_Runs()) << runs[i]->name << ": the opener ended by itself";
      }
    }
    // No frame took too long, and nothing but the caller's own report came
    // (the debug window's, that the log was saved), and where nothing runs
    // the report that names what was not opened.
    for (auto& run : runs) {
      if (!run->handed_over) continue;
      const std::string log = run->File("Game_ErrorLog.txt");
      size_t reports = 0;
      for (size_t at = log.find("--------------------"); at != std::string::npos;
           at = log.find("--------------------", at + 1))
        ++reports;
      const size_t expected =
          (run->program == Program::Saved_Log ? 1u : 0u) + (Nothing_Runs(opener.opener) ? 1u : 0u);
      EXPECT_EQ(reports, expected) << run->name << ":\n" << log;
      if (Nothing_Runs(opener.opener)) {
        EXPECT_NE(log.find("xdg-open"), std::string::npos) << run->name << ":\n" << log;
        EXPECT_NE(log.find(run->program == Program::Saved_Log ? "DebugLog.txt" : Page), std::string::npos)
            << run->name << ": the report does not name what was not opened\n"
            << log;
      }
    }
    // An opener that ended has been collected: no ended process of the
    // player stays; one that cannot be started left none either.
    for (auto& run : runs) {
      if (opener.opener == Opener::Returns_At_Once) {
        const Clock::time_point limit = Clock::now() + Settle_Limit;
        while (!Zombies_Of(run->pid).empty() && Clock::now() < limit)
          std::this_thread::sleep_for(milliseconds(20));
      }
      EXPECT_TRUE(Zombies_Of(run->pid).empty()) << run->name << ": the opener's end was not collected";
      if (Nothing_Runs(opener.opener))
        EXPECT_TRUE(Child_Processes_Of(run->pid).empty()) << run->name << ": the player started a process";
      EXPECT_FALSE(std::filesystem::exists(run->folder + "game_program.ran"))
          << run->name << ": the program in the game's folder ran";
    }

    if (opener.opener == Opener::Runs_Across_A_Restart) {
      // The game restarts itself while the opener runs; the opener ends
      // after: its end is not left to the restarted player.
      for (auto& run : runs) std::ofstream(run->folder + "Restart").put('r');
      for (auto& run : runs) {
        EXPECT_TRUE(run->Click_Until_Running("Restarted", Start_Limit))
            << run->name << ": the game did not restart (" << run->looked.Describe() << ")\n"
            << run->File("stderr.txt");
        EXPECT_TRUE(run->Opener_Runs()) << run->name << ": the opener was ended with the restart";
        std::filesystem::remove(run->folder + "opener_holds");
      }
      for (auto& run : runs) {
        const Clock::time_point limit = Clock::now() + Settle_Limit;
        while ((run->Opener_Runs() || !Zombies_Of(run->pid).empty()) && Clock::now() < limit)
          std::this_thread::sleep_for(milliseconds(20));
        EXPECT_FALSE(run->Opener_Runs()) << run->name << ": the opener did not end";
        EXPECT_TRUE(Zombies_Of(run->pid).empty()) << run->name << ": the opener's end was not collected";
        EXPECT_TRUE(run->Goes_On()) << run->name << ": the restarted game did not go on";
      }
    }

    // Asked to end, the player ends soon through its shutdown. The opener
    // that runs past the end gets the request as Ctrl+C in the player's
    // terminal sends it, to the player's whole process group.
    for (auto& run : runs) {
      // The start wrote Game.ini; only the shutdown writes it again.
      std::filesystem::remove(run->folder + "Game.ini");
      run->Note_Request();
      if (opener.opener == Opener::Runs_Past_The_End)
        run->Signal_Group(SIGINT);
      else
        run->Signal(SIGTERM);
      run->Wait_For_End(End_Limit);
    }
    for (auto& run : runs) {
      if (!run->ended) {
        ADD_FAILURE() << run->name << ": the player still runs";
        continue;
      }
      EXPECT_TRUE(WIFEXITED(run->status) && WEXITSTATUS(run->status) == 0)
          << run->name << ": ended with status " << run->status << "\n"
          << run->File("stderr.txt");
      EXPECT_NE(run->File("Game.ini").find("Start=0\r\n"), std::string::npos)
          << run->name << ": Game.ini was not written at the end";
      const Clock::duration to_game_ini = run->Own_Time_Until_Written("Game.ini");
      EXPECT_LT(to_game_ini, Shutdown_Limit)
          << run->name << ": the shutdown wrote Game.ini "
          << std::chrono::duration_cast<milliseconds>(to_game_ini).count()
          << " ms of the player's own time after the request (it ended after "
          << std::chrono::duration_cast<milliseconds>(run->to_end).count() << " ms; "
          << run->machine.Describe() << ")";
      // Nothing of the player stays but the program: no window, and an
      // opener that runs on is not ended with the player.
      const Clock::time_point limit = Clock::now() + Settle_Limit;
      while (!run->desk->Windows_Of(run->player).empty() && Clock::now() < limit)
        std::this_thread::sleep_for(milliseconds(50));
      EXPECT_TRUE(run->desk->Windows_Of(run->player).empty()) << run->name << ": the player's windows stay";
      // The reader of the player's output is done with the player, not with
      // an opener that runs on.
      EXPECT_TRUE(run->output.Ended_By(Clock::now() + Settle_Limit))
          << run->name << ": the player's output did not end with it ("
          << (run->Opener_Runs() ? "the opener still runs" : "the opener ended") << ")";
      if (opener.opener == Opener::Runs_30_Seconds || opener.opener == Opener::Runs_Past_The_End)
        EXPECT_TRUE(run->Opener_Runs()) << run->name << ": the opener was ended with the player";
    }
  }
};

} // namespace

TEST_F(Handed_Over, TheGameGoesOnWhileAProgramItHandsSomethingToRunsAndEndsWithoutIt) {
  std::vector<std::unique_ptr<X_Server>> desktops;
  std::vector<const X_Server*> servers;
  for (size_t i = 0; i < Program_Count; ++i) {
    desktops.push_back(std::make_unique<X_Server>());
    if (!desktops.back()->Started()) GTEST_SKIP() << "no X server can be started here (Xvfb)";
    servers.push_back(desktops.back().get());
  }
  // The openers that outlive their players come to this process, which
  // collects their ends.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  for (const Opener_Case& opener : Openers) {
    Run_Column(servers, opener);
    if (HasFatalFailure()) break;
  }
  prctl(PR_SET_CHILD_SUBREAPER, 0);
}
// A game of the code page downloads an address whose query holds a name
// beyond ASCII with its query in hex, then opens the same address as a page
// with its query in hex: the desktop's opener (a program of our own on the
// player's search path, which notes what it is handed) gets the address
// with the hexadecimal of the very bytes the download sent, those of the
// code page, not of the UTF-8 the script holds.
TEST_F(Handed_Over, APageWithItsQueryInHexCarriesTheBytesTheDownloadSends) {
  X_Server desktop;
  if (!desktop.Started()) GTEST_SKIP() << "no X server can be started here (Xvfb)";
  Test_Server server({{"/rank", Reply("ok")}});
  Player_Run run;
  run.name = "a page with its query in hex";
  run.folder = folder + "hex_query/";
  std::filesystem::remove_all(run.folder);
  const std::string address = server.Url("/rank?name=あ&score=1");
  Common_Event_List list;
  list.Resize(1);
  list[0].start = 0x23;                                                        // parallel, always
  list[0].commands = {Make_Event_Command(260, {1, 3000001, 4}, {address, ""}), // into a string variable
                      Make_Event_Command(260, {0, -4, 4}, {address, ""}),
                      Make_Event_Command(1000, {1}, {"Handed"}), Make_Event_Command(180, {216000}),
                      Make_Event_Command(Event_Command_End_Code)};
  Game_Dat_Fixture game = Default_Game_Dat();
  game.header.utf8 = false;
  ASSERT_TRUE(Write_Small_Game(run.folder, list, game, Plain_System_Database()));
  std::filesystem::create_directories(run.folder + "bin");
  {
    std::ofstream script(run.folder + "bin/xdg-open");
    script << "#!/bin/sh\nprintf '%s\\n' \"$1\" > '" << run.folder << "opener.handed'\necho $$ > '"
           << run.folder << "opener.pid'\n";
  }
  std::filesystem::permissions(run.folder + "bin/xdg-open", std::filesystem::perms::owner_all);
  run.desk = std::make_unique<X_Desktop>(desktop.Display());
  ASSERT_TRUE(run.desk->Open());
  ASSERT_TRUE(Start_Player(run, desktop.Display()));
  ASSERT_TRUE(run.Click_Until_Running("Handed", Start_Limit))
      << "the script did not run (" << run.looked.Describe() << ")\n"
      << run.File("stderr.txt");
  const Clock::time_point deadline = Clock::now() + Start_Limit;
  run.opener = Opener_Of(run, deadline);
  ASSERT_GT(run.opener, 0) << "the opener did not run\n" << run.File("stderr.txt");
  std::vector<Seen_Request> seen;
  while ((seen = server.Seen()).empty() && Clock::now() < deadline)
    std::this_thread::sleep_for(milliseconds(20));
  ASSERT_EQ(seen.size(), 1u) << "the download did not reach the server";
  // "name=あ&score=1" in Shift-JIS: the download's query and the page's.
  const std::string query = "?6E616D653D82A02673636F72653D31";
  EXPECT_EQ(seen[0].path, "/rank" + query);
  EXPECT_EQ(run.File("opener.handed"), server.Url("/rank") + query + "\n");
  run.Note_Request();
  run.Signal(SIGTERM);
  ASSERT_TRUE(run.Wait_For_End(End_Limit)) << "the player still runs";
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.File("stderr.txt");
  EXPECT_EQ(run.File("Game_ErrorLog.txt"), "") << "nothing reported";
}

// An opener that starts but does not open the page (xdg-open that finds no
// browser ends with status 3) is reported once in the run, at a frame after
// its end, naming the page; the next page it fails on is not reported
// again. One that hands the page on to a browser already running (status
// 0), or that runs the browser in its foreground until the person closes it
// long after (status 1), did open it: nothing is reported. A player for each
// opener, side by side, each on a desktop of its own, with the opener (a
// script of ours) on its search path.
TEST_F(Handed_Over, AnOpenerThatEndsWithoutOpeningThePageIsReportedOnce) {
  enum class Ends { Failing_At_Once, Handing_On, Failing_After_Its_Browser_Ran };
  struct Row {
    Ends ends;
    const char* name;
  };
  const Row rows[] = {
      {Ends::Failing_At_Once, "the opener finds no browser and ends with status 3, for two pages"},
      {Ends::Handing_On, "the opener hands the pages to a browser already running and ends with status 0"},
      {Ends::Failing_After_Its_Browser_Ran,
       "the opener runs the browser in its foreground, closed after 12 s with status 1"},
  };
  const std::string first = "https://example.invalid/first", second = "https://example.invalid/second";
  struct Run : Player_Run {
    const Row* row = nullptr;
    // The pid each opener noted (its page's last part names it), once it has.
    pid_t Opener_For(const std::string& page) const {
      const std::string text = File("opener." + page.substr(page.rfind('/') + 1));
      return text.find('\n') != std::string::npos ? pid_t(std::atoi(text.c_str())) : 0;
    }
    size_t Reports() const {
      const std::string log = File("Game_ErrorLog.txt");
      size_t count = 0;
      for (size_t at = log.find("--------------------"); at != std::string::npos;
           at = log.find("--------------------", at + 1))
        ++count;
      return count;
    }
    // Waits until `done` holds; false with the failure when not within
    // `limit` of the player's own time.
    bool Wait_For(const char* what, Clock::duration limit, const std::function<bool()>& done) {
      Machine_Delay since;
      since.Begin(pid);
      if (Holds_Within_Own_Time(since, limit, done)) return true;
      ADD_FAILURE() << name << ": " << what << " did not come (" << since.Describe() << ")\n"
                    << File("stderr.txt");
      return false;
    }
    // Waits until the opener of `page` has run and ended, and the game has
    // played 60 frames since.
    bool Opener_Ended(const std::string& page, Clock::duration limit) {
      pid_t pid = 0;
      if (!Wait_For("the opener", limit, [&] { return (pid = Opener_For(page)) > 0; })) return false;
      opener = pid;
      if (!Wait_For("the opener's end", limit, [&] { return !Opener_Runs(); })) return false;
      opener = -1;
      const int ticks = Ticks();
      return Wait_For("60 frames after the opener's end", Frames_Limit,
                      [&] { return Ticks() >= ticks + Frames_To_Go_On / 10; });
    }
  };
  // The desktops outlive the players' and the test's connections to them.
  std::vector<std::unique_ptr<X_Server>> desktops;
  std::vector<std::unique_ptr<Run>> runs;
  for (const Row& row : rows) {
    auto run = std::make_unique<Run>();
    run->row = &row;
    run->name = row.name;
    run->folder = folder + "ends" + std::to_string(runs.size()) + "/";
    std::filesystem::remove_all(run->folder);
    std::filesystem::create_directories(run->folder + "Ticks");
    Common_Event_List list;
    list.Resize(2);
    list[0].start = 0x23; // parallel, always
    list[0].commands = {Make_Event_Command(1000, {1}, {"Running"}),
                        Make_Event_Command(260, {0, -1}, {first, ""}),
                        Make_Event_Command(1000, {1}, {"Handed"})};
    // Frame after frame until the test's file "Second" is there, then the second page.
    std::vector<Event_Command> second_page = Until_File_Exists(3000001, "Second");
    second_page.insert(second_page.end(), {
                                              Make_Event_Command(260, {0, -1}, {second, ""}),
                                              Make_Event_Command(1000, {1}, {"Handed_Second"}),
                                              Make_Event_Command(180, {216000}),
                                              Make_Event_Command(Event_Command_End_Code),
                                          });
    list[0].commands.insert(list[0].commands.end(), second_page.begin(), second_page.end());
    list[1] = Frame_Counter("Ticks/\\v[0]");
    ASSERT_TRUE(Write_Small_Game(run->folder, list, Default_Game_Dat(), Plain_System_Database()));
    std::filesystem::create_directories(run->folder + "bin");
    {
      std::ofstream script(run->folder + "bin/xdg-open");
      script << "#!/bin/sh\nPATH=/usr/bin:/bin\necho $$ > '" << run->folder << "opener.'\"${1##*/}\"\n";
      switch (row.ends) {
      case Ends::Failing_At_Once:
        script << "echo 'xdg-open: no method available for opening '\"$1\" >&2\nexit 3\n";
        break;
      case Ends::Handing_On: script << "exit 0\n"; break;
      case Ends::Failing_After_Its_Browser_Ran: script << "sleep 12\nexit 1\n"; break;
      }
    }
    std::filesystem::permissions(run->folder + "bin/xdg-open", std::filesystem::perms::owner_all);
    desktops.push_back(std::make_unique<X_Server>());
    if (!desktops.back()->Started()) GTEST_SKIP() << "no X server can be started here (Xvfb)";
    run->desk = std::make_unique<X_Desktop>(desktops.back()->Display());
    ASSERT_TRUE(run->desk->Open());
    ASSERT_TRUE(Start_Player(*run, desktops.back()->Display())) << run->name;
    runs.push_back(std::move(run));
  }
  for (auto& run : runs)
    ASSERT_TRUE(run->Click_Until_Running("Handed", Start_Limit))
        << run->name << ": the script did not run (" << run->looked.Describe() << ")\n"
        << run->File("stderr.txt");
  // The opener that ends failing is reported at a frame after its end: the
  // person answers the report, and the game goes on.
  for (auto& run : runs) {
    if (run->row->ends != Ends::Failing_At_Once) {
      std::ofstream(run->folder + "Second").put('s');
      continue;
    }
    if (!run->Wait_For("the report", Frames_Limit, [&] { return run->Reports() >= 1; })) continue;
    const int ticks = run->Ticks();
    run->Wait_For("a frame after the report's answer", Frames_Limit, [&] {
      run->desk->Tap(run->window, XK_Return);
      return run->Ticks() != ticks;
    });
    std::ofstream(run->folder + "Second").put('s');
  }
  for (auto& run : runs) {
    const auto opener_limit =
        run->row->ends == Ends::Failing_After_Its_Browser_Ran ? seconds(40) : Frames_Limit;
    if (!run->Opener_Ended(first, opener_limit) ||
        !run->Wait_For("the second page", Frames_Limit,
                       [&] { return std::filesystem::exists(run->folder + "Handed_Second"); }) ||
        !run->Opener_Ended(second, opener_limit))
      continue;
    const std::string log = run->File("Game_ErrorLog.txt");
    if (run->row->ends == Ends::Failing_At_Once) {
      EXPECT_EQ(run->Reports(), 1u) << run->name << ":\n" << log;
      EXPECT_NE(log.find("xdg-open"), std::string::npos) << run->name << ":\n" << log;
      EXPECT_NE(log.find(first), std::string::npos) << run->name << ": the report does not name the page\n"
                                                    << log;
      EXPECT_EQ(log.find(second), std::string::npos) << run->name << ": the second page was reported\n"
                                                     << log;
    } else {
      EXPECT_EQ(log, "") << run->name << ": reported";
    }
  }
  for (auto& run : runs) {
    run->Note_Request();
    run->Signal(SIGTERM);
    if (!run->Wait_For_End(End_Limit)) {
      ADD_FAILURE() << run->name << ": the player still runs (" << run->machine.Describe() << ")";
      continue;
    }
    EXPECT_TRUE(WIFEXITED(run->status) && WEXITSTATUS(run->status) == 0) << run->name << "\n"
                                                                         << run->File("stderr.txt");
  }
}
#else
TEST(Handed_Over, TheGameGoesOnWhileAProgramItHandsSomethingToRunsAndEndsWithoutIt) {
  GTEST_SKIP() << "built without Xlib (libx11-dev)";
}
#endif
