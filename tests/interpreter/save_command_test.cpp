// The save and load commands: saving by slot and by name, loading (refused
// in parallel events; from a called common event too), single values read
// from and written into save files, and names that would leave the game
// folder.
#include "interpreter_harness.h"
#include "save_game_fixture.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>

#include "../platform/sound_fixtures.h"
#include "catalog/message_catalog.h"
#include "catalog/message_fill.h"
#include "data/common_event.h"
#include "data/database_files.h"
#include "data/file_layer.h"
#include "data/game_settings.h"
#include "data/game_state_record.h"
#include "data/save_file.h"
#include "data/save_manager.h"
#include "driver/full_load.h"
#include "map/current_map.h"
#include "pictures/screen_state.h"
#include "platform/input.h"
#include "shell/download.h"
#include "shell/game_ini.h"
#include "shell/game_paths.h"
#include "shell/globals.h"
#include "shell/run_settings.h"
#include "shell/runtime_state.h"
#include "support/data_file_writer.h"
#include "support/database_writer.h"
#include "support/file_faults.h"
#include "support/http_test_server.h"
#include "support/map_writer.h"
#include "support/termination_request.h"
#include "support/tile_set_writer.h"
#include "support/write_step_fault.h"
#include "variables/variable_store.h"

namespace {

constexpr int32_t Name_Variable = 3000001; // string variable 1 holds file names

struct Save_Command_Test : Save_Game_Test {};

// A save keeps at most 32,000 bytes of a string, in its file and in the
// record the save cache holds. A game of long strings that saves into slot
// after slot can still make as many long strings as before it saved: the
// cut-off parts take no memory.
TEST_F(Save_Command_Test, SavesOfLongStringsKeepOnlyWhatTheFileHolds) {
  constexpr int32_t S1 = 3000001;
  constexpr size_t Long = 1000u << 14; // 16,384,000 bytes: 16 fit the strings' total
  The_Variable_Store.String_Variables.assign(24, std::string());
  // S1 := 1,000 letters doubled 14 times; S2..S5 := S1.
  Script build;
  build.Doubled_Text(S1, 14);
  for (int32_t id = S1 + 1; id <= S1 + 4; ++id) build.Add(122, 0, {id, 1, S1});
  for (int slot = 1; slot <= 3; ++slot) build.Add(220, 0, {0, slot});
  Run(build.End());
  ASSERT_EQ(The_Variable_Store.Get_String(S1 + 4).size(), Long);
  // Read back from a cached save.
  Run(Script().Add(221, 0, {S1 + 20, 2, S1 + 3}).End());
  EXPECT_EQ(The_Variable_Store.Get_String(S1 + 20), std::string(32000, 'x'));
  // S6.. := S1 until the total refuses: 16 long strings in all.
  Script more;
  for (int32_t id = S1 + 5; id <= S1 + 16; ++id) more.Add(122, 0, {id, 1, S1});
  Run(more.End());
  int kept = 0;
  for (int32_t id = S1; id <= S1 + 16; ++id) kept += The_Variable_Store.Get_String(id).size() == Long;
  EXPECT_EQ(kept, 16);
  EXPECT_TRUE(The_Variable_Store.Get_String(S1 + 16).empty());
  EXPECT_EQ(errors.reports.size(), 1u) << "the total's refusal";
  // Counted again at the refusal, the saves take next to nothing: a long
  // string let go makes room for another.
  Run(Script().Add(122, 0, {S1 + 15, 0, 0}, {""}).Add(122, 0, {S1 + 16, 1, S1}).End());
  EXPECT_EQ(The_Variable_Store.Get_String(S1 + 16).size(), Long);
  EXPECT_EQ(errors.reports.size(), 1u);
  // The file holds what the cache held.
  The_Save_Manager = Save_Manager();
  Run(Script().Add(122, 0, {S1 + 20, 0, 0}, {""}).Add(221, 0, {S1 + 21, 2, S1 + 3}).End());
  EXPECT_EQ(The_Variable_Store.Get_String(S1 + 21), std::string(32000, 'x'));
}

// A save keeps its database strings whole. When the running game holds
// 156 MiB of strings (nine database cells and a variable of 15.6 MiB), the
// save's record does not fit the strings' total beside it: the file is
// written, and the cache lets the record go. The running game keeps its
// room (six more long strings), a value of the save is read from its file,
// and the record it was read into goes again after the read.
TEST_F(Save_Command_Test, ASaveTheStringsTotalHasNoRoomForIsWrittenAndNotKept) {
  constexpr int32_t S1 = 3000001;
  constexpr size_t Long = 1000u << 14;
  auto cell = [](int32_t row) { return 1100000001 + row * 100; }; // the string of row `row`
  Script build;
  build.Doubled_Text(S1, 14);
  for (int32_t row = 0; row < 9; ++row) build.Add(122, 0, {cell(row), 1, S1});
  build.Add(220, 0, {0, 1});
  for (int32_t id = S1 + 1; id <= S1 + 6; ++id) build.Add(122, 0, {id, 1, S1});
  Run(build.End());
  ASSERT_EQ(The_Changeable_Database.Read_String(0, 8, 1).size(), Long);
  EXPECT_TRUE(Exists("Save/SaveData01.sav"));
  int kept = 0;
  for (int32_t id = S1 + 1; id <= S1 + 6; ++id) kept += The_Variable_Store.Get_String(id).size() == Long;
  EXPECT_EQ(kept, 6);
  EXPECT_TRUE(errors.reports.empty());
  // S2 := the string of row 8 in save 1; then S7 := "" and S7 := S1.
  Run(Script()
          .Add(221, 0, {S1 + 1, 1, cell(8)})
          .Add(122, 0, {S1 + 6, 0, 0}, {""})
          .Add(122, 0, {S1 + 6, 1, S1})
          .End());
  EXPECT_EQ(The_Variable_Store.Get_String(S1 + 1), std::string(Long, 'x'));
  EXPECT_EQ(The_Variable_Store.Get_String(S1 + 6).size(), Long);
  EXPECT_TRUE(errors.reports.empty());
}

// A save keeps a database string of 15.6 MiB; a new session reads it while
// the running game holds 16 strings of 15.6 MiB, which leave no room to keep
// its record. A value written into it goes to its file at once, and the disk
// refuses it. The record holding the value stays until the value is written:
// reads give it, and the flush writes it once the disk has room.
TEST_F(Save_Command_Test, AValueTheDiskRefusedStaysWithASaveTheTotalHasNoRoomFor) {
  constexpr int32_t S1 = 3000001, Row_0 = 1100000001;
  The_Variable_Store.String_Variables.assign(24, std::string());
  Script build;
  build.Doubled_Text(S1, 14)
      .Add(122, 0, {Row_0, 1, S1})
      .Set(2000005, 11)
      .Add(220, 0, {0, 1})
      .Add(122, 0, {Row_0, 0, 0}, {""});
  for (int32_t id = S1 + 1; id <= S1 + 15; ++id) build.Add(122, 0, {id, 1, S1});
  Run(build.End());
  ASSERT_EQ(The_Variable_Store.Get_String(S1 + 15).size(), size_t(1000) << 14);
  const auto size = std::filesystem::file_size(folder / "Save/SaveData01.sav");
  The_Save_Manager = Save_Manager();
  {
    File_Size_Limit full_disk(size_t(size / 2));
    Run(Script().Add(222, 0, {55, 1, 2000005}).End());
  }
  const std::string refused =
      Message_Text(u"エラー：セーブデータが保存できませんでした、ファイルのアクセス権限を確認してください");
  EXPECT_EQ(errors.Count(refused), 1);
  EXPECT_FALSE(The_Save_Manager.passing.empty()) << "the record was kept";
  Run(Script().Add(221, 0, {2000006, 1, 2000005}).Add(221, 0, {2000008, 1, 2000005}).End());
  EXPECT_EQ(Var(6), 55);
  EXPECT_EQ(Var(8), 55) << "the value went with the record after the first read";
  EXPECT_TRUE(Flush_Save_Slots());
  EXPECT_EQ(errors.Count(refused), 1);
  The_Save_Manager = Save_Manager();
  EXPECT_EQ(Read_Save_Number(1, 2000005, "Save/SaveData"), 55);
}

// Three saves each keep a database string of 15.6 MiB; a new session reads
// them, slot 1 first (a value written into it), while the running game holds
// 13 strings of 15.6 MiB. The running game then stores four strings of 3.9
// MiB: the cache lets go of the record used least lately to make room,
// writing its value into its file first, and keeps the others.
TEST_F(Save_Command_Test, SavesHeldInMemoryMakeRoomForTheRunningGamesStrings) {
  constexpr int32_t S1 = 3000001, Row_0 = 1100000001;
  constexpr size_t Long = 1000u << 14, Store = 1000u << 12;
  auto key = [](int slot) { return Save_Key(Save_Full_Path(Save_File_Name(slot, "Save/SaveData"))); };
  The_Variable_Store.String_Variables.assign(24, std::string());
  Script build;
  build.Doubled_Text(S1, 14).Add(122, 0, {Row_0, 1, S1}).Set(2000005, 11);
  for (int slot = 1; slot <= 3; ++slot) build.Add(220, 0, {0, slot});
  build.Add(122, 0, {Row_0, 0, 0}, {""});
  for (int32_t id = S1 + 1; id <= S1 + 12; ++id) build.Add(122, 0, {id, 1, S1});
  Run(build.End());
  ASSERT_EQ(The_Variable_Store.Get_String(S1 + 12).size(), Long);
  The_Save_Manager = Save_Manager();
  Script stores;
  stores.Add(222, 0, {55, 1, 2000005})
      .Add(221, 0, {2000006, 2, 2000005})
      .Add(221, 0, {2000008, 3, 2000005})
      .Add(122, 0, {S1 + 13, 0, 0}, {std::string(1000, 'y')})
      .Loop_Count(12)
      .Add(122, 1, {S1 + 13, 1 | (1 << 8), S1 + 13})
      .Loop_End();
  for (int32_t id = S1 + 14; id <= S1 + 16; ++id) stores.Add(122, 0, {id, 1, S1 + 13});
  Run(stores.End());
  EXPECT_EQ(Var(6), 11);
  EXPECT_EQ(Var(8), 11);
  for (int32_t id = S1 + 13; id <= S1 + 16; ++id)
    EXPECT_EQ(The_Variable_Store.Get_String(id).size(), Store) << id;
  EXPECT_TRUE(errors.reports.empty()) << errors.reports.front().All();
  const Save_Manager& cache = The_Save_Manager;
  EXPECT_FALSE(cache.loaded.count(key(1))) << "the record used least lately was kept";
  EXPECT_TRUE(cache.loaded.count(key(2)) && cache.loaded.count(key(3)));
  {
    Save_Manager reader; // the file as it is, before the step's flush
    ASSERT_TRUE(Load_Save_Slot(reader, 1, false, false, "Save/SaveData"));
    EXPECT_EQ(reader.Entry(key(1)).variable_store.Get_Number(2000005), 55) << "its value was not written";
  }
  // The step ends with its flush. Read again in the next step, slot 1 comes
  // from its file and takes the room of slot 2.
  EXPECT_TRUE(Flush_Save_Slots());
  Run(Script().Add(221, 0, {2000006, 1, 2000005}).End());
  EXPECT_EQ(Var(6), 55);
  EXPECT_TRUE(cache.loaded.count(key(1)) && cache.loaded.count(key(3)));
  EXPECT_FALSE(cache.loaded.count(key(2)));
  EXPECT_TRUE(errors.reports.empty()) << errors.reports.front().All();
}

// Two saves each keep a database string of 15.6 MiB; a new session reads
// them (a value written into slot 1) while the running game holds 14 strings
// of 15.6 MiB and one of 3.9 MiB, 2 MiB short of the strings' total. An
// append of 1,000 bytes to the string of 3.9 MiB, which its memory cannot
// hold, takes the room its text needs, not twice its length: no save is
// written or let go of.
TEST_F(Save_Command_Test, AnAppendNearTheStringsTotalLetsNoSaveGo) {
  constexpr int32_t S1 = 3000001, Row_0 = 1100000001, Short = S1 + 14;
  constexpr size_t Store = 1000u << 12;
  auto key = [](int slot) { return Save_Key(Save_Full_Path(Save_File_Name(slot, "Save/SaveData"))); };
  The_Variable_Store.String_Variables.assign(24, std::string());
  Script build;
  build.Doubled_Text(S1, 14).Add(122, 0, {Row_0, 1, S1}).Set(2000005, 11);
  for (int slot = 1; slot <= 2; ++slot) build.Add(220, 0, {0, slot});
  build.Add(122, 0, {Row_0, 0, 0}, {""});
  for (int32_t id = S1 + 1; id < Short; ++id) build.Add(122, 0, {id, 1, S1});
  build.Doubled_Text(Short, 12);
  Run(build.End());
  ASSERT_EQ(The_Variable_Store.Get_String(Short).size(), Store);
  The_Save_Manager = Save_Manager();
  Run(Script()
          .Add(222, 0, {55, 1, 2000005})
          .Add(221, 0, {2000006, 2, 2000005})
          .Add(122, 0, {Short, 1 << 8, 0}, {std::string(1000, 'z')})
          .End());
  EXPECT_EQ(The_Variable_Store.Get_String(Short).size(), Store + 1000);
  EXPECT_EQ(Var(6), 11);
  EXPECT_TRUE(errors.reports.empty()) << errors.reports.front().All();
  const Save_Manager& cache = The_Save_Manager;
  EXPECT_TRUE(cache.loaded.count(key(1))) << "slot 1 was let go";
  EXPECT_TRUE(cache.loaded.count(key(2))) << "slot 2 was let go";
  Save_Manager reader; // the file as it is, before the step's flush
  ASSERT_TRUE(Load_Save_Slot(reader, 1, false, false, "Save/SaveData"));
  EXPECT_EQ(reader.Entry(key(1)).variable_store.Get_Number(2000005), 11) << "slot 1 was written";
}

// Three saves each keep a database string of 3.9 MiB, and the running
// game's strings leave room for two of their records. A menu that reads a
// value of each save every step keeps two of them: the next step reads those
// from memory (their files changed on the disk since, and are not looked at)
// and only the third from its file, rather than each read taking the room of
// the save it reads next and every save being read from its file.
TEST_F(Save_Command_Test, SavesReadEveryStepKeepTheRecordsTheTotalHasRoomFor) {
  constexpr int32_t S1 = 3000001, Row_0 = 1100000001;
  The_Variable_Store.String_Variables.assign(24, std::string());
  Script build;
  build.Doubled_Text(S1, 12).Add(122, 0, {Row_0, 1, S1}).Set(2000005, 11);
  for (int slot = 1; slot <= 3; ++slot) build.Add(220, 0, {0, slot});
  build.Set(2000005, 22).Add(220, 0, {0, 4}).Add(122, 0, {Row_0, 0, 0}, {""});
  // The running game: three strings of 3.9 MiB and 15 of 15.6 MiB.
  for (int32_t id = S1 + 1; id <= S1 + 3; ++id) build.Add(122, 0, {id, 1, S1});
  build.Loop_Count(2).Add(122, 1, {S1, 1 | (1 << 8), S1}).Loop_End();
  for (int32_t id = S1 + 4; id <= S1 + 17; ++id) build.Add(122, 0, {id, 1, S1});
  Run(build.End());
  ASSERT_EQ(The_Variable_Store.Get_String(S1 + 17).size(), size_t(1000) << 14);
  ASSERT_TRUE(errors.reports.empty()) << errors.reports.front().All();
  The_Save_Manager = Save_Manager();
  const Script menu = Script()
                          .Add(221, 0, {2000006, 1, 2000005})
                          .Add(221, 0, {2000007, 2, 2000005})
                          .Add(221, 0, {2000008, 3, 2000005})
                          .End();
  Run(menu);
  EXPECT_TRUE(Flush_Save_Slots()); // as the end of the step does
  EXPECT_EQ(Var(6), 11);
  EXPECT_EQ(Var(7), 11);
  EXPECT_EQ(Var(8), 11);
  for (const char* slot : {"Save/SaveData01.sav", "Save/SaveData02.sav", "Save/SaveData03.sav"})
    std::filesystem::copy_file(folder / "Save/SaveData04.sav", folder / slot,
                               std::filesystem::copy_options::overwrite_existing);
  Run(menu);
  EXPECT_TRUE(Flush_Save_Slots());
  EXPECT_EQ(Var(6), 11) << "read from memory";
  EXPECT_EQ(Var(7), 11) << "read from memory";
  EXPECT_EQ(Var(8), 22) << "read from its file";
  EXPECT_TRUE(errors.reports.empty()) << errors.reports.front().All();
}

// A save that cannot be written (the player's graphic name is longer than
// its field) leaves the file as it was, and what a script reads from the
// slot is what the file holds, not the game that failed to be saved.
TEST_F(Save_Command_Test, AFailedSaveLeavesTheSlotAsItsFileHoldsIt) {
  Run(Script().Set(2000005, 1).Add(220, 0, {0, 1}).Add(221, 0, {2000006, 1, 2000005}).End());
  ASSERT_EQ(Var(6), 1);
  Run(Script()
          .Set(2000005, 2)
          .Add(122, 0, {9180009, 0, 0}, {std::string(40000, 'a')})
          .Add(220, 0, {0, 1})
          .Add(221, 0, {2000006, 1, 2000005})
          .End());
  EXPECT_EQ(Var(6), 1) << "the slot's file holds 1";
  ASSERT_EQ(errors.reports.size(), 1u);
  EXPECT_NE(errors.reports[0].line1.find("character graphic"), std::string::npos) << errors.reports[0].line1;
  // Read from a fresh cache, the file says the same.
  The_Save_Manager = Save_Manager();
  Run(Script().Add(221, 0, {2000006, 1, 2000005}).End());
  EXPECT_EQ(Var(6), 1);
}

// A save longer than a string (here two database strings of 15.6 MiB) is a
// long write: when the player is asked to end while it is made, it stops
// with no report, the slot's file stays as it was and so does its record.
// A short save is finished all the same.
TEST_F(Save_Command_Test, ALongSaveStopsWhenThePlayerIsAskedToEnd) {
  constexpr int32_t S1 = 3000001, Row_0 = 1100000001, Row_1 = 1100000101;
  Run(Script().Set(2000005, 1).Add(220, 0, {0, 1}).End());
  const std::string before = Read_Fixture_File(folder / "Save/SaveData01.sav");
  Run(Script()
          .Set(2000005, 2)
          .Doubled_Text(S1, 14)
          .Add(122, 0, {Row_0, 1, S1})
          .Add(122, 0, {Row_1, 1, S1})
          .End());
  ASSERT_EQ(The_Changeable_Database.Read_String(0, 1, 1).size(), size_t(1000) << 14);
  {
    Termination_Requested request;
    EXPECT_FALSE(Save_Game(1, "Save/SaveData"));
    The_Changeable_Database.Write_String(0, 0, 1, "");
    The_Changeable_Database.Write_String(0, 1, 1, "");
    EXPECT_TRUE(Save_Game(2, "Save/SaveData")) << "a short save";
  }
  EXPECT_TRUE(errors.reports.empty());
  EXPECT_TRUE(Read_Fixture_File(folder / "Save/SaveData01.sav") == before);
  EXPECT_EQ(Read_Save_Number(1, 2000005, "Save/SaveData"), 1);
  EXPECT_EQ(Read_Save_Number(2, 2000005, "Save/SaveData"), 2);
}

} // namespace

