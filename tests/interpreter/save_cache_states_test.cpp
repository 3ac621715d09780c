// The save cache's states against what a game does to a save, one cell of a
// table each. Every state a slot can be in is reached through scripts and
// the game step (saves, reads and value writes, a damaged or foreign file, a
// read or a write the system refused), then one operation runs in a step of
// its own (a download goes on over the next steps, on the worker). A cell
// says what the next read of the slot gives, what its file holds once the
// steps have flushed it, and which reports came; the other save, which the
// copies, downloads and loads read, never changes.
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "data/database_files.h"
#include "data/game_settings.h"
#include "data/save_file.h"
#include "data/save_manager.h"
#include "driver/game_step.h"
#include "interpreter_harness.h"
#include "map/current_map.h"
#include "map/map_screen.h"
#include "save_game_fixture.h"
#include "shell/download.h"
#include "shell/game_ini.h"
#include "shell/game_paths.h"
#include "shell/globals.h"
#include "shell/runtime_state.h"
#include "support/data_file_writer.h"
#include "support/database_writer.h"
#include "support/file_faults.h"
#include "support/http_test_server.h"
#include "support/small_game.h"
#include "support/write_step_fault.h"
#include "variables/variable_store.h"

namespace {

// The slot's state when the operation runs.
enum Slot_State {
  No_File,      // a read found no file
  Never_Read,   // a file the cache has not read (a new session)
  Loaded,       // read, nothing changed since
  Changed,      // a value written into it earlier in the operation's step
  Passing,      // read while the running game's strings leave no room to keep it
  Damaged,      // read, found damaged and kept under its name
  Another_Game, // read, another game's and kept under its name
  // A numbered save of the save folder (Save/SaveData01.sav, named by its
  // number), read, found damaged or another game's and renamed aside.
  Damaged_Numbered,
  Another_Game_Numbered,
  Unreadable,    // a read the system refused (no descriptor was left); readable again
  Write_Pending, // a value written whose file the full disk refused
  // Read, then its folder moved by another process to another folder of the
  // game and a link left in its place; the operation names the save through
  // the link, or (By_Target) where the link leads.
  Folder_Linked,
  Folder_Linked_By_Target,
  // Read, then its file moved to another folder of the game and a link left
  // in its place; the operation names the file where the link leads.
  File_Linked_By_Target,
  // Read through its folder, a link to another folder of the game, then the
  // link replaced by that folder.
  Link_Swapped_Out,
  // A value written into it and its file written by the step's flush (the
  // player's own write in its folder), then another process swaps in a
  // link: its file moved to another folder of the game, after a look has
  // read the folder again (the operation names the file where the link
  // leads); or its folder moved, at once after the write.
  Own_Write_Then_File_Linked,
  Own_Write_Then_Folder_Linked,
  State_Count
};
const char* const State_Names[State_Count] = {"NoFile",
                                              "NeverRead",
                                              "Loaded",
                                              "Changed",
                                              "Passing",
                                              "Damaged",
                                              "AnotherGame",
                                              "DamagedNumbered",
                                              "AnotherGameNumbered",
                                              "Unreadable",
                                              "WritePending",
                                              "FolderLinked",
                                              "FolderLinkedByTarget",
                                              "FileLinkedByTarget",
                                              "LinkSwappedOut",
                                              "OwnWriteThenFileLinked",
                                              "OwnWriteThenFolderLinked"};

// What the operation's step does to the slot.
enum Slot_Operation {
  Read,               // 221
  Write,              // 222
  Save,               // 220 save of the running game
  Load,               // 220 load of the slot
  Copy_Onto,          // 1000 kind 2 of the other save onto it
  Copy_Onto_Extended, // 10001 sub-code 18, the same
  Copy_From,          // 1000 kind 2 of it onto a third file
  Remove,             // 1000 kind 3
  Written_Over,       // 122 writes a text file over it
  Downloaded,         // 260 downloads the other save over it; the worker writes it as the game runs
  Downloaded_Zipped,  // 260 downloads a zip archive of the other save under its name, unpacked alike
  Flush,              // nothing but the step's flush
  Load_Other,         // 220 load of the other save: the cache empties
  Operation_Count
};
const char* const Operation_Names[Operation_Count] = {
    "Read",     "Write",  "Save",        "Load",       "CopyOnto",         "CopyOntoExtended",
    "CopyFrom", "Remove", "WrittenOver", "Downloaded", "DownloadedZipped", "Flush",
    "LoadOther"};

// Variable 5 in each game: the slot's save, the other save, a value write,
// the save of the running game, the running game, a value written earlier in
// the step, the value whose write failed.
constexpr int32_t Slot_Value = 11, Other_Value = 22, Written = 33, Saved = 44, Running = 55, Earlier = 66,
                  Pending = 77;
// What the slot's file holds besides a game with a value of variable 5.
constexpr int32_t Gone = -1;      // no file under its name
constexpr int32_t As_Before = -2; // the bytes it had before the operation
constexpr int32_t Text = -3;      // the text of the file write

struct Outcome {
  int32_t next_read; // variable 5 as the next 221 of the slot gives it
  int32_t file;      // a value of variable 5, or Gone, As_Before, Text
  int reports;       // in the operation's steps and the next read
};
// The next read and the file give the game of `value`.
constexpr Outcome Holds(int32_t value) { return {value, value, 0}; }
// The next read finds no save; the file is `file`.
constexpr Outcome No_Save(int32_t file, int reports = 0) { return {0, file, reports}; }

// clang-format off
const Outcome Table[State_Count][Operation_Count] = {
  //                 Read                 Write                  Save          Load                   CopyOnto            CopyOntoExtended    CopyFrom             Remove         WrittenOver    Downloaded          DownloadedZipped    Flush                LoadOther
  /* NoFile */      {No_Save(Gone),       Holds(Written),        Holds(Saved), No_Save(Gone),         Holds(Other_Value), Holds(Other_Value), No_Save(Gone, 1),    No_Save(Gone), No_Save(Text), Holds(Other_Value), Holds(Other_Value), No_Save(Gone),       No_Save(Gone)},
  /* NeverRead */   {Holds(Slot_Value),   Holds(Written),        Holds(Saved), Holds(Slot_Value),     Holds(Other_Value), Holds(Other_Value), Holds(Slot_Value),   No_Save(Gone), No_Save(Text), Holds(Other_Value), Holds(Other_Value), Holds(Slot_Value),   Holds(Slot_Value)},
  /* Loaded */      {Holds(Slot_Value),   Holds(Written),        Holds(Saved), Holds(Slot_Value),     Holds(Other_Value), Holds(Other_Value), Holds(Slot_Value),   No_Save(Gone), No_Save(Text), Holds(Other_Value), Holds(Other_Value), Holds(Slot_Value),   Holds(Slot_Value)},
  /* Changed */     {Holds(Earlier),      Holds(Written),        Holds(Saved), Holds(Earlier),        Holds(Other_Value), Holds(Other_Value), Holds(Earlier),      No_Save(Gone), No_Save(Text), Holds(Other_Value), Holds(Other_Value), Holds(Earlier),      Holds(Earlier)},
  /* Passing */     {Holds(Slot_Value),   Holds(Written),        Holds(Saved), Holds(Slot_Value),     Holds(Other_Value), Holds(Other_Value), Holds(Slot_Value),   No_Save(Gone), No_Save(Text), Holds(Other_Value), Holds(Other_Value), Holds(Slot_Value),   Holds(Slot_Value)},
  /* Damaged */     {No_Save(As_Before),  No_Save(As_Before, 1), Holds(Saved), No_Save(As_Before, 1), Holds(Other_Value), Holds(Other_Value), No_Save(As_Before),  No_Save(Gone), No_Save(Text), Holds(Other_Value), Holds(Other_Value), No_Save(As_Before),  No_Save(As_Before, 1)},
  /* AnotherGame */ {No_Save(As_Before),  No_Save(As_Before, 1), Holds(Saved), No_Save(As_Before, 1), Holds(Other_Value), Holds(Other_Value), No_Save(As_Before),  No_Save(Gone), No_Save(Text), Holds(Other_Value), Holds(Other_Value), No_Save(As_Before),  No_Save(As_Before, 1)},
  /* DamagedNumbered */
                    {No_Save(Gone),       Holds(Written),        Holds(Saved), No_Save(Gone),         Holds(Other_Value), Holds(Other_Value), No_Save(Gone, 1),    No_Save(Gone), No_Save(Text), Holds(Other_Value), Holds(Other_Value), No_Save(Gone),       No_Save(Gone)},
  /* AnotherGameNumbered */
                    {No_Save(Gone),       Holds(Written),        Holds(Saved), No_Save(Gone),         Holds(Other_Value), Holds(Other_Value), No_Save(Gone, 1),    No_Save(Gone), No_Save(Text), Holds(Other_Value), Holds(Other_Value), No_Save(Gone),       No_Save(Gone)},
  /* Unreadable */  {Holds(Slot_Value),   Holds(Written),        Holds(Saved), Holds(Slot_Value),     Holds(Other_Value), Holds(Other_Value), Holds(Slot_Value),   No_Save(Gone), No_Save(Text), Holds(Other_Value), Holds(Other_Value), Holds(Slot_Value),   Holds(Slot_Value)},
  /* WritePending */{Holds(Pending),      Holds(Written),        Holds(Saved), Holds(Pending),        Holds(Other_Value), Holds(Other_Value), Holds(Pending),      No_Save(Gone), No_Save(Text), Holds(Other_Value), Holds(Other_Value), Holds(Pending),      Holds(Pending)},
  /* FolderLinked */{Holds(Slot_Value),   Holds(Written),        Holds(Saved), Holds(Slot_Value),     Holds(Other_Value), Holds(Other_Value), Holds(Slot_Value),   No_Save(Gone), No_Save(Text), Holds(Other_Value), Holds(Other_Value), Holds(Slot_Value),   Holds(Slot_Value)},
  /* FolderLinkedByTarget */
                    {Holds(Slot_Value),   Holds(Written),        Holds(Saved), Holds(Slot_Value),     Holds(Other_Value), Holds(Other_Value), Holds(Slot_Value),   No_Save(Gone), No_Save(Text), Holds(Other_Value), Holds(Other_Value), Holds(Slot_Value),   Holds(Slot_Value)},
  // Removed where it leads, the link leads nowhere: the next read refuses
  // its name (the variable keeps -1).
  /* FileLinkedByTarget */
                    {Holds(Slot_Value),   Holds(Written),        Holds(Saved), Holds(Slot_Value),     Holds(Other_Value), Holds(Other_Value), Holds(Slot_Value),   {-1, Gone, 1},    No_Save(Text), Holds(Other_Value), Holds(Other_Value), Holds(Slot_Value),   Holds(Slot_Value)},
  /* LinkSwappedOut */
                    {Holds(Slot_Value),   Holds(Written),        Holds(Saved), Holds(Slot_Value),     Holds(Other_Value), Holds(Other_Value), Holds(Slot_Value),   No_Save(Gone), No_Save(Text), Holds(Other_Value), Holds(Other_Value), Holds(Slot_Value),   Holds(Slot_Value)},
  /* OwnWriteThenFileLinked */
                    {Holds(Slot_Value),   Holds(Written),        Holds(Saved), Holds(Slot_Value),     Holds(Other_Value), Holds(Other_Value), Holds(Slot_Value),   {-1, Gone, 1},    No_Save(Text), Holds(Other_Value), Holds(Other_Value), Holds(Slot_Value),   Holds(Slot_Value)},
  /* OwnWriteThenFolderLinked */
                    {Holds(Slot_Value),   Holds(Written),        Holds(Saved), Holds(Slot_Value),     Holds(Other_Value), Holds(Other_Value), Holds(Slot_Value),   No_Save(Gone), No_Save(Text), Holds(Other_Value), Holds(Other_Value), Holds(Slot_Value),   Holds(Slot_Value)},
};
// clang-format on

// String variables: the names of the slot, the other save and the copy, the
// text of the file write, the name the operation gives the slot; 1 to 16
// hold the running game's long strings.
constexpr int32_t Slot_Name = 3000020, Other_Name = 3000021, Copy_Name = 3000022, Text_Variable = 3000023,
                  Acted_Name = 3000024;
constexpr int32_t Value = 2000005, Next_Read = 2000006;
constexpr int32_t Long_Variable = 3000001, Long_Cell = 1100000001; // the cell: row 0's string
const std::string Written_Text = "overwritten";

struct Save_Cache_Table : Save_Game_Test {
  Map_Screen screen;
  std::string slot, other, copy, kept; // relative to the game folder
  std::string acted;                   // the slot's name in the operation
  Slot_State state = No_File;
  Slot_Operation operation = Read;
  std::string old_folder, old_data_path, old_proxy;
  std::unique_ptr<Test_Server> server; // the downloads' server
  std::atomic<bool> answer{false};     // it answers once the operation's step is over

