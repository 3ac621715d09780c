/*
 * Writes common event records with a fixture writer, reads them back and compares fields, return
 * codes and recorded message boxes. Load and Load_Bytes store a CommonEvent.dat in the test folder
 * and read it into a list the test owns, the first from records and the second from finished
 * bytes, which lets tests damage a file at a chosen place. Files holding single events take a
 * separate route that puts records into an existing list at a given index. The message recorder is
 * shared between the rounds of a loop, so loops that expect boxes clear it first.
 */
#include <gtest/gtest.h>

#include <map>

#include "catalog/message_catalog.h"
#include "data/common_event.h"
#include "event_test_support.h"
#include "support/common_event_writer.h"

namespace {

Common_Event Named(const std::string& name, int32_t stored_id = 0) {
  Common_Event e;
  e.id = stored_id;
  e.name = name;
  // The closing command is written with code 0, but a loaded script ends in a command whose code
  // is -1.
  e.commands = {Make_Event_Command(101, {}, {name}), Make_Event_Command(0)};
  return e;
}

// A full record with every kept table filled.
Common_Event Full() {
  // The values differ from those of a fresh record, so a section that was not read shows up as a
  // default: extra_value 0 instead of 77, return_slot -1 instead of 4.
  Common_Event e = Named("full", 3);
  e.start = 0x12;
  e.condition_variable = 2000005;
  e.condition_value = -9;
  e.flag_a = 1, e.flag_b = 2;
  e.note_bytes = {4, 5};
  e.note = "note";
  // Twelve strings where a fresh record has eleven, so the size alone tells whether this table was
  // read.
  e.string_table = std::vector<std::string>(12, "s");
  e.byte_table = {1, 2, 3};
  e.string_lists = std::vector<std::vector<std::string>>(11, {"a", "b"});
  e.int_lists = std::vector<std::vector<int32_t>>(10, {7, -7});
  e.int_table = {1, 2, 3, 4, 5, 6};
  e.extra_value = 77;
  // Index 99 is the last of the 100 slots.
  e.slot_names[99] = "last slot";
  e.extra_text = "extra";
  e.return_text = "ret";
  e.return_slot = 4;
  return e;
}

std::string Version_Message() {
  return Message_Text(
      u"コモンイベントファイルの読み込みに失敗しました。\r\nデータのバージョンが違う可能性があります、"
      u"最新ツールでロードしてください。");
}

class CommonEventTest : public Event_Files_Test {
protected:
  // Returns the loader's result. A failed write is only recorded and the load still runs, because
  // a fatal gtest assertion needs a function that returns void.
  int Load(const Common_Event_List& source, const Common_Event_Write_Options& options,
           Common_Event_List& into) {
    std::string path = Path("CommonEvent.dat");
    EXPECT_TRUE(Write_Common_Event_Dat(path, source, options));
    return Load_Common_Events_From(into, path);
  }
  // Takes the complete file, header included, so callers who build a body by hand seal it first.
  int Load_Bytes(const std::string& bytes, Common_Event_List& into) {
    std::string path = Path("CommonEvent.dat");
    EXPECT_TRUE(Write_Fixture_File(path, bytes));
    return Load_Common_Events_From(into, path);
  }
};

TEST_F(CommonEventTest, FreshRecordsAndLists) {
  Common_Event e;
  EXPECT_EQ(e.start, 0x20);
  EXPECT_EQ(e.condition_variable, 2000000);
  EXPECT_EQ(e.return_slot, -1);
  EXPECT_EQ(e.string_table.size(), 11u);
  EXPECT_EQ(e.slot_names.size(), 100u);
  ASSERT_EQ(e.commands.size(), 1u);
  EXPECT_EQ(e.commands[0].Code(), -1) << "a script that was never read ends at once";
  Common_Event_List list;
  EXPECT_EQ(list.Count(), 1);
  list.events.clear();
  // Puts a record back after the list was emptied, numbered 0.
  list.Ensure_One();
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list[0].id, 0);
  list.Resize(4);
  EXPECT_EQ(list[3].id, 3);
}

