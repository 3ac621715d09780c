// The save cache when the strings' total is nearly full: a menu that reads
// one value of each of eight saves every step (then the step's flush), each
// save's changeable database keeping a string of 4 MB, while the running
// game's strings leave room for six and a half of their records. Its anchor
// is the same menu reading one such save, with room for half its record:
// each step reads that save from its file (read whole, checked, its record
// made and let go), so a step of the eight costs as many anchors as it reads
// saves from their files.
//
// A menu that has read 64 small saves, reading eight of them each step from
// memory, beside the same step after the game wrote a file elsewhere in the
// game folder (the write path tells the cache of it, and the cache's next
// use judges whether the change lands on a save it knows).
//
// A step of 300 value writes (222) into save 1, with the cache holding 8 or
// 64 saves, each write after a line appended to a log in the game folder,
// beside its anchor, the same writes without the appends. Each write then
// looks at the change, and at where each save lies; the step's flush writes
// save 1, so at every look the save folder changed a moment ago (by the
// player's own write).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "data/database.h"
#include "data/database_files.h"
#include "data/file_layer.h"
#include "data/game_state_record.h"
#include "data/save_file.h"
#include "data/save_manager.h"
#include "interpreter/event_interpreter.h"
#include "pictures/screen_state.h"
#include "shell/game_paths.h"
#include "shell/globals.h"
#include "shell/runtime_state.h"
#include "support/database_writer.h"
#include "support/event_writer.h"
#include "variables/variable_store.h"

namespace {

constexpr int Saves = 8;
constexpr size_t Save_String = 4000000;
constexpr int Menu_Saves = 64;

// A game folder whose databases have one type with one string, and `saves`
// saves of a game of 100 variables whose changeable database keeps a string
// of `string_bytes` there.
struct Saves_Folder {
  std::string folder;
  explicit Saves_Folder(int saves = Saves, size_t string_bytes = Save_String) {
    Reset_World();
    folder =
        (std::filesystem::temp_directory_path() / ("bench_save_cache_" + std::to_string(getpid()))).string() +
        "/";
    std::filesystem::create_directories(folder + "Data/BasicData");
    File_Set_Game_Folder(folder);
    The_Game_Paths.exe_folder = folder;
    The_Game_Paths.data_folder = "Data/";
    Database database;
    Add_Db_Type(database, "A", {{"s", 2, 0}}, {"r0"}, {{}}, {{""}});
    for (const char* name : {"BasicData/DataBase", "BasicData/SysDataBase", "BasicData/CDataBase"})
      Write_Database_Pair(folder, name, database);
    Load_Databases(false);
    std::filesystem::create_directories(folder + "Save");
    Save_Manager writer;
    for (int slot = 1; slot <= saves; ++slot) {
      const std::string path = Save_Full_Path(Save_File_Name(slot, "Save/SaveData"));
      Game_State_Record& record = writer.Entry(Save_Key(path));
      record.changeable_database = The_Changeable_Database;
      record.variable_store.Variable_Sets[0].assign(100, 0);
      record.changeable_database.Write_String(0, 0, 0, std::string(string_bytes, 's'));
      writer.loaded.insert(Save_Key(path));
      Write_Save_File(writer, false, path);
    }
    The_Save_Manager = Save_Manager();
  }
  ~Saves_Folder() {
    Reset_World();
    std::filesystem::remove_all(folder);
  }
};

// Argument 0: the saves the menu reads each step; argument 1: the room the
// running game's strings leave, in halves of a save's record.
void Menu_Step(benchmark::State& state) {
  Saves_Folder saves;
  const int read_each_step = int(state.range(0));
  size_t running = Held_Strings_Limit - size_t(state.range(1)) * (Save_String / 2);
  for (int32_t id = 3000000; running > 0; ++id) {
    const size_t bytes = std::min(running, size_t(16000000));
    The_Variable_Store.Set_String(id, 0, std::string(bytes, 'x'));
    running -= bytes;
  }
  int32_t read = 0;
  for (auto _ : state) {
    read = 0;
    for (int slot = 1; slot <= read_each_step; ++slot)
      read += Read_Save_Number(slot, 9000024, "Save/SaveData");
    Flush_Save_Slots();
  }
  if (read != read_each_step) state.SkipWithError("a save was not read");
  if (int(The_Save_Manager.loaded.size()) != std::min(read_each_step, int(state.range(1)) / 2))
    state.SkipWithError("the cache keeps another number of saves");
}

} // namespace

// The anchor: one save read each step, with room for half its record.
BENCHMARK(Menu_Step)->Args({1, 1})->Args({Saves, 13})->Unit(benchmark::kMillisecond);

// Argument 0: whether a file elsewhere in the game folder was written before
// the reads (1) or not (0, the anchor).
void Menu_Step_After_A_Write(benchmark::State& state) {
  Saves_Folder saves(Menu_Saves, 16);
  for (int slot = 1; slot <= Menu_Saves; ++slot) Read_Save_Number(slot, 9000024, "Save/SaveData");
  // What the write path tells the cache of a file it wrote: its on-disk path.
  const std::string written = File_Write_Location(saves.folder + "Text.txt");
  int32_t read = 0;
  for (auto _ : state) {
    if (state.range(0)) Note_Changed_File(written, false);
    read = 0;
    for (int slot = 1; slot <= Saves; ++slot) read += Read_Save_Number(slot, 9000024, "Save/SaveData");
    Flush_Save_Slots();
  }
  if (read != Saves) state.SkipWithError("a save was not read");
  if (int(The_Save_Manager.loaded.size()) != Menu_Saves) state.SkipWithError("the cache let a save go");
}

BENCHMARK(Menu_Step_After_A_Write)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Argument 0: the saves the cache holds; argument 1: whether a line is
// appended to the log before each value write (1) or not (0, the anchor).
void Value_Writes_Step(benchmark::State& state) {
  constexpr int Writes = 300;
  constexpr int32_t Value = 2000005, Written = 44;
  const int held = int(state.range(0));
  Saves_Folder saves(held, 16);
  for (int slot = 1; slot <= held; ++slot) Read_Save_Number(slot, 9000024, "Save/SaveData");
  The_Runtime_State.scene_index = 1;
  Event_Interpreter& main = The_Screen_State.main_interpreter;
  main.Own_Commands = {Make_Event_Command(222, {Written, 1, Value}),
                       Make_Event_Command(Event_Command_End_Code)};
  const std::string log = saves.folder + "Log.txt";
  for (auto _ : state) {
    for (int i = 0; i < Writes; ++i) {
      if (state.range(1)) File_Append(log, "a line of the game's log\n");
      main.Start(&main.Own_Commands, -1, -1);
      main.Run();
    }
    Flush_Save_Slots();
  }
  if (Read_Save_Number(1, Value, "Save/SaveData") != Written)
    state.SkipWithError("the value was not written");
  if (int(The_Save_Manager.loaded.size()) != held) state.SkipWithError("the cache let a save go");
  if (!The_Save_Manager.dirty.empty()) state.SkipWithError("the save was not written");
}

BENCHMARK(Value_Writes_Step)
    ->Args({Saves, 0})
    ->Args({Saves, 1})
    ->Args({Menu_Saves, 0})
    ->Args({Menu_Saves, 1})
    ->Unit(benchmark::kMicrosecond);