  void SetUp() override {
    Save_Game_Test::SetUp();
    // The common events are read from the working folder, the maps from the
    // data folder's path.
    old_folder = std::filesystem::current_path().string();
    std::filesystem::current_path(folder.path);
    old_data_path = The_Game_Paths.data_folder_path;
    The_Game_Paths.data_folder_path = folder.path + "/Data/";
    // A game whose maps read one empty map and whose saves hold a changeable
    // database of one type; a fresh game has the running game's 100 normal
    // variables.
    ASSERT_TRUE(Write_Small_Game(folder.path + "/", {}, Default_Game_Dat(), Plain_System_Database(100)));
    Database changeable;
    Add_Db_Type(changeable, "A", {{"n", 1, 3}, {"s", 2, 0}}, {"r0"}, {{1}}, {{"x"}});
    ASSERT_TRUE(Write_Database_Pair(folder.path, "BasicData/CDataBase", changeable));
    Load_Databases(false);
    The_Variable_Store = Variable_Store();
    The_Variable_Store.screen_state = &The_Screen_State;
    The_Variable_Store.Variable_Sets[0].assign(100, 0);
    The_Variable_Store.String_Variables.assign(25, std::string());
    The_Current_Map.map_id = 0;
    The_Runtime_State.target_map = 0;
    screen.frame_loop.draw_flag = 0;
    old_proxy = The_Config_Settings.Proxy;
    The_Config_Settings.Proxy = "NO";
  }
  bool Numbered() const { return state == Damaged_Numbered || state == Another_Game_Numbered; }
  // The cell the next steps run; its names go into the string variables at
  // the next Names(). Damaged and foreign saves keep their names outside the
  // save folder; in it they are renamed aside.
  void Use(Slot_State cell_state, Slot_Operation cell_operation) {
    state = cell_state, operation = cell_operation;
    slot = Numbered() ? "Save/SaveData01.sav" : "UserData/Slot.sav";
    other = "UserData/Other.sav", copy = "UserData/Copy.sav", kept = "UserData/Kept.sav";
    const bool by_target = state == Folder_Linked_By_Target || state == File_Linked_By_Target ||
                           state == Own_Write_Then_File_Linked || state == Own_Write_Then_Folder_Linked;
    acted = by_target ? "Moved/Slot.sav" : slot;
  }
  // Where the save, load and value commands take the slot from: its number,
  // or the string variable of its name; in the operation, of the name it
  // gives the slot.
  int32_t Slot_Where() const { return Numbered() ? 1 : Slot_Name; }
  int32_t Acted_Where() const { return Numbered() ? 1 : Acted_Name; }

