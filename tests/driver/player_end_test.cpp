// Every way the player ends, whatever it has open at the time, ends it
// through one end: what the shutdown writes is written (Game.ini, and the
// value a script wrote into a save reaches the save's file), and the
// process ends with the status the README gives, without a report of the
// sanitizers (a use of freed memory, undefined behaviour, a leak) and not
// by a signal. The test build's Game executable runs with the leak check
// on, a player on a private X server for each thing it can have open, side
// by side; each is ended the column's way: by its desktop or its terminal
// (the close button, SIGTERM, SIGHUP, its X server's end), or by the game's
// own script once the test makes a file in the game folder (the end-game
// command, a return to the title whose common events are gone, a restart
// whose executable can no longer be run, a load that reads a damaged
// database). A box the ending shows (its report of what it could not read)
// is answered as a person answers it.
#include <gtest/gtest.h>

#if PLAYER_TEST_X11
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "data/game_settings.h"
#include "platform/debug_panel.h"
#include "support/child_processes.h"
#include "support/demo_png.h"
#include "support/demo_sound.h"
#include "support/game_fixture.h"
#include "support/map_writer.h"
#include "support/movie_writer.h"
#include "support/soundfont_writer.h"
#include "support/temporaries.h"

// Xlib last: its macros (None, Status, Bool) would rename the player's words.
#include "driver/real_player.h"

#include <X11/keysym.h>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Of the player's own time from the ending on: one that ends takes a second
// or two, its leak check included; one that does not waits for ever.
constexpr auto End_Limit = seconds(30);

enum class Ending {
  Close,
  Terminate,
  Hang_Up,
  End_Command,
  Display_Lost,
  Title_Without_Events,
  Restart_Without_Exec,
  Load_Of_Damaged_Database
};

// Where the game's script that ends the player runs, once the test makes
// "end_now" in the game folder: outside the game (the desktop or the
// terminal ends it), in a parallel common event, or in an automatic one,
// that is in the main interpreter (a load is refused in a parallel event).
enum class Ending_Script { Outside, Parallel, Main };

struct Ending_Column {
  Ending ending;
  const char* id; // the test's name
  const char* name;
  int status; // the exit status the README gives
  Ending_Script script;
  const char* report = nullptr; // what the player's report of the ending holds, if it makes one
};

const Ending_Column Endings[] = {
    {Ending::Close, "CloseButton", "the close button", 0, Ending_Script::Outside},
    {Ending::Terminate, "SIGTERM", "SIGTERM", 0, Ending_Script::Outside},
    {Ending::Hang_Up, "SIGHUP", "SIGHUP, its terminal closed", 0, Ending_Script::Outside},
    {Ending::End_Command, "EndGameCommand", "the end-game command (175)", 0, Ending_Script::Parallel},
    {Ending::Display_Lost, "DisplayLost", "its X server ended", 1, Ending_Script::Outside},
    {Ending::Title_Without_Events, "TitleReturnWithoutCommonEvents",
     "a return to the title (174) whose CommonEvent.dat is gone", 1, Ending_Script::Parallel},
    {Ending::Restart_Without_Exec, "RestartThatCannotRunItsExecutable",
     "a restart (1001) whose executable lost its permission to run", 1, Ending_Script::Parallel,
     "Permission denied"}, // the exec's error, in the report of the restart that could not be made
    {Ending::Load_Of_Damaged_Database, "LoadOfADamagedDatabase",
     "a load (220) that reads a damaged DataBase.dat", 1, Ending_Script::Main},
};

void PrintTo(const Ending_Column& column, std::ostream* out) { *out << column.name; }

// Where the state's commands run.
enum class Runs_In {
  Main,         // an automatic common event: the main interpreter
  Parallel,     // a parallel common event
  Called,       // a common event the parallel one calls (a child interpreter)
  Map_Parallel, // a parallel page of a map event
};

struct Open_State {
  struct Traits {
    bool fontless = false;         // on a desktop without core fonts: a box is drawn in the window
    bool waits_for_answer = false; // a box or a report: no script runs until it is answered
    bool own_process = false;      // open once the player started a process (its box, an opener)
    bool debug_window = false;     // test play with the debug window
    bool midi = false;             // the game binds the MIDI player, with a soundfont of its own
  };
  const char* name;
  Runs_In runs_in;
  std::vector<Event_Command> commands; // after the save's value
  Traits is = {};
};

