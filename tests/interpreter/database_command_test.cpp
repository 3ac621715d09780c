// The database commands on a small game of three databases: reads of cells,
// names and counts, writes with every assignment kind, hostile cell numbers,
// names for numbers, CSV round trips and row insertion, removal and copy.
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>

#include "catalog/message_catalog.h"
#include "catalog/message_fill.h"
#include "data/database.h"
#include "interpreter_harness.h"
#include "shell/globals.h"
#include "support/data_file_writer.h"
#include "support/database_writer.h"
#include "variables/variable_store.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t V0 = 2000000; // normal variable 0
constexpr int32_t S0 = 3000000; // string variable 0

// Flag word of the database commands.
int32_t Flags(int operand_kind, int assignment, int database, int direction, int32_t names = 0) {
  return operand_kind | (assignment << 4) | (database << 8) | (direction << 12) | names;
}
constexpr int32_t Type_Name = 0x10000, Data_Name = 0x20000, Item_Name = 0x40000;

struct Database_Command_Test : Interpreter_Test {
  void SetUp() override {
    Interpreter_Test::SetUp();
    The_Variable_Store.String_Variables.assign(5, "");
    auto make = [](int kind) {
      Database db;
      db.kind = kind;
      db.Set_Type_Count(0);
      return db;
    };
    // Changeable: 0 "Items" (Price, Name, Stock), 1 "Log" (one number), 2 "Big" (9,990 rows).
    The_Changeable_Database = make(Db_Kind_Changeable);
    Add_Db_Type(The_Changeable_Database, "Items", {{"Price", 1, 5}, {"Name", 2}, {"Stock", 1, 1}},
                {"Sword", "Shield", "Bow"}, {{100, 3}, {80, 0}, {120, 7}}, {{"sword"}, {"shield"}, {"bow"}});
    Add_Db_Type(The_Changeable_Database, "Log", {{"n", 1}}, {"a", "b"}, {{1}, {2}}, {});
    Add_Db_Type(The_Changeable_Database, "Big", {{"n", 1}}, {"first"}, {{0}}, {});
    The_Changeable_Database.Set_Data_Count(2, 9990);
    Changeable_Db_Initial_Counts = {3, 2, 9990};
    // System: types 0..3; type 2 holds five rows and the ten spare ones.
    The_System_Database = make(Db_Kind_System);
    for (int t = 0; t < 4; ++t)
      Add_Db_Type(The_System_Database, "sys" + std::to_string(t), {{"v", 1}}, {}, {}, {});
    The_System_Database.Set_Data_Count(2, 15);
    The_System_Database.Set_Data_Count(3, 12);
    The_System_Database.Set_Data_Count(0, 12);
    // User: 0 "Monsters" with an item name holding a number code.
    The_User_Database = make(Db_Kind_User);
    Add_Db_Type(The_User_Database, "Monsters", {{"HP", 1}, {"Skill \\d[5]", 1}, {"Name", 2}},
                {"Slime", "Bat"}, {{30, 1}, {0, 2}}, {{"slime \\v[0]"}, {"bat"}});
    Build_Database_Name_Maps();
  }

  void Run(const Script& script) {
    Start_Main(script);
    Run_Frames(1);
  }
  void Run_Command(int32_t code, std::vector<int32_t> args, std::vector<std::string> strings = {}) {
    Run(Script().Add(code, 0, std::move(args), std::move(strings)).End());
  }
  static int32_t Cell(int type, int data, int item) {
    return The_Changeable_Database.Read_Number(type, data, item);
  }
  int Reports(const char16_t* key) const { return errors.Count(Message_Text(key)); }
};

} // namespace