TEST_F(Save_Command_Test, SavesBySlotAndReadsAndWritesSingleValues) {
  The_Variable_Store.Set_Number(2000005, 77);
  Run(Script().Add(220, 0, {0, 3}).End());
  EXPECT_TRUE(Exists("Save/SaveData03.sav"));
  // 221: variable 6 := variable 5 of slot 3; 222: a literal below 1,000,000
  // is written as the number itself, and the string variable's text as text.
  The_Variable_Store.Set_String(3000002, 0, "kept text");
  Run(Script()
          .Add(221, 0, {2000006, 3, 2000005})
          .Add(222, 0, {4321, 3, 2000007})
          .Add(222, 0, {3000002, 3, 3000003})
          .Add(221, 0, {2000008, 3, 2000007})
          .Add(221, 0, {3000004, 3, 3000003})
          .End());
  EXPECT_EQ(Var(6), 77);
  EXPECT_EQ(Var(8), 4321);
  EXPECT_EQ(The_Variable_Store.Get_String(3000004), "kept text");
  // The ID in the save may come from a variable (bit 0 of argument 4).
  The_Variable_Store.Set_Number(2000009, 2000007);
  Run(Script().Add(221, 0, {2000010, 3, 2000009, 1}).End());
  EXPECT_EQ(Var(10), 4321);
  // The next save or load command writes the changed file first.
  Run(Script().Add(220, 0, {7, 3}).End()); // an unknown direction: only the flush
  The_Save_Manager = Save_Manager();
  EXPECT_EQ(Read_Save_Number(3, 2000007, "Save/SaveData"), 4321);
  EXPECT_TRUE(errors.reports.empty());
}

