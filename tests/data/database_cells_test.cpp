/*
 * Checks how database cells and names are looked up and what comes back when the type, row or item
 * is missing. Failed reads leave their trace in a global flag and the error log, which have to be
 * cleared before the next read can be judged. The name tests fill the three global databases, link
 * them, and then follow data names across types and databases or through the maps built from them.
 */
#include <gtest/gtest.h>

#include "catalog/message_catalog.h"
#include "data/database.h"
#include "database_fixture.h"

namespace {

using Database_Cells_Test = Database_Folder_Test;

// The check order of both reads, on both kinds of database.
TEST_F(Database_Cells_Test, ReadChecksInOrder) {
  // number and text are what the two reads of the same cell give. flag is checked after both
  // reads, reported only after the number read.
  struct Case {
    const char* name;
    int kind;
    int type, data, item;
    int32_t number;
    std::string text;
    bool flag;
    bool reported;
  };
  // A missing row still yields the item's default: 7 for item 0 of type 0, 1 for item 2. The user
  // database flags and logs this; the changeable one stays quiet, though it still flags a missing
  // type. Reading a string from a number cell gives the error text without a flag.
  const Case cases[] = {
      {"user: a number", Db_Kind_User, 0, 1, 0, 20, "<<ERROR>>", false, false},
      {"user: a string", Db_Kind_User, 0, 1, 1, 0, "Bob", false, false},
      {"user: no type", Db_Kind_User, 5, 0, 0, 0, "<<ERROR>>", true, true},
      {"user: negative type", Db_Kind_User, -1, 0, 0, 0, "<<ERROR>>", true, true},
      {"user: row past the rows", Db_Kind_User, 0, 5, 0, 7, "<<ERROR>>", true, true},
      {"user: negative row", Db_Kind_User, 0, -1, 2, 1, "<<ERROR>>", true, true},
      {"user: item past the items", Db_Kind_User, 0, 0, 12, 0, "<<ERROR>>", true, true},
      {"changeable: row past the rows, number", Db_Kind_Changeable, 0, 5, 0, 7, "<<ERROR>>", false, false},
      {"changeable: row past the rows, string", Db_Kind_Changeable, 0, 5, 1, 0, "", false, false},
      {"changeable: row past, item missing", Db_Kind_Changeable, 0, 5, 40, 0, "<<ERROR>>", false, false},
      {"changeable: no type", Db_Kind_Changeable, 9, 0, 0, 0, "<<ERROR>>", true, true},
      {"system: row past the rows", Db_Kind_System, 1, 3, 0, 0, "<<ERROR>>", true, true},
  };
  for (const auto& c : cases) {
    Database db = Sample_Database(c.kind);
    Db_Read_Error_Flag = 0;
    Clear_Error_Log();
    EXPECT_EQ(db.Read_Number(c.type, c.data, c.item), c.number) << c.name;
    EXPECT_EQ(Db_Read_Error_Flag, c.flag ? 1 : 0) << c.name;
    EXPECT_EQ(!Error_Log().empty(), c.reported) << c.name;
    Db_Read_Error_Flag = 0;
    EXPECT_EQ(db.Read_String(c.type, c.data, c.item), c.text) << c.name;
    EXPECT_EQ(Db_Read_Error_Flag, c.flag ? 1 : 0) << c.name;
  }
}

TEST_F(Database_Cells_Test, ReportsNameTheDatabaseAndTheItem) {
  Database db = Sample_Database(Db_Kind_User);
  db.Read_Number(0, 5, 0);
  EXPECT_NE(Error_Log().find(Message_Text(u"ユーザDB")), std::string::npos);
  Clear_Error_Log();
  // Item 12 is asked of type 0, whose items are 0 to 2; the report must hold both the number asked
  // for and the item count 3.
  db.Read_Number(0, 0, 12);
  const std::string log = Error_Log();
  EXPECT_NE(log.find("12"), std::string::npos) << log;
  EXPECT_NE(log.find("3"), std::string::npos) << log;
}

TEST_F(Database_Cells_Test, ChangeableDatabaseWithoutTypes) {
  Database db;
  db.kind = Db_Kind_Changeable;
  EXPECT_EQ(db.Read_Number(0, 0, 0), 0);
  EXPECT_EQ(Db_Read_Error_Flag, 1);
  Db_Read_Error_Flag = 0;
  EXPECT_EQ(db.Read_String(0, 0, 0), "<<ERROR>>");
  EXPECT_EQ(Db_Read_Error_Flag, 1);
  // With no types at all, a write to the changeable database reports success and stores nothing,
  // while the reads above raise the flag.
  EXPECT_TRUE(db.Write_Number(0, 0, 0, 5));
  EXPECT_TRUE(db.Write_String(0, 0, 0, "x"));
  EXPECT_TRUE(db.types.empty());
}

TEST_F(Database_Cells_Test, WritesAreRefusedOutsideTheCells) {
  struct Case {
    const char* name;
    int type, data, item;
    bool number_ok, string_ok;
  };
  const Case cases[] = {
      {"number cell", 0, 0, 0, true, false}, {"string cell", 0, 0, 1, false, true},
      {"no type", 4, 0, 0, false, false},    {"negative type", -1, 0, 0, false, false},
      {"no row", 0, 3, 0, false, false},     {"negative row", 0, -1, 1, false, false},
      {"no item", 0, 0, 3, false, false},    {"negative item", 0, 0, -1, false, false},
  };
  for (const auto& c : cases) {
    Database db = Sample_Database();
    EXPECT_EQ(db.Write_Number(c.type, c.data, c.item, 99), c.number_ok) << c.name;
    EXPECT_EQ(db.Write_String(c.type, c.data, c.item, "z"), c.string_ok) << c.name;
    EXPECT_EQ(db.Number_Cell(c.type, c.data, c.item) != nullptr, c.number_ok) << c.name;
  }
  // Number_Cell points to the stored cell itself, so a value set through the pointer is what
  // Read_Number then returns.
  Database db = Sample_Database();
  *db.Number_Cell(0, 2, 2) = 44;
  EXPECT_EQ(db.Read_Number(0, 2, 2), 44);
  std::string copy;
  EXPECT_EQ(db.Read_String(0, 2, 1, &copy), "Cyd");
  EXPECT_EQ(copy, "Cyd");
}

TEST_F(Database_Cells_Test, DataNameSourcesAndChains) {
  const std::string no_data = Message_Text(u"×NoData");
  // The globals are used because sources such as 20000 lead through links between databases, and
  // Link_Databases ties the three globals together.
  Database& user = The_User_Database;
  user = Database();
  user.kind = Db_Kind_User;
  for (int t = 0; t < 7; ++t)
    Add_Db_Type(user, "T" + std::to_string(t), {{"s", 2, 0}},
                {"n" + std::to_string(t) + "a", "n" + std::to_string(t) + "b"}, {}, {{"row a"}, {"row b"}});
  user.types[1].data_name_source = 1;
  user.types[2].data_name_source = 2;
  user.types[3].data_name_source = 2;
  user.types[4].data_name_source = 2;
  user.types[5].data_name_source = 20000; // the user database's type 0
  user.types[6].data_name_source = 20006; // itself with the same source
  The_System_Database = Database();
  The_Changeable_Database = Database();
  Add_Db_Type(The_Changeable_Database, "C", {{"s", 2, 0}}, {"c0", "c1", "c2"}, {}, {{"only row"}});
  The_Changeable_Database.types[0].data_name_source = 1;
  Link_Databases();
  struct Case {
    int type, data;
    std::string name;
  };
  // Type 5 names row 1 n0b, not n5b, since 20000 points to type 0. Types 2 to 4 have source 2 and
  // go back past one another to type 1, which takes row texts. Type 6 points to itself and gives
  // the no-data text, not the loop marker.
  const Case cases[] = {
      {0, 1, "n0b"}, {1, 0, "row a"}, {2, 1, "row b"}, {3, 0, "row a"},  {4, 1, "row b"},
      {5, 1, "n0b"}, {6, 0, no_data}, {0, 2, no_data}, {-1, 0, no_data}, {7, 0, no_data},
  };
  for (const auto& c : cases) EXPECT_EQ(user.Data_Name(c.type, c.data), c.name) << c.type << "," << c.data;
  // A source-2 type with no earlier type of another source.
  Database first;
  Add_Db_Type(first, "A", {{"s", 2, 0}}, {"a"}, {}, {{"x"}});
  first.types[0].data_name_source = 2;
  EXPECT_EQ(first.Data_Name(0, 0), no_data);
  // A row name taken from a row that is not there.
  EXPECT_EQ(The_Changeable_Database.Data_Name(0, 2), "");
  EXPECT_EQ(user.Data_Name(0, 0, 51), Message_Text(u"×LoopError"));
  // A long chain ends in the loop marker: each type names the next database's.
  Database a, b;
  Add_Db_Type(a, "A", {{"s", 2, 0}}, {"a"}, {}, {{"x"}});
  Add_Db_Type(b, "B", {{"s", 2, 0}}, {"b"}, {}, {{"x"}});
  a.types[0].data_name_source = 20000; // user link: b
  b.types[0].data_name_source = 10000; // system link: a
  // The links form a ring: source 20000 leads from a to b and 10000 from b back to a. Only a limit
  // on the depth ends the walk; the third argument of 51 above starts past it.
  a.user_link = &b, b.system_link = &a;
  EXPECT_EQ(a.Data_Name(0, 0), Message_Text(u"×LoopError"));
  EXPECT_EQ(user.Type_Name(9), no_data);
  EXPECT_EQ(user.Item_Name(0, 1), no_data);
  EXPECT_EQ(user.Item_Name(0, 0), "s");
}

TEST_F(Database_Cells_Test, NameMapsTakeTheLowestNumberAndShift) {
  The_User_Database = Database();
  The_User_Database.kind = Db_Kind_User;
  Add_Db_Type(The_User_Database, "Same", {{"x", 1, 0}, {"x", 1, 0}},
              {"a", "b", "c", "d", "e", "f", "g", "h", "d"}, {{}, {}, {}, {}, {}, {}, {}, {}, {}}, {});
  Add_Db_Type(The_User_Database, "Same", {{"y", 1, 0}}, {"z"}, {{}}, {});
  The_System_Database = Sample_Database(Db_Kind_System);
  The_Changeable_Database = Sample_Database(Db_Kind_Changeable);
  Build_Database_Name_Maps();
  EXPECT_EQ(Db_Type_Name_Maps[Db_Map_User]["Same"], 0);
  EXPECT_EQ(Db_Data_Name_Maps[Db_Map_User][0]["d"], 3);
  EXPECT_EQ(Db_Item_Name_Maps[Db_Map_User][0]["x"], 0);
  EXPECT_EQ(Db_Type_Name_Maps[Db_Map_System]["Item"], 1);
  EXPECT_EQ(Db_Data_Name_Maps[Db_Map_Changeable][0]["third"], 2);
  EXPECT_EQ(The_User_Database.system_link, &The_System_Database);
  // Rows 2 and 3 removed; then 4 rows inserted at 1.
  Shift_Data_Name_Map(Db_Map_User, 0, 2, -2);
  // Names of removed rows stay in the map as -1, and later rows move down: f from 5 to 3. d
  // becomes -1 although row 8 also had that name, as the map is shifted and not built anew.
  auto& map = Db_Data_Name_Maps[Db_Map_User][0];
  EXPECT_EQ(map["c"], -1);
  EXPECT_EQ(map["d"], -1);
  EXPECT_EQ(map["f"], 3);
  EXPECT_EQ(map["a"], 0);
  Shift_Data_Name_Map(Db_Map_User, 0, 1, 4);
  // a at 0 and c at -1 lie below the start row 1 and keep their values; b goes from 1 to 5 and f
  // from 3 to 7.
  EXPECT_EQ(map["a"], 0);
  EXPECT_EQ(map["b"], 5);
  EXPECT_EQ(map["f"], 7);
  EXPECT_EQ(map["c"], -1);
  Shift_Data_Name_Map(Db_Map_User, 9, 0, 1); // a type without a map: nothing
}

} // namespace