TEST_F(Database_Command_Test, ReadsCellsCountsAndNames) {
  struct Case {
    const char* name;
    std::vector<int32_t> args; // type, data, item, flags, target
    int32_t number;            // expected in V0 (when the target is V0)
    std::string text;          // expected in S0 (when the target is S0)
  };
  const Case cases[] = {
      {"changeable cell", {0, 2, 0, Flags(0, 0, 0, 1), V0}, 120, ""},
      {"system cell of a grown type", {2, 14, 0, Flags(0, 0, 1, 1), V0}, 0, ""},
      {"user cell += ", {0, 0, 0, Flags(0, 1, 2, 1), V0}, 40, ""},
      {"data count", {0, -1, 0, Flags(0, 0, 0, 1), V0}, 3, ""},
      {"system types 1..3 count without their spare rows", {2, -1, 0, Flags(0, 0, 1, 1), V0}, 5, ""},
      {"system type 3 counts its rows less ten", {3, -1, 0, Flags(0, 0, 1, 1), V0}, 2, ""},
      {"system type 0 counts every row", {0, -1, 0, Flags(0, 0, 1, 1), V0}, 12, ""},
      {"item count wins when both are -1", {0, -1, -1, Flags(0, 0, 0, 1), V0}, 3, ""},
      {"type name", {0, -3, -3, Flags(0, 0, 0, 1), S0}, 0, "Items"},
      {"data name", {0, 1, -3, Flags(0, 0, 0, 1), S0}, 0, "Shield"},
      {"item name with its number code", {0, -3, 1, Flags(0, 0, 2, 1), S0}, 0, "Skill 6"},
      {"text cell expanded", {0, 0, 2, Flags(0, 0, 2, 1), S0}, 0, "slime 10"},
      {"text cell appended", {0, 1, 1, Flags(0, 1, 0, 1), S0}, 0, "pre-shield"},
  };
  for (const Case& c : cases) {
    The_Variable_Store.Set_Number(V0, 10);
    The_Variable_Store.Set_String(S0, 0, "pre-");
    Run_Command(250, c.args);
    if (c.args[4] == V0)
      EXPECT_EQ(Var(0), c.number) << c.name;
    else
      EXPECT_EQ(The_Variable_Store.Get_String(S0), c.text) << c.name;
  }
  EXPECT_TRUE(errors.reports.empty()) << errors.reports.front().All();
}

TEST_F(Database_Command_Test, NamesResolveToNumbersAndMissingNamesAreReported) {
  // Type, data and item by name: Items / Bow / Stock.
  Run_Command(250, {0, 0, 0, Flags(0, 0, 0, 1, Type_Name | Data_Name | Item_Name), V0},
              {"", "Items", "Bow", "Stock"});
  EXPECT_EQ(Var(0), 7);
  // The numbers behind the names.
  Run_Command(250, {0, -3, 0, Flags(0, 0, 0, 1, Item_Name), V0}, {"", "", "", "Stock"});
  EXPECT_EQ(Var(0), 2);
  Run_Command(250, {0, 0, -3, Flags(0, 0, 0, 1, Data_Name), V0}, {"", "", "Shield", ""});
  EXPECT_EQ(Var(0), 1);
  Run_Command(250, {0, -3, -3, Flags(0, 0, 0, 1, Type_Name), V0}, {"", "Log", "", ""});
  EXPECT_EQ(Var(0), 1);
  Run_Command(250, {0, 0, 0, Flags(0, 0, 0, 1, Type_Name), V0}, {"", "Nothing", "", ""});
  EXPECT_EQ(Reports(u"【DB操作】 以下のタイプ名は存在しません"), 1);
  Run_Command(250, {0, 0, 0, Flags(0, 0, 0, 1, Data_Name), V0}, {"", "", "Axe", ""});
  EXPECT_EQ(errors.Count("Axe"), 1);
  Run_Command(250, {0, 0, 0, Flags(0, 0, 0, 1, Item_Name), V0}, {"", "", "", "Weight"});
  EXPECT_EQ(errors.Count("Weight"), 1);
}