// Whether the column's ending can come while the state is open. No script
// runs while a box or a report waits for its answer; a script in the main
// interpreter does not run while the state holds the main interpreter.
bool Happens(const Open_State& state, const Ending_Column& column) {
  if (column.script == Ending_Script::Outside) return true;
  if (state.is.waits_for_answer) return false;
  return !(column.script == Ending_Script::Main && state.runs_in == Runs_In::Main);
}

constexpr int32_t Save_Variable = 2000003; // written into save 1
constexpr int32_t Entered = 3000004;       // the name entry's string
constexpr int32_t Found = 3000005;         // the ending script's look for "end_now"
const std::string Ending_File = "end_now";

std::vector<Event_Command> Ending_Commands(Ending ending) {
  switch (ending) {
  case Ending::End_Command: return {Make_Event_Command(175)};
  case Ending::Title_Without_Events: return {Make_Event_Command(174)};
  case Ending::Restart_Without_Exec: return {Make_Event_Command(1001)};
  case Ending::Load_Of_Damaged_Database:
    return {Make_Event_Command(220, {0, 2}), Make_Event_Command(220, {1, 2})};
  default: return {};
  }
}

// One player of the table.
struct Player : Real_Player {
  const Open_State* state = nullptr;
  int32_t value = 0;                    // what its script writes into the save
  std::unique_ptr<X_Server> own_server; // its desktop
  std::string database, database_bytes; // its DataBase.dat and the bytes it had before the damage

  ~Player() { desk.reset(); } // the test's connection goes before its desktop
};

struct Player_End : Game_Folder_Test, ::testing::WithParamInterface<Ending_Column> {
  std::string film_file;

  // The player's game: its common event 0 marks that it runs, writes the
  // value into save 1 (written to the file when the step ends) and opens
  // the state; the ending's script is common event 1.
  void Write_Game(const Player& run, const Ending_Column& column) {
    const Open_State& state = *run.state;
    const std::string& game = run.folder;
    std::filesystem::remove_all(game);
    std::filesystem::create_directories(game + "Save");
    Common_Event_List list;
    list.Resize(3);
    list[0].start = state.runs_in == Runs_In::Main ? 0x21 : 0x23; // automatic or parallel, always
    list[0].commands = {Make_Event_Command(1000, {1}, {"Running"}),
                        Make_Event_Command(222, {run.value, 1, Save_Variable})};
    switch (state.runs_in) {
    case Runs_In::Main:
    case Runs_In::Parallel:
      list[0].commands.insert(list[0].commands.end(), state.commands.begin(), state.commands.end());
      break;
    case Runs_In::Called:
      list[0].commands.push_back(Make_Event_Command(210, {500000 + 2, 0}));
      list[2].commands = state.commands;
      list[2].commands.push_back(Make_Event_Command(Event_Command_End_Code));
      break;
    case Runs_In::Map_Parallel: list[0].commands.push_back(Make_Event_Command(180, {216000})); break;
    }
    list[0].commands.push_back(Make_Event_Command(Event_Command_End_Code));
    if (column.script != Ending_Script::Outside) {
      list[1].start = column.script == Ending_Script::Main ? 0x21 : 0x23;
      list[1].commands = Until_File_Exists(Found, Ending_File);
      for (const Event_Command& c : Ending_Commands(column.ending)) list[1].commands.push_back(c);
      list[1].commands.push_back(Make_Event_Command(Event_Command_End_Code));
    }
    Game_Dat_Fixture settings = Default_Game_Dat();
    if (state.is.midi) settings.bytes[Byte_Use_Midi] = 1;
    ASSERT_TRUE(Write_Small_Game(game, list, settings,
                                 Maps_System_Database({"MapData/Start.mps", "MapData/Start.mps"}, 1, 2, 3)));
    if (state.runs_in == Runs_In::Map_Parallel) {
      Event_Condition parallel;
      parallel.trigger = 2;
      ASSERT_TRUE(Write_Map_File(game + "Data/MapData/Start.mps",
                                 Map_Of({Event_At(1, 1, 1, state.commands, parallel)})));
    }
    // A user database whose damage the player's check sees (its body's sum
    // is kept in its header), and a changeable database for the save to
    // keep (a save without one cannot be loaded).
    Database user, changeable;
    Add_Db_Type(user, "things", {{"count", 1, 0}, {"name", 2, 0}}, {"one", "two"}, {{1}, {2}},
                {{"a"}, {"b"}});
    Add_Db_Type(changeable, "party", {{"level", 1, 0}}, {"first"}, {{1}}, {{}});
    Db_Write_Options sealed;
    sealed.seeds[2] = 3;
    ASSERT_TRUE(Write_Database_Pair(game, "BasicData/DataBase", user, sealed));
    ASSERT_TRUE(Write_Database_Pair(game, "BasicData/CDataBase", changeable));
    std::filesystem::create_directories(game + "Data/Picture");
    ASSERT_TRUE(Demo_Canvas(64, 64, 0xFFE02020u).Save_Png(game + "Data/Picture/red.png"));
    std::filesystem::copy_file(film_file, game + "Data/Picture/film_loop.ogv");
    std::string failed;
    ASSERT_TRUE(Write_Demo_Sounds(game + "Data/", &failed)) << failed;
    ASSERT_TRUE(Write_Fixture_File(game + "silent.sf2", Silent_Soundfont_Bytes()));
    Write_Held_Opener(game);
  }