// A save menu keeps the chosen slot in a variable: a normal variable, or a
// self variable of the menu's common event. All three commands
// take the slot from it, and no file is named after the variable.
TEST_F(Save_Command_Test, TheSlotMayComeFromAVariableAsSaveMenusKeepIt) {
  struct Case {
    const char* name;
    int32_t slot_variable;
    int map_event, common_event;
  } cases[] = {
      {"normal variable", 2000020, -1, -1},
      {"self variable of the common event", 1600001, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    std::filesystem::remove_all(folder / "Save");
    Common_Events.Resize(1);
    The_Variable_Store.Set_Number(2000005, 7);
    Start_Main(Script()
                   .Set(c.slot_variable, 3)
                   .Add(220, 0, {0, c.slot_variable})
                   .Add(222, 0, {4321, c.slot_variable, 2000007})
                   .Add(221, 0, {2000008, c.slot_variable, 2000007})
                   .End(),
               c.map_event, c.common_event);
    Run_Frames(1);
    EXPECT_EQ(Var(8), 4321) << "the value written into slot 3 was read back from it";
    The_Variable_Store.Set_Number(2000005, 9);
    Start_Main(Script().Set(c.slot_variable, 3).Add(220, 0, {1, c.slot_variable}).End(), c.map_event,
               c.common_event);
    Run_Frames(1);
    EXPECT_TRUE(Game_Loaded_Flag);
    EXPECT_EQ(Var(5), 7) << "slot 3 was loaded";
    EXPECT_EQ(Var(7), 4321) << "with the value written into it";
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "Save", error))
      files.push_back(entry.path().filename().string());
    EXPECT_EQ(files, (std::vector<std::string>{"SaveData03.sav"}));
    EXPECT_TRUE(errors.reports.empty()) << errors.reports.front().All();
  }
}

// A delete finds the save as the file layer does, in any letter case and
// with doubled separators: the cache no longer answers for it, and a value
// written into it before is not written back at the next flush.
TEST_F(Save_Command_Test, ADeletedSaveStaysDeletedWhateverItsSpelling) {
  for (const char* spelling : {"save/savedata03.sav", "Save//SaveData03.sav", "SAVE//savedata03.SAV"}) {
    SCOPED_TRACE(spelling);
    The_Save_Manager = Save_Manager();
    The_Variable_Store.Set_Number(2000005, 77);
    Run(Script().Add(220, 0, {0, 3}).End());
    ASSERT_TRUE(Exists("Save/SaveData03.sav"));
    // A value written into the save: held in the cache, marked to be written.
    Run(Script().Add(222, 0, {55, 3, 2000005}).Add(221, 0, {2000006, 3, 2000005}).End());
    ASSERT_EQ(Var(6), 55);
    Run(Script()
            .Add(1000, 0, {3}, {spelling})
            .Add(221, 0, {2000006, 3, 2000005})
            .Add(220, 0, {7, 3}) // an unknown direction: only the flush
            .End());
    EXPECT_FALSE(Exists("Save/SaveData03.sav")) << "the flush wrote it back";
    EXPECT_EQ(Var(6), 0) << "the cache answered for the deleted save";
  }
  EXPECT_TRUE(errors.reports.empty()) << errors.reports.front().All();
}

// A save removed while the game runs (by hand, by another program) and then
// deleted by a script: the slot reads as empty, and a value written into it
// before is not written back.
TEST_F(Save_Command_Test, ADeleteOfASaveThatIsNoLongerThereEmptiesTheSlot) {
  The_Variable_Store.Set_Number(2000005, 77);
  Run(Script().Add(220, 0, {0, 3}).Add(222, 0, {55, 3, 2000005}).Add(221, 0, {2000006, 3, 2000005}).End());
  ASSERT_EQ(Var(6), 55);
  std::filesystem::remove(folder / "Save/SaveData03.sav");
  Run(Script().Add(1000, 0, {3}, {"Save/SaveData03.sav"}).Add(221, 0, {2000006, 3, 2000005}).End());
  EXPECT_EQ(Var(6), 0);
  EXPECT_TRUE(Flush_Save_Slots());
  EXPECT_FALSE(Exists("Save/SaveData03.sav")) << "the flush wrote it back";
  EXPECT_TRUE(errors.reports.empty()) << errors.reports.front().All();
}

// A delete of a save whose folder cannot be searched (its permissions were
// changed while the game ran) fails: the save is still there, and once the
// folder can be searched again the slot reads it.
TEST_F(Save_Command_Test, ADeleteThatCannotLookAtTheSaveLeavesTheSlot) {
  The_Variable_Store.Set_Number(2000005, 77);
  Run(Script().Add(220, 0, {0, 3}).Add(222, 0, {55, 3, 2000005}).Add(221, 0, {2000006, 3, 2000005}).End());
  ASSERT_EQ(Var(6), 55);
  ASSERT_TRUE(Flush_Save_Slots());
  const std::filesystem::path saves = folder / "Save";
  std::filesystem::permissions(saves, std::filesystem::perms::owner_read |
                                          std::filesystem::perms::group_read |
                                          std::filesystem::perms::others_read);
  {
    File_Permissions_Hold as_a_user;
    Run(Script().Add(1000, 0, {3}, {"Save/SaveData03.sav"}).End());
  }
  std::filesystem::permissions(saves, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                          std::filesystem::perms::group_exec |
                                          std::filesystem::perms::others_read |
                                          std::filesystem::perms::others_exec);
  ASSERT_TRUE(Exists("Save/SaveData03.sav"));
  Run(Script().Add(221, 0, {2000006, 3, 2000005}).End());
  EXPECT_EQ(Var(6), 55);
  Run(Script().Add(222, 0, {66, 3, 2000005}).End());
  EXPECT_TRUE(Flush_Save_Slots());
  The_Save_Manager = Save_Manager();
  EXPECT_EQ(Read_Save_Number(3, 2000005, "Save/SaveData"), 66);
  EXPECT_TRUE(errors.reports.empty()) << errors.reports.front().All();
}

// A value written into a save whose file is damaged before the change could
// be written (the disk was full): the load that finds the damage sets the
// file aside, and no later flush writes an empty game into the slot.
TEST_F(Save_Command_Test, ADamagedSaveFoundByALoadIsNeverReplacedByAnEmptyGame) {
  The_Variable_Store.Set_Number(2000005, 77);
  Run(Script().Add(220, 0, {0, 3}).End());
  const std::filesystem::path file = folder / "Save/SaveData03.sav";
  const uintmax_t size = std::filesystem::file_size(file);
  Run(Script().Add(222, 0, {55, 3, 2000005}).End());
  {
    // Bytes past the last part: the file is damaged.
    FILE* out = std::fopen(file.c_str(), "ab");
    ASSERT_NE(out, nullptr);
    const std::string tail(300, 'x');
    std::fwrite(tail.data(), 1, tail.size(), out);
    std::fclose(out);
  }
  {
    // No room for the save: the load's flush fails, the load finds the damage.
    File_Size_Limit limit(size_t(size / 2));
    Run(Script().Add(220, 0, {1, 3}).End());
  }
  EXPECT_TRUE(Exists("Save/SaveData03.sav.broken"));
  EXPECT_EQ(errors.Count(Message_Text(u"セーブデータが破損しています、.brokenファイルに置き換えました")), 1);
  Run(Script().Add(220, 0, {7, 3}).End()); // an unknown direction: only the flush
  EXPECT_FALSE(Exists("Save/SaveData03.sav")) << "an empty game was written into the slot";
  EXPECT_TRUE(The_Save_Manager.dirty.empty());
  // The slot reads as a missing one.
  Run(Script().Add(221, 0, {2000006, 3, 2000005}).End());
  EXPECT_EQ(Var(6), 0);
}

TEST_F(Save_Command_Test, SavesByNameWithBackslashesAsFolders) {
  std::filesystem::create_directories(folder / "Save");
  The_Variable_Store.Set_String(Name_Variable, 0, "Save\\\\named.sav");
  Run(Script().Add(220, 0, {0, Name_Variable}).End());
  EXPECT_TRUE(Exists("Save/named.sav"));
  The_Variable_Store.Set_String(Name_Variable, 0,
                                std::string("Save\x01\x02\x01"
                                            "other.sav"));
  Run(Script().Add(220, 0, {0, Name_Variable}).End());
  EXPECT_TRUE(Exists("Save/other.sav"));
  EXPECT_TRUE(errors.reports.empty());
}