TEST_F(Database_Command_Test, WritesCombineByEveryAssignmentKind) {
  struct Case {
    const char* name;
    int assignment;
    int32_t cell, operand, expected;
  };
  const Case cases[] = {
      {"=", 0, 9, 4, 4},
      {"+=", 1, 9, 4, 13},
      {"-=", 2, 9, 4, 5},
      {"x=", 3, 9, 4, 36},
      {"/=", 4, 9, 4, 2},
      {"/= a cell of 0 divides by 1", 4, 9, 0, 9},
      {"remainder", 5, 9, 4, 1},
      {"remainder by 0 divides by 1", 5, 9, 0, 0},
      {"at least", 6, 9, 4, 9},
      {"at most", 7, 9, 4, 4},
      {"kind 8 stores nothing", 8, 9, 4, 9},
      {"+= wraps in 32 bits", 1, INT_MAX, 1, INT_MIN},
      {"INT_MIN /= -1 does not trap", 4, INT_MIN, -1, INT_MIN},
      {"INT_MIN remainder -1", 5, INT_MIN, -1, 0},
  };
  for (const Case& c : cases) {
    The_Changeable_Database.Write_Number(0, 1, 0, c.cell);
    The_Variable_Store.Set_Number(V0, c.operand);
    Run_Command(250, {0, 1, 0, Flags(0, c.assignment, 0, 0), V0});
    EXPECT_EQ(Cell(0, 1, 0), c.expected) << c.name;
  }
  // A literal operand, an indirect one and a text into a text cell.
  Run_Command(250, {0, 0, 0, Flags(0, 0, 0, 0), 55});
  EXPECT_EQ(Cell(0, 0, 0), 55);
  The_Variable_Store.Set_Number(V0 + 1, 66);
  The_Variable_Store.Set_Number(V0, V0 + 1);
  Run_Command(250, {0, 0, 0, Flags(1, 0, 0, 0), V0});
  EXPECT_EQ(Cell(0, 0, 0), 66);
  Run_Command(250, {0, 0, 1, Flags(2, 0, 0, 0), 0}, {"blade \\v[1]"});
  EXPECT_EQ(The_Changeable_Database.Read_String(0, 0, 1), "blade 66");
  Run_Command(250, {0, 0, 1, Flags(2, 1, 0, 0), 0}, {"!"});
  EXPECT_EQ(The_Changeable_Database.Read_String(0, 0, 1), "blade 66!");
  // The wrong kinds are reported and leave the cell.
  Run_Command(250, {0, 0, 0, Flags(2, 0, 0, 0), 0}, {"text"});
  EXPECT_EQ(Reports(u"DB書込 ERROR5：変数を格納すべき場所に文字列を代入しようとしました"), 1);
  Run_Command(250, {0, 0, 0, Flags(0, 0, 0, 0), S0});
  EXPECT_EQ(Reports(u"DB書込 ERROR1：変数を格納すべき場所に文字列を代入しようとしました"), 1);
  Run_Command(250, {0, 0, 1, Flags(0, 0, 0, 0), V0});
  EXPECT_EQ(Reports(u"DB書込 ERROR2：文字列を格納すべき場所に変数を代入しようとしました"), 1);
  EXPECT_EQ(Cell(0, 0, 0), 66);
  // A write beyond the rows grows the type.
  Run_Command(250, {1, 5, 0, Flags(0, 0, 0, 0), 9});
  EXPECT_EQ(The_Changeable_Database.Data_Count(1), 6);
  EXPECT_EQ(Cell(1, 5, 0), 9);
}

TEST_F(Database_Command_Test, ReinitialisationAlwaysWorksOnTheChangeableDatabase) {
  The_Changeable_Database.Write_Number(0, 1, 0, 999);
  The_Changeable_Database.Write_Number(0, 2, 0, 999);
  // Item -2, with the flags naming the user database.
  Run_Command(250, {0, 1, -2, Flags(0, 0, 2, 0), 0});
  EXPECT_EQ(Cell(0, 1, 0), 5) << "the item's default";
  EXPECT_EQ(Cell(0, 2, 0), 999);
  EXPECT_EQ(The_User_Database.Read_Number(0, 1, 0), 0);
  // Data -2: the type goes back to its rows as loaded, each re-initialised.
  The_Changeable_Database.Set_Data_Count(0, 7);
  Run_Command(250, {0, -2, 0, Flags(0, 0, 0, 0), 0});
  EXPECT_EQ(The_Changeable_Database.Data_Count(0), 3);
  EXPECT_EQ(Cell(0, 2, 0), 5);
  EXPECT_EQ(Cell(0, 2, 2), 1);
}

