/*
 * Pins down the header and scrambling rules shared by the data files: which form a header
 * announces, where seeds, check byte and UTF-8 flag sit, and when the damage test fails. The first
 * tests call Descramble_Data_File and the header parsers on bytes in memory; the later ones seal a
 * file with the fixture writer and read it through a Byte_Cursor. Reading has a fixed order:
 * attach the bytes, begin the body, skip a protection block if the form has one, parse, then run
 * the damage test. Failed damage tests end the process, so tests that may get there hold an
 * Exit_Trap.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/cursor.h"
#include "data/data_file_header.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "support/data_file_writer.h"

namespace {

// Carries the exit code out of the hook, so a test can check it after the stack has unwound.
struct Exit_Called {
  int code;
};

// Records message boxes and turns the exit into an exception for one test.
struct Exit_Trap {
  // Must be alive before the call that may exit. Throwing from the hook leaves the exiting
  // function without ending the test program, and an unexpected exit then shows up as an ordinary
  // test failure.
  Exit_Trap() {
    Message_Box_Record(true);
    Message_Box_Clear_Recorded();
    Process_Set_Exit_Hook([](int code) { throw Exit_Called{code}; });
  }
  ~Exit_Trap() {
    Process_Set_Exit_Hook(nullptr);
    Message_Box_Record(false);
  }
};

// Gives 0, 1, 2 and so on, so a byte that was changed or moved is easy to spot. The values would
// repeat after 256.
std::vector<uint8_t> Counting(int n) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < n; ++i) bytes.push_back(uint8_t(i));
  return bytes;
}

// The scrambler's constants are part of the file format: these bytes must
// never change, or files written earlier stop reading.
TEST(HeaderTest, ScramblerGivesTheFixedBytes) {
  struct Case {
    uint8_t seeds[3];
    std::vector<uint8_t> expected;
  };
  const Case cases[] = {
      {{5, 0, 7},
       {0x00, 0x1D, 0x09, 0x13, 0x1F, 0x1B, 0x05, 0x07, 0x12, 0x14, 0x0E, 0x10, 0x09, 0x1C, 0x00, 0x00}},
      {{0x12, 0x34, 0x56},
       {0x00, 0x05, 0x0C, 0x03, 0x19, 0x15, 0x07, 0x05, 0x04, 0x10, 0x09, 0x17, 0x1E, 0x0E, 0x05, 0x1D}},
  };
  for (const auto& c : cases) {
    auto bytes = Counting(16);
    // Mode 0 neither stores nor tests a check byte, which is why the pointer may be null here. The
    // same call scrambles and descrambles, so running it a second time must bring the counting
    // bytes back.
    Descramble_Data_File(bytes.data(), 0, 16, 3, c.seeds, 0, nullptr, "");
    EXPECT_EQ(bytes, c.expected) << int(c.seeds[0]);
    Descramble_Data_File(bytes.data(), 0, 16, 3, c.seeds, 0, nullptr, "");
    EXPECT_EQ(bytes, Counting(16)) << "its own inverse";
  }
}

TEST(HeaderTest, StoreModeSumsThePlainBodyAndTestModePasses) {
  auto bytes = Counting(40);
  const uint8_t seeds[3] = {9, 200, 31};
  uint8_t check = 0;
  // Mode -3 stores the sum in check. It has to be taken over the plain bytes from 10 up to 40,
  // before they are scrambled, because mode 3 compares it with the bytes after descrambling.
  Descramble_Data_File(bytes.data(), 10, 40, 3, seeds, -3, &check, "");
  EXPECT_EQ(check, Data_File_Sum(Counting(40).data(), 10, 40));
  Exit_Trap trap;
  Descramble_Data_File(bytes.data(), 10, 40, 3, seeds, 3, &check, "x"); // does not exit
  EXPECT_EQ(bytes, Counting(40));
}

TEST(HeaderTest, AllZeroSeedsChangeNothingAndTestNothing) {
  auto bytes = Counting(20);
  const uint8_t seeds[3] = {0, 0, 0};
  // 77 is an arbitrary marker: the store call must leave it there, and the test call below must
  // accept it without exiting.
  uint8_t check = 77;
  Descramble_Data_File(bytes.data(), 0, 20, 3, seeds, -3, &check, "");
  EXPECT_EQ(check, 77);
  EXPECT_EQ(bytes, Counting(20));
  Exit_Trap trap;
  Descramble_Data_File(bytes.data(), 0, 20, 3, seeds, 3, &check, "x");
}

// Start and end are both 0, so nothing is summed, yet the comparison still takes place: a check of
// 0 passes and 1 exits. One real byte supplies a valid pointer.
TEST(HeaderTest, EmptyRangeSumsToZero) {
  uint8_t byte = 0;
  const uint8_t seeds[3] = {1, 2, 3};
  uint8_t check = 0;
  Exit_Trap trap;
  Descramble_Data_File(&byte, 0, 0, 3, seeds, 3, &check, "x");
  check = 1;
  EXPECT_THROW(Descramble_Data_File(&byte, 0, 0, 3, seeds, 3, &check, "x"), Exit_Called);
}

// A header that matches neither known pattern counts as scrambled and is not an error. Plain needs
// M, A, R and L at 1, 4, 5 and 7 with the expected kind at 8, so a C header read as kind M falls
// through to scrambled.
TEST(HeaderTest, FormsOfTheDatHeader) {
  struct Case {
    const char* name;
    const char* header; // 10 bytes, '.' = 0
    char kind;
    Data_File_Form form;
  };
  const Case cases[] = {
      {"plain database", ".M..AR.LM.", 'M', Data_File_Plain},
      {"plain common events", ".M..AR.LC.", 'C', Data_File_Plain},
      {"kind C read as database", ".M..AR.LC.", 'M', Data_File_Scrambled},
      {"M with a wrong A", ".M..XR.LM.", 'M', Data_File_Scrambled},
      {"protected", ".P..xT.Kz.", 'M', Data_File_Protected},
      {"protected needs K", ".P..xT.Lz.", 'M', Data_File_Scrambled},
      {"scrambled", "\x05Q\x10\x07....\x09", 'M', Data_File_Scrambled},
  };
  for (const auto& c : cases) {
    uint8_t h[10];
    // The last row's literal has nine characters, so index 9 reads its terminating zero, which is
    // the value wanted there.
    for (int i = 0; i < 10; ++i) h[i] = c.header[i] == '.' ? 0 : uint8_t(c.header[i]);
    EXPECT_EQ(Dat_Header_Form(h, c.kind), c.form) << c.name;
  }
}

// Each place gets its own value, so seeds read in the wrong order or from a neighbouring byte show
// up. Game.dat has no check byte and must report 0. The buffer is exactly one header long, hence
// one byte less has to be refused.
TEST(HeaderTest, SeedsCheckAndFlagPlaces) {
  struct Case {
    const char* name;
    Data_File_Kind kind;
    int size;
    int seed_at[3];
    int check_at; // -1: none
    int flag_at;
    int body;
  };
  const Case cases[] = {
      {".dat", Data_File_Kind_Dat, 10, {0, 3, 9}, 2, 6, 10},
      {"Game.dat", Data_File_Kind_Game_Dat, 10, {0, 8, 6}, -1, 9, 10},
      {".mps", Data_File_Kind_Map, 20, {0, 3, 9}, 2, 16, 20},
      {".sav", Data_File_Kind_Save, 20, {0, 3, 9}, 2, 6, 20},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes(size_t(c.size), 0);
    for (int k = 0; k < 3; ++k) bytes[size_t(c.seed_at[k])] = uint8_t(11 + k);
    if (c.check_at >= 0) bytes[size_t(c.check_at)] = 99;
    bytes[size_t(c.flag_at)] = 'U';
    Data_File_Header h;
    ASSERT_TRUE(Parse_Data_File_Header(bytes.data(), c.size, c.kind, 'M', h)) << c.name;
    EXPECT_EQ(h.seeds[0], 11) << c.name;
    EXPECT_EQ(h.seeds[1], 12) << c.name;
    EXPECT_EQ(h.seeds[2], 13) << c.name;
    EXPECT_EQ(h.check, c.check_at >= 0 ? 99 : 0) << c.name;
    EXPECT_TRUE(h.utf8) << c.name;
    EXPECT_EQ(h.body_start, c.body) << c.name;
    EXPECT_FALSE(Parse_Data_File_Header(bytes.data(), c.size - 1, c.kind, 'M', h)) << c.name << " cut short";
  }
  // A map is plain only with "MARLM" at 10..14; a save is always scrambled.
  std::vector<uint8_t> map(20, 0);
  const char* mark = "MARLM";
  for (int i = 0; i < 5; ++i) map[size_t(10 + i)] = uint8_t(mark[i]);
  Data_File_Header h;
  Parse_Data_File_Header(map.data(), 20, Data_File_Kind_Map, 'M', h);
  EXPECT_EQ(h.form, Data_File_Plain);
  // The very bytes that made a plain map are parsed again as a save, so the file kind alone
  // decides the different answer.
  Parse_Data_File_Header(map.data(), 20, Data_File_Kind_Save, 'M', h);
  EXPECT_EQ(h.form, Data_File_Scrambled);
}

// Each form written by the fixture writer reads back through the reader's
// frame, the protection block skipped, the damage test passing.
TEST(HeaderTest, WrittenFormsReadBack) {
  // The body is the number 3 as four bytes, low byte first, followed by "abc". The length 4 keeps
  // the three zero bytes in the string.
  const std::string body = std::string("\x03\0\0\0", 4) + "abc";
  for (Data_File_Form form : {Data_File_Plain, Data_File_Protected, Data_File_Scrambled}) {
    Dat_Write_Options o;
    o.form = form;
    o.seeds[0] = 3, o.seeds[1] = 0, o.seeds[2] = 250;
    o.protection = "key!";
    std::string file = Seal_Dat_File(body, o);
    Byte_Cursor c;
    c.Attach(std::vector<uint8_t>(file.begin(), file.end()));
    Data_File_Header h;
    ASSERT_TRUE(Begin_Data_File_Body(c, Data_File_Kind_Dat, 'M', h)) << form;
    EXPECT_EQ(h.form, form);
    if (form == Data_File_Protected) {
      // Has to come before the first read, or the number would be taken from the protection block.
      ASSERT_TRUE(Skip_Protection_Block(c));
    }
    EXPECT_EQ(c.Read_Int32(), 3);
    uint8_t text[3];
    c.Read_Block(text, 3);
    EXPECT_EQ(std::string(text, text + 3), "abc");
    // Called after all seven body bytes have been read, since the test covers the body up to the
    // cursor.
    EXPECT_TRUE(Data_File_Damage_Test_Passes(c, h)) << form;
    EXPECT_EQ(c.utf8, 1);
  }
}

TEST(HeaderTest, DamageTestCoversOnlyTheParsedRange) {
  Dat_Write_Options o;
  o.form = Data_File_Scrambled;
  o.seeds[0] = 1, o.seeds[1] = 2, o.seeds[2] = 3;
  // The check byte is made from "abcd" alone, matching the four bytes that the loop below skips.
  o.checked_bytes = 4;
  std::string file = Seal_Dat_File("abcdEFGH", o);
  struct Case {
    int changed; // file offset changed after sealing, -1 none
    bool passes;
  };
  // The body starts at offset 10. Offset 12 is the "c" inside the checked part and fails; 15 and
  // 17 are the "F" and "H" behind it, so changing them goes unnoticed.
  for (auto c : {Case{-1, true}, Case{12, false}, Case{15, true}, Case{17, true}}) {
    std::string bytes = file;
    if (c.changed >= 0) bytes[size_t(c.changed)] ^= 0x40;
    Byte_Cursor cur;
    cur.Attach(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    Data_File_Header h;
    ASSERT_TRUE(Begin_Data_File_Body(cur, Data_File_Kind_Dat, 'M', h));
    cur.Skip(4);
    EXPECT_EQ(Data_File_Damage_Test_Passes(cur, h), c.passes) << c.changed;
  }
}

TEST(HeaderTest, ShortFileIsRefused) {
  std::string file = Seal_Dat_File("", {});
  // Tries each shorter length, from an empty file to one byte less than the sealed one, which has
  // no body.
  for (size_t n = 0; n < file.size(); ++n) {
    Byte_Cursor c;
    c.Attach(std::vector<uint8_t>(file.begin(), file.begin() + long(n)));
    Data_File_Header h;
    EXPECT_FALSE(Begin_Data_File_Body(c, Data_File_Kind_Dat, 'M', h)) << n;
  }
}

TEST(HeaderTest, DamagedFileIsReportedAndKeepsItsName) {
  auto folder = std::filesystem::temp_directory_path() / ("header_test_damage_" + std::to_string(getpid()));
  // Files left by an earlier run with the same process id would spoil the directory count at the
  // end.
  std::filesystem::remove_all(folder);
  std::string path = (folder / "DataBase.dat").string();
  Dat_Write_Options o;
  // One seed other than zero is enough to have the damage test run; with all seeds zero nothing is
  // tested.
  o.seeds[0] = 4;
  std::string file = Seal_Dat_File("body", o);
  // Flips one bit in the third body byte, the "d" of "body", after the check byte was made.
  file[12] ^= 1;
  ASSERT_TRUE(Write_Fixture_File(path, file));
  Byte_Cursor c;
  c.Attach(std::vector<uint8_t>(file.begin(), file.end()));
  Data_File_Header h;
  ASSERT_TRUE(Begin_Data_File_Body(c, Data_File_Kind_Dat, 'M', h));
  c.Skip(4);
  Exit_Trap trap;
  // Stays 0 if the damage test returns normally, so the comparison with 1 also catches a missing
  // exit.
  int code = 0;
  try {
    Test_Data_File_Damage(c, h, path);
  } catch (const Exit_Called& e) {
    code = e.code;
  }
  EXPECT_EQ(code, 1);
  ASSERT_EQ(Message_Box_Recorded().size(), 1u);
  EXPECT_NE(Message_Box_Recorded()[0].text.find(path), std::string::npos);
  // The damaged file must keep both its contents and its name, and the single directory entry
  // shows that no copy was put beside it.
  EXPECT_EQ(Read_Fixture_File(path), file);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()),
            1);
  std::filesystem::remove_all(folder);
}

} // namespace