TEST_F(CommonEventTest, RecordsAreNumberedByTheirPlaceAndRoundTrip) {
  for (Fixture_File_Form form : {Fixture_Plain, Fixture_Scrambled, Fixture_Protected}) {
    Common_Event_List source;
    // The stored ids, 7 and 3, must be ignored: after the load the records are numbered 0 and 1 by
    // their place.
    source.events = {Full(), Named("second", 3)};
    source.events[0].id = 7;
    Common_Event_Write_Options options;
    options.form = form;
    options.seeds[0] = 9, options.seeds[2] = 200;
    Common_Event_List list;
    ASSERT_EQ(Load(source, options, list), 1) << form;
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list[0].id, 0);
    EXPECT_EQ(list[1].id, 1);
    const Common_Event& e = list[0];
    EXPECT_EQ(e.name, "full");
    EXPECT_EQ(e.start, 0x12);
    EXPECT_EQ(e.condition_value, -9);
    EXPECT_EQ(e.flag_b, 2);
    ASSERT_EQ(e.commands.size(), 2u);
    EXPECT_EQ(e.commands[0].strings, std::vector<std::string>{"full"});
    EXPECT_EQ(e.commands[1].Code(), -1);
    EXPECT_EQ(e.note_bytes, (std::vector<uint8_t>{4, 5}));
    EXPECT_EQ(e.note, "note");
    EXPECT_EQ(e.string_table.size(), 12u);
    EXPECT_EQ(e.byte_table, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(e.string_lists.size(), 11u);
    EXPECT_EQ(e.int_lists[9], (std::vector<int32_t>{7, -7}));
    EXPECT_EQ(e.int_table.size(), 6u);
    EXPECT_EQ(e.extra_value, 77);
    EXPECT_EQ(e.slot_names[99], "last slot");
    EXPECT_EQ(e.extra_text, "extra");
    EXPECT_EQ(e.return_text, "ret");
    EXPECT_EQ(e.return_slot, 4);
    EXPECT_EQ(Boxes(), 0u);
  }
}

TEST_F(CommonEventTest, ShorterRecordsEndAtTheirSectionBytes) {
  for (int sections = 1; sections <= 5; ++sections) {
    Common_Event_List source;
    source.events = {Full()};
    Common_Event_Write_Options options;
    // The writer stops after this many sections. With 3, the twelve strings and the 77 arrive,
    // while extra_text stays empty and return_slot stays -1. A short record is valid, so no box
    // appears.
    options.sections = sections;
    Common_Event_List list;
    ASSERT_EQ(Load(source, options, list), 1) << sections;
    const Common_Event& e = list[0];
    EXPECT_EQ(e.string_table.size(), sections >= 2 ? 12u : 11u) << sections;
    EXPECT_EQ(e.extra_value, sections >= 3 ? 77 : 0) << sections;
    EXPECT_EQ(e.extra_text, sections >= 4 ? "extra" : "") << sections;
    EXPECT_EQ(e.return_slot, sections >= 5 ? 4 : -1) << sections;
    EXPECT_EQ(Boxes(), 0u);
  }
}

TEST_F(CommonEventTest, UnknownSectionBytesShowTheVersionMessage) {
  struct Case {
    // Replaces the section bytes in order; -1 keeps the usual byte. So {-1, 0x55} changes only the
    // second one.
    std::vector<int> bytes;
    bool section_two_read, section_three_read;
  };
  const Case cases[] = {
      {{0x55}, true, true},                 // goes on after section byte 1
      {{-1, 0x55}, true, false},            // ends at section byte 2
      {{-1, -1, -1, -1, 0x00}, true, true}, // a closing byte of 0 is only a newer version
  };
  for (const Case& c : cases) {
    Message_Box_Clear_Recorded();
    Script_Byte_Writer w;
    // The body is built by hand: format byte, record count, one record, then the trailer byte.
    w.U8(0x90), w.I32(1);
    Write_Common_Event(w, Full(), 5, c.bytes);
    w.U8(0x90);
    Common_Event_List list;
    ASSERT_EQ(Load_Bytes(Seal_Data_File(Dat_Header_Bytes(Fixture_Plain, 'C', true), w.bytes, {}), list),
              c.section_two_read && c.section_three_read ? 1 : 0);
    // Once per unknown byte; a trailer that is not found after a cut record
    // then reports the file as broken.
    bool read = c.section_two_read && c.section_three_read;
    ASSERT_EQ(Boxes(), read ? 1u : 2u);
    // The version message is the first box in every row, since it is raised inside the record,
    // before the loader gets to the trailer.
    EXPECT_EQ(Message_Box_Recorded()[0].text, Version_Message());
    EXPECT_EQ(list[0].string_table.size(), 12u);
    EXPECT_EQ(list[0].extra_value, c.section_three_read ? 77 : 0);
  }
}