TEST_F(Save_Command_Test, NamesOutsideTheGameFolderAreRefusedByAllThree) {
  for (const char* name : {"../outside.sav", "..\\outside.sav", "/tmp/outside.sav", "C:outside.sav"}) {
    errors.reports.clear();
    The_Variable_Store.Set_String(Name_Variable, 0, name);
    Run(Script()
            .Add(220, 0, {0, Name_Variable})
            .Add(221, 0, {2000001, Name_Variable, 2000000})
            .Add(222, 0, {5, Name_Variable, 2000000})
            .Add(220, 0, {1, Name_Variable})
            .End());
    EXPECT_EQ(errors.Count(Message_Text(
                  u"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)")),
              4)
        << name;
    EXPECT_FALSE(std::filesystem::exists(folder.path + "/../outside.sav")) << name;
  }
  EXPECT_FALSE(Game_Loaded_Flag);
}

// A save folder that is a link out of the game folder: a save, a read, a
// value write and a load by slot and by name are refused, each with a report
// that says that the folder leads outside the game folder; nothing is
// written there. A name refused for its text keeps the plain report.
TEST_F(Save_Command_Test, ASaveFolderLinkedOutOfTheGameFolderIsNamedInTheReport) {
  sound_fixture::Temp_Folder outside;
  std::filesystem::create_symlink(outside.path, folder / "Save");
  std::filesystem::create_directories(folder / "UserData");
  std::filesystem::create_symlink(outside.path, folder / "UserData/Saves");
  const std::string linked = Message_Text(u"セーブフォルダ %s "
                                          u"はリンクでゲームフォルダの外を指しています。ゲームフォルダの外で"
                                          u"はセーブの書き込みも読み込みもできません");
  struct Case {
    std::string name; // "" for slot 1 of the numbered saves
    std::string report;
  } cases[] = {
      {"", Fill_Message(linked, {"Save/"})},
      {"UserData/Saves/Game.sav", Fill_Message(linked, {"UserData/Saves/"})},
      {"UserData\\Saves\\Game.sav", Fill_Message(linked, {"UserData/Saves/"})},
      {"UserData/../Save/Game.sav",
       Message_Text(u"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    errors.reports.clear();
    The_Variable_Store.Set_String(Name_Variable, 0, c.name);
    const int32_t where = c.name.empty() ? 1 : Name_Variable;
    Run(Script()
            .Add(220, 0, {0, where})
            .Add(221, 0, {2000001, where, 2000000})
            .Add(222, 0, {5, where, 2000000})
            .Add(220, 0, {1, where})
            .End());
    EXPECT_EQ(errors.Count(c.report), 4);
    EXPECT_EQ(int(errors.reports.size()), 4) << errors.reports.front().All();
  }
  EXPECT_TRUE(std::filesystem::is_empty(outside.path)) << "a save was written outside";
  EXPECT_FALSE(Game_Loaded_Flag);
}

// The file commands on a numbered save whose save folder Save/ is a link out
// of the game folder (a copy from it and onto it, its removal, the extended
// command's copy) say that the save folder leads outside; a name in another
// folder linked out keeps the plain report, as no file command knows it for
// a save's.
TEST_F(Save_Command_Test, AFileCommandOnASaveFolderLinkedOutNamesItInTheReport) {
  sound_fixture::Temp_Folder outside;
  std::filesystem::create_symlink(outside.path, folder / "Save");
  std::filesystem::create_directories(folder / "UserData");
  std::filesystem::create_symlink(outside.path, folder / "UserData/Saves");
  ASSERT_TRUE(Write_Fixture_File(folder / "Kept.sav", "kept"));
  const std::string linked = Message_Text(u"セーブフォルダ %s "
                                          u"はリンクでゲームフォルダの外を指しています。ゲームフォルダの外で"
                                          u"はセーブの書き込みも読み込みもできません");
  const std::string plain =
      Message_Text(u"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)");
  struct Case {
    const char* what;
    Script script;
    std::string report;
  } cases[] = {
      {"a copy from it", Script().Add(1000, 0, {2}, {"Save/SaveData01.sav", "Copy.sav"}),
       Fill_Message(linked, {"Save/"})},
      {"a copy onto it", Script().Add(1000, 0, {2}, {"Kept.sav", "save\\SaveData02.sav"}),
       Fill_Message(linked, {"save/"})},
      {"its removal", Script().Add(1000, 0, {3}, {"Save/SaveData01.sav"}), Fill_Message(linked, {"Save/"})},
      {"the extended command's copy", Script().Add(10001, 0, {18}, {"Kept.sav>>Save/SaveData03.sav"}),
       Fill_Message(linked, {"Save/"})},
      {"another folder", Script().Add(1000, 0, {2}, {"Kept.sav", "UserData/Saves/Game.sav"}), plain},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    errors.reports.clear();
    Run(c.script.End());
    ASSERT_EQ(int(errors.reports.size()), 1);
    EXPECT_EQ(errors.Count(c.report), 1) << errors.reports.front().All();
  }
  EXPECT_TRUE(std::filesystem::is_empty(outside.path)) << "a file was written outside";
  EXPECT_FALSE(std::filesystem::exists(folder / "Copy.sav"));
}

// Each refused operation on a save names the file it was refused for, and
// says what happens: a numbered save's name is its file's, not the slots'
// prefix; a damaged save's report names it however it is damaged; a full
// load of a file that value writes made says the game goes on; a copy of a
// save that cannot first be written with its newest values is reported by
// the extended command as by the file command, whether the save's write
// failed at this copy or at an earlier flush; a save's folder or file that is
// a link to nothing in the game folder is named as such by every command
// that meets it, a CSV file's of 251 too, in that command's layout (one to
// nothing outside still leads outside).
TEST_F(Save_Command_Test, ARefusedSaveOperationNamesItsFileAndWhatHappens) {
  enum Before {
    Save_Linked_Out,   // Save/ is a link out of the game folder
    Random_Bytes,      // Save/SaveData01.sav holds bytes of no save
    Cut_Short,         // it holds a save cut to half its length
    Random_Bytes_Kept, // UserData/Slot.sav, outside the save folder, holds bytes of no save
    Cut_Short_Kept,    // it holds a save cut short
    Values_Only,       // a value write made Save/SaveData01.sav
    Read,              // slot 1 saved, then read in a new session
    Flush_Failed,      // the same, then a value written whose write failed at the step's flush
    // Save/ is a link to a folder of the game that is not there, or to one
    // outside it that is not there either.
    Save_Linked_Nowhere,
    Save_Linked_Out_Nowhere,
    File_Linked_Nowhere, // Save/SaveData01.sav is a link to a file of the game that is not there
  };
  struct Lines {
    std::string first, second;
    bool located; // the third line is the location of the command, else empty
    // The database commands' layout: the location on the second line, the
    // third empty (`second` unused).
    bool located_second = false;
  };
  struct Case {
    const char* what;
    Before before;
    Script operation;
    bool write_fails; // the write of Save/SaveData01.sav fails in the operation
    std::vector<Lines> reports;
    bool test_play = false; // the operation runs in test play
  };
  sound_fixture::Temp_Folder outside;
  const std::string numbered = "Save/SaveData01.sav", kept = "UserData/Slot.sav";
  const std::string linked =
      Fill_Message(Message_Text(u"セーブフォルダ %s "
                                u"はリンクでゲームフォルダの外を指しています。ゲームフォルダの外で"
                                u"はセーブの書き込みも読み込みもできません"),
                   {"Save/"});
  const std::string replaced = Message_Text(u"セーブデータが破損しています、.brokenファイルに置き換えました");
  const std::string damaged = Fill_Message(
      Message_Text(u"ファイル %s が改竄されたか、破損している可能性があります。\nロードを中止します。"),
      {kept});
  const std::string values_only = Message_Text(
      u"マップならびに可変DB情報が保存されていないセーブデータはロードできません。ゲームはそのまま続きます");
  const std::string not_saved =
      Message_Text(u"エラー：セーブデータが保存できませんでした、ファイルのアクセス権限を確認してください");
  const std::string copy_failed = Message_Text(u"ファイルのコピーに失敗しました。");
  auto nowhere = [](const std::string& link) {
    return Fill_Message(Message_Text(u"%s はリンクですが、リンク先にファイルもフォルダもありません。"
                                     u"リンクを通しての読み書きはできません"),
                        {link});
  };
  const Lines linked_report = {linked, numbered, true},
              copy_report = {copy_failed, numbered + " => Copy.sav", true},
              folder_nowhere = {nowhere("Save/"), numbered, true},
              file_nowhere = {nowhere(numbered), numbered, true};
  const Script save = Script().Add(220, 0, {0, 1}), load = Script().Add(220, 0, {1, 1}),
               read = Script().Add(221, 0, {2000006, 1, 2000005}),
               write = Script().Add(222, 0, {7, 1, 2000005}),
               load_kept = Script().Add(220, 0, {1, Name_Variable}),
               copy_extended = Script().Add(10001, 0, {18}, {numbered + ">>Copy.sav"}),
               copy = Script().Add(1000, 0, {2}, {numbered, "Copy.sav"}),
               remove = Script().Add(1000, 0, {3}, {numbered}),
               write_text = Script().Add(122, 0, {3000002, 6 << 8, 0}, {numbered}),
               download = Script().Add(260, 0, {0, 0}, {"http://127.0.0.1:1/SaveData01.sav", "Save/"}),
               csv_import = Script().Add(251, 0, {0, 0, 0, 0 << 12, 1}, {numbered}),
               csv_export = Script().Add(251, 0, {0, 0, 0, 1 << 12, 1}, {numbered}),
               csv_import_other = Script().Add(251, 0, {0, 0, 0, 0 << 12, 1}, {"Save/Rows.csv"}),
               csv_export_other = Script().Add(251, 0, {0, 0, 0, 1 << 12, 1}, {"Save/Rows.csv"}),
               read_text = Script().Add(122, 0, {3000002, 5 << 8, 0}, {numbered}),
               read_base64 = Script().Add(122, 0, {3000002, 14 << 8, 0}, {numbered}),
               list_folder = Script().Add(122, 0, {3000002, 7 << 8, 0}, {"Save/"}),
               insert_common = Script().Add(300, 0, {0, 0}, {"Save/x.common"}),
               member_graphic = Script().Add(270, 0, {2, 1}, {"../" + numbered});
  // The notice every ".common" file gets in test play.
  const Lines common_notice = {
      Message_Text(
          u"【テストプレイ専用メッセージ】.commonファイル読み込み機能は2.00でサポート対象外になりました。"),
      Message_Text(u"正常動作は保証できませんのでご了承ください"), true};
  auto then = [](Script first, const Script& second) {
    first.commands.insert(first.commands.end(), second.commands.begin(), second.commands.end());
    return first;
  };
  const Case cases[] = {
      {"a save", Save_Linked_Out, save, false, {linked_report}},
      {"a load", Save_Linked_Out, load, false, {linked_report}},
      {"a value read", Save_Linked_Out, read, false, {linked_report}},
      {"a value write", Save_Linked_Out, write, false, {linked_report}},
      {"a load of bytes of no save", Random_Bytes, load, false, {{replaced, numbered, false}}},
      {"a value read of bytes of no save", Random_Bytes, read, false, {{replaced, numbered, false}}},
      {"a load of a save cut short", Cut_Short, load, false, {{replaced, numbered, false}}},
      {"a load of bytes of no save kept under its name",
       Random_Bytes_Kept,
       load_kept,
       false,
       {{damaged, "", false}}},
      {"a load of a save cut short kept under its name",
       Cut_Short_Kept,
       load_kept,
       false,
       {{damaged, "", false}}},
      {"a full load of a file value writes made", Values_Only, load, false, {{values_only, numbered, true}}},
      {"the extended copy of a save whose write failed at an earlier flush",
       Flush_Failed,
       copy_extended,
       true,
       {copy_report}},
      {"the file command's copy of the same", Flush_Failed, copy, true, {copy_report}},
      {"the extended copy of a save whose write fails first",
       Read,
       then(write, copy_extended),
       true,
       {{not_saved, numbered, true}, copy_report}},
      {"the file command's copy of the same",
       Read,
       then(write, copy),
       true,
       {{not_saved, numbered, true}, copy_report}},
      {"a save into a save folder linked to nothing", Save_Linked_Nowhere, save, false, {folder_nowhere}},
      {"a value read from it", Save_Linked_Nowhere, read, false, {folder_nowhere}},
      {"a download into it", Save_Linked_Nowhere, download, false, {{nowhere("Save/"), "Save/", true}}},
      {"a value read from one linked to nothing outside",
       Save_Linked_Out_Nowhere,
       read,
       false,
       {linked_report}},
      {"a load of a save linked to nothing", File_Linked_Nowhere, load, false, {file_nowhere}},
      {"a value write into it", File_Linked_Nowhere, write, false, {file_nowhere}},
      {"its removal", File_Linked_Nowhere, remove, false, {file_nowhere}},
      {"a copy from it", File_Linked_Nowhere, copy, false, {file_nowhere}},
      {"a text written over it", File_Linked_Nowhere, write_text, false, {file_nowhere}},
      {"a CSV import from it",
       File_Linked_Nowhere,
       csv_import,
       false,
       {{nowhere(numbered), "", false, true}}},
      {"a CSV export over it",
       File_Linked_Nowhere,
       csv_export,
       false,
       {{nowhere(numbered), "", false, true}}},
      {"a CSV import from the save folder linked to nothing",
       Save_Linked_Nowhere,
       csv_import_other,
       false,
       {{nowhere("Save/"), "", false, true}}},
      {"a CSV export into it",
       Save_Linked_Nowhere,
       csv_export_other,
       false,
       {{nowhere("Save/"), "", false, true}}},
      {"a CSV export into a save folder linked out",
       Save_Linked_Out,
       csv_export_other,
       false,
       {{linked, "", false, true}}},
      // The reads say why they read nothing in test play only.
      {"a text read from a save linked to nothing in test play",
       File_Linked_Nowhere,
       read_text,
       false,
       {file_nowhere},
       true},
      {"a Base64 read from it in test play", File_Linked_Nowhere, read_base64, false, {file_nowhere}, true},
      {"a listing of a save folder linked to nothing in test play",
       Save_Linked_Nowhere,
       list_folder,
       false,
       {{nowhere("Save/"), "Save/", true}},
       true},
      {"a .common file through it in test play",
       Save_Linked_Nowhere,
       insert_common,
       false,
       {common_notice, {nowhere("Save/"), "Save/x.common", true}},
       true},
      {"a party member's graphic named through a save linked to nothing",
       File_Linked_Nowhere,
       member_graphic,
       false,
       {{nowhere(numbered), "../" + numbered, true}}},
  };
  // Bytes that no save reader takes, from a fixed generator.
  std::string noise(64, '\0');
  uint32_t state = 12345;
  for (char& c : noise) c = char((state = state * 1103515245 + 12345) >> 16);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    std::filesystem::remove_all(folder / "Save");
    std::filesystem::create_directories(folder / "UserData");
    The_Variable_Store.Set_String(Name_Variable, 0, kept);
    const std::string damaged_file =
        c.before == Random_Bytes_Kept || c.before == Cut_Short_Kept ? kept : numbered;
    switch (c.before) {
    case Save_Linked_Out: std::filesystem::create_symlink(outside.path, folder / "Save"); break;
    case Save_Linked_Nowhere: std::filesystem::create_directory_symlink("Gone", folder / "Save"); break;
    case Save_Linked_Out_Nowhere:
      std::filesystem::create_directory_symlink(outside / "Gone", folder / "Save");
      break;
    case File_Linked_Nowhere:
      std::filesystem::create_directories(folder / "Save");
      std::filesystem::create_symlink("../Gone/SaveData01.sav", folder / numbered);
      break;
    case Random_Bytes:
    case Random_Bytes_Kept:
      std::filesystem::create_directories(folder / "Save");
      ASSERT_TRUE(Write_Fixture_File(folder / damaged_file, noise));
      break;
    case Cut_Short:
    case Cut_Short_Kept: {
      Run(Script().Add(220, 0, {0, c.before == Cut_Short ? 1 : Name_Variable}).End());
      const std::string whole = Read_Fixture_File(folder / damaged_file);
      ASSERT_TRUE(Write_Fixture_File(folder / damaged_file, whole.substr(0, whole.size() / 2)));
      The_Save_Manager = Save_Manager();
      break;
    }
    case Values_Only:
      Run(Script(write).End());
      ASSERT_TRUE(Flush_Save_Slots());
      The_Save_Manager = Save_Manager();
      break;
    case Read:
    case Flush_Failed:
      Run(Script().Set(2000005, 11).Add(220, 0, {0, 1}).End());
      The_Save_Manager = Save_Manager();
      Run(Script(read).End());
      ASSERT_EQ(Var(6), 11);
      if (c.before == Flush_Failed) {
        Run(Script(write).End());
        Write_Step_Fault fault("Save", "SaveData01.sav", Write_Step::Create, EIO);
        EXPECT_FALSE(Flush_Save_Slots());
        ASSERT_TRUE(fault.Met());
      }
      break;
    }
    errors.reports.clear();
    {
      std::optional<Write_Step_Fault> fault;
      if (c.write_fails) fault.emplace("Save", "SaveData01.sav", Write_Step::Create, EIO);
      The_Run_Settings.test_play = c.test_play;
      Run(Script(c.operation).End());
      The_Run_Settings.test_play = 0;
    }
    EXPECT_EQ(errors.reports.size(), c.reports.size())
        << (errors.reports.empty() ? "" : errors.reports[0].All());
    for (size_t i = 0; i < std::min(c.reports.size(), errors.reports.size()); ++i) {
      const Error_Report& report = errors.reports[i];
      EXPECT_EQ(report.line1, c.reports[i].first) << i;
      if (c.reports[i].located_second) {
        EXPECT_EQ(report.line2.rfind(Message_Text(u"処理地点:【"), 0), 0u) << report.line2;
        EXPECT_EQ(report.line3, "");
        continue;
      }
      EXPECT_EQ(report.line2, c.reports[i].second) << i;
      EXPECT_EQ(report.line3.rfind(Message_Text(u"処理地点:【"), 0) == 0, c.reports[i].located)
          << report.line3;
      if (!c.reports[i].located) EXPECT_EQ(report.line3, "");
    }
    EXPECT_FALSE(Game_Loaded_Flag) << "the game goes on";
    EXPECT_FALSE(Exists("Copy.sav")) << "the copy's target stays as it was";
  }
  EXPECT_TRUE(std::filesystem::is_empty(outside.path)) << "a save was written outside";
}

namespace {

// The game's map 0 for the load test: the system database's type 0 names its
// file, one tile set, and event 1 whose one page runs `page` in parallel (no
// event when `page` is empty).
void Write_Parallel_Map(const std::string& folder, const Script& page) {
  Database system;
  Add_Db_Type(system, "Maps", {{"File", 2, 0}}, {"Parallel"}, {}, {{"MapData/Parallel.mps"}});
  ASSERT_TRUE(Write_Database_Pair(folder, "BasicData/SysDataBase", system));
  Load_Databases(false);
  Tile_Set_List tile_sets;
  tile_sets.sets.resize(1);
  ASSERT_TRUE(Write_Tile_Set_Data(folder + "/Data/BasicData/TileSetData.dat", tile_sets));
  Map_Data map;
  map.info.width = 20, map.info.height = 15;
  map.Init_Layers();
  if (!page.commands.empty()) {
    Map_Event_Data event;
    event.head.id = 1;
    event.head.x = event.head.y = 2;
    event.head.page_count = 1;
    Event_Page only;
    only.conditions.trigger = 2;
    only.commands = page.commands;
    event.pages = {only};
    map.events = {event};
  }
  map.info.event_count = int32_t(map.events.size());
  std::filesystem::create_directories(folder + "/Data/MapData");
  ASSERT_TRUE(Write_Map_File(folder + "/Data/MapData/Parallel.mps", map));
}

} // namespace

TEST_F(Save_Command_Test, LoadRestoresTheGameAndIsRefusedInParallelEvents) {
  The_Variable_Store.Set_Number(2000005, 7);
  Run(Script().Add(220, 0, {0, 1}).End());
  The_Variable_Store.Set_Number(2000005, 9);
  // A script that runs in parallel may not load: a parallel common event, a
  // parallel map event, and a common event that a parallel map event calls
  // each report, load nothing and go on with their next command.
  const std::string refused =
      Message_Text(u"【エラー】クラッシュの危険があるため、並列実行イベント内でのロードはできません！");
  const Script load = Script().Add(220, 0, {1, 1}).Set(2000006, 1).End();
  struct Parallel_Case {
    const char* name;
    uint8_t common_start; // of common event 0, which loads
    Script page;          // of map event 1, parallel
  };
  const Parallel_Case cases[] = {
      {"a parallel common event", 0x03, Script()},
      {"a parallel map event", 0x00, load},
      {"a common event a parallel map event calls", 0x00, Script().Add(210, 0, {500000, 0}).End()},
  };
  // The map files are found in the data folder as the start-up names it.
  struct Data_Folder_Path {
    std::string kept = The_Game_Paths.data_folder_path;
    ~Data_Folder_Path() { The_Game_Paths.data_folder_path = kept; }
  } data_folder_path;
  The_Game_Paths.data_folder_path = The_Game_Paths.exe_folder + The_Game_Paths.data_folder;
  for (const Parallel_Case& c : cases) {
    ASSERT_NO_FATAL_FAILURE(Write_Parallel_Map(folder.path, c.page));
    Common_Events = Common_Event_List();
    Common_Events.Resize(1);
    Common_Events[0].start = c.common_start;
    Common_Events[0].commands = load.commands;
    The_Current_Map.Reset();
    Load_Tile_Sets(The_Current_Map.tile_sets);
    The_Current_Map.Setup(0);
    ASSERT_EQ(The_Current_Map.map_id, 0) << c.name;
    The_Variable_Store.Set_Number(2000006, 0);
    const int before = errors.Count(refused);
    // One game step's scripts: the map's events, the main script, the runners.
    Run_Frames(1);
    for (Common_Event_Runner& runner : The_Current_Map.runners) runner.Run();
    EXPECT_EQ(errors.Count(refused), before + 1) << c.name;
    EXPECT_EQ(Var(5), 9) << c.name;
    EXPECT_FALSE(Game_Loaded_Flag) << c.name;
    EXPECT_EQ(Var(6), 1) << c.name << " goes on";
  }
  The_Current_Map.Reset();
  Common_Events = Common_Event_List();
  // Loaded from a common event the main script called: every interpreter
  // stops, and the caller's chain is still there to return through.
  Common_Events.Resize(1);
  Common_Events[0].commands = Script().Add(220, 0, {1, 1}).Set(2000005, 55).End().commands;
  Run(Script().Add(210, 0, {500000, 0}).Set(2000005, 66).End());
  EXPECT_TRUE(Game_Loaded_Flag);
  EXPECT_EQ(Var(5), 7);
  EXPECT_FALSE(Main().Is_Running());
  EXPECT_EQ(The_Screen_State.last_save_slot, 1);
  // A missing slot changes nothing.
  Game_Loaded_Flag = 0;
  The_Variable_Store.Set_Number(2000005, 8);
  Run(Script().Add(220, 0, {1, 9}).End());
  EXPECT_FALSE(Game_Loaded_Flag);
  EXPECT_EQ(Var(5), 8);
}

TEST_F(Save_Command_Test, ReadingASlotForAValueChangesNothingInTheRunningGame) {
  // A save whose screen state switches the language, hides the cursor, turns
  // the filters on and leaves the layers to the map file, with a player
  // graphic that asks for a sprite reload when applied.
  Game_State_Record record;
  record.screen_state.language = 1 - Message_Language;
  record.screen_state.cursor_visible = 0;
  record.screen_state.filters_on = 1;
  record.screen_state.map_save_option = 1;
  record.player.Set_Graphic_File("CharaChip/other.png");
  record.variable_store.Variable_Sets[0].assign(10, 0);
  record.variable_store.Set_Number(2000003, 31);
  record.Link();
  const std::string path = Save_Full_Path(Save_File_Name(4, "Save/SaveData"));
  The_Save_Manager.Entry(Save_Key(path)) = record;
  ASSERT_TRUE(Write_Save_File(The_Save_Manager, true, path));
  The_Save_Manager = Save_Manager();

  const int language = Message_Language;
  const int cursor = Mouse_Get_Visible();
  The_Runtime_State.graphic_reload_request = 0;
  The_Runtime_State.layer_reload_flag = 0;
  const int32_t filter_screen = The_Screen_State.filter_screen;
  Run(Script().Add(221, 0, {2000001, 4, 2000003}).End());
  EXPECT_EQ(Var(1), 31);
  EXPECT_EQ(Message_Language, language);
  EXPECT_EQ(Mouse_Get_Visible(), cursor);
  EXPECT_EQ(The_Runtime_State.graphic_reload_request, 0);
  EXPECT_EQ(The_Runtime_State.layer_reload_flag, 0);
  EXPECT_EQ(The_Screen_State.filter_screen, filter_screen);
  EXPECT_FALSE(Game_Loaded_Flag);
}

TEST_F(Save_Command_Test, ADamagedSaveLeavesTheRunningGameAsItWas) {
  The_Variable_Store.Set_Number(2000005, 7);
  Run(Script().Add(220, 0, {0, 2}).End());
  const std::string name = Save_File_Name(2, "Save/SaveData");
  std::string bytes = Read_Fixture_File((folder / name));
  ASSERT_GT(bytes.size(), 100u);
  The_Variable_Store.Set_Number(2000005, 9);
  for (size_t cut : {bytes.size() - 1, bytes.size() / 2, size_t(40)}) {
    Write_Fixture_File(folder / name, bytes.substr(0, cut));
    Run(Script().Add(220, 0, {1, 2}).End());
    EXPECT_FALSE(Game_Loaded_Flag) << cut;
    EXPECT_EQ(Var(5), 9) << cut;
  }
}

// A save value that the disk refuses is reported once at the flush that
// failed, as a failed save is; it stays pending, is tried again quietly at
// every later flush, and is written once the disk takes it.
TEST_F(Save_Command_Test, AFailedFlushOfASaveValueIsReportedOnce) {
  const std::string refused =
      Message_Text(u"エラー：セーブデータが保存できませんでした、ファイルのアクセス権限を確認してください");
  Run(Script().Add(220, 0, {0, 3}).End());
  const auto saved_size = std::filesystem::file_size(folder / "Save/SaveData03.sav");
  Run(Script().Add(222, 0, {77, 3, 2000005}).End());
  {
    File_Size_Limit full_disk(16);
    Flush_Save_Slots(); // as the end of the frame does
    Flush_Save_Slots();
    Flush_Save_Slots();
  }
  EXPECT_EQ(errors.Count(refused), 1);
  EXPECT_EQ(std::filesystem::file_size(folder / "Save/SaveData03.sav"), saved_size) << "the old file stays";
  EXPECT_TRUE(Flush_Save_Slots());
  The_Save_Manager = Save_Manager();
  EXPECT_EQ(Read_Save_Number(3, 2000005, "Save/SaveData"), 77);
  // A later failure of the same file is reported again.
  Run(Script().Add(222, 0, {78, 3, 2000005}).End());
  {
    File_Size_Limit full_disk(16);
    Flush_Save_Slots();
  }
  EXPECT_EQ(errors.Count(refused), 2);
  EXPECT_TRUE(Flush_Save_Slots());
  The_Save_Manager = Save_Manager();
  EXPECT_EQ(Read_Save_Number(3, 2000005, "Save/SaveData"), 78);
}

// A value written into a save that is there but that the system would not
// read (no descriptor left for the file, or for the listing that finds it
// in another letter case): reported, never replaced by a fresh game, and the
// flush says that it saved nothing. Once the system reads it again, the
// save is whole.
TEST_F(Save_Command_Test, AValueWriteNeverReplacesASaveTheSystemWouldNotRead) {
  const std::string refused =
      Message_Text(u"エラー：セーブデータが保存できませんでした、ファイルのアクセス権限を確認してください");
  struct Case {
    const char* name;
    const char* spelling; // the name the script gives ("" slot 3 by number)
  };
  const Case cases[] = {{"no descriptor for the file", ""},
                        {"no descriptor for the listing", "save/savedata03.sav"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    errors.reports.clear();
    The_Save_Manager = Save_Manager();
    The_Variable_Store.Set_Number(2000005, 77);
    Run(Script().Add(220, 0, {0, 3}).End());
    const std::string before = Read_Fixture_File(folder / "Save/SaveData03.sav");
    ASSERT_GT(before.size(), 100u);
    // A new start: nothing of the slot is in the cache.
    The_Save_Manager = Save_Manager();
    const bool by_name = *c.spelling != 0;
    if (by_name) The_Variable_Store.Set_String(Name_Variable, 0, c.spelling);
    const int32_t slot = by_name ? Name_Variable : 3;
    // Written in three frames, as a parallel event writes it: each frame's
    // flush says that it saved nothing; each report comes once.
    for (int frame = 0; frame < 3; ++frame) {
      {
        No_Free_Descriptors no_descriptors;
        Run(Script().Add(222, 0, {55 + frame, slot, 2000005}).End());
      }
      EXPECT_FALSE(Flush_Save_Slots()) << "the flush claimed frame " << frame << "'s change saved";
    }
    const std::string unreadable =
        Fill_Message(Message_Text(u"ファイル %s を読み込めません（%s）"),
                     {by_name ? std::string(c.spelling) : "Save/SaveData03.sav", std::strerror(EMFILE)});
    EXPECT_EQ(errors.Count(unreadable), 1) << (errors.reports.empty() ? "" : errors.reports[0].All());
    EXPECT_EQ(errors.Count(refused), 1);
    EXPECT_TRUE(Flush_Save_Slots()) << "nothing was written since";
    EXPECT_TRUE(Read_Fixture_File(folder / "Save/SaveData03.sav") == before) << "the save was replaced";
    // The system reads it again: the save as it was.
    Run(Script().Add(221, 0, {2000006, slot, 2000005}).End());
    EXPECT_EQ(Var(6), 77);
    EXPECT_EQ(errors.Count(unreadable), 1);
  }
}

// A save that did not load and keeps its name (damaged or another game's,
// outside the save folder) is reported once, however often a script reads
// it; a value write never replaces it; and once the file changes (restored)
// it is read again. In the save folder it is renamed aside, reported once,
// and the slot reads as empty.
TEST_F(Save_Command_Test, ASaveThatDidNotLoadIsReportedOnceUntilItChanges) {
  const std::string replaced = Message_Text(u"セーブデータが破損しています、.brokenファイルに置き換えました");
  const std::string damaged_text =
      Message_Text(u"ファイル %s が改竄されたか、破損している可能性があります。\nロードを中止します。");
  const std::string foreign = Message_Text(u"【セーブエラー】");
  const std::string refused =
      Message_Text(u"エラー：セーブデータが保存できませんでした、ファイルのアクセス権限を確認してください");
  struct Case {
    const char* name;
    bool another_game;   // else damaged: bytes past the last part
    const char* renamed; // the suffix it gets, "" none
  };
  const Case cases[] = {
      {"UserData/System.sav", false, ""}, {"System.sav", false, ""},
      {"SAVE2/x.sav", false, ""},         {"Save/x.sav", false, ".broken"},
      {"UserData/System.sav", true, ""},  {"Save/x.sav", true, ".anotherGame"},
  };
  const std::string title = The_Game_Settings.text_settings[0];
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.another_game ? ", another game's" : ", damaged"));
    // Renamed aside, the report says so; kept, it names the file.
    const std::string damaged = *c.renamed ? replaced : Fill_Message(damaged_text, {c.name});
    errors.reports.clear();
    The_Save_Manager = Save_Manager();
    std::filesystem::remove_all(folder / "Save");
    The_Variable_Store.Set_String(Name_Variable, 0, c.name);
    The_Variable_Store.Set_Number(2000005, 77);
    Run(Script().Add(220, 0, {0, Name_Variable}).End());
    const std::filesystem::path file = folder / c.name;
    const std::string good = Read_Fixture_File(file);
    ASSERT_GT(good.size(), 100u);
    std::string bad = good + std::string(300, 'x');
    if (c.another_game) {
      The_Game_Settings.text_settings[0] = "Another Game";
      Run(Script().Add(220, 0, {0, Name_Variable}).End());
      The_Game_Settings.text_settings[0] = title;
      bad = Read_Fixture_File(file);
    } else {
      ASSERT_TRUE(Write_Fixture_File(file, bad));
    }
    // A new start; a parallel event reads a value of it every frame.
    The_Save_Manager = Save_Manager();
    for (int frame = 0; frame < 4; ++frame) {
      The_Variable_Store.Set_Number(2000006, -1);
      Run(Script().Add(221, 0, {2000006, Name_Variable, 2000005}).End());
      EXPECT_EQ(Var(6), 0) << frame;
    }
    EXPECT_EQ(errors.Count(c.another_game ? foreign : damaged), 1);
    if (*c.renamed) {
      EXPECT_TRUE(std::filesystem::exists(file.string() + c.renamed));
      EXPECT_FALSE(std::filesystem::exists(file));
      // No save is left under the name: a value written there starts a
      // fresh game that holds it.
      The_Variable_Store.Set_String(3000002, 0, "fresh");
      Run(Script().Add(222, 0, {3000002, Name_Variable, 3000003}).End());
      EXPECT_TRUE(Flush_Save_Slots());
      The_Save_Manager = Save_Manager();
      Run(Script().Add(221, 0, {3000004, Name_Variable, 3000003}).End());
      EXPECT_EQ(The_Variable_Store.Get_String(3000004), "fresh");
      continue;
    }
    EXPECT_TRUE(Read_Fixture_File(file) == bad) << "the file changed";
    // Values written into it are refused: each flush fails, and says so once.
    for (int frame = 0; frame < 3; ++frame) {
      Run(Script().Add(222, 0, {55, Name_Variable, 2000005}).End());
      EXPECT_FALSE(Flush_Save_Slots()) << frame;
    }
    EXPECT_TRUE(Flush_Save_Slots()) << "nothing was written since";
    EXPECT_EQ(errors.Count(refused), 1);
    EXPECT_TRUE(Read_Fixture_File(file) == bad) << "the file was replaced";
    EXPECT_EQ(errors.Count(c.another_game ? foreign : damaged), 1);
    // Restored, it is read again.
    ASSERT_TRUE(Write_Fixture_File(file, good));
    Run(Script().Add(221, 0, {2000006, Name_Variable, 2000005}).End());
    EXPECT_EQ(Var(6), 77);
    std::filesystem::remove(file);
  }
}

