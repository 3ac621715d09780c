/*
 * Checks the binary form of event commands and of the move routes inside them, both for
 * well-formed bytes and for damaged ones. Most tests build bytes with Script_Byte_Writer, attach
 * them to a cursor, read a record, and then compare its fields and the cursor's position or
 * overrun flag. Game files go through Data_File_Cursor and saves through Save_Cursor; both are
 * shared globals, so each test attaches its own bytes before reading. Routes use one layout for
 * both, and the route argument of Read picks the cursor.
 */
#include <gtest/gtest.h>

#include "data/cursor.h"
#include "data/event_command.h"
#include "event_test_support.h"
#include "support/event_writer.h"

namespace {

void Expect_Same_Route(const Move_Route& a, const Move_Route& b) {
  EXPECT_EQ(a.move_type, b.move_type);
  EXPECT_EQ(a.animation_speed, b.animation_speed);
  EXPECT_EQ(a.move_speed, b.move_speed);
  EXPECT_EQ(a.move_frequency, b.move_frequency);
  EXPECT_EQ(a.options, b.options);
  EXPECT_EQ(a.route_flags, b.route_flags);
  // An ASSERT here leaves only this helper, not the calling test. It is needed because the loop
  // indexes both lists by the length of the first.
  ASSERT_EQ(a.commands.size(), b.commands.size());
  for (size_t i = 0; i < a.commands.size(); ++i) {
    EXPECT_EQ(a.commands[i].code, b.commands[i].code);
    EXPECT_EQ(a.commands[i].args, b.commands[i].args);
    EXPECT_EQ(a.commands[i].text, b.commands[i].text);
  }
}

TEST(EventCommandTest, FreshRecordsHoldTheirDefaults) {
  Event_Command c;
  // A fresh command holds one zero argument, not an empty list; a written Make_Event_Command(0)
  // reads back the same way.
  EXPECT_EQ(c.args, std::vector<int32_t>{0});
  EXPECT_EQ(c.indent, 0);
  Move_Route r;
  EXPECT_EQ(r.options, 3);
  EXPECT_EQ(r.route_flags, 2);
  EXPECT_EQ(r.move_type, 0);
  EXPECT_EQ(r.animation_speed, 3);
  Move_Command m;
  EXPECT_EQ(m.code, 0);
  EXPECT_TRUE(m.args.empty());
}

TEST(EventCommandTest, ReadsAMessageCommandOfEighteenBytes) {
  Script_Byte_Writer w;
  // The bytes are argument count 1, argument 4, indent 1, string count 1, string 10 and route flag
  // 1, 18 in all. The string takes a four-byte length, five letters and an ending byte.
  w.U8(1), w.I32(101), w.U8(0), w.U8(1), w.String("hello"), w.U8(0);
  ASSERT_EQ(w.Size(), 18u);
  Attach_Fixture(w.bytes);
  Event_Command c;
  ASSERT_TRUE(c.Read());
  EXPECT_EQ(c.args, std::vector<int32_t>{101});
  EXPECT_EQ(c.indent, 0);
  EXPECT_EQ(c.strings, std::vector<std::string>{"hello"});
  EXPECT_TRUE(c.route.empty());
  EXPECT_EQ(Data_File_Cursor.position, 18);
}

TEST(EventCommandTest, AnyPositiveRouteFlagReadsExactlyOneRoute) {
  // The flag is not a count: 3 and 127 are still followed by a single route.
  for (int flag : {1, 3, 127}) {
    Script_Byte_Writer w;
    w.U8(1), w.I32(201), w.U8(2), w.U8(0), w.U8(flag);
    Move_Route route;
    route.move_type = 1;
    route.commands.push_back(Move_Command{5, {1, 2}, "x"});
    Write_Move_Route(w, route);
    Attach_Fixture(w.bytes);
    Event_Command c;
    // Two stale routes are put in first, to show that reading replaces them instead of adding to
    // them.
    c.route.resize(2);
    ASSERT_TRUE(c.Read()) << flag;
    ASSERT_EQ(c.route.size(), 1u) << flag;
    Expect_Same_Route(c.route[0], route);
    EXPECT_EQ(c.indent, 2);
    EXPECT_EQ(Data_File_Cursor.position, int32_t(w.Size()));
  }
}

TEST(EventCommandTest, RouteSettingsAreStoredInTheirFileOrderAndWrittenBack) {
  Script_Byte_Writer w;
  // The file order is animation speed, move speed, frequency, move type, options and route flags.
  // The different speeds 3, 4 and 5 would expose a swapped pair.
  for (int b : {3, 4, 5, 1, 0x23, 1}) w.U8(b);
  w.I32(0);
  Attach_Fixture(w.bytes);
  Move_Route r;
  ASSERT_TRUE(r.Read(Route_Cursor_Data_File));
  EXPECT_EQ(r.move_type, 1);
  EXPECT_EQ(r.animation_speed, 3);
  EXPECT_EQ(r.move_speed, 4);
  EXPECT_EQ(r.move_frequency, 5);
  EXPECT_EQ(r.options, 0x23);
  EXPECT_EQ(r.route_flags, 1);
  // 0x23 is 1 + 2 + 32, so bits 0, 1 and 5 are set and the other five must add up to zero.
  EXPECT_EQ(r.Option_Bit0() + r.Option_Bit1() * 2 + r.Option_Bit5() * 32, 0x23);
  EXPECT_EQ(r.Option_Bit2() + r.Option_Bit3() + r.Option_Bit4() + r.Option_Bit6() + r.Option_Bit7(), 0);
  // The route was read from a data file but is written as a save; equal bytes show that both use
  // the same settings order.
  Save_Cursor.Begin_Write();
  r.Write_Save();
  std::vector<uint8_t> written = Save_Cursor.Written();
  EXPECT_EQ(std::string(written.begin(), written.end()), w.bytes);
}

TEST(EventCommandTest, RouteCountIsAcceptedUpTo65536) {
  struct Case {
    int64_t count;
    bool read;
  };
  for (Case c : {Case{65536, true}, Case{65537, false}, Case{-1, false}}) {
    Script_Byte_Writer w;
    for (int i = 0; i < 6; ++i) w.U8(3);
    w.I32(c.count);
    // Each command is four bytes: code 1, no arguments, text length 1 and the ending byte. For
    // 65537 all the commands are really present, so only the limit can cause the refusal. For -1
    // the loop writes none.
    for (int64_t i = 0; i < std::min<int64_t>(c.count, 65537); ++i) w.U8(1), w.U8(0), w.U8(1), w.U8(0);
    Attach_Fixture(w.bytes);
    Move_Route r;
    EXPECT_EQ(r.Read(Route_Cursor_Data_File), c.read) << c.count;
    if (c.read) {
      EXPECT_EQ(r.commands.size(), size_t(c.count));
      EXPECT_FALSE(Data_File_Cursor.Overrun());
    } else {
      // The count is checked before any command is stored, so a refused route stays empty.
      EXPECT_TRUE(r.commands.empty());
      EXPECT_TRUE(Data_File_Cursor.Overrun()) << "a count out of range makes the file damaged";
    }
  }
}

TEST(EventCommandTest, MoveCommandWithNothingReadsEmpty) {
  Script_Byte_Writer w;
  // The text length counts the ending byte, so an empty text may be stored as length 1 plus a
  // zero. Length 0 with nothing after it is accepted too.
  w.U8(7), w.U8(0), w.U8(1), w.U8(0);
  Attach_Fixture(w.bytes);
  Move_Command m;
  // Old text must be cleared even when the stored text is empty.
  m.text = "old";
  ASSERT_TRUE(m.Read(Route_Cursor_Data_File));
  EXPECT_EQ(m.code, 7);
  EXPECT_TRUE(m.args.empty());
  EXPECT_EQ(m.text, "");
  // n = 0: no bytes follow, the text is empty.
  Script_Byte_Writer w0;
  w0.U8(7), w0.U8(0), w0.U8(0);
  Attach_Fixture(w0.bytes);
  ASSERT_TRUE(m.Read(Route_Cursor_Data_File));
  EXPECT_EQ(m.text, "");
  EXPECT_EQ(Data_File_Cursor.position, 3);
}

TEST(EventCommandTest, SavedRouteWithA254ByteTextReadsBackUnchanged) {
  Move_Route route;
  route.route_flags = 3;
  // 254 letters and the ending byte make 255, the most the one-byte length can hold.
  route.commands.push_back(Move_Command{12, {-5, 70000}, std::string(254, 'q')});
  route.commands.push_back(Move_Command{1, {}, ""});
  Save_Cursor.Begin_Write();
  route.Write_Save();
  std::vector<uint8_t> bytes = Save_Cursor.Written();
  // 6 settings + count + (1 + 1 + 8 + 1 + 255) + (1 + 1 + 1 + 1)
  ASSERT_EQ(bytes.size(), size_t(10 + 266 + 4));
  // The first command starts at byte 10. Its code, argument count and two four-byte arguments fill
  // ten more, which puts the text length at byte 20.
  EXPECT_EQ(bytes[10 + 10], 255);
  Save_Cursor.Attach(bytes.data(), int32_t(bytes.size()));
  Move_Route back;
  ASSERT_TRUE(back.Read(Route_Cursor_Save));
  EXPECT_FALSE(Save_Cursor.Overrun());
  Expect_Same_Route(back, route);
  Save_Cursor.Release();
}

TEST(EventCommandTest, SaveOverrunInsideACommandIsLeftToTheOverrunFlag) {
  Script_Byte_Writer w;
  for (int i = 0; i < 6; ++i) w.U8(3);
  w.I32(1);
  w.U8(4), w.U8(2), w.I32(9); // two arguments announced, one stored
  Save_Cursor.Attach(reinterpret_cast<const uint8_t*>(w.bytes.data()), int32_t(w.Size()));
  Move_Route r;
  // A save that runs out inside a command still returns true, so a caller has to look at Overrun()
  // as well as the result.
  EXPECT_TRUE(r.Read(Route_Cursor_Save));
  EXPECT_TRUE(Save_Cursor.Overrun());
  // The settings themselves cut short make the route fail at once.
  std::string cut = w.bytes.substr(0, 5);
  Save_Cursor.Attach(reinterpret_cast<const uint8_t*>(cut.data()), int32_t(cut.size()));
  EXPECT_FALSE(r.Read(Route_Cursor_Save));
  EXPECT_TRUE(Save_Cursor.Overrun());
  Save_Cursor.Release();
}

TEST(EventCommandTest, RoundTripsThroughTheWriter) {
  // The 600-letter string would not fit a one-byte length: strings of a command have a four-byte
  // length, unlike the texts of move commands.
  Event_Command c = Make_Event_Command(150, {3, -7, 1 << 30}, {"", "two words", std::string(600, 'z')}, 4);
  Move_Route route;
  route.move_type = 2;
  route.options = 0xC5;
  route.commands = {Move_Command{1, {}, ""}, Move_Command{40, {1, 2, 3}, "name.png"}};
  c.route.push_back(route);
  Script_Byte_Writer w;
  Write_Event_Command(w, c);
  // A second command follows directly, so a first read that took too few or too many bytes would
  // spoil `b`.
  Write_Event_Command(w, Make_Event_Command(0));
  Attach_Fixture(w.bytes);
  Event_Command a, b;
  ASSERT_TRUE(a.Read());
  ASSERT_TRUE(b.Read());
  EXPECT_EQ(a.args, c.args);
  EXPECT_EQ(a.indent, 4);
  EXPECT_EQ(a.strings, c.strings);
  ASSERT_EQ(a.route.size(), 1u);
  Expect_Same_Route(a.route[0], route);
  EXPECT_EQ(b.args, std::vector<int32_t>{0});
  EXPECT_EQ(Data_File_Cursor.position, int32_t(w.Size()));
}

// Counts the format cannot hold, or that run past the file: the command is
// damaged and the cursor says so; nothing is read past the bytes.
TEST(EventCommandTest, MalformedCountsAreDamaged) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // Runs a builder on a fresh writer and hands back its bytes, so each case can be written in
  // place in the table.
  auto bytes = [](auto build) {
    Script_Byte_Writer w;
    build(w);
    return w.bytes;
  };
  // Some counts are bad in themselves, others only because the bytes run out. Count 128 is
  // followed by 600 bytes, more than the 512 it would need, so the count itself is what fails.
  const Case cases[] = {
      {"no integer argument", bytes([](Script_Byte_Writer& w) { w.U8(0), w.U8(0), w.U8(0), w.U8(0); })},
      {"argument count 128", bytes([](Script_Byte_Writer& w) { w.U8(0x80), w.Raw(std::string(600, '\1')); })},
      {"arguments past the end", bytes([](Script_Byte_Writer& w) { w.U8(100), w.I32(101); })},
      {"string count 255", bytes([](Script_Byte_Writer& w) { w.U8(1), w.I32(101), w.U8(0), w.U8(0xFF); })},
      {"string longer than the file", bytes([](Script_Byte_Writer& w) {
         w.U8(1), w.I32(101), w.U8(0), w.U8(1), w.I32(1000000), w.U8('a');
       })},
      {"negative string length",
       bytes([](Script_Byte_Writer& w) { w.U8(1), w.I32(101), w.U8(0), w.U8(1), w.I32(-5), w.I32(0); })},
      {"route count negative", bytes([](Script_Byte_Writer& w) {
         w.U8(1), w.I32(201), w.U8(0), w.U8(0), w.U8(1);
         for (int i = 0; i < 6; ++i) w.U8(3);
         w.I32(-1), w.I32(0);
       })},
      {"route count past the end", bytes([](Script_Byte_Writer& w) {
         w.U8(1), w.I32(201), w.U8(0), w.U8(0), w.U8(1);
         for (int i = 0; i < 6; ++i) w.U8(3);
         // 60000 is below the limit of 65536, so this case fails for lack of bytes, not for its
         // count.
         w.I32(60000);
       })},
      {"move arguments past the end", bytes([](Script_Byte_Writer& w) {
         w.U8(1), w.I32(201), w.U8(0), w.U8(0), w.U8(1);
         for (int i = 0; i < 6; ++i) w.U8(3);
         // 200 arguments would take 800 bytes, but only four follow.
         w.I32(1), w.U8(1), w.U8(200), w.I32(0);
       })},
      {"cut before the route flag",
       bytes([](Script_Byte_Writer& w) { w.U8(1), w.I32(101), w.U8(0), w.U8(0); })},
  };
  for (const Case& c : cases) {
    Attach_Fixture(c.bytes);
    Event_Command command;
    EXPECT_FALSE(command.Read()) << c.name;
    // Unlike the save case above, a data file command cut short returns false and also sets the
    // flag.
    EXPECT_TRUE(Data_File_Cursor.Overrun()) << c.name;
    EXPECT_LE(Data_File_Cursor.position, int32_t(c.bytes.size())) << c.name;
  }
}

TEST(EventCommandTest, EndListsEndWithTheEndCode) {
  EXPECT_EQ(Event_Command_End_List().back().Code(), -1);
  std::vector<Event_Command> empty;
  // An empty list gains an end command. In a list that has commands the last one becomes the end,
  // so whatever it held is lost: code 0 turns into -1 while 101 before it stays.
  Event_Command_Mark_End(empty);
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(empty[0].Code(), -1);
  std::vector<Event_Command> list = {Make_Event_Command(101), Make_Event_Command(0)};
  Event_Command_Mark_End(list);
  EXPECT_EQ(list[0].Code(), 101);
  EXPECT_EQ(list[1].Code(), -1);
}

} // namespace