TEST_F(CommonEventTest, TheNoteIsStoredOnlyAfterNoteBytes) {
  Common_Event e = Named("n");
  // With no note bytes the writer leaves the note out, so the text set next never reaches the
  // file.
  e.note_bytes.clear();
  e.note = "lost";
  Script_Byte_Writer w;
  Write_Common_Event(w, e, 1);
  // Makes the bytes the current data file, so that one record can be read directly, without a
  // header or a trailer.
  Attach_Fixture(w.bytes);
  Common_Event back;
  ASSERT_TRUE(back.Read());
  EXPECT_EQ(back.note, "");
  // A fresh record already holds one byte here, and reading a count of zero does not shrink it.
  EXPECT_EQ(back.note_bytes.size(), 1u) << "note bytes only grow";
  // Ending exactly at the last written byte shows that the reader did not look for the missing
  // note.
  EXPECT_EQ(Data_File_Cursor.position, int32_t(w.Size()));
}

TEST_F(CommonEventTest, FormatAndTrailerBytes) {
  struct Case {
    int format, trailer, result;
  };
  // A file that is not read says so: the game cannot start without it.
  for (Case c : {Case{0x8F, 0x8F, 1}, Case{0xC9, 0x90, 1}, Case{0xC9, 0xC9, 0}, Case{0x91, 0x90, 0},
                 Case{0, 0x90, 0}, Case{0x90, 0, 0}}) {
    Message_Box_Clear_Recorded();
    // A fresh list already holds one record, so there is a record between the two bytes under
    // test.
    Common_Event_List source;
    Common_Event_Write_Options options;
    // The two bytes are judged separately: 0xC9 is accepted as the format but not as the trailer.
    options.format = uint8_t(c.format), options.trailer = uint8_t(c.trailer);
    Common_Event_List list;
    EXPECT_EQ(Load(source, options, list), c.result) << c.format << " " << c.trailer;
    ASSERT_EQ(Boxes(), c.result ? 0u : 1u) << c.format << " " << c.trailer;
    if (!c.result) {
      EXPECT_NE(Last_Box_Text().find(Path("CommonEvent.dat")), std::string::npos);
    }
  }
  // A body that ends before its format byte or before its trailer.
  Script_Byte_Writer records;
  records.U8(0x90), records.I32(1);
  Write_Common_Event(records, Named("a"));
  for (const std::string& body : {std::string(), records.bytes}) {
    Message_Box_Clear_Recorded();
    Common_Event_List list;
    EXPECT_EQ(Load_Bytes(Seal_Data_File(Dat_Header_Bytes(Fixture_Plain, 'C', true), body, {}), list), 0)
        << body.size();
    EXPECT_EQ(Boxes(), 1u) << body.size();
  }
}

TEST_F(CommonEventTest, ADamagedRecordIsReportedAndTheRestKeepTheirDefaults) {
  Common_Event_List source;
  source.events = {Named("first"), Named("broken"), Named("third")};
  source.events[1].commands.clear(); // a script with no command at all
  Common_Event_List list;
  EXPECT_EQ(Load(source, {}, list), 0);
  ASSERT_EQ(Boxes(), 1u);
  EXPECT_NE(Last_Box_Text().find(Path("CommonEvent.dat")), std::string::npos);
  EXPECT_EQ(Message_Box_Recorded()[0].caption, "Error");
  // The stored count sets the size of the list, so three records exist although reading stopped at
  // the second. The first keeps what was read; the third is numbered but otherwise fresh.
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list[0].name, "first");
  EXPECT_EQ(list[1].id, 1);
  EXPECT_EQ(list[2].name, "");
  EXPECT_EQ(list[2].commands.back().Code(), -1);
  // Even the damaged record must hold a closing command, so that a script started from it ends at
  // once.
  EXPECT_EQ(list[1].commands.back().Code(), -1);
}

TEST_F(CommonEventTest, MissingFileIsReported) {
  Common_Event_List list;
  EXPECT_EQ(Load_Common_Events_From(list, Path("none.dat")), 0);
  ASSERT_EQ(Boxes(), 1u);
  // A missing file has a message of its own, which does not name the path.
  EXPECT_EQ(Last_Box_Text(), Message_Text(u"コモンイベントデータの読み込みに失敗しました"));
}