// Negative numbers are reported, and a cell ID beyond 32 bits names nothing:
// neither changes anything.
TEST_F(Database_Command_Test, NegativeAndHugeCellNumbersWriteNothing) {
  const Database before = The_Changeable_Database;
  struct Case {
    const char* name;
    int32_t type, data, item;
    const char16_t* key;
  };
  const Case cases[] = {
      {"huge type", INT_MAX, 0, 0, nullptr},
      {"negative type", -1, 0, 0, u"DB操作：タイプ番号がマイナスです！"},
      {"negative data", 0, -5, 0, u"DB操作：データ番号がマイナスです！ => データ %d"},
      {"negative item", 0, 0, -7, u"DB操作：内容番号がマイナスです！"},
  };
  // The numbers come from variables 5..7, as a script computes them.
  auto set_address = [](int32_t type, int32_t data, int32_t item) {
    The_Variable_Store.Set_Number(V0 + 5, type);
    The_Variable_Store.Set_Number(V0 + 6, data);
    The_Variable_Store.Set_Number(V0 + 7, item);
  };
  for (const Case& c : cases) {
    const size_t expected = c.key ? 1 : 0;
    for (int direction : {0, 1}) {
      errors.reports.clear();
      The_Variable_Store.Set_Number(V0, 12345);
      set_address(c.type, c.data, c.item);
      Run_Command(250, {V0 + 5, V0 + 6, V0 + 7, Flags(0, 0, 0, direction), V0});
      EXPECT_EQ(errors.reports.size(), expected) << c.name << " direction " << direction;
      if (c.key && !errors.reports.empty()) {
        const std::string key =
            c.data < 0 ? Fill_Message(Message_Text(c.key), {c.data}) : Message_Text(c.key);
        EXPECT_NE(errors.reports[0].line1.find(key), std::string::npos) << c.name;
      }
      EXPECT_EQ(Var(0), 12345) << c.name;
    }
  }
  EXPECT_TRUE(The_Changeable_Database == before);
  // Every negative number is reported, in order.
  errors.reports.clear();
  set_address(-1, -5, -7);
  Run_Command(250, {V0 + 5, V0 + 6, V0 + 7, Flags(0, 0, 0, 1), V0});
  EXPECT_EQ(errors.reports.size(), 3u);
}

// Past the ranges of one cell the ID names the cell it composes, as the
// variable command's database target does: a data number of 10,000 the next
// type, an item of 100 the next row, a type of 100 the error range.
TEST_F(Database_Command_Test, CellNumbersPastTheirRangesNameTheCellTheirIdComposes) {
  struct Case {
    const char* name;
    int32_t type, data, item;
    int cell_type, cell_data, cell_item; // -1: no cell
    size_t write_reports;
  };
  const Case cases[] = {
      {"data 10,000: the next type", 0, 10000, 0, 1, 0, 0, 0},
      {"item 100: the next row", 0, 0, 100, 0, 1, 0, 0},
      {"type 100: the error range", 100, 0, 0, -1, 0, 0, 1},
  };
  for (const Case& c : cases) {
    errors.reports.clear();
    The_Variable_Store.Set_Number(V0 + 5, c.type);
    The_Variable_Store.Set_Number(V0 + 6, c.data);
    The_Variable_Store.Set_Number(V0 + 7, c.item);
    The_Variable_Store.Set_Number(V0, 4321);
    Run_Command(250, {V0 + 5, V0 + 6, V0 + 7, Flags(0, 0, 0, 0), V0});
    EXPECT_EQ(errors.reports.size(), c.write_reports) << c.name;
    if (c.cell_type >= 0) {
      EXPECT_EQ(Cell(c.cell_type, c.cell_data, c.cell_item), 4321) << c.name;
    }
    // The read names the same cell.
    errors.reports.clear();
    if (c.cell_type >= 0) The_Changeable_Database.Write_Number(c.cell_type, c.cell_data, c.cell_item, 99);
    Run_Command(250, {V0 + 5, V0 + 6, V0 + 7, Flags(0, 0, 0, 1), V0 + 1});
    EXPECT_EQ(Var(1), c.cell_type >= 0 ? 99 : 0) << c.name << " (read)";
    EXPECT_TRUE(errors.reports.empty()) << c.name << " (read)";
  }
}