  // The column's ending, made for the player.
  void End(Player& run, const Ending_Column& column) {
    switch (column.ending) {
    case Ending::Close:
      run.desk->Press_Close(run.window);
      run.Note_Request(); // the server has passed the close on
      return;
    case Ending::Terminate: run.Note_Request(), run.Signal(SIGTERM); return;
    case Ending::Hang_Up: run.Note_Request(), run.Signal(SIGHUP); return;
    case Ending::Display_Lost:
      run.desk.reset(); // the test's own connection goes first
      run.own_server.reset();
      run.Note_Request();
      return;
    case Ending::Title_Without_Events:
      std::filesystem::remove(run.folder + "Data/BasicData/CommonEvent.dat");
      break;
    case Ending::Restart_Without_Exec:
      // The running executable can no longer be run: its exec fails (EACCES).
      std::filesystem::permissions(run.folder + "Game",
                                   std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
      break;
    case Ending::Load_Of_Damaged_Database: {
      run.database = run.folder + "Data/BasicData/DataBase.dat";
      run.database_bytes = Read_Fixture_File(run.database);
      std::string damaged = run.database_bytes;
      damaged[damaged.size() / 2] ^= 0x01; // a byte of its body
      ASSERT_TRUE(Write_Fixture_File(run.database, damaged));
      break;
    }
    default: break;
    }
    run.Note_Request();
    ASSERT_TRUE(Write_Fixture_File(run.folder + Ending_File, "e"));
  }

  void Run_Column(const Ending_Column& column, const std::vector<Open_State>& states) {
    std::vector<std::unique_ptr<Player>> runs;
    for (size_t row = 0; row < states.size(); ++row) {
      const Open_State& state = states[row];
      if (!Happens(state, column)) continue;
      auto run = std::make_unique<Player>();
      run->state = &state;
      run->name = std::string(state.name) + ", " + column.name;
      run->folder = folder + "player" + std::to_string(row) + "/";
      run->value = 100 + int32_t(row) * 16 + int32_t(column.ending);
      Write_Game(*run, column);
      if (HasFatalFailure()) return;
      // A desktop of its own, where its window has the focus.
      run->own_server =
          std::make_unique<X_Server>(state.is.fontless ? X_Fonts::Built_In_Only : X_Fonts::Installed);
      if (!run->own_server->Started()) GTEST_SKIP() << "no X server can be started here (Xvfb)";
      run->desk = std::make_unique<X_Desktop>(run->own_server->Display());
      ASSERT_TRUE(run->desk->Open()) << run->name;
      runs.push_back(std::move(run));
    }
    // Every game is made before the first player starts, and they start together.
    for (auto& run : runs) {
      Player_Start how;
      how.folder = run->folder;
      how.display = run->own_server->Display();
      how.leak_check = true;
      if (run->state->is.debug_window) how.arguments = {"Test_Of_Main", "Use_Debug_Window"};
      if (run->state->is.midi) how.extra_environment = {{"PLAYER_SOUNDFONT", run->folder + "silent.sf2"}};
      if (column.ending == Ending::Restart_Without_Exec) {
        // A copy of the executable of its own, whose permission the test takes.
        how.program = run->folder + "Game";
        std::filesystem::copy_file(GAME_EXECUTABLE, how.program);
      }
      ASSERT_TRUE(run->Start(how)) << run->name;
    }
    for (auto& run : runs) {
      ASSERT_TRUE(run->Click_Until_Running("Running", seconds(90)))
          << run->name << ": the game's script did not run (" << run->looked.Describe() << ")\n"
          << run->File("stderr.txt");
      const Clock::time_point start_limit = Clock::now() + seconds(90);
      if (run->state->is.debug_window)
        ASSERT_NE(run->desk->Window_Of(run->pid, start_limit, Debug_Panel_Width), 0u)
            << run->name << ": no debug window";
      if (run->state->is.own_process) {
        while (Children_Of(run->pid).empty() && Clock::now() < start_limit)
          std::this_thread::sleep_for(milliseconds(20));
        ASSERT_FALSE(Children_Of(run->pid).empty()) << run->name << ": the player started no process";
      }
      // The start wrote Game.ini; only the end writes it again.
      std::filesystem::remove(run->folder + "Game.ini");
    }
    // Time for the states to open: the entry, the box, the download's request.
    std::this_thread::sleep_for(milliseconds(700));
    for (auto& run : runs)
      ASSERT_FALSE(run->Ended_By_Itself())
          << run->name << ": the player ended by itself with status " << run->status << "\n"
          << run->File("stderr.txt");

    // Ended one after another.
    for (auto& run : runs) {
      End(*run, column);
      if (HasFatalFailure()) return;
      Clock::time_point next_look = Clock::now();
      run->Wait_For_End(End_Limit, [&] {
        if (!run->desk || Clock::now() < next_look) return;
        for (Window box : run->desk->Boxes_Over(run->window)) run->desk->Tap(box, XK_Return);
        next_look = Clock::now() + milliseconds(300);
      });
    }
    for (auto& run : runs) {
      std::filesystem::remove(run->folder + "opener_holds");
      if (!run->database.empty()) ASSERT_TRUE(Write_Fixture_File(run->database, run->database_bytes));
      if (!run->ended) {
        ADD_FAILURE() << run->name << ": the player still runs (" << run->machine.Describe() << ")\n"
                      << run->File("stderr.txt");
        continue;
      }
      const std::string err = run->File("stderr.txt");
      const std::string shown = err.size() > 6000 ? err.substr(0, 6000) + "\n[...]" : err;
      EXPECT_FALSE(WIFSIGNALED(run->status))
          << run->name << ": killed by signal " << WTERMSIG(run->status) << "\n"
          << shown;
      EXPECT_TRUE(WIFEXITED(run->status) && WEXITSTATUS(run->status) == column.status)
          << run->name << ": ended with status " << (WIFEXITED(run->status) ? WEXITSTATUS(run->status) : -1)
          << ", not " << column.status << "\n"
          << shown;
      for (const char* report : {"Sanitizer", "runtime error:"})
        EXPECT_EQ(err.find(report), std::string::npos) << run->name << ": a report of the sanitizers\n"
                                                       << shown;
      if (column.report)
        EXPECT_NE((err + run->File("Game_ErrorLog.txt")).find(column.report), std::string::npos)
            << run->name << ": no report of the ending holds \"" << column.report << "\"\n"
            << shown;
      EXPECT_NE(run->File("Game.ini").find("Start=0\r\n"), std::string::npos)
          << run->name << ": Game.ini was not written at the end";
      EXPECT_EQ(Read_Saved_Number(run->folder, 1, Save_Variable), run->value)
          << run->name << ": the value written into the save did not reach its file";
      EXPECT_EQ(Temporaries_In(run->folder), std::vector<std::string>{})
          << run->name << ": a write the end cut short left its temporary";
    }
  }
};

} // namespace