TEST_F(CommonEventTest, DamagedSeededFileEndsTheProgram) {
  Common_Event_List source;
  source.events = {Named("a"), Named("b")};
  Common_Event_Write_Options options;
  options.seeds[1] = 1;
  std::string bytes = Common_Event_Dat_Bytes(source, options);
  // Flips a single bit of the finished file.
  bytes[20] ^= 4;
  Common_Event_List list;
  // The exit arrives as an exception, so the end of the program can be checked without ending the
  // test run. Other damage in these tests returns 0 with a box instead.
  EXPECT_THROW(Load_Bytes(bytes, list), Exit_Called);
}

TEST_F(CommonEventTest, StartConditions) {
  struct Case {
    int start;
    int32_t variable, stored, value;
    bool holds;
  };
  // The low four bits are the start type: 0x62 & 15 = 2. The upper four choose the comparison:
  // 0x12 and 0x02 have the same type and the same numbers, 7 and 7, yet only the first holds.
  const Case cases[] = {
      {0x12, 2000003, 7, 7, true},  {0x02, 2000003, 7, 7, false},  {0x70, 2000003, 7, 7, false},
      {0x62, 2000003, 13, 5, true}, {0x22, 2000003, -1, -1, true},
  };
  for (const Case& c : cases) {
    Common_Event e;
    e.start = uint8_t(c.start);
    e.condition_variable = c.variable;
    e.condition_value = c.value;
    // Any id other than the expected one reads as 0, so the stored value arrives only when the
    // right variable is asked for.
    EXPECT_EQ(e.Test_Start_Condition([&](int32_t id) { return id == c.variable ? c.stored : 0; }), c.holds)
        << c.start;
    EXPECT_EQ(e.Start_Type(), c.start & 15);
  }
  Common_Event own;
  own.id = 4;
  own.condition_variable = 1600005;
  std::vector<int32_t> reads;
  own.Test_Start_Condition([&](int32_t id) {
    reads.push_back(id);
    return 0;
  });
  // The variable 1600005 is read as 15000000 + 4 * 100 + 5, with 4 being the record's id, so the
  // same stored number leads to a different variable in each event. Exactly one read is expected.
  EXPECT_EQ(reads, std::vector<int32_t>{15000405});
}

TEST_F(CommonEventTest, SingleFilesOverwriteOrAppend) {
  std::vector<Common_Event> events = {Named("x"), Named("y")};
  std::string path = Path("two.common");
  ASSERT_TRUE(Write_Common_Event_File(path, events, true));
  Common_Event_List list;
  list.Resize(12);
  // The result is the number of records read. Places 10 and 11 already exist, so both are
  // overwritten and the count stays at 12.
  EXPECT_EQ(Load_Common_Event_File_Into(list, path, 10), 2);
  ASSERT_EQ(list.Count(), 12);
  EXPECT_EQ(list[10].name, "x");
  EXPECT_EQ(list[11].name, "y");
  EXPECT_EQ(list[11].id, 11);
  // Index 12 is just past the end, so the two records are appended and numbered 12 and 13 by their
  // place.
  EXPECT_EQ(Load_Common_Event_File_Into(list, path, 12), 2);
  ASSERT_EQ(list.Count(), 14);
  EXPECT_EQ(list[13].name, "y");
  EXPECT_EQ(list[13].id, 13);
  // Gaps before the first index are numbered and end at once.
  EXPECT_EQ(Load_Common_Event_File_Into(list, path, 20), 2);
  EXPECT_EQ(list[16].id, 16);
  EXPECT_EQ(list[16].commands.back().Code(), -1);
  EXPECT_EQ(Boxes(), 0u);
}

