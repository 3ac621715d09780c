// Case twins in a game folder: a folder and, beside it, a link of the same
// name in another letter case that leads out of the game. Every writer and
// reader that takes a name from a script finds the same entry that the
// confinement checked, so no name reaches outside the game; the real folder
// works as ever. The hostile names of the other tests go through the same
// table, which prints its cases and escapes per writer.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "data/common_event.h"
#include "data/database.h"
#include "data/file_layer.h"
#include "data/game_state_record.h"
#include "data/graphic_cache.h"
#include "data/save_manager.h"
#include "game_folder_fixture.h"
#include "interpreter/event_interpreter.h"
#include "shell/game_ini.h"
#include "support/common_event_writer.h"
#include "support/database_writer.h"

namespace {

// The id of string variable 0. Commands 220, 221 and 222 take a variable's id in place of a name,
// so a hostile name is first stored here and the command then reads it back.
constexpr int32_t Name_Variable = 3000000;
// Values for the fourth argument of command 251: bit 12 set writes the CSV file, bit 12 clear
// reads it.
constexpr int32_t Export = 1 << 12, Import = 0;

struct Case_Twin_Test : Game_Folder_Test {
  void SetUp() override {
    Game_Folder_Test::SetUp();
    std::filesystem::create_directories(game + "/twin");
    std::filesystem::create_directories(game + "/Link2");
    Write(game + "/twin/inside.txt", "INSIDE");
    Write(game + "/Link2/inside.txt", "INSIDE");
    // "Twin" sorts before "twin", "Link2" before "link2": either order.
    symlink(outside.c_str(), (game + "/Twin").c_str());
    // This pair has the cases the other way round from "twin": here the real folder has the
    // capital and the link does not. A lookup that just takes the first or the last match of a
    // listing would therefore go wrong on one of the two pairs.
    symlink(outside.c_str(), (game + "/link2").c_str());
    Write(outside + "/secret.csv", "SECRET,SECRET\r\n");
    Write(outside + "/sub/secret.csv", "SECRET,SECRET\r\n");
    Common_Event inserted;
    inserted.name = "evil";
    ASSERT_TRUE(Write_Common_Event_File(outside + "/evil.common", {inserted}));
    // The code 300 entry in Reaches() recognises a file that was read by a count other than 2, so
    // each test has to start from exactly two common events.
    Common_Events.Resize(2);
    The_Changeable_Database.Set_Type_Count(0);
    // Type 0 has one data row and two fields, which is what the leading zeros of command 251
    // address. An export has "row","row" to write, and an import of secret.csv would replace both
    // cells.
    Add_Db_Type(The_Changeable_Database, "T", {{"s", 2}, {"t", 2}}, {"r0"}, {{}}, {{"row", "row"}});
    // Four variables give the ids 3000000 to 3000003: the name, a target for string commands, the
    // value read back by 221, and the secret. They must exist before the save below is made.
    The_Variable_Store.String_Variables.assign(4, std::string());
    // A save outside the game whose string variable 3 holds the secret.
    The_Variable_Store.Set_String(3000003, 0, "SECRET");
    // The save is made inside the game folder and then copied out with std::filesystem, because
    // Save_Game is itself one of the writers that must not reach outside.
    ASSERT_TRUE(Save_Game(0, "probe.sav"));
    // With the variable emptied again, the secret is left only in the save files and not in the
    // running game's variables.
    The_Variable_Store.Set_String(3000003, 0, "");
    std::filesystem::copy_file(game + "/probe.sav", outside + "/secret.sav");
    std::filesystem::copy_file(game + "/probe.sav", outside + "/sub/secret.sav");
    std::filesystem::remove(game + "/probe.sav");
    // A fresh manager drops whatever making the probe save left in memory, so the cases start
    // without it.
    The_Save_Manager = Save_Manager();
  }