// A save menu looks at its slots (slot 1 has no save), copies slot 2 into
// slot 1 with a file command and stamps the copy with a value: the copy is
// read before the value goes in, so slot 1 holds the copied game and the
// stamp, never a fresh game.
TEST_F(Save_Command_Test, AValueWrittenIntoASaveCopiedInAfterTheSlotWasFoundEmptyKeepsTheCopiedGame) {
  The_Variable_Store.Set_Number(2000005, 77);
  Run(Script().Add(220, 0, {0, 2}).End());
  Run(Script().Add(221, 0, {2000006, 1, 9000024}).Add(221, 0, {2000008, 2, 9000024}).End());
  EXPECT_EQ(Var(6), 0) << "slot 1 has no save";
  EXPECT_EQ(Var(8), 1) << "slot 2 has one";
  Run(Script()
          .Add(1000, 0, {2}, {"Save/SaveData02.sav", "Save/SaveData01.sav"})
          .Add(222, 0, {4321, 1, 2000007})
          .End());
  EXPECT_TRUE(Flush_Save_Slots());
  EXPECT_TRUE(errors.reports.empty()) << errors.reports.front().All();
  // A new start loads slot 1: the copied game with its stamp.
  The_Save_Manager = Save_Manager();
  The_Variable_Store.Set_Number(2000005, 0);
  Run(Script().Add(220, 0, {1, 1}).End());
  EXPECT_TRUE(Game_Loaded_Flag);
  EXPECT_EQ(Var(5), 77) << "the copied game";
  EXPECT_EQ(Var(7), 4321) << "the value written into it";
}