TEST_F(Database_Command_Test, CsvRoundTripsStayInTheGameFolder) {
  const fs::path folder = fs::temp_directory_path() / ("db_csv_" + std::to_string(getpid()));
  fs::create_directories(folder);
  const fs::path before = fs::current_path();
  fs::current_path(folder);
  // Export rows 0..2 of Items into a new folder, change the rows, import them back.
  Run_Command(251, {0, 0, 0, Flags(0, 0, 0, 1), 10}, {"Csv/items.csv"});
  ASSERT_TRUE(fs::exists(folder / "Csv" / "items.csv"));
  const Database exported = The_Changeable_Database;
  The_Changeable_Database.Write_Number(0, 1, 0, -1);
  The_Changeable_Database.Write_String(0, 2, 1, "changed");
  Run_Command(251, {0, 0, 0, Flags(0, 0, 0, 0), 3}, {"Csv/items.csv"});
  EXPECT_EQ(Cell(0, 1, 0), 80);
  EXPECT_EQ(The_Changeable_Database.Read_String(0, 2, 1), "bow");
  // Import at row 2 of three rows: the type grows to take every row of the file.
  Run_Command(251, {0, 2, 0, Flags(0, 0, 0, 0), 10}, {"Csv/items.csv"});
  EXPECT_EQ(The_Changeable_Database.Data_Count(0), 5);
  EXPECT_EQ(Cell(0, 4, 0), 120);
  // Into the system database by name, then back out through a user-database export.
  Run_Command(251, {0, 0, 0, Flags(0, 0, 2, 1, Type_Name), 2}, {"monsters.csv", "Monsters", "", ""});
  EXPECT_TRUE(fs::exists(folder / "monsters.csv"));
  EXPECT_TRUE(errors.reports.empty()) << errors.reports.front().All();
  // Names that leave the game folder are refused: nothing is read or written.
  const Database kept = The_Changeable_Database;
  for (const char* name : {"../outside.csv", "/tmp/absolute.csv", "a/../../b.csv", "C:x.csv", "..\\up.csv"}) {
    errors.reports.clear();
    Run_Command(251, {0, 0, 0, Flags(0, 0, 0, 1), 3}, {name});
    Run_Command(251, {0, 0, 0, Flags(0, 0, 0, 0), 3}, {name});
    EXPECT_EQ(Reports(u"エラー：ゲームフォルダ外部にはファイル出力/読込はできません([./]も使えません)"), 2)
        << name;
  }
  EXPECT_FALSE(fs::exists(folder.parent_path() / "outside.csv"));
  EXPECT_TRUE(The_Changeable_Database == kept);
  // A database selector beyond the three is reported.
  errors.reports.clear();
  Run_Command(251, {0, 0, 0, Flags(0, 0, 3, 1), 3}, {"x.csv"});
  EXPECT_EQ(Reports(u"DB操作：CSV読み書き　データベース指定がおかしいです"), 1);
  fs::current_path(before);
  fs::remove_all(folder);
}

namespace {

// A CSV file for type 0 (Price, Name, Stock) whose one row names `name`.
std::string Csv_With_Name(const std::string& name) { return "h\n1,\"" + name + "\",1\n"; }

void Write_Bytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Runs the test in a folder of its own (the game folder of the commands).
struct In_Folder {
  fs::path folder, before;
  explicit In_Folder(const std::string& name)
      : folder(fs::temp_directory_path() / (name + std::to_string(getpid()))), before(fs::current_path()) {
    fs::create_directories(folder);
    fs::current_path(folder);
  }
  ~In_Folder() {
    fs::current_path(before);
    fs::remove_all(folder);
  }
};

} // namespace