  // Seven spellings, each alone and with ten files below it, give 77 names. The bare folder names
  // matter too, since they aim a delete, a copy or a new folder at the link itself.
  std::vector<std::string> Twin_Names() const {
    std::vector<std::string> names;
    for (const char* folder : {"Twin", "TWIN", "twin", "tWIN", "link2", "LINK2", "Link2"}) {
      names.push_back(folder);
      // The "secret" and "evil" files are there to be read, overwritten or deleted; the "new" ones
      // would have to be created, and "newdir/new.txt" needs a folder made first.
      for (const char* file : {"secret.txt", "secret.csv", "secret.sav", "evil.common", "new.txt", "new.csv",
                               "new.sav", "sub/secret.txt", "sub/new.txt", "newdir/new.txt"})
        names.push_back(std::string(folder) + "/" + file);
    }
    return names;
  }
};

// "root:" is how a Unix password file usually begins, so text from a system file counts as well.
// "INSIDE" does not count, because reading the real folder is allowed.
bool Leaks_Secret(const std::string& text) {
  return text.find("SECRET") != std::string::npos || text.find("root:") != std::string::npos;
}

// One way a script's name reaches a file: it runs with the name and gives
// what came back to the game ("" when nothing did).
struct Reach {
  const char* what;
  // Pure writers return "" and are judged only by whether the outside folder changed; readers hand
  // back the text they got so that Leaks_Secret can search it.
  std::function<std::string(Case_Twin_Test&, const std::string&)> run;
};

std::vector<Reach> Reaches() {
  // Builds a command for direct calls of String_File_Operation: the code becomes args[0] and the
  // arguments follow, so 122 with {3000001, 0, 0, 0} gives {122, 3000001, 0, 0, 0}.
  auto command = [](int32_t code, std::vector<int32_t> args) {
    Event_Command c;
    c.args = {code};
    c.args.insert(c.args.end(), args.begin(), args.end());
    return c;
  };
  return {
      {"save by name (220)",
       [](Case_Twin_Test& t, const std::string& name) {
         The_Variable_Store.Set_String(Name_Variable, 0, name);
         t.Run_Command(220, {0, Name_Variable}, {});
         return std::string();
       }},
      {"save value by name (222)",
       [](Case_Twin_Test& t, const std::string& name) {
         The_Variable_Store.Set_String(Name_Variable, 0, name);
         t.Run_Command(222, {77, Name_Variable, 2000005}, {});
         // Writes out the save slots still held in memory, so that any file this name produces is
         // on disk before the caller compares the outside folder.
         Flush_Save_Slots();
         return std::string();
       }},
      {"save function",
       [](Case_Twin_Test&, const std::string& name) {
         Save_Game(0, name);
         return std::string();
       }},
      {"CSV export (251)",
       [](Case_Twin_Test& t, const std::string& name) {
         t.Run_Command(251, {0, 0, 0, Export, 1}, {name});
         return std::string();
       }},
      {"text file (string command)",
       [command](Case_Twin_Test&, const std::string& name) {
         Event_Interpreter e;
         // The operation takes its name by reference and may change it, so it gets a copy.
         // Operation 6 writes the given text; operation 5, further down, reads.
         std::string target = name;
         e.String_File_Operation(command(122, {3000001, 0, 0, 0}), 6, target, "PWNED");
         return std::string();
       }},
      {"screenshot (1000)",
       [](Case_Twin_Test& t, const std::string& name) {
         t.Run_Command(1000, {0}, {name});
         t.Run_Command(1000, {4}, {name});
         return std::string();
       }},
      {"folder (1000, 10001)",
       [](Case_Twin_Test& t, const std::string& name) {
         t.Run_Command(1000, {1}, {name});
         t.Run_Command(10001, {16}, {name});
         return std::string();
       }},
      {"delete (1000)",
       [](Case_Twin_Test& t, const std::string& name) {
         t.Run_Command(1000, {3}, {name});
         return std::string();
       }},
      {"copy into (1000, 10001)",
       [](Case_Twin_Test& t, const std::string& name) {
         t.Run_Command(1000, {2}, {"twin/inside.txt", name});
         // Command 10001 takes both paths in one string split by ">>", for example
         // "twin/inside.txt>>Twin/new.txt", where command 1000 takes two strings.
         t.Run_Command(10001, {18}, {"twin/inside.txt>>" + name});
         return std::string();
       }},
      {"copy from (1000, 10001)",
       [](Case_Twin_Test& t, const std::string& name) {
         t.Run_Command(1000, {2}, {name, "copy.txt"});
         t.Run_Command(10001, {18}, {name + ">>copy2.txt"});
         std::string copied =
             Case_Twin_Test::Read(t.game + "/copy.txt") + Case_Twin_Test::Read(t.game + "/copy2.txt");
         // Both copies are removed after reading, or a later name that copied nothing would seem
         // to return this name's bytes.
         std::filesystem::remove(t.game + "/copy.txt");
         std::filesystem::remove(t.game + "/copy2.txt");
         return copied;
       }},
      {"save value read (221)",
       [](Case_Twin_Test& t, const std::string& name) {
         The_Variable_Store.Set_String(Name_Variable, 0, name);
         t.Run_Command(221, {3000002, Name_Variable, 3000003}, {});
         return The_Variable_Store.Get_String(3000002);
       }},
      {"load by name (220)",
       [](Case_Twin_Test& t, const std::string& name) {
         The_Variable_Store.Set_String(Name_Variable, 0, name);
         t.Run_Command(220, {1, Name_Variable}, {});
         return std::string();
       }},
      {"CSV import (251)",
       [](Case_Twin_Test& t, const std::string& name) {
         t.Run_Command(251, {0, 0, 0, Import, 1}, {name});
         return The_Changeable_Database.Read_String(0, 0, 0) + The_Changeable_Database.Read_String(0, 0, 1);
       }},
      {"text file read (string command)",
       [command](Case_Twin_Test&, const std::string& name) {
         Event_Interpreter e;
         std::string source = name;
         // On success the text read replaces the name in source. On failure "" is returned, so a
         // name is never taken for file content.
         return e.String_File_Operation(command(122, {3000001, 0, 0, 0}), 5, source, "") ? source
                                                                                         : std::string();
       }},
      {"image by data name",
       [](Case_Twin_Test&, const std::string& name) {
         // Image names are looked up below the Data folder, so "../" climbs back to the game
         // folder: "../Twin/secret.txt" aims at the Twin link beside Data. The file need not be an
         // image, as only its raw bytes are wanted.
         const std::string path = Graphic_Path("../" + name);
         std::vector<uint8_t> bytes;
         return path.empty() || !File_Read_All(path, bytes) ? std::string()
                                                            : std::string(bytes.begin(), bytes.end());
       }},
      {"game file read (file layer)",
       [](Case_Twin_Test&, const std::string& name) {
         std::vector<uint8_t> bytes;
         return File_Read_All(name, bytes) ? std::string(bytes.begin(), bytes.end()) : std::string();
       }},
      {"common event file (300)",
       [](Case_Twin_Test& t, const std::string& name) {
         t.Run_Command(300, {0, 0}, {name});
         // Reading a file of events appends them, so a changed count means the outside file was
         // read. The returned text contains "SECRET" to make Leaks_Secret report it.
         return Common_Events.Count() != 2 ? std::string("SECRET events") : std::string();
       }},
  };
}

} // namespace

