/*
 * Exercises save slots against real files in a temporary game folder: writing them, reading them
 * into a cache and loading them over a running game. Slots are written from cache entries or live
 * state, their bytes are checked or damaged on disk, and a separate Save_Manager or a full load
 * then reads them back. The code under test works on globals such as The_Save_Manager,
 * The_Screen_State and The_Changeable_Database, so the fixtures prepare these before a test and
 * reset much of them afterwards. The second fixture adds common events, a start map and
 * recognisable live values, which show what a full load replaces and what a refused one leaves
 * alone.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "data/cursor.h"
#include "data/data_file_header.h"
#include "data/database_files.h"
#include "data/file_layer.h"
#include "data/game_settings.h"
#include "data/game_state_record.h"
#include "data/save_file.h"
#include "data/save_manager.h"
#include "database_fixture.h"
#include "driver/frame_meter.h"
#include "driver/full_load.h"
#include "driver/game_step.h"
#include "interpreter/event_interpreter.h"
#include "map/current_map.h"
#include "map/map_screen.h"
#include "pictures/screen_state.h"
#include "platform/font.h"
#include "platform/graph.h"
#include "shell/error_display.h"
#include "shell/game_ini.h"
#include "shell/game_paths.h"
#include "shell/globals.h"
#include "shell/run_settings.h"
#include "shell/runtime_state.h"
#include "sound/sound_manager.h"
#include "support/common_event_writer.h"
#include "support/event_writer.h"
#include "support/file_faults.h"
#include "support/map_writer.h"
#include "support/small_game.h"
#include "text/font_tables.h"
#include "variables/variable_store.h"

namespace {

// Fixed values make the header predictable: the three seeds end up in bytes 0, 3 and 9 of a save,
// so tests can expect 21 and 200 there and rebuild the same scrambled bytes.
void Fixed_Seeds(uint8_t seeds[3]) { seeds[0] = 21, seeds[1] = 0, seeds[2] = 200; }
void Zero_Seeds(uint8_t seeds[3]) { seeds[0] = seeds[1] = seeds[2] = 0; }

// Gives each test a game with three database pairs on disk, an empty save cache and known seeds.
// The databases must be on disk before Load_Databases runs, because the live databases and the
// definitions that go with a save come from them.
class Save_Test : public Database_Folder_Test {
protected:
  void SetUp() override {
    Database_Folder_Test::SetUp();
    Install_Full_Load();
    ASSERT_TRUE(Write_Database_Pair(folder.string(), "BasicData/DataBase", Sample_Database()));
    ASSERT_TRUE(
        Write_Database_Pair(folder.string(), "BasicData/SysDataBase", Sample_Database(Db_Kind_System)));
    Database changeable = Sample_Database(Db_Kind_Changeable);
    // Write_Slot does not repeat this name in the entry it writes. Finding it after a read
    // therefore shows that the definitions came from the game's database files, and that non-ASCII
    // text survived.
    changeable.definitions[0].item_names[1] = "名前";
    ASSERT_TRUE(Write_Database_Pair(folder.string(), "BasicData/CDataBase", changeable));
    Refresh_Files();
    Load_Databases(false);
    old_title = The_Game_Settings.text_settings[0];
    // The title is stored in each save and compared at load. Its nine characters fix the offsets
    // used below: text in bytes 23 to 31, terminator in 32, next field at 33.
    The_Game_Settings.text_settings[0] = "Test Game";
    Save_Seed_Source = Fixed_Seeds;
    // Starts without cached entries, dirty marks or missing marks from an earlier test in the same
    // process.
    The_Save_Manager = Save_Manager();
  }
  void TearDown() override {
    Save_Seed_Source = old_seeds;
    The_Game_Settings.text_settings[0] = old_title;
    The_Save_Manager = Save_Manager();
    Database_Folder_Test::TearDown();
  }
  // Writes slot `slot` from an entry holding the sample changeable database.
  std::string Write_Slot(int slot, int32_t marker_value = 55) {
    const std::string path = Save_Full_Path(Save_File_Name(slot, "Save/SaveData"));
    // The entry stays in The_Save_Manager after the write, so a later cache read through that
    // manager would not prove anything about the file. Tests that want the bytes from disk use a
    // fresh manager or reset this one.
    Game_State_Record& entry = The_Save_Manager.Entry(Save_Key(path));
    entry.changeable_database = Sample_Database(Db_Kind_Changeable);
    // This is type 0, data 0, item 0, the cell that Read_Number(0, 0, 0) returns. A distinct value
    // per slot tells which save a database came from.
    entry.changeable_database.types[0].rows[0].numbers[0] = marker_value;
    // EXPECT is used rather than ASSERT because the ASSERT macros return without a value and so
    // cannot stand in a function that returns a string.
    EXPECT_TRUE(Write_Save_File(The_Save_Manager, true, path));
    return path;
  }
  // Undoes the scrambling of a whole save file and leaves its 20 header bytes in place, so offsets
  // are the same as in the file. The seeds are read from the header itself, so the input must have
  // at least ten bytes.
  static std::vector<uint8_t> Plain(std::string file) {
    std::vector<uint8_t> bytes(file.begin(), file.end());
    const uint8_t seeds[3] = {bytes[0], bytes[3], bytes[9]};
    Descramble_Data_File(bytes.data(), 20, int(bytes.size()), 3, seeds, 0, nullptr, "");
    return bytes;
  }
  // The reverse of Plain: it scrambles from byte 20 on with the seeds already in the header, by
  // passing -3 where Plain passes 3, and stores the matching check value in byte 2. A test can
  // thus change one field and still present a file whose check byte agrees, so that the refusal
  // comes from that field and not from the sum.
  static std::string Seal(std::vector<uint8_t> plain) {
    const uint8_t seeds[3] = {plain[0], plain[3], plain[9]};
    uint8_t check = 0;
    Descramble_Data_File(plain.data(), 20, int(plain.size()), 3, seeds, -3, &check, "");
    plain[2] = check;
    return std::string(plain.begin(), plain.end());
  }
  // Reads a slot through a manager of its own, so the file has to be opened and The_Save_Manager
  // stays as it was. After a failure last_read still holds the result of the previous successful
  // read.
  bool Cache_Read(int slot) {
    Save_Manager fresh;
    bool ok = Load_Save_Slot(fresh, slot, false, false, "Save/SaveData");
    // The load leaves the key of the slot it read in current_file_name, which saves working out
    // the key again here.
    if (ok) last_read = fresh.Entry(fresh.current_file_name).changeable_database;
    return ok;
  }
  std::string old_title;
  // Initialised when the fixture object is constructed, which is before SetUp replaces the global,
  // so it holds the source that TearDown has to put back.
  void (*old_seeds)(uint8_t[3]) = Save_Seed_Source;
  Database last_read;
};

TEST_F(Save_Test, ChangeableDatabasePartGoldenBytes) {
  Database db;
  db.Set_Type_Count(1);
  // Write_Save writes through the global cursor. The current one is set aside and an empty one put
  // in its place, so that Written returns the bytes of this database part alone.
  Byte_Cursor saved = std::move(Save_Cursor);
  Save_Cursor = Byte_Cursor();
  Save_Cursor.Begin_Write();
  ASSERT_TRUE(db.Write_Save());
  const std::vector<uint8_t> want = {0x6F, 1, 0,    0,    0, 0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 1, 0,
                                     0,    0, 0xD0, 0x07, 0, 0,    1,    0,    0,    0, 1, 0, 0, 0, 0x00};
  EXPECT_EQ(Save_Cursor.Written(), want);
  // The switch for the save cursor has to be back at 0 once the part is written, or later database
  // writes would still be directed by it.
  EXPECT_EQ(Use_Save_Cursor, 0);
  Save_Cursor = std::move(saved);
}

TEST_F(Save_Test, NamesAndKeys) {
  struct Case {
    int slot;
    const char* given;
    const char* name;
  };
  // A positive slot is appended with at least two digits plus the extension: 7 gives "07.sav" and
  // 123 gives "123.sav". Slot 0 takes the given name as it is, extension included. A negative slot
  // or an empty name gives an empty result, which stands for no save.
  const Case cases[] = {{7, "Save/SaveData", "Save/SaveData07.sav"},
                        {123, "Save/SaveData", "Save/SaveData123.sav"},
                        {0, "Save/Extra.dat", "Save/Extra.dat"},
                        {-1, "Save/SaveData", ""},
                        {0, "", ""}};
  for (const auto& c : cases) EXPECT_EQ(Save_File_Name(c.slot, c.given), c.name) << c.slot;
  // A name of 256 characters is refused in the same way as an empty one.
  EXPECT_EQ(Save_File_Name(0, std::string(256, 'a')), "");
  // Keys ignore letter case, so two spellings of one path share one cache entry instead of holding
  // two diverging copies.
  EXPECT_EQ(Save_Key("/G/Save/SaveData01.sav"), Save_Key("/G/save/savedata01.SAV"));
}

TEST_F(Save_Test, LayoutMarkersAndCheckByte) {
  const std::string path = Write_Slot(1);
  const std::string file = Read_Fixture_File(path);
  // Guards the fixed offsets read below; the highest is byte 34.
  ASSERT_GT(file.size(), 40u);
  EXPECT_EQ(file[6], 'U');
  EXPECT_EQ(file[8], 0);
  EXPECT_EQ(uint8_t(file[0]), 21);
  EXPECT_EQ(uint8_t(file[9]), 200);
  auto plain = Plain(file);
  EXPECT_EQ(plain[20], Save_Marker);
  EXPECT_EQ(plain.back(), Save_Marker);
  // The title length is two bytes, low byte first, and counts the terminator: 9 characters + 1 =
  // 10.
  EXPECT_EQ(plain[21] | (plain[22] << 8), int(std::string("Test Game").size() + 1));
  EXPECT_EQ(std::string(plain.begin() + 23, plain.begin() + 32), "Test Game");
  // The marker takes byte 20, the length 21 and 22, and the ten title bytes 23 to 32, so the next
  // two-byte field starts at 33. It must hold 140; the damage test below shows that 141 is
  // refused.
  EXPECT_EQ(plain[33] | (plain[34] << 8), 140);
  // The check byte is the sum over the descrambled bytes from 20 on, not over the bytes as they
  // are stored.
  EXPECT_EQ(Data_File_Sum(plain.data(), 20, int(plain.size())), uint8_t(file[2]));
  // Writing a slot also marks it as loaded, so the next cache read can use the entry in memory.
  EXPECT_TRUE(The_Save_Manager.loaded.count(Save_Key(path)));
  // A temporary file is named after the save plus the process id; after a successful write none
  // may be left beside it.
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp" + std::to_string(::getpid())));
  // All-zero seeds: stored plain with check byte 0.
  Save_Seed_Source = Zero_Seeds;
  const std::string plain_path = Write_Slot(2);
  const std::string stored = Read_Fixture_File(plain_path);
  EXPECT_EQ(uint8_t(stored[20]), Save_Marker);
  EXPECT_EQ(stored[2], 0);
  EXPECT_TRUE(Cache_Read(2));
}

TEST_F(Save_Test, WrittenThenReadThenWrittenGivesTheSameBytes) {
  const std::string path = Write_Slot(3, 4242);
  Save_Manager reader;
  ASSERT_TRUE(Load_Save_Slot(reader, 3, false, false, "Save/SaveData"));
  Game_State_Record& entry = reader.Entry(Save_Key(path));
  // A cache read sets the result in the entry's own screen state and not in the live one.
  EXPECT_EQ(entry.screen_state.load_result, 1);
  EXPECT_EQ(entry.changeable_database.Read_Number(0, 0, 0), 4242);
  ASSERT_EQ(entry.changeable_database.definitions.size(), 2u);
  EXPECT_EQ(entry.changeable_database.definitions[0].item_names[1], "名前")
      << "the .project read again as UTF-8";
  const uint8_t seeds[3] = {21, 0, 200};
  // Uses the same three values as Fixed_Seeds, so that both files are built under equal conditions
  // and a difference points to a value lost or changed while reading.
  auto again = Build_Save_Bytes(entry, seeds);
  auto first = Plain(Read_Fixture_File(path));
  auto second = Plain(std::string(again.begin(), again.end()));
  ASSERT_EQ(first.size(), second.size());
  // The comparison starts at byte 20, behind the header, and runs to the end. The sizes were
  // asserted equal first because this form of std::equal does not check the length of the second
  // range.
  EXPECT_TRUE(std::equal(first.begin() + 20, first.end(), second.begin() + 20));
  // A cache read of a loaded key does not open the file again.
  std::filesystem::remove(path);
  EXPECT_TRUE(Load_Save_Slot(reader, 3, false, false, "Save/SaveData"));
}

// Runs each damaged file through a cache read and a full load. Both must fail and leave the live
// database and the last slot number alone, and the file must end up under the name the case
// expects: its own, or one with a suffix telling why it was refused.
TEST_F(Save_Test, DamagedForeignAndShortFilesFailAndChangeNothing) {
  const std::string path = Write_Slot(4);
  const std::string good = Read_Fixture_File(path);
  auto plain = Plain(good);
  struct Case {
    const char* name;
    std::string bytes;
    const char* renamed; // suffix the file gets, "" none
  };
  std::vector<Case> cases;
  // Twenty bytes are a header with nothing behind it. Such a file holds no save and keeps its
  // name.
  cases.push_back({"short", good.substr(0, 20), ""});
  cases.push_back({"truncated", good.substr(0, good.size() - 9), ".broken"});
  {
    std::string flipped = good;
    // One changed bit in the body, with the check byte left as it was, so the sum no longer
    // agrees.
    flipped[40] ^= 0x10;
    cases.push_back({"bit flipped", flipped, ".broken"});
  }
  {
    auto p = plain;
    p[20] = 24;
    // Seal computes a new check byte, so the sum agrees and the wrong marker alone has to cause
    // the refusal. The cases below are sealed for the same reason.
    cases.push_back({"start marker", Seal(p), ".broken"});
  }
  {
    auto p = plain;
    p.back() = 26;
    cases.push_back({"end marker", Seal(p), ".broken"});
  }
  {
    auto p = plain;
    // Turns "Test Game" into "Best Game". The length is unchanged, so the fields behind the title
    // stay where they were and just the comparison with the running game's title fails.
    p[23] = 'B';
    cases.push_back({"another game", Seal(p), ".anotherGame"});
  }
  {
    auto p = plain;
    // Raises the number behind the title from 140 to 141, its low byte being at 33.
    p[33] = 141;
    cases.push_back({"newer version", Seal(p), ".anotherGame"});
  }
  {
    auto p = plain;
    // The boundary lies between 199 and 200 bytes after the end marker: 200 are refused here,
    // while 199 load at the end of this test.
    p.insert(p.end(), 200, 0);
    cases.push_back({"200 trailing bytes", Seal(p), ".broken"});
  }
  {
    auto p = plain;
    p[21] = 0, p[22] = 0;
    cases.push_back({"title length 0", Seal(p), ""});
  }
  {
    auto p = plain;
    // Low byte first this is 0x7FFF, a length of 32767. The reader has to compare it with the
    // bytes left before taking any title text.
    p[21] = 0xFF, p[22] = 0x7F;
    cases.push_back({"title past the end", Seal(p), ""});
  }
  for (const auto& c : cases) {
    ASSERT_TRUE(Write_Fixture_File(path, c.bytes));
    Refresh_Files();
    const Database live_before = The_Changeable_Database;
    const int live_slot = The_Screen_State.last_save_slot;
    EXPECT_FALSE(Cache_Read(4)) << c.name;
    // With an empty suffix this is the original path, so the check below then demands that the
    // file was not renamed.
    const std::string renamed = path + c.renamed;
    EXPECT_TRUE(std::filesystem::exists(renamed)) << c.name;
    if (*c.renamed) {
      // Setting a file aside must keep its content byte for byte.
      EXPECT_EQ(Read_Fixture_File(renamed), c.bytes) << c.name;
      std::filesystem::remove(renamed);
      // The cache read has moved the file away, so it is put back for the full load. Cases without
      // a suffix need no second copy, since their file is still in place.
      ASSERT_TRUE(Write_Fixture_File(path, c.bytes));
      Refresh_Files();
    }
    // A result of -1 means the callback returned without ending the program. Write_Slot put slot 4
    // into this manager's cache, so the refusal in the first case also shows that a full load
    // looks at the file and does not settle for the cached entry.
    EXPECT_EQ(Exit_Code_Of(
                  [&] { EXPECT_FALSE(Load_Save_Slot(The_Save_Manager, 4, true, false, "Save/SaveData")); }),
              -1)
        << c.name << ": a full load never ends the program";
    EXPECT_EQ(The_Changeable_Database.Read_Number(0, 0, 0), live_before.Read_Number(0, 0, 0)) << c.name;
    EXPECT_EQ(The_Changeable_Database.Type_Count(), live_before.Type_Count()) << c.name;
    EXPECT_EQ(The_Screen_State.last_save_slot, live_slot) << c.name;
    std::filesystem::remove(path + c.renamed);
  }
  // 199 bytes after the end marker still load.
  auto p = plain;
  p.insert(p.end(), 199, 0);
  ASSERT_TRUE(Write_Fixture_File(path, Seal(p)));
  Refresh_Files();
  EXPECT_TRUE(Cache_Read(4));
}

TEST_F(Save_Test, FailedWriteKeepsTheOldFileAndStaysDirty) {
  const std::string path = Write_Slot(5, 1);
  const std::string before = Read_Fixture_File(path);
  // Changes the cached entry directly, without going through a value write, so the slot has to be
  // marked dirty by hand for the flush to pick it up.
  The_Save_Manager.Entry(Save_Key(path)).changeable_database.types[0].rows[0].numbers[0] = 2;
  Mark_Save_Dirty(path);
  {
    // The disk takes no more than 16 bytes of a file: the write fails halfway.
    File_Size_Limit limit(16);
    EXPECT_FALSE(Flush_Save_Slots());
  }
  // The old save must be intact byte for byte, which rules out writing straight over it: a failure
  // after 16 bytes would have left a stump.
  EXPECT_EQ(Read_Fixture_File(path), before);
  EXPECT_TRUE(The_Save_Manager.dirty.count(path));
  EXPECT_EQ(File_Remove_Stale_Temporaries(folder / "Save"), 0) << "the failed write left no temporary file";
  // The limit ended with its block. The retry succeeds because the failed flush kept both the
  // entry and its dirty mark.
  EXPECT_TRUE(Flush_Save_Slots());
  EXPECT_FALSE(The_Save_Manager.dirty.count(path));
  // The cell went from 1 to 2, so unchanged bytes would mean that the flush reported success
  // without writing.
  EXPECT_NE(Read_Fixture_File(path), before);
}

// A value written into slot 5 whose flush failed, then a full load of slot 1
// (which empties the cache): the change is written before its entry goes,
// or, when the disk is still full, kept with its entry for the flush's
// quiet retry. No flush ever writes a fresh game over slot 5.
TEST_F(Save_Test, AFailedFlushBeforeALoadNeverEmptiesTheSlot) {
  struct Case {
    const char* name;
    bool full_at_load;
    int32_t value_on_disk;
  };
  // The value goes into the changeable database's cell (type 0, data 1, item 0).
  const Case cases[] = {{"room again at the load", false, 222}, {"still full at the load", true, 222}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    The_Save_Manager = Save_Manager();
    Write_Slot(1, 11);
    const std::string path = Write_Slot(5, 55);
    // Empties the cache after both slots are on disk, so that the value write below has to bring
    // slot 5 in from its file before changing it.
    The_Save_Manager = Save_Manager();
    Refresh_Files();
    Clear_Error_Log();
    // The last digits give data and item: data 1 * 100 + item 0 = 100, with type 0 adding nothing.
    Write_Save_Number(5, 1100000100, 222, "Save/SaveData");
    {
      // Room for the error log, none for a save.
      File_Size_Limit limit(2000);
      EXPECT_FALSE(Flush_Save_Slots());
    }
    const std::string before = Read_Fixture_File(path);
    {
      // The optional lets one block serve both cases. The limit exists just for the case that
      // wants it and is lifted at the closing brace, before the flush that must succeed.
      std::optional<File_Size_Limit> limit;
      if (c.full_at_load) limit.emplace(2000);
      ASSERT_TRUE(Load_Save_Slot(The_Save_Manager, 1, true, false, "Save/SaveData"));
    }
    // The full load raises this flag for the next game step. No step runs here, so it is lowered
    // by hand to keep it out of the next round.
    The_Runtime_State.reload_flag = 0;
    // The map goes from file path to cache key. Each remaining mark must still have an entry with
    // unwritten values, because a flush for a mark without one would have nothing but a fresh game
    // to write.
    for (const auto& [dirty, key] : The_Save_Manager.dirty)
      EXPECT_TRUE(Save_Holds_Unwritten_Values(The_Save_Manager, key)) << dirty << ": no mark outlives its entry";
    // With room at the load, the change to slot 5 was written then and its mark is gone. With the
    // disk still full, that one mark remains.
    EXPECT_EQ(The_Save_Manager.dirty.size(), c.full_at_load ? 1u : 0u);
    if (c.full_at_load) EXPECT_EQ(Read_Fixture_File(path), before);
    EXPECT_TRUE(Flush_Save_Slots());
    Refresh_Files();
    Save_Manager reader;
    ASSERT_TRUE(Load_Save_Slot(reader, 5, false, false, "Save/SaveData"));
    Game_State_Record& entry = reader.Entry(reader.current_file_name);
    // 55 came from Write_Slot and was not part of the value write, so it proves that the rest of
    // the save was carried along.
    EXPECT_EQ(entry.changeable_database.Read_Number(0, 0, 0), 55) << "slot 5 is still a whole save";
    EXPECT_EQ(entry.changeable_database.Read_Number(0, 1, 0), c.value_on_disk);
    // The failed flush was reported; the retries were not.
    size_t reports = 0;
    // Counts how often the file name occurs in the log, moving on one character after each hit.
    // The log was cleared at the start of the round, so the count belongs to this case.
    for (size_t at = Error_Log().find("SaveData05.sav"); at != std::string::npos;
         at = Error_Log().find("SaveData05.sav", at + 1))
      ++reports;
    EXPECT_EQ(reports, 1u) << Error_Log();
  }
}

TEST_F(Save_Test, MixedCaseFolderAndName) {
  // The folder exists in capitals before the first save. The save must find it although the code
  // asks for "Save", and must not create a second folder beside it.
  std::filesystem::create_directories(folder / "SAVE");
  Refresh_Files();
  const std::string path = Write_Slot(6, 66);
  EXPECT_TRUE(std::filesystem::exists(folder / "SAVE" / "SaveData06.sav"));
  EXPECT_FALSE(std::filesystem::exists(folder / "Save"));
  Refresh_Files();
  Save_Manager reader;
  // Neither folder nor file name is spelled as on disk, so the lookup has to ignore case in both.
  ASSERT_TRUE(Load_Save_Slot(reader, 6, false, false, "save/SAVEDATA"));
  EXPECT_EQ(reader.Entry(reader.current_file_name).changeable_database.Read_Number(0, 0, 0), 66);
  // Writing again under another case replaces the same file.
  The_Save_Manager.entries[Save_Key(path)].changeable_database.types[0].rows[0].numbers[0] = 67;
  ASSERT_TRUE(Write_Save_File(The_Save_Manager, true, The_Game_Paths.exe_folder + "save/savedata06.SAV"));
  // The distance between the two iterators is the number of entries in the folder. One entry means
  // that the second spelling made no file of its own.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "SAVE"),
                          std::filesystem::directory_iterator()),
            1);
}

TEST_F(Save_Test, FullLoadAppliesTheSave) {
  Write_Slot(8, 808);
  // Puts the sample value back in the live cell, so that 808 can come from nowhere but the save.
  The_Changeable_Database = Sample_Database(Db_Kind_Changeable);
  ASSERT_TRUE(Load_Save_Slot(The_Save_Manager, 8, true, false, "Save/SaveData"));
  EXPECT_EQ(The_Changeable_Database.Read_Number(0, 0, 0), 808);
  EXPECT_EQ(The_Screen_State.last_save_slot, 8);
  // A full load empties the cache, which is why unwritten changes to other slots have to be dealt
  // with during the load.
  EXPECT_TRUE(The_Save_Manager.entries.empty());
  // The loaded store must refer to the live screen state; a pointer to the state of a cache entry
  // would dangle once the cache is emptied.
  EXPECT_EQ(The_Variable_Store.screen_state, &The_Screen_State);
  The_Runtime_State.reload_flag = 0;
}

// Live state that a full load replaces, with marks that show whether it did.
struct Live_Marks {
  // Marks fills this struct by position, so the order of the members must match the order of its
  // initialiser list.
  size_t events, runners;
  int refresh, frame_skip, overlay, reload, slot, attribute, work_graph;
  bool graph_alive;
  std::string font_slot, common_name;
  size_t inserted;
  int32_t changeable_cell, variable;
};

// Adds a small running game to the save fixture and fills it with values that a full load is
// expected to change or keep. SetUp writes slot 8 first, then starts the game, then places the
// marks, so the save does not contain them.
class Full_Load_Test : public Save_Test {
protected:
  void SetUp() override {
    Save_Test::SetUp();
    old_test_play = The_Run_Settings.test_play, old_frame_skip = The_Config_Settings.FrameSkip;
    Common_Event_List events;
    // The events are numbered 0 to 2, so a file inserted later becomes number 3. Two share the
    // name "twin", which shows that the name index keeps the later one.
    events.Resize(3);
    events[1].name = "twin";
    events[2].name = "twin";
    ASSERT_TRUE(Write_Common_Event_Dat((folder / "Data/BasicData/CommonEvent.dat").string(), events));
    // "extra" adds 1 to its own first self variable.
    Common_Event extra;
    extra.name = "extra";
    extra.commands = {Make_Event_Command(121, {1600000, 1, 0, 1 << 8}),
                      Make_Event_Command(Event_Command_End_Code)};
    ASSERT_TRUE(Write_Common_Event_File((folder / "extra.common").string(), {extra}));
    // A start map, so that a loaded game is set up on it.
    old_data_folder_path = The_Game_Paths.data_folder_path;
    The_Game_Paths.data_folder_path = The_Game_Paths.exe_folder + "Data/";
    // Replaces the system database written by the base fixture, so the databases are loaded a
    // second time below before the map can be set up.
    ASSERT_TRUE(Write_Database_Pair(folder.string(), "BasicData/SysDataBase",
                                    Maps_System_Database({"MapData/Start.mps"}, 0, 2, 3)));
    ASSERT_TRUE(Write_Map_File((folder / "Data/MapData/Start.mps").string(), Map_Of({})));
    Refresh_Files();
    Load_Databases(false);
    Write_Slot(8, 808);
    Start_Game(0);
    Prepare_Live(0);
  }
  // The game as it starts: CommonEvent.dat read, the start map set up; then
  // a script inserts "extra.common" (its event runs once).
  void Start_Game(int test_play) {
    The_Run_Settings.test_play = test_play;
    Common_Events = Common_Event_List();
    ASSERT_EQ(Load_Common_Events("BasicData/CommonEvent.dat"), 1);
    The_Variable_Store = Variable_Store();
    // The assignment above replaced the store together with its pointer, so it has to be tied to
    // the live screen state again.
    The_Variable_Store.screen_state = &The_Screen_State;
    The_Current_Map = Current_Map();
    The_Current_Map.Setup(0);
    // The inserted event takes number 3 and adds 1 to its self variable, so a started game begins
    // with a count of 1.
    Run_Main({Make_Event_Command(300, {0, 0}, {"extra.common"})});
  }
  // Runs `commands` on the main interpreter, as a map event's script runs in
  // the running scene; the reports it makes (test play's notices) are dropped.
  static void Run_Main(std::vector<Event_Command> commands) {
    const int scene = The_Runtime_State.scene_index;
    // The commands run with the scene index at 1, and the previous index is restored at the end,
    // so callers need not care which scene they are in.
    The_Runtime_State.scene_index = 1;
    Set_Error_Report_Listener([](const std::string&, const std::string&, const std::string&) {});
    Event_Interpreter& main = The_Screen_State.main_interpreter;
    main.Setup(1);
    commands.push_back(Make_Event_Command(Event_Command_End_Code));
    // Start receives a pointer to the list. Moving the commands into the interpreter keeps them in
    // existence after this function's parameter is gone.
    main.Own_Commands = std::move(commands);
    main.Start(&main.Own_Commands, -1, -1);
    main.Run();
    Set_Error_Report_Listener(nullptr);
    The_Runtime_State.scene_index = scene;
  }
  // The index is the event number * 100 plus the self variable: event 3, variable 0. It counts how
  // often "extra" has run.
  static int32_t Extra_Runs() { return The_Variable_Store.Get_Number(15000000 + 3 * 100); }
  // The running game before the load.
  void Prepare_Live(int test_play) {
    The_Run_Settings.test_play = test_play;
    trace.clear();
    // Two events and three runners are distinct counts, so neither can pass for the other. A full
    // load must bring both to 0.
    The_Current_Map.events.resize(2);
    The_Current_Map.runners.resize(3);
    The_Current_Map.page_refresh_request = 0;
    // Unlike most values here, this level is expected to survive the load.
    Set_Frame_Skip(2);
    The_Runtime_State.status_overlay_mode = 0;
    The_Runtime_State.reload_flag = 0;
    The_Runtime_State.Create_Work_Graphs();
    The_Screen_State.last_save_slot = 3;
    The_Screen_State.load_result = 0;
    The_Game_Player.attributes.assign(1, 7);
    The_Font_Tables.slot_font_names.assign(4, "Old Font");
    The_Changeable_Database = Sample_Database(Db_Kind_Changeable);
    The_Changeable_Database.types[0].rows[0].numbers[0] = 11;
    The_Variable_Store.Variable_Sets[0].assign(1, 0);
    // This is normal variable 0, whose set was sized to one element just above. The save holds 0
    // for it, so 42 disappears with a successful load.
    The_Variable_Store.Set_Number(2000000, 42);
    // The handle is kept so that Marks can later ask whether the graph still exists; a full load
    // deletes it.
    graph = Graph_Make_Drawable(8, 8);
    Full_Load_Trace = &trace;
  }
  void TearDown() override {
    // The global points at a member of this fixture, so it must be cleared before the vector is
    // destroyed.
    Full_Load_Trace = nullptr;
    // The game the test played goes: its map, its interpreters, its common
    // events, the load's marks.
    Reset_World();
    The_Run_Settings.test_play = old_test_play;
    Set_Frame_Skip(old_frame_skip);
    Save_Test::TearDown();
    The_Game_Paths.data_folder_path = old_data_folder_path;
  }
  // Takes a snapshot of the live state. An empty attribute list reads as -1 and an empty name
  // index as "", so an emptied container gives a comparable value instead of an access out of
  // range. The graph counts as alive when asking for its size returns 0.
  Live_Marks Marks() {
    int w = 0, h = 0;
    return {The_Current_Map.events.size(),
            The_Current_Map.runners.size(),
            The_Current_Map.page_refresh_request,
            The_Config_Settings.FrameSkip,
            The_Runtime_State.status_overlay_mode,
            The_Runtime_State.reload_flag,
            The_Screen_State.last_save_slot,
            The_Game_Player.attributes.empty() ? -1 : The_Game_Player.attributes[0],
            The_Runtime_State.frozen_screen,
            Graph_Get_Size(graph, &w, &h) == 0,
            The_Font_Tables.slot_font_names[0],
            Common_Event_Name_Index.empty() ? "" : Common_Event_Name_Index.begin()->first,
            Inserted_Common_Files.size(),
            The_Changeable_Database.Read_Number(0, 0, 0),
            The_Variable_Store.Get_Number(2000000)};
  }
  bool Full_Load() { return Load_Save_Slot(The_Save_Manager, 8, true, false, "Save/SaveData"); }
  std::vector<const char*> trace;
  int graph = -1;
  int old_test_play = 0, old_frame_skip = 0;
  std::string old_data_folder_path;
};

TEST_F(Full_Load_Test, RunsEveryStepInOrder) {
  struct Case {
    int test_play;
    std::vector<std::string> steps;
  };
  const std::vector<std::string> head = {"empty map events",  "stop music", "release graphics",
                                         "reload flag",       "reset map",  "fonts and icons",
                                         "fresh live objects"};
  const std::vector<std::string> tail = {"frame skip",  "sound queues",    "databases",
                                         "parts",       "font slots",      "picture and database parts",
                                         "map refresh", "party attribute", "transition image"};
  std::vector<Case> cases(2);
  cases[0].test_play = 0;
  cases[1].test_play = 1;
  // Both lists come to 18 steps: 7 from the head, 9 from the tail, the replay part, and one that
  // depends on the mode. Test play reads the common events after the head; the normal game sets
  // the window title after the tail.
  for (Case& c : cases) {
    c.steps = head;
    if (c.test_play) c.steps.push_back("common events");
    c.steps.insert(c.steps.end(), tail.begin(), tail.end());
    if (!c.test_play) c.steps.push_back("window title");
    c.steps.push_back("replay part");
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.test_play ? "test play" : "game");
    // The game inserts "extra.common" and saves, goes on (the marks), and loads.
    Start_Game(c.test_play);
    The_Changeable_Database = Sample_Database(Db_Kind_Changeable);
    The_Changeable_Database.types[0].rows[0].numbers[0] = 808;
    // Command 220 saves with 0 and loads with 1 as its first argument, here on slot 8. Going
    // through the interpreter means the load also replaces the state from which the running script
    // was started.
    Run_Main({Make_Event_Command(220, {0, 8})});
    // The marks are placed after the save, so the file holds 808 and a variable of 0 while the
    // live game has 11 and 42.
    Prepare_Live(c.test_play);
    Run_Main({Make_Event_Command(220, {1, 8})});
    ASSERT_EQ(The_Screen_State.load_result, 1) << "loaded";
    // The trace holds char pointers. Copying it into strings compares the texts and not the
    // addresses.
    EXPECT_EQ(std::vector<std::string>(trace.begin(), trace.end()), c.steps);
    const Live_Marks after = Marks();
    EXPECT_EQ(after.events, 0u);
    EXPECT_EQ(after.runners, 0u);
    EXPECT_EQ(after.refresh, 1);
    EXPECT_EQ(after.frame_skip, 2) << "the level before the load stays in force";
    EXPECT_EQ(The_Screen_State.frame_skip, 2);
    EXPECT_EQ(after.overlay, c.test_play ? 0 : -10);
    // The load leaves the flag raised, and the game step further down lowers it.
    EXPECT_EQ(after.reload, 1);
    EXPECT_EQ(after.attribute, The_Screen_State.party_attribute);
    // The work graphs were deleted with the other graphs, so a valid handle here shows that they
    // were made again.
    EXPECT_NE(after.work_graph, -1);
    EXPECT_FALSE(after.graph_alive) << "every graph of the game is deleted";
    // Every saved slot face was requested again: an empty name is no request,
    // a face not installed leaves the slot its Game.dat or default face.
    for (size_t i = 0; i < The_Screen_State.font_names.size() && i < 5; i++) {
      const std::string& name = The_Screen_State.font_names[i];
      // The expected handle is 0 for an empty name, 1 for an installed face and -1 for one that is
      // not installed.
      EXPECT_EQ(The_Screen_State.font_handles[i], name.empty() ? 0 : Font_Check_Name(name, 7) ? 1 : -1) << i;
      if (i < 4) {
        EXPECT_NE(The_Font_Tables.slot_font_names[i], "Old Font") << i;
      }
    }
    EXPECT_EQ(after.changeable_cell, 808);
    EXPECT_EQ(after.variable, 0);
    EXPECT_EQ(The_Variable_Store.Get_Number(9000024), 1);
    EXPECT_EQ(The_Variable_Store.Get_Number(9000025), 8);
    // The next game step finishes the load.
    Map_Screen screen;
    // Must come before the checks on the common events, since the load is complete after this
    // step.
    Game_Step(screen);
    EXPECT_EQ(The_Runtime_State.reload_flag, 0);
    if (c.test_play) {
      // Common events read again, the inserted one forgotten with its file
      // and its name; the later of two same-named ones wins.
      EXPECT_EQ(Common_Events.Count(), 3);
      EXPECT_EQ(Inserted_Common_Files, Name_Index());
      EXPECT_EQ(Common_Event_Name_Index, (Name_Index{{"twin", 2}}));
    } else {
      EXPECT_EQ(Common_Events.Count(), 4);
      EXPECT_EQ(Inserted_Common_Files, (Name_Index{{File_Read_Identity("extra.common"), 3}}));
      EXPECT_EQ(Common_Event_Name_Index, (Name_Index{{"extra", 3}, {"twin", 2}}));
    }
    // By number, by name and by its file: kept, "extra" runs three times;
    // forgotten, only the file reaches it, inserting it again. It ran once
    // before the save.
    Run_Main({Make_Event_Command(210, {500003, 0}), Make_Event_Command(300, {0, 0}, {"extra"}),
              Make_Event_Command(300, {0, 0}, {"extra.common"})});
    // The count of 1 comes back with the save in both modes. In test play event 3 no longer exists
    // when it is called by number and by name, so only the file call runs it: 1 + 1 = 2. Otherwise
    // all three calls reach it: 1 + 3 = 4.
    EXPECT_EQ(Extra_Runs(), c.test_play ? 1 + 1 : 1 + 3);
    EXPECT_EQ(Common_Events.Count(), 4);
    EXPECT_EQ(Inserted_Common_Files, (Name_Index{{File_Read_Identity("extra.common"), 3}}));
  }
}

TEST_F(Full_Load_Test, RefusedLoadLeavesEverythingAsItWas) {
  const std::string path = Save_Full_Path(Save_File_Name(8, "Save/SaveData"));
  const std::string good = Read_Fixture_File(path);
  std::string flipped = good;
  flipped[40] ^= 0x10;
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"bit flipped", flipped},
      {"truncated", good.substr(0, good.size() - 9)},
      {"short", good.substr(0, 20)}};
  const Live_Marks before = Marks();
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(Write_Fixture_File(path, bytes));
    Refresh_Files();
    EXPECT_FALSE(Full_Load());
    // The short file is not renamed, so there is nothing to remove in that case;
    // std::filesystem::remove then just returns false.
    std::filesystem::remove(path + ".broken");
    const Live_Marks after = Marks();
    // An empty trace shows that the file is examined completely before the first step touches the
    // live game.
    EXPECT_TRUE(trace.empty());
    EXPECT_EQ(after.events, before.events);
    EXPECT_EQ(after.runners, before.runners);
    EXPECT_EQ(after.refresh, before.refresh);
    EXPECT_EQ(after.frame_skip, before.frame_skip);
    EXPECT_EQ(after.overlay, before.overlay);
    EXPECT_EQ(after.reload, before.reload);
    EXPECT_EQ(after.slot, before.slot);
    EXPECT_EQ(after.attribute, before.attribute);
    EXPECT_EQ(after.work_graph, before.work_graph);
    EXPECT_TRUE(after.graph_alive);
    EXPECT_EQ(after.font_slot, before.font_slot);
    EXPECT_EQ(after.common_name, before.common_name);
    EXPECT_EQ(after.inserted, before.inserted);
    EXPECT_EQ(after.changeable_cell, before.changeable_cell);
    EXPECT_EQ(after.variable, before.variable);
    // The script-visible load result stays at the 0 set by Prepare_Live, so a refused load is not
    // mistaken for a successful one.
    EXPECT_EQ(The_Variable_Store.Get_Number(9000024), 0);
  }
  // A missing file changes nothing either.
  std::filesystem::remove(path);
  Refresh_Files();
  EXPECT_FALSE(Full_Load());
  EXPECT_TRUE(trace.empty());
  EXPECT_EQ(Marks().events, before.events);
}

TEST_F(Full_Load_Test, ReplayLoadRestartsFromTheTitleAndLeavesTheGame) {
  The_Runtime_State.scene_index = 1;
  // Both flags start opposite to what the load must set, and the record below gets filler values,
  // so that each check needs a real change to pass.
  Replay_Playing = 0, Replay_Ended = 1;
  The_Replay_Record.runs.assign(4, 1);
  The_Replay_Record.values.assign(4, 9);
  const Live_Marks before = Marks();
  // The third argument is false and the fourth true: the slot is read into the cache and its
  // replay record copied out, without the steps of a full load. The cache therefore still has the
  // entry that the next line looks up.
  ASSERT_TRUE(Load_Save_Slot(The_Save_Manager, 8, false, true, "Save/SaveData"));
  const Game_State_Record& entry = The_Save_Manager.Entry(Save_Key(Save_Full_Path("Save/SaveData08.sav")));
  EXPECT_EQ(The_Runtime_State.scene_index, 0) << "back to the reset block";
  EXPECT_EQ(Replay_Playing, 1);
  EXPECT_EQ(Replay_Ended, 0);
  EXPECT_EQ(The_Replay_Record.runs, entry.replay_record.runs);
  EXPECT_EQ(The_Replay_Record.values, entry.replay_record.values);
  EXPECT_TRUE(trace.empty());
  EXPECT_EQ(Marks().events, before.events);
  EXPECT_EQ(Marks().changeable_cell, before.changeable_cell);
  // Resets the replay globals and the scene by hand for the tests that follow.
  Replay_Playing = Replay_Ended = 0;
  The_Replay_Record = Replay_Record();
  The_Runtime_State.scene_index = 0;
}

TEST_F(Save_Test, ATypeTheSaveLacksStartsAsTheGameShipsIt) {
  // The save holds only the first type; the game's changeable database has two.
  const std::string path = Save_Full_Path(Save_File_Name(4, "Save/SaveData"));
  Game_State_Record& entry = The_Save_Manager.Entry(Save_Key(path));
  entry.changeable_database = Sample_Database(Db_Kind_Changeable);
  // Types and definitions are shortened together, so that the entry describes one complete type.
  entry.changeable_database.types.resize(1);
  entry.changeable_database.definitions.resize(1);
  entry.changeable_database.types[0].rows[0].numbers[0] = 404;
  ASSERT_TRUE(Write_Save_File(The_Save_Manager, true, path));

  ASSERT_TRUE(Cache_Read(4));
  // The first type keeps the saved 404, while the second, with its names and rows, is filled in
  // from the game's own changeable database.
  ASSERT_EQ(last_read.Type_Count(), 2);
  EXPECT_EQ(last_read.Read_Number(0, 0, 0), 404);
  EXPECT_EQ(last_read.Data_Count(1), 2);
  EXPECT_EQ(last_read.Read_String(1, 0, 0), "S");
  EXPECT_EQ(last_read.Read_String(1, 1, 0), "T");
  EXPECT_EQ(last_read.Type_Name(1), "Item");
  EXPECT_EQ(last_read.Data_Name(1, 0), "sword");
  EXPECT_EQ(last_read.Data_Name(1, 1), "shield");
}

// A changeable type without items stores its rows in no bytes: a save that
// holds one is read, written back and read again whole.
TEST_F(Save_Test, ATypeWithoutItemsKeepsItsRowsInTheSave) {
  Database changeable = Sample_Database(Db_Kind_Changeable);
  // Type 2 gets 300 unnamed rows, each without a single number. Its row count cannot be inferred
  // from stored cells and has to be kept as a count.
  Add_Db_Type(changeable, "Flags", {}, std::vector<std::string>(300), std::vector<std::vector<int32_t>>(300),
              {});
  ASSERT_TRUE(Write_Database_Pair(folder.string(), "BasicData/CDataBase", changeable));
  Refresh_Files();
  Load_Databases(false);
  ASSERT_EQ(The_Changeable_Database.Data_Count(2), 300);
  ASSERT_TRUE(Save_Game(3, "Save/SaveData"));
  const std::string path = Save_Full_Path("Save/SaveData03.sav");
  // The first pass reads the file made by Save_Game and writes it back; the second reads what the
  // first wrote. The manager is reset in each pass so that the file is read again.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "as saved" : "written back");
    The_Save_Manager = Save_Manager();
    Refresh_Files();
    ASSERT_TRUE(Load_Save_Slot(The_Save_Manager, 3, false, false, "Save/SaveData"));
    Game_State_Record& entry = The_Save_Manager.Entry(Save_Key(path));
    EXPECT_EQ(entry.changeable_database.Data_Count(2), 300);
    // 10 is the sample's own value for this cell, since the test saves the live database
    // unchanged.
    EXPECT_EQ(entry.changeable_database.Read_Number(0, 0, 0), 10);
    EXPECT_TRUE(Message_Box_Recorded().empty());
    EXPECT_TRUE(Write_Save_File(The_Save_Manager, true, path));
  }
  // Counting one file in the folder rules out a renamed copy as well as a leftover temporary file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "Save"),
                          std::filesystem::directory_iterator()),
            1)
      << "nothing was renamed aside";
}

TEST_F(Save_Test, SaveSlotStoreReadsItsOwnMarks) {
  Game_State_Record record;
  // A record that was never loaded reports result 0 and slot -1 through the same two variable
  // numbers a script would use.
  EXPECT_EQ(record.variable_store.Get_Number(9000024), 0);
  EXPECT_EQ(record.variable_store.Get_Number(9000025), -1);
  Write_Slot(7);
  Save_Manager reader;
  ASSERT_TRUE(Load_Save_Slot(reader, 7, false, false, "Save/SaveData"));
  Game_State_Record& entry = reader.Entry(reader.current_file_name);
  EXPECT_EQ(entry.variable_store.Get_Number(9000024), 1);
  // Makes the live state differ from the entry's, so that the next check can tell which of the two
  // is consulted.
  The_Screen_State.load_result = 0;
  EXPECT_EQ(entry.variable_store.Get_Number(9000024), 1) << "the slot's own screen state answers";
}

TEST_F(Save_Test, SingleValuesUseTheCache) {
  // The game's system database gives it ten normal variables (type 14).
  Database system = Sample_Database(Db_Kind_System);
  // Adds types until there are 16. The one added while the count is 14 gets index 14 and ten rows;
  // the others stay empty.
  while (system.Type_Count() < 16)
    Add_Db_Type(system, "type" + std::to_string(system.Type_Count()), {{"value", 1, 0}},
                std::vector<std::string>(system.Type_Count() == 14 ? 10 : 0, "v"),
                std::vector<std::vector<int32_t>>(system.Type_Count() == 14 ? 10 : 0, {0}), {});
  ASSERT_TRUE(Write_Database_Pair(folder.string(), "BasicData/SysDataBase", system));
  Refresh_Files();
  Load_Databases(false);
  constexpr int32_t Variable_5 = 2000005; // normal variable 5
  const std::string path = Save_Full_Path("Save/SaveData09.sav");
  // Reading a slot without a file gives 0 and records its key as missing.
  EXPECT_EQ(Read_Save_Number(9, Variable_5, "Save/SaveData"), 0);
  EXPECT_TRUE(The_Save_Manager.missing.count(Save_Key(path)));
  // A negative slot names no save: the number reads as 0, while the string read returns a text
  // that is not empty.
  EXPECT_EQ(Read_Save_Number(-1, Variable_5, "Save/SaveData"), 0);
  EXPECT_NE(Read_Save_String(-2, Variable_5, "Save/SaveData"), "");
  // A known missing slot gets an empty file and a dirty mark; the value is
  // read back from the cache in the same step.
  Write_Save_Number(9, Variable_5, 77, "Save/SaveData");
  // The value itself is still in memory at this point; the flush below turns the empty file into a
  // whole save.
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(Read_Fixture_File(path), "");
  EXPECT_TRUE(The_Save_Manager.dirty.count(path));
  EXPECT_TRUE(The_Save_Manager.loaded.count(Save_Key(path)));
  EXPECT_EQ(Read_Save_Number(9, Variable_5, "Save/SaveData"), 77);
  EXPECT_TRUE(Flush_Save_Slots());
  EXPECT_GT(Read_Fixture_File(path).size(), 21u);
  // And from the file once the cache is emptied.
  The_Save_Manager = Save_Manager();
  EXPECT_EQ(Read_Save_Number(9, Variable_5, "Save/SaveData"), 77);
  EXPECT_TRUE(The_Save_Manager.loaded.count(Save_Key(path)));
  // A file too short to hold a save (an empty file a value write left) holds
  // no save: it is neither emptied at the write nor kept from the fresh game.
  const std::string other = Save_Full_Path("Save/SaveData10.sav");
  ASSERT_TRUE(Write_Fixture_File(other, "short"));
  Refresh_Files();
  Write_Save_Number(10, Variable_5, 1, "Save/SaveData");
  // A value write changes the cache and sets a mark. The bytes on disk stay until the flush.
  EXPECT_EQ(Read_Fixture_File(other), "short");
  Write_Save_Number(-3, Variable_5, 1, "Save/SaveData");
  // The manager was reset above, so slot 10 is the one mark; the write to slot -3 added none.
  EXPECT_EQ(The_Save_Manager.dirty.size(), 1u);
  EXPECT_TRUE(Flush_Save_Slots());
  The_Save_Manager = Save_Manager();
  EXPECT_EQ(Read_Save_Number(10, Variable_5, "Save/SaveData"), 1);
  // Deleted, it reads as a slot without a save, without a look at the disk.
  ASSERT_EQ(File_Remove(path), File_Change_Done);
  EXPECT_EQ(Read_Save_Number(9, Variable_5, "Save/SaveData"), 0);
  // Removing the file must also move its key from loaded to missing, or the cache would go on
  // answering with 77.
  EXPECT_TRUE(The_Save_Manager.missing.count(Save_Key(path)));
  EXPECT_FALSE(The_Save_Manager.loaded.count(Save_Key(path)));
}

} // namespace

// Every save, value write, load and damage rename takes its file name from
// one place, which refuses names that leave the game folder.
TEST_F(Save_Test, Names_That_Leave_The_Game_Folder_Name_No_Save) {
  // Lies beside the game folder and is named after it, so that the link and the relative names
  // have a real place outside to aim at.
  const std::filesystem::path outside = folder.parent_path() / (folder.filename().string() + "_outside");
  std::filesystem::create_directories(outside);
  // Names through this link contain no "..", so their text alone does not show that they leave the
  // folder; the link has to be resolved.
  std::filesystem::create_directory_symlink(outside, folder / "Linked");
  struct Case {
    int slot;
    const char* name;
    bool safe;
  } cases[] = {
      {3, "Save/SaveData", true},
      {0, "Save/Mine.sav", true},
      {0, "Save\\Mine.sav", true},
      {3, "../Save", false},
      {0, "../outside.sav", false},
      {0, "Save/../../outside.sav", false},
      {0, "Save\\..\\..\\outside.sav", false},
      {0, "/tmp/outside.sav", false},
      {0, "C:\\outside.sav", false},
      {0, "Linked/outside.sav", false},
      {4, "Linked/Save", false},
  };
  for (const Case& c : cases) {
    // An empty name is the refusal, so a non-empty result must coincide with the flag of the case.
    EXPECT_EQ(!Save_File_Name(c.slot, c.name).empty(), c.safe) << c.name;
    if (c.safe) continue;
    Write_Save_Number(c.slot, 5, 77, c.name);
    // The 77 just written must not come back, so a refused name gets no cache entry that answers
    // for it either.
    EXPECT_EQ(Read_Save_Number(c.slot, 5, c.name), 0) << c.name;
    EXPECT_FALSE(Save_Game(c.slot, c.name)) << c.name;
  }
  EXPECT_TRUE(std::filesystem::is_empty(outside)) << "nothing was written outside";
  EXPECT_FALSE(std::filesystem::exists(folder.parent_path() / "outside.sav"));
  // This folder is outside the fixture's own, so the test removes it itself.
  std::filesystem::remove_all(outside);
}