// Left out, as they cannot happen: no script runs while a box (the desktop's,
// or one drawn in the window) or a report waits for its answer, so the
// script's endings do not come there; and a load is refused in a parallel
// event, so the load of the damaged database runs in the main interpreter,
// which does not reach it while the state holds the main interpreter (a
// name entry, a message or a choice there).
TEST_P(Player_End, WhateverIsOpenTheEndWritesItsFilesAndEndsWithoutASanitizerReport) {
  const Ending_Column& column = GetParam();
  Silent_Server silent;
  Movie_Fixture film;
  film.frame_count = 60;
  film_file = folder + "film_loop.ogv";
  ASSERT_TRUE(Write_Movie_File(film_file, film));

  // An hour of frames: the game goes on meanwhile, and so do its other scripts.
  const Event_Command long_wait = Make_Event_Command(180, {216000});
  const Event_Command entry = Make_Event_Command(122, {Entered, 3, 11}); // a name of up to 11 letters
  const Event_Command box = Make_Event_Command(106, {}, {"MessageBox:Saved."});
  auto play = [](int kind, const char* file, int indent = 0) {
    return Make_Event_Command(140, {(kind << 4) | (2 << 24), 0, 0, 0, 0, 0, 0}, {file}, indent);
  };
  const std::vector<Open_State> states = {
      {"a name entry in the main interpreter", Runs_In::Main, {entry}},
      {"a name entry in a parallel common event", Runs_In::Parallel, {entry}},
      {"a name entry in a common event a parallel one called", Runs_In::Called, {entry}},
      {"a name entry in a map event's parallel page", Runs_In::Map_Parallel, {entry}},
      {"a message waiting for its key", Runs_In::Main, {Make_Event_Command(101, {}, {"Press a key"})}},
      {"a choice", Runs_In::Main, {Make_Event_Command(102, {3}, {"Tea", "Water", "Milk"})}},
      {"pictures and string pictures shown",
       Runs_In::Parallel,
       {Make_Event_Command(150, {0, 1, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0}, {"Picture/red.png"}),
        Make_Event_Command(150, {2 << 4, 2, 0, 1, 1, 1, 255, 0, 80, 100, 0, 0, 0x646464, 0}, {"Hello"}),
        long_wait}},
      {"a movie playing",
       Runs_In::Parallel,
       {Make_Event_Command(150, {0, 1, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0}, {"Picture/film_loop.ogv"}),
        Make_Event_Command(180, {600})}},
      {"music and sound effects playing",
       Runs_In::Parallel,
       {play(0, "BGM/village.ogg"), Make_Event_Command(170), play(2, "SE/decision.wav", 1),
        Make_Event_Command(180, {5}, {}, 1), play(2, "SE/cursor.wav", 1), Make_Event_Command(180, {5}, {}, 1),
        Make_Event_Command(498)}},
      {"MIDI music playing, on the synthesiser's own thread",
       Runs_In::Parallel,
       {play(0, "BGM/house.mid"), long_wait},
       {.midi = true}},
      {"a download waiting for an answer",
       Runs_In::Parallel,
       {Make_Event_Command(260, {2, 0}, {silent.Url("/news.txt"), "news.txt"})}},
      {"the desktop's opener of a page still running",
       Runs_In::Parallel,
       {Make_Event_Command(260, {0, -1}, {"http://example.invalid/", ""}), long_wait},
       {.own_process = true}},
      {"the debug window open in test play", Runs_In::Parallel, {long_wait}, {.debug_window = true}},
      {"a box drawn in the window", Runs_In::Parallel, {box}, {.fontless = true, .waits_for_answer = true}},
      {"the desktop's box", Runs_In::Parallel, {box}, {.waits_for_answer = true, .own_process = true}},
      {"a report waiting in the window",
       Runs_In::Parallel,
       {Make_Event_Command(150, {0, 1, 0, 1, 1, 1, 255, 0, 0, 100, 0, 0}, {"Picture/missing.png"})},
       {.waits_for_answer = true}},
  };
  Run_Column(column, states);
}

INSTANTIATE_TEST_SUITE_P(Every_Ending, Player_End, ::testing::ValuesIn(Endings),
                         [](const ::testing::TestParamInfo<Ending_Column>& info) { return info.param.id; });
#else
TEST(Player_End, WhateverIsOpenTheEndWritesItsFilesAndEndsWithoutASanitizerReport) {
  GTEST_SKIP() << "built without Xlib (libx11-dev)";
}
#endif