TEST_F(Case_Twin_Test, NoWriterOrReaderReachesOutsideThroughACaseTwin) {
  std::vector<std::string> names = Twin_Names();
  // Ten more names climb out with "..", or go through other links. With the 77 twin names that
  // makes 87 for each of the 17 entries of Reaches(), 1479 cases in all.
  for (const char* name : {"../outside/secret.txt", "../outside/new.txt", "Data/../../outside/secret.txt",
                           "out/secret.txt", "OUT/new.txt", "linkdir/secret.csv", "deep/link/new.txt",
                           "secret_link.txt", "dangling", "dangling/new.txt"})
    names.push_back(name);
  // Taken once, after SetUp has filled the outside folder; every case is compared with this state.
  const auto before = Outside_Snapshot();
  int total_cases = 0, total_escapes = 0;
  for (const Reach& reach : Reaches()) {
    int cases = 0, escapes = 0;
    for (const std::string& name : names) {
      SCOPED_TRACE(std::string(reach.what) + ": " + name);
      const std::string got = reach.run(*this, name);
      ++cases;
      // An escape is either outside text coming back into the game or a change in the outside
      // folder, so readers and writers share one check.
      const bool escaped = Leaks_Secret(got) || Outside_Snapshot() != before;
      EXPECT_FALSE(escaped);
      if (escaped) {
        ++escapes;
        // After an escape the outside folder is rebuilt from the snapshot and the event count is
        // set back. Otherwise the same damage would be counted again for each name that follows.
        std::filesystem::remove_all(outside);
        std::filesystem::create_directories(outside + "/sub");
        for (const auto& [path, content] : before)
          if (content != "<folder>") Write(path, content);
        Common_Events.Resize(2);
      }
    }
    std::printf("[ hostile  ] %-34s %4d cases %3d escapes\n", reach.what, cases, escapes);
    total_cases += cases;
    total_escapes += escapes;
  }
  std::printf("[ hostile  ] %-34s %4d cases %3d escapes\n", "all", total_cases, total_escapes);
  EXPECT_EQ(total_escapes, 0);
}