  void TearDown() override {
    server.reset();
    The_Config_Settings.Proxy = old_proxy;
    The_Game_Paths.data_folder_path = old_data_path;
    std::filesystem::current_path(old_folder);
    Save_Game_Test::TearDown();
  }

  // One game step that runs the script in the main interpreter.
  void Step(Script script) {
    Start_Main(script.End());
    Game_Step(screen);
  }
  Script Names() const {
    return Script()
        .Add(122, 0, {Slot_Name, 0, 0}, {slot})
        .Add(122, 0, {Other_Name, 0, 0}, {other})
        .Add(122, 0, {Copy_Name, 0, 0}, {copy})
        .Add(122, 0, {Text_Variable, 0, 0}, {Written_Text})
        .Add(122, 0, {Acted_Name, 0, 0}, {acted});
  }
  // The cache's key of the file the slot's name reached when the slot was
  // read (before any link was swapped in or out).
  std::string read_key;
  std::string File(const std::string& name) const { return Read_Fixture_File(folder / name); }

  // Another process moves `from` to `to` (both relative to the game folder)
  // and leaves a link to it in its place.
  void Move_And_Link(const std::string& from, const std::string& to) {
    const std::filesystem::path moved = folder / to, left = folder / from;
    std::filesystem::create_directories(moved.parent_path());
    std::filesystem::rename(left, moved);
    std::filesystem::create_symlink(std::filesystem::relative(moved, left.parent_path()), left);
  }