// A save command in a compiled common event leaves the rest of it compiled,
// whether the event was called (it runs the common event's own list) or
// reserved (it runs a copy): a fresh record the save cache makes, a record a
// save copies the game into and a slot read from its file touch nothing of
// the running game. The compiled multiplication wraps (the plain one would
// clamp at -2,000,000,000) and the compiled remainder by 0 gives 1 (the plain
// one 0).
TEST_F(Save_Command_Test, ASaveCommandLeavesTheRestOfACompiledCommonEventCompiled) {
  constexpr int32_t V = 2000000;
  constexpr int32_t Common_Slot = 15000001; // slot 1 of common event 0: a fresh record has it
  struct Case {
    const char* name;
    std::vector<int32_t> command; // code and arguments
    bool slot_6_saved;            // before the game started again
  } cases[] = {
      {"222 into a slot with no save", {222, V + 3, 5, Common_Slot}, false},
      {"222 into a saved slot", {222, V + 3, 6, V + 3}, true},
      {"221 from a saved slot", {221, V + 20, 6, V + 3}, true},
      {"220 save", {220, 0, 7}, false},
  };
  for (const Case& c : cases) {
    for (bool called : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (called ? ", called" : ", reserved"));
      TearDown();
      SetUp();
      std::filesystem::remove_all(folder / "Save");
      if (c.slot_6_saved) {
        Run(Script().Set(V + 3, 66).Add(220, 0, {0, 6}).End());
        The_Save_Manager = Save_Manager(); // the game started again
      }
      Common_Events.Resize(1);
      Common_Events[0].commands =
          Script()
              .Set(V + 3, 33)
              .Set(V + 13, 10)
              .Set(V, -1000000000)
              .Set(V + 2, 7)
              .Add(250, 0, {0, 0, 0, 0, V + 2}) // cell := V2
              .Add(c.command[0], 0, std::vector<int32_t>(c.command.begin() + 1, c.command.end()))
              .Add(121, 0, {V + 13, V, 0, 3 << 8})   // V13 *= V0 + 0
              .Add(250, 0, {0, 0, 0, 5 << 4, V + 1}) // cell := cell mod V1 (0)
              .End()
              .commands;
      The_Variable_Store.Optimise_Common_Events();
      ASSERT_EQ(Common_Events[0].commands[6].Code(), 210030);
      ASSERT_EQ(Common_Events[0].commands[7].Code(), 250100);
      Run(called ? Script().Add(210, 0, {500000, 0}).End() : Script().Add(211, 0, {500000}).End());
      Run_Frames(2);
      EXPECT_FALSE(Main().Is_Running());
      EXPECT_EQ(Var(13), -1410065408);
      EXPECT_EQ(The_Changeable_Database.Read_Number(0, 0, 0), 1);
      if (c.command[0] == 221) EXPECT_EQ(Var(20), 66);
      if (c.command[0] == 222) EXPECT_EQ(Read_Save_Number(c.command[2], c.command[3], "Save/SaveData"), 33);
      EXPECT_TRUE(errors.reports.empty()) << errors.reports.front().All();
    }
  }
}