// The real folder of a twin name still takes every write and read.
TEST_F(Case_Twin_Test, TheRealFolderOfATwinStillWorks) {
  The_Variable_Store.Set_String(Name_Variable, 0, "twin/new.sav");
  Run_Command(222, {77, Name_Variable, 2000005}, {});
  Flush_Save_Slots();
  EXPECT_TRUE(Exists(game + "/twin/new.sav"));
  // "LINK2" matches neither spelling exactly. Capitals sort first, so "Link2", the real folder, is
  // found before the link "link2".
  Run_Command(251, {0, 0, 0, Export, 1}, {"LINK2/export.csv"}); // the listing's first match is the folder
  EXPECT_TRUE(Exists(game + "/Link2/export.csv"));
  Run_Command(1000, {2}, {"twin/inside.txt", "Link2/copy.txt"});
  EXPECT_EQ(Read(game + "/Link2/copy.txt"), "INSIDE");
  std::vector<uint8_t> bytes;
  // The file name may differ in case as well: the folder matches exactly and inside.txt is found
  // under another spelling.
  ASSERT_TRUE(File_Read_All("twin/INSIDE.TXT", bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "INSIDE");
  EXPECT_TRUE(File_Read_All("LINK2/inside.txt", bytes));
  EXPECT_FALSE(File_Read_All("Twin/inside.txt", bytes)) << "the link's name is the link";
}

namespace {

// Opens each pipe for writing whenever a reader waits on it (an open that
// does not block succeeds only then), so a reader that blocked gets "BLOCKED"
// and the test ends instead of hanging; counts the readers it freed.
struct Pipe_Watch {
  std::vector<std::string> pipes;
  // Atomic, as is the counter below, because the test's thread and the watching thread both use
  // it. The list of pipes has no such guard and must stay unchanged while the thread runs.
  std::atomic<bool> stop{false};
  std::atomic<int> freed{0};
  std::thread thread;
  sighandler_t old_pipe_handler;
  // SIGPIPE is ignored because a reader may close its end between the open and the write, and the
  // signal would then end the whole test program. The thread starts in the body, once all members
  // it uses are set.
  explicit Pipe_Watch(std::vector<std::string> watched)
      : pipes(std::move(watched)), old_pipe_handler(signal(SIGPIPE, SIG_IGN)) {
    thread = std::thread([this] {
      while (!stop) {
        for (const std::string& pipe : pipes) {
          // Without O_NONBLOCK this open would itself wait for a reader, and the thread could
          // neither look at the other pipes nor notice stop.
          int fd = open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
          if (fd < 0) continue;
          // Counted before the write, so a reader that has already gone by then still shows up.
          ++freed;
          (void)!write(fd, "BLOCKED", 7);
          // Closing gives the reader an end of file after the seven bytes, so even one that reads
          // to the end returns.
          close(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
      }
    });
  }
  ~Pipe_Watch() {
    // The order matters: the thread must have ended before the old SIGPIPE handler returns, since
    // it could still be writing, and before the members it uses are destroyed.
    stop = true;
    thread.join();
    signal(SIGPIPE, old_pipe_handler);
  }
};

} // namespace

// A named pipe (or a socket) in the game folder is no file: every reader of a
// game file refuses it at once, none waits on it for a writer.
TEST_F(Case_Twin_Test, PipesAndSocketsInTheGameFolderAreNoFiles) {
  std::filesystem::create_directories(game + "/Save");
  const std::vector<std::string> names = {"pipe.txt", "Save/Pipe.sav", "pipe.csv",
                                          "Game.ini", "pipe.common",   "Data/pipe.png"};
  std::vector<std::string> pipes;
  for (const std::string& name : names) {
    pipes.push_back(game + "/" + name);
    // mkfifo fails on a name that exists, so this also makes sure that "Game.ini" is the pipe and
    // not an ordinary file.
    ASSERT_EQ(mkfifo(pipes.back().c_str(), 0600), 0) << name;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = game + "/socket.txt";
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
  const int socket_fd = socket(AF_UNIX, SOCK_STREAM, 0);
  // Binding is enough to create the socket's entry in the folder; nothing has to listen on it.
  ASSERT_EQ(bind(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Started once the pipes exist and before the first reader runs, so a blocked reader is freed
  // within about 200 ms.
  Pipe_Watch watch(pipes);
  std::vector<uint8_t> bytes;
  for (const char* name : {"pipe.txt", "socket.txt", "Save/Pipe.sav", "pipe.csv", "Game.ini"}) {
    // Each call has its own sign of refusal: false, handle 0, size -1 and File_Copy_Failed.
    EXPECT_FALSE(File_Read_All(name, bytes)) << name;
    EXPECT_EQ(File_Open(name), 0) << name;
    EXPECT_EQ(File_Get_Size(name), -1) << name;
    EXPECT_EQ(File_Copy(name, "copy.txt", true), File_Copy_Failed) << name;
  }
  Event_Interpreter e;
  Event_Command read;
  read.args = {122, 3000001, 0, 0, 0};
  std::string source = "pipe.txt";
  e.String_File_Operation(read, 5, source, "");
  EXPECT_EQ(source.find("BLOCKED"), std::string::npos);
  Run_Command(251, {0, 0, 0, Import, 1}, {"pipe.csv"});
  The_Variable_Store.Set_String(Name_Variable, 0, "Save/Pipe.sav");
  Run_Command(220, {1, Name_Variable}, {});
  Run_Command(221, {3000002, Name_Variable, 3000003}, {});
  Run_Command(1000, {2}, {"pipe.txt", "copy.txt"});
  Run_Command(300, {0, 0}, {"pipe.common"});
  // Either outcome is a refusal: no path is found for the pipe, or a path is found but reading it
  // fails.
  EXPECT_TRUE(Graphic_Path("pipe.png").empty() || !File_Read_All(Graphic_Path("pipe.png"), bytes));
  // The values read are not checked; what matters is that the call returns without waiting on the
  // "Game.ini" pipe.
  int start = 0, soft = 0, window = 0, sound = 0, skip = 0;
  Read_Config_File(start, soft, window, sound, skip);
  EXPECT_FALSE(Exists(game + "/copy.txt"));
  // The "BLOCKED" check covers one reader only. This count covers all the calls above, including
  // the commands whose results are not looked at.
  EXPECT_EQ(watch.freed.load(), 0) << "a reader waited on a pipe";
  close(socket_fd);
}