  // A read of the slot in a step that writes a file elsewhere in the game
  // folder: the step's flush looks at the change, and at where the slot's
  // save lies.
  Script Read_And_Write_Elsewhere() const {
    return Script()
        .Add(221, 0, {Next_Read, Slot_Where(), Value})
        .Add(122, 0, {Text_Variable, 6 << 8, 0}, {"Note.txt"});
  }

  // The other save, then the slot in its state.
  void Reach_State() {
    if (state == Link_Swapped_Out) {
      std::filesystem::create_directories(folder / "Moved");
      std::filesystem::create_directory_symlink("Moved", folder / "UserData");
    }
    Step(Names().Set(Value, Other_Value).Add(220, 0, {0, Other_Name}));
    read_key = Save_File_Key(Save_Full_Path(slot));
    const Script read_slot = Script().Add(221, 0, {Next_Read, Slot_Where(), Value});
    if (state == No_File) {
      Step(read_slot);
      return;
    }
    Script save = Script().Set(Value, Slot_Value).Add(220, 0, {0, Slot_Where()});
    const std::string title = The_Game_Settings.text_settings[0];
    if (state == Another_Game || state == Another_Game_Numbered)
      The_Game_Settings.text_settings[0] = "Another Game";
    Step(save);
    The_Game_Settings.text_settings[0] = title;
    if (state == Damaged || state == Damaged_Numbered)
      ASSERT_TRUE(Write_Fixture_File(folder / slot, File(slot) + std::string(300, 'x')));
    The_Save_Manager = Save_Manager(); // a new session
    switch (state) {
    case Never_Read: break;
    case Unreadable: {
      No_Free_Descriptors no_descriptors;
      Step(read_slot);
      break;
    }
    case Write_Pending:
      Step(read_slot);
      {
        File_Size_Limit full_disk(16);
        Step(Script().Add(222, 0, {Pending, Slot_Where(), Value}));
      }
      break;
    case Folder_Linked:
    case Folder_Linked_By_Target:
      Step(Read_And_Write_Elsewhere());
      Move_And_Link("UserData", "Moved");
      break;
    case File_Linked_By_Target:
      Step(Read_And_Write_Elsewhere());
      Move_And_Link(slot, acted);
      break;
    case Link_Swapped_Out:
      Step(Read_And_Write_Elsewhere());
      std::filesystem::remove(folder / "UserData");
      std::filesystem::rename(folder / "Moved", folder / "UserData");
      break;
    case Own_Write_Then_File_Linked:
    case Own_Write_Then_Folder_Linked:
      Step(read_slot);
      Step(Script().Add(222, 0, {Slot_Value, Slot_Where(), Value}));
      if (state == Own_Write_Then_File_Linked) {
        Step(Read_And_Write_Elsewhere());
        Move_And_Link(slot, acted);
      } else {
        Move_And_Link("UserData", "Moved");
      }
      break;
    default: Step(read_slot); break;
    }
  }

