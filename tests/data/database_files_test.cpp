/*
 * Checks that databases written as pairs of .dat and .project files load back equal, and that
 * damaged pairs are refused. The usual course is to build a database, write the pair with chosen
 * options, call Refresh_Files and then load into a fresh object or the three globals. Faults come
 * out in two ways: loading from files shows a message box and may end the start, which
 * Exit_Code_Of turns into a number, while loading from memory returns false with a fault text.
 */
#include <gtest/gtest.h>

#include "data/database.h"
#include "data/database_files.h"
#include "data/text_convert.h"
#include "database_fixture.h"
#include "shell/game_paths.h"

namespace {

using Database_Files_Test = Database_Folder_Test;

// Adds types 2 and 3 to the two of the sample. Volume has the default 100 but its one row stores
// 80, so a row filled from defaults can be told from the stored one.
Database System_Sample() {
  Database db = Sample_Database(Db_Kind_System);
  Add_Db_Type(db, "Sound", {{"File", 2, 0}, {"Volume", 1, 100}}, {"se"}, {{80}}, {{"se.ogg"}});
  Add_Db_Type(db, "Window", {{"Image", 2, 0}}, {"w"}, {}, {{"skin.png"}});
  db.types[3].data_name_source = 1;
  return db;
}

// extra_rows_from works as a switch: from 0 up, types 1 to 3 must hold ten rows more than want; at
// -1 the row counts must be equal. Only the rows of want are then compared, as the added ones have
// no counterpart.
void Expect_Same(const Database& got, const Database& want, int extra_rows_from, const char* what) {
  SCOPED_TRACE(what);
  // The counts are checked with ASSERT because the loops below index both sides by the size of
  // want. ASSERT leaves this function only; the calling test goes on.
  ASSERT_EQ(got.Type_Count(), want.Type_Count());
  ASSERT_EQ(got.definitions.size(), want.definitions.size());
  for (int t = 0; t < want.Type_Count(); ++t) {
    const auto& g = got.types[size_t(t)];
    const auto& w = want.types[size_t(t)];
    EXPECT_EQ(g.item_codes, w.item_codes) << t;
    EXPECT_EQ(g.data_name_source, w.data_name_source) << t;
    const size_t extra = (extra_rows_from >= 0 && t >= 1 && t <= 3) ? 10 : 0;
    ASSERT_EQ(g.rows.size(), w.rows.size() + extra) << t;
    for (size_t r = 0; r < w.rows.size(); ++r) {
      EXPECT_EQ(g.rows[r].numbers, w.rows[r].numbers) << t << "/" << r;
      EXPECT_EQ(g.rows[r].strings, w.rows[r].strings) << t << "/" << r;
    }
    const auto& gd = got.definitions[size_t(t)];
    const auto& wd = want.definitions[size_t(t)];
    EXPECT_EQ(gd.type_name, wd.type_name);
    EXPECT_EQ(gd.type_note, wd.type_note);
    EXPECT_EQ(gd.item_names, wd.item_names);
    EXPECT_EQ(gd.item_defaults, wd.item_defaults);
    EXPECT_EQ(gd.item_texts, wd.item_texts);
    EXPECT_EQ(gd.item_text_lists, wd.item_text_lists);
    EXPECT_EQ(gd.item_value_lists, wd.item_value_lists);
    EXPECT_EQ(gd.item_flags, wd.item_flags);
  }
}

struct Pair_Case {
  const char* name;
  Db_Write_Options options;
};

std::vector<Pair_Case> Forms() {
  std::vector<Pair_Case> cases;
  Db_Write_Options plain;
  cases.push_back({"plain, no seeds, bare records", plain});
  cases.back().options.record_form = 0;
  Db_Write_Options seeded_plain;
  seeded_plain.seeds[0] = 9;
  seeded_plain.record_form = -1;
  cases.push_back({"plain with a seed, marker -1", seeded_plain});
  Db_Write_Options scrambled;
  scrambled.form = Data_File_Scrambled;
  scrambled.seeds[0] = 1, scrambled.seeds[1] = 0, scrambled.seeds[2] = 200;
  scrambled.utf8 = false;
  scrambled.version = 0xC2;
  scrambled.trailer = 0xC0;
  cases.push_back({"scrambled, code page, 0xC2", scrambled});
  Db_Write_Options protected_form;
  protected_form.form = Data_File_Protected;
  protected_form.seeds[0] = 77, protected_form.seeds[1] = 3, protected_form.seeds[2] = 5;
  // Read as unsigned this byte would be 156, so the case shows whether the sign is kept up to
  // Project_Key_Byte.
  protected_form.key_byte = int8_t(-100);
  cases.push_back({"protected, negative key", protected_form});
  return cases;
}

TEST_F(Database_Files_Test, EveryFormLoadsFieldByField) {
  // The code page form stores 名前 and アン in code page 932, so the index is set before the writing
  // and the loading.
  Game_Code_Page_Index = 1;
  for (const auto& c : Forms()) {
    SCOPED_TRACE(c.name);
    Database user = Sample_Database(Db_Kind_User);
    user.definitions[0].item_names[1] = "名前";
    user.types[0].rows[0].strings[0] = "アン";
    Database system = System_Sample();
    Database changeable = Sample_Database(Db_Kind_Changeable);
    changeable.types[1].data_name_source = 20001;
    // Only the full record form stores the data-name source.
    if (c.options.record_form != -2)
      for (Database* db : {&user, &system, &changeable})
        for (auto& type : db->types) type.data_name_source = 0;
    // The three pairs go by fixed names: DataBase, SysDataBase and CDataBase are what
    // Load_Databases reads into the user, system and changeable globals.
    ASSERT_TRUE(Write_Database_Pair(folder.string(), "BasicData/DataBase", user, c.options));
    ASSERT_TRUE(Write_Database_Pair(folder.string(), "BasicData/SysDataBase", system, c.options));
    ASSERT_TRUE(Write_Database_Pair(folder.string(), "BasicData/CDataBase", changeable, c.options));
    Refresh_Files();
    Load_Databases(false);
    EXPECT_TRUE(Message_Box_Recorded().empty());
    Expect_Same(The_User_Database, user, -1, "user");
    Expect_Same(The_System_Database, system, 1, "system");
    Expect_Same(The_Changeable_Database, changeable, -1, "changeable");
    EXPECT_EQ(The_User_Database.kind, Db_Kind_User);
    EXPECT_EQ(The_System_Database.kind, Db_Kind_System);
    EXPECT_EQ(The_Changeable_Database.kind, Db_Kind_Changeable);
    // The ten rows added to system types 1..3 hold defaults.
    EXPECT_EQ(The_System_Database.Read_Number(2, 5, 1), 100);
    EXPECT_EQ(The_System_Database.Read_String(2, 5, 0), "");
    const bool is_protected = c.options.form == Data_File_Protected;
    EXPECT_EQ(Project_Key_Byte, is_protected ? c.options.key_byte : 0);
    EXPECT_EQ(Changeable_Db_Project_Protected, is_protected);
    EXPECT_EQ(Changeable_Db_File_Version, c.options.version);
    // These globals keep the changeable database's shape as it was in the file: rows per type,
    // then for type 0 the kind of each item (1 number, 2 string) and its default.
    EXPECT_EQ(Changeable_Db_Initial_Counts, (std::vector<int32_t>{3, 2}));
    EXPECT_EQ(Changeable_Db_Item_Kinds[0], (std::vector<int32_t>{1, 2, 1}));
    EXPECT_EQ(Changeable_Db_Item_Defaults[0], (std::vector<int32_t>{7, 0, 1}));
    Build_Database_Name_Maps();
    EXPECT_EQ(Db_Item_Name_Maps[Db_Map_User][0]["名前"], 1);
    EXPECT_EQ(Db_Data_Name_Maps[Db_Map_System][3]["skin.png"], 0);
    EXPECT_EQ(The_User_Database.Read_String(0, 0, 1), "アン");
  }
}

// The .project of a protected database is unscrambled by the run-time
// generator seeded with the key byte, sign-extended: a saved game's names
// depend on these bytes staying the same.
TEST(Project_Scrambler, FixedBytes) {
  struct Case {
    int8_t key;
    std::vector<uint8_t> stream; // what eight zero bytes become
  };
  const Case cases[] = {
      {-100, {0xE0, 0x8E, 0xC5, 0xC9, 0x75, 0x34, 0xE0, 0x95}},
      {5, {0x36, 0x15, 0xDF, 0x81, 0x0C, 0xC6, 0x77, 0xF1}},
  };
  for (const Case& c : cases) {
    // With zeros going in, what comes out depends on the key alone.
    std::vector<uint8_t> bytes(8, 0);
    Scramble_Project_Bytes(bytes.data(), bytes.size(), c.key);
    EXPECT_EQ(bytes, c.stream) << int(c.key);
    Scramble_Project_Bytes(bytes.data(), bytes.size(), c.key);
    EXPECT_EQ(bytes, std::vector<uint8_t>(8, 0)) << "scrambling twice gives the bytes back";
  }
}

TEST_F(Database_Files_Test, VersionC0HasShortDefinitions) {
  Db_Write_Options o;
  o.version = 0xC0;
  Database user = Sample_Database();
  ASSERT_TRUE(Write_Database_Pair(folder.string(), "BasicData/DataBase", user, o));
  Refresh_Files();
  Database db;
  ASSERT_TRUE(db.Load_Files("BasicData/DataBase"));
  EXPECT_EQ(db.file_version, 0xC0);
  EXPECT_EQ(db.definitions[0].item_names, user.definitions[0].item_names);
  // A 0xC0 pair loads with 0 as the default of each item. The lists still get one entry per item,
  // so item numbers can index them.
  EXPECT_EQ(db.definitions[0].item_defaults, (std::vector<int32_t>{0, 0, 0}));
  EXPECT_EQ(db.definitions[0].item_texts.size(), 3u);
}

// A type without items stores its rows in no bytes: its rows load from every
// database file, whatever their count beside the bytes that follow.
TEST_F(Database_Files_Test, TypesWithoutItemsKeepTheirRows) {
  // Takes the database by value and adds the itemless type last: number 2 in the user and
  // changeable databases, 4 in the system one, which keeps it out of types 1 to 3 that gain ten
  // rows.
  auto with_flags = [](Database db) {
    std::vector<std::string> names;
    for (int r = 0; r < 300; ++r) names.push_back("flag " + std::to_string(r));
    Add_Db_Type(db, "Flags", {}, names, std::vector<std::vector<int32_t>>(300), {});
    return db;
  };
  const Database user = with_flags(Sample_Database()), system = with_flags(System_Sample()),
                 changeable = with_flags(Sample_Database(Db_Kind_Changeable));
  ASSERT_TRUE(Write_Database_Pair(folder.string(), "BasicData/DataBase", user));
  ASSERT_TRUE(Write_Database_Pair(folder.string(), "BasicData/SysDataBase", system));
  ASSERT_TRUE(Write_Database_Pair(folder.string(), "BasicData/CDataBase", changeable));
  Refresh_Files();
  EXPECT_EQ(Exit_Code_Of([] { Load_Databases(false); }), -1) << "no file is damaged";
  EXPECT_TRUE(Message_Box_Recorded().empty());
  Expect_Same(The_User_Database, user, -1, "user");
  Expect_Same(The_System_Database, system, 1, "system");
  Expect_Same(The_Changeable_Database, changeable, -1, "changeable");
  EXPECT_EQ(The_User_Database.Data_Count(2), 300);
  EXPECT_EQ(The_Changeable_Database.Data_Name(2, 299), "flag 299");
  // A count beyond the most rows a type can have is still refused.
  Database too_many = Sample_Database();
  // No bytes stand behind these rows, so the file's length cannot expose the count; one row above
  // Db_Max_Rows must be refused by the limit itself.
  Add_Db_Type(too_many, "Flags", {}, {}, std::vector<std::vector<int32_t>>(Db_Max_Rows + 1), {});
  ASSERT_TRUE(Write_Database_Pair(folder.string(), "BasicData/DataBase", too_many));
  Refresh_Files();
  Database db;
  EXPECT_EQ(Exit_Code_Of([&] { db.Load_Files("BasicData/DataBase"); }), 1);
}

TEST_F(Database_Files_Test, BadTrailerIsReportedAndTheGameGoesOn) {
  Db_Write_Options o;
  o.trailer = 0x00;
  ASSERT_TRUE(Write_Database_Pair(folder.string(), "BasicData/DataBase", Sample_Database(), o));
  Refresh_Files();
  Database db;
  // A bad trailer is milder than the faults below: Load_Files returns false, but the program does
  // not end, for which Exit_Code_Of gives -1.
  EXPECT_EQ(Exit_Code_Of([&] { EXPECT_FALSE(db.Load_Files("BasicData/DataBase")); }), -1);
  ASSERT_EQ(Message_Box_Recorded().size(), 1u);
  EXPECT_EQ(Message_Box_Recorded()[0].caption, "MsgBox");
  EXPECT_NE(Message_Box_Recorded()[0].text.find("BasicData/DataBase"), std::string::npos);
  // What was read from the .dat stays in the database, while no definitions are loaded.
  EXPECT_EQ(db.Type_Count(), 2);
  EXPECT_TRUE(db.definitions.empty());
}

// Faults that end the start with exit code 1, the game's files untouched.
TEST_F(Database_Files_Test, FaultsEndTheStartAndLeaveTheFiles) {
  struct Case {
    const char* name;
    const char* file; // which file of the pair is changed
    int offset;       // byte changed (from the end when negative), -1000: file removed
    uint8_t value;    // XOR
  };
  const Case cases[] = {
      {"body byte of a seeded .dat", ".dat", 30, 0x01},
      {"version byte", ".dat", 10, 0x7F},
      {"type count", ".dat", 11, 0x40},
      {"missing .dat", ".dat", -1000, 0},
      {"missing .project", ".project", -1000, 0},
      {"definition count", ".project", 3, 0x40},
      {"cut .project", ".project", -10, 0},
  };
  Db_Write_Options o;
  o.seeds[2] = 3;
  const Database user = Sample_Database();
  for (const auto& c : cases) {
    // Written anew for each case, so the damage of one does not carry over to the next.
    ASSERT_TRUE(Write_Database_Pair(folder.string(), "BasicData/DataBase", user, o));
    const std::string path = (folder / "Data" / "BasicData" / (std::string("DataBase") + c.file)).string();
    std::string bytes = Read_Fixture_File(path);
    if (c.offset == -1000) {
      std::filesystem::remove(path);
    } else if (c.value == 0) {
      // offset is negative here. Converted to size_t it wraps, and the sum wraps back: -10 leaves
      // the size less 10.
      bytes.resize(bytes.size() + size_t(c.offset));
      ASSERT_TRUE(Write_Fixture_File(path, bytes));
    } else {
      bytes[size_t(c.offset)] = char(uint8_t(bytes[size_t(c.offset)]) ^ c.value);
      ASSERT_TRUE(Write_Fixture_File(path, bytes));
    }
    Refresh_Files();
    Message_Box_Clear_Recorded();
    Database db;
    EXPECT_EQ(Exit_Code_Of([&] { db.Load_Files("BasicData/DataBase"); }), 1) << c.name;
    ASSERT_EQ(Message_Box_Recorded().size(), 1u) << c.name;
    EXPECT_NE(Message_Box_Recorded()[0].text.find("DataBase"), std::string::npos) << c.name;
    if (c.offset != -1000) {
      EXPECT_EQ(Read_Fixture_File(path), bytes) << c.name << ": the file is kept as it was";
    }
    // Two files, or one after a removal: a backup or a temporary file left beside them would raise
    // the count.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "Data" / "BasicData"),
                            std::filesystem::directory_iterator()),
              c.offset == -1000 ? 1 : 2)
        << c.name;
  }
}