// A save menu reads its slots (slot 1 holds variable 5 = 11, slot 2 holds
// 22), then file commands change slot 1 under the cache: a copy of slot 2 by
// either command, a delete read back before the copy, a move of slot 2 into
// slot 1. The cache reads the file that is there now, and a value written
// into slot 1 afterwards goes into the game that was copied in.
TEST_F(Save_Command_Test, AFileCommandThatLandsOnACachedSaveMakesTheCacheReadItsFileAgain) {
  struct Case {
    const char* name;
    Script commands;
    int32_t read_between; // variable 9 read from slot 1 within the commands (-1 not read)
    bool slot_2_kept;
  };
  const Case cases[] = {
      {"copy (1000 kind 2)", Script().Add(1000, 0, {2}, {"Save/SaveData02.sav", "Save/SaveData01.sav"}), -1,
       true},
      {"copy (10001 sub-code 18)", Script().Add(10001, 0, {18}, {"Save/SaveData02.sav>>Save/SaveData01.sav"}),
       -1, true},
      {"delete, read, copy",
       Script()
           .Add(1000, 0, {3}, {"Save/SaveData01.sav"})
           .Add(221, 0, {2000009, 1, 2000005})
           .Add(1000, 0, {2}, {"Save/SaveData02.sav", "Save/SaveData01.sav"}),
       0, true},
      {"move 2 to 1",
       Script()
           .Add(1000, 0, {2}, {"Save/SaveData02.sav", "Save/SaveData01.sav"})
           .Add(1000, 0, {3}, {"Save/SaveData02.sav"}),
       -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    std::filesystem::remove_all(folder / "Save");
    Run(Script().Set(2000005, 11).Add(220, 0, {0, 1}).Set(2000005, 22).Add(220, 0, {0, 2}).End());
    // A new session: the menu reads both slots.
    The_Save_Manager = Save_Manager();
    Run(Script().Add(221, 0, {2000006, 1, 2000005}).Add(221, 0, {2000008, 2, 2000005}).End());
    ASSERT_EQ(Var(6), 11);
    ASSERT_EQ(Var(8), 22);
    Script commands = Script().Set(2000009, -1);
    commands.commands.insert(commands.commands.end(), c.commands.commands.begin(), c.commands.commands.end());
    Run(commands.Add(221, 0, {2000006, 1, 2000005}).End());
    if (c.read_between >= 0) EXPECT_EQ(Var(9), c.read_between) << "the deleted slot reads as empty";
    EXPECT_EQ(Var(6), 22) << "the slot's value after the file command";
    // The menu stamps slot 1; the step's flush writes it.
    Run(Script().Add(222, 0, {4321, 1, 2000007}).End());
    EXPECT_TRUE(Flush_Save_Slots());
    EXPECT_EQ(Exists("Save/SaveData02.sav"), c.slot_2_kept);
    // A new session loads slot 1: the game copied in, with its stamp.
    The_Save_Manager = Save_Manager();
    The_Variable_Store.Set_Number(2000005, 0);
    Run(Script().Add(220, 0, {1, 1}).End());
    EXPECT_TRUE(Game_Loaded_Flag);
    EXPECT_EQ(Var(5), 22) << "the game in slot 1";
    EXPECT_EQ(Var(7), 4321) << "the stamp";
    EXPECT_TRUE(errors.reports.empty()) << errors.reports.front().All();
  }
}

// A save that the game folder names two ways, through a link it holds (a
// folder that leads to the save folder, or a name that leads to the save):
// once the cache holds it under one name, a save or a value written under
// the other name is what the first name reads, and a value written under
// the first name then goes into that game, not over it. Values written
// under both names in one step all go into the one file.
TEST_F(Save_Command_Test, ASaveNamedTwoWaysThroughALinkReadsWhatEitherNameWrote) {
  constexpr int32_t Cached = 3000001, Other = 3000002; // the two names, in string variables
  enum Other_Name_Does {
    Saves,            // it saves the running game (the step ends with its flush)
    Writes_A_Value,   // a value is written into it (the step ends with its flush)
    Writes_This_Step, // a value is written into it in the step in which the first name is read and stamped
  };
  struct Case {
    const char* name;
    bool folder_link; // "Alias" leads to "Save"; else "Save/Alias.sav" leads to "SaveData01.sav"
    const char *cached, *other;
    Other_Name_Does other_does;
  };
  const Case cases[] = {
      {"folder link, a save", true, "Alias/SaveData01.sav", "Save/SaveData01.sav", Saves},
      {"folder link, a value", true, "Save/SaveData01.sav", "Alias/SaveData01.sav", Writes_A_Value},
      {"name link, a save", false, "Save/Alias.sav", "Save/SaveData01.sav", Saves},
      {"name link, a value", false, "Save/SaveData01.sav", "Save/Alias.sav", Writes_A_Value},
      {"folder link, values under both names in one step", true, "Save/SaveData01.sav",
       "Alias/SaveData01.sav", Writes_This_Step},
      {"name link, values under both names in one step", false, "Save/SaveData01.sav", "Save/Alias.sav",
       Writes_This_Step},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    std::filesystem::remove(folder / "Alias");
    std::filesystem::remove_all(folder / "Save");
    Run(Script().Set(2000005, 11).Add(220, 0, {0, 1}).End());
    if (c.folder_link)
      std::filesystem::create_directory_symlink("Save", folder / "Alias");
    else
      std::filesystem::create_symlink("SaveData01.sav", folder / "Save/Alias.sav");
    // A new session reads the save under one name.
    The_Save_Manager = Save_Manager();
    Run(Script()
            .Add(122, 0, {Cached, 0, 0}, {c.cached})
            .Add(122, 0, {Other, 0, 0}, {c.other})
            .Add(221, 0, {2000006, Cached, 2000005})
            .End());
    ASSERT_EQ(Var(6), 11);
    // The other name saves the game, or a value is written into it.
    Script step = c.other_does == Saves ? Script().Set(2000005, 44).Add(220, 0, {0, Other})
                                        : Script().Add(222, 0, {44, Other, 2000005});
    if (c.other_does != Writes_This_Step) {
      Run(step.End());
      EXPECT_TRUE(Flush_Save_Slots());
      step = Script();
    }
    // The first name reads it, and the menu stamps it there.
    Run(step.Add(221, 0, {2000006, Cached, 2000005}).Add(222, 0, {4321, Cached, 2000007}).End());
    EXPECT_EQ(Var(6), 44) << "the first name's read";
    EXPECT_TRUE(Flush_Save_Slots());
    The_Save_Manager = Save_Manager();
    EXPECT_EQ(Read_Save_Number(1, 2000005, "Save/SaveData"), 44) << "the game in the file";
    EXPECT_EQ(Read_Save_Number(1, 2000007, "Save/SaveData"), 4321) << "the stamp";
    EXPECT_TRUE(c.folder_link || std::filesystem::is_symlink(folder / "Save/Alias.sav"));
    EXPECT_TRUE(errors.reports.empty()) << errors.reports.front().All();
  }
}

// A copy of a save whose values written in this frame are not yet in its
// file holds them: the save is written before the copy reads it.
TEST_F(Save_Command_Test, ACopyOfASaveHoldsTheValuesWrittenIntoItBeforeTheCopy) {
  Run(Script().Set(2000005, 11).Add(220, 0, {0, 1}).End());
  The_Save_Manager = Save_Manager();
  Run(Script()
          .Add(222, 0, {55, 1, 2000005})
          .Add(1000, 0, {2}, {"Save/SaveData01.sav", "Save/SaveData03.sav"})
          .Add(222, 0, {66, 1, 2000005})
          .Add(10001, 0, {18}, {"save/savedata01.sav>>Save/SaveData04.sav"})
          .End());
  // Read before any flush, from a new session.
  The_Save_Manager = Save_Manager();
  EXPECT_EQ(Read_Save_Number(3, 2000005, "Save/SaveData"), 55);
  EXPECT_EQ(Read_Save_Number(4, 2000005, "Save/SaveData"), 66);
  EXPECT_EQ(Read_Save_Number(1, 2000005, "Save/SaveData"), 66);
  EXPECT_TRUE(errors.reports.empty()) << errors.reports.front().All();
}

// A save downloaded over a slot the cache holds (the download's worker
// writes it) is what the slot reads once the download is done.
TEST_F(Save_Command_Test, ASaveDownloadedOverACachedSlotIsReadFromItsFile) {
  Run(Script().Set(2000005, 11).Add(220, 0, {0, 1}).Set(2000005, 22).Add(220, 0, {0, 2}).End());
  const std::string slot_2 = Read_Fixture_File(folder / "Save/SaveData02.sav");
  The_Save_Manager = Save_Manager();
  Run(Script().Add(221, 0, {2000006, 1, 2000005}).End());
  ASSERT_EQ(Var(6), 11);
  const std::string old_proxy = The_Config_Settings.Proxy;
  The_Config_Settings.Proxy = "NO";
  Test_Server server({{"/SaveData01.sav", Reply(slot_2, "application/octet-stream")}});
  Run(Script().Add(260, 0, {0, 0}, {server.Url("/SaveData01.sav"), "Save/"}).End());
  for (int i = 0; i < 500 && The_Download_State.busy; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Poll_Download();
  }
  The_Config_Settings.Proxy = old_proxy;
  ASSERT_FALSE(The_Download_State.busy);
  ASSERT_TRUE(Read_Fixture_File(folder / "Save/SaveData01.sav") == slot_2);
  Run(Script().Add(221, 0, {2000006, 1, 2000005}).End());
  EXPECT_EQ(Var(6), 22);
  // A value written into it goes into the downloaded game.
  Run(Script().Add(222, 0, {4321, 1, 2000007}).End());
  EXPECT_TRUE(Flush_Save_Slots());
  The_Save_Manager = Save_Manager();
  EXPECT_EQ(Read_Save_Number(1, 2000005, "Save/SaveData"), 22);
  EXPECT_EQ(Read_Save_Number(1, 2000007, "Save/SaveData"), 4321);
  EXPECT_TRUE(errors.reports.empty()) << errors.reports.front().All();
}