  // The running game's long strings of the passing row: string variable 1
  // of 15.6 MiB, with a copy in a database string.
  static Script Long_String() {
    return Script().Doubled_Text(Long_Variable, 14).Add(122, 0, {Long_Cell, 1, Long_Variable});
  }
  // 15 more copies in string variables, the database string emptied: the 16
  // strings leave less room than a record of the slot's save takes.
  static Script Fill_The_Total() {
    Script fill = Script().Add(122, 0, {Long_Cell, 0, 0}, {""});
    for (int32_t id = Long_Variable + 1; id <= Long_Variable + 15; ++id)
      fill.Add(122, 0, {id, 1, Long_Variable});
    return fill;
  }

  // The cache holds the slot as the state says.
  void Check_State() const {
    const Save_Manager& cache = The_Save_Manager;
    const std::string& key = read_key;
    const bool loaded = cache.loaded.count(key) > 0, aside = cache.set_aside.count(key) > 0;
    switch (state) {
    case No_File: EXPECT_TRUE(cache.missing.count(key)); break;
    case Never_Read:
    case Passing: EXPECT_TRUE(!loaded && !aside && !cache.missing.count(key)); break;
    case Loaded:
    case Changed:
    case Link_Swapped_Out: EXPECT_TRUE(loaded && cache.dirty.empty()); break;
    case Folder_Linked:
    case Folder_Linked_By_Target:
    case File_Linked_By_Target:
    case Own_Write_Then_File_Linked:
    case Own_Write_Then_Folder_Linked: {
      EXPECT_TRUE(loaded && cache.dirty.empty());
      const bool file = state == File_Linked_By_Target || state == Own_Write_Then_File_Linked;
      EXPECT_TRUE(std::filesystem::is_symlink(folder / (file ? slot : "UserData")));
      break;
    }
    case Damaged:
    case Another_Game: EXPECT_TRUE(aside && !cache.set_aside.at(key).unreadable); break;
    case Damaged_Numbered:
    case Another_Game_Numbered:
      EXPECT_TRUE(cache.missing.count(key) && !aside);
      EXPECT_FALSE(std::filesystem::exists(folder / slot));
      EXPECT_TRUE(
          std::filesystem::exists(folder / (slot + (state == Damaged_Numbered ? ".broken" : ".anotherGame"))))
          << "renamed aside";
      break;
    case Unreadable: EXPECT_TRUE(aside && cache.set_aside.at(key).unreadable); break;
    case Write_Pending: EXPECT_TRUE(loaded && cache.flush_failed.size() == 1); break;
    default: break;
    }
  }

  // The file name of the slot's save, and its folder as the operation names it.
  std::string Slot_File_Name() const { return std::filesystem::path(slot).filename().string(); }
  std::string Slot_Folder() const { return std::filesystem::path(acted).parent_path().string(); }