// The report names the file as it lies in the game folder, not the
// machine's path to the folder.
TEST_F(Database_Files_Test, MissingProjectIsNamedInTheGameFolder) {
  // Only the .dat is written, so the load gets as far as the absent .project.
  ASSERT_TRUE(
      Write_Fixture_File((folder / "Data/BasicData/DataBase.dat").string(), Db_Dat_Bytes(Sample_Database())));
  Refresh_Files();
  Database db;
  EXPECT_EQ(Exit_Code_Of([&] { db.Load_Files("BasicData/DataBase"); }), 1);
  ASSERT_EQ(Message_Box_Recorded().size(), 1u);
  const std::string& text = Message_Box_Recorded()[0].text;
  EXPECT_NE(text.find("Data/BasicData/DataBase.project"), std::string::npos) << text;
  EXPECT_EQ(text.find(The_Game_Paths.exe_folder), std::string::npos) << text;
}

// Every one-byte change and every cut of a scrambled pair: read from memory,
// it fails with a fault or reads; it never crashes.
TEST_F(Database_Files_Test, DamagedBytesNeverCrashTheReader) {
  Db_Write_Options o;
  o.form = Data_File_Protected;
  o.seeds[0] = 5;
  o.key_byte = 12;
  const std::string dat = Db_Dat_Bytes(Sample_Database(), o);
  const std::string project = Db_Project_Bytes(Sample_Database(), o);
  // The project stays whole in all runs; only the .dat is changed or cut.
  std::vector<uint8_t> good_project(project.begin(), project.end());
  int failures = 0;
  for (size_t at = 0; at < dat.size(); ++at) {
    std::vector<uint8_t> bytes(dat.begin(), dat.end());
    bytes[at] ^= 0x5A;
    Database db;
    std::string fault;
    failures += !db.Load_From_Memory(bytes, &good_project, &fault);
    std::vector<uint8_t> cut(dat.begin(), dat.begin() + long(at));
    Database short_db;
    // A cut file may load only if at most 17 bytes are gone from its end; with more missing, the
    // load has to fail. The subtraction is unsigned and needs a .dat of at least 17 bytes.
    EXPECT_FALSE(short_db.Load_From_Memory(cut, &good_project, &fault) && at < dat.size() - 17) << at;
  }
  // A changed byte may just give another readable value and not fail, so more than half of the
  // positions is asked for, not all.
  EXPECT_GT(failures, int(dat.size()) / 2);
  // The undamaged pair must load, which shows that the failures above come from the damage.
  Database db;
  std::string fault;
  EXPECT_TRUE(db.Load_From_Memory(std::vector<uint8_t>(dat.begin(), dat.end()), &good_project, &fault))
      << fault;
}

} // namespace
