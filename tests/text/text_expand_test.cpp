// Expansion of typed text against a variable store and databases made here.
#include <string>
#include <vector>

#include "catalog/message_catalog.h"
#include "data/database.h"
#include "map/current_map.h"
#include "map/game_character.h"
#include "pictures/picture_list.h"
#include "pictures/screen_state.h"
#include "shell/runtime_state.h"
#include "support/database_writer.h"
#include "text/text_codes.h"
#include "text/text_expand.h"
#include "text_fixture.h"
#include "variables/variable_store.h"

namespace {

// Checks how typed text turns into its expanded form: value codes are replaced by data from the
// variable store, pictures and databases, and display codes become compact escapes. SetUp builds
// on the text fixture's fresh world, filling the store and three small databases with mostly
// distinct values, so a result shows which cell was read. Tests then go through Expand, or call
// Expand_Text_Codes directly when they need the "@" line or a prefix and suffix. Faulty input is
// checked through the error log, which Take_Reports reads and empties, so its place between
// expansions matters.
struct Expand_Test : Text_Test {
  void SetUp() override {
    Text_Test::SetUp();
    Variable_Store& store = The_Variable_Store;
    store.Variable_Sets.assign(10, std::vector<int32_t>(100, 0));
    store.Variable_Sets[0][1] = 7;
    store.Variable_Sets[0][3] = 33;
    store.Variable_Sets[0][7] = 70;
    store.Variable_Sets[2][4] = 24;
    store.String_Variables.assign(10, "");
    store.String_Variables[1] = "plain";
    // A string that itself holds a code, to show whether an expansion ran one pass or two.
    store.String_Variables[2] = "\\v[1]";
    store.Map_Self_Variables.assign(6, std::vector<std::vector<int32_t>>(4, std::vector<int32_t>(10, 0)));
    store.Map_Self_Variables[5][2][3] = 523;
    store.Common_Self_Numbers.assign(3, std::vector<int32_t>(100, 0));
    store.Common_Self_Strings.assign(3, std::vector<std::string>(5));
    store.Common_Self_Numbers[2][4] = 204;
    store.Common_Self_Numbers[2][10] = 210;
    store.Common_Self_Strings[2][0] = "slot five";

    // Type 3 of each database: a number item and a string item in rows 0..2.
    auto make = [](int kind, const std::string& tag) {
      // The tag prefixes every type name and the first two data names, so "uItems" and "cShield"
      // show which database answered. The third data name and its string cell hold codes instead.
      Database db;
      db.kind = kind;
      db.Set_Type_Count(0);
      // Three filler types take indexes 0 to 2, so Items lands on type 3, the number used in the
      // tests' database codes.
      for (int t = 0; t < 3; ++t) Add_Db_Type(db, tag + "type" + std::to_string(t), {}, {}, {}, {});
      Add_Db_Type(db, tag + "Items", {{"price", 1}, {"text", 2}},
                  {tag + "Sword", tag + "Shield", "\\v[1] Bow"}, {{10}, {20}, {30}},
                  {{"a"}, {"b"}, {"holds \\v[3]"}});
      return db;
    };
    The_User_Database = make(Db_Kind_User, "u");
    The_Changeable_Database = make(Db_Kind_Changeable, "c");
    The_System_Database = make(Db_Kind_System, "s");
    Link_Databases();
  }
  std::string Expand(const std::string& text, bool values_only = false) {
    // These ids select row 2 of the common self variables and entry [5][2] of the map self
    // variables, which is why \self[3] gives 523 and \cself[4] gives 204.
    return Expand_Text_Codes(2, 2, 5, values_only, false, nullptr, nullptr, false, text);
  }
};

std::string E(int code, int value = 0) { return Make_Escape(code, value); }

TEST_F(Expand_Test, ValueCodes) {
  struct Case {
    const char* typed;
    std::string expanded;
  };
  // In \cself, indexes below 5 and from 10 up read numbers, while 5 reads string slot 0. The
  // nested case resolves inwards first: \v[1] gives 7, then \v[7] gives 70. String variable 2
  // alone stays "\v[1]", but beside a database code the second pass covers the whole text and
  // turns it into 7.
  const std::vector<Case> cases = {
      {"\\v[3]", "33"},
      {"a\\v[ 1]b", "a7b"},
      {"\\v2[4]", "24"},
      {"\\v[\\v[1]]", "70"}, // the inner code first
      {"\\s[1]", "plain"},
      {"\\s[2]", "\\v[1]"}, // a string variable's codes stay typed in one pass
      {"\\self[3]", "523"},
      {"\\cself[4]", "204"},
      {"\\cself[10]", "210"},
      {"\\cself[5]", "slot five"},
      {"\\sys[0]", "0"},
      {"\\udb[3]", "uItems"},
      {"\\cdb[3:1]", "cShield"},
      {"\\sdb[3:1:0]", "20"},
      {"\\sdb[3:1:1]", "b"},
      {"\\sdb[3:2:1]", "holds 33"},    // a string cell's codes are expanded in a second pass
      {"\\sdb[3:2]", "7 Bow"},         // so are a data name's
      {"\\s[2]\\udb[3:0]", "7uSword"}, // the second pass takes the string variable's codes too
      {"\\cself[2]", "0"},
      {"\\pic[4]", "<<NotFound>>"},
      // Only colons inside the code's own brackets count.
      {"\\udb[3] は: 1", "uItems は: 1"},
      {"\\udb[3:1] : x : y", "uShield : x : y"},
  };
  for (const Case& c : cases) EXPECT_EQ(Expand(c.typed), c.expanded) << c.typed;
  // An unknown picture is not an error: \pic[4] gave its placeholder above and still nothing was
  // logged.
  EXPECT_EQ(Take_Reports(), "");
}

TEST_F(Expand_Test, PictureNames) {
  Picture text_picture, image_picture;
  text_picture.id = 4;
  text_picture.is_text = true;
  text_picture.text_box.source = "hello";
  image_picture.id = 9;
  image_picture.file_name = "Picture/a.png";
  // Pictures are found by id, not by position: ids 4 and 9 sit at positions 0 and 1. A text
  // picture yields its text, an image picture its file name.
  The_Picture_List.pictures = {text_picture, image_picture};
  EXPECT_EQ(Expand("\\pic[4]/\\pic[9]/\\pic[5]"), "hello/Picture/a.png/<<NotFound>>");
  // Display codes only: values-only expansion leaves it typed.
  EXPECT_EQ(Expand("\\pic[4]", true), "\\pic[4]");
}

TEST_F(Expand_Test, DisplayCodesBecomeEscapes) {
  struct Case {
    const char* typed;
    std::string escaped;
  };
  // Out-of-range values are clamped, and signed ones are stored with an offset: \mx[-10] becomes
  // 5000 - 10 = 4990, and \ax[9000] would be 14000 but stops at 10000. Edge and shadow colours are
  // stored one higher, so \cE[4] gives 5 and negatives give 0. Codes with a text argument keep
  // that text and its closing bracket after the escape. A backslash before an unknown letter
  // becomes the literal backslash escape.
  const std::vector<Case> cases = {
      {"\\\\", E(1)},
      {"\\x", E(1) + "x"},
      {"\\c[2]", E(2, 2)},
      {"\\c[-4]", E(2, 0)},
      {"\\f[1]", E(3, 2)},
      {"\\f[5000]", E(3, 999)},
      {"\\m[0]", E(4, 1)},
      {"\\E\\N", E(5) + E(6)},
      {"\\-[-5]", E(7, -5)},
      {"\\-[300]", E(7, 100)},
      {"\\r[漢,かん]", E(9) + "漢,かん]"},
      {"\\<\\>", E(11) + E(32)},
      {"\\sp[0]", E(12, 65535)},
      {"\\sp[-3]", E(12, 65535)},
      {"\\sp[70000]", E(12, 60000)},
      {"\\sp[5]", E(12, 5)},
      {"\\.\\!\\^", E(14) + E(15) + E(16)},
      {"\\font[2]", E(17, 2)},
      {"\\space[-5000]", E(18, 0)},
      {"\\space[4]", E(18, 1004)},
      {"<L><C><R>", E(19) + E(20) + E(21)},
      {"\\i[12]", E(22, 12)},
      {"\\i[12000]", E(22, 9999)},
      {"\\img[Picture/a.png]", E(23) + "Picture/a.png]"},
      {"\\mx[-10]\\my[10]", E(24, 4990) + E(25, 5010)},
      {"\\A+\\A-", E(26) + E(27)},
      {"\\ax[9000]\\ay[-9000]", E(29, 10000) + E(30, 0)},
      {"\\iS[3]", E(31, 3)},
      {"\\cE[-1]\\cE[-9]\\cE[4]", E(33, 0) + E(33, 0) + E(33, 5)},
      {"\\imgS[x]", E(34) + "x]"},
      {"\\wE[0]\\wE[9]", E(35, 1) + E(35, 5)},
      {"\\cS[2]", E(36, 3)},
      {"\\isize[1000]", E(37, 999)},
      {"\\bx[5]\\f+[-5]", E(38, 5005) + E(39, 4995)},
      {"\\sh+\\sh-", E(40) + E(41)},
      {"a\r\nb", "a\nb"},
      {"<r>", "<r>"},
  };
  for (const Case& c : cases) EXPECT_EQ(Expand(c.typed), c.escaped) << c.typed;
}

TEST_F(Expand_Test, TypedCodesRoundTripThroughTheEscapeForm) {
  // Codes of two-byte escapes come back exactly as typed.
  for (const char* typed : {"\\E", "\\N", "\\r[", "\\<", "\\.", "\\!", "\\^", "<L>", "<C>", "<R>", "\\img[",
                            "\\A+", "\\A-", "\\>", "\\imgS[", "\\sh+", "\\sh-"}) {
    // The letters on both sides show that decoding consumes exactly the escape and no neighbouring
    // text.
    const std::string text = std::string("x") + typed + "y";
    EXPECT_EQ(Escape_Forms_To_Text(Expand(text)), text) << typed;
  }
  // "<R>" and a text: the same again, nothing added.
  EXPECT_EQ(Escape_Forms_To_Text(Expand("<R>right")), "<R>right");
  // A literal backslash before v[3] becomes a code again once typed back.
  const std::string once = Expand("\\\\v[3]");
  EXPECT_EQ(once, E(1) + "v[3]");
  EXPECT_EQ(Escape_Forms_To_Text(once), "\\v[3]");
  // Expanding decoded text again is therefore not neutral: the literal backslash now starts a real
  // code and reads variable 3.
  EXPECT_EQ(Expand(Escape_Forms_To_Text(once)), "33");
  // Codes with values keep them through escape and decode.
  for (int value : {0, 1, 63, 64, 4095, 4096, 9999}) {
    const std::string escaped = Expand("\\c[" + std::to_string(value) + "]");
    EXPECT_EQ(Escape_Value(escaped, 0), value);
    // A colour survives the turn back to text unchanged.
    EXPECT_EQ(Escape_Forms_To_Text(escaped), escaped);
  }
  // Five-byte escapes are dropped like \f[20].
  EXPECT_EQ(Escape_Forms_To_Text(Expand("a\\m[10]\\isize[3]\\bx[5]\\f+[5]\\f[20]b")), "ab");
}

TEST_F(Expand_Test, ValuesOnlyLeavesDisplayCodesTyped) {
  // Only \v[1] changes; the colour code, the doubled backslash and the carriage return all stay.
  EXPECT_EQ(Expand("File\\c[2]_\\v[1].png\\\\\r\n", true), "File\\c[2]_7.png\\\\\r\n");
}

TEST_F(Expand_Test, MissingBracketsAndRangesAreReported) {
  struct Case {
    const char* typed;
    std::string expanded;
    const char16_t* report; // the message's catalogue key
  };
  // Without a closing bracket most codes still take effect, but only the backslash and one letter
  // are consumed: \v[3 gives 33 followed by "[3", and \pic[2 leaves "ic[2". A database code stays
  // wholly typed.
  const std::vector<Case> cases = {
      {"\\v[3", "33[3", u"エラー：\\v[の「]」が見つかりません"},
      {"\\v5[3", "05[3", u"エラー：\\v?の「]」が見つかりません"},
      {"\\c[12000]", E(2, 9999), u"エラー：\\cの[]内は9999以下までしか受け付けません"},
      {"\\font[7]", E(17, 3), u"エラー：\\fontの[ ]内の値が0～3の範囲を超えています"},
      {"\\font[-14]", E(17, 0), u"エラー：\\fontの[ ]内の値が0～3の範囲を超えています"},
      {"\\udb[3:1", "\\udb[3:1", u"エラー：\\?dbの「]」が見つかりません"},
      {"\\c[2", E(2, 2) + "[2", u"エラー：\\cの「]」が見つかりません"},
      {"\\pic[2", "<<NotFound>>ic[2", u"エラー：\\pic[の「]」が見つかりません"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Expand(c.typed), c.expanded) << c.typed;
    // Taken inside the loop so that each case sees its own report; the two \font cases share a
    // message, and a leftover one would satisfy the second.
    std::string reports = Take_Reports();
    EXPECT_NE(reports.find(Message_Text(c.report)), std::string::npos) << c.typed << ": " << reports;
  }
  // The font escape's argument byte never becomes a marker, a zero or a line feed.
  for (int n : {-14, -13, -4, 242, 300}) {
    std::string escaped = Expand("\\font[" + std::to_string(n) + "]");
    ASSERT_EQ(escaped.size(), 5u);
    // The cast matters where char is signed, since a byte above 127 would otherwise compare as
    // negative.
    EXPECT_GE(uint8_t(escaped[3]), 14);
  }
}

TEST_F(Expand_Test, AtLineAndWrap) {
  auto at_line = [](const std::string& text) {
    return Expand_Text_Codes(-1, -1, -1, false, false, nullptr, nullptr, true, text);
  };
  // A known value of 5 goes in first, so that a stored 12 and an untouched value can be told
  // apart.
  The_Variable_Store.Set_Number(9000000, 5);
  // System value 0 is checked where the store keeps it.
  const bool kept = The_Variable_Store.Get_Number(9000000) == 5;
  EXPECT_EQ(at_line("@12\nsecond line"), "second line");
  if (kept) {
    EXPECT_EQ(The_Variable_Store.Get_Number(9000000), 12);
  }
  The_Variable_Store.Set_Number(9000000, 5);
  EXPECT_EQ(at_line("@12"), "");
  if (kept) {
    EXPECT_EQ(The_Variable_Store.Get_Number(9000000), 5) << "nothing stored without a line feed";
  }
  // Ten digits are too many: the line is still removed, but 0 is stored and a report is made.
  EXPECT_EQ(at_line("@1234567890\nx"), "x");
  if (kept) {
    EXPECT_EQ(The_Variable_Store.Get_Number(9000000), 0);
  }
  EXPECT_NE(Take_Reports().find(Message_Text(u"＠後に数字だけでなく、文字が入っている可能性があります")),
            std::string::npos);
  EXPECT_EQ(Expand_Text_Codes(-1, -1, -1, false, false, nullptr, nullptr, false, "@3\nx"), "@3\nx");

  const std::string prefix = "\\c[1]", suffix = "!";
  // Prefix and suffix are joined to the text before expansion, so the prefix's \c[1] becomes an
  // escape too. A null prefix adds nothing.
  EXPECT_EQ(Expand_Text_Codes(-1, -1, -1, false, true, &prefix, &suffix, false, "\\v[1]"), E(2, 1) + "7!");
  EXPECT_EQ(Expand_Text_Codes(-1, -1, -1, false, true, nullptr, &suffix, false, "a"), "a!");
}

TEST_F(Expand_Test, NumbersSaturateAndHugeIdsReadNothing) {
  EXPECT_EQ(Expand("\\v[99999999999]"), "0");
  EXPECT_EQ(Expand("\\c[99999999999]"), E(2, 9999));
  EXPECT_EQ(Expand("\\sdb[999999:999999:99]"), "0");
  // Empties the log without checking it; this test only fixes the results.
  Take_Reports();
}

} // namespace