// A CSV file longer than a string may be is refused before it is read, with
// the report of the string limit (no missing file); a field whose text grows
// past the limit when it is converted from the game's code page leaves its
// cell as it was.
TEST_F(Database_Command_Test, CsvImportsAreHeldToTheStringLimit) {
  In_Folder in("db_csv_limit_");
  const std::string limit_text =
      Message_Text(u"文字列が長すぎます（%d バイト）。%d バイトを超える文字列は扱えません");
  const std::string limit_prefix = limit_text.substr(0, limit_text.find("%d"));
  const std::string too_long = Csv_With_Name(std::string(String_Value_Limit, 'x'));
  Write_Bytes(in.folder / "long.csv", too_long);
  Run_Command(251, {0, 0, 0, Flags(0, 0, 0, 0), 1}, {"long.csv"});
  EXPECT_EQ(The_Changeable_Database.Read_String(0, 0, 1), "sword");
  ASSERT_EQ(errors.reports.size(), 1u);
  EXPECT_EQ(errors.reports[0].line1.rfind(limit_prefix, 0), 0u) << errors.reports[0].line1;
  EXPECT_NE(errors.reports[0].line1.find(std::to_string(too_long.size())), std::string::npos);
  // Six MiB of half-width katakana in Shift-JIS: eighteen MiB in UTF-8.
  The_Variable_Store.Reset(); // a new game: the next refusal is reported again
  errors.reports.clear();
  Write_Bytes(in.folder / "wide.csv", Csv_With_Name(std::string(6 << 20, '\xB1')));
  Run_Command(251, {0, 1, 0, Flags(0, 0, 0, 0), 1}, {"wide.csv"});
  EXPECT_EQ(The_Changeable_Database.Read_String(0, 1, 1), "shield");
  EXPECT_EQ(Cell(0, 1, 0), 1) << "the other fields of the row are read";
  EXPECT_EQ(errors.Count(limit_prefix), 1);
  EXPECT_EQ(errors.reports.size(), 1u);
}

// Copies of a row holding a 15 MiB string fill the strings scripts keep: the
// copy that would pass their total of 256 MiB copies nothing, and so does a
// CSV import after it; the first refusal alone is reported.
TEST_F(Database_Command_Test, RowCopiesAndImportsStopAtTheStringsTotal) {
  In_Folder in("db_csv_total_");
  constexpr size_t Long = size_t(15) << 20;
  Write_Bytes(in.folder / "long.csv", Csv_With_Name(std::string(Long, 'x')));
  Write_Bytes(in.folder / "more.csv", Csv_With_Name(std::string(2 << 20, 'y')));
  Run_Command(251, {0, 0, 0, Flags(0, 0, 0, 0), 1}, {"long.csv"});
  ASSERT_EQ(The_Changeable_Database.Read_String(0, 0, 1).size(), Long);
  Script copies;
  for (int32_t row = 3; row < 20; ++row) copies.Add(252, 0, {0, 0, 0, Flags(0, 0, 0, 2), row});
  Run(copies.End());
  int copied = 0;
  for (int row = 3; row < 20; ++row) copied += The_Changeable_Database.Read_String(0, row, 1).size() == Long;
  EXPECT_EQ(copied, 16) << "seventeen strings of 15 MiB fit in 256 MiB";
  EXPECT_TRUE(The_Changeable_Database.Read_String(0, 19, 1).empty());
  Run_Command(251, {0, 1, 0, Flags(0, 0, 0, 0), 1}, {"more.csv"});
  EXPECT_EQ(The_Changeable_Database.Read_String(0, 1, 1), "shield");
  const std::string total_text = Message_Text(
      u"スクリプトの文字列が合わせて大きすぎます（%d バイト）。合わせて %d バイトを超える文字列は持てません");
  EXPECT_EQ(errors.Count(total_text.substr(0, total_text.find("%d"))), 1);
  EXPECT_EQ(errors.reports.size(), 1u);
}