  Script Operation_Script() const {
    Script script = Script().Set(Value, Running);
    if (state == Changed) script.Add(222, 0, {Earlier, Slot_Where(), Value});
    switch (operation) {
    case Read: script.Add(221, 0, {2000007, Acted_Where(), Value}); break;
    case Write: script.Add(222, 0, {Written, Acted_Where(), Value}); break;
    case Save: script.Set(Value, Saved).Add(220, 0, {0, Acted_Where()}); break;
    case Load: script.Add(220, 0, {1, Acted_Where()}); break;
    case Copy_Onto: script.Add(1000, 0, {2}, {other, acted}); break;
    case Copy_Onto_Extended: script.Add(10001, 0, {18}, {other + ">>" + acted}); break;
    case Copy_From: script.Add(1000, 0, {2}, {acted, copy}); break;
    case Remove: script.Add(1000, 0, {3}, {acted}); break;
    case Written_Over: script.Add(122, 0, {Text_Variable, 6 << 8, 0}, {acted}); break;
    case Downloaded:
      script.Add(260, 0, {0, 0}, {server->Url("/" + Slot_File_Name()), Slot_Folder() + "/"});
      break;
    case Downloaded_Zipped: script.Add(260, 0, {0, -2}, {server->Url("/Slot.zip"), Slot_Folder()}); break;
    case Load_Other: script.Add(220, 0, {1, Other_Name}); break;
    default: break; // a flush is the step's own
    }
    return script;
  }

  // The operation on the slot in its state, and what it left.
  void Run_Cell() {
    SCOPED_TRACE(std::string(State_Names[state]) + " x " + Operation_Names[operation]);
    Check_State();
    errors.reports.clear();
    Run_Operation_And_Check(Table[state][operation]);
  }
  void Run_Operation_And_Check(const Outcome& expected);
  // The downloads' server: the other save, plain and zipped under the slot's
  // name, sent once `answer` is set.
  void Serve_The_Other_Save();
  // Game steps while the download runs on its worker, until it has ended.
  void Step_Until_The_Download_Ends();
};

// The bytes of a zip archive of one file.
std::string Zip_Of(const std::string& folder, const std::string& name, const std::string& bytes) {
  const std::string path = folder + "/Pack.zip";
  zipFile zip = zipOpen64(path.c_str(), 0);
  if (!zip) return "";
  zip_fileinfo info{};
  zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 0);
  zipWriteInFileInZip(zip, bytes.data(), unsigned(bytes.size()));
  zipCloseFileInZip(zip);
  zipClose(zip, nullptr);
  const std::string archive = Read_Fixture_File(path);
  std::filesystem::remove(path);
  return archive;
}

