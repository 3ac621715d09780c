/*
 * Exercises the in-memory database as its shape changes: types and rows are resized, item kinds
 * reassigned, and rows inserted, removed, copied and reset. The first tests work on a local
 * Database, where definitions and stored rows have to stay in step. The row operations take no
 * database argument and act on The_Changeable_Database, so those tests assign it a fresh sample
 * before calling them. Reports are checked through the error log in the fixture's temporary
 * folder.
 */
#include <gtest/gtest.h>

#include "data/database.h"
#include "database_fixture.h"

namespace {

using Database_Model_Test = Database_Folder_Test;

TEST_F(Database_Model_Test, SetTypeCountAddsFreshTypesAndCuts) {
  Database db = Sample_Database();
  db.Set_Type_Count(4);
  ASSERT_EQ(db.Type_Count(), 4);
  ASSERT_EQ(db.definitions.size(), 4u);
  // Types 2 and 3 are the added ones. A new type is not empty: it starts with one string item
  // (code 2000) and one row holding an empty string.
  for (int t = 2; t < 4; ++t) {
    EXPECT_EQ(db.types[size_t(t)].item_codes, std::vector<int32_t>{2000});
    ASSERT_EQ(db.Data_Count(t), 1);
    EXPECT_EQ(db.types[size_t(t)].rows[0].strings, std::vector<std::string>{""});
    EXPECT_EQ(db.definitions[size_t(t)].data_names.size(), 1u);
    EXPECT_EQ(db.definitions[size_t(t)].Default_Of(0), 0);
  }
  db.Set_Type_Count(1);
  EXPECT_EQ(db.Type_Count(), 1);
  EXPECT_EQ(db.definitions.size(), 1u);
  // Definitions already longer than the types (a save's fewer types) are kept.
  Database more = Sample_Database();
  // Cutting only the types leaves two definitions. Growing back to two types must then reuse
  // definition 1 with its name "Item", not replace it with a blank one.
  more.types.resize(1);
  more.Set_Type_Count(2);
  EXPECT_EQ(more.definitions.size(), 2u);
  EXPECT_EQ(more.definitions[1].type_name, "Item");
}

TEST_F(Database_Model_Test, SetDataCountFitsRowsAndFillsDefaults) {
  Database db = Sample_Database();
  // Hero has two number items and one string item, so each row must end with two numbers and one
  // string whatever it held before.
  db.types[0].rows[1].numbers = {1, 2, 3, 4}; // too long
  db.types[0].rows[2].strings.clear();        // too short
  db.Set_Data_Count(0, 5);
  ASSERT_EQ(db.Data_Count(0), 5);
  EXPECT_EQ(db.definitions[0].data_names.size(), 5u);
  for (const auto& row : db.types[0].rows) {
    EXPECT_EQ(row.numbers.size(), 2u);
    EXPECT_EQ(row.strings.size(), 1u);
  }
  // A new row takes the defaults of the number items alone, HP 7 and Level 1. An overlong row
  // loses its tail, so {1, 2, 3, 4} keeps {1, 2}.
  EXPECT_EQ(db.types[0].rows[4].numbers, (std::vector<int32_t>{7, 1}));
  EXPECT_EQ(db.types[0].rows[1].numbers, (std::vector<int32_t>{1, 2}));
  db.Set_Data_Count(0, 2);
  EXPECT_EQ(db.Data_Count(0), 2);
  EXPECT_EQ(db.definitions[0].data_names, (std::vector<std::string>{"first", "second"}));
  // A missing type is reported and changes nothing.
  db.Set_Data_Count(9, 3);
  EXPECT_EQ(db.Type_Count(), 2);
  EXPECT_NE(Error_Log().find("9"), std::string::npos);
}

TEST_F(Database_Model_Test, ItemKindsGiveCodesAndKeepCellsThatKeepTheirKind) {
  Database db;
  db.Set_Type_Count(1);
  db.types[0].rows[0].strings[0] = "kept";
  // Kind 1 is a number and kind 2 a string. Codes count up separately from 1000 and 2000, so 2, 1,
  // 2, 1 gives 2000, 1000, 2001, 1001.
  const uint8_t kinds[4] = {2, 1, 2, 1};
  db.Set_Item_Kinds(0, kinds, 4, {0, 5, 0, 6});
  EXPECT_EQ(db.types[0].item_codes, (std::vector<int32_t>{2000, 1000, 2001, 1001}));
  EXPECT_EQ(db.types[0].rows[0].numbers, (std::vector<int32_t>{5, 6}));
  EXPECT_EQ(db.types[0].rows[0].strings, (std::vector<std::string>{"kept", ""}));
  EXPECT_EQ(db.definitions[0].item_names.size(), 4u);
  // Item 0 changes kind: the row is rebuilt to match its codes.
  const uint8_t changed[2] = {1, 1};
  // Item 0 turns from string to number and takes its default 9. Item 1 stays a number, so it keeps
  // 5 instead of taking default 8, even though its code moves from 1000 to 1001.
  db.Set_Item_Kinds(0, changed, 2, {9, 8});
  EXPECT_EQ(db.types[0].item_codes, (std::vector<int32_t>{1000, 1001}));
  EXPECT_EQ(db.types[0].rows[0].numbers, (std::vector<int32_t>{9, 5}));
  EXPECT_TRUE(db.types[0].rows[0].strings.empty());
  // Number, string, number, string.
  Database alternate;
  alternate.Set_Type_Count(1);
  const uint8_t nsns[4] = {1, 2, 1, 2};
  alternate.Set_Item_Kinds(0, nsns, 4, {1, 0, 3, 0});
  EXPECT_EQ(alternate.types[0].item_codes, (std::vector<int32_t>{1000, 2000, 1001, 2001}));
  // Read_Number takes the item's index, not its slot among the numbers: item 2 has code 1001, the
  // second number, which holds 3.
  EXPECT_EQ(alternate.Read_Number(0, 0, 2), 3);
}

TEST_F(Database_Model_Test, RowOperations) {
  struct Case {
    const char* name;
    int op; // 0 insert, 1 remove, 2 copy
    // For insert and remove, a is the first row and b the count; for copy, a is the destination
    // and b the source.
    int type, a, b;
    bool result;
    // Counted in type 0 even when the case names another type, to show that a refused call left it
    // alone.
    int rows_after;
  };
  // A type holds at most 10000 rows, counting those added to reach the position. Inserting 2 at
  // row 5 grows 3 rows to 5 and then to 7, while 2 at row 9999 would need 10001 and is refused
  // whole. A removal that starts on an existing row is cut to the rows that remain.
  const Case cases[] = {
      {"insert at the end", 0, 0, 3, 2, true, 5},
      {"insert past the end grows first", 0, 0, 5, 2, true, 7},
      {"insert in the middle", 0, 0, 1, 1, true, 4},
      {"insert negative count", 0, 0, 1, -1, false, 3},
      {"insert negative position", 0, 0, -1, 1, false, 3},
      {"insert into a missing type", 0, 7, 0, 1, false, 3},
      {"insert up to 10000 rows", 0, 0, 3, 9997, true, 10000},
      {"insert to 10001 rows", 0, 0, 3, 9998, false, 3},
      {"insert far out counts the growth", 0, 0, 9999, 2, false, 3},
      {"remove none", 1, 0, 1, 0, true, 3},
      {"remove two", 1, 0, 1, 2, true, 1},
      {"remove past the rows", 1, 0, 3, 1, false, 3},
      {"remove reaching past the end", 1, 0, 2, 5, true, 2},
      {"copy to 9999", 2, 0, 9999, 0, true, 10000},
      {"copy to 10000", 2, 0, 10000, 0, false, 3},
      {"copy from a missing row", 2, 0, 1, 3, false, 3},
      {"copy over a row", 2, 0, 0, 2, true, 3},
  };
  for (const auto& c : cases) {
    The_Changeable_Database = Sample_Database(Db_Kind_Changeable);
    bool result = c.op == 0   ? Insert_Variable_Db_Data(c.type, c.a, c.b)
                  : c.op == 1 ? Remove_Variable_Db_Data(c.type, c.a, c.b)
                              : Copy_Variable_Db_Data(c.type, c.a, c.b);
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(The_Changeable_Database.Data_Count(0), c.rows_after) << c.name;
  }
  // Inserted rows hold the defaults; the rows after them move up.
  The_Changeable_Database = Sample_Database(Db_Kind_Changeable);
  ASSERT_TRUE(Insert_Variable_Db_Data(0, 1, 1));
  EXPECT_EQ(The_Changeable_Database.Read_Number(0, 1, 0), 7);
  EXPECT_EQ(The_Changeable_Database.Read_String(0, 1, 1), "");
  EXPECT_EQ(The_Changeable_Database.Read_String(0, 2, 1), "Bob");
  // The type now has four rows but still three names: inserting a row does not add a data name.
  EXPECT_EQ(The_Changeable_Database.definitions[0].data_names.size(), 3u);
  ASSERT_TRUE(Copy_Variable_Db_Data(0, 0, 2));
  EXPECT_EQ(The_Changeable_Database.Read_String(0, 0, 1), "Bob");
}

TEST_F(Database_Model_Test, InitRowAndItsReports) {
  The_Changeable_Database = Sample_Database(Db_Kind_Changeable);
  Init_Variable_Db_Data(0, 1);
  EXPECT_EQ(The_Changeable_Database.types[0].rows[1].numbers, (std::vector<int32_t>{7, 1}));
  EXPECT_EQ(The_Changeable_Database.types[0].rows[1].strings, std::vector<std::string>{""});
  Init_Variable_Db_Data(0, 3); // past the rows: nothing, no report
  EXPECT_EQ(Error_Log(), "");
  // Both the missing type and the row number must appear in the log.
  Init_Variable_Db_Data(5, -4);
  std::string log = Error_Log();
  EXPECT_NE(log.find("5"), std::string::npos);
  EXPECT_NE(log.find("-4"), std::string::npos);
  Clear_Error_Log();
  Init_Variable_Db_Data(-1, 0); // a negative type: no type report
  EXPECT_EQ(Error_Log(), "");
}

} // namespace