// An export whose rows, limited to those after the first, come to none still
// writes its file, the byte-order mark and the header of item names, over
// one that was there too; an import of it then reads no rows, says nothing
// and leaves the database as it was.
TEST_F(Database_Command_Test, AnExportOfNoRowsWritesTheHeaderThatAnImportReads) {
  In_Folder in("db_csv_none_");
  const std::string items = "\xEF\xBB\xBF\"Price\",\"Name\",\"Stock\",\r\n",
                    monsters = "\xEF\xBB\xBF\"HP\",\"Skill \\d[5]\",\"Name\",\r\n";
  struct Case {
    const char* what;
    int database; // 0 changeable, 2 user
    int32_t first, count;
    const char* file;
    const std::string& header;
    bool there_before; // the file holds rows of an earlier export
  };
  const Case cases[] = {
      {"the first row at the type's data count", 0, 3, 5, "at_count.csv", items, false},
      {"the first row past it", 0, 7, 2, "past.csv", items, false},
      {"the data count of a user type", 2, 2, 1, "Csv/monsters.csv", monsters, false},
      {"over a file of rows", 0, 3, 1, "rows.csv", items, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.there_before) Run_Command(251, {0, 0, 0, Flags(0, 0, c.database, 1), 3}, {c.file});
    errors.reports.clear();
    const Database changeable = The_Changeable_Database, user = The_User_Database;
    Run_Command(251, {0, c.first, 0, Flags(0, 0, c.database, 1), c.count}, {c.file});
    EXPECT_EQ(Read_Fixture_File(in.folder / c.file), c.header);
    Run_Command(251, {0, c.first, 0, Flags(0, 0, c.database, 0), c.count}, {c.file});
    Run_Command(251, {0, 0, 0, Flags(0, 0, c.database, 0), 1}, {c.file});
    EXPECT_TRUE(errors.reports.empty()) << errors.reports.front().All();
    EXPECT_TRUE(The_Changeable_Database == changeable);
    EXPECT_TRUE(The_User_Database == user);
  }
}

TEST_F(Database_Command_Test, RowsAreInsertedRemovedAndCopied) {
  // Insert 50 into 9,990 rows: only 10 fit.
  Run_Command(252, {2, 0, 0, Flags(0, 0, 0, 0), 50});
  EXPECT_EQ(The_Changeable_Database.Data_Count(2), 10000);
  EXPECT_EQ(Db_Data_Name_Maps[0][2]["first"], 10) << "the names move with their rows";
  // Remove 5 from the last row: one goes.
  Run_Command(252, {0, 2, 0, Flags(0, 0, 0, 1), 5});
  EXPECT_EQ(The_Changeable_Database.Data_Count(0), 2);
  EXPECT_EQ(Db_Data_Name_Maps[0][0]["Bow"], -1);
  // Copy row 0 over row 4 (the type grows).
  Run_Command(252, {0, 0, 0, Flags(0, 0, 0, 2), 4});
  EXPECT_EQ(The_Changeable_Database.Data_Count(0), 5);
  EXPECT_EQ(Cell(0, 4, 0), 100);
  // Insert at row 1 by names.
  Run_Command(252, {0, 0, 0, Flags(0, 0, 0, 0, Type_Name | Data_Name), 2}, {"", "Items", "Shield", ""});
  EXPECT_EQ(The_Changeable_Database.Data_Count(0), 7);
  EXPECT_EQ(Cell(0, 3, 0), 80);
  EXPECT_TRUE(errors.reports.empty()) << errors.reports.front().All();
  // Only the changeable database; negative rows and failed copies are reported and change nothing.
  const Database kept = The_Changeable_Database;
  Run_Command(252, {0, 0, 0, Flags(0, 0, 1, 0), 2});
  EXPECT_EQ(Reports(u"DB操作：データの挿入/抜き取り　CDB以外のデータベース操作はできません"), 1);
  Run_Command(252, {0, -4, 0, Flags(0, 0, 0, 1), 2});
  Run_Command(252, {-1, 0, 0, Flags(0, 0, 0, 0), 2});
  EXPECT_EQ(errors.reports.size(), 3u);
  Run_Command(252, {0, 0, 0, Flags(0, 0, 0, 2), 10000});
  EXPECT_EQ(errors.reports.size(), 4u);
  EXPECT_TRUE(The_Changeable_Database == kept);
}