void Save_Cache_Table::Serve_The_Other_Save() {
  const std::string other_bytes = File(other);
  auto once_answered = [this](Test_Server::Route reply) -> Test_Server::Route {
    return [this, reply](int fd, const Seen_Request& request) {
      for (int i = 0; i < 10000 && !answer; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      reply(fd, request);
    };
  };
  answer = false;
  server = std::make_unique<Test_Server>(std::map<std::string, Test_Server::Route>{
      {"/" + Slot_File_Name(), once_answered(Reply(other_bytes, "application/octet-stream"))},
      {"/Slot.zip",
       once_answered(Reply(Zip_Of(folder.path, Slot_File_Name(), other_bytes), "application/zip"))}});
}

void Save_Cache_Table::Step_Until_The_Download_Ends() {
  for (int i = 0; i < 1000 && The_Download_State.busy; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Step(Script());
  }
  ASSERT_FALSE(The_Download_State.busy) << "the download did not end";
}

void Save_Cache_Table::Run_Operation_And_Check(const Outcome& expected) {
  const std::string other_bytes = File(other), slot_before = File(slot);
  // The download lands after the step that started it has written what was
  // written into the slot in that step.
  if (operation == Downloaded || operation == Downloaded_Zipped) Serve_The_Other_Save();
  Step(Operation_Script());
  answer = true;
  Step(Script()); // a load is finished in the step after it
  // A download ends on its worker while the game's steps go on.
  Step_Until_The_Download_Ends();
  if (HasFatalFailure()) return;
  // A load that could read its file runs the game it holds.
  if (operation == Load)
    EXPECT_EQ(Var(5), expected.file >= 0 ? expected.file : Running) << "the running game";
  if (operation == Load_Other) EXPECT_EQ(Var(5), Other_Value) << "the running game";
  // The names again: a load brings the loaded game's strings.
  Step(Names().Set(Next_Read, -1).Add(221, 0, {Next_Read, Slot_Where(), Value}));
  EXPECT_EQ(Var(6), expected.next_read) << "the next read";
  EXPECT_EQ(int(errors.reports.size()), expected.reports)
      << (errors.reports.empty() ? "" : errors.reports[0].All());
  // The slot's file.
  const std::string after = File(slot);
  switch (expected.file) {
  case Gone: EXPECT_FALSE(std::filesystem::exists(folder / slot)); break;
  case As_Before: EXPECT_TRUE(after == slot_before) << "the file changed"; break;
  case Text: EXPECT_EQ(after, Written_Text); break;
  default: {
    Save_Manager reader;
    ASSERT_TRUE(Load_Save_Slot(reader, 0, false, false, slot)) << "no save in the file";
    EXPECT_EQ(reader.Entry(reader.current_file_name).variable_store.Get_Number(Value), expected.file)
        << "the file";
  }
  }
  EXPECT_TRUE(File(other) == other_bytes) << "the other save changed";
  if (operation == Copy_From) {
    EXPECT_EQ(std::filesystem::exists(folder / copy), std::filesystem::exists(folder / slot));
    EXPECT_TRUE(File(copy) == after) << "the copy holds what the slot's file holds";
  }
}

// A cell of every row but the passing one, each in a game of its own.
struct Save_Cache_Cell : Save_Cache_Table, ::testing::WithParamInterface<std::tuple<int, int>> {
  void SetUp() override {
    Save_Cache_Table::SetUp();
    Use(Slot_State(std::get<0>(GetParam())), Slot_Operation(std::get<1>(GetParam())));
  }
};

TEST_P(Save_Cache_Cell, LeavesTheSlotAsTheTableSays) {
  Reach_State();
  if (HasFatalFailure()) return;
  Run_Cell();
}

INSTANTIATE_TEST_SUITE_P(
    Table, Save_Cache_Cell,
    ::testing::Combine(::testing::Values(No_File, Never_Read, Loaded, Changed, Damaged, Another_Game,
                                         Damaged_Numbered, Another_Game_Numbered, Unreadable, Write_Pending,
                                         Folder_Linked, Folder_Linked_By_Target, File_Linked_By_Target,
                                         Link_Swapped_Out, Own_Write_Then_File_Linked,
                                         Own_Write_Then_Folder_Linked),
                       ::testing::Range(0, int(Operation_Count))),
    [](const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
      return std::string(State_Names[std::get<0>(info.param)]) + "_" +
             Operation_Names[std::get<1>(info.param)];
    });

// The passing row, four or five operations a game: the running game's strings
// that fill the total are made once. Before each operation the slot's save
// (a database string of 15.6 MiB) is copied back from a kept copy and read in
// a new session. A load, which runs another game, comes last.
struct Save_Cache_Passing : Save_Cache_Table, ::testing::WithParamInterface<int> {};

const std::vector<Slot_Operation> Passing_Groups[] = {
    {Read, Write, Save, Load},
    {Copy_Onto, Copy_Onto_Extended, Copy_From, Remove},
    {Written_Over, Downloaded, Downloaded_Zipped, Flush, Load_Other},
};

TEST_P(Save_Cache_Passing, LeavesTheSlotAsTheTableSays) {
  const std::vector<Slot_Operation>& operations = Passing_Groups[GetParam()];
  // The other save and the slot's, with its kept copy; then the running
  // game's strings.
  Use(Passing, operations.front());
  Script saves = Long_String();
  const Script names = Names();
  saves.commands.insert(saves.commands.end(), names.commands.begin(), names.commands.end());
  saves.Set(Value, Other_Value)
      .Add(220, 0, {0, Other_Name})
      .Set(Value, Slot_Value)
      .Add(220, 0, {0, Slot_Name})
      .Add(1000, 0, {2}, {slot, kept});
  Step(saves);
  Step(Fill_The_Total());
  for (Slot_Operation operation_now : operations) {
    Use(Passing, operation_now);
    Step(Names().Add(1000, 0, {2}, {kept, slot}));
    The_Save_Manager = Save_Manager(); // a new session
    Step(Script().Add(221, 0, {Next_Read, Slot_Name, Value}));
    Run_Cell();
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Save_Cache_Passing, ::testing::Range(0, 3),
                         [](const ::testing::TestParamInfo<int>& info) {
                           std::string name = "Passing";
                           for (Slot_Operation operation : Passing_Groups[info.param])
                             name += std::string("_") + Operation_Names[operation];
                           return name;
                         });

// A copy of a changed save whose write, which must come before the copy,
// fails at one of its steps: the copy is refused and its target keeps the
// game it held; the save's values are written at the step's flush. Both
// commands report the refused copy, after the save's failure, which is
// reported as a flush reports it.
struct Save_Copy_Of_An_Unwritten_Save : Save_Cache_Table,
                                        ::testing::WithParamInterface<std::tuple<int, int, bool>> {};

TEST_P(Save_Copy_Of_An_Unwritten_Save, RefusesTheCopyAndKeepsItsTarget) {
  const auto [step, error, extended] = GetParam();
  Use(Changed, Copy_From);
  copy = "Backup/Copy.sav"; // a folder of its own: the fault's folder is the slot's only
  Step(Names()
           .Set(Value, Other_Value)
           .Add(220, 0, {0, Other_Name})
           .Set(Value, Slot_Value)
           .Add(220, 0, {0, Slot_Name})
           .Add(1000, 0, {1}, {"Backup"})
           .Add(1000, 0, {2}, {other, copy}));
  The_Save_Manager = Save_Manager(); // a new session
  Step(Script().Add(221, 0, {Next_Read, Slot_Name, Value}));
  ASSERT_EQ(Var(6), Slot_Value);
  const std::string copy_before = File(copy);
  errors.reports.clear();
  Script script = Script().Add(221, 0, {Next_Read, Slot_Name, Value}).Add(222, 0, {Saved, Slot_Name, Value});
  if (extended)
    script.Add(10001, 0, {18}, {slot + ">>" + copy});
  else
    script.Add(1000, 0, {2}, {slot, copy});
  {
    Write_Step_Fault fault("UserData", "Slot.sav", Write_Step(step), error);
    Step(script);
    EXPECT_TRUE(fault.Met()) << "the write met the fault";
  }
  EXPECT_TRUE(File(copy) == copy_before) << "the copy's target changed";
  Save_Manager reader;
  ASSERT_TRUE(Load_Save_Slot(reader, 0, false, false, slot));
  EXPECT_EQ(reader.Entry(reader.current_file_name).variable_store.Get_Number(Value), Saved)
      << "the slot's file";
  ASSERT_EQ(int(errors.reports.size()), 2);
  EXPECT_NE(errors.reports[0].All().find(slot), std::string::npos) << errors.reports[0].All();
  EXPECT_NE(errors.reports[1].All().find(slot + " => " + copy), std::string::npos) << errors.reports[1].All();
  // The copy reads as the game it held.
  Step(Names().Add(221, 0, {Next_Read, Copy_Name, Value}));
  EXPECT_EQ(Var(6), Other_Value);
}

INSTANTIATE_TEST_SUITE_P(Steps, Save_Copy_Of_An_Unwritten_Save,
                         ::testing::Combine(::testing::Range(0, int(Write_Step::Count)),
                                            ::testing::Values(EIO, ENOSPC), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<int, int, bool>>& info) {
                           return std::string(Write_Step_Name(Write_Step(std::get<0>(info.param)))) +
                                  (std::get<1>(info.param) == EIO ? "_EIO" : "_ENOSPC") +
                                  (std::get<2>(info.param) ? "_Extended" : "_FileCommand");
                         });

// A download over a changed save that lands while the step's flush writes
// the save, after the flush has looked at the files changed under the cache:
// the download wins, as it does when it lands before the flush looks. The
// slot's file holds the downloaded game, and the next read gives it.
struct Download_Landing_In_The_Flush : Save_Cache_Table, ::testing::WithParamInterface<int> {};

// The landing: at the game thread's first look at the slot's file once the
// download has begun (the flush's write, which looks for the file before it
// writes), the server answers and the game thread waits for the worker to
// have written the file.
std::thread::id Game_Thread;
std::string Landing_Path;
std::atomic<bool>* Landing_Answer = nullptr;
bool Landed = false;
void Land_The_Download(const std::string& path) {
  // The worker looks at files too: it returns before it reads anything.
  if (std::this_thread::get_id() != Game_Thread || Landed || !The_Download_State.busy || path != Landing_Path)
    return;
  Landed = true;
  *Landing_Answer = true;
  for (int i = 0; i < 10000 && !The_Download_State.finished; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST_P(Download_Landing_In_The_Flush, LeavesTheDownloadedGame) {
  Use(Changed, Slot_Operation(GetParam()));
  Reach_State();
  if (HasFatalFailure()) return;
  Serve_The_Other_Save();
  const std::string other_bytes = File(other);
  errors.reports.clear();
  Game_Thread = std::this_thread::get_id();
  Landing_Path = File_Find_On_Disk(slot);
  Landing_Answer = &answer;
  Landed = false;
  File_Layer_Reach_Hook = &Land_The_Download;
  Step(Operation_Script()); // the earlier value, then the download; the flush
  File_Layer_Reach_Hook = nullptr;
  answer = true;
  ASSERT_TRUE(Landed) << "the download did not land in the flush";
  Step_Until_The_Download_Ends();
  if (HasFatalFailure()) return;
  EXPECT_EQ(The_Download_State.status, 1) << "the download failed";
  Step(Names().Set(Next_Read, -1).Add(221, 0, {Next_Read, Slot_Where(), Value}));
  EXPECT_EQ(Var(6), Other_Value) << "the next read";
  EXPECT_TRUE(File(slot) == other_bytes) << "the slot's file is not the downloaded game";
  EXPECT_TRUE(errors.reports.empty()) << errors.reports.front().All();
}

INSTANTIATE_TEST_SUITE_P(Downloads, Download_Landing_In_The_Flush,
                         ::testing::Values(int(Downloaded), int(Downloaded_Zipped)),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(Operation_Names[info.param]);
                         });

} // namespace
