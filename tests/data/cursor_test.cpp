/*
 * Checks the byte cursor from both sides: bytes read back as numbers and strings, and writes
 * stored or only measured. A reader attaches a buffer and moves position forward as items come
 * out; a read that does not fit marks the overrun and leaves position alone. A writer calls
 * Begin_Write, writes, then takes the bytes with Written, and the round-trip tests hand them to a
 * second cursor. The last test covers the selector between the two global cursors.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/cursor.h"
#include "data/text_convert.h"

namespace {

// Takes ints so that a list may mix hex values above 0x7F with characters; each is cut to its low
// byte.
std::vector<uint8_t> Bytes(std::initializer_list<int> list) {
  std::vector<uint8_t> out;
  for (int b : list) out.push_back(uint8_t(b));
  return out;
}

TEST(CursorTest, IntegersAreLittleEndianAndUnaligned) {
  // The leading byte puts the int16 at offset 1 and the int32 at offset 3, so neither is aligned.
  // 34 12 reads as 0x1234, and the last FF as the signed byte -1.
  auto bytes = Bytes({0x7F, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xFF});
  Byte_Cursor c;
  c.Attach(bytes.data(), int32_t(bytes.size()));
  EXPECT_EQ(c.Read_UInt8(), 0x7F);
  EXPECT_EQ(c.Read_Int16(), 0x1234);
  EXPECT_EQ(c.Peek_Int32(), 0x12345678);
  EXPECT_EQ(c.position, 3);
  EXPECT_EQ(c.Read_Int32(), 0x12345678);
  EXPECT_EQ(c.last_item_size, 4);
  EXPECT_EQ(c.Read_Int8(), -1);
  EXPECT_FALSE(c.Overrun());
}

// Every primitive at the buffer's end: the read fails, marks the cursor and
// leaves the position where it was; a smaller item still reads.
TEST(CursorTest, EveryPrimitiveStopsAtTheEnd) {
  struct Case {
    const char* name;
    int left; // bytes before the end
    bool (*read)(Byte_Cursor&);
  };
  const Case cases[] = {
      {"uint8 with none left", 0,
       [](Byte_Cursor& c) {
         c.Read_UInt8();
         return !c.Overrun();
       }},
      {"int16 with one left", 1,
       [](Byte_Cursor& c) {
         c.Read_Int16();
         return !c.Overrun();
       }},
      {"int32 with two left", 2,
       [](Byte_Cursor& c) {
         c.Read_Int32();
         return !c.Overrun();
       }},
      {"peek with three left", 3,
       [](Byte_Cursor& c) {
         c.Peek_Int32();
         return !c.Overrun();
       }},
      {"block of 4 with three left", 3,
       [](Byte_Cursor& c) {
         uint8_t b[4];
         return c.Read_Block(b, 4);
       }},
      {"skip 3 with two left", 2, [](Byte_Cursor& c) { return c.Skip(3); }},
      {"negative skip", 4, [](Byte_Cursor& c) { return c.Skip(-1); }},
      {"string count cut", 3,
       [](Byte_Cursor& c) {
         std::string s;
         return c.Read_String(s);
       }},
      {"short string count missing", 0,
       [](Byte_Cursor& c) {
         c.Read_Short_String();
         return !c.Overrun();
       }},
  };
  for (const auto& k : cases) {
    // Ten bytes lie before the cursor as well, so the skip of -1 fails because it is negative and
    // not for want of room behind it.
    std::vector<uint8_t> bytes(size_t(10 + k.left), 0);
    Byte_Cursor c;
    c.Attach(bytes.data(), int32_t(bytes.size()));
    c.position = 10;
    EXPECT_FALSE(k.read(c)) << k.name;
    EXPECT_TRUE(c.Overrun()) << k.name;
    EXPECT_EQ(c.position, 10) << k.name;
  }
  // Two bytes left: int32 fails, uint8 still reads.
  auto bytes = Bytes({9, 8});
  Byte_Cursor c;
  c.Attach(bytes.data(), 2);
  EXPECT_EQ(c.Read_Int32(), 0);
  EXPECT_TRUE(c.Overrun());
  EXPECT_EQ(c.position, 0);
  EXPECT_EQ(c.Read_UInt8(), 9);
  EXPECT_EQ(c.position, 1);
}

TEST(CursorTest, StringCountsThatCannotBeAreRefused) {
  // The count n is a little-endian int32 that includes the NUL. A refused string leaves position
  // at 0, before its count, and empties the text.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool ok;
    std::string text;
    int32_t end;
  };
  // In the "NUL inside" row the text stops at the first NUL, yet position moves by the whole
  // count: 4 + 4 = 8. Adding the huge n of 0x7FFFFFFF to the position in 32 bits would overflow,
  // so it has to be weighed against the bytes left.
  const Case cases[] = {
      {"empty n=1", Bytes({1, 0, 0, 0, 0}), true, "", 5},
      {"n=0", Bytes({0, 0, 0, 0}), true, "", 4},
      {"NUL inside", Bytes({4, 0, 0, 0, 'a', 0, 'b', 0}), true, "a", 8},
      {"no NUL", Bytes({2, 0, 0, 0, 'a', 'b'}), true, "ab", 6},
      {"negative n", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 'a'}), false, "", 0},
      {"n past the end", Bytes({9, 0, 0, 0, 'a', 0}), false, "", 0},
      {"huge n", Bytes({0xFF, 0xFF, 0xFF, 0x7F, 0}), false, "", 0},
  };
  for (const auto& k : cases) {
    Byte_Cursor c;
    c.utf8 = 1;
    c.Attach(k.bytes.data(), int32_t(k.bytes.size()));
    std::string s = "x";
    EXPECT_EQ(c.Read_String(s), k.ok) << k.name;
    EXPECT_EQ(s, k.text) << k.name;
    EXPECT_EQ(c.position, k.end) << k.name;
  }
}

TEST(CursorTest, CodePageStringsAreConverted) {
  Game_Code_Page_Index = 1; // code page 932
  // 82 A0 is one character in code page 932 and becomes three UTF-8 bytes; with utf8 set the same
  // two bytes come out unchanged.
  auto bytes = Bytes({3, 0, 0, 0, 0x82, 0xA0, 0});
  for (int escaped : {0, 1}) {
    Byte_Cursor c;
    c.escaped_text = escaped;
    c.Attach(bytes.data(), int32_t(bytes.size()));
    EXPECT_EQ(c.Read_String(), "\xE3\x81\x82") << escaped;
    EXPECT_EQ(c.position, 7);
  }
  Byte_Cursor raw;
  raw.utf8 = 1;
  raw.Attach(bytes.data(), int32_t(bytes.size()));
  EXPECT_EQ(raw.Read_String(), "\x82\xA0");
}

TEST(CursorTest, LongStringsAreReadWhole) {
  for (int length : {600, 10000}) {
    Byte_Cursor w;
    w.Begin_Write();
    w.Write_String(std::string(size_t(length), 'q'));
    auto bytes = w.Written();
    Byte_Cursor r;
    r.utf8 = 1;
    r.Attach(std::move(bytes));
    EXPECT_EQ(r.Read_String().size(), size_t(length));
    EXPECT_EQ(r.position, 4 + length + 1);
  }
}

TEST(CursorTest, ShortStringsRoundTrip) {
  std::string text(254, 'z');
  Byte_Cursor w;
  w.Begin_Write();
  // 254 characters and the NUL make 255, the largest count one byte holds.
  w.Write_Short_String(text);
  w.Write_UInt8(0); // a short string stored with n = 0
  auto bytes = w.Written();
  ASSERT_EQ(bytes.size(), 1u + 255u + 1u);
  EXPECT_EQ(bytes[0], 255);
  Byte_Cursor r;
  r.Attach(std::move(bytes));
  EXPECT_EQ(r.Read_Short_String(), text);
  EXPECT_EQ(r.Read_Short_String(), "");
  EXPECT_FALSE(r.Overrun());
}

TEST(CursorTest, MeasuringPassStoresNothingAndMatchesTheLength) {
  auto write = [](Byte_Cursor& c) {
    c.Write_UInt8(1);
    c.Write_Int16(-2);
    c.Write_Int32(3);
    c.Write_String("four");
    c.Write_Short_String("five");
    c.Write_Bytes("\x01\x02\x03", 3);
  };
  Byte_Cursor m;
  m.size_only = 1;
  write(m);
  EXPECT_EQ(m.buffer, nullptr);
  Byte_Cursor s;
  s.Begin_Write();
  write(s);
  // Both passes come to 1 + 2 + 4 + (4 + 5) + (1 + 5) + 3 = 25 bytes.
  EXPECT_EQ(m.position, s.position);
  EXPECT_EQ(s.Written().size(), size_t(s.position));
  EXPECT_EQ(s.Written(), Bytes({1,   0xFE, 0xFF, 3, 0,   0,   0,   5,   0, 0, 0, 'f', 'o',
                                'u', 'r',  0,    5, 'f', 'i', 'v', 'e', 0, 1, 2, 3}));
}

TEST(CursorTest, WritesOverAttachedBytesNeverPassTheirEnd) {
  uint8_t bytes[3] = {0, 0, 0};
  Byte_Cursor c;
  c.Attach(bytes, 3);
  c.Write_Int16(0x0102);
  // One byte is left and the value needs four; no part of it is stored, so bytes[2] stays 0 and
  // does not become 7.
  c.Write_Int32(7);
  EXPECT_TRUE(c.Overrun());
  EXPECT_EQ(bytes[0], 2);
  EXPECT_EQ(bytes[2], 0);
}

TEST(CursorTest, CanHoldBoundsCountsByTheBytesLeft) {
  std::vector<uint8_t> bytes(12, 0);
  Byte_Cursor c;
  c.Attach(bytes.data(), 12);
  c.position = 4;
  // Eight bytes are left: 2 items of 4 fit, 3 do not. The count of 2^40 matters because its
  // product with 4 would be 0 in 32 bits and seem to fit. A refusal here does not mark the cursor.
  EXPECT_TRUE(c.Can_Hold(2, 4));
  EXPECT_FALSE(c.Can_Hold(3, 4));
  EXPECT_FALSE(c.Can_Hold(-1, 1));
  EXPECT_FALSE(c.Can_Hold(int64_t(1) << 40, 4));
  EXPECT_TRUE(c.Can_Hold(0, 1000));
  EXPECT_FALSE(c.Overrun());
}

TEST(CursorTest, SelectorPicksTheCursor) {
  Use_Save_Cursor = 1;
  EXPECT_EQ(&Selected_Cursor(), &Save_Cursor);
  Use_Save_Cursor = 0;
  EXPECT_EQ(&Selected_Cursor(), &Data_File_Cursor);
  EXPECT_EQ(&Cursor_For_Selector(0), &Data_File_Cursor);
  EXPECT_EQ(&Cursor_For_Selector(5), &Save_Cursor);
}

} // namespace