TEST_F(CommonEventTest, SingleFilesInTheCodePageAndWithOtherMagic) {
  std::string path = Path("cp.common");
  // The last argument chooses the code page form instead of UTF-8; the name must still come back
  // as UTF-8.
  ASSERT_TRUE(Write_Common_Event_File(path, {Named("あ")}, false));
  Common_Event_List list;
  EXPECT_EQ(Load_Common_Event_File_Into(list, path, 1), 1);
  EXPECT_EQ(list[1].name, "あ");
  std::string bytes = Common_Event_File_Bytes({Named("z")});
  // Changes the first byte of the magic. The file is refused with -1 and the list keeps its two
  // records.
  bytes[0] = 0x6E;
  ASSERT_TRUE(Write_Fixture_File(path, bytes));
  EXPECT_EQ(Load_Common_Event_File_Into(list, path, 2), -1);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(Load_Common_Event_File_Into(list, Path("none.common"), 0), -1);
  // This form takes a path inside the game folder and refuses one that leads out of it. Refusals
  // here return -1 without a box, unlike a failed load of CommonEvent.dat.
  EXPECT_EQ(Load_Common_Event_File("../outside.common", 0), -1);
  EXPECT_EQ(Load_Common_Event_File(path, 0), -1) << "an absolute path leaves the game folder";
  EXPECT_EQ(Boxes(), 0u);
}

TEST_F(CommonEventTest, ADamagedRecordInASingleFileStopsTheRead) {
  Common_Event broken = Named("broken");
  Script_Byte_Writer w;
  w.I32(Common_File_Magic_Utf8), w.I32(3);
  Write_Common_Event(w, Named("good"));
  Write_Common_Event(w, broken, 5, {0}); // section byte 1 of 0
  Write_Common_Event(w, Named("after"));
  std::string path = Path("broken.common");
  ASSERT_TRUE(Write_Fixture_File(path, w.bytes));
  Common_Event_List list;
  // Returns 1 for the one good record before the damage, where the loader of CommonEvent.dat would
  // return 0.
  EXPECT_EQ(Load_Common_Event_File_Into(list, path, 1), 1);
  ASSERT_EQ(Boxes(), 1u);
  EXPECT_NE(Last_Box_Text().find(path), std::string::npos);
  // Record 0 was there before, and the stored count of 3 added places 1 to 3, although only the
  // first of them was filled.
  ASSERT_EQ(list.Count(), 4);
  EXPECT_EQ(list[1].name, "good");
  EXPECT_EQ(list[3].name, "") << "records after a damaged one are not parsed from garbage";
}

// Counts the format cannot hold: the loader reports the file as broken.
TEST_F(CommonEventTest, MalformedCountsAreReportedAsBroken) {
  Script_Byte_Writer good;
  good.U8(0x90), good.I32(1);
  Write_Common_Event(good, Named("a"));
  good.U8(0x90);
  // Offsets: 0 format, 1 n, 5 record: 5 opening, 6 id, 10 start, 11 var, 15 value, 19 flags, 21 name "a".
  const size_t name = 21, count = name + 6, first_command = count + 4;
  // Returns a copy with four bytes replaced, lowest byte first: -3 becomes FD FF FF FF. The name
  // takes six bytes, four for its length and two for the text, so the command count stands at 27
  // and the first command at 31.
  auto patched = [&](size_t at, int32_t value) {
    std::string b = good.bytes;
    for (int i = 0; i < 4; ++i) b[at + i] = char((uint32_t(value) >> (8 * i)) & 0xFF);
    return b;
  };
  struct Case {
    const char* name;
    std::string body;
  };
  std::string opening0 = good.bytes;
  // Byte 5 opens the first record, after the format byte and the four-byte record count.
  opening0[5] = 0;
  std::string no_arguments = good.bytes;
  // The first byte of a command counts its numbers, and the code is one of them, so a count of 0
  // leaves the command without a code.
  no_arguments[first_command] = 0;
  const Case cases[] = {
      {"negative record count", patched(1, -1)},
      {"record count past the end", patched(1, 1000000)},
      {"name longer than the file", patched(name, 1 << 30)},
      {"negative command count", patched(count, -3)},
      {"no command", patched(count, 0)},
      {"command count past the end", patched(count, 1 << 24)},
      {"a command with no code", no_arguments},
      {"opening byte 0", opening0},
      {"cut short", good.bytes.substr(0, good.bytes.size() - 40)},
  };
  for (const Case& c : cases) {
    Message_Box_Clear_Recorded();
    Common_Event_List list;
    // The header is built afresh around each altered body, so the loader gets as far as the body
    // and fails there.
    EXPECT_EQ(Load_Bytes(Seal_Data_File(Dat_Header_Bytes(Fixture_Plain, 'C', true), c.body, {}), list), 0)
        << c.name;
    EXPECT_EQ(Boxes(), 1u) << c.name;
    // Even a negative record count must leave one record, so that record 0 can still be reached.
    EXPECT_GE(list.Count(), 1) << c.name;
  }
}

} // namespace
