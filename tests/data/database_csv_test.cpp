/*
 * Checks the CSV text written from a database type and the rows read back from such text.
 * Write_Csv_Text builds the text and Export_Csv puts the same bytes into a file; Parse_Csv goes
 * through text row by row, either storing or only counting, and Import_Csv does so for a file. The
 * parse cases start from marked old values, so a field that was passed over shows.
 */
#include <gtest/gtest.h>

#include "data/database.h"
#include "data/database_csv.h"
#include "data/text_convert.h"
#include "database_fixture.h"
#include "support/termination_request.h"

namespace {

using Database_Csv_Test = Database_Folder_Test;

// A type with a numeric item P and a string item Q.
Database Pq(int rows = 1) {
  Database db;
  db.kind = Db_Kind_User;
  // Numbers and strings are kept apart in each row: P is numbers[0] and Q is strings[0], though Q
  // is item 1 when read through the database.
  std::vector<std::vector<int32_t>> numbers(size_t(rows), {12});
  std::vector<std::vector<std::string>> strings(size_t(rows), {"R"});
  Add_Db_Type(db, "T", {{"P", 1, 0}, {"Q", 2, 0}}, std::vector<std::string>(size_t(rows)), numbers, strings);
  return db;
}

TEST_F(Database_Csv_Test, ExportBytes) {
  // The text starts with a UTF-8 byte order mark; each field, the last one too, is followed by a
  // comma, and each line ends in CR LF. Numbers stand without quotes.
  EXPECT_EQ(Write_Csv_Text(Pq(), 0, 0, 1), "\xEF\xBB\xBF\"P\",\"Q\",\r\n12,\"R\",\r\n");
  Database db = Pq();
  db.types[0].rows[0].numbers[0] = -5;
  db.types[0].rows[0].strings[0] = "say \"hi\"";
  EXPECT_EQ(Write_Csv_Text(db, 0, 0, 1), "\xEF\xBB\xBF\"P\",\"Q\",\r\n-5,\"say \"\"hi\"\"\",\r\n");
  ASSERT_TRUE(db.Export_Csv("out.csv", 0, 0, 1));
  EXPECT_EQ(Read_Fixture_File((folder / "out.csv").string()), Write_Csv_Text(db, 0, 0, 1));
  EXPECT_FALSE(db.Export_Csv("no/such/folder/out.csv", 0, 0, 1));
}

// An export of rows of long strings (written row by row) holds the whole
// text; when the player is asked to end, the export stops and the old file
// stays.
TEST_F(Database_Csv_Test, ExportsOfLongRowsHoldTheWholeTextAndStopWhenThePlayerEnds) {
  Database db = Pq(3);
  for (int row = 0; row < 3; ++row)
    db.types[0].rows[size_t(row)].strings[0] = std::string(size_t(3) << 20, char('a' + row));
  const std::string whole = Write_Csv_Text(db, 0, 0, 3);
  ASSERT_TRUE(db.Export_Csv("out.csv", 0, 0, 3));
  EXPECT_TRUE(Read_Fixture_File((folder / "out.csv").string()) == whole);
  // Row 0 is changed first, so an export that went through would leave a file unlike whole.
  db.types[0].rows[0].strings[0] = "short";
  {
    Termination_Requested request;
    EXPECT_FALSE(db.Export_Csv("out.csv", 0, 0, 3));
  }
  EXPECT_TRUE(Read_Fixture_File((folder / "out.csv").string()) == whole) << "the old file stays";
}

TEST_F(Database_Csv_Test, ImportTable) {
  Game_Code_Page_Index = 1;
  // count is the limit on rows, result the number of rows used. p0 to q1 are the cells of both
  // rows afterwards, where 9 and "old" mean nothing was stored.
  struct Case {
    const char* name;
    std::string text;
    int count;
    int result;
    int32_t p0;
    std::string q0;
    int32_t p1;
    std::string q1;
  };
  const std::string head = "\xEF\xBB\xBF\"P\",\"Q\",\r\n";
  // An empty line takes up row 0 and leaves it as it was, so 5 and "x" land in row 1. A string
  // field at the very end is stored when its closing quote is there, but not as a bare b. In the
  // "escape taken whole" row, byte 01 takes the 03, the comma and the first quote as data, so the
  // second quote closes the field. A bare line feed in quotes is stored as CR LF.
  const Case cases[] = {
      {"plain row", head + "12,\"R\",\r\n", 5, 1, 12, "R", 9, "old"},
      {"header skipped whatever it holds", "anything\n34,\"S\",\n", 5, 1, 34, "S", 9, "old"},
      {"doubled quote", head + "1,\"a\"\"b\",\r\n", 5, 1, 1, "a\"b", 9, "old"},
      {"quote ends the field", head + "1,\"ab\"cd\",\r\n", 5, 1, 1, "ab", 9, "old"},
      {"line break in quotes", head + "1,\"a\nb\",\r\n", 5, 1, 1, "a\r\nb", 9, "old"},
      {"CR LF in quotes", head + "1,\"a\r\nb\",\r\n", 5, 1, 1, "a\r\nb", 9, "old"},
      {"comma in quotes", head + "1,\"a,b\",\r\n", 5, 1, 1, "a,b", 9, "old"},
      {"empty fields", head + ",,\r\n", 5, 1, 0, "", 9, "old"},
      {"empty line uses a row", head + "\r\n5,\"x\",\r\n", 5, 2, 9, "old", 5, "x"},
      {"blank and digits", head + " 42,\"x\",\r\n", 5, 1, 42, "x", 9, "old"},
      {"sign and letters", head + "-7x,\"x\",\r\n", 5, 1, -7, "x", 9, "old"},
      {"letters only", head + "abc,\"x\",\r\n", 5, 1, 0, "x", 9, "old"},
      {"decimal point", head + "1.9,\"x\",\r\n", 5, 1, 1, "x", 9, "old"},
      {"extra fields", head + "1,\"x\",3,\"y\",\r\n", 5, 1, 1, "x", 9, "old"},
      {"fewer fields", head + "6,\r\n", 5, 1, 6, "old", 9, "old"},
      {"count limits rows", head + "1,\"a\",\r\n2,\"b\",\r\n3,\"c\",\r\n", 2, 2, 1, "a", 2, "b"},
      {"no BOM, UTF-8", "h\n1,\"あ\",\n", 5, 1, 1, "あ", 9, "old"},
      {"no BOM, code page", std::string("h\n1,\"\x82\xA0\",\n"), 5, 1, 1, "あ", 9, "old"},
      {"last line unfinished", head + "1,\"a\",\r\n2,\"b\"", 5, 2, 1, "a", 2, "b"},
      {"last field unfinished", head + "1,\"a\",\r\n2,b", 5, 2, 1, "a", 2, "old"},
      {"no line feed", "\"P\",\"Q\",", 5, 1, 9, "old", 9, "old"},
      {"escape taken whole", head + "1,\"\x01\x03,\"\",\r\n", 5, 1, 1, "\x01\x03,\"", 9, "old"},
      {"escape cut at the end", head + "1,\x01\x7F", 5, 1, 1, "old", 9, "old"},
  };
  for (const auto& c : cases) {
    Database db = Pq(2);
    for (auto& row : db.types[0].rows) row.numbers[0] = 9, row.strings[0] = "old";
    EXPECT_EQ(Parse_Csv(db, c.text, 0, 0, c.count, true), c.result) << c.name;
    EXPECT_EQ(db.Read_Number(0, 0, 0), c.p0) << c.name;
    EXPECT_EQ(db.Read_String(0, 0, 1), c.q0) << c.name;
    EXPECT_EQ(db.Read_Number(0, 1, 0), c.p1) << c.name;
    EXPECT_EQ(db.Read_String(0, 1, 1), c.q1) << c.name;
  }
}

TEST_F(Database_Csv_Test, CountPassAndRefusals) {
  Database db = Pq(1);
  const std::string text = "h\n1,\"a\",\n2,\"b\",\n3,\"c\",\n";
  EXPECT_EQ(Parse_Csv(db, text, 0, 0, 100, false), 3);
  EXPECT_EQ(db.Read_Number(0, 0, 0), 12) << "the count pass stores nothing";
  EXPECT_EQ(Parse_Csv(db, "h\nplain", 0, 0, 100, false), 0)
      << "unquoted text does not count in the count pass";
  EXPECT_EQ(Parse_Csv(db, text, 0, -1, 100, true), 0);
  EXPECT_EQ(Parse_Csv(db, text, 4, 0, 100, true), 0);
  // Rows past the row count are not written.
  EXPECT_EQ(Parse_Csv(db, text, 0, 0, 100, true), 3);
  // The result 3 counts rows read from the text, not rows stored: the database keeps its one row,
  // so the rows must exist before an import that is to fill them.
  EXPECT_EQ(db.Data_Count(0), 1);
  EXPECT_EQ(db.Read_Number(0, 0, 0), 1);
  EXPECT_EQ(db.Import_Csv("missing.csv", 0, 0, 1, true), 0);
  EXPECT_NE(Error_Log().find("missing.csv"), std::string::npos);
}

TEST_F(Database_Csv_Test, StringsSurviveARoundTrip) {
  Database db = Pq(3);
  // The break is CR LF from the start, as the import turns a bare line feed into CR LF and the
  // text would not come back equal.
  const std::string texts[3] = {"quote \" inside", "comma, inside", "line\r\nbreak"};
  for (int r = 0; r < 3; ++r) {
    db.types[0].rows[size_t(r)].strings[0] = texts[r];
    db.types[0].rows[size_t(r)].numbers[0] = -r * 1000;
  }
  ASSERT_TRUE(db.Export_Csv("round.csv", 0, 0, 3));
  Database back = Pq(3);
  Refresh_Files();
  EXPECT_EQ(back.Import_Csv("round.csv", 0, 0, 3, true), 3);
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(back.Read_String(0, r, 1), texts[r]) << r;
    EXPECT_EQ(back.Read_Number(0, r, 0), -r * 1000) << r;
  }
}

} // namespace
